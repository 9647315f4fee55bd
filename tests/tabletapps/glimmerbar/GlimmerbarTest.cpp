// Glimmerbar against a real service port in a private runtime folder: the
// tablet's state reaches the tray item and the indicator; a query that gets
// no answer shows "unknown", not zero; a service that restarts is found
// again with back-off. The indicator's placement and fade, and the
// driver-query answers, are checked on their own. With SX_SCREENSHOT_DIR set
// the pictures are written there for a person to look at.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QSystemTrayIcon>

#include <sys/stat.h>

#include <memory>

#include "platform/LocalMessageChannel.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "tabletapps/glimmerbar/DriverQueries.h"
#include "tabletapps/glimmerbar/Glimmerbar.h"
#include "tabletapps/glimmerbar/GlimmerbarPictures.h"
#include "tabletservice/service/ServiceClient.h"
#include "tabletservice/service/TabletService.h"
#include "tests/support/FakeTabletServiceDevices.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using Tray = Glimmerbar::TrayState;

// The visible frame equals the whole frame, so no panel takes space away from the positions the
// tests expect.
ScreenInfo screen1920() {
    ScreenInfo s;
    s.name = "main";
    s.frame = {{0, 0}, {1920, 1080}};
    s.visibleFrame = s.frame;
    s.depth = 24;
    s.primary = true;
    return s;
}

// The order of the members matters. `xdg` needs the folder that `runtime` makes, and since members
// are destroyed in reverse, the service goes before the devices and diagnostics it was given, and
// the variable is restored before the folder is removed.
class GlimmerbarTest : public ::testing::Test {
protected:
    test::TempDir runtime;
    test::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().string()};
    ServiceDiagnostics diagnostics{[](ServiceDiagnostics::Stream, std::string_view) {}};
    test::FakeTabletServiceDevices devices;
    std::unique_ptr<TabletService> service;
    std::filesystem::path path;

    void SetUp() override {
        ::chmod(runtime.path().c_str(), 0700);
        // Asked for only now, when XDG_RUNTIME_DIR already names the private folder.
        path = servicePortPath();
        Screens::shared().setScreensForTesting({screen1920()});
    }
    // The test screens are set on a shared object, so they would carry over into later tests in
    // this process.
    void TearDown() override { Screens::shared().clearScreensForTesting(); }

    void startService() {
        // The new service is built before the assignment destroys an old one, so a test that
        // restarts must reset `service` first to free the path.
        service = std::make_unique<TabletService>(diagnostics, devices);
        ASSERT_EQ(service->CreateHostPort(path), TabletService::HostPortResult::Created);
    }

    GlimmerbarOptions options(std::vector<int> backoff = {100, 200, 400}) {
        // The short back-off steps keep reconnecting fast; a test can replace them, and the
        // request timeout, for its own case.
        GlimmerbarOptions o;
        o.servicePath = path;
        o.requestTimeoutSeconds = 2;
        o.backoffMs = std::move(backoff);
        return o;
    }
};

