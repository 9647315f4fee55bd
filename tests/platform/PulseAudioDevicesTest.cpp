/*
 * Runs the PulseAudio device code against a private server with known sinks and sources, so that
 * volumes, mutes and losses of the server can be tried without touching the user's sound. The
 * fixture starts the server first and then connects a device object to its address. Tests list
 * devices to learn their ids, act through those ids, and read back through the same object or
 * through pactl. Meter levels arrive on another thread and are gathered in logs or atomics that
 * the test thread polls. The last test needs no server and only changes PULSE_SERVER.
 */
#include "platform/audio/PulseAudioDevices.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "tests/support/LevelLog.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using Server = test::PrivatePulseServer;
using test::LevelLog;

// The limit for waits that should succeed. The one wait that is meant to run out uses 0.2 instead,
// as it costs its full length on each pass.
constexpr double kWait = 10;

// A socket that takes connections and never says a word: a hung server.
// Kept open until the process ends.
std::string silentSocket() {
    // The initialiser runs once, on the first call, so later calls share one socket. The directory
    // inside it is static too; a local one would be deleted on return, taking the socket's path
    // with it.
    static const std::string path = [] {
        static QTemporaryDir dir;
        const std::string p = dir.filePath(QStringLiteral("silent")).toStdString();
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The extra byte carries the terminating null, and the minimum keeps the copy within the
        // address field.
        std::memcpy(addr.sun_path, p.c_str(), std::min(p.size() + 1, sizeof addr.sun_path));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        // The kernel completes connections into the backlog without an accept, so a client
        // connects successfully and then waits for a reply that does not come.
        EXPECT_EQ(::listen(fd, 16), 0);
        return p;
    }();
    return path;
}

// Packs both flags into a pair so that one comparison checks them together and a failure shows
// both.
std::pair<bool, bool> both(AudioControlState s) {
    return {s.present, s.settable};
}

class PulseAudioDevicesTest : public ::testing::Test {
protected:
    // The skip returns from here and keeps the test body from running, so no test meets a null
    // device object.
    void SetUp() override {
        if (!server.start())
            GTEST_SKIP() << "needs a private PulseAudio server: " << server.failure();
        devices = std::make_unique<PulseAudioDevices>(server.address());
    }

    // The device of that uid as listed now.
    AudioDeviceInfo find(AudioScope scope, const std::string& uid) {
        auto listed = devices->devices(scope);
        if (listed)
            for (const auto& d : *listed)
                if (d.uid == uid) return d;
        // This failure does not stop the test: the caller goes on with a default device, and its
        // later checks may fail as a consequence.
        ADD_FAILURE() << uid << " is not listed";
        return {};
    }

    Server server;
    // Declared after the server, so it is destroyed first, while the server object still exists.
    std::unique_ptr<PulseAudioDevices> devices;
};

