// Renders the windows and buttons offscreen into PNG files for a person to
// look at. Runs only when SX_SCREENSHOT_DIR names a folder to write to.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <vector>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/BusyWindowController/BusyWindowController.h"
#include "app/shell/BusyWindowController/View+Busy.h"
#include "app/shell/Buttons/SXBadgeButton.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/Buttons/SXToolBarButton.h"
#include "app/shell/Buttons/SXTrackingAreaButton.h"
#include "app/shell/Buttons/SwitchButton.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "app/shell/SXDialogBubbleWindowController/SXDialogBubbleView.h"
#include "app/shell/SXDialogBubbleWindowController/SXDialogBubbleWindowController.h"

namespace sx {
namespace {

// Draws shell widgets into in-memory images and writes each one as a PNG, without comparing it to
// anything. SetUp fixes the target folder, then every test puts its widgets into a state and hands
// them to save. The button tests go through saveSheet, which stacks one button per state on a
// labelled sheet and passes that sheet to save. Hover and press are synthetic events, so the real
// pointer plays no part.
class ShellScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        const char* dir = std::getenv("SX_SCREENSHOT_DIR");
        // An empty value counts as unset. Skipping inside SetUp also keeps the test body from
        // running, so folder is set whenever save is reached.
        if (!dir || !*dir) GTEST_SKIP() << "set SX_SCREENSHOT_DIR to write the screenshots";
        folder = QString::fromLocal8Bit(dir);
        // Creates missing parent folders too and accepts one that exists. The result goes
        // unchecked here; a folder that could not be made shows up as a failed assertion in save.
        QDir().mkpath(folder);
    }

    // The widget drawn over a light backdrop, as it would sit on a desktop.
    void save(QWidget* widget, const QString& name, QColor backdrop = QColor("#E8E8E8")) {
        QImage shot(widget->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is filled before anything is drawn. The
        // backdrop stays visible wherever the widget paints nothing or is translucent.
        shot.fill(backdrop);
        QPainter painter(&shot);
        // The empty region stands for the whole widget. render also works on a widget that was
        // never shown.
        widget->render(&painter, QPoint(), QRegion(),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
        painter.end();
        // ASSERT_TRUE returns from save alone: the test is marked as failed but goes on to its
        // next picture.
        ASSERT_TRUE(shot.save(folder + "/" + name));
    }

    // One row per state: a label and the button set up for that state.
    struct State {
        QString label;
        // Must create the button as a child of sheet, which then owns it, and return it so that
        // saveSheet can place it.
        std::function<QWidget*(QWidget* sheet)> make;
    };
    void saveSheet(const std::vector<State>& states, QSize cell, const QString& name) {
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        QPalette palette = sheet.palette();
        palette.setColor(QPalette::Window, Qt::white);
        sheet.setPalette(palette);
        const int rowHeight = cell.height() + 24;
        // Five states of 40x40 give rows of 64 and a sheet of 230 by 336: the first button sits at
        // y 16, the last at 272.
        sheet.resize(150 + cell.width() + 40, 16 + rowHeight * int(states.size()));
        int y = 16;
        for (const State& state : states) {
            auto* label = new QLabel(state.label, &sheet);
            label->setGeometry(10, y, 130, cell.height());
            QWidget* button = state.make(&sheet);
            button->move(150, y);
            y += rowHeight;
        }
        // Comes after the loop because Qt shows existing children along with their parent, while a
        // child added to a visible parent stays hidden until shown itself.
        sheet.show();
        save(&sheet, name, Qt::white);
    }

    QString folder;
};

// Delivers a hover to the button directly. sendEvent returns once the event is handled and does
// not take ownership, so the event can live on the stack.
void enter(QWidget* button) {
    const QPointF inside(2, 2);
    QEnterEvent event(inside, inside, button->mapToGlobal(inside));
    QApplication::sendEvent(button, &event);
}

TEST_F(ShellScreenshots, CenterMessage) {
    SXAlertMsgWindowController controller;
    controller.showCenterMsg("The board was saved to your notes.", 0.2);
    save(controller.window(), "center-message.png");
    // Reuses the same controller, so this picture also shows its window changing from a short text
    // to a longer one.
    controller.showCenterMsg(
        "Recording stopped because the disk is almost full. Free some space and try again.", 0);
    save(controller.window(), "center-message-two-lines.png");
    controller.hideCenterMsg();
}

TEST_F(ShellScreenshots, BusyCover) {
    QWidget view;
    view.resize(260, 160);
    view.setAutoFillBackground(true);
    auto* title = new QLabel("Room members", &view);
    title->setGeometry(16, 12, 200, 20);
    auto* field = new QLineEdit("Room 4711", &view);
    field->setGeometry(16, 40, 228, 26);
    auto* send = new QPushButton("Join", &view);
    send->setGeometry(160, 116, 84, 28);
    view.show();
    setBusy(&view, true);
    showBusyMessage(&view, "Connecting...");
    save(&view, "busy-cover.png");

    // A view far narrower than the first one, to show what the busy state looks like with little
    // room.
    QWidget tiny;
    tiny.resize(20, 100);
    tiny.show();
    setBusy(&tiny, true);
    save(&tiny, "busy-cover-20x100.png");

    BusyWindowController controller;
    controller.window()->resize(400, 300);
    setBusy(controller.busyView(), true);
    save(controller.window(), "busy-window.png");
}

TEST_F(ShellScreenshots, Buttons) {
    // Turns a state's setup into a State::make function. The shared setup runs first and set last,
    // so a state can override it; set is captured by copy because the result runs later, in
    // saveSheet.
    const auto toolbar = [](std::function<void(SXToolBarButton*)> set) {
        return [set](QWidget* sheet) -> QWidget* {
            auto* button = new SXToolBarButton(sheet);
            button->resize(40, 40);
            button->setImageName("TestToolBarButton");
            button->setBgColor(QColor("#DCEFEB"));
            button->setImage(imageWithName("TestToolBarButton-Normal"));
            button->addEnterAndExitAction();
            set(button);
            return button;
        };
    };
    // The pressed row sends a press with no release, so the button is still down when it is drawn.
    saveSheet({{"normal", toolbar([](auto*) {})},
               {"hovered", toolbar([](auto* b) { enter(b); })},
               {"pressed",
                toolbar([](auto* b) { QTest::mousePress(b, Qt::LeftButton, {}, QPoint(2, 2)); })},
               {"checked, alternate", toolbar([](auto* b) {
                    // Has to precede setChecked, which a Qt button ignores while it is not
                    // checkable.
                    b->setCheckable(true);
                    b->setChecked(true);
                    b->setAlternateImage(imageWithName("TestToolBarButton-Alternate"));
                })},
               {"disabled", toolbar([](auto* b) { b->setEnabled(false); })}},
              QSize(40, 40), "button-toolbar.png");

    const auto switchButton = [](std::function<void(SwitchButton*)> set) {
        return [set](QWidget* sheet) -> QWidget* {
            auto* button = new SwitchButton(sheet);
            button->resize(40, 22);
            set(button);
            return button;
        };
    };
    saveSheet({{"off", switchButton([](auto*) {})},
               {"off, hovered", switchButton([](auto* b) { enter(b); })},
               {"off, pressed", switchButton([](auto* b) {
                    // A full click, press and release, so the row shows what the switch looks like
                    // afterwards, unlike the toolbar's held press.
                    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(2, 2));
                })},
               {"on", switchButton([](auto* b) { b->selected(); })},
               {"on, hovered", switchButton([](auto* b) { b->selected(), enter(b); })},
               {"on, pressed", switchButton([](auto* b) {
                    // Puts the switch on first, so that the click lands on a switch that is
                    // already on.
                    b->selected();
                    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(2, 2));
                })}},
              QSize(40, 22), "button-switch.png");