TEST_F(GlimmerbarTest, TheTabletsStateReachesTheTrayAndTheIndicator) {
    devices.count = 1;
    devices.eraser = 0;
    startService();
    Glimmerbar bar(options());
    ASSERT_TRUE(bar.ConnectToService());
    // Registration brings the devices-changed notification and its refresh.
    ASSERT_TRUE(waitUntil([&] { return bar.trayState() == Tray::Pen; }, 5));
    ASSERT_TRUE(bar.trayIcon());
    EXPECT_TRUE(bar.trayIcon()->isVisible());
    EXPECT_TRUE(bar.indicator().isVisible());
    EXPECT_EQ(bar.indicator().shownMode(), IndicatorMode::Pen);

    // One notification and what it should lead to. `count` and `eraser` are what the devices
    // report when asked, `text` is the payload if there is one, and an empty `indicatorMode` means
    // the mode is not checked.
    struct Step {
        const char* what;
        int32_t count, eraser;
        int32_t notification;
        std::optional<std::string> text;
        Tray tray;
        bool indicatorShown;
        std::optional<IndicatorMode> indicatorMode;
    };
    // The rows build on each other: each starts from the tray state that the one before it left.
    // The displays row, for instance, shows that nothing changes only because the tray is already
    // Absent.
    const Step steps[] = {
        {"eraser toggle",
         1,
         1,
         kNotifyEraserModeChanged,
         {},
         Tray::Eraser,
         true,
         IndicatorMode::Eraser},
        {"back to pen", 1, 0, kNotifyEraserModeChanged, {}, Tray::Pen, true, IndicatorMode::Pen},
        {"last tablet unplugged", 0, 0, kNotifyDevicesChanged, {}, Tray::Absent, false, {}},
        {"displays changed: nothing", 0, 0, kNotifyDisplaysChanged, {}, Tray::Absent, false, {}},
        {"a text with no tablet", 0, 0, kNotifyShowText, "Undo", Tray::Pen, true,
         IndicatorMode::Text},
    };
    for (const auto& s : steps) {
        // Hidden by hand, so that a visible indicator afterwards can only come from this step's
        // notification.
        bar.indicator().hide();
        devices.count = s.count;
        devices.eraser = s.eraser;
        // Worked out before the notification goes out, while the bar still has the old state.
        const bool changes = bar.trayState() != s.tray;
        // The devices already hold the new values at this point, since the notification is what
        // makes the bar ask for them.
        service->NotifyClients(
            std::nullopt, s.notification,
            s.text ? std::optional<Bytes>(encodeUtf16String(*s.text)) : std::nullopt);
        if (changes) {
            ASSERT_TRUE(waitUntil([&] { return bar.trayState() == s.tray; }, 5)) << s.what;
        }
        if (s.indicatorShown) {
            ASSERT_TRUE(waitUntil([&] { return bar.indicator().isVisible(); }, 5)) << s.what;
        } else {
            // There is no event to wait for when nothing should appear, so the loop runs for a
            // moment to give a wrong indicator the chance to show up.
            waitKeepingLoop(0.2);
        }
        EXPECT_EQ(bar.trayState(), s.tray) << s.what;
        EXPECT_EQ(bar.indicator().isVisible(), s.indicatorShown) << s.what;
        if (s.indicatorMode) {
            EXPECT_EQ(bar.indicator().shownMode(), *s.indicatorMode) << s.what;
        }
        if (s.text) {
            EXPECT_EQ(bar.indicator().shownText(), QString::fromStdString(*s.text));
        }
        // The item exists exactly when the state is not Absent; this also covers the last row,
        // where a text brings it back without a tablet.
        EXPECT_EQ(bar.trayIcon() != nullptr, s.tray != Tray::Absent) << s.what;
    }
}

TEST_F(GlimmerbarTest, AQueryWithoutAnAnswerShowsUnknownNotZero) {
    // A service that takes registrations and tells of a change, but never
    // answers the count.
    std::vector<std::unique_ptr<LocalMessageChannel>> channels;
    // Answers only the registration, with a change notification sent ahead of the reply, and drops
    // other messages. The notification makes the bar ask for the count, and that request then runs
    // into its timeout.
    auto mute = LocalMessageListener::listen(path, [&](std::unique_ptr<LocalMessageChannel> c) {
        LocalMessageChannel* raw = c.get();
        // The handler captures the plain pointer because the channel holds the handler; `channels`
        // keeps the channel alive for as long as it may be called.
        raw->setMessageHandler([raw](const Bytes& bytes) {
            const auto m = decodeServiceMessage(bytes);
            if (!m || m->id != kMsgRegisterClient) return;
            (void)raw->send(encodeServiceMessage(
                {ServiceMessageKind::Notification, kNotifyDevicesChanged, 0, std::nullopt}));
            (void)raw->send(encodeServiceMessage(
                {ServiceMessageKind::Reply, kMsgRegisterClient, m->sequence, Bytes(8, 1)}));
        });
        channels.push_back(std::move(c));
    });
    ASSERT_TRUE(mute);
    test::WarningCapture warnings;
    auto o = options();
    // Lets the unanswered request expire well inside the 5 s wait below.
    o.requestTimeoutSeconds = 0.3;
    Glimmerbar bar(o);
    ASSERT_TRUE(bar.ConnectToService());
    // Waits for any state but the initial one, so that a wrong state fails the next check by name
    // instead of just running out of time.
    ASSERT_TRUE(waitUntil([&] { return bar.trayState() != Tray::Absent; }, 5));
    EXPECT_EQ(bar.trayState(), Tray::Unknown) << "a failed count read as zero removes the item";
    EXPECT_FALSE(bar.indicator().isVisible()) << "no indicator for a state nobody knows";
    // The registration gets its reply, so the request that the warning names is the query after
    // it.
    EXPECT_TRUE(warnings.contains("no answer to request 2"));
    EXPECT_EQ(bar.trayIcon()->toolTip(), "Tablet state unknown");
}

