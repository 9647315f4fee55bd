// The device layer over a fake tablet: which devices become tablets, the
// parameters read from their descriptors (with stalls and refusals), feature
// reports, identifiers and removal.

#include "tests/tabletservice/device/TabletFixture.h"

#include "platform/MainLoop.h"
#include "tests/support/WarningCapture.h"

#include <array>

namespace sx::test {
namespace {

using TabletDevicesTest = TabletFixture;

// One row of the identity table: what the fake device reports about itself, whether claiming its
// interface fails, and whether the layer should end up listing it. The name is printed when a
// check on the row fails.
struct IdentityCase {
    const char* name;
    UsbIdentity identity;
    std::vector<uint8_t> reportDescriptor;
    bool failClaim;
    bool listed;
};

TEST_F(TabletDevicesTest, OnlyKnownTabletsWithAPenElementAreListed) {
    // The arguments are the usage page and the report number. 0x0D is the HID digitizer page, so
    // this descriptor has a pen element in report 7, the combination the layer accepts. The rows
    // further down change one of the two numbers at a time.
    const auto pen = FakeTablet::reportDescriptor(0x0D, 7);
    const IdentityCase cases[] = {
        {"first vendor, any product", {0x2179, 0x0001}, pen, false, true},
        {"second vendor, product 0x212", {0x145F, 0x212}, pen, false, true},
        {"second vendor, product 0x21C", {0x145F, 0x21C}, pen, false, true},
        {"second vendor, product 0x213", {0x145F, 0x213}, pen, false, false},
        {"another vendor", {0x256C, 0x0055}, pen, false, false},
        {"report 7 on the desktop page",
         {0x2179, 0x0055},
         FakeTablet::reportDescriptor(0x01, 7),
         false,
         false},
        {"digitizer page in report 8",
         {0x2179, 0x0055},
         FakeTablet::reportDescriptor(0x0D, 8),
         false,
         false},
        {"interface cannot be claimed", {0x2179, 0x0055}, pen, true, false},
    };
    // Services are numbered from 1 in table order. The checking loop restarts at 1 and walks the
    // same table, so row and service stay paired only while both loops step the number once per
    // row.
    UsbDeviceId id = 1;
    for (const IdentityCase& c : cases) {
        FakeTablet t = FakeTablet::make();
        t.identity = c.identity;
        t.reportDescriptors = {c.reportDescriptor};
        t.failClaim = c.failClaim;
        usb.attach(id++, t);
    }
    // The capture has to exist before matching starts, because the refusals are warned about while
    // the attached devices are being examined.
    WarningCapture warnings;
    ASSERT_TRUE(layer->StartDeviceMatching());
    id = 1;
    int listed = 0;
    for (const IdentityCase& c : cases) {
        const UsbDeviceId service = id++;
        EXPECT_EQ(layer->FindDeviceByService(service) != nullptr, c.listed) << c.name;
        // A refused device is given back to the kernel at once.
        EXPECT_EQ(usb.isOpen(service), c.listed) << c.name;
        // A listed row adds 1 and a refused one 0, so the sum for this table is 3 and follows the
        // table when rows are added.
        listed += c.listed;
    }
    EXPECT_EQ(layer->DeviceCount(), listed);
    // One notification per listed tablet: a refused device must not tell the delegate that the
    // list changed.
    EXPECT_EQ(delegate.devicesChanged, listed);
    // Devices of other vendors never reach the layer; the refused ones of
    // these vendors are named.
    EXPECT_EQ(warnings.count("is not used"), 4u);
}

// Identifiers advance by 0x10 per examined device, not per listed one. The first tablet takes
// 0x1100, the refused one uses up 0x1110, and the third gets 0x1120, although it is second in the
// list.
TEST_F(TabletDevicesTest, EveryRecordTakesTheNextIdentifierAlsoWhenItFails) {
    FakeTablet refused = FakeTablet::make();
    refused.identity = {0x145F, 0x213};
    usb.attach(1, FakeTablet::make());
    usb.attach(2, refused);
    usb.attach(3, FakeTablet::make());
    ASSERT_TRUE(layer->StartDeviceMatching());
    ASSERT_EQ(layer->DeviceCount(), 2);
    EXPECT_EQ(layer->FindDeviceByIndex(0)->DeviceID, 0x1100);
    EXPECT_EQ(layer->FindDeviceByIndex(1)->DeviceID, 0x1120);
    // Indexes run from 0 to DeviceCount() - 1. Past the end or below zero the lookup answers null
    // instead of reading outside the list.
    EXPECT_EQ(layer->FindDeviceByIndex(2), nullptr);
    EXPECT_EQ(layer->FindDeviceByIndex(-1), nullptr);
}

// One row of the parameter table. The change is applied to an otherwise good tablet before it is
// attached, so each row shows the effect of a single difference.
struct ParameterCase {
    const char* name;
    std::function<void(FakeTablet&)> change;
    bool listed;
    const char* warning;  // a phrase of the refusal's warning
};

// All rows are attached together and matched in one pass. Most faults in the descriptors refuse
// the tablet with a warning, while a failing OEM code is tolerated.
TEST_F(TabletDevicesTest, ParametersAreCheckedBeforeATabletIsListed) {
    const ParameterCase cases[] = {
        {"good", [](FakeTablet&) {}, true, ""},
        {"descriptor 100 answers 8 bytes", [](FakeTablet& t) { t.strings[100].resize(8); }, false,
         "too short"},
        {"descriptor 100 fails", [](FakeTablet& t) { t.failing.insert(100); }, false,
         "request failed"},
        {"highest pressure 0",
         [](FakeTablet& t) { t.strings[100] = FakeTablet::parameters(22000, 16000, 3, 0, 2540); },
         false, "highest pressure is 0"},
        {"resolution 1 lpi",
         [](FakeTablet& t) { t.strings[100] = FakeTablet::parameters(22000, 16000, 3, 1023, 1); },
         false, "resolution is 1"},
        {"width 0",
         [](FakeTablet& t) { t.strings[100] = FakeTablet::parameters(0, 16000, 3, 1023, 2540); },
         false, "size is 0 x 16000"},
        {"descriptor 110 empty",
         [](FakeTablet& t) {
             // Only the two header bytes of a USB string descriptor: its length, 2, and the string
             // type, 3. No character follows, so there is nothing to read a type from.
             t.strings[110] = {2, 3};
         },
         false, "descriptor 110"},
        {"model code fails", [](FakeTablet& t) { t.failing.insert(99); }, false, "descriptor 99"},
        {"switch layout short", [](FakeTablet& t) { t.strings[109].resize(5); }, false,
         "descriptor 109"},
        {"OEM code fails: still listed", [](FakeTablet& t) { t.failing.insert(101); }, true, ""},
    };
    UsbDeviceId id = 1;
    for (const ParameterCase& c : cases) {
        FakeTablet t = FakeTablet::make();
        c.change(t);
        usb.attach(id++, t);
    }
    WarningCapture warnings;
    ASSERT_TRUE(layer->StartDeviceMatching());
    id = 1;
    for (const ParameterCase& c : cases) {
        const CTabletDevice* tablet = layer->FindDeviceByService(id++);
        EXPECT_EQ(tablet != nullptr, c.listed) << c.name;
        if (!c.listed) {
            // The capture holds the warnings of all the rows at once, so the phrase is looked for
            // among them all, not just in those of this row's device. A new row needs a phrase
            // that no other row's fault produces.
            EXPECT_TRUE(warnings.contains(c.warning)) << c.name;
        }
    }
    // Service 1 is the first row, the unchanged tablet. That row has to stay first for the checks
    // below to hold.
    const CTabletDevice* good = layer->FindDeviceByService(1);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->MaxWidth, 22000);
    EXPECT_EQ(good->MaxHeight, 16000);
    EXPECT_EQ(good->NumberOfButtons, 3);
    EXPECT_EQ(good->MaxPressure, 1023);
    EXPECT_EQ(good->LinesPerInch, 2540);
    EXPECT_EQ(good->OemID, 0x21);
    // The whole conversation for a good tablet, in order. A read that is added, dropped or moved
    // in the layer shows up here, even when the resulting fields are the same.
    EXPECT_EQ(usb.controls(1), (std::vector<std::string>{"get 100", "get 110", "get 99", "get 109",
                                                         "get 101", "get 23", "get 111"}));
    // Settings are loaded only for the tablets that are listed.
    EXPECT_EQ(delegate.loaded, 2);
}

// A stall is not a final failure: the layer clears it and asks again, but only a bounded number of
// times, so a device that never answers is refused instead of holding up the matching.
TEST_F(TabletDevicesTest, AStalledParameterReadIsRecoveredOrRefused) {
    FakeTablet recovers = FakeTablet::make();
    recovers.stalls[100] = 3;  // the first read and two retries stall
    FakeTablet neverAnswers = FakeTablet::make();
    // Far more stalls than the 12 reads the layer attempts, so no attempt ever succeeds.
    neverAnswers.stalls[100] = 100;
    usb.attach(1, recovers);
    usb.attach(2, neverAnswers);
    ASSERT_TRUE(layer->StartDeviceMatching());

    ASSERT_NE(layer->FindDeviceByService(1), nullptr);
    EXPECT_EQ(layer->FindDeviceByService(1)->MaxPressure, 1023);
    std::vector<std::string> reads = usb.controls(1);
    // Only the start of the log matters here. Cutting it after 8 entries keeps the reads of the
    // later descriptors out of the comparison.
    reads.resize(8);
    // Two recovery requests, retries until the first success, one more read.
    EXPECT_EQ(reads, (std::vector<std::string>{"get 100", "clear 00", "clear 80", "get 100",
                                               "get 100", "get 100", "get 100", "get 110"}));

    EXPECT_EQ(layer->FindDeviceByService(2), nullptr);
    const std::vector<std::string> all = usb.controls(2);
    // The first read, ten retries, and the closing read that is made even when no retry succeeded:
    // 12 in total.
    EXPECT_EQ(std::count(all.begin(), all.end(), "get 100"), 1 + 10 + 1);
    // The stall is cleared once, before the retries, and not again for each of them.
    EXPECT_EQ(std::count(all.begin(), all.end(), "clear 00"), 1);
}

// Three tablets that differ in descriptors 110, 109 and 99 are listed together, and each must get
// the layout of its own strings. Characters are sent as two bytes, low byte first, hence the zero
// after each letter or digit.
TEST_F(TabletDevicesTest, DescriptorsSetTheLayoutOfTheTablet) {
    FakeTablet typed = FakeTablet::make();
    typed.strings[110] = FakeTablet::stringDescriptor({'7', 0});
    typed.strings[109] = FakeTablet::stringDescriptor({0, 0, 0xA5, 0x20});
    FakeTablet letter = FakeTablet::make();
    // A letter is not a type number, so the type becomes 0. The tablet is still listed, unlike one
    // whose descriptor 110 is empty.
    letter.strings[110] = FakeTablet::stringDescriptor({'A', 0});
    letter.strings[109] = FakeTablet::stringDescriptor({0, 0, 0x45, 0x38});
    FakeTablet fixed = FakeTablet::make(11000, 8000, 3, 1023, 2000);
    fixed.strings[99] = FakeTablet::stringDescriptor({'U', 0, '2', 0});
    // The same bytes that give the first tablet 5 switches and a scroller. If the layer used them
    // here, the zeros expected below would not come out.
    fixed.strings[109] = FakeTablet::stringDescriptor({0, 0, 0xA5, 0x20});
    usb.attach(1, typed);
    usb.attach(2, letter);
    usb.attach(3, fixed);
    ASSERT_TRUE(layer->StartDeviceMatching());
    // Three listed tablets mean that none of the lookups below is null, so they can be
    // dereferenced directly.
    ASSERT_EQ(layer->DeviceCount(), 3);

    const CTabletDevice& a = *layer->FindDeviceByService(1);
    EXPECT_EQ(a.DevHotCellType, 7);
    EXPECT_EQ(a.dwSwitches, 5);
    EXPECT_EQ(a.bScroller1, 0x81);
    EXPECT_EQ(a.bScroller2, 1);
    EXPECT_EQ(a.bScrollDir, 0);

    const CTabletDevice& b = *layer->FindDeviceByService(2);
    EXPECT_EQ(b.DevHotCellType, 0);
    EXPECT_EQ(b.bScroller1, 0);
    EXPECT_EQ(b.bScrollDir, 1);
    EXPECT_EQ(b.b4WaySwitches, 1);
    EXPECT_EQ(b.bScroller2, 0x81);

    const CTabletDevice& c = *layer->FindDeviceByService(3);
    EXPECT_EQ(c.DevHotCellType, 2);
    EXPECT_EQ(c.dwSwitches, 0);
    EXPECT_EQ(c.bScroller1, 0);
    const std::vector<std::string> reads = usb.controls(3);
    // The zeros above come from never asking for the switch layout, not from asking and dropping
    // the answer.
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "get 109"), 0);
}

