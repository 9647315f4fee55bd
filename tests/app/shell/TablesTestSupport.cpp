/*
 * Gives toolbar tests a known start by replacing or resetting state shared across the process. The
 * same reset runs before and after each test, so neither earlier changes nor the test's own reach
 * the next one.
 */
#include "tests/app/shell/TablesTestSupport.h"

#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/SettingsDomain.h"
#include "tests/support/MemorySecretStore.h"

namespace sx::test {

namespace {
void reset() {
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    PreferenceController::setSecretStoreForTesting(std::make_shared<MemorySecretStore>());
    SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardNotSeen);
    MainToolbarViewModel::setNotesHiddenQuery(nullptr);
    MainToolbarViewModel::setLastBoardType(0);
    MainToolbarViewModel::setLastToolbarType(0);
    UrlOpener::setSharedForTesting(nullptr);
}
}  // namespace

void ToolbarSettings::SetUp() {
    reset();
    // Follows reset because reset installs a new settings domain and secret store.
    PreferenceController::setDefaultPreference();
}

void ToolbarSettings::TearDown() {
    reset();
}

}  // namespace sx::test
