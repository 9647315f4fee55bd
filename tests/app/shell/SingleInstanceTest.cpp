// One program per user: a later start hands its arguments to the running one
// and leaves with status 0; a start that cannot hand over leaves as well,
// saying why, and never runs beside the running one, whatever other
// processes do to the port; a port left by a crash is taken over; a listener
// of another user is never handed anything. The starts are real processes
// (SingleInstanceProbe), each with this test's private runtime folder.

#include <gtest/gtest.h>

#include <QProcess>

#include <signal.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "app/shell/AppDelegate/SingleInstance.h"
#include "platform/InstanceLock.h"
#include "platform/LocalMessagePort.h"
#include "platform/MainLoop.h"
#include "tests/support/HostileClient.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

constexpr const char* kName = "scribbix-test";

// One start of the probe, its output gathered as it comes.
class Probe {
public:
    // `expect`: the argument lists a first instance takes before it leaves.
    explicit Probe(const QStringList& arguments, int expect = 1) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process_, &QProcess::readyRead,
                         [this] { output_ += process_.readAll().toStdString(); });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SX_INSTANCE_NAME", kName);
        env.insert("SX_PROBE_EXPECT", QString::number(expect));
        process_.setProcessEnvironment(env);
        process_.start(SX_SINGLE_INSTANCE_PROBE, arguments);
    }
    ~Probe() {
        if (process_.state() != QProcess::NotRunning) {
            resume();
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    bool says(const std::string& text, double seconds = 20) {
        return waitUntil([&] { return output_.find(text) != std::string::npos; }, seconds);
    }
    bool finished(double seconds = 20) {
        return waitUntil([&] { return process_.state() == QProcess::NotRunning; }, seconds);
    }
    void crash() {
        process_.kill();
        finished();
    }
    // A program that hangs: it keeps its lock and its port, and answers
    // nothing.
    void stop() { ::kill(pid_t(process_.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(process_.processId()), SIGCONT); }
    int exitCode() const {
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    const std::string& output() const { return output_; }

private:
    QProcess process_;
    std::string output_;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    // Whether a program holds the instance's lock now.
    bool lockHeld() {
        return InstanceLock::tryTake(runtime.path(), SingleInstance::lockFileName(kName)).outcome ==
               InstanceLock::Outcome::HeldElsewhere;
    }

    test::TempDir runtime;
    test::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
    std::filesystem::path socket = runtime / (std::string(kName) + ".sock");
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsArgumentsOverAndLeaves) {
    Probe first({});
    ASSERT_TRUE(first.says("listening")) << first.output();

    const QString url = R"(scribbix:%7B%22roomId%22%3A%22Room42%22%7D)";
    Probe second({url, "--with space"});
    ASSERT_TRUE(second.finished()) << second.output();
    EXPECT_EQ(second.exitCode(), 0) << second.output();
    EXPECT_NE(second.output().find("handed over"), std::string::npos) << second.output();

    EXPECT_TRUE(first.says("received:[" + url.toStdString() + "][--with space]")) << first.output();
    ASSERT_TRUE(first.finished());
    EXPECT_EQ(first.exitCode(), 0) << first.output();
}

TEST_F(SingleInstanceTest, APortLeftByACrashIsTakenOver) {
    {
        Probe crashed({});
        ASSERT_TRUE(crashed.says("listening")) << crashed.output();
        crashed.crash();
    }
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(socket)))
        << "the crash should have left its socket";

    Probe next({});
    ASSERT_TRUE(next.says("listening")) << next.output();
    Probe later({"after the crash"});
    ASSERT_TRUE(later.finished());
    EXPECT_EQ(later.exitCode(), 0) << later.output();
    EXPECT_TRUE(next.says("received:[after the crash]")) << next.output();
}

TEST_F(SingleInstanceTest, ArgumentsThatArriveBeforeTheHandlerAreKept) {
    auto instance = SingleInstance::claim(kName, {}, {});
    ASSERT_EQ(instance->role(), SingleInstance::Role::First);
    Probe one({"one"});
    ASSERT_TRUE(one.finished());
    Probe two({"two"});
    ASSERT_TRUE(two.finished());
    EXPECT_EQ(one.exitCode(), 0) << one.output();
    EXPECT_EQ(two.exitCode(), 0) << two.output();

    std::vector<std::vector<std::string>> got;
    instance->setArgumentsHandler([&](const auto& arguments) { got.push_back(arguments); });
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{"one"}, {"two"}}));
}