TEST_F(PulseAudioDevicesTest, ListsEveryDeviceByServerNameWithTheLoopingOnesVirtual) {
    struct Expected {
        AudioScope scope;
        const char* uid;
        const char* name;
        bool isVirtual;
    };
    const Expected expected[] = {
        {AudioScope::Output, Server::kNullSink, "Test-Null-Output", true},
        {AudioScope::Output, Server::kSpeakers, "Test-Speakers", false},
        {AudioScope::Input, Server::kNullSinkMonitor, "Monitor of Test-Null-Output", true},
        {AudioScope::Input, Server::kSpeakersMonitor, "Monitor of Test-Speakers", true},
        {AudioScope::Input, Server::kNullSource, "Test-Null-Input", true},
        {AudioScope::Input, Server::kMicrophone, "Test-Microphone", false},
    };
    for (AudioScope scope : {AudioScope::Input, AudioScope::Output}) {
        auto listed = devices->devices(scope);
        ASSERT_TRUE(listed);
        // Keyed by uid because the order of the listing is not part of what is checked.
        std::map<std::string, AudioDeviceInfo> byUid;
        for (const auto& d : *listed) byUid[d.uid] = d;
        size_t inScope = 0;
        for (const auto& e : expected) {
            if (e.scope != scope) continue;
            ++inScope;
            SCOPED_TRACE(e.uid);
            ASSERT_TRUE(byUid.count(e.uid));
            EXPECT_EQ(byUid[e.uid].name, e.name);
            EXPECT_EQ(byUid[e.uid].isVirtual, e.isVirtual);
        }
        // Together with the lookups above, equal counts rule out both unexpected devices and one
        // listed twice.
        EXPECT_EQ(listed->size(), inScope) << "nothing else is on the private server";
    }
    // The id is the server's index: it addresses the same device again.
    const auto speakers = find(AudioScope::Output, Server::kSpeakers);
    ASSERT_TRUE(devices->setVolume(speakers.id, AudioScope::Output, 0.42f));
    // Reads the result with a separate client, so a wrong id cannot hide behind a matching mistake
    // in the read-back: 0.42 must show as 42% on the speakers' sink.
    QProcess pactl;
    pactl.setProcessEnvironment(server.environment());
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("get-sink-volume"), QString::fromLatin1(Server::kSpeakers)});
    ASSERT_TRUE(pactl.waitForFinished(5000));
    EXPECT_TRUE(pactl.readAllStandardOutput().contains("42%"));
}

TEST_F(PulseAudioDevicesTest, VolumeAndMuteAreSetAndReadBackOnTheOneDeviceAddressed) {
    // Sources and sinks number themselves separately, so the same id names
    // a microphone and an output at once; every other device must stay.
    std::vector<std::pair<AudioScope, AudioDeviceInfo>> all;
    for (AudioScope scope : {AudioScope::Input, AudioScope::Output}) {
        const auto listed = devices->devices(scope);
        ASSERT_TRUE(listed);
        for (const auto& d : *listed) all.emplace_back(scope, d);
    }
    // Two outputs and four inputs, as in the listing test; with fewer, the check on the other
    // devices would prove less.
    ASSERT_GE(all.size(), 6u);
    // Gives each device the same known state, 0.5 and not muted, against which a stray write shows
    // up.
    for (const auto& [scope, d] : all) {
        ASSERT_TRUE(devices->setVolume(d.id, scope, 0.5f));
        ASSERT_TRUE(devices->setMute(d.id, scope, false));
    }
    struct Step {
        float volume;
        bool muted;
    };
    // Mute flips at each step, starting from not muted, so a write that did nothing is noticed.
    // The volumes include both ends, 0 and 1.
    const Step steps[] = {{0.25f, true}, {1.0f, false}, {0.0f, true}, {0.73f, false}};
    for (const auto& [scope, target] : all) {
        SCOPED_TRACE(target.uid);
        EXPECT_EQ(both(devices->volumeControl(target.id, scope)), std::pair(true, true));
        EXPECT_EQ(both(devices->muteControl(target.id, scope)), std::pair(true, true));
        for (const auto& step : steps) {
            ASSERT_TRUE(devices->setVolume(target.id, scope, step.volume));
            ASSERT_TRUE(devices->setMute(target.id, scope, step.muted));
            // Without a reading the value becomes -1, which lies outside the volume range and so
            // fails the comparison instead of throwing.
            EXPECT_NEAR(devices->volume(target.id, scope).value_or(-1), step.volume, 1e-4);
            EXPECT_EQ(devices->muted(target.id, scope), step.muted);
        }
        for (const auto& [otherScope, other] : all) {
            // Only a match of both scope and id is the target itself. A device with the same id in
            // the other scope is the very one most likely to be changed by mistake, so it is
            // checked.
            if (otherScope == scope && other.id == target.id) continue;
            EXPECT_NEAR(devices->volume(other.id, otherScope).value_or(-1), 0.5, 1e-4) << other.uid;
            EXPECT_EQ(devices->muted(other.id, otherScope), false) << other.uid;
        }
        // Restores the common state, since the next target's pass expects this device at 0.5 and
        // not muted.
        ASSERT_TRUE(devices->setVolume(target.id, scope, 0.5f));
        ASSERT_TRUE(devices->setMute(target.id, scope, false));
    }
}

