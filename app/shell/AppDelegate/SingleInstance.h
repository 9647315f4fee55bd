#pragma once
// One running program per user. The first start takes the instance's lock
// (a file beside the port, held for the program's whole life; see
// platform/InstanceLock.h) and listens on the local message port named after
// the program. A later start finds the lock held, hands its command-line
// arguments (the scribbix URL it was opened with) to the running one and
// then leaves with status 0, so that the user sees one toolbar, never two.
//
// - claim() decides, before any window exists. The lock, not the port, says
//   whether a program runs: the kernel drops it with the process, so a port
//   left behind by a program that crashed is taken over, and so is one some
//   other process listens on while nobody holds the lock.
// - A start that cannot hand over and cannot prove that no program runs
//   (the running one does not acknowledge within handOverTimeoutSeconds, its
//   port is not trusted, the arguments are longer than a port message may
//   be, or the lock cannot be had at all) leaves without running
//   (Role::Refused): a second program on the same settings and notes would
//   undo the other's work. It says why in a log line and on standard error.
//   While time is left it tries again, as the running one may be starting
//   (not listening yet) or quitting (about to drop the lock).
// - The port carries nothing but argument lists; what is no list is refused
//   with a log line. Arguments handed over arrive on the main thread, one
//   list per later start, in arrival order. Lists that arrive before a
//   handler is set are kept and handed to it when it is set.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/InstanceLock.h"
#include "platform/LocalMessagePort.h"

namespace sx {

class SingleInstance {
public:
    enum class Role {
        First,       // this program holds the lock; later starts hand over to it
        HandedOver,  // the running program took our arguments: exit with 0
        Refused,     // neither: leave without running (said why)
    };
    using ArgumentsHandler = std::function<void(const std::vector<std::string>& arguments)>;

    struct Options {
        // How long a later start tries to hand its arguments to the running
        // one.
        double handOverTimeoutSeconds = 5;
        // Each later start is a process that hands one list over and leaves:
        // one that comes back at once is kept waiting.
        LocalMessagePortOptions port = [] {
            LocalMessagePortOptions o;
            o.secondsBetweenMessagesOfAPeer = 1;
            return o;
        }();
    };

    // Claims the instance `name` with this process's command-line arguments
    // (without the program's own path).
    static std::unique_ptr<SingleInstance> claim(const std::string& name);
    static std::unique_ptr<SingleInstance> claim(const std::string& name,
                                                 const std::vector<std::string>& arguments,
                                                 Options options);

    // The file in the port's folder whose lock the running program holds.
    static std::string lockFileName(const std::string& name) { return name + ".lock"; }

    Role role() const { return role_; }

    void setArgumentsHandler(ArgumentsHandler handler);

    // Arguments as they travel: each one followed by a zero byte, which no
    // command-line argument can hold. decode answers none for bytes that are
    // not such a list.
    static Bytes encodeArguments(const std::vector<std::string>& arguments);
    static std::optional<std::vector<std::string>> decodeArguments(const Bytes& bytes);

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    explicit SingleInstance(Role role) : role_(role) {}
    static std::unique_ptr<SingleInstance> becomeFirst(const std::string& name,
                                                       const std::filesystem::path& port,
                                                       std::unique_ptr<InstanceLock> lock,
                                                       const Options& options);
    static std::unique_ptr<SingleInstance> refuse(const std::string& name, const std::string& why);
    void received(const Bytes& message);

    Role role_;
    std::unique_ptr<InstanceLock> lock_;
    std::unique_ptr<LocalMessageServer> server_;
    ArgumentsHandler handler_;
    std::vector<std::vector<std::string>> waiting_;
};

}  // namespace sx
