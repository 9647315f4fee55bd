// The real Glimmerbar on the private X display, docked in a desktop's tray
// on the test's session bus, with a tablet service in this process: a click
// on its tray item opens the tablet settings program, and when that program
// is not installed the user is told so in a message, and the log says where
// it was looked for. A picture of the screen with the message goes to
// SX_SCREENSHOT_DIR when it is set.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/MainLoop.h"
#include "platform/SystemPaths.h"
#include "tabletservice/service/ServiceClient.h"
#include "tabletservice/service/TabletService.h"
#include "tests/support/FakeTabletServiceDevices.h"
#include "tests/support/StatusNotifierHost.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Driver.h"

#ifndef GLIMMERBAR_PROGRAM
#error "GLIMMERBAR_PROGRAM names the program under test"
#endif

namespace sx {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMessageTitle = "Tablet settings";

class GlimmerbarTrayProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        ASSERT_TRUE(tray.isOpen()) << tray.error();
        ::chmod(runtime.path().c_str(), 0700);
        // One tablet, so that Glimmerbar docks its item.
        devices.count = 1;
        devices.eraser = 0;
        service = std::make_unique<TabletService>(diagnostics, devices);
        ASSERT_EQ(service->CreateHostPort(servicePortPath()),
                  TabletService::HostPortResult::Created);
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(10000)) program.kill();
            program.waitForFinished(5000);
        }
    }

    // Starts Glimmerbar and waits for its item in the tray.
    std::optional<QString> startDocked() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
        environment.insert("SX_SYSTEM_ROOT", QString::fromStdString(root.path().string()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&program, &QProcess::readyRead, [this] {
            const QByteArray text = program.readAll();
            log.append(text.constData(), size_t(text.size()));
        });
        program.start(GLIMMERBAR_PROGRAM, {});
        if (!program.waitForStarted(10000)) {
            ADD_FAILURE() << program.errorString().toStdString();
            return std::nullopt;
        }
        const auto item = tray.waitForItem(20);
        if (!item) ADD_FAILURE() << "Glimmerbar did not dock in the tray";
        return item;
    }

    bool messageUp() {
        return driver.findWindow(long(program.processId()), kMessageTitle).has_value();
    }

    test::TempDir runtime;
    test::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().string()};
    // The system root the program looks in: nothing installed at first.
    test::TempDir root;
    test::ScopedEnv systemRoot{"SX_SYSTEM_ROOT", root.path().string()};
    test::X11Driver driver;
    test::StatusNotifierHost tray;
    ServiceDiagnostics diagnostics{[](ServiceDiagnostics::Stream, std::string_view) {}};
    test::FakeTabletServiceDevices devices;
    std::unique_ptr<TabletService> service;
    QProcess program;
    std::string log;
};

TEST_F(GlimmerbarTrayProgram, AClickWithTheSettingsProgramAbsentSaysSo) {
    const auto item = startDocked();
    ASSERT_TRUE(item);
    std::string why;
    ASSERT_TRUE(tray.activateItem(*item, &why)) << why;
    ASSERT_TRUE(waitUntil([&] { return messageUp(); }, 10))
        << "the click on the tray item showed nothing; the log:\n"
        << log;
    waitKeepingLoop(0.3);  // painted after it mapped
    if (const char* dir = std::getenv("SX_SCREENSHOT_DIR"); dir && *dir)
        driver.grabRootWindow().save(QString(dir) + "/glimmerbar-settings-missing.png");
    const fs::path settings =
        SystemPaths::tabletInstallPath("/Applications/StylorantSetting/StylorantSetting.app/");
    EXPECT_NE(log.find("are not installed"), std::string::npos) << log;
    EXPECT_NE(log.find(settings.string()), std::string::npos) << log;

    // Installed, the same click starts it, and says nothing more.
    const fs::path started = root / "started";
    fs::create_directories(settings.parent_path());
    test::writeFile(settings, "#!/bin/sh\n: > \"" + started.string() + "\"\n");
    ::chmod(settings.c_str(), 0755);
    ASSERT_TRUE(tray.activateItem(*item, &why)) << why;
    EXPECT_TRUE(waitUntil([&] { return fs::exists(started); }, 10))
        << "the tablet settings did not start";
}

}  // namespace
}  // namespace sx