TEST_F(PulseAudioDevicesTest, SettingTheVolumeKeepsTheBalanceBetweenChannels) {
    QProcess pactl;
    pactl.setProcessEnvironment(server.environment());
    // Channels at 20% and 60% read as their mean, 0.4. Setting 0.2 halves that, so each channel is
    // halved too, giving 10% and 30%; writing one value to both would give 20% and 20%.
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("set-sink-volume"), QString::fromLatin1(Server::kSpeakers),
                 QStringLiteral("20%"), QStringLiteral("60%")});
    ASSERT_TRUE(pactl.waitForFinished(5000));
    const auto speakers = find(AudioScope::Output, Server::kSpeakers);
    EXPECT_NEAR(devices->volume(speakers.id, AudioScope::Output).value_or(-1), 0.4, 1e-3);
    ASSERT_TRUE(devices->setVolume(speakers.id, AudioScope::Output, 0.2f));
    EXPECT_NEAR(devices->volume(speakers.id, AudioScope::Output).value_or(-1), 0.2, 1e-3);
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("get-sink-volume"), QString::fromLatin1(Server::kSpeakers)});
    ASSERT_TRUE(pactl.waitForFinished(5000));
    const QByteArray out = pactl.readAllStandardOutput();
    EXPECT_TRUE(out.contains("10%") && out.contains("30%")) << out.toStdString();
}

TEST_F(PulseAudioDevicesTest, AnUnknownDeviceHasNoControlsAndIsNotWritten) {
    // An index that no device on the small private server has, in either scope.
    const uint32_t gone = 4000;
    test::WarningCapture warnings;
    for (AudioScope scope : {AudioScope::Input, AudioScope::Output}) {
        EXPECT_EQ(both(devices->volumeControl(gone, scope)), std::pair(false, false));
        EXPECT_FALSE(devices->volume(gone, scope));
        EXPECT_FALSE(devices->muted(gone, scope));
        EXPECT_FALSE(devices->setVolume(gone, scope, 0.5f));
        EXPECT_FALSE(devices->setMute(gone, scope, true));
    }
    // One refused volume and one refused mute in each of two scopes make two of each warning. The
    // reads before them must not add to these counts.
    EXPECT_EQ(warnings.count("volume was not set"), 2u);
    EXPECT_EQ(warnings.count("did not mute"), 2u);
}

TEST_F(PulseAudioDevicesTest, TheMeterFollowsATonePlayedIntoTheMicrophonesSink) {
    LevelLog log;
    ASSERT_TRUE(devices->startLevelMeter(Server::kMicrophone, 1.0, log.callback()));
    EXPECT_TRUE(devices->levelMeterRunning());
    // Gathers as many levels as the silence check below is given, before any tone plays.
    ASSERT_TRUE(waitUntil([&] { return log.count() >= 20; }, kWait));
    EXPECT_TRUE(log.settledIn(0, 0.001, 20)) << "silence must read as nothing";

    // A peak meter reads the tone's amplitude, scaled by the gain.
    ASSERT_TRUE(server.playTone(Server::kSpeakers, 0.5, 20)) << server.failure();
    EXPECT_TRUE(waitUntil([&] { return log.settledIn(0.45, 0.55); }, kWait)) << log.last();
    // Changes the gain while the meter runs, without a restart: amplitude 0.5 times gain 0.5 is
    // 0.25, inside the band from 0.22 to 0.28.
    devices->setLevelMeterGain(0.5);
    EXPECT_TRUE(waitUntil([&] { return log.settledIn(0.22, 0.28); }, kWait)) << log.last();
    server.stopTone();
    EXPECT_TRUE(waitUntil([&] { return log.settledIn(0, 0.001); }, kWait)) << log.last();

    // A low rate, on a thread of the meter's own.
    const auto times = log.times();
    const double seconds = std::chrono::duration<double>(times.back() - times.front()).count();
    // A number of time stamps encloses one interval fewer: 21 stamps over one second mean 20
    // levels a second.
    const double rate = double(times.size() - 1) / seconds;
    EXPECT_GT(rate, 10);
    EXPECT_LT(rate, 60);
    for (auto id : log.threads()) ASSERT_NE(id, std::this_thread::get_id());
}

