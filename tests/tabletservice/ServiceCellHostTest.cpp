#include "tabletservice/hotcells/CellsAndSettingsDelegate.h"
#include "tabletservice/hotcells/ServiceCellHost.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/SettingsDomain.h"
#include "tabletservice/settings/TabletSettingsStore.h"
#include "tests/support/RecordingProgramLauncher.h"
#include "tests/support/RecordingTabletSink.h"
#include "tests/support/WarningCapture.h"
#include "tests/tabletservice/LaidOutTablet.h"

namespace {

using sx::TabletEvent;
using sx::TabletKeyData;
namespace Type = sx::TabletEventType;

// The service's host over a recording sink, a recording launcher and a
// memory-only settings domain.
class ServiceCellHostTest : public ::testing::Test {
protected:
    TabletEvent key(int32_t type, uint16_t code) {
        TabletEvent e;
        e.type = type;
        e.data = TabletKeyData{code, 0};
        return e;
    }

    sx::test::RecordingTabletSink sink;
    sx::test::RecordingProgramLauncher launcher;
    sx::SettingsDomain domain;
    TabletSettingsStore store{"/nonexistent/system.plist", domain};
    std::vector<std::pair<CTabletDevice*, int32_t>> wheels;
    std::vector<std::string> texts;
    ServiceCellHost host{sink, launcher, store,
                         [this](CTabletDevice& t, int32_t ticks) {
                             wheels.push_back({&t, ticks});
                         },
                         [this](const std::string& text) { texts.push_back(text); }};
    sx::test::LaidOutTablet tablet;
};

TEST_F(ServiceCellHostTest, AHotKeyCellPostsKeyRecordsWithTheStoredCodes) {
    CHotCell& cell = *tablet->Switches[0];
    auto action = std::make_unique<CHotKeyAction>();
    action->HotKey = 8;               // C in the stored form
    action->Modifier = 0x10 | 0x800;  // command, right option
    action->Description = "Copy";
    cell.actions.push_back(std::move(action));

    RunCellInList(tablet->Switches, 0, kRunPress, host);
    RunCellInList(tablet->Switches, 0, kRunRelease, host);
    EXPECT_EQ(sink.events, (std::vector<TabletEvent>{key(Type::KeyDown, 61), key(Type::KeyDown, 55),
                                                     key(Type::KeyDown, 8), key(Type::KeyUp, 8),
                                                     key(Type::KeyUp, 61), key(Type::KeyUp, 55)}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Copy", "Copy"}));
}

TEST_F(ServiceCellHostTest, AKeyCodeNoRecordCanCarryIsReportedAndNotPosted) {
    sx::test::WarningCapture warnings;
    CHotKeyAction action;
    action.HotKey = 70000;
    action.Run(*tablet->Top[0], kRunClick, host);
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(warnings.count("names no key"), 2u);
}

TEST_F(ServiceCellHostTest, OtherActionsReachTheWheelAndTheLauncher) {
    CHotCell& cell = *tablet->Top[0];
    auto wheel = std::make_unique<CMouseWheel>();
    wheel->HTick = 4;
    cell.actions.push_back(std::move(wheel));
    auto web = std::make_unique<CInternetAction>();
    web->URL = "https://example.org/help";
    cell.actions.push_back(std::move(web));
    for (int32_t id : {1, 5}) {
        auto special = std::make_unique<CSpecialAction>();
        special->SpecID = id;
        cell.actions.push_back(std::move(special));
    }
    auto launch = std::make_unique<CLaunchAction>();
    launch->Path = "/bin/sh";
    launch->Parameter = "-c reboot";  // kept, never passed on
    cell.actions.push_back(std::move(launch));

    RunHotCell(cell, kRunClick, host);
    EXPECT_EQ(wheels, (std::vector<std::pair<CTabletDevice*, int32_t>>{{tablet.tablet.get(), 4}}));
    EXPECT_EQ(launcher.requests,
              (std::vector<std::string>{"url https://example.org/help", "url http://",
                                        "default text/plain", "start /bin/sh"}));
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(ServiceCellHostTest, SteppingASelectionSavesTheTabletsSettingsAtOnce) {
    store.LoadSettings(*tablet);
    CHotCell& target = *tablet->Scroller[0];
    for (const char* d : {"Zoom", "Brush"}) {
        auto a = std::make_unique<CMouseWheel>();
        a->Description = d;
        target.actions.push_back(std::move(a));
    }
    target.Verb = 1;
    CHotCell& stepper = *tablet->Switches[1];
    stepper.Type = kCellStepsSelection;
    stepper.Verb = 2;
    stepper.MirrorHotCell = 0x60000;

    RunHotCell(stepper, kRunClick, host);
    EXPECT_EQ(texts, std::vector<std::string>{"Brush"});
    const auto saved = domain.dictionaryValue(MakeSettingsKey(*tablet));
    ASSERT_TRUE(saved);
    const PlistArray& scroller = *saved->at("HotCell.Scroller").asArray();
    EXPECT_EQ(GetIntValue(*scroller[0].asDictionary(), "Verb", 0), 2);
    EXPECT_EQ(GetIntValue(*scroller[1].asDictionary(), "Verb", 0), 2) << "the partner follows";
}

}  // namespace

namespace {

// The device layer's delegate: a tablet whose parameters were read leaves
// its model's entry saved, and client notifications reach the service.
struct CountingDelegate final : TabletDeviceDelegate {
    void DevicesChanged() override { ++devices; }
    void EraserModeChanged() override { ++eraser; }
    void DisplaysChanged() override { ++displays; }
    int devices = 0, eraser = 0, displays = 0;
};

TEST_F(ServiceCellHostTest, TheDelegateLoadsAndSavesATabletAndPassesNotificationsOn) {
    CountingDelegate service;
    CellsAndSettingsDelegate delegate(host, store, &service);
    sx::test::LaidOutTablet fresh;
    fresh->Constructed = 0;
    delegate.LoadAndSaveSettings(*fresh);
    EXPECT_EQ(fresh->Constructed, 1);
    EXPECT_TRUE(domain.hasPersistentValue(MakeSettingsKey(*fresh)));

    delegate.DevicesChanged();
    delegate.EraserModeChanged();
    delegate.DisplaysChanged();
    delegate.DisplaysChanged();
    EXPECT_EQ(std::vector<int>({service.devices, service.eraser, service.displays}),
              std::vector<int>({1, 1, 2}));
    CellsAndSettingsDelegate alone(host, store);
    alone.DevicesChanged();  // nobody to tell, and no crash
}

}  // namespace