    const auto button1 = [](std::function<void(SXButton1*)> set) {
        return [set](QWidget* sheet) -> QWidget* {
            auto* button = new SXButton1(QString::fromStdString(localized("MLS_YesIKnow")), sheet);
            button->resize(96, 28);
            set(button);
            return button;
        };
    };
    saveSheet({{"normal", button1([](auto*) {})},
               {"hovered", button1([](auto* b) { enter(b); })},
               {"down",
                button1([](auto* b) { QTest::mousePress(b, Qt::LeftButton, {}, QPoint(2, 2)); })}},
              QSize(96, 28), "button-sxbutton1.png");

    // Takes a number instead of a setup function, since these rows differ only in their count.
    const auto badge = [](uint64_t count) {
        return [count](QWidget* sheet) -> QWidget* {
            auto* button = new SXBadgeButton("Notes", sheet);
            button->resize(80, 28);
            button->setCount(count);
            return button;
        };
    };
    // Covers zero and counts of one, two and three digits. The cell is 110 wide against the
    // button's 80, which leaves extra space on the right.
    saveSheet({{"count 0", badge(0)},
               {"count 7", badge(7)},
               {"count 42", badge(42)},
               {"count 123", badge(123)}},
              QSize(110, 28), "button-badge.png");

    saveSheet({{"tracking area",
                [](QWidget* sheet) -> QWidget* {
                    auto* button = new SXTrackingAreaButton("Help", sheet);
                    button->resize(80, 28);
                    return button;
                }}},
              QSize(80, 28), "button-tracking-area.png");
}

TEST_F(ShellScreenshots, Bubble) {
    SXDialogBubbleWindowController right(localized("MLS_ScreenshotExplanation1"));
    right.showWindow();
    save(right.window(), "bubble-right.png");
    right.close();

    SXDialogBubbleWindowController left(localized("MLS_PostItNoteContentMsg17"));
    // Selection and side are set before showWindow, so the bubble first appears with both in
    // place.
    left.setSelection(kDialogBubbleNoteInkFlow);
    left.bubbleView()->setLeftBubble(true);
    left.showWindow();
    save(left.window(), "bubble-left-note-ink.png");
    left.close();
}

}  // namespace
}  // namespace sx
