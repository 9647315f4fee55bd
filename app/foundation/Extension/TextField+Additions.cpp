/*
 * Gives a label a hanging indent by building the paragraph in a QTextDocument and handing its HTML
 * to the label. The numbers used are also stored as a dynamic property on the widget, where
 * paragraphStyle finds them again. Measuring lays the label's current text out in a fresh document
 * of the same font and zero margin.
 */
#include "app/foundation/Extension/TextField+Additions.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace sx {
namespace {

constexpr char kParagraphStyle[] = "sxParagraphStyle";

void fillDocument(QTextDocument& doc, const QLabel* field) {
    doc.setDefaultFont(field->font());
    doc.setDocumentMargin(0);
    const QString text = field->text();
    // For AutoText the same guess that Qt offers decides between markup and plain text, so tags
    // are not measured as letters.
    if (field->textFormat() == Qt::RichText ||
        (field->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        doc.setHtml(text);
    } else {
        doc.setPlainText(text);
    }
}

}  // namespace

std::optional<ParagraphStyle> paragraphStyle(const QWidget* field) {
    if (!field) return std::nullopt;
    const QVariant v = field->property(kParagraphStyle);
    // A widget without the property yields an invalid variant, which ends here as no value.
    if (!v.canConvert<ParagraphStyle>()) return std::nullopt;
    return v.value<ParagraphStyle>();
}

void setParagraphStyle(QWidget* field, const ParagraphStyle& style) {
    if (field) field->setProperty(kParagraphStyle, QVariant::fromValue(style));
}

std::optional<QString> numberingPrefixWithString(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("[0-9]+. |[-]+ "),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(0);
}

void setNumberingText(QLabel* field, const QString& text, double leftInset, double lineSpacing) {
    if (!field || text.isEmpty()) return;
    double prefixWidth = 0;
    if (const auto prefix = numberingPrefixWithString(text)) {
        prefixWidth = std::ceil(QFontMetricsF(field->font()).horizontalAdvance(*prefix));
    }
    ParagraphStyle style;
    style.alignment = Qt::AlignLeft;
    style.lineSpacing = lineSpacing;
    style.firstLineHeadIndent = leftInset;
    style.headIndent = leftInset + prefixWidth;
    setParagraphStyle(field, style);

    QTextDocument doc;
    doc.setDefaultFont(field->font());
    doc.setDocumentMargin(0);
    doc.setPlainText(text);
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignLeft);
    format.setLeftMargin(style.headIndent);
    // The text indent counts from the left margin, so it is negative: inset 10 and prefix width 14
    // give margin 24 and indent -14, putting the first line at 10.
    format.setTextIndent(style.firstLineHeadIndent - style.headIndent);
    format.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor(&doc);
    // Line breaks in the text make several blocks; selecting the whole document formats each of
    // them.
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
    field->setTextFormat(Qt::RichText);
    field->setText(doc.toHtml());
}

QSize sizeOfNumberingTextWithMaxWidth(const QLabel* field, double maxWidth) {
    if (!field || field->text().isEmpty()) return {0, 0};
    QTextDocument doc;
    fillDocument(doc, field);
    doc.setTextWidth(maxWidth);
    if (doc.isEmpty()) return {0, 0};
    // The ideal width is what the wrapped lines really use, so it can be less than maxWidth.
    return {int(std::ceil(doc.idealWidth())), int(std::ceil(doc.size().height()))};
}

}  // namespace sx
