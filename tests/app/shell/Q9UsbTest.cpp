// The writing board over USB: which devices are taken, the order of the
// board's requests, what happens to reports around connection changes, and
// what a failure leaves behind.

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <array>
#include <string>
#include <vector>

#include "app/shell/Q9HardwareService/Q9HardwareService.h"
#include "app/shell/Q9HardwareService/TabletParameters.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeUsbBoard.h"
#include "tests/support/WarningCapture.h"

using namespace sx;
using sx::test::FakeUsbBoard;
using sx::test::WarningCapture;

namespace {

// Drives the board's USB side through a fake back end and checks what the service asks, posts and
// warns about. Attached boards are claimed and asked for descriptors 201, 200 and 202 in turn; pen
// reports become pointer events once the parameters have been answered. Answers and reports arrive
// on later turns of the main loop, so the tests call settleBoard before they look at the outcome.
// The last tests need no board: they feed the descriptor parsers good and malformed bytes, and
// compare the udev rule with the ids the reader looks for.
std::vector<uint8_t> penBytes(uint8_t status, uint16_t x = 21000, uint16_t y = 14800,
                              uint16_t p = 4000) {
    return {8,          status,
            uint8_t(x), uint8_t(x >> 8),
            uint8_t(y), uint8_t(y >> 8),
            uint8_t(p), uint8_t(p >> 8),
            0,          0,
            0,          0};
}

// Descriptor 200 as a board sends it, `claimed` its length byte.
std::vector<uint8_t> parameters(uint32_t maxX, uint32_t maxY, uint16_t pressure, uint8_t buttons,
                                uint8_t keys, uint8_t claimed = 14) {
    // Extents are written as three bytes and the pressure as two, low byte first. The length byte
    // is whatever the caller claims and changes nothing else, so a test can make it disagree with
    // the content.
    std::vector<uint8_t> d{claimed,
                           3,
                           uint8_t(maxX),
                           uint8_t(maxX >> 8),
                           uint8_t(maxX >> 16),
                           uint8_t(maxY),
                           uint8_t(maxY >> 8),
                           uint8_t(maxY >> 16),
                           uint8_t(pressure),
                           uint8_t(pressure >> 8),
                           0,
                           0,
                           buttons,
                           keys};
    // Pads with zeros to the size of a full string descriptor, so more bytes arrive than the 14
    // that are claimed.
    d.resize(kUsbStringDescriptorLength, 0);
    return d;
}

// Stands in for the system pointer and keeps the events in the order they were posted.
class RecordingEvents final : public OSXEvents {
public:
    void post(const Q9MouseEvent& event) override { events.push_back(event); }
    std::vector<Q9MouseEvent> events;
};

// Counts a notification while it lives.
struct Counter {
    // The observer captures this, so a Counter has to stay at the address where it was built. The
    // count is declared before the token and is therefore ready before the first notification can
    // arrive.
    explicit Counter(const char* name)
        : token(NotificationCenter::defaultCenter().addObserver(
              name, [this](const Notification&) { ++count; })) {}
    int count = 0;
    ObserverToken token;
};

constexpr UsbDeviceId kBoard = 0x0105;

// Lets every answer and report arrive, and the requests they lead to be
// answered in turn, until the board asks nothing more.
void settleBoard(const FakeUsbBoard& board) {
    // Each pass queues a marker on the loop and waits until it has run and no report is pending.
    // If the back end's call list grew meanwhile, an answer led to a new request and another pass
    // is needed; an unchanged list means the board is quiet. Twenty passes bound a board that is
    // asked for ever.
    for (int pass = 0; pass < 20; ++pass) {
        const std::size_t calls = board.calls().size();
        bool done = false;
        runLater([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done && board.pendingReports() == 0; }, 5));
        if (board.calls().size() == calls) return;
    }
    FAIL() << "the board kept being asked";
}

// A service on a fake back end, mapping onto a 1440 by 900 screen.
class Q9Usb : public ::testing::Test {
protected:
    Q9Usb() {
        // The service takes ownership of the back end, so the raw pointer is kept first for the
        // tests to steer it.
        auto backend = std::make_unique<FakeUsbBoard>();
        fake = backend.get();
        fake->setDescriptor(kQ9ParametersDescriptor, parameters(42000, 29600, 8191, 2, 3));
        Q9HardwareService::Collaborators c;
        c.backend = std::move(backend);
        c.events = &events;
        c.clock = &clock;
        // A fixed frame makes the expected pointer positions independent of the real screen.
        c.mappingFrame = [] { return Rect{0, 0, 1440, 900}; };
        c.noteWriting = [] { return false; };
        service = std::make_unique<Q9HardwareService>(std::move(c));
    }
    DeviceManager& manager() { return service->deviceManager(); }
    // Waits for the parameters to be answered; the text request may still be open then, which is
    // why tests call settle afterwards.
    bool ready() {
        return waitUntil([&] { return manager().readingReports(); }, 5);
    }
    void settle() { settleBoard(*fake); }

