// Control categories, rendered offscreen where they compute something.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

#include "app/foundation/Extension/Button+Extension.h"
#include "app/foundation/Extension/Font+Pixel.h"
#include "app/foundation/Extension/PopUpButton+Additions.h"
#include "app/foundation/Extension/ProgressIndicator+Additions.h"
#include "app/foundation/Extension/TextField+Additions.h"
#include "app/foundation/Extension/VerticalTextField.h"

namespace sx {
namespace {

QImage render(QWidget& widget) {
    widget.ensurePolished();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Pixels close to the colour, and the mean x and y of them.
struct Ink {
    int count = 0;
    double meanX = 0, meanY = 0;
    int minY = 1 << 20, maxY = -1;
};

Ink inkOf(const QImage& image, const std::function<bool(QRgb)>& match) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!match(image.pixel(x, y))) continue;
            ++ink.count;
            ink.meanX += x;
            ink.meanY += y;
            ink.minY = std::min(ink.minY, y);
            ink.maxY = std::max(ink.maxY, y);
        }
    }
    if (ink.count) {
        ink.meanX /= ink.count;
        ink.meanY /= ink.count;
    }
    return ink;
}

bool reddish(QRgb p) {
    return qAlpha(p) > 200 && qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
}

TEST(ButtonTitle, FontSizeDependsOnWhetherTheTextFits) {
    struct Case {
        QString text;
        int buttonWidth;
        double pointSize;
    };
    const Case cases[] = {
        {"OK", 200, kSystemFontSize},
        {"A title far longer than the button is wide", 60, kLabelFontSize},
        {"", 10, kSystemFontSize},
    };
    for (const Case& c : cases) {
        QPushButton button;
        button.resize(c.buttonWidth, 30);
        customButtonTitle(&button, c.text, Qt::red);
        EXPECT_EQ(button.font().pointSizeF(), c.pointSize) << c.text.toStdString();
        EXPECT_EQ(button.text(), c.text);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            EXPECT_EQ(button.palette().color(group, QPalette::ButtonText), QColor(Qt::red));
        }
    }
}

TEST(ButtonTitle, DrawsTheTitleInItsColourAndLiterally) {
    QPushButton button;
    button.resize(160, 40);
    customButtonTitle(&button, "Q&A", QColor("#FF0000"));
    EXPECT_EQ(button.text(), "Q&&A");  // no shortcut: the ampersand shows
    const Ink ink = inkOf(render(button), reddish);
    EXPECT_GT(ink.count, 10);
    EXPECT_NEAR(ink.meanX, 80, 20);

    QCheckBox box;  // titles of check boxes take the colour too
    customButtonTitle(&box, "Switch", Qt::red);
    EXPECT_EQ(box.palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST(ButtonTitle, AlternateColourShowsWhileChecked) {
    QPushButton button("Mode");
    button.setCheckable(true);
    setTitleColor(&button, Qt::red, Qt::blue);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::red));
    button.setChecked(true);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::blue));
    button.setChecked(false);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::red));
    // Without an alternate colour a checked button keeps the title colour;
    // the title text and font stay.
    const QFont font = button.font();
    setTitleColor(&button, Qt::green, QColor());
    button.setChecked(true);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::green));
    EXPECT_EQ(button.text(), "Mode");
    EXPECT_EQ(button.font(), font);
}

TEST(ButtonTitle, AlignmentMovesTheTitleAndKeepsTheColour) {
    struct Case {
        Qt::Alignment alignment;
        double minX, maxX;  // where the title's ink sits
    };
    const Case cases[] = {
        {Qt::AlignLeft, 0, 100},
        {Qt::AlignRight, 200, 300},
        {Qt::AlignHCenter, 120, 180},
    };
    QPushButton button;
    button.setStyleSheet("QPushButton { padding: 2px; }");
    button.resize(300, 40);
    customButtonTitle(&button, "Hi", Qt::red);
    for (const Case& c : cases) {
        setTitleAlignment(&button, c.alignment);
        const Ink ink = inkOf(render(button), reddish);
        ASSERT_GT(ink.count, 5) << int(c.alignment);
        EXPECT_GT(ink.meanX, c.minX) << int(c.alignment);
        EXPECT_LT(ink.meanX, c.maxX) << int(c.alignment);
    }
    // The sheet keeps its own rules and holds one alignment rule.
    EXPECT_TRUE(button.styleSheet().contains("padding: 2px"));
    EXPECT_EQ(button.styleSheet().count("text-align"), 1);
}

