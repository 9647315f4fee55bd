// The service program end to end: it starts the indicator from the install
// layout's fixed place and serves; a second instance leaves with status 0
// and starts nothing; a client asking about a tablet, with none plugged in,
// is answered; a termination signal ends the first cleanly and takes
// its socket away.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace sx
