#pragma once
// What the note wizard's two pages share: their window (its close control
// ends the page's run as a cancel), the look of their previous and next
// buttons, backgrounds, and the place a page opens at. Main thread only.

#include <QWidget>

#include <functional>
#include <string>

#include "platform/Geometry.h"

class QLabel;

namespace sx {

class SXButton1;

class WizardPageWindow final : public QWidget {
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override;
};

QString wizardText(const char* key);
void wizardFillBackground(QWidget* view, const char* color);
// Mint buttons with white titles.
void wizardStyleButton(SXButton1* button, const char* titleKey);
// The larger of 16 and the label's height for its text at its width.
int wizardFittingHeight(const QLabel* label);
// Centred on the deepest screen for an origin with both coordinates 0 or
// less, else at the origin (screen space).
void placeWizardPage(QWidget* window, Point origin);
// Shows the page application-modal at the origin and runs its loop until
// `endModal` is called; returns at once when the page already finished.
// `endModal` is set for the run and cleared after it.
void runWizardPageModally(QWidget* window, Point origin, std::function<void()>& endModal,
                          const bool& finished);

}  // namespace sx
