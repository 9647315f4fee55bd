// The real program under the private X display with a fresh user: the
// post-it guide opens at start-up, is clicked through to its end with its
// check box ticked, and start-up goes on to the main bar; at the next start
// the guide stays away.
//
// Where the guide's buttons are is not guessed: the test makes a guide of the
// same variant offscreen and reads its buttons' frames.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXPostItNotesGuideWindowController/SXPostItNotesGuideWindowController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Driver.h"

#ifndef SX_SCRIBBIX_PROGRAM
#error "SX_SCRIBBIX_PROGRAM names the program under test"
#endif

namespace sx {
namespace {

constexpr const char* kGuideKey = "SX_SettingKey_DisplayPostItNotes";

class PostItGuideX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setDefaultPreference();
        layout.viewWillAppear();
    }
    void TearDown() override {
        stop();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    void start() {
        const test::ProgramFolders folders = test::programFoldersIn(dir.path());
        settingsFile = folders.settingsFile;
        QProcessEnvironment environment = folders.environment;
        environment.insert("LANG", "en_US.UTF-8");
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment);
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        program->start(SX_SCRIBBIX_PROGRAM, {});
        ASSERT_TRUE(program->waitForStarted(10000)) << program->errorString().toStdString();
    }
    // Ends the program as the session does, and waits for it.
    void stop() {
        if (!program || program->state() == QProcess::NotRunning) return;
        program->terminate();
        if (!program->waitForFinished(10000)) {
            program->kill();
            program->waitForFinished(5000);
        }
    }

    std::optional<Rect> window(const std::string& name) {
        return driver.findWindow(long(program->processId()), name);
    }
    std::optional<Rect> guideWindow() { return window(localized("MLS_LookGuide")); }

    // Whether the toolbar has become the main bar, which start-up does
    // only after the guide.
    bool toolbarIsMain() {
        layout.updateToolBarWithType(ToolbarTypeMain);
        const auto frame = window("Scribbix");
        return frame && std::abs(frame->height() - layout.barHeight()) < 1;
    }

    // The centre of a view of the offscreen guide, on the guide at `frame`.
    static Point centreOn(const Rect& frame, const QWidget* view) {
        const QRect r = view->geometry();
        return {frame.minX() + r.center().x(), frame.maxY() - r.center().y()};
    }

    void shoot(const std::string& name) {
        if (const char* shots = std::getenv("SX_SCREENSHOT_DIR")) {
            QDir().mkpath(shots);
            driver.grabRootWindow().save(QDir(shots).filePath(QString::fromStdString(name)));
        }
    }

    std::optional<bool> storedGuideFlag() {
        SettingsDomain stored(settingsFile);
        const auto value = stored.value(kGuideKey);
        if (!value) return std::nullopt;
        return value->asBool();
    }

    test::TempDir dir;
    test::X11Driver driver;
    MainToolbarViewController layout;
    std::unique_ptr<QProcess> program;
    std::filesystem::path settingsFile;
};

TEST_F(PostItGuideX11, ShownAtFirstStartClickedThroughAndNotShownAgain) {
    start();
    std::optional<Rect> frame;
    ASSERT_TRUE(waitUntil([&] { return (frame = guideWindow()).has_value(); }, 20))
        << "the guide did not open at start-up";
    // Start-up waits for the guide.
    EXPECT_FALSE(toolbarIsMain());

    // A guide of the same variant (no writing board here) for its layout.
    SXPostItNotesGuideWindowController model(std::vector<QImage>(5), 1, nullptr, 0);
    const Point next = centreOn(*frame, model.nextButton());
    const size_t last = model.lastPageIndex();
    shoot("guide-x11-page1.png");
    // Every page differs from the one before, so a turned page shows as a
    // changed screen.
    auto clickAndSeeChange = [&](Point p) {
        const QImage before = driver.grabRootWindow();
        return driver.click(p) && waitUntil([&] { return driver.grabRootWindow() != before; }, 5);
    };
    for (size_t page = 1; page <= last; ++page) {
        ASSERT_TRUE(clickAndSeeChange(next)) << "page " << page + 1 << " did not show";
        ASSERT_TRUE(guideWindow().has_value());
        shoot("guide-x11-page" + std::to_string(page + 1) + ".png");
    }
    // The check box, at its indicator.
    const QRect box = model.checkBox()->geometry();
    ASSERT_TRUE(clickAndSeeChange({frame->minX() + box.x() + 8, frame->maxY() - box.center().y()}))
        << "the check box did not tick";
    shoot("guide-x11-ticked.png");
    ASSERT_TRUE(driver.click(next));
    EXPECT_TRUE(waitUntil([&] { return !guideWindow().has_value(); }, 10))
        << "the guide did not close on its last button";
    EXPECT_TRUE(waitUntil([&] { return toolbarIsMain(); }, 20))
        << "start-up did not go on after the guide";
    shoot("guide-x11-after.png");
    EXPECT_EQ(storedGuideFlag(), std::optional<bool>(false));

    // The next start goes straight to the main bar.
    stop();
    start();
    ASSERT_TRUE(waitUntil([&] { return toolbarIsMain(); }, 20)) << "no main bar at the next start";
    EXPECT_FALSE(waitUntil([&] { return guideWindow().has_value(); }, 2))
        << "the guide opened again";
}

}  // namespace
}  // namespace sx
