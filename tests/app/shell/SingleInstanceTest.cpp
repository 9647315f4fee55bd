// One program per user: a later start hands its arguments to the running one
// and leaves with status 0; a port left by a crash is taken over; a listener
// of another user is never handed anything. The starts are real processes
// (SingleInstanceProbe), each with this test's private runtime folder.

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <string>

#include "app/shell/AppDelegate/SingleInstance.h"
#include "platform/LocalMessagePort.h"
#include "platform/MainLoop.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

constexpr const char* kName = "scribbix-test";

// One start of the probe, its output gathered as it comes.
class Probe {
public:
    explicit Probe(const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process_, &QProcess::readyRead,
                         [this] { output_ += process_.readAll().toStdString(); });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SX_INSTANCE_NAME", kName);
        process_.setProcessEnvironment(env);
        process_.start(SX_SINGLE_INSTANCE_PROBE, arguments);
    }
    ~Probe() {
        if (process_.state() != QProcess::NotRunning) {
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

TEST_F(SingleInstanceTest, AnotherUsersListenerIsNeverHandedAnything) {
    std::vector<Bytes> theirs;
    auto other = LocalMessageServer::listen(socket, [&](const Bytes& m) { theirs.push_back(m); });
    ASSERT_TRUE(other);

    // This start's kernel says the listener is someone else.
    SingleInstance::Options options;
    options.port.credentials = [](int) {
        return std::optional<PeerCredentials>(PeerCredentials{1, currentUserId() + 1, 0});
    };
    test::WarningCapture warnings;
    auto instance = SingleInstance::claim(kName, {"scribbix:private"}, options);
    EXPECT_EQ(instance->role(), SingleInstance::Role::First);
    EXPECT_TRUE(warnings.contains("not this user")) << testing::PrintToString(warnings.lines());
    EXPECT_TRUE(warnings.contains("replacing it"));
    waitKeepingLoop(0.2);
    EXPECT_TRUE(theirs.empty());
}

TEST_F(SingleInstanceTest, ARunningProgramThatDoesNotAnswerLeavesThisStartAlone) {
    // Something listens at the port and never acknowledges.
    auto mute = LocalMessageServer::listen(socket, {});
    ASSERT_TRUE(mute);
    SingleInstance::Options options;
    options.handOverTimeoutSeconds = 0.3;
    test::WarningCapture warnings;
    // The listener is in this process, so it cannot answer while claim
    // blocks: a stand-in for a program that hangs.
    auto instance = SingleInstance::claim(kName, {"x"}, options);
    EXPECT_EQ(instance->role(), SingleInstance::Role::Alone);
    EXPECT_TRUE(warnings.contains("did not take our arguments"));
}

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
