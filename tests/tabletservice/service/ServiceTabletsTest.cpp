// The service wired to its tablets as the program wires it: a fake USB
// tablet, a recording sink, the settings store over a temporary root, the
// hot-cell delegate in front of the service's tablets, and a real client on
// the port's socket. Arrivals, removals, the eraser toggle and display
// changes reach the client; request 3 describes the tablet; request 4 is
// validated as loaded settings are, applied and saved, or refused whole with
// nothing saved; feature reports reach the tablet.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "platform/XmlPropertyList.h"
#include "tabletservice/hotcells/CellsAndSettingsDelegate.h"
#include "tabletservice/hotcells/HotCellHost.h"
#include "tabletservice/service/ServiceClient.h"
#include "tabletservice/service/ServiceTablets.h"
#include "tabletservice/service/TabletService.h"
#include "tabletservice/settings/TabletSettings.h"
#include "tabletservice/settings/TabletSettingsStore.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"
#include "tests/tabletservice/device/TabletFixture.h"

namespace sx {
namespace {

namespace fs = std::filesystem;
// Runs the whole chain in one process: a plug event or pen report enters at the fake USB side,
// passes through the device layer and the hot-cell delegate to ServiceTablets, and leaves through
// TabletService's socket to the client. Requests travel the other way. The fixture gathers
// notifications as they come, and the tests wait for totals of them before looking further. Since
// a settings request gets no reply whether taken or refused, its outcome is read from the live
// tablet, the saved file and the captured warnings.
constexpr UsbDeviceId kTablet = 0x51;

// Packs each point into 8 bytes, input first and output 4 bytes later, in the machine's own byte
// order. For {0, 0}, {1023, 1023} the second point fills bytes 8 to 15. An empty list gives no
// bytes.
Bytes pointBytes(const std::vector<std::pair<int32_t, int32_t>>& points) {
    Bytes out(points.size() * 8);
    for (size_t i = 0; i < points.size(); ++i) {
        std::memcpy(&out[i * 8], &points[i].first, 4);
        std::memcpy(&out[i * 8 + 4], &points[i].second, 4);
    }
    return out;
}

// The count comes from the same list as the bytes, so the two agree: 13 points give 13 and 104
// bytes, and a refusal must be about the number of points, not a mismatch.
PropertyValue::Dictionary curve(const std::vector<std::pair<int32_t, int32_t>>& points) {
    return {{"NumberOfControlPoints", int(points.size())}, {"ControlPoints", pointBytes(points)}};
}

// The members are declared in the order they depend on each other. C++ builds them from the top
// down and destroys them from the bottom up, so the client goes first and the temporary folders
// last. Moving a member above one it takes a reference or pointer to would break this.
class ServiceTabletsTest : public ::testing::Test {
protected:
    test::TempDir runtime, root;
    // Set before SetUp asks for servicePortPath(), so the socket lies in the temporary folder and
    // not in the user's own runtime folder.
    test::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().string()};
    ServiceDiagnostics diagnostics{[](ServiceDiagnostics::Stream, std::string_view) {}};
    fs::path userFile = root / "config" / "Stylorant.Service.plist";
    std::unique_ptr<SettingsDomain> domain = std::make_unique<SettingsDomain>(userFile);
    TabletSettingsStore store{root / "etc" / "Stylorant.Service.plist", *domain};
    ServiceTablets tablets{store};
    TabletService service{diagnostics, tablets};
    HotCellHost cellHost;
    // The layer reports to this delegate, which is given the service's tablets to stand in front
    // of.
    CellsAndSettingsDelegate cells{cellHost, store, &tablets};
    test::FakeUsbTablet usb;
    test::RecordingTabletSink sink;
    std::optional<std::vector<DisplayBounds>> displays =
        std::vector{DisplayBounds{0, 0, 1920, 1080}};
    // The lambda reads the displays member when it is called, so a test can change the member and
    // then have the layer ask again.
    TabletDevices layer{usb, sink, [this] { return displays; }, &cells};

    std::unique_ptr<ServiceClient> client;
    std::vector<int32_t> notifications;
    std::vector<std::optional<Bytes>> payloads;