// A request of exactly 8 bytes goes through in both directions, and one of 9 is turned down by the
// layer itself with a warning.
TEST_F(TabletDevicesTest, FeatureReportsPassThroughUpToEightBytes) {
    FakeTablet t = FakeTablet::make();
    t.featureReports[3] = {1, 2, 3, 4, 5, 6, 7, 8};
    CTabletDevice* tablet = connect(t);
    ASSERT_NE(tablet, nullptr);
    // Listing the tablet has already put its descriptor reads in the log. Their number is kept so
    // that they can be cut off before the feature requests are compared.
    const size_t before = usb.controls(1).size();

    std::array<uint8_t, 8> eight{};
    EXPECT_TRUE(layer->GetFeatureReport(*tablet, 3, eight));
    EXPECT_EQ(eight, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));

    std::array<uint8_t, 9> nine{};
    WarningCapture warnings;
    EXPECT_FALSE(layer->GetFeatureReport(*tablet, 3, nine));
    EXPECT_TRUE(warnings.contains("at most 8"));

    const std::array<uint8_t, 8> out{9, 8, 7, 6, 5, 4, 3, 2};
    EXPECT_TRUE(layer->SetFeatureReport(*tablet, 4, out));
    std::vector<std::string> sent = usb.controls(1);
    sent.erase(sent.begin(), sent.begin() + long(before));
    // The refused request never reached the device.
    EXPECT_EQ(sent,
              (std::vector<std::string>{"getreport 3 8", "setreport 4 09 08 07 06 05 04 03 02"}));

    // Switched on only now, with the tablet already listed, so that this failure comes from the
    // device and not from the layer's length check.
    usb.tablet(1).failFeatureReports = true;
    EXPECT_FALSE(layer->GetFeatureReport(*tablet, 3, eight));
    EXPECT_TRUE(warnings.contains("cannot be read"));
}