    // The counters, the event list and the clock come before the service, so they exist when it is
    // built and outlive it when the fixture is torn down.
    Counter connected{kQ9ConnectNotification};
    Counter disconnected{kQ9NotConnectNotification};
    RecordingEvents events;
    FakeClock clock;
    FakeUsbBoard* fake = nullptr;  // owned by the service
    std::unique_ptr<Q9HardwareService> service;
};

}  // namespace

TEST_F(Q9Usb, TakesTheBoardAsksInOrderThenTurnsItsPenIntoPointerEvents) {
    fake->attach(kBoard);
    ASSERT_TRUE(service->listenQ9());
    // The board was attached before listening began, and it is announced and claimed by the time
    // listenQ9 returns, without a turn of the loop.
    EXPECT_EQ(connected.count, 1);
    EXPECT_TRUE(fake->isClaimed(kBoard));
    ASSERT_TRUE(ready());
    settle();
    EXPECT_EQ(fake->descriptorRequests(), (std::vector<uint8_t>{201, 200, 202}));
    EXPECT_EQ(manager().tblt(), (TABLET{42000, 29600, 8191, 2, 3}));

    fake->sendReports(
        kBoard, {penBytes(0x80), penBytes(0x81), penBytes(0x81, 21100), penBytes(0x80, 21100)});
    settle();
    // Four reports make three events: the first 0x80 posts nothing, the first 0x81 presses, the
    // second at x 21100 drags, and the closing 0x80 releases.
    ASSERT_EQ(events.events.size(), 3u);
    EXPECT_EQ(events.events[0].type, Q9EventType::LeftMouseDown);
    // Half of each extent maps to half of the frame: 21000 / 42000 * 1440 is 720 and 14800 / 29600
    // * 900 is 450.
    EXPECT_EQ(events.events[0].location, (Point{720, 450}));
    EXPECT_EQ(events.events[1].type, Q9EventType::LeftMouseDragged);
    EXPECT_EQ(events.events[2].type, Q9EventType::LeftMouseUp);

    // Unplugging has to post the notification, forget the held device and close the node, with the
    // close as the last call made.
    fake->detach(kBoard);
    settle();
    EXPECT_EQ(disconnected.count, 1);
    EXPECT_FALSE(manager().heldDevice());
    EXPECT_EQ(fake->calls().back(), "close " + std::to_string(kBoard));
}