    void SetUp() override {
        ::chmod(runtime.path().c_str(), 0700);
        // Both links are made before device matching starts, so that no arrival finds
        // ServiceTablets without its service or its layer.
        tablets.setService(&service);
        tablets.setDevices(&layer);
        ASSERT_TRUE(layer.InitDevices());
        ASSERT_TRUE(layer.StartDeviceMatching());
        ASSERT_EQ(service.CreateHostPort(servicePortPath()),
                  TabletService::HostPortResult::Created);
        client = ServiceClient::connect(servicePortPath());
        ASSERT_TRUE(client);
        client->setNotificationHandler([this](int32_t id, const std::optional<Bytes>& p) {
            notifications.push_back(id);
            payloads.push_back(p);
        });
        ASSERT_TRUE(client->registerClient("Tests.1", 5));
        // Registration brings one notification by itself. Totals therefore start at one: an
        // arrival makes two, and its removal three.
        ASSERT_EQ(notifications, (std::vector<int32_t>{kNotifyDevicesChanged}));
    }

    // Nothing clears the list, so this is the total since SetUp and not the number since the last
    // wait.
    size_t count(int32_t id) const {
        return size_t(std::count(notifications.begin(), notifications.end(), id));
    }
    // Waits for a total of at least this many, and gives false when the time runs out first.
    bool waitFor(int32_t id, size_t times) {
        return waitUntil([&] { return count(id) >= times; }, 5);
    }

    // Waits for a total of two, the registration's and the arrival's, so it only proves an arrival
    // when called once and first in a test. The result may be null, which callers assert against
    // before using it.
    CTabletDevice* plugIn() {
        usb.attach(kTablet, test::FakeTablet::make());
        EXPECT_TRUE(waitFor(kNotifyDevicesChanged, 2)) << "the arrival was not told";
        return layer.FindDeviceByService(kTablet);
    }

    // Opens the file through a fresh SettingsDomain, so the answer is what reached the disk and
    // not what the fixture's own domain holds in memory. Empty when the file has no entry for this
    // tablet.
    std::optional<PropertyValue::Dictionary> savedEntry(const CTabletDevice& tablet) {
        const SettingsDomain reread(userFile);
        return reread.dictionaryValue(MakeSettingsKey(tablet));
    }

