// The service program end to end: it starts the indicator from the install
// layout's fixed place and serves; a second instance leaves with status 0
// and starts nothing; a client asking about a tablet, with none plugged in,
// is answered; a termination signal ends the first cleanly and takes
// its socket away. A hostile client process flooding the port neither
// delays another client's answers nor floods the service's log.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/SystemPaths.h"
#include "tabletservice/service/ServiceClient.h"
#include "tests/support/TestSupport.h"

namespace sx {
namespace {

TEST(ServiceProgram, OneInstanceServesAndStartsTheIndicatorOnce) {
    test::TempDir runtime, root;
    ::chmod(runtime.path().c_str(), 0700);
    test::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
    test::ScopedEnv systemRoot("SX_SYSTEM_ROOT", root.path().string());
    test::ScopedEnv config("XDG_CONFIG_HOME", (root / "config").string());

    // The indicator at its installed place: a script that says it ran.
    const auto indicator =
        SystemPaths::tabletInstallPath("/Library/StylorantService/Glimmerbar.app/");
    ASSERT_EQ(indicator.string().rfind(root.path().string(), 0), 0u);
    std::filesystem::create_directories(indicator.parent_path());
    const auto marker = root / "launched";
    test::writeFile(indicator, "#!/bin/sh\necho ran >> '" + marker.string() + "'\n");
    std::filesystem::permissions(indicator, std::filesystem::perms::owner_all);

    const auto env = QProcessEnvironment::systemEnvironment();
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(STYLORANT_SERVICE_PATH, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    const auto socket = servicePortPath();
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(socket); }, 10));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(marker); }, 10))
        << "the service did not start the indicator";

    auto client = ServiceClient::connect(socket);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->request(kMsgGetDeviceCount, std::nullopt, 5).data, encodeInt32(0));
    // With no tablet, index 0 names none: request 3 is answered "no reply".
    EXPECT_EQ(client->request(kMsgGetDeviceInfo, encodeInt32(0), 5).status,
              ServiceAnswer::Status::NoReply);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(STYLORANT_SERVICE_PATH, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(test::readFile(marker), "ran\n") << "a second instance started the indicator";

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(std::filesystem::exists(socket)) << "teardown leaves the socket behind";
}

// A program the test started, ended with the test whatever happens.
struct ChildProgram : QProcess {
    ~ChildProgram() override {
        if (state() == QProcess::NotRunning) return;
        kill();
        waitForFinished(5000);
    }
};

size_t countLines(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

TEST(ServiceProgram, AFloodingClientNeitherDelaysAnotherClientsAnswersNorFloodsTheLog) {
    test::TempDir runtime, root;
    ::chmod(runtime.path().c_str(), 0700);
    test::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
    test::ScopedEnv systemRoot("SX_SYSTEM_ROOT", root.path().string());
    test::ScopedEnv config("XDG_CONFIG_HOME", (root / "config").string());

    ChildProgram service;
    service.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    const auto log = root / "service.log";
    service.setStandardOutputFile(QString::fromStdString(log.string()));
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(STYLORANT_SERVICE_PATH, {});
    ASSERT_TRUE(service.waitForStarted(5000));
    const auto socket = servicePortPath();
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(socket); }, 10));

    // The indicator's part: registered, then asking now and then.
    auto client = ServiceClient::connect(socket);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->registerClient("Glimmerbar.2a", 10));
    const size_t linesBefore = countLines(test::readFile(log));

    const double floodSeconds = 4;
    ChildProgram flooder;
    flooder.start(SX_TABLET_FLOODER_PATH,
                  {QString::fromStdString(socket.string()), QString::number(floodSeconds)});
    ASSERT_TRUE(flooder.waitForStarted(5000));
    std::vector<double> answers;
    size_t unanswered = 0;
    QElapsedTimer wall;
    wall.start();
    while (flooder.state() != QProcess::NotRunning && wall.elapsed() < 30'000) {
        QElapsedTimer one;
        one.start();
        // The indicator waits up to 10 s; a second is already far too long.
        if (client->request(kMsgGetDeviceCount, std::nullopt, 1).data == encodeInt32(0))
            answers.push_back(double(one.nsecsElapsed()) / 1e6);
        else
            ++unanswered;
        waitKeepingLoop(0.02);
    }
    ASSERT_EQ(flooder.state(), QProcess::NotRunning);
    const std::string counts = flooder.readAllStandardOutput().trimmed().toStdString();
    std::sort(answers.begin(), answers.end());
    ASSERT_FALSE(answers.empty());
    const double median = answers[answers.size() / 2];
    const double p95 = answers[answers.size() * 95 / 100];
    std::printf(
        "[ measured ] flooder %s; %zu answers: median %.2f ms, 95%% %.2f ms, slowest %.2f ms\n",
        counts.c_str(), answers.size(), median, p95, answers.back());
    EXPECT_EQ(unanswered, 0u);
    EXPECT_LE(p95, 50.0);

    // The flood was said in the log, in a few lines.
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(10'000));
    const std::string text = test::readFile(log);
    const size_t floodLines = countLines(text) - linesBefore;
    EXPECT_LT(floodLines, 200u) << "the flood took " << floodLines << " lines of the log";
    EXPECT_NE(text.find("lines about process"), std::string::npos) << text.substr(0, 2000);
}

}  // namespace
}  // namespace sx