TEST_F(GlimmerbarTest, FindsARestartedServiceAgainWithBackOff) {
    devices.count = 1;
    devices.eraser = 0;
    startService();
    Glimmerbar bar(options({100, 200, 400}));
    ASSERT_TRUE(bar.ConnectToService());
    ASSERT_TRUE(waitUntil([&] { return bar.trayState() == Tray::Pen; }, 5));

    // Destroying the service ends the connection; the bar has to notice this by itself.
    service.reset();  // the service stops
    // A lost service gives Unknown, not Absent: the tablet may well still be there.
    ASSERT_TRUE(waitUntil([&] { return bar.trayState() == Tray::Unknown; }, 5));
    // Three tries fail while it is away: 100, 200 and 400 ms apart.
    ASSERT_TRUE(waitUntil([&] { return bar.connectAttempts().size() >= 4; }, 5));
    // Changed while the service is away, so reaching Eraser shows that the state was read again
    // and not remembered from before.
    devices.eraser = 1;
    startService();
    ASSERT_TRUE(waitUntil([&] { return bar.trayState() == Tray::Eraser; }, 5));
    EXPECT_TRUE(bar.isConnected());
    // The bar must come back as one client, not register once per try.
    EXPECT_EQ(service->clientNames().size(), 1u);

    const auto& t = bar.connectAttempts();
    ASSERT_GE(t.size(), 5u);
    // After the loss: 100 ms to the first try, then 200, 400 and 400 (the
    // last step repeats), give or take the 5% a coarse timer may stray.
    const int64_t expected[] = {200, 400, 400};
    // t[0] is the first connection and t[1] the first retry. The 100 ms before t[1] count from the
    // loss, which is not in the list, so checking starts with t[2] - t[1] = 200 and goes on to
    // t[4] - t[3] = 400.
    for (size_t i = 2; i < 5; ++i) {
        const int64_t gap = t[i] - t[i - 1];
        // The bounds are lopsided: a retry may come at most a tenth early, 180 ms for a step of
        // 200, but up to a second late on a busy machine.
        EXPECT_GE(gap, expected[i - 2] * 9 / 10) << "retry " << i;
        EXPECT_LT(gap, expected[i - 2] + 1000) << "retry " << i;
    }
}

TEST(GLBWindowTest, SitsAboveTheBottomOfTheMainDisplayAndFades) {
    Screens::shared().setScreensForTesting({screen1920()});
    GLBWindow w;
    w.showScreenIndicator(std::nullopt, IndicatorMode::Eraser);
    // Centred: (1920 - 128) / 2 = 896. The top is at 844, which leaves 108 below the window.
    EXPECT_EQ(w.geometry(), QRect(896, 1080 - 108 - 128, 128, 128));
    w.showScreenIndicator(QString("Redo"), IndicatorMode::Text);
    // The text makes the window wider, and it stays centred: (1920 - 225) / 2 = 847.5, cut to 847.
    EXPECT_EQ(w.geometry(), QRect(847, 1080 - 108 - 128, 225, 128));

    // Ticks by hand: four steps of 0.7, hidden at the fifth.
    const double expected[] = {0.7, 0.49, 0.343, 0.2401};
    // The event loop does not run here, so the real timer cannot add a tick of its own. Each tick
    // multiplies the opacity by 0.7, down to 0.2401 after four.
    for (double a : expected) {
        w.onTimerEvent();
        EXPECT_NEAR(w.alpha(), a, 1e-9);
        EXPECT_TRUE(w.isVisible());
    }
    // The next value would be 0.168, but this tick hides the window and ends the fade instead.
    w.onTimerEvent();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.fading());

    // The real timer: nothing for 0.6 s, gone by about 0.72 s; a second show
    // in between starts over at full opacity.
    QElapsedTimer clock;
    // Started before the window is shown, so the measured time cannot come out shorter than the
    // real delay.
    clock.start();
    w.showScreenIndicator(std::nullopt, IndicatorMode::Pen);
    ASSERT_TRUE(waitUntil([&] { return w.alpha() < 1.0; }, 2));
    // A little under 0.6 s, to allow for a timer that fires early.
    EXPECT_GE(clock.elapsed(), 550);
    // Shown again in the middle of the fade, which must put the opacity back and start the whole
    // delay anew.
    w.showScreenIndicator(QString("Again"), IndicatorMode::Text);
    EXPECT_EQ(w.alpha(), 1.0);
    clock.restart();
    ASSERT_TRUE(waitUntil([&] { return !w.isVisible(); }, 3));
    // Had the first fade simply run on, the window would be gone long before this.
    EXPECT_GE(clock.elapsed(), 680);
    EXPECT_LT(clock.elapsed(), 3000);
    // Done by hand, as this test has no fixture to do it.
    Screens::shared().clearScreensForTesting();
}