TEST_F(Q9Usb, ABoardThatCannotBeTakenIsSkippedAndTheListenerSaysNo) {
    struct Case {
        const char* name;
        FakeUsbBoard::Faults faults;
        const char* warning;
        bool closed;
    };
    // The faults strike at successive stages. Only the failed claim comes after a successful open,
    // so it is the one case that has a node to close.
    const Case cases[] = {
        {"descriptor unreadable", {.query = true}, "couldn't create a device interface", false},
        {"node not opened", {.open = true}, "unable to open device", false},
        {"interface busy", {.claim = true}, "cannot be claimed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto backend = std::make_unique<FakeUsbBoard>();
        FakeUsbBoard& board = *backend;
        board.attach(kBoard, FakeUsbBoard::kBoard, c.faults);
        Q9HardwareService local({std::move(backend), &events, &clock});
        Counter connects{kQ9ConnectNotification};
        WarningCapture warnings;
        EXPECT_FALSE(local.listenQ9());
        // The refusal is remembered: asking again must not turn it into a yes.
        EXPECT_FALSE(local.listenQ9()) << "a second call answers as the first";
        EXPECT_TRUE(warnings.contains(c.warning));
        EXPECT_TRUE(warnings.contains("could not be taken"));
        EXPECT_EQ(connects.count, 0);
        EXPECT_FALSE(board.isClaimed(kBoard));
        EXPECT_FALSE(board.isOpen(kBoard)) << "nothing is left open";
        // Compares both ways, so the case fails if a needed close is missing and also if a node
        // that was never opened gets closed.
        EXPECT_EQ(board.calls().back() == "close " + std::to_string(kBoard), c.closed);
        EXPECT_TRUE(board.descriptorRequests().empty());
    }
}

TEST_F(Q9Usb, AListenerThatCannotStartSaysNoAndAnEmptyBusSaysYes) {
    {
        WarningCapture warnings;
        auto backend = std::make_unique<FakeUsbBoard>();
        // The back end's own reason has to show up in the warning, so that a log tells why
        // listening failed.
        backend->failStart("libusb cannot start (ACCESS)");
        Q9HardwareService local({std::move(backend), &events, &clock});
        EXPECT_FALSE(local.listenQ9());
        EXPECT_TRUE(warnings.contains("libusb cannot start (ACCESS)"));
    }
    // Having no board is a normal start, since one may be plugged in later; a listener that cannot
    // start or a board that is refused gives false.
    EXPECT_TRUE(service->listenQ9()) << "nothing attached, nothing refused";
    EXPECT_EQ(connected.count, 0);
}

TEST_F(Q9Usb, OnlyTheOneBoardIsTakenAsDevicesComeAndGo) {
    ASSERT_TRUE(service->listenQ9());
    WarningCapture warnings;
    // A hot-plug filter that let another product through.
    fake->attach(7, {0x256C, 0x5102});
    settle();
    // The warning prints the ids in decimal: 0x256C is 9580 and 0x5102 is 20738.
    EXPECT_TRUE(warnings.contains("found device i didn't want (vendor = 9580, product = 20738)"));
    EXPECT_FALSE(fake->isOpen(7));

    fake->attach(kBoard);
    ASSERT_TRUE(ready());
    // The same product again while one is held: it is refused with a warning, never opened, and
    // the first board stays in use.
    fake->attach(9);
    settle();
    EXPECT_TRUE(warnings.contains("a second writing board"));
    EXPECT_FALSE(fake->isOpen(9));
    EXPECT_EQ(manager().heldDevice(), kBoard);

    // Plugged out and in again: taken again and asked again.
    fake->detach(kBoard);
    settle();
    fake->attach(kBoard);
    ASSERT_TRUE(ready());
    settle();
    EXPECT_EQ(connected.count, 2);
    EXPECT_EQ(disconnected.count, 1);
    // The second connection repeats the whole sequence, because nothing learned from the first one
    // is carried over.
    EXPECT_EQ(fake->descriptorRequests(), (std::vector<uint8_t>{201, 200, 202, 201, 200, 202}));
}

TEST_F(Q9Usb, ReportsOfTheWrongLengthOrBeforeTheBoardIsReadyAreRefusedAndSaidSo) {
    fake->attach(kBoard);
    ASSERT_TRUE(service->listenQ9());
    // Makes sure that the next report really arrives too early; without this the test could pass
    // for the wrong reason.
    ASSERT_FALSE(manager().readingReports()) << "the parameters answer on a later turn";
    WarningCapture warnings;
    fake->sendReport(kBoard, penBytes(0x80));
    ASSERT_TRUE(ready());
    settle();
    EXPECT_TRUE(warnings.contains("not ready"));

    // A report is 12 bytes. One byte more, one byte fewer and none at all are each refused by
    // length before the pen state can change.
    auto longer = penBytes(0x81);
    longer.push_back(0);
    auto shorter = penBytes(0x81);
    shorter.pop_back();
    fake->sendReports(kBoard, {longer, shorter, {}});
    settle();
    EXPECT_TRUE(warnings.contains("a report of 13 bytes is refused"));
    EXPECT_TRUE(warnings.contains("a report of 11 bytes is refused"));
    EXPECT_TRUE(warnings.contains("a report of 0 bytes is refused"));
    EXPECT_TRUE(events.events.empty());

    fake->detach(kBoard);
    settle();
    // The count covers the one report that came too early. The three of the wrong length were
    // warned about as they arrived and are not in it.
    EXPECT_TRUE(warnings.contains("1 reports of the writing board were dropped"));
}

TEST_F(Q9Usb, AFailedRequestLeavesTheBoardUnreadUntilItComesBack) {
    struct Case {
        const char* name;
        uint8_t failing;
        std::vector<uint8_t> asked;
        bool reads;
    };
    // The first two requests are needed and a failure stops the sequence there, so nothing after
    // the failing number is asked. The text is optional: when 202 fails, the board is read all the
    // same.
    const Case cases[] = {
        {"first request", 201, {201}, false},
        {"parameters", 200, {201, 200}, false},
        {"text", 202, {201, 200, 202}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto backend = std::make_unique<FakeUsbBoard>();
        FakeUsbBoard& board = *backend;
        board.attach(kBoard, FakeUsbBoard::kBoard, {.descriptors = {c.failing}});
        RecordingEvents sink;
        Q9HardwareService local({std::move(backend), &sink, &clock,
                                 [] {
                                     return Rect{0, 0, 1440, 900};
                                 },
                                 [] { return false; }});
        WarningCapture warnings;
        ASSERT_TRUE(local.listenQ9()) << "the board is taken; its answers come later";
        // Sent before any answer has arrived, so this pair is dropped even in the case where the
        // board is read later.
        board.sendReports(kBoard, {penBytes(0x80), penBytes(0x81)});
        settleBoard(board);
        EXPECT_EQ(board.descriptorRequests(), c.asked);
        EXPECT_EQ(local.deviceManager().readingReports(), c.reads);
        // The warning appears exactly when the board stays unread, so the user learns that
        // plugging it in again is needed.
        EXPECT_EQ(warnings.contains("not read until it is plugged in again"), !c.reads);
        board.sendReports(kBoard, {penBytes(0x80), penBytes(0x81)});
        settleBoard(board);
        // The second pair alone gives one press. Had the first pair been used too, its press would
        // be followed by a release and another press, three events in all.
        EXPECT_EQ(sink.events.size(), c.reads ? 1u : 0u);
    }
}

TEST_F(Q9Usb, AnAnswerForABoardThatWentAwayIsIgnored) {
    // Holds back the answer to the first connection's 201, so that it is still outstanding when
    // the board leaves and returns under the same id.
    fake->holdAnswers(true);
    fake->attach(kBoard);
    ASSERT_TRUE(service->listenQ9());
    // Out and in again before the first connection's answer arrives.
    fake->detach(kBoard);
    settle();
    fake->attach(kBoard);
    settle();
    fake->holdAnswers(false);
    settle();
    // Each connection asks 201 once, but one chain goes on to 200 and 202. If the old answer were
    // taken for the new connection's, the later requests would be asked twice.
    EXPECT_EQ(fake->descriptorRequests(), (std::vector<uint8_t>{201, 201, 200, 202}));
    EXPECT_TRUE(manager().readingReports());
}

TEST_F(Q9Usb, ClearingAsksTheHeldBoardOnly) {
    ASSERT_TRUE(service->listenQ9());
    service->clearBoard();
    EXPECT_TRUE(fake->descriptorRequests().empty()) << "no board, nothing asked";
    fake->attach(kBoard);
    ASSERT_TRUE(ready());
    // Lets the text request go out first, so that the last descriptor in the list can only come
    // from clearBoard.
    settle();
    service->clearBoard();
    EXPECT_EQ(fake->descriptorRequests().back(), kQ9ClearDescriptor);
}

TEST_F(Q9Usb, WithoutAPointerSinkPenEventsAreDroppedAndSaidSoOnceButKeysStillArrive) {
    auto backend = std::make_unique<FakeUsbBoard>();
    FakeUsbBoard& board = *backend;
    board.attach(kBoard);
    Q9HardwareService local({std::move(backend), nullptr, &clock,
                             [] {
                                 return Rect{0, 0, 1440, 900};
                             },
                             [] { return false; }});
    Counter keys{kQ9KeyNotification};
    WarningCapture warnings;
    ASSERT_TRUE(local.listenQ9());
    ASSERT_TRUE(waitUntil([&] { return local.deviceManager().readingReports(); }, 5));
    // The pen reports amount to a press and a drag, two events without a sink, and the last report
    // is a key.
    board.sendReports(kBoard, {penBytes(0x80),
                               penBytes(0x81),
                               penBytes(0x81, 22000),
                               {8, 0xE0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0}});
    settleBoard(board);
    // Two events are lost but one warning is written, so a long stroke does not flood the log.
    // Keys travel as notifications and need no sink.
    EXPECT_EQ(warnings.count("no pointer event sink"), 1u);
    EXPECT_EQ(keys.count, 1);
}

TEST(TabletParameters, ParsesTheBoardsDescriptorsAndRefusesMalformedOnes) {
    // 0x0A4010 does not fit in 16 bits, so a parser that ignored the third byte of the extent
    // would fail here.
    EXPECT_EQ(parseTabletDescriptor(parameters(0x0A4010, 0x7390, 8191, 2, 3)),
              (TABLET{0x0A4010, 0x7390, 8191, 2, 3}));
    EXPECT_EQ(describeTablet({42000, 29600, 8191, 2, 3}),
              "maxX:42000,maxY:29600,maxPressure:8191,penButton:2,hotKey:3");

    std::vector<uint8_t> asSent = parameters(42000, 29600, 8191, 2, 3);
    asSent.resize(14);
    EXPECT_TRUE(parseTabletDescriptor(asSent)) << "exactly the bytes it claims";

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* warning;
    };
    // One byte short of the 14 it still claims, which tells the check against the arrived bytes
    // apart from the check of the claim itself.
    std::vector<uint8_t> cut = parameters(42000, 29600, 8191, 2, 3);
    cut.resize(13);
    std::vector<uint8_t> notString = parameters(42000, 29600, 8191, 2, 3);
    notString[1] = 2;
    // Each malformed descriptor has its own warning text, and a zero extent or pressure is refused
    // as well, since positions and pressure are scaled by them.
    const Case refused[] = {
        {"nothing", {}, "too short for a header"},
        {"one byte", {14}, "too short for a header"},
        {"claims fewer", parameters(42000, 29600, 8191, 2, 3, 13), "13 bytes, at least 14"},
        {"claims more than arrived", cut, "claims 14 bytes, 13 arrived"},
        {"another type", notString, "type 2, not a string"},
        {"no extent", parameters(0, 29600, 8191, 2, 3), "an extent of 0"},
        {"no pressure", parameters(42000, 29600, 0, 2, 3), "an extent of 0"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        WarningCapture warnings;
        EXPECT_FALSE(parseTabletDescriptor(c.bytes));
        EXPECT_TRUE(warnings.contains(c.warning));
    }

    // "Q9" in UTF-16 with the zeros of a fixed-size field after it.
    EXPECT_EQ(parseTabletText(std::vector<uint8_t>{8, 3, 'Q', 0, '9', 0, 0, 0}), "Q9");
    // 80 bytes are a header of 2 and 39 characters of 2 bytes each, so the length is honest and
    // only the limit of 34 cuts the text.
    std::vector<uint8_t> longText{80, 3};
    for (int i = 0; i < 39; ++i) longText.insert(longText.end(), {uint8_t('a' + i % 26), 0});
    EXPECT_EQ(parseTabletText(longText)->size(), 34u) << "34 characters at most";
    // The claimed length less the header has to be a whole number of two-byte characters; 5 leaves
    // 3 bytes and is refused.
    const Case refusedText[] = {
        {"odd length", {5, 3, 'Q', 0, '9'}, "not whole characters"},
        {"claims more than arrived", {8, 3, 'Q', 0}, "claims 8 bytes, 4 arrived"},
        {"another type", {4, 1, 'Q', 0}, "type 1"},
    };
    for (const Case& c : refusedText) {
        SCOPED_TRACE(c.name);
        WarningCapture warnings;
        EXPECT_FALSE(parseTabletText(c.bytes));
        EXPECT_TRUE(warnings.contains(c.warning));
    }
}

TEST(Q9UdevRule, GrantsTheUsbDeviceNodeOfTheBoardTheReaderOpens) {
    QFile file(SX_UDEV_RULE);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << SX_UDEV_RULE;
    QStringList rules;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        // Blank lines and comments are not rules, so the rule file may be annotated freely.
        if (!line.trimmed().isEmpty() && !line.trimmed().startsWith('#')) rules << line;
    }
    // udev compares attribute values as text, and sysfs gives the ids as four lower-case hex
    // digits; hence the padded format and the quotes.
    const QString vendor = QString::asprintf("\"%04x\"", DeviceManager::kVendorID);
    const QString product = QString::asprintf("\"%04x\"", DeviceManager::kProductID);
    ASSERT_EQ(rules.size(), 1) << "one rule, for the node libusb opens";
    const QString& rule = rules.front();
    // The rule has to match the USB device itself and not one of its interfaces, because libusb
    // opens the device node. The uaccess tag lets logind give the user at the seat access to it.
    // Each part is looked for separately, so their order in the rule does not matter.
    for (const QString& key : {QString("SUBSYSTEM==\"usb\""),
                               QString("ENV{DEVTYPE}==\"usb_device\""), "ATTR{idVendor}==" + vendor,
                               "ATTR{idProduct}==" + product, QString("TAG+=\"uaccess\"")}) {
        EXPECT_TRUE(rule.contains(key)) << key.toStdString() << " in " << rule.toStdString();
    }
}