TEST(ButtonTitle, SizeToFitKeepsTheRightAndBottomEdges) {
    for (int minWidth : {0, 40, 400}) {
        QWidget parent;
        parent.resize(800, 400);
        auto* button = new QPushButton("Reset to default", &parent);
        button->setGeometry(300, 100, 20, 60);
        const QSize hint = button->sizeHint();
        sizeToFitByRightSideFixedWithMinWidth(button, minWidth);
        const QRect g = button->geometry();
        EXPECT_EQ(g.width(), std::max(hint.width(), minWidth)) << minWidth;
        EXPECT_EQ(g.height(), hint.height());
        EXPECT_EQ(g.x() + g.width(), 320) << minWidth;
        EXPECT_EQ(g.y() + g.height(), 160) << minWidth;
    }
}

TEST(Fonts, PixelSizeBecomesPointSize) {
    EXPECT_NEAR(systemFontOfPixel(10.46).pointSizeF(), 20, 1e-6);
    EXPECT_NEAR(systemFontOfPixel(5.23).pointSizeF(), 10, 1e-6);
    EXPECT_EQ(systemFontOfSize(13).pointSizeF(), 13);
}

TEST(PopUpButton, FitsTheSelectedTitle) {
    struct Case {
        QStringList items;
        int selected;
        QString sizedBy;  // empty: the fallback width
    };
    const Case cases[] = {
        {{"Small", "A much longer entry"}, 1, "A much longer entry"},
        {{"Small"}, 0, "Small"},
        {{}, -1, ""},
        {{""}, 0, ""},
    };
    for (const Case& c : cases) {
        QWidget parent;
        auto* popup = new QComboBox(&parent);
        popup->addItems(c.items);
        popup->setCurrentIndex(c.selected);
        popup->setGeometry(10, 50, 300, 30);
        dynamicSizingForFittingContent(popup);
        const QFontMetricsF metrics(popup->font());
        const QRect g = popup->geometry();
        if (c.sizedBy.isEmpty()) {
            EXPECT_EQ(g.width(), 36);
            EXPECT_EQ(g.height(), int(std::floor(metrics.height())));
        } else {
            EXPECT_EQ(g.width(), int(std::floor(metrics.horizontalAdvance(c.sizedBy) + 24)));
            EXPECT_EQ(g.height(), int(std::floor(metrics.height())));
        }
        EXPECT_EQ(g.x(), 10);
        EXPECT_EQ(g.y() + g.height(), 80);  // the bottom-left corner stays
    }
}

TEST(ProgressIndicator, EveryDrawnPixelTakesTheTint) {
    QProgressBar bar;
    bar.setRange(0, 100);
    bar.setValue(60);
    bar.setTextVisible(false);
    bar.resize(200, 24);
    const QColor tint(30, 140, 220);
    setIndicatorColor(&bar, tint);
    auto* effect = qobject_cast<ColorClampEffect*>(bar.graphicsEffect());
    ASSERT_NE(effect, nullptr);

    // grab() paints as the screen does; Qt's render() skips the effect of the
    // widget it starts from (inside a parent it is drawn).
    const QImage image = bar.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) < 16) continue;  // too faint to carry an exact colour
            ++drawn;
            ASSERT_NEAR(qRed(p), tint.red(), 8) << x << "," << y;
            ASSERT_NEAR(qGreen(p), tint.green(), 8) << x << "," << y;
            ASSERT_NEAR(qBlue(p), tint.blue(), 8) << x << "," << y;
        }
    }
    EXPECT_GT(drawn, 200);

    // A new colour reuses the effect; an invalid one changes nothing.
    setIndicatorColor(&bar, Qt::red);
    EXPECT_EQ(bar.graphicsEffect(), effect);
    EXPECT_EQ(effect->color(), QColor(Qt::red));
    setIndicatorColor(&bar, QColor());
    EXPECT_EQ(effect->color(), QColor(Qt::red));

    QProgressBar plain;
    setIndicatorColor(&plain, QColor());
    EXPECT_EQ(plain.graphicsEffect(), nullptr);
}

TEST(NumberedText, PrefixPattern) {
    struct Case {
        QString text;
        std::optional<QString> prefix;
    };
    const Case cases[] = {
        {"1. First step", "1. "},
        {"12. Twelfth", "12. "},
        {"3) Any character after the digits", "3) "},
        {"- A bullet", "- "},
        {"--- Long bullet", "--- "},
        {"Then 2. later in the text", "2. "},  // found anywhere
        {"No numbering here", std::nullopt},
        {"1.5 without a blank after one character", std::nullopt},
        {"-no blank", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numberingPrefixWithString(c.text), c.prefix) << c.text.toStdString();
    }
}

// Lays out the label's rich text as the label would.
struct Lines {
    std::vector<double> x, y;
};
Lines layoutLines(const QLabel& label, double width) {
    QTextDocument doc;
    doc.setDefaultFont(label.font());
    doc.setDocumentMargin(0);
    doc.setHtml(label.text());
    doc.setTextWidth(width);
    doc.documentLayout();
    (void)doc.size();
    Lines lines;
    const QTextBlock block = doc.firstBlock();
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
        lines.x.push_back(layout->lineAt(i).x());
        lines.y.push_back(layout->lineAt(i).y());
    }
    return lines;
}

