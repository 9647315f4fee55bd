#pragma once
// How much of the service's time one client process may take. Each process
// has a bucket that fills at `perSecond` up to `burst`; every request it
// sends and every connection it opens takes one. A process whose bucket is
// empty waits: the service stops reading its connections until it has one
// again, so that a process asking without pause gets its answers at the
// budget's pace and the service's time goes to the others meanwhile.
//
// A full bucket is what a process never seen has, so full buckets are
// forgotten: the table holds only processes that asked recently.
//
// Times are seconds on a steady clock, handed in so that tests can move it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace sx {

class RequestBudget {
public:
    using Clock = std::function<double()>;

    RequestBudget(double perSecond, double burst, Clock now);

    // Takes one from `process`'s bucket; false, taking nothing, when it is
    // empty.
    bool take(int64_t process);
    // Seconds until `process` has one to take; 0 when it has one now.
    double wait(int64_t process) const;
    // Processes whose bucket is not full.
    size_t tracked() const { return buckets_.size(); }

private:
    struct Bucket {
        double level = 0;
        double at = 0;
    };
    double levelNow(const Bucket& bucket, double now) const;
    void forgetFull(double now);

    double perSecond_;
    double burst_;
    Clock now_;
    std::unordered_map<int64_t, Bucket> buckets_;
};

}  // namespace sx
