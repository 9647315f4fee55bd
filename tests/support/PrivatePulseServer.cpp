/*
 * Runs a pulseaudio daemon of the test's own in a temporary folder and plays tones into it with
 * pacat. start() writes the daemon's script, launches it and waits until its socket takes
 * connections; playTone() then needs that socket, which environment() points clients to. When
 * either fails it returns false and leaves the reason in failure_. Both processes are stopped the
 * same way, through end().
 */
#include "tests/support/PrivatePulseServer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/MainLoop.h"

namespace sx::test {
namespace {

bool acceptsConnections(const std::string& path) {
    sockaddr_un addr{};
    // The path must fit with its closing zero: Linux has 108 bytes here, so 107 characters at
    // most.
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A connection is tried because a socket file that exists does not prove that anything listens
    // on it.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

PrivatePulseServer::~PrivatePulseServer() {
    // The player goes first, while the server it is connected to still runs.
    stopTone();
    stop();
}

// Asks the process to leave and kills it if it has not within five seconds. Does nothing for one
// that never started or has already ended, so it may be called at any time.
void PrivatePulseServer::end(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

void PrivatePulseServer::stop() {
    end(daemon_);
}

std::string PrivatePulseServer::address() const {
    return "unix:" + dir_.filePath(QStringLiteral("native")).toStdString();
}

QProcessEnvironment PrivatePulseServer::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces an inherited PULSE_SERVER, so that clients given this environment reach the private
    // server and not the desktop's.
    env.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString(address()));
    return env;
}

bool PrivatePulseServer::start(double timeoutSeconds) {
    if (!dir_.isValid()) {
        failure_ = "no temporary folder for the sound server";
        return false;
    }
    const QString socket = dir_.filePath(QStringLiteral("native"));
    const QString script = dir_.filePath(QStringLiteral("server.pa"));
    QFile file(script);
    // The speakers feed the null sink and the microphone listens to that sink's monitor, so a tone
    // played to either sink can be recorded from sx_test_microphone without any sound hardware.
    const QByteArray modules =
        "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket.toUtf8() +
        "\n"
        "load-module module-null-sink sink_name=sx_test_sink "
        "sink_properties=device.description=Test-Null-Output\n"
        "load-module module-remap-sink sink_name=sx_test_speakers master=sx_test_sink "
        "sink_properties=device.description=Test-Speakers\n"
        "load-module module-null-source source_name=sx_test_null_source "
        "description=Test-Null-Input\n"
        "load-module module-remap-source source_name=sx_test_microphone "
        "master=sx_test_sink.monitor source_properties=device.description=Test-Microphone\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(modules) != modules.size()) {
        failure_ = "the sound server's script could not be written";
        return false;
    }
    file.close();

    // Everything the server keeps goes to the temporary folder; without a
    // session bus or display it cannot meet the desktop's services.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* key :
         {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER"})
        env.remove(QString::fromLatin1(key));
    const QString root = dir_.path();
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), root + QStringLiteral("/state"));
    daemon_.setProcessEnvironment(env);
    // The daemon logs to standard error; merged, its log can be quoted in failure_.
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    // As root (CI) the server wants to be told that a per-user server is
    // meant; it must never leave on its own while a test runs.
    daemon_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                   QStringLiteral("--system=no"), QStringLiteral("--exit-idle-time=-1"),
                   QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
                   QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                   QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), script});
    // The time-out applies here and again to the wait for connections, so start() may take up to
    // about twice as long.
    if (!daemon_.waitForStarted(int(timeoutSeconds * 1000))) {
        failure_ = "pulseaudio did not start: " + daemon_.errorString().toStdString();
        return false;
    }
    const std::string path = socket.toStdString();
    // The wait also ends when the daemon dies, so a bad start is reported at once and not after
    // the full time-out.
    const bool up =
        waitUntil([&] { return daemon_.state() != QProcess::Running || acceptsConnections(path); },
                  timeoutSeconds, 0.01);
    // up is false only when time ran out. If it is true and the daemon is not running, the daemon
    // ended by itself; the message tells the two cases apart.
    if (!up || daemon_.state() != QProcess::Running) {
        failure_ = std::string("pulseaudio ") +
                   (up ? "ended before it took connections" : "took no connections in time") +
                   ": " + daemon_.readAll().right(2000).toStdString();
        stop();
        return false;
    }
    return true;
}

bool PrivatePulseServer::playTone(const char* sink, double amplitude, double seconds) {
    // One QProcess runs one program at a time, and the file an earlier player may still be reading
    // is about to be rewritten.
    stopTone();
    constexpr int kRate = 44100;
    // Two seconds make 88200 samples, or 352800 bytes as 4-byte floats.
    std::vector<float> samples(size_t(seconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * 440.0 * double(i) / kRate));
    const QString path = dir_.filePath(QStringLiteral("tone.raw"));
    QFile file(path);
    const auto bytes = qint64(samples.size() * sizeof(float));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(samples.data()), bytes) != bytes) {
        failure_ = "the tone could not be written";
        return false;
    }
    file.close();
    player_.setProcessEnvironment(environment());
    player_.setProcessChannelMode(QProcess::MergedChannels);
    // The file is raw and says nothing of its format, so the format, rate and channel count given
    // here must match the samples written above.
    player_.start(QStringLiteral("pacat"),
                  {QStringLiteral("--playback"), QStringLiteral("--raw"),
                   QStringLiteral("--device=") + QString::fromLatin1(sink),
                   QStringLiteral("--format=float32le"), QStringLiteral("--rate=44100"),
                   QStringLiteral("--latency-msec=30"), QStringLiteral("--channels=1"), path});
    if (!player_.waitForStarted(5000)) {
        failure_ = "pacat did not start: " + player_.errorString().toStdString();
        return false;
    }
    // The tone has only begun: pacat plays on by itself until the file ends or stopTone() is
    // called.
    return true;
}

void PrivatePulseServer::stopTone() {
    end(player_);
}

}  // namespace sx::test
