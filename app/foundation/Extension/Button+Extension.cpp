/*
 * Sets the colour, alignment and size of Qt buttons. What must outlast a call is kept in dynamic
 * properties on the button itself, so a later call or a toggle finds what an earlier one left.
 * Both colour setters store a pair of colours and then write the fitting one to the palette, while
 * alignment goes through the style sheet.
 */
#include "app/foundation/Extension/Button+Extension.h"

#include <QFontMetricsF>
#include <QPushButton>

#include "app/foundation/Extension/Font+Pixel.h"

namespace sx {
namespace {

constexpr char kTitleColor[] = "sxTitleColor";
constexpr char kAlternateTitleColor[] = "sxAlternateTitleColor";
constexpr char kColorHooked[] = "sxTitleColorHooked";
constexpr char kAlignment[] = "sxTitleAlignment";
constexpr char kAlignmentRule[] = "sxTitleAlignmentRule";

// The text the program measures before any font is set.
constexpr double kDefaultTextFontSize = 12;

// Chooses the colour from the stored pair by the present checked state. If the chosen one is
// invalid the palette is left alone, so a colour applied earlier stays.
void applyTitleColor(QAbstractButton* button) {
    const QColor title = button->property(kTitleColor).value<QColor>();
    const QColor alternate = button->property(kAlternateTitleColor).value<QColor>();
    const QColor color = button->isChecked() && alternate.isValid() ? alternate : title;
    if (!color.isValid()) return;
    QPalette palette = button->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::ButtonText, color);
        palette.setColor(group, QPalette::WindowText, color);
    }
    button->setPalette(palette);
}

void storeTitleColors(QAbstractButton* button, const QColor& title, const QColor& alternate) {
    button->setProperty(kTitleColor, title);
    button->setProperty(kAlternateTitleColor, alternate);
    // The flag keeps repeated calls from connecting again. One connection is enough, because the
    // handler reads the stored colours afresh at each toggle.
    if (!button->property(kColorHooked).toBool()) {
        button->setProperty(kColorHooked, true);
        QObject::connect(button, &QAbstractButton::toggled, button,
                         [button] { applyTitleColor(button); });
    }
    applyTitleColor(button);
}

QString literalTitle(const QString& text) {
    QString out = text;
    return out.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

void customButtonTitle(QAbstractButton* button, const QString& text, const QColor& color) {
    if (!button) return;
    const QFontMetricsF measure(systemFontOfSize(kDefaultTextFontSize));
    // Measures the text before "&" is doubled, as the doubled form would count characters that are
    // not shown.
    const double width = measure.size(0, text).width();
    const double size = width > button->width() ? kLabelFontSize : kSystemFontSize;
    button->setText(literalTitle(text));
    button->setFont(systemFontOfSize(size));
    // Passes the stored alternate colour back in, so a new title does not lose it.
    storeTitleColors(button, color, button->property(kAlternateTitleColor).value<QColor>());
}

void setTitleColor(QAbstractButton* button, const QColor& title, const QColor& alternateTitle) {
    if (!button) return;
    storeTitleColors(button, title, alternateTitle);
}

void setTitleAlignment(QAbstractButton* button, Qt::Alignment alignment) {
    if (!button) return;
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    button->setProperty(kAlignment, int(horizontal));
    auto* push = qobject_cast<QPushButton*>(button);
    if (!push) return;
    const char* value = horizontal & Qt::AlignRight     ? "right"
                        : horizontal & Qt::AlignHCenter ? "center"
                                                        : "left";
    // Push buttons align their text only through a style rule; replace the
    // rule added last time and keep whatever else the sheet says.
    const QString rule =
        QStringLiteral(" QPushButton { text-align: %1; }").arg(QLatin1String(value));
    QString sheet = push->styleSheet();
    const QString previous = push->property(kAlignmentRule).toString();
    // The old rule is found by its exact text, so the property must hold just what was appended.
    // Without this step each call would make the sheet longer.
    if (!previous.isEmpty()) sheet.remove(previous);
    // A sheet of bare declarations cannot be followed by a rule block.
    if (!sheet.trimmed().isEmpty() && !sheet.contains(QLatin1Char('{'))) {
        // For example "color: red" becomes "* { color: red }". The next call finds a brace and
        // does not wrap it again.
        sheet = QStringLiteral("* { %1 }").arg(sheet);
    }
    push->setProperty(kAlignmentRule, rule);
    push->setStyleSheet(sheet + rule);
}

void sizeToFitByRightSideFixedWithMinWidth(QWidget* button, int minWidth) {
    if (!button) return;
    const QRect frame = button->geometry();
    // Uses x + width because QRect::right() is one less. With x 10, width 100, a hint of 60 and
    // minWidth 80, the right edge is 110 and the new x is 30.
    const int right = frame.x() + frame.width();
    const int bottom = frame.y() + frame.height();
    QSize fit = button->sizeHint();
    if (!fit.isValid()) fit = frame.size();
    const int width = std::max(fit.width(), minWidth);
    button->setGeometry(right - width, bottom - fit.height(), width, fit.height());
}

}  // namespace sx
