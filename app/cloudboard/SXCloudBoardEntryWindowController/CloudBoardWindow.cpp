/*
 * Holds what the cloud-board windows share: widget factories, name and address helpers, field
 * followers and window placement. The factories create each widget under the given parent, which
 * then owns it, and take its text from a localization key. The followers connect a field to its
 * reminder and keep the name within its limit. The placement functions work in screen space and
 * leave the conversion to the overlay window helpers.
 */
#include "app/cloudboard/SXCloudBoardEntryWindowController/CloudBoardWindow.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include "app/foundation/Extension/Button+Extension.h"
#include "app/foundation/Extension/Color+HexString.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/Buttons/SwitchButton.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

namespace {
// A string that does not parse as a colour gives black.
QColor color(const char* hex) {
    return colorWithHexString(hex).value_or(QColor(Qt::black));
}
}  // namespace

// The base class decides first, and onClose runs only for an accepted close. It is called last, so
// nothing of the widget is used after it.
void CloudBoardWindowWidget::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted() && onClose) onClose();
}

QString cloudBoardText(std::string_view key) {
    return QString::fromStdString(localized(key));
}

// Starts hidden; the window shows it when a check fails, and followRequiredField hides it again.
QLabel* makeReminderLabel(std::string_view key, QWidget* parent) {
    auto* label = new QLabel(cloudBoardText(key), parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color(kReminderColor));
    label->setPalette(palette);
    label->setWordWrap(true);
    label->hide();
    return label;
}

QLineEdit* makeBorderedField(std::string_view placeholderKey, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(cloudBoardText(placeholderKey));
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; padding: 3px; "
                                        "background: white; color: %2; }")
                             .arg(kFieldBorderColor, kCaptionColor));
    field->setMinimumHeight(26);
    return field;
}

SXButton1* makeBlackTitleButton(std::string_view key, QWidget* parent) {
    auto* button = new SXButton1(parent);
    button->setMinimumSize(90, 28);
    customButtonTitle(button, cloudBoardText(key), QColor(Qt::black));
    return button;
}

SXButton1* makeMintButton(std::string_view key, QWidget* parent) {
    auto* button = new SXButton1(parent);
    const QString title = cloudBoardText(key);
    const QColor mint = color(kMintColor);
    button->setNormalColor(mint);
    button->setHighlightedColor(mint.lighter(110));
    button->setDownColor(mint.darker(115));
    button->setLayerBackgroundColor(mint);
    button->addEnterAndExitAction();
    customButtonTitle(button, title, QColor(Qt::white));
    // Measured after the title is set, with the button's own font. A title 100 pixels wide gives a
    // 124-pixel button.
    button->setFixedSize(QFontMetrics(button->font()).horizontalAdvance(title) + 24, 26);
    return button;
}

QLabel* makeCaption(std::string_view key, QWidget* parent) {
    auto* label = new QLabel(cloudBoardText(key), parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color(kCaptionColor));
    label->setPalette(palette);
    return label;
}

// The limit counts characters, not bytes. With a limit of 50, a 50-character name comes back as it
// is and a 53-character one loses its last three.
std::string cutDisplayName(const std::string& name) {
    if (characterCount(name) <= kCloudBoardDisplayNameLimit) return name;
    return substringWithUTF32Range(name, TextRange{0, kCloudBoardDisplayNameLimit});
}

std::string roomIDFromShareURL(const std::string& shareURL) {
    const QString path = QUrl(QString::fromStdString(shareURL)).path();
    // The path starts with a slash, which is dropped: "/abc123" gives "abc123". A missing path or
    // a lone slash gives an empty ID, and a query is not part of the path.
    if (path.size() < 2) return {};
    return path.mid(1).toStdString();
}

std::string roomPageURL(const std::string& roomURL) {
    if (roomURL.empty()) return {};
    // The parameter is joined with "&", so the address must already have a query. The flag is the
    // preference inverted: continuous insertion on gives disable...=false.
    return roomURL + (PreferenceController::continueInsertingPolygon()
                          ? "&disableContinuousShapeDrawing=false"
                          : "&disableContinuousShapeDrawing=true");
}

// Only hides the reminder; showing it is up to the window's own check. The label is the context
// object, so the connection ends when either widget is deleted.
void followRequiredField(QLineEdit* field, QLabel* reminder) {
    QObject::connect(field, &QLineEdit::textChanged, reminder, [reminder](const QString& text) {
        if (!text.isEmpty()) reminder->hide();
    });
}

void followDisplayNameField(QLineEdit* field, QLabel* reminder) {
    followRequiredField(field, reminder);
    QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString& text) {
        const std::string name = text.toStdString();
        const std::string cut = cutDisplayName(name);
        // setText emits textChanged again, so this handler runs nested. A 53-character text is cut
        // to 50, the nested run finds nothing to cut, and it stops there. Without the comparison
        // it would set the text on every change.
        if (cut != name) field->setText(QString::fromStdString(cut));
    });
}

SwitchButton* makeSwitch(bool on, std::function<void(bool on)> clicked, QWidget* parent) {
    auto* button = new SwitchButton(parent);
    button->addEnterAndExitAction();
    // Set before the connection below, so the starting state is not reported as a click.
    on ? button->selected() : button->unselected();
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button, clicked = std::move(clicked)] {
                         // The click handler flips the state itself and then reports the new one:
                         // clicking a switch that is off turns it on and passes true.
                         button->isSelected() ? button->unselected() : button->selected();
                         if (clicked) clicked(button->isSelected());
                     });
    return button;
}

void copyTextToPasteboard(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qWarning("cloud board: there is no clipboard; the text was not copied");
        return;
    }
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

void cloudShardURLCopyToPasteboard() {
    copyTextToPasteboard(PreferenceController::shareCloudBoardURL().value_or(""));
}

void centerCloudBoardWindow(QWidget* window) {
    // The size must be final before the centre is worked out from it. On a screen 1920 wide that
    // starts at x = 0, a 420-wide window gets x = (1920 - 420) / 2 = 750; adding minX keeps this
    // right for screens that start elsewhere.
    window->adjustSize();
    const Size size{double(window->width()), double(window->height())};
    const Rect screen = Screens::shared().deepestScreen().frame;
    setWindowFrameInScreenSpace(window,
                                Rect{{screen.minX() + (screen.size.width - size.width) / 2,
                                      screen.minY() + (screen.size.height - size.height) / 2},
                                     size});
}

// A hidden window reports an empty frame, so its size cannot be read from here until it is shown.
Rect cloudBoardWindowFrame(const QWidget* window) {
    return window->isVisible() ? windowFrameInScreenSpace(window) : Rect{};
}

// Moves the window without resizing it: the current size is passed back along with the new origin.
void setCloudBoardWindowOrigin(QWidget* window, Point origin) {
    setWindowFrameInScreenSpace(
        window, Rect{origin, Size{double(window->width()), double(window->height())}});
}

}  // namespace sx