// Level 0 prints nothing, level 1 the failed reads, and level 2 also the devices found and
// removed. The text is compared whole, so wording, order and line ends are all fixed.
TEST_F(TabletDevicesTest, DiagnosticLinesFollowTheDebugLevel) {
    FakeTablet noModelCode = FakeTablet::make();
    noModelCode.failing.insert(99);
    FakeTablet stalled = FakeTablet::make();
    stalled.stalls[100] = 100;
    usb.attach(1, FakeTablet::make());
    usb.attach(2, noModelCode);
    usb.attach(3, stalled);
    struct Case {
        int32_t level;
        std::string printed;
    };
    const Case cases[] = {
        {0, ""},
        {1,
         "Unable to Get Indexed String (109) Descriptor: error(e00002bc)\n"
         "Unable to Get Indexed String (100) Descriptor: error(e000404f)\n"},
        {2,
         "device Found (vendor = 0x2179, product = 0x0055)\n"
         "device Found (vendor = 0x2179, product = 0x0055)\n"
         "Unable to Get Indexed String (109) Descriptor: error(e00002bc)\n"
         "device Found (vendor = 0x2179, product = 0x0055)\n"
         "Unable to Get Indexed String (100) Descriptor: error(e000404f)\n"
         "device Removed (vendor = 0x2179, product = 0x0055)\n"},
    };
    for (const Case& c : cases) {
        // Stalled reads use up the count, so it is filled again to give each level the same
        // device.
        usb.tablet(3).stalls[100] = 100;
        layer->SetDebugLevel(c.level);
        ::testing::internal::CaptureStdout();
        // The devices are created directly, without starting the matching, so that each level goes
        // through the same three arrivals in a known order.
        for (const UsbDeviceId id : {1u, 2u, 3u}) layer->CreateTabletDevice(id);
        // Only the first tablet was listed, so it alone has to go. Removing it also lets the next
        // level create it afresh.
        layer->RemoveTabletDevice(1);
        // Fetching the text also ends the capture, so each pass must start and fetch exactly once.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.level;
    }
}