TEST(DriverQueriesTest, AnswersAloneOrThroughTheOtherDriver) {
    DriverQueries alone(nullptr);
    EXPECT_EQ(alone.GetData({}), 0x06150000);
    EXPECT_EQ(alone.CountElements({}), 0);
    EXPECT_EQ(alone.SetData({}), 0);
    EXPECT_FALSE(alone.DriverEvent({}).isValid());

    struct Case {
        int32_t driverSays;
        int32_t answer;
    };
    // The answer is the larger of the other driver's number and 0x044B0000, compared as signed
    // values: 0x01000000 is raised, 0x07000000 passes unchanged, and -1 counts as smaller.
    for (const Case c : {Case{0x01000000, 0x044B0000}, Case{0x044B0000, 0x044B0000},
                         Case{0x07000000, 0x07000000}, Case{-1, 0x044B0000}}) {
        // Fresh for each case; it records every forwarded call with its number of parameters.
        QStringList asked;
        DriverQueries forwarded([&](const QString& method, const QVariantList& p) {
            asked << method + ":" + QString::number(p.size());
            return std::optional<QVariant>(c.driverSays);
        });
        EXPECT_EQ(forwarded.GetData({1, 2}), c.answer);
        // Unlike GetData, Delete hands the other driver's answer back as it is, even -1.
        EXPECT_EQ(forwarded.Delete({}), c.driverSays);
        // Each query was forwarded once, in order and with its parameters.
        EXPECT_EQ(asked, (QStringList{"GetData:2", "Delete:0"}));
    }
}

// Not a check: pictures for a person to look at.
TEST(GlimmerbarScreenshots, TrayPicturesAndIndicator) {
    const char* dir = std::getenv("SX_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "set SX_SCREENSHOT_DIR to write the screenshots";
    const QString folder = QString::fromLocal8Bit(dir);
    QDir().mkpath(folder);
    Screens::shared().setScreensForTesting({screen1920()});

    // Three columns of 40 with a margin of 8 on either side make 136. Down the height there is 8,
    // then the 24-pixel row, then the 16-pixel row from 32 to 48 and 8 left over.
    QImage tray(3 * 40 + 16, 56, QImage::Format_ARGB32_Premultiplied);
    tray.fill(QColor("#2B2B2B"));  // a dark panel
    {
        // The enclosing block ends the painter before the image is saved.
        QPainter p(&tray);
        int x = 8;
        for (const char* name : {"Tablet24", "Eraser24", "Unknown24"}) {
            p.drawPixmap(x, 8, glimmerbarPicture(name, 24));
            p.drawPixmap(x, 32, glimmerbarPicture(name, 16));
            x += 40;
        }
    }
    EXPECT_TRUE(tray.save(folder + "/glimmerbar-tray.png"));

    GLBWindow w;
    const auto shoot = [&](const QString& name) {
        // The size is read on each call, because the window's width changes with the text.
        QImage shot(w.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(QColor("#E8E8E8"));
        QPainter p(&shot);
        // Draws without the widget's own background, so that the light fill stays visible around
        // the indicator.
        w.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        // The painter is still in scope here, so it must be ended before the image is saved.
        p.end();
        EXPECT_TRUE(shot.save(folder + "/" + name));
    };
    w.showScreenIndicator(std::nullopt, IndicatorMode::Pen);
    shoot("glimmerbar-indicator-pen.png");
    w.showScreenIndicator(std::nullopt, IndicatorMode::Eraser);
    shoot("glimmerbar-indicator-eraser.png");
    w.showScreenIndicator(QString("Ctrl+Z Undo"), IndicatorMode::Text);
    shoot("glimmerbar-indicator-text.png");
    // Two ticks bring the opacity to 0.49. This picture comes last because showing the indicator
    // again would reset it to full.
    w.onTimerEvent();
    w.onTimerEvent();
    shoot("glimmerbar-indicator-text-fading.png");
    Screens::shared().clearScreensForTesting();
}

}  // namespace
}  // namespace sx
