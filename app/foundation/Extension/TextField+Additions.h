#pragma once
// Numbered or bulleted paragraphs with a hanging indent in a label: lines after
// the first start under the text that follows the number ("1. ") or the
// hyphens ("- "). The label shows the paragraph as rich text.

#include <QLabel>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <optional>

namespace sx {

// A field's own paragraph style, kept with the field.
struct ParagraphStyle {
    Qt::Alignment alignment = Qt::AlignLeft;
    double lineSpacing = 0;          // extra space between lines
    double firstLineHeadIndent = 0;  // from the field's left edge
    double headIndent = 0;           // of the lines after the first
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

std::optional<ParagraphStyle> paragraphStyle(const QWidget* field);
void setParagraphStyle(QWidget* field, const ParagraphStyle& style);

// The first match of "[0-9]+. |[-]+ " anywhere in the text (digits, any one
// character and a blank, or hyphens and a blank); none when there is none.
std::optional<QString> numberingPrefixWithString(const QString& text);

// Shows the text as one paragraph style: left aligned, the line spacing,
// first line at the inset, later lines at the inset plus the prefix's width in
// the field's font (rounded up). The style becomes the field's paragraphStyle.
// An empty text changes nothing.
void setNumberingText(QLabel* field, const QString& text, double leftInset, double lineSpacing);

// The size the field's text needs within the width and any height, each side
// rounded up; zero for an empty text.
QSize sizeOfNumberingTextWithMaxWidth(const QLabel* field, double maxWidth);

}  // namespace sx

Q_DECLARE_METATYPE(sx::ParagraphStyle)
