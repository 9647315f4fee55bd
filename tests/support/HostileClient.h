#pragma once
// A process of this user that is unkind to a message port (the program
// sx_hostile_port_client, HostilePortClient.cpp): it holds idle connections
// open, or sends messages without end. It is killed when the object goes.
// Main thread only.

#include <QProcess>

#include <cstddef>
#include <filesystem>
#include <string>

namespace sx::test {

class HostileClient {
public:
    enum class Mode {
        Idle,    // holds `connections` open, sending nothing, and reopens each one closed
        Stream,  // sends well-formed messages back to back and never reads
    };

    HostileClient(const std::filesystem::path& socket, Mode mode, size_t connections = 16);
    ~HostileClient();
    HostileClient(const HostileClient&) = delete;
    HostileClient& operator=(const HostileClient&) = delete;

    // Once it is at work (every connection made, or its first message out);
    // a test failure, with what it printed, when it is not within the time.
    bool atWork(double timeoutSeconds = 10);
    bool running() const { return process_.state() != QProcess::NotRunning; }

private:
    QProcess process_;
    std::string announcement_;
    std::string output_;
};

}  // namespace sx::test