TEST_F(PulseAudioDevicesTest, NoLevelArrivesOnceStopHasReturned) {
    // The callback lingers, so that stop meets it half-way through.
    std::atomic<bool> inside{false};
    // Atomic, like the flag above, because the callback writes them on the meter's thread while
    // the test reads them on its own.
    std::atomic<int> calls{0};
    auto slow = [&](double) {
        inside = true;
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        inside = false;
    };
    LevelLog second;
    // The null source answers at once; a monitor of an idle sink would
    // deliver in bursts seconds apart.
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(devices->startLevelMeter(Server::kNullSource, 1.0, slow));
        // The count runs on across rounds, so each round measures from where it starts. Waiting
        // for more than two further calls makes sure the meter is delivering steadily before it is
        // stopped.
        const int before = calls;
        ASSERT_TRUE(waitUntil([&] { return calls > before + 2; }, kWait));
        const size_t secondBefore = second.count();
        // Even rounds end the meter by stopping it, odd rounds by starting another; both must give
        // the same guarantee.
        if (round % 2 == 0) {
            devices->stopLevelMeter();
            EXPECT_FALSE(devices->levelMeterRunning());
        } else {
            // Starting another meter stops this one first.
            ASSERT_TRUE(devices->startLevelMeter(Server::kNullSource, 1.0, second.callback()));
        }
        // The flag is true for the 15 milliseconds a callback lingers. Finding it false here means
        // that the call waited for a callback in progress and did not return beside it.
        EXPECT_FALSE(inside);
        const int after = calls;
        if (round % 2 == 0)
            EXPECT_FALSE(waitUntil([&] { return calls != after; }, 0.2));
        else
            EXPECT_TRUE(waitUntil([&] { return second.count() >= secondBefore + 3; }, kWait));
        // In odd rounds the wait for three levels from the second meter also gives the first one
        // time to betray itself by a late call.
        EXPECT_EQ(calls, after);
        // Ends the second meter in odd rounds; in even rounds it is a repeated stop with nothing
        // running. No meter may outlive this test, as the callbacks refer to its local variables.
        devices->stopLevelMeter();
    }
}

