/*
 * Decides at start-up whether this process becomes the one instance, hands its arguments to the
 * running one, or leaves. The claim loop alternates between trying the lock and sending the
 * arguments until one succeeds or there is no point in going on. The first instance then listens,
 * and each message is decoded and passed to the handler, or queued until a handler is set. The
 * caller must keep a Role::First object alive, since it owns both the lock and the server.
 */
#include "app/shell/AppDelegate/SingleInstance.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/MainLoop.h"

namespace sx {

namespace {

using Clock = std::chrono::steady_clock;

// Negative once the deadline has passed. The steady clock keeps a change of the system time from
// stretching or cutting the wait.
double secondsLeft(Clock::time_point deadline) {
    return std::chrono::duration<double>(deadline - Clock::now()).count();
}

// Why a hand-over did not happen, in words for the message.
std::string handOverFailure(LocalMessageResult sent, const Error& error) {
    switch (sent) {
        case LocalMessageResult::NoListener:
            return "it does not listen on its port";
        case LocalMessageResult::Untrusted:
            return "its port is not this user's";
        default:
            return error.localizedDescription();
    }
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& name) {
    std::vector<std::string> arguments;
    // Qt gives an empty list before the application object exists, so this overload needs one to
    // be constructed first.
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());
    return claim(name, arguments, Options{});
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& name,
                                                      const std::vector<std::string>& arguments,
                                                      Options options) {
    assert(isMainThread());
    Error error;
    const std::filesystem::path port = localMessagePortPath(name, &error);
    if (port.empty())
        return refuse(name,
                      "cannot tell whether another one runs: there is no private folder "
                      "for its lock (" +
                          error.localizedDescription() + ")");
    const Bytes message = encodeArguments(arguments);
    // One deadline for the whole loop: the tries share the timeout instead of each getting it in
    // full.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(int64_t(options.handOverTimeoutSeconds * 1000));
    // The running program may be starting (not listening yet) or quitting
    // (about to let the lock go): tried again, less and less often.
    double pause = 0.02;
    // Each turn tries the lock before the port, so if the running program quits between two turns,
    // this one takes its place.
    for (;;) {
        Error lockError;
        auto attempt = InstanceLock::tryTake(port.parent_path(), lockFileName(name), &lockError);
        if (attempt.outcome == InstanceLock::Outcome::Taken)
            return becomeFirst(name, port, std::move(attempt.lock), options);
        // Checked only when the lock is not ours: a first start sends nothing, so the length of
        // its arguments does not matter.
        if (message.size() > options.port.maxMessageBytes)
            return refuse(name, "another one runs, and this start's arguments take " +
                                    std::to_string(message.size()) + " bytes, more than the " +
                                    std::to_string(options.port.maxMessageBytes) + " it takes");
        Error sendError;
        // The send gets at least 0.1 seconds even when the deadline is nearer or past, so the loop
        // can overrun it slightly.
        const auto sent = sendLocalMessage(port, message, std::max(secondsLeft(deadline), 0.1),
                                           options.port, &sendError);
        if (sent == LocalMessageResult::Delivered)
            return std::unique_ptr<SingleInstance>(new SingleInstance(Role::HandedOver));
        // Judged only after the send: a program that took the arguments settles the matter even
        // when the lock could not be tried.
        if (attempt.outcome == InstanceLock::Outcome::Failed) {
            // No lock to wait for: nothing will change by trying again.
            return refuse(name, "cannot tell whether another one runs: its lock cannot be had (" +
                                    lockError.localizedDescription() +
                                    "), and none took this start's arguments: " +
                                    handOverFailure(sent, sendError));
        }
        // An untrusted port ends the loop at once, while the other failures are tried again until
        // the time is up.
        if (sent == LocalMessageResult::Untrusted || secondsLeft(deadline) <= 0)
            return refuse(name, "another one runs and did not take this start's arguments: " +
                                    handOverFailure(sent, sendError));
        if (!waitKeepingLoop(std::min(pause, secondsLeft(deadline))))
            return refuse(name, "it was asked to quit while another one did not answer");
        // The pauses are 0.02, 0.04, 0.08, 0.16 and 0.32 seconds, then 0.5 each time, and none is
        // longer than the time left.
        pause = std::min(pause * 2, 0.5);
    }
}

std::unique_ptr<SingleInstance> SingleInstance::becomeFirst(const std::string& name,
                                                            const std::filesystem::path& port,
                                                            std::unique_ptr<InstanceLock> lock,
                                                            const Options& options) {
    std::unique_ptr<SingleInstance> instance(new SingleInstance(Role::First));
    // Kept for the object's lifetime, as a released lock would let the next start become first
    // too. Members are destroyed in reverse order, so server_ goes before lock_.
    instance->lock_ = std::move(lock);
    // With the lock ours no program of ours runs: a socket at the port was
    // left by one that is gone, or is some other process's, not ours to keep.
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link at this path does not count as a
    // socket. Only a socket is removed.
    if (std::filesystem::is_socket(std::filesystem::symlink_status(port, ec))) {
        qWarning("SingleInstance: taking over the port \"%s\" of no running \"%s\"", port.c_str(),
                 name.c_str());
        // remove also answers false, with no error set, when the file is already gone; that needs
        // no warning.
        if (!std::filesystem::remove(port, ec) && ec)
            qWarning("SingleInstance: could not remove \"%s\": %s", port.c_str(),
                     ec.message().c_str());
    }
    // The callback may hold a bare pointer because the object stays at one heap address and owns
    // the server that calls it; returning the unique_ptr does not move the object.
    SingleInstance* self = instance.get();
    Error error;
    instance->server_ = LocalMessageServer::listen(
        port, [self](const Bytes& message) { self->received(message); }, options.port, &error);
    // Failing to listen does not change the role: holding the lock is enough to be the first.
    if (!instance->server_)
        qWarning(
            "SingleInstance: not listening as \"%s\" (%s); later starts will leave without "
            "handing their arguments over",
            name.c_str(), error.localizedDescription().c_str());
    return instance;
}

std::unique_ptr<SingleInstance> SingleInstance::refuse(const std::string& name,
                                                       const std::string& why) {
    qWarning("SingleInstance: not starting \"%s\": %s", name.c_str(), why.c_str());
    // Said once more, plainly, to whoever started us from a terminal.
    std::fprintf(stderr, "%s: not starting: %s\n", name.c_str(), why.c_str());
    std::fflush(stderr);
    // An object rather than null, so that the caller can read role() whatever the outcome of
    // claim.
    return std::unique_ptr<SingleInstance>(new SingleInstance(Role::Refused));
}

void SingleInstance::setArgumentsHandler(ArgumentsHandler handler) {
    handler_ = std::move(handler);
    // An empty handler switches back to queueing: received then adds to waiting_ again.
    if (!handler_) return;
    // Taken out before any call, so each list is delivered once and the loop runs over a vector
    // that no later arrival can change.
    auto waiting = std::exchange(waiting_, {});
    for (const auto& arguments : waiting) handler_(arguments);
}

void SingleInstance::received(const Bytes& message) {
    auto arguments = decodeArguments(message);
    if (!arguments) {
        qWarning("SingleInstance: refused a hand-over of %zu bytes that is no argument list",
                 message.size());
        return;
    }
    if (handler_)
        handler_(*arguments);
    else
        waiting_.push_back(std::move(*arguments));
}

Bytes SingleInstance::encodeArguments(const std::vector<std::string>& arguments) {
    Bytes bytes;
    for (const auto& argument : arguments) {
        // An argument cannot hold a zero byte; one that does is cut there.
        const std::string text(argument.c_str());
        if (text.size() != argument.size())
            qWarning(
                "SingleInstance: an argument held a zero byte; handing over its first %zu "
                "of %zu bytes",
                text.size(), argument.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
        // The zero follows each argument instead of standing between them, so empty ones survive:
        // "a" and "" travel as a, 0, 0. No arguments at all make an empty message.
        bytes.push_back(0);
    }
    return bytes;
}

std::optional<std::vector<std::string>> SingleInstance::decodeArguments(const Bytes& bytes) {
    // A last byte other than zero means an unfinished argument, so the whole message is refused.
    // Empty input passes and gives an empty list.
    if (!bytes.empty() && bytes.back() != 0) return std::nullopt;
    std::vector<std::string> arguments;
    std::string current;
    for (uint8_t b : bytes) {
        if (b == 0) {
            arguments.push_back(std::exchange(current, {}));
        } else {
            current.push_back(char(b));
        }
    }
    return arguments;
}

}  // namespace sx
