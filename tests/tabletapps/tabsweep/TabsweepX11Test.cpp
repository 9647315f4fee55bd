// The uninstaller's question on a real X server, answered by synthesized
// clicks: "No" gives no, "Yes" gives yes, and the question shows the texts
// of its design. A picture of the screen with the question goes to
// SX_SCREENSHOT_DIR when it is set.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "tabletapps/tabsweep/TabsweepDesktop.h"
#include "tests/support/X11Driver.h"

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

}  // namespace
}  // namespace sx