// Here the matching starts with nothing plugged in, so arrival, reports and removal all come
// through the back end while the main loop runs. That is why their effects are waited for, up to 5
// seconds each.
TEST_F(TabletDevicesTest, ArrivalsAndRemovalsFollowThePlug) {
    ASSERT_TRUE(layer->StartDeviceMatching());
    // Every product of both makers is watched; the layer sorts them out.
    ASSERT_EQ(usb.matches().size(), 2u);
    EXPECT_EQ(usb.matches()[0].vendor, 0x2179);
    EXPECT_EQ(usb.matches()[1].vendor, 0x145F);
    EXPECT_TRUE(usb.matches()[0].anyProduct && usb.matches()[1].anyProduct);
    usb.attach(7, FakeTablet::make());
    ASSERT_TRUE(waitUntil([&] { return layer->DeviceCount() == 1; }, 5));
    CTabletDevice* tablet = layer->FindDeviceByService(7);
    ASSERT_NE(tablet, nullptr);
    // Taken from the kernel's driver while listed.
    EXPECT_TRUE(usb.isClaimed(7));
    tablet->ButtonMap[0] = 1;
    tablet->ButtonMap[1] = 7;  // eraser toggle
    delegate.tablet = tablet;
    // Bit 1 is the side button. While it is held it is in the sample's buttons, and on release
    // only in the changed bits, so testing both gives press and release the same hit.
    delegate.hitTest = [](CTabletDevice&, PenSample& s, int32_t changed) {
        return ((s.buttons | changed) & 2) ? 0x200001 : 0;
    };
    // Reports reach the layer through the back end while the tablet is
    // claimed: in range, then the side button pressed and let go.
    usb.sendReport(7, penReport(0x00, 100, 100, 0));
    usb.sendReport(7, penReport(0x02, 100, 100, 0));
    usb.sendReport(7, penReport(0x00, 100, 100, 0));
    ASSERT_TRUE(waitUntil([&] { return layer->EraserMode() == 1; }, 5));
    // Press and release together toggle the eraser once. A second notification would mean that the
    // release toggled as well.
    EXPECT_EQ(delegate.eraserModeChanged, 1);

    usb.detach(7);
    ASSERT_TRUE(waitUntil([&] { return layer->DeviceCount() == 0; }, 5));
    // One change for the arrival and one for the removal.
    EXPECT_EQ(delegate.devicesChanged, 2);
    // The mode was switched on from the tablet that left, and it must not stay on without it.
    EXPECT_EQ(layer->EraserMode(), 0);
}

}  // namespace
}  // namespace sx::test
