#pragma once
// One running program per user. The first start listens on the local
// message port named after the program; a later start hands its command-line
// arguments (the scribbix URL it was opened with) to the running one and
// then leaves with status 0, so that the user sees one toolbar, never two.
//
// - claim() decides, before any window exists. A port left behind by a
//   program that crashed is taken over; a port whose listener is another
//   user's is never handed anything (see LocalMessagePort.h) and is taken
//   over as well.
// - A running program that does not acknowledge in time, or a port that
//   cannot be made, leaves this start running on its own (Role::Alone), with
//   a log line saying why: the user still gets a program, and its own
//   arguments are not lost.
// - Arguments handed over arrive on the main thread, one list per later
//   start, in arrival order. Lists that arrive before a handler is set are
//   kept and handed to it when it is set.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/LocalMessagePort.h"

namespace sx {

class SingleInstance {
public:
    enum class Role {
        First,       // this program listens; later starts hand over to it
        HandedOver,  // the running program took our arguments: exit with 0
        Alone,       // neither: run without a port (logged)
    };
    using ArgumentsHandler = std::function<void(const std::vector<std::string>& arguments)>;

    struct Options {
        // How long a later start waits for the running one to take its
        // arguments.
        double handOverTimeoutSeconds = 5;
        LocalMessagePortOptions port;
    };

    // Claims the instance `name` with this process's command-line arguments
    // (without the program's own path).
    static std::unique_ptr<SingleInstance> claim(const std::string& name);
    static std::unique_ptr<SingleInstance> claim(const std::string& name,
                                                 const std::vector<std::string>& arguments,
                                                 Options options);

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
    void received(const Bytes& message);

    Role role_;
    std::unique_ptr<LocalMessageServer> server_;
    ArgumentsHandler handler_;
    std::vector<std::vector<std::string>> waiting_;
};

}  // namespace sx