TEST_F(PulseAudioDevicesTest, AnUnreachableServerAnswersNothingAndSaysSo) {
    struct Case {
        const char* name;
        // A function and not a finished object, because making the "lost" one stops the server. It
        // has to happen when that case's turn comes, and that case stands last.
        std::function<std::unique_ptr<PulseAudioDevices>()> make;
    };
    const Case cases[] = {
        {"refused",
         [&] { return std::make_unique<PulseAudioDevices>("unix:/nonexistent/native"); }},
        {"silent",
         [&] { return std::make_unique<PulseAudioDevices>("unix:" + silentSocket(), 0.3); }},
        {"lost",
         [&] {
             auto d = std::make_unique<PulseAudioDevices>(server.address());
             EXPECT_TRUE(d->devices(AudioScope::Input));
             server.stop();
             return d;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the capture begins, so warnings from the setup do not count towards the
        // calls below.
        auto d = c.make();
        test::WarningCapture warnings;
        // Each call answers nothing and leaves a warning of its own.
        auto warns = [&](const std::function<bool()>& answersNothing) {
            // Counting lines before and after ties a warning to this one call; looking for a text
            // alone could be satisfied by an earlier call's warning.
            const size_t before = warnings.lines().size();
            return answersNothing() && warnings.lines().size() > before;
        };
        EXPECT_TRUE(warns([&] { return !d->devices(AudioScope::Input); }));
        EXPECT_TRUE(warns([&] { return !d->devices(AudioScope::Output); }));
        EXPECT_TRUE(warns([&] { return !d->volume(0, AudioScope::Output); }));
        EXPECT_TRUE(warns([&] { return !d->volumeControl(0, AudioScope::Input).present; }));
        EXPECT_TRUE(warns([&] { return !d->setVolume(0, AudioScope::Output, 0.5f); }));
        EXPECT_TRUE(warns([&] { return !d->setMute(0, AudioScope::Output, true); }));
        EXPECT_TRUE(warnings.contains("sound server could not be reached"));
        EXPECT_TRUE(
            warns([&] { return !d->startLevelMeter(Server::kMicrophone, 1, [](double) {}); }));
        EXPECT_FALSE(d->levelMeterRunning());
        EXPECT_TRUE(warnings.contains("level meter could not reach the sound server"));
    }
    // A server that comes back is found by the next call.
    ASSERT_TRUE(server.start()) << server.failure();
    // This object was made in SetUp and has lived through the outage, so it must connect anew to
    // the same address by itself.
    EXPECT_TRUE(devices->devices(AudioScope::Input));
}

TEST_F(PulseAudioDevicesTest, AMeterWhoseMicrophoneOrServerGoesAwayStopsAndSaysSo) {
    test::WarningCapture warnings;
    // An unknown name fails within the start call, which returns false. Losing the server later
    // has no call to report through, so there the running flag and a warning must tell.
    EXPECT_FALSE(devices->startLevelMeter("sx_no_such_microphone", 1, [](double) {}));
    EXPECT_FALSE(devices->levelMeterRunning());
    EXPECT_TRUE(warnings.contains("level meter could not open the microphone"));

    LevelLog log;
    ASSERT_TRUE(devices->startLevelMeter(Server::kNullSource, 1, log.callback()));
    ASSERT_TRUE(waitUntil([&] { return log.count() > 2; }, kWait));
    server.stop();
    EXPECT_TRUE(waitUntil([&] { return !devices->levelMeterRunning(); }, kWait));
    EXPECT_TRUE(warnings.contains("level meter stopped"));
    // The meter has already ended by itself; stopping must still be possible, and it comes before
    // the log that the callback writes to is destroyed.
    devices->stopLevelMeter();
}

}  // namespace
}  // namespace sx

namespace sx {
namespace {

// The server the environment names is the one to look for.
TEST(MicrophoneReachable, FollowsTheServerTheEnvironmentNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string socket = dir.filePath("native").toStdString();
    // An ordinary empty file stands at the path, and no server listens there. The cases expected
    // to be reachable therefore rest on the path existing, not on a connection.
    QFile file(QString::fromStdString(socket));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const char* before = std::getenv("PULSE_SERVER");
    // Copied because setenv may invalidate the pointer that getenv returned. After that the
    // pointer is used only to tell whether the variable was set.
    const std::string kept = before ? before : "";
    struct Case {
        std::string server;
        bool reachable;
    };
    // A local path must exist, with or without the unix: prefix. In a list of servers one that
    // qualifies is enough, and a tcp address counts as reachable since there is no file to look
    // for.
    const Case cases[] = {
        {"unix:" + socket, true},
        {socket, true},
        {"unix:" + socket + ".gone", false},
        {"unix:" + socket + " tcp:elsewhere", true},
        {"tcp:sound.example:4713", true},
    };
    for (const auto& c : cases) {
        setenv("PULSE_SERVER", c.server.c_str(), 1);
        EXPECT_EQ(microphoneReachable(), c.reachable) << c.server;
    }
    if (before) {
        setenv("PULSE_SERVER", kept.c_str(), 1);
    } else {
        // A variable that was not set is removed again, as leaving it empty would be a different
        // environment for later tests.
        unsetenv("PULSE_SERVER");
    }
}

}  // namespace
}  // namespace sx