TEST(NumberedText, HangingIndentUnderTheTextAfterTheNumber) {
    const QString text = "1. A step long enough to wrap onto at least one more line below it";
    for (double inset : {0.0, 12.0}) {
        QLabel label;
        label.setFont(systemFontOfSize(13));
        setNumberingText(&label, text, inset, 5);
        const double prefixWidth = std::ceil(QFontMetricsF(label.font()).horizontalAdvance("1. "));

        const auto style = paragraphStyle(&label);
        ASSERT_TRUE(style.has_value());
        EXPECT_EQ(style->firstLineHeadIndent, inset);
        EXPECT_EQ(style->headIndent, inset + prefixWidth);
        EXPECT_EQ(style->lineSpacing, 5);
        EXPECT_EQ(style->alignment, Qt::AlignLeft);

        const Lines lines = layoutLines(label, 160);
        ASSERT_GE(lines.x.size(), 2u);
        EXPECT_NEAR(lines.x[0], inset, 0.5);
        EXPECT_NEAR(lines.x[1], inset + prefixWidth, 0.5);
        const double lineHeight = QFontMetricsF(label.font()).height();
        EXPECT_NEAR(lines.y[1] - lines.y[0], lineHeight + 5, 1.5);
    }
}

TEST(NumberedText, NoPrefixNoHangAndEmptyTextChangesNothing) {
    QLabel label("kept");
    setNumberingText(&label, "", 8, 5);
    EXPECT_EQ(label.text(), "kept");
    EXPECT_FALSE(paragraphStyle(&label).has_value());

    setNumberingText(&label, "Plain text without a number that wraps onto more lines", 8, 0);
    const auto style = paragraphStyle(&label);
    ASSERT_TRUE(style.has_value());
    EXPECT_EQ(style->headIndent, 8);
    const Lines lines = layoutLines(label, 120);
    ASSERT_GE(lines.x.size(), 2u);
    EXPECT_NEAR(lines.x[0], 8, 0.5);
    EXPECT_NEAR(lines.x[1], 8, 0.5);
}

TEST(NumberedText, SizeWithinAWidth) {
    QLabel label;
    label.setFont(systemFontOfSize(13));
    EXPECT_EQ(sizeOfNumberingTextWithMaxWidth(&label, 220), QSize(0, 0));

    const QFontMetricsF metrics(label.font());
    setNumberingText(&label, "1. Short", 0, 5);
    const QSize one = sizeOfNumberingTextWithMaxWidth(&label, 220);
    EXPECT_NEAR(one.width(), std::ceil(metrics.horizontalAdvance("1. Short")), 2);
    EXPECT_NEAR(one.height(), std::ceil(metrics.height() + 5), 2);

    setNumberingText(&label, "1. A much longer numbered message that cannot fit on one line", 0, 5);
    const QSize wrapped = sizeOfNumberingTextWithMaxWidth(&label, 120);
    EXPECT_LE(wrapped.width(), 120);
    EXPECT_GT(wrapped.height(), 2 * metrics.height());
}

TEST(VerticalTextField, CentresTheTextRectangle) {
    VerticalTextField field("Tag");
    field.setFont(systemFontOfSize(13));
    const double textHeight = QFontMetricsF(field.font()).height();
    struct Case {
        QRectF bounds;
        int margin;
        QRectF expected;
    };
    const Case cases[] = {
        {{0, 0, 100, 60}, 0, {0, (60 - textHeight) / 2, 100, textHeight}},
        {{0, 0, 100, 60}, 4, {4, 4 + (52 - textHeight) / 2, 92, textHeight}},
        {{10, 20, 100, 5}, 0, {10, 20, 100, 5}},  // lower than the text: unchanged
    };
    for (const Case& c : cases) {
        field.setMargin(c.margin);
        const QRectF r = field.titleRectForBounds(c.bounds);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-6);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-6);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-6);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-6);
    }
}

TEST(VerticalTextField, DrawsTheTextInTheMiddle) {
    VerticalTextField field("Drag and drop");
    field.setFont(systemFontOfSize(13));
    QPalette palette = field.palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    field.setPalette(palette);
    field.setAlignment(Qt::AlignLeft | Qt::AlignTop);  // the vertical part is ours
    field.resize(160, 80);
    const Ink ink = inkOf(render(field), reddish);
    ASSERT_GT(ink.count, 10);
    EXPECT_NEAR((ink.minY + ink.maxY) / 2.0, 40, 5);
    EXPECT_LT(ink.meanX, 80);
}

}  // namespace
}  // namespace sx
