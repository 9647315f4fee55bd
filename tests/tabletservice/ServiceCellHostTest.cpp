/*
 * Checks that cell actions come out of the real ServiceCellHost as tablet events, launcher
 * requests, shown texts and saved settings. The fixture links a laid-out tablet to a device layer
 * by hand, so a test can run a cell without a USB report. A further test covers
 * CellsAndSettingsDelegate, which loads and saves a tablet and passes notifications on to a second
 * delegate. The last test drops the fixture and takes the whole route, from an attached tablet
 * through pen reports to the posted keys.
 */
#include "tabletservice/hotcells/CellsAndSettingsDelegate.h"
#include "tabletservice/hotcells/ServiceCellHost.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/SettingsDomain.h"
#include "tabletservice/device/TabletDevices.h"
#include "tabletservice/settings/TabletSettingsStore.h"
#include "tests/support/FakeUsbTablet.h"
#include "tests/support/RecordingProgramLauncher.h"
#include "tests/support/RecordingTabletSink.h"
#include "tests/support/WarningCapture.h"
#include "tests/tabletservice/LaidOutTablet.h"
#include "tests/tabletservice/device/TabletFixture.h"

namespace {

using sx::TabletEvent;
using sx::TabletKeyData;
namespace Type = sx::TabletEventType;

std::optional<std::vector<sx::DisplayBounds>> oneDisplay() {
    return std::vector{sx::DisplayBounds{0, 0, 1920, 1080}};
}

// The service's host over the device layer with a recording sink, a
// recording launcher and a memory-only settings domain; the laid-out tablet
// posts through that layer from the pointer at (100, 200).
class ServiceCellHostTest : public ::testing::Test {
protected:
    // The tablet did not arrive through the layer, so its devices pointer has to be set here
    // before an action can post. The location becomes the position in each expected event.
    void SetUp() override {
        ASSERT_TRUE(layer.InitDevices());
        tablet->devices = &layer;
        tablet->pointerLocation[0] = 100;
        tablet->pointerLocation[1] = 200;
    }
    // Builds an expected record at the position SetUp chose. Comparing whole events also checks
    // that position, not just the key code.
    static TabletEvent key(int32_t type, uint16_t code) {
        return TabletEvent{type, 100, 200, 0, TabletKeyData{code, 0}};
    }

    // The order of these members matters: the layer takes usb and sink, and the host takes
    // launcher and store, so each is declared before its user and destroyed after it.
    sx::test::FakeUsbTablet usb;
    sx::test::RecordingTabletSink sink;
    TabletDevices layer{usb, sink, oneDisplay};
    sx::test::RecordingProgramLauncher launcher;
    sx::SettingsDomain domain;
    // The path does not exist, so no system entry can add to the defaults.
    TabletSettingsStore store{"/nonexistent/system.plist", domain};
    std::vector<std::string> texts;
    ServiceCellHost host{launcher, store,
                         [this](const std::string& text) { texts.push_back(text); }};
    sx::test::LaidOutTablet tablet;
};

// The codes reach the sink unchanged. Modifier 0x10 | 0x800 gives 61 before 55, the
// host-independent order of the action, and the release lifts key 8 first. Press and release each
// show the text.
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

// A record carries the key code in 16 bits, so 70000 is beyond the largest value, 65535. Cutting
// it down would post some other key. The click tries a down and an up, hence two warnings.
TEST_F(ServiceCellHostTest, AKeyCodeNoRecordCanCarryIsReportedAndNotPosted) {
    sx::test::WarningCapture warnings;
    CHotKeyAction action;
    action.HotKey = 70000;
    action.Run(*tablet->Top[0], kRunClick, host);
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(warnings.count("names no key"), 2u);
}

// Five actions on one cell go to two places: the wheel becomes the single event in the sink, and
// the other four become launcher requests in the order they were added.
TEST_F(ServiceCellHostTest, OtherActionsReachTheWheelAndTheLauncher) {
    // The wheel is the relative-mouse path's scroll record at the pointer.
    CHotCell& cell = *tablet->Top[0];
    auto wheel = std::make_unique<CMouseWheel>();
    wheel->HTick = 4;
    cell.actions.push_back(std::move(wheel));
    auto web = std::make_unique<CInternetAction>();
    web->URL = "https://example.org/help";
    cell.actions.push_back(std::move(web));
    // Two kinds that leave the host differently: 1 has an address and goes out as a url request,
    // while 5 has a content type and asks for its default program.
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
    ASSERT_EQ(sink.types(), std::vector<int32_t>{Type::ScrollWheel});
    EXPECT_EQ(std::get<sx::TabletScrollData>(sink.events[0].data).deltaAxis1, 4);
    EXPECT_EQ(launcher.requests,
              (std::vector<std::string>{"url https://example.org/help", "url http://",
                                        "default text/plain", "start /bin/sh"}));
}

// The step runs from 1 to 2 and must be in the settings domain by the time RunHotCell returns,
// with no separate save by the test.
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
    // Kind 6, index 0: the first Scroller cell, whose partner in the default layout is Scroller
    // cell 1.
    stepper.MirrorHotCell = 0x60000;

