/*
 * Gives the wizard's pages their shared window, styling, placement and modal run. A page hands its
 * window to runWizardPageModally, which places and shows it and blocks until the page calls the
 * endModal function that was set for it.
 */
#include "app/notes/SXImageInkVideoWizard/SXImageInkVideoWizardStyle.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPalette>

#include <algorithm>

#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/Buttons/SXButton1.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

// With a handler set, Qt's own close is refused and the handler decides what happens, so the page
// can hide the window itself after reading its frame.
void WizardPageWindow::closeEvent(QCloseEvent* event) {
    if (onClose) {
        event->ignore();
        onClose();
        return;
    }
    QWidget::closeEvent(event);
}

QString wizardText(const char* key) {
    return QString::fromStdString(localized(key));
}

void wizardFillBackground(QWidget* view, const char* color) {
    view->setAutoFillBackground(true);
    QPalette p = view->palette();
    p.setColor(QPalette::Window, QColor(color));
    view->setPalette(p);
}

void wizardStyleButton(SXButton1* button, const char* titleKey) {
    button->setDownColor(QColor("#48B99E"));
    button->setNormalColor(QColor("#6DD2BA"));
    button->setHighlightedColor(QColor("#7EDCC6"));
    button->setLayerBackgroundColor(QColor("#6DD2BA"));
    button->setText(wizardText(titleKey));
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(p);
}

// Only the width limits the wrapping; 10000 is just ample height.
int wizardFittingHeight(const QLabel* label) {
    const QRect r = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000),
                                                      Qt::TextWordWrap, label->text());
    return std::max(16, r.height());
}

void placeWizardPage(QWidget* window, Point origin) {
    const Size size{double(window->width()), double(window->height())};
    // Both coordinates must be 0 or less to centre, so (-200, 300) is used as given. A 700 by 360
    // page on a 1440 by 900 screen at (0, 0) goes to (370, 270).
    if (origin.x <= 0 && origin.y <= 0) {
        const Rect screen = Screens::shared().deepestScreen().frame;
        setWindowFrameInScreenSpace(window,
                                    Rect{{screen.minX() + (screen.size.width - size.width) / 2,
                                          screen.minY() + (screen.size.height - size.height) / 2},
                                         size});
    } else {
        setWindowFrameInScreenSpace(window, Rect{origin, size});
    }
}

void runWizardPageModally(QWidget* window, Point origin, std::function<void()>& endModal,
                          const bool& finished) {
    QEventLoop modal;
    endModal = [&modal] { modal.quit(); };
    window->setWindowModality(Qt::ApplicationModal);
    placeWizardPage(window, origin);
    window->show();
    window->raise();
    window->activateWindow();
    // A quit given before exec has no effect on it, so a page that finished while being shown must
    // not enter the loop.
    if (!finished) modal.exec();
    // The function refers to the local loop and must not outlive it.
    endModal = nullptr;
}

}  // namespace sx