// Whether a program of ours runs or not, a listener at the port that the
// kernel says is another user's gets nothing: with the lock free this start
// is the first and takes the port over; with it held it leaves.
TEST_F(SingleInstanceTest, AnotherUsersListenerIsNeverHandedAnything) {
    for (const bool ourProgramRuns : {false, true}) {
        SCOPED_TRACE(ourProgramRuns ? "a program holds the lock" : "the lock is free");
        std::vector<Bytes> theirs;
        auto other =
            LocalMessageServer::listen(socket, [&](const Bytes& m) { theirs.push_back(m); });
        ASSERT_TRUE(other);
        auto running = ourProgramRuns ? InstanceLock::tryTake(runtime.path(),
                                                              SingleInstance::lockFileName(kName))
                                      : InstanceLock::Attempt{};

        // This start's kernel says the listener is someone else.
        SingleInstance::Options options;
        options.port.credentials = [](int) {
            return std::optional<PeerCredentials>(PeerCredentials{1, currentUserId() + 1, 0});
        };
        test::WarningCapture warnings;
        auto instance = SingleInstance::claim(kName, {"scribbix:private"}, options);
        EXPECT_EQ(instance->role(),
                  ourProgramRuns ? SingleInstance::Role::Refused : SingleInstance::Role::First);
        if (ourProgramRuns) {
            EXPECT_TRUE(warnings.contains("not this user"))
                << testing::PrintToString(warnings.lines());
        }
        waitKeepingLoop(0.2);
        EXPECT_TRUE(theirs.empty());
    }
}

TEST_F(SingleInstanceTest, ARunningProgramThatDoesNotAnswerMakesThisStartLeave) {
    // A program holds the lock and listens at the port, and never
    // acknowledges.
    auto running = InstanceLock::tryTake(runtime.path(), SingleInstance::lockFileName(kName)).lock;
    ASSERT_TRUE(running);
    auto mute = LocalMessageServer::listen(socket, {});
    ASSERT_TRUE(mute);
    SingleInstance::Options options;
    options.handOverTimeoutSeconds = 0.3;
    test::WarningCapture warnings;
    // The listener is in this process, so it cannot answer while claim
    // blocks: a stand-in for a program that hangs.
    auto instance = SingleInstance::claim(kName, {"x"}, options);
    EXPECT_EQ(instance->role(), SingleInstance::Role::Refused);
    EXPECT_TRUE(warnings.contains("did not take this start's arguments"))
        << testing::PrintToString(warnings.lines());
}

// Something other than the lock file at its name (here a link) leaves no
// way to tell whether a program runs: this start leaves, and the link and
// what it points at stay as they were.
TEST_F(SingleInstanceTest, AStartThatCannotLockLeaves) {
    const auto target = runtime / "target";
    test::writeFile(target, "keep");
    std::filesystem::create_symlink(target, runtime / SingleInstance::lockFileName(kName));
    test::WarningCapture warnings;
    auto instance = SingleInstance::claim(kName, {"scribbix:x"}, {});
    EXPECT_EQ(instance->role(), SingleInstance::Role::Refused);
    EXPECT_TRUE(warnings.contains("cannot tell whether another one runs"))
        << testing::PrintToString(warnings.lines());
    EXPECT_EQ(test::readFile(target), "keep");
    EXPECT_FALSE(std::filesystem::exists(socket));
}