    RunHotCell(stepper, kRunClick, host);
    // The partner has no actions, so the text is the target's name alone, though its selection
    // moves too.
    EXPECT_EQ(texts, std::vector<std::string>{"Brush"});
    // Reads what was stored under the model's key, not the tablet in memory, so a step that was
    // not saved would fail here.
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
    // One counter per notification, so a call that is forwarded to the wrong method shows up.
    void DevicesChanged() override { ++devices; }
    void EraserModeChanged() override { ++eraser; }
    void DisplaysChanged() override { ++displays; }
    int devices = 0, eraser = 0, displays = 0;
};

// Constructed starts at 0 and must be 1 afterwards: loading finishes the record before it is saved
// under its model's key.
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
    // The second call makes this count differ from the other two, so a mix-up with either of them
    // cannot pass unnoticed.
    delegate.DisplaysChanged();
    EXPECT_EQ(std::vector<int>({service.devices, service.eraser, service.displays}),
              std::vector<int>({1, 1, 2}));
    // Without a service to notify, the delegate has to skip the forwarding.
    CellsAndSettingsDelegate alone(host, store);
    alone.DevicesChanged();  // nobody to tell, and no crash
}

}  // namespace

namespace {

// A tablet on the fake USB back end, through the device layer with this
// group's delegate: its model's settings are loaded and saved as it arrives,
// and the pen going down and up inside an edge cell runs the cell's key
// action, with no pointer input.
TEST(CellsEndToEnd, ATapInAnEdgeCellPostsItsHotKeyAndNoPointerInput) {
    // These locals follow the same rule as the fixture's members: the delegate and what it uses
    // come before the layer, which calls it when a tablet arrives.
    sx::test::FakeUsbTablet usb;
    sx::test::RecordingTabletSink sink;
    sx::test::RecordingProgramLauncher launcher;
    sx::SettingsDomain domain;
    TabletSettingsStore store{"/nonexistent/system.plist", domain};
    std::vector<std::string> texts;
    ServiceCellHost host{launcher, store, [&](const std::string& text) { texts.push_back(text); }};
    CellsAndSettingsDelegate delegate{host, store};
    TabletDevices layer{usb, sink, oneDisplay, &delegate};
    ASSERT_TRUE(layer.InitDevices());
    // Same size, buttons, pressure and resolution as the defaults of TabletParameters, which is
    // why 18 Top cells are expected below.
    usb.attach(1, sx::test::FakeTablet::make(22000, 16000, 3, 1023, 2000));
    ASSERT_TRUE(layer.StartDeviceMatching());
    CTabletDevice* tablet = layer.FindDeviceByService(1);
    ASSERT_NE(tablet, nullptr);
    EXPECT_EQ(tablet->Constructed, 1);
    EXPECT_EQ(tablet->Top.size(), 18u);
    EXPECT_TRUE(domain.hasPersistentValue(MakeSettingsKey(*tablet))) << "saved on arrival";

    auto copy = std::make_unique<CHotKeyAction>();
    copy->HotKey = 8;
    copy->Modifier = 0x10;
    copy->Description = "Copy";
    tablet->Top[0]->actions.push_back(std::move(copy));  // x 21..1221, y 0..666

    // Drops whatever the arrival posted, so that the list compared below starts with the first
    // report.
    sink.events.clear();
    // The pen hovers twice, touches with pressure 400 and lifts, all at (500, 300) inside Top cell
    // 0. Besides entering proximity there may be no pointer event, neither for the touch nor for
    // the lift.
    for (const auto& report :
         {sx::test::penReport(0, 500, 300, 0), sx::test::penReport(0, 500, 300, 0),
          sx::test::penReport(1, 500, 300, 400), sx::test::penReport(0, 500, 300, 0)})
        layer.OnInputReport(*tablet, report);
    EXPECT_EQ(sink.types(), (std::vector<int32_t>{Type::Proximity, Type::KeyDown, Type::KeyDown,
                                                  Type::KeyUp, Type::KeyUp}));
    // Picks the key records out of the mixed events. The expected order is command down, C down, C
    // up, command up.
    std::vector<uint16_t> codes;
    for (const TabletEvent& e : sink.events)
        if (const auto* k = std::get_if<TabletKeyData>(&e.data)) codes.push_back(k->keyCode);
    EXPECT_EQ(codes, (std::vector<uint16_t>{55, 8, 8, 55}));
    // One text means the tap ran the cell as a single click. A press and a release run separately
    // would show the name twice.
    EXPECT_EQ(texts, std::vector<std::string>{"Copy"});
}

}  // namespace
