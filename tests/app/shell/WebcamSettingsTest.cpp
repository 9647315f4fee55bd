/*
 * Checks how a stored camera choice is reconciled with the cameras that are listed, and how a
 * camera picked by name ends up as a stored id and name. The model asks a lambda over the
 * fixture's table for its cameras, so a test changes the table, calls the model, and reads the
 * outcome back from the preferences. Those live in a shared settings domain that is replaced
 * around each test.
 */
#include "app/shell/WebcamSettingsWindowController/WebcamSettingsWindowViewModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/SettingsDomain.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using P = PreferenceController;

const CameraInfo kFront{"cam-front", "Front Camera"};
const CameraInfo kDesk{"cam-desk", "Desk Camera"};
// Shares its name with kDesk and differs in the id, so a choice by name is ambiguous between the
// two.
const CameraInfo kTwin{"cam-twin", "Desk Camera"};

// Settings in memory over a camera table the test sets.
class WebcamSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
    }
    void TearDown() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    std::vector<CameraInfo> cameras{kFront, kDesk, kTwin};
    // The lambda reads the table when it is called, so a list assigned after construction is seen
    // too.
    WebcamSettingsWindowViewModel model{[this] { return cameras; }};
};

TEST_F(WebcamSettingsTest, AMissingStoredCameraIsReplacedByTheFirstListedOne) {
    struct Case {
        const char* name;
        std::optional<std::string> storedId;
        std::vector<CameraInfo> listed;
        std::optional<std::string> idAfter, nameAfter;
    };
    // The present camera keeps "old name" although the list says "Desk Camera": a stored id that
    // is still listed leaves the stored name alone. The third case lists kDesk first to show that
    // position decides the replacement.
    const Case cases[] = {
        {"nothing stored", std::nullopt, {kFront, kDesk}, kFront.id, kFront.name},
        {"stored and present", kDesk.id, {kFront, kDesk}, kDesk.id, "old name"},
        {"stored and gone", "cam-unplugged", {kDesk, kFront}, kDesk.id, kDesk.name},
        {"no camera clears", kDesk.id, {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        P::setCameraDeviceID(c.storedId.value_or(""));
        P::setCameraDeviceName(c.storedId ? std::optional<std::string>("old name") : std::nullopt);
        cameras = c.listed;
        auto names = model.cameraList();
        EXPECT_EQ(names.size(), c.listed.size());
        EXPECT_EQ(P::cameraDeviceID(), c.idAfter);
        EXPECT_EQ(P::cameraDeviceName(), c.nameAfter);
    }
}

TEST_F(WebcamSettingsTest, ChoosingACameraByNameStoresTheFirstWithThatName) {
    EXPECT_EQ(model.cameraList(),
              (std::vector<std::string>{"Front Camera", "Desk Camera", "Desk Camera"}));
    EXPECT_EQ(model.defaultCameraName(), kFront.name);
    model.setCameraName(kDesk.name);
    EXPECT_EQ(P::cameraDeviceID(), kDesk.id);
    EXPECT_EQ(P::cameraDeviceName(), kDesk.name);
    EXPECT_EQ(model.defaultCameraName(), kDesk.name);

    test::WarningCapture warnings;
    // A name that is not listed clears the stored id instead of leaving the desk camera chosen.
    model.setCameraName("Unplugged");
    EXPECT_EQ(P::cameraDeviceID(), std::nullopt);
    EXPECT_EQ(model.defaultCameraName(), "");
    EXPECT_TRUE(warnings.contains("chosen camera is not listed"));
}

}  // namespace
}  // namespace sx
