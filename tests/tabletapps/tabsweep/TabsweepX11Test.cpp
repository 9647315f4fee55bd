// The uninstaller's question on a real X server, answered by synthesized
// clicks: "No" gives no, "Yes" gives yes, and the question shows the texts
// of its design. The real program with its helper missing: "Yes" ends in a
// notice that says so and a status that is not 0, never in the silence of
// a refused login. Pictures of the screen go to SX_SCREENSHOT_DIR when it
// is set.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>

#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>

#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "tabletapps/tabsweep/TabsweepDesktop.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Driver.h"

#ifndef TABSWEEP_PROGRAM
#error "TABSWEEP_PROGRAM names the program under test"
#endif

namespace sx {
namespace {

QMessageBox* shownBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

// Screen space (y up) of a widget's centre.
Point centreOf(QWidget* w) {
    const QPoint c = w->mapToGlobal(w->rect().center());
    const double height = Screens::shared().mainScreen().frame.size.height;
    return {double(c.x()), height - double(c.y())};
}

class TabsweepX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
    }
    test::X11Driver driver;

    // Answers the question that is about to show by clicking the button
    // named `answer`, from inside its modal loop.
    void answerWith(const QString& answer, bool screenshot) {
        QTimer::singleShot(0, [this, answer, screenshot] {
            QMessageBox* box = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (box = shownBox()) && box->isActiveWindow(); }, 10));
            EXPECT_EQ(box->windowTitle(), "Stylorant Uninstall");
            EXPECT_EQ(box->text(), "Are you sure you want to remove the tablet driver?");
            QPushButton* target = nullptr;
            for (auto* b : box->findChildren<QPushButton*>())
                if (b->text() == answer) target = b;
            ASSERT_TRUE(target);
            waitKeepingLoop(0.2);  // the first paint follows the mapping
            if (const char* dir = std::getenv("SX_SCREENSHOT_DIR"); screenshot && dir && *dir) {
                EXPECT_TRUE(driver.grabRootWindow().save(QString(dir) + "/tabsweep-question.png"));
            }
            EXPECT_TRUE(driver.click(centreOf(target)));
        });
    }
};

TEST_F(TabsweepX11, TheQuestionIsAnsweredByClicks) {
    MessageBoxUi ui;
    const QString title = "Stylorant Uninstall";
    const QString question = "Are you sure you want to remove the tablet driver?";
    answerWith("No", true);
    EXPECT_FALSE(ui.confirm(title, question, "Yes", "No"));
    answerWith("Yes", false);
    EXPECT_TRUE(ui.confirm(title, question, "Yes", "No"));
}

TEST_F(TabsweepX11, YesWithTheHelperMissingSaysSoAndFails) {
    // An empty system root: the helper is not where it is installed.
    test::TempDir root;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SX_SYSTEM_ROOT", QString::fromStdString(root.path().string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((root / "config").string()));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(TABSWEEP_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
    const long pid = long(program.processId());
    const std::string title = "Stylorant Uninstall";
    auto shoot = [&](const char* picture) {
        waitKeepingLoop(0.3);  // painted after it mapped
        if (const char* dir = std::getenv("SX_SCREENSHOT_DIR"); dir && *dir)
            driver.grabRootWindow().save(QString(dir) + "/" + picture);
    };
    // Return presses the default button: "Yes" on the question, "OK" on
    // the notice.
    auto pressReturn = [&] { return driver.pressKey(XK_Return) && driver.releaseKey(XK_Return); };
    std::optional<Rect> question;
    ASSERT_TRUE(
        waitUntil([&] { return (question = driver.findWindow(pid, title)).has_value(); }, 20))
        << "no question came";
    shoot("tabsweep-question-helper-missing.png");
    ASSERT_TRUE(pressReturn());
    // The notice comes under the same title, with a text of another size.
    std::optional<Rect> notice;
    const bool noticed = waitUntil(
        [&] {
            notice = driver.findWindow(pid, title);
            return (notice && notice->height() != question->height()) ||
                   program.state() == QProcess::NotRunning;
        },
        20);
    EXPECT_TRUE(noticed && notice) << "no notice said what went wrong";
    if (noticed && notice) {
        shoot("tabsweep-helper-missing.png");
        EXPECT_TRUE(pressReturn());
    }
    ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 20))
        << "Tabsweep did not end";
    const std::string said = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(program.exitCode(), 0) << said;
    EXPECT_NE(said.find("helper is missing"), std::string::npos) << said;
    EXPECT_EQ(said.find("refused"), std::string::npos) << said;
}

}  // namespace
}  // namespace sx