    // Works on its own copy of the settings and adds the handle to it. The handle is 64 bits wide
    // so that a test can send one that does not fit in 32.
    ServiceAnswer sendSettings(PropertyValue::Dictionary settings, int64_t ioService = kTablet) {
        settings["ioService"] = PropertyValue(ioService);
        return client->request(kMsgSetDeviceSettings,
                               encodeXmlPropertyList(PropertyValue(std::move(settings))), 5);
    }
};

TEST_F(ServiceTabletsTest, ATabletArrivingIsToldDescribedAndItsLeavingToo) {
    // The payload is an index into the list of tablets, not a handle. With no tablet even index 0
    // is out of range.
    const auto before = client->request(kMsgGetDeviceInfo, encodeInt32(0), 5);
    EXPECT_EQ(before.status, ServiceAnswer::Status::NoReply) << "no tablet yet";

    CTabletDevice* tablet = plugIn();
    ASSERT_NE(tablet, nullptr);
    EXPECT_EQ(client->request(kMsgGetDeviceCount, std::nullopt, 5).data, encodeInt32(1));
    const auto info = client->request(kMsgGetDeviceInfo, encodeInt32(0), 5);
    ASSERT_TRUE(info.ok());
    const auto described = decodeXmlPropertyList(info.data);
    ASSERT_TRUE(described && described->asDictionary());
    // The dictionary that crossed the socket must equal the one built directly from the device, so
    // nothing is lost in the XML.
    EXPECT_TRUE(*described->asDictionary() == DeviceInfoDictionary(*tablet));
    EXPECT_EQ(described->asDictionary()->at("ioService").asInteger(), int64_t{kTablet});
    // Its settings were loaded and saved on arrival.
    EXPECT_TRUE(savedEntry(*tablet).has_value());
    // With one tablet the valid index is 0, and 1 is the first one past the end.
    EXPECT_EQ(client->request(kMsgGetDeviceInfo, encodeInt32(1), 5).status,
              ServiceAnswer::Status::NoReply);

    usb.detach(kTablet);
    ASSERT_TRUE(waitFor(kNotifyDevicesChanged, 3)) << "the removal was not told";
    EXPECT_EQ(client->request(kMsgGetDeviceCount, std::nullopt, 5).data, encodeInt32(0));
    EXPECT_EQ(client->request(kMsgGetDeviceInfo, encodeInt32(0), 5).status,
              ServiceAnswer::Status::NoReply);
}

TEST_F(ServiceTabletsTest, SentSettingsAreValidatedAsLoadedOnesThenAppliedAndSaved) {
    CTabletDevice* tablet = plugIn();
    ASSERT_NE(tablet, nullptr);
    // The inputs run 0, 80, up to 880 and then 1023. They rise strictly, so only the number of
    // points is left to refuse.
    std::vector<std::pair<int32_t, int32_t>> thirteen;
    for (int i = 0; i < 12; ++i) thirteen.push_back({i * 80, i * 80});
    thirteen.push_back({1023, 1023});
    auto with = [](PropertyValue::Dictionary d, const char* key, PropertyValue v) {
        d[key] = std::move(v);
        return d;
    };
    struct Case {
        const char* what;
        PropertyValue::Dictionary sent;
        const char* refusal;  // null when the settings are taken
    };
    // The two curve rows differ in how they break the rule: 500 followed by 500 does not rise, and
    // 700 followed by 400 falls. The last row is the one that is taken, and it leaves
    // EnableLeftHand at 1 for the checks after the loop.
    const Case cases[] = {
        {"thirteen control points", curve(thirteen), "not 2 to 12"},
        {"inputs that do not rise", curve({{0, 0}, {500, 300}, {500, 600}, {1023, 1023}}),
         "rise strictly"},
        {"inputs that fall", curve({{0, 0}, {700, 300}, {400, 600}, {1023, 1023}}),
         "rise strictly"},
        {"a number as text", with(curve({{0, 0}, {1023, 1023}}), "ClipType", "15"), "not a number"},
        {"points as a number", {{"NumberOfControlPoints", 2}, {"ControlPoints", 7}}, "not data"},
        {"a soft curve and the left hand",
         with(curve({{0, 0}, {300, 600}, {1023, 1023}}), "EnableLeftHand", 1), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyValue::Dictionary held;
        // WriteSettings fills a dictionary from the live tablet. One taken before and one after
        // the request show whether any field changed, not just those that were sent.
        WriteSettings(*tablet, held);
        const auto savedBefore = savedEntry(*tablet);
        ASSERT_TRUE(savedBefore);

        test::WarningCapture warnings;
        const auto answer = sendSettings(c.sent);
        EXPECT_EQ(answer.status, ServiceAnswer::Status::NoReply);
        PropertyValue::Dictionary now;
        WriteSettings(*tablet, now);
        if (c.refusal) {
            EXPECT_TRUE(now == held) << "refused settings changed the tablet";
            EXPECT_TRUE(savedEntry(*tablet) == savedBefore) << "refused settings were saved";
            EXPECT_TRUE(warnings.contains("refused")) << "the refusal was not logged";
            EXPECT_TRUE(warnings.contains(c.refusal));
        } else {
            EXPECT_EQ(tablet->EnableLeftHand, 1);
            EXPECT_EQ(tablet->NumberOfControlPoints, 3);
            EXPECT_TRUE(savedEntry(*tablet) == now) << "applied settings were not saved";
            EXPECT_FALSE(warnings.contains("refused"));
        }
    }

    // Settings for a handle no tablet has change nothing and save nothing.
    PropertyValue::Dictionary held;
    WriteSettings(*tablet, held);
    const auto savedBefore = savedEntry(*tablet);
    test::WarningCapture warnings;
    // The second handle is 0x100000051. Cut to 32 bits it would be 0x51 and hit the real tablet,
    // so the handle has to be compared at full width. The sent 0 would show, as EnableLeftHand is
    // 1 by now.
    for (int64_t handle :
         {int64_t{kTablet} + 1, int64_t{kTablet} + (int64_t{1} << 32), int64_t{-1}})
        (void)sendSettings({{"EnableLeftHand", 0}}, handle);
    EXPECT_EQ(warnings.count("no such tablet"), 3u);
    PropertyValue::Dictionary now;
    WriteSettings(*tablet, now);
    EXPECT_TRUE(now == held);
    EXPECT_TRUE(savedEntry(*tablet) == savedBefore);
}

TEST_F(ServiceTabletsTest, SettingsThatCannotBeSavedAreAppliedAndTheFailureSaid) {
    // The settings folder is a file: nothing can be written under it.
    test::writeFile(userFile.parent_path(), "in the way");
    CTabletDevice* tablet = plugIn();
    ASSERT_NE(tablet, nullptr);
    test::WarningCapture warnings;
    (void)sendSettings({{"EnableLeftHand", 1}});
    EXPECT_EQ(tablet->EnableLeftHand, 1);
    EXPECT_TRUE(warnings.contains("applied but not saved")) << "the failed save was not said";
}

TEST_F(ServiceTabletsTest, EraserToggleAndDisplayChangesAndCellTextsReachTheClient) {
    CTabletDevice* tablet = plugIn();
    ASSERT_NE(tablet, nullptr);
    tablet->ButtonMap[1] = 7;  // the side button toggles the eraser
    // The same point with bit 0x02 off, on and off again is one press and release of the side
    // button, which turns the mode from 0 to 1 once.
    usb.sendReport(kTablet, test::penReport(0x00, 100, 100, 0));
    usb.sendReport(kTablet, test::penReport(0x02, 100, 100, 0));
    usb.sendReport(kTablet, test::penReport(0x00, 100, 100, 0));
    ASSERT_TRUE(waitFor(kNotifyEraserModeChanged, 1));
    EXPECT_EQ(client->request(kMsgGetEraserMode, std::nullopt, 5).data, encodeInt32(1));

    // The new list has to be in place before the call, since the layer gets its displays from the
    // fixture's lambda.
    displays = std::vector{DisplayBounds{0, 0, 1920, 1080}, DisplayBounds{1920, 0, 3200, 1024}};
    layer.OnDisplaysReconfigured();
    ASSERT_TRUE(waitFor(kNotifyDisplaysChanged, 1));

    tablets.ShowText("Pinsel größer");
    ASSERT_TRUE(waitFor(kNotifyShowText, 1));
    // Payloads are stored in step with the notifications, so the last one belongs to the text just
    // waited for.
    ASSERT_TRUE(payloads.back());
    EXPECT_EQ(decodeUtf16String(*payloads.back()), "Pinsel größer");

    // The last tablet leaving clears the eraser mode.
    usb.detach(kTablet);
    ASSERT_TRUE(waitFor(kNotifyDevicesChanged, 3));
    EXPECT_EQ(client->request(kMsgGetEraserMode, std::nullopt, 5).data, encodeInt32(0));
}

TEST_F(ServiceTabletsTest, FeatureReportsReachTheTabletNamedByItsHandle) {
    ASSERT_NE(plugIn(), nullptr);
    usb.tablet(kTablet).featureReports[3] = {9, 8, 7, 6, 5, 4, 3, 2};

    // The filler 0xEE differs from all the report's bytes, so the reply shows which bytes the
    // tablet wrote.
    FeatureReportRequest read{
        int32_t(kTablet), 3, 4, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};
    const auto got = client->request(kMsgGetFeatureReport, read.encode(), 5);
    ASSERT_TRUE(got.ok());
    // The length of 4 bounds what is copied, yet the reply is still 8 bytes: four from the tablet
    // and four as sent.
    EXPECT_EQ(got.data, (Bytes{9, 8, 7, 6, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(usb.controls(kTablet).back(), "getreport 3 4");

    // A read that fails answers the bytes the client sent.
    usb.tablet(kTablet).failFeatureReports = true;
    const auto failed = client->request(kMsgGetFeatureReport, read.encode(), 5);
    // The status is a reply here as well, so a client cannot tell this failure from the status
    // alone.
    ASSERT_TRUE(failed.ok());
    EXPECT_EQ(failed.data, Bytes(read.data.begin(), read.data.end()));
    usb.tablet(kTablet).failFeatureReports = false;

    FeatureReportRequest write{int32_t(kTablet), 5, 8, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(client->request(kMsgSetFeatureReport, write.encode(), 5).status,
              ServiceAnswer::Status::NoReply);
    // A write has no reply, so the fake's log of control requests is the proof that it arrived.
    EXPECT_EQ(usb.controls(kTablet).back(), "setreport 5 01 02 03 04 05 06 07 08");

    // Another handle names no tablet: no answer, no request to the tablet.
    const size_t controls = usb.controls(kTablet).size();
    read.ioService = int32_t(kTablet) + 1;
    EXPECT_EQ(client->request(kMsgGetFeatureReport, read.encode(), 5).status,
              ServiceAnswer::Status::NoReply);
    EXPECT_EQ(usb.controls(kTablet).size(), controls);
}

TEST(ServiceSink, WithoutUinputEventsAreDroppedAndSaidOnce) {
    test::TempDir dir;
    test::WarningCapture warnings;
    // The path lies in an empty folder, so opening it must fail. A sink is still returned, and
    // callers need no special case for a machine without uinput.
    const auto sink = makeServiceSink((dir / "no-uinput").string(), {0, 0, 1920, 1080});
    ASSERT_TRUE(sink);
    EXPECT_TRUE(warnings.contains("tablet input is dropped"));
    for (int i = 0; i < 3; ++i) sink->post({TabletEventType::Moved, 1, 2, 0, TabletMoveData{}});
    // Three events are posted but one line is written, so a moving pen cannot flood the log.
    EXPECT_EQ(warnings.count("dropped: no input device"), 1u);
}

}  // namespace
}  // namespace sx
