#include "app/shell/AppDelegate/SingleInstance.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cassert>
#include <cerrno>

#include "platform/MainLoop.h"

namespace sx {

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& name) {
    std::vector<std::string> arguments;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());
    return claim(name, arguments, Options{});
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& name,
                                                      const std::vector<std::string>& arguments,
                                                      Options options) {
    assert(isMainThread());
    const auto alone = [] {
        return std::unique_ptr<SingleInstance>(new SingleInstance(Role::Alone));
    };
    const std::filesystem::path path = localMessagePortPath(name);
    if (path.empty()) {
        qWarning("SingleInstance: no port for \"%s\"; running on our own", name.c_str());
        return alone();
    }
    // Two rounds: a program starting at the same moment may win the port
    // between our look and our listen, and then it is the one to hand to.
    for (int round = 0; round < 2; ++round) {
        Error error;
        const auto sent = sendLocalMessage(path, encodeArguments(arguments),
                                           options.handOverTimeoutSeconds, options.port, &error);
        if (sent == LocalMessageResult::Delivered)
            return std::unique_ptr<SingleInstance>(new SingleInstance(Role::HandedOver));
        if (sent == LocalMessageResult::Failed) {
            qWarning(
                "SingleInstance: the running \"%s\" did not take our arguments; running on "
                "our own",
                name.c_str());
            return alone();
        }
        std::unique_ptr<SingleInstance> instance(new SingleInstance(Role::First));
        SingleInstance* self = instance.get();
        instance->server_ = LocalMessageServer::listen(
            path, [self](const Bytes& message) { self->received(message); }, options.port, &error);
        if (instance->server_) return instance;
        if (error.code != EADDRINUSE) break;
    }
    qWarning("SingleInstance: could not listen as \"%s\"; running on our own", name.c_str());
    return alone();
}

void SingleInstance::setArgumentsHandler(ArgumentsHandler handler) {
    handler_ = std::move(handler);
    if (!handler_) return;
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
        bytes.push_back(0);
    }
    return bytes;
}

std::optional<std::vector<std::string>> SingleInstance::decodeArguments(const Bytes& bytes) {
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
