/*
 * Starts the hostile client program in one of its two modes and gathers everything it prints in
 * output_. The constructor picks the words that mode announces itself with, and atWork waits for
 * them there.
 */
#include "tests/support/HostileClient.h"

#include <gtest/gtest.h>

#include "platform/MainLoop.h"

#ifndef SX_HOSTILE_PORT_CLIENT
#error "SX_HOSTILE_PORT_CLIENT names the hostile client program"
#endif

namespace sx::test {

HostileClient::HostileClient(const std::filesystem::path& socket, Mode mode, size_t connections) {
    QStringList arguments{QString::fromStdString(socket.string())};
    if (mode == Mode::Idle) {
        arguments << "idle" << QString::number(connections);
        announcement_ = "holding " + std::to_string(connections);
    } else {
        arguments << "stream";
        announcement_ = "streaming";
    }
    // Standard error is merged in so that a failure in atWork also quotes what the program
    // complained of.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead,
                     [this] { output_ += process_.readAll().toStdString(); });
    process_.start(SX_HOSTILE_PORT_CLIENT, arguments);
}

HostileClient::~HostileClient() {
    if (running()) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool HostileClient::atWork(double timeoutSeconds) {
    // The whole gathered text is searched, so an announcement split over two reads is still found.
    if (waitUntil([&] { return output_.find(announcement_) != std::string::npos; }, timeoutSeconds))
        return true;
    ADD_FAILURE() << "the hostile client is not at work (\"" << announcement_
                  << "\" did not come): " << output_;
    return false;
}

}  // namespace sx::test
