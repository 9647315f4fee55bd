#pragma once
// A number of bytes that several decoders share, so that what they hold at
// once stays bounded whatever they are given. A holder takes what it is
// about to hold before it allocates, and gives it back once it has let go.
//
// Taking never waits: a holder that cannot have what it asks for fails at
// once, and its caller decides whether to try again once the others have
// given back. So no holder ever waits while it holds something, and holders
// cannot wait for each other.
//
// Thread-safe. The budget must outlive its shares.

#include <cstddef>
#include <mutex>

namespace sx {

class MemoryBudget {
public:
    explicit MemoryBudget(size_t capacity) : capacity_(capacity) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    size_t capacity() const { return capacity_; }
    size_t held() const;

    // Takes `bytes` when that many are free; otherwise false, and the
    // budget stays as it was.
    [[nodiscard]] bool tryTake(size_t bytes);
    // Gives back bytes taken before.
    void give(size_t bytes);

    // What one holder has taken, given back when the share goes. A share
    // without a budget takes anything: code that may run under a budget
    // charges the same way either way.
    class Share {
    public:
        Share() = default;
        explicit Share(MemoryBudget* budget) : budget_(budget) {}
        Share(Share&& other) noexcept;
        Share& operator=(Share&& other) noexcept;
        ~Share() { release(); }

        [[nodiscard]] bool take(size_t bytes);
        // Gives back everything this share holds.
        void release();
        size_t bytes() const { return bytes_; }
        MemoryBudget* budget() const { return budget_; }

    private:
        MemoryBudget* budget_ = nullptr;
        size_t bytes_ = 0;
    };

private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    size_t held_ = 0;  // under mutex_
};

}  // namespace sx