// A program that hangs keeps its lock: a later start gives up on handing
// over in time and leaves, saying so, and the one program is still the one.
TEST_F(SingleInstanceTest, AStartThatCannotHandOverLeavesInsteadOfRunningBeside) {
    Probe first({});
    ASSERT_TRUE(first.says("listening")) << first.output();
    first.stop();

    Probe second({"scribbix:lost"});
    ASSERT_TRUE(second.finished(20)) << second.output();
    EXPECT_EQ(second.exitCode(), 2) << second.output();
    EXPECT_NE(second.output().find("refused"), std::string::npos) << second.output();
    EXPECT_NE(second.output().find("not starting: another one runs"), std::string::npos)
        << second.output();
    EXPECT_EQ(second.output().find("listening"), std::string::npos) << second.output();
    EXPECT_TRUE(lockHeld());

    // Once it answers again it takes the next start's arguments.
    first.resume();
    Probe third({"scribbix:next"});
    ASSERT_TRUE(third.finished());
    EXPECT_EQ(third.exitCode(), 0) << third.output();
    EXPECT_TRUE(first.says("received:[scribbix:next]")) << first.output();
    EXPECT_EQ(first.output().find("scribbix:lost"), std::string::npos) << first.output();
}

TEST_F(SingleInstanceTest, ArgumentsLongerThanThePortTakesAreRefusedWithAMessage) {
    Probe first({});
    ASSERT_TRUE(first.says("listening")) << first.output();
    const QString longest = QString(int(kDefaultMaxLocalMessageBytes), QChar('x'));
    Probe second({"scribbix:" + longest});
    ASSERT_TRUE(second.finished()) << second.output();
    EXPECT_EQ(second.exitCode(), 2) << second.output();
    EXPECT_NE(second.output().find("arguments take " +
                                   std::to_string(kDefaultMaxLocalMessageBytes + 10) + " bytes"),
              std::string::npos)
        << second.output();
    EXPECT_TRUE(lockHeld());
    EXPECT_EQ(first.output().find("received"), std::string::npos) << first.output();
}

// A process of the user that crowds or floods the port does not make a
// later start run as a second program: it still hands over.
struct NeighbourCase {
    const char* name;
    test::HostileClient::Mode mode;
    size_t connections;
};

void PrintTo(const NeighbourCase& c, std::ostream* os) {
    *os << c.name;
}

class SingleInstanceNeighbour : public SingleInstanceTest,
                                public ::testing::WithParamInterface<NeighbourCase> {};

TEST_P(SingleInstanceNeighbour, ALaterStartStillHandsOver) {
    Probe first({}, 1000000);
    ASSERT_TRUE(first.says("listening")) << first.output();
    test::HostileClient hostile(socket, GetParam().mode, GetParam().connections);
    ASSERT_TRUE(hostile.atWork());

    Probe second({"scribbix:through"});
    ASSERT_TRUE(second.finished()) << second.output();
    EXPECT_EQ(second.exitCode(), 0) << second.output();
    EXPECT_NE(second.output().find("handed over"), std::string::npos) << second.output();
    EXPECT_TRUE(first.says("received:[scribbix:through]")) << first.output().substr(0, 2000);
    EXPECT_TRUE(lockHeld());
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, SingleInstanceNeighbour,
    ::testing::Values(NeighbourCase{"SixteenIdle", test::HostileClient::Mode::Idle, 16},
                      NeighbourCase{"ThirtyTwoIdle", test::HostileClient::Mode::Idle, 32},
                      NeighbourCase{"EndlessStream", test::HostileClient::Mode::Stream, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SingleInstanceArguments, TravelAsTheyWere) {
    const std::vector<std::vector<std::string>> lists = {
        {}, {""}, {"scribbix:{\"roomId\":\"a\"}", "", "with space", "\xC3\xA9"}};
    for (const auto& list : lists) {
        const auto back = SingleInstance::decodeArguments(SingleInstance::encodeArguments(list));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, list);
    }
    EXPECT_FALSE(SingleInstance::decodeArguments(Bytes{'a', 0, 'b'}));
}

}  // namespace
}  // namespace sx
