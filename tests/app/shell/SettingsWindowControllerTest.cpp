#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTableWidget>

#include <memory>
#include <vector>

#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/SettingsWindowController/SettingsWindowController.h"
#include "platform/SettingsDomain.h"

namespace sx {
namespace {

using P = PreferenceController;

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
    }
    void TearDown() override { VXSettingsController::setSharedDomainForTesting(nullptr); }

    std::unique_ptr<SettingsWindowController> open() {
        return std::make_unique<SettingsWindowController>(
            [this](int64_t define, std::function<void()> completion) {
                edited.push_back(define);
                this->completion = std::move(completion);
            },
            runner);
    }

    ModalRunner runner;
    std::vector<int64_t> edited;
    std::function<void()> completion;
};

TEST_F(SettingsWindowTest, HasFiveTabsAndOneRowPerHotKey) {
    auto window = open();
    EXPECT_EQ(window->tabs().count(), 5);
    EXPECT_EQ(window->hotkeyTable().rowCount(), 29);
}

TEST_F(SettingsWindowTest, DoubleClickingTheUndoRowEditsItsHotKeyAndTheTableFollows) {
    auto window = open();
    window->editHotkeyAtRow(11);
    window->editHotkeyAtRow(-1);
    window->editHotkeyAtRow(29);
    ASSERT_EQ(edited, std::vector<int64_t>{100019});
    ASSERT_TRUE(P::setHotkeys(P::HotkeyKeys{"⌥", "u"}, 100019));
    completion();
    EXPECT_EQ(window->hotkeyTable().item(11, 1)->text(), QStringLiteral("Alt+U"));
}

TEST_F(SettingsWindowTest, ClosingTheWindowGivesTheHotKeysBack) {
    ASSERT_TRUE(P::setHotkeys(P::HotkeyKeys{"⌥", "u"}, 100019));
    auto window = open();
    window->showWindow();
    ASSERT_TRUE(P::setHotkeys(P::HotkeyKeys{"⌃", "z"}, 100019));
    window->dialog().close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(P::hotkeysForKey(100019), (P::HotkeyKeys{"⌥", "u"}));
}

TEST_F(SettingsWindowTest, DoneStoresWhatTheControlsShow) {
    ASSERT_TRUE(P::setContinueInsertingPolygon(true));
    auto window = open();
    window->showWindow();
    window->onClickDone();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(P::continueInsertingPolygon());
}

}  // namespace
}  // namespace sx
