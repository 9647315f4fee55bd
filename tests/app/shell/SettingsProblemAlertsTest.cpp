#include "app/shell/AlertController/SettingsProblemAlerts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/foundation/PreferenceController.h"
#include "app/shell/AlertController/AlertController.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/platform/ChildProcess.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TestSupport.h"

namespace sx {
namespace {

namespace fs = std::filesystem;
using P = PreferenceController;

// The shared settings on a file of the test's own, with their problems
// reported to a scripted alert presenter.
class SettingsProblemAlertsTest : public ::testing::Test {
protected:
    void SetUp() override { AlertController::setPresenterForTesting(presenter); }
    void TearDown() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        AlertController::setPresenterForTesting(nullptr);
    }
    void open(const fs::path& file) {
        domain = std::make_shared<SettingsDomain>(file);
        VXSettingsController::setSharedDomainForTesting(domain);
    }
    // Lets the alerts queued for a later turn come up, and gives any others a
    // chance to follow.
    std::vector<std::string> alertsShown(size_t atLeast) {
        waitUntil([&] { return presenter->shown().size() >= atLeast; }, 5);
        waitKeepingLoop(0.05);
        return presenter->shownMessages();
    }

    test::TempDir dir;
    std::shared_ptr<ScriptedAlertPresenter> presenter = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<SettingsDomain> domain;
    SettingsProblemAlerts alerts;
};

constexpr const char* kReadOnlyRun = "SX_TEST_READ_ONLY_SETTINGS_RUN";

// A read-only settings folder: the first failed change tells the user once,
// later ones say nothing more, every value stays in memory, and once the
// folder is writable again the next change saves them all. Root writes
// anywhere, so this runs in a fresh copy of the program that gives root up.
TEST_F(SettingsProblemAlertsTest, AReadOnlyFolderIsReportedOnceAndTheValuesStayInMemory) {
    if (!test::inFreshProcess(kReadOnlyRun)) {
        const auto run = test::runInFreshProcess(kReadOnlyRun);
        if (run.skipped()) GTEST_SKIP() << run.output;
        EXPECT_TRUE(run.passed()) << run.output;
        return;
    }
    if (!test::dropRootIfAny()) GTEST_SKIP() << "needs to run as a user without root's rights";
    test::TempDir own;  // made after giving root up, so the user owns it
    const fs::path folder = own / "config";
    const fs::path file = folder / "settings.plist";
    open(file);
    ASSERT_TRUE(P::setPenSize(3));
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);

    EXPECT_FALSE(P::setPenSize(5));
    EXPECT_FALSE(P::setPenColor(14));
    EXPECT_FALSE(P::setToolState(3));
    const auto shown = alertsShown(1);
    ASSERT_EQ(shown.size(), 1u) << "told once, not once per change";
    EXPECT_EQ(shown[0], SettingsProblemAlerts::messageForUnsavedSettings(*domain->lastError()));
    EXPECT_NE(shown[0].find("Permission denied"), std::string::npos) << shown[0];
    EXPECT_EQ(P::penSize(), 5u);
    EXPECT_EQ(P::penColor(), 14u);
    EXPECT_EQ(P::toolState(), 3u);

    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_TRUE(P::setEraserSize(1));
    EXPECT_EQ(alertsShown(1).size(), 1u) << "saving again needs no alert";
    SettingsDomain reread(file);
    EXPECT_EQ(reread.integerValue("SX_SettingKey_PenSize"), 5);
    EXPECT_EQ(reread.integerValue("SX_SettingKey_PenColor"), 14);
    EXPECT_EQ(reread.integerValue("SX_SettingKey_ToolState"), 3);
    EXPECT_EQ(reread.integerValue("SX_SettingKey_Eraser"), 1);
}

// A settings folder that is not a folder fails for root too; a value the
// file could never hold is refused and told, and does not stop later saves.
TEST_F(SettingsProblemAlertsTest, EachKindOfProblemReachesTheUser) {
    test::writeFile(dir / "not-a-folder", "a file in the folder's place");
    open(dir / "not-a-folder" / "settings.plist");
    EXPECT_FALSE(P::setPenSize(5));
    auto shown = alertsShown(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Not a directory"), std::string::npos) << shown[0];

    presenter = std::make_shared<ScriptedAlertPresenter>();
    AlertController::setPresenterForTesting(presenter);
    open(dir / "config" / "settings.plist");
    ASSERT_TRUE(P::setPenSize(5));
    EXPECT_FALSE(P::setScreenshotFilePermissionData(Bytes(size_t{65} << 20, 0x5A)));
    shown = alertsShown(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Your settings cannot be saved"), std::string::npos) << shown[0];
    EXPECT_EQ(P::screenshotFilePermission(), std::nullopt) << "a refused value is not kept";
    EXPECT_TRUE(P::setPenColor(14)) << "later changes are saved";
}

// A damaged file found at start is told once the main loop runs, with where
// the old file was kept.
TEST_F(SettingsProblemAlertsTest, ADamagedFileIsReportedWithWhereItWasKept) {
    const fs::path file = dir / "settings.plist";
    test::writeFile(file, "not a property list");
    open(file);
    EXPECT_TRUE(presenter->shown().empty()) << "the alert waits for a later turn";
    const auto shown = alertsShown(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(file.string() + SettingsDomain::kDamagedSuffix), std::string::npos)
        << shown[0];
    EXPECT_EQ(test::readFile(file.string() + SettingsDomain::kDamagedSuffix),
              "not a property list");
}

}  // namespace
}  // namespace sx
