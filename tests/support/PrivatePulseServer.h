#pragma once
// A PulseAudio server of the test's own, so that nothing a test does reaches
// the user's sound: its socket, state and runtime files live in a temporary
// folder, it joins no session bus and loads only the modules below.
//
// Its devices, named by the constants here:
//   kNullSink     an output with nothing behind it (virtual)
//   kSpeakers     an output over kNullSink (a filter, offered to the user)
//   kNullSource   a microphone of silence (virtual)
//   kMicrophone   a microphone over kNullSink's monitor (a filter, offered
//                 to the user): what is played into kSpeakers is heard here
// and the monitors of both outputs (virtual).
//
// Stopped with the object. stop() ends it early (a lost server); start()
// may then run it again on the same address.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <string>

namespace sx::test {

class PrivatePulseServer {
public:
    static constexpr const char* kNullSink = "sx_test_sink";
    static constexpr const char* kNullSinkMonitor = "sx_test_sink.monitor";
    static constexpr const char* kSpeakers = "sx_test_speakers";
    static constexpr const char* kSpeakersMonitor = "sx_test_speakers.monitor";
    static constexpr const char* kNullSource = "sx_test_null_source";
    static constexpr const char* kMicrophone = "sx_test_microphone";

    PrivatePulseServer() = default;
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Starts the server and waits (timeoutSeconds at most) until its socket
    // takes connections.
    bool start(double timeoutSeconds = 10);
    // Why start() or playTone() failed, with the server's last words.
    const std::string& failure() const { return failure_; }
    // The address clients connect to ("unix:/.../native").
    std::string address() const;
    // This process's environment with the private server in place of the
    // user's, for the server's own client programs.
    QProcessEnvironment environment() const;

    void stop();

    // Plays a sine of 440 Hz at `amplitude` (0 to 1, full scale 1) into the
    // output `sink` for `seconds`, until stopTone() or the object ends.
    bool playTone(const char* sink, double amplitude, double seconds);
    void stopTone();

private:
    static void end(QProcess& process);

    QTemporaryDir dir_;
    QProcess daemon_;
    QProcess player_;
    std::string failure_;
};

}  // namespace sx::test
