/*
 * Builds the fixture in a fixed order. An unusable display or driver returns from SetUp early, so
 * program stays null then.
 */
#include "tests/support/ScribbixProgramTest.h"

#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/SettingsDomain.h"

namespace sx::test {

void ScribbixProgramTest::SetUp() {
    if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
    ASSERT_TRUE(driver.isOpen()) << driver.error();
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    PreferenceController::setDefaultPreference();
    program = std::make_unique<ScribbixProgram>(driver, dir.path());
}

void ScribbixProgramTest::TearDown() {
    // Does nothing after a skipped or failed SetUp, where program was never made.
    program.reset();
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
}

}  // namespace sx::test
