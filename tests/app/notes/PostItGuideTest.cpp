// The post-it guide offscreen: the pictures chosen per board and language,
// every page of both variants walked forward and back, the ends of the page
// run, the check box's choice stored only when the guide ends, and the
// modal run with its one-guide slot.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <filesystem>
#include <optional>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/Extension/VerticalTextField.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/notes/SXPostItNotesGuideWindowController/SXPad03View.h"
#include "app/notes/SXPostItNotesGuideWindowController/SXPostItNotesGuidePictures.h"
#include "app/notes/SXPostItNotesGuideWindowController/SXPostItNotesGuideWindowController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/SXDialogBubbleWindowController/SXDialogBubbleView.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using Guide = SXPostItNotesGuideWindowController;

// ---- Pictures -------------------------------------------------------------

struct PictureRow {
    // Board 2 selects the Q9 set; the other values used here, 0, 1 and 3, share the second set.
    int64_t board;
    int language;
    std::vector<std::string> names;
};

TEST(PostItGuidePictures, FollowTheBoardAndTheLanguage) {
    // The order of the names matters as well as their content, since the guide's pages pick their
    // pictures by position in this list.
    const std::vector<PictureRow> rows = {
        {2,
         VXSystemLanguageEnglish,
         {"img_pad01", "img_pad02", "img_tutorial-1-3_EN", "img_toturial-1-6", "img_toturial-1-7"}},
        {2,
         VXSystemLanguageItalian,
         {"img_pad01", "img_pad02", "img_tutorial-1-3_IT", "img_toturial-1-6", "img_toturial-1-7"}},
        {1,
         VXSystemLanguageItalian,
         {"img_toturial-2-1", "img_tutorial_REC-2-2_IT", "img_tutorial-2-3_IT", "img_toturial-2-4",
          "img_tutorial11_IT"}},
        // Korean has no pictures of its own; nor has any board but 2 the Q9 set.
        {0,
         VXSystemLanguageKorean,
         {"img_toturial-2-1", "img_tutorial_REC-2-2_EN", "img_tutorial-2-3_EN", "img_toturial-2-4",
          "img_tutorial11_EN"}},
        {3,
         VXSystemLanguageTraditionalChinese,
         {"img_toturial-2-1", "img_tutorial_REC-2-2_TCH", "img_tutorial-2-3_TCH",
          "img_toturial-2-4", "img_tutorial11_TCH"}},
    };
    for (const PictureRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "board " << row.board << " language " << row.language);
        EXPECT_EQ(postItGuideImageNames(row.board, row.language), row.names);
    }
}

TEST(PostItGuidePictures, EverySuffixHasItsPicturesInTheBundle) {
    // The sweep takes in codes that have no pictures of their own, so it also proves that the
    // fallback names resolve to real images. A misspelt or missing resource shows up as a null
    // image.
    for (int language = 0; language <= 32; ++language) {
        for (int64_t board : {1, 2}) {
            for (const std::string& name : postItGuideImageNames(board, language)) {
                EXPECT_FALSE(imageWithName(name).isNull()) << name;
            }
        }
    }
    // Codes 0, 2 and 32 end up with the English suffix, while the first seven rows each have their
    // own.
    const std::vector<std::pair<int, std::string>> suffixes = {
        {1, "TCH"}, {3, "JP"},  {4, "SP"}, {5, "GE"}, {7, "IT"},
        {8, "SCH"}, {10, "FR"}, {0, "EN"}, {2, "EN"}, {32, "EN"}};
    for (const auto& [language, suffix] : suffixes) {
        EXPECT_EQ(postItGuideLanguageSuffix(language), suffix) << language;
    }
    // This view chooses its picture from the language it is given, not from the guide's image
    // list. The name has to agree with the third entry of the board 2 row for the same language.
    SXPad03View pad03(VXSystemLanguageItalian);
    EXPECT_EQ(pad03.rightImageName(), "img_tutorial-1-3_IT");
    EXPECT_FALSE(pad03.rightImageView()->pixmap().isNull());
}

// ---- The guide --------------------------------------------------------------

// Five pictures told apart by their colour.
std::vector<QImage> pictures() {
    // QImage compares by content, so five different fills let a test tell from equality alone
    // which list position a page is showing.
    std::vector<QImage> out;
    for (const char* c : {"#E53935", "#43A047", "#1E88E5", "#FDD835", "#8E24AA"}) {
        QImage image(60, 34, QImage::Format_ARGB32);
        // A QImage built from a size starts with uninitialised pixels, so the fill is what makes
        // the comparisons dependable.
        image.fill(QColor(c));
        out.push_back(image);
    }
    return out;
}

class PostItGuide : public ::testing::Test {
protected:
    // Googletest builds a new fixture object for each test, so neither the stored settings nor the
    // completion count carries over from one test to the next.
    std::shared_ptr<SettingsDomain> domain = std::make_shared<SettingsDomain>();
    int completions = 0;

    void SetUp() override {
        // The domain goes in before the defaults are set, so that they land in this test's
        // settings and not in those left by an earlier one.
        VXSettingsController::setSharedDomainForTesting(domain);
        PreferenceController::setDefaultPreference();
        // Tests that tick the box expect the stored choice to turn false, which proves something
        // only if it starts as true.
        ASSERT_TRUE(PreferenceController::displayPostItNoteGuide());
    }
    void TearDown() override {
        // One test installs a settings file that cannot be written; putting a fresh domain back
        // keeps that from reaching later tests.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }
    // Builds the guide directly, without the modal run and without showing its window, so a test
    // can step through pages in plain sequence. The completion counts into this fixture, so the
    // guide must not outlive it.
    std::unique_ptr<Guide> make(int64_t board) {
        return std::make_unique<Guide>(
            pictures(), board, [this] { ++completions; }, VXSystemLanguageEnglish);
    }
};

// The view placed over the picture area on a page; at most one of the three is expected at a time.
enum Cover { None, Pad01, Pad02, Page3 };

// What one page shows. `picture` is the image view's picture, -1 when the
// image view is hidden.
struct PageRow {
    // Already localized text, unlike `next`, which holds a key that expectPage looks up.
    std::string top;
    int picture;
    Cover cover;
    // The rows are filled by position, so this order matters: previous button, check box, first
    // and second bubble, circle marker, drag-and-drop label, screenshots label.
    bool prev, check, bubble1, bubble2, marker, drag, shots;
    // Compared only when `prev` is true. The button sits at 10 on the ordinary pages and moves to
    // 470 on the last one, where the check box appears.
    int prevX;
    const char* next;
};

// The last page of either variant shows two texts in one label, separated by a blank line.
std::string both(const char* a, const char* b) {
    return localized(a) + "\n\n" + localized(b);
}

// Six pages share five pictures. Pages 2 and 4 hide the image view and show a cover instead, page
// 1 has picture 0 beneath a cover, and the picture at position 1 is used by no row.
std::vector<PageRow> q9Pages() {
    return {
        {localized("MLS_LCDWritingPadGuide1"), 0, Pad01, false, false, true, true, true, false,
         false, 10, "MLS_NextStep"},
        {localized("MLS_LCDWritingPadGuide2"), -1, Pad02, true, false, false, false, false, false,
         false, 10, "MLS_NextStep"},
        {localized("MLS_LCDWritingPadGuide3"), 2, None, true, false, false, false, false, true,
         false, 10, "MLS_NextStep"},
        {localized("MLS_LCDWritingPadGuide4"), -1, Page3, true, false, false, false, false, false,
         false, 10, "MLS_NextStep"},
        {localized("MLS_LCDWritingPadGuide6"), 3, None, true, false, false, false, false, false,
         false, 10, "MLS_NextStep"},
        {both("MLS_LCDWritingPadGuide7", "MLS_LCDWritingPadGuide8"), 4, None, true, true, false,
         false, false, false, false, 470, "MLS_YesIKnow"},
    };
}

// Five pages with one picture each, so picture and page index are equal here. No page has a cover
// or bubbles, and the drag-and-drop and screenshots labels belong to page 2 alone.
std::vector<PageRow> otherPages() {
    return {
        {localized("MLS_WritingPadGuide1"), 0, None, false, false, false, false, false, false,
         false, 10, "MLS_NextStep"},
        {localized("MLS_WritingPadGuide2"), 1, None, true, false, false, false, false, true, true,
         10, "MLS_NextStep"},
        {localized("MLS_WritingPadGuide3"), 2, None, true, false, false, false, false, false, false,
         10, "MLS_NextStep"},
        {localized("MLS_WritingPadGuide4"), 3, None, true, false, false, false, false, false, false,
         10, "MLS_NextStep"},
        {both("MLS_WritingPadGuide5", "MLS_WritingPadGuide6"), 4, None, true, true, false, false,
         false, false, false, 470, "MLS_YesIKnow"},
    };
}

// Checks the whole visible state of one page, including what must be hidden, so that something
// left over from the page before is caught in either direction. The index counts from zero and the
// label from one: index 2 of 6 reads "3/6".
void expectPage(const Guide& g, size_t index, const PageRow& row, size_t pages) {
    SCOPED_TRACE(testing::Message() << "board " << g.board() << " page " << index + 1);
    const QWidget* content = g.contentView();
    // The window is never shown in the page walk, so isVisible() would be false for everything.
    // isVisibleTo() asks whether the widget would show if the content view did.
    auto shown = [content](const QWidget* w) { return w->isVisibleTo(content); };
    EXPECT_EQ(g.index(), index);
    EXPECT_EQ(g.pageLabel()->text().toStdString(),
              std::to_string(index + 1) + "/" + std::to_string(pages));
    EXPECT_EQ(g.topLabel()->text().toStdString(), row.top);
    // Under a cover the picture beneath does not show, whatever it is.
    if (row.cover == None) {
        // The assertion leaves this helper, not the calling test, so the remaining pages are still
        // checked after a failure here.
        ASSERT_EQ(shown(g.contentImageView()), row.picture >= 0);
        if (row.picture >= 0) {
            EXPECT_EQ(g.contentImage(), g.images().at(size_t(row.picture)));
        }
    }
    // All three are compared on every page, so a cover that stays placed after its page is left
    // fails on the next one.
    EXPECT_EQ(g.isPlaced(g.pad01View()), row.cover == Pad01);
    EXPECT_EQ(g.isPlaced(g.pad02View()), row.cover == Pad02);
    EXPECT_EQ(g.isPlaced(g.page3View()), row.cover == Page3);
    EXPECT_EQ(shown(g.prevButton()), row.prev);
    EXPECT_EQ(shown(g.checkBox()), row.check);
    EXPECT_EQ(shown(g.bubble(0)), row.bubble1);
    EXPECT_EQ(shown(g.bubble(1)), row.bubble2);
    EXPECT_EQ(shown(g.circleMarker()), row.marker);
    EXPECT_EQ(shown(g.dragAndDropLabel()), row.drag);
    EXPECT_EQ(shown(g.screenshotsLabel()), row.shots);
    if (row.prev) {
        EXPECT_EQ(g.prevButton()->x(), row.prevX);
    }
    EXPECT_EQ(g.nextButton()->text().toStdString(), localized(row.next));
}

TEST_F(PostItGuide, EveryPageForwardAndBackInBothVariants) {
    for (int64_t board : {2, 1}) {
        const std::vector<PageRow> rows = board == 2 ? q9Pages() : otherPages();
        auto g = make(board);
        EXPECT_EQ(g->lastPageIndex() + 1, rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            // The first page is checked before any click, which proves that a newly built guide
            // already stands on it with everything set up.
            if (i > 0) g->onClickNextButton();
            expectPage(*g, i, rows[i], rows.size());
        }
        // The last page was checked on the way forward, so the walk back starts one before it. The
        // test compares first and decrements after: with six rows the body sees 4, 3, 2, 1, 0 and
        // then stops, although the index is unsigned.
        for (size_t i = rows.size() - 1; i-- > 0;) {
            g->onClickPrevButton();
            expectPage(*g, i, rows[i], rows.size());
        }
        // Turning pages must not run the completion; that belongs to the end of the guide.
        EXPECT_EQ(completions, 0);
    }
}

TEST_F(PostItGuide, Q9PagesShowTheirWordsAndMarks) {
    auto g = make(2);
    // The key names stand out in the bubbles.
    for (auto [which, key] : {std::pair{0, "MLS_AKey"}, std::pair{1, "MLS_DelKey"}}) {
        const QString text = g->bubbleTextView(which)->toPlainText();
        const qsizetype at = text.indexOf(QString::fromStdString(localized(key)));
        ASSERT_GE(at, 0) << key;
        // A cursor reports the format of the character before it, so position `at` + 1 reads the
        // key's first character. Position text.size() below reads the last character of the text,
        // which must have the plain colour.
        QTextCursor c(g->bubbleTextView(which)->document());
        c.setPosition(int(at) + 1);
        EXPECT_EQ(c.charFormat().foreground().color(), QColor("#55B59E")) << key;
        c.setPosition(text.size());
        EXPECT_EQ(c.charFormat().foreground().color(), QColor("#494949")) << key;
    }
    // The marker rings the first key, left of the first bubble.
    EXPECT_EQ(g->circleMarker()->geometry().right() + 1, g->bubble(0)->x());
    // Three clicks lead from page 1 to page 4, the one whose cover carries the background and
    // foreground writing labels.
    g->onClickNextButton();
    g->onClickNextButton();
    g->onClickNextButton();
    EXPECT_EQ(g->backgroundWritingLabel()->text().toStdString(),
              localized("MLS_WriteOnTheBackground"));
    EXPECT_EQ(g->foregroundWritingLabel()->text().toStdString(),
              localized("MLS_WriteOnTheForeground"));
}

TEST_F(PostItGuide, BubbleMarksTheFirstAndLastOccurrenceOnly) {
    auto g = make(2);
    QTextEdit* view = g->bubbleTextView(0);
    // The three matches stand at 0, 3 and 9. The first and last take the given colour and the
    // middle one stays plain. The new text also replaces what the first page had put into the
    // bubble.
    g->showBubbleViewFromTitle("A, A and A", view, "A", QColor("#FF0000"));
    EXPECT_EQ(view->toPlainText(), "A, A and A");
    auto colourAt = [view](int position) {
        QTextCursor c(view->document());
        c.setPosition(position + 1);
        return c.charFormat().foreground().color();
    };
    EXPECT_EQ(colourAt(0), QColor("#FF0000"));
    EXPECT_EQ(colourAt(3), QColor("#494949"));
    EXPECT_EQ(colourAt(9), QColor("#FF0000"));
    EXPECT_TRUE(view->isReadOnly());
}

TEST_F(PostItGuide, PagesStopAtBothEnds) {
    for (int64_t board : {2, 1}) {
        // The count belongs to the fixture and both boards run in one test, so it has to start
        // again for each.
        completions = 0;
        auto g = make(board);
        test::WarningCapture warnings;
        g->onClickPrevButton();
        EXPECT_EQ(g->index(), 0u);
        EXPECT_TRUE(warnings.contains("no page before the first"));
        // One past the end is refused with a warning and the page stays as it was; the index is
        // not clamped to the last page.
        g->switchToPageIndex(g->lastPageIndex() + 1);
        EXPECT_EQ(g->index(), 0u);
        EXPECT_TRUE(warnings.contains("there is no page"));
        // With six pages this is five clicks: the last page is reached, yet the guide has not
        // ended. The next click ends it and leaves the index where it is.
        for (size_t i = 0; i < g->lastPageIndex(); ++i) g->onClickNextButton();
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(g->index(), g->lastPageIndex());
        g->onClickNextButton();
        EXPECT_EQ(g->index(), g->lastPageIndex());
        EXPECT_TRUE(g->isFinished());
        EXPECT_FALSE(g->window()->isVisible());
        EXPECT_EQ(completions, 1);
        // Ending twice (a room link after the last button) runs nothing again.
        g->onClickNextButton();
        // The end can be reached by several routes, so finishing has to be repeatable: the
        // completion may run once at most.
        g->finishGuide();
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(PostItGuide, TheCheckBoxIsStoredOnlyWhenTheGuideEnds) {
    // `stored` is the value of the display preference afterwards. It is the opposite of the tick,
    // because a ticked box means that the guide is not shown at the next start.
    struct Row {
        bool ticked;
        bool stored;
    };
    for (const Row row : {Row{true, false}, Row{false, true}}) {
        // The first row leaves false behind, so the preference is set back to true before each
        // guide is built.
        ASSERT_TRUE(PreferenceController::setDisplayPostItNoteGuide(true));
        auto g = make(1);
        for (size_t i = 0; i < g->lastPageIndex(); ++i) g->onClickNextButton();
        ASSERT_TRUE(g->checkBox()->isVisibleTo(g->contentView()));
        g->checkBox()->setChecked(row.ticked);
        // Going back hides the box but keeps its state, and stores nothing.
        g->onClickPrevButton();
        EXPECT_FALSE(g->checkBox()->isVisibleTo(g->contentView()));
        EXPECT_EQ(g->checkBox()->isChecked(), row.ticked);
        EXPECT_TRUE(PreferenceController::displayPostItNoteGuide());
        // This click returns to the last page, and the one after it ends the guide and stores the
        // choice.
        g->onClickNextButton();
        g->onClickNextButton();
        EXPECT_EQ(PreferenceController::displayPostItNoteGuide(), row.stored);
    }
    // The next guide starts with the box as it was left.
    ASSERT_TRUE(PreferenceController::setDisplayPostItNoteGuide(false));
    EXPECT_TRUE(make(2)->checkBox()->isChecked());
}

TEST_F(PostItGuide, TheCloseControlEndsTheGuideAsTheLastButtonDoes) {
    auto g = make(2);
    g->window()->show();
    // The box is hidden on the first page, but its state still counts when the guide ends from
    // there.
    g->checkBox()->setChecked(true);
    // close() returns false because the window refuses the close event. The guide hides the window
    // through its own ending, so this route stores the choice and runs the completion too.
    EXPECT_FALSE(g->window()->close());
    EXPECT_TRUE(g->isFinished());
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(g->window()->isVisible());
    EXPECT_FALSE(PreferenceController::displayPostItNoteGuide());
}

TEST_F(PostItGuide, AFailedWriteOfTheChoiceIsReported) {
    test::TempDir dir;
    // A plain file takes the name that the settings path below uses as a folder.
    test::writeFile(dir / "file", "x");
    // A settings file whose folder is a file: every write fails.
    VXSettingsController::setSharedDomainForTesting(
        std::make_shared<SettingsDomain>(dir / "file" / "settings.plist"));
    auto g = make(1);
    g->checkBox()->setChecked(true);
    // Capturing starts just before the ending, so the warning found must come from storing the
    // choice.
    test::WarningCapture warnings;
    g->finishGuide();
    EXPECT_TRUE(warnings.contains("could not be stored"))
        << ::testing::PrintToString(warnings.lines());
    // A failed write does not hold back the completion; otherwise whatever waits for the guide
    // would never go on.
    EXPECT_EQ(completions, 1);
}

TEST_F(PostItGuide, TheTopLabelShrinksUntilTheTextFits) {
    auto g = make(1);
    QLabel* label = g->topLabel();
    EXPECT_EQ(label->font().pixelSize(), 18);
    QString longText;
    // Fourteen repeats of 17 characters give 238, too long for the label at 18 pixels but short
    // enough to fit at some smaller size.
    for (int i = 0; i < 14; ++i) longText += QStringLiteral("writing pad note ");
    label->setText(longText);
    g->updateLabelSize();
    const int shrunk = label->font().pixelSize();
    EXPECT_LT(shrunk, 18);
    // Only the width limits the measurement: the rectangle is 10000 high, so the result is the
    // full height of the wrapped text. It has to be strictly less than the label's height.
    EXPECT_LT(QFontMetrics(label->font())
                  .boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, longText)
                  .height(),
              label->height());
    // One point larger would not have fitted.
    QFont larger = label->font();
    // Together with the check above this fixes the result exactly: the largest size that fits,
    // reached in steps of one pixel. Text exactly as high as the label counts as not fitting.
    larger.setPixelSize(shrunk + 1);
    EXPECT_GE(QFontMetrics(larger)
                  .boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, longText)
                  .height(),
              label->height());
    // A text that can never fit stops at the smallest size and says so.
    test::WarningCapture warnings;
    label->setText(longText.repeated(10));
    g->updateLabelSize();
    EXPECT_TRUE(warnings.contains("does not fit"));
    // A page's own text starts again from 18 points.
    g->switchToPageIndex(0);
    EXPECT_EQ(label->font().pixelSize(), 18);
}

// ---- The modal run --------------------------------------------------------

TEST_F(PostItGuide, OpensModallyOnceAndReturnsWhenItEnds) {
    // Counted apart from the fixture's completions, so the refused guide's completion cannot be
    // mistaken for that of the open one.
    int nestedCompletions = 0;
    bool sawGuide = false;
    // Queued first, because openWindowWithImages below blocks until the guide ends. The lambda
    // then runs inside that modal run and ends it with its last call.
    runLater([&] {
        Guide* open = Guide::openController();
        ASSERT_NE(open, nullptr);
        sawGuide = open->window()->isVisible();
        // A second guide is refused while one is open; its completion still runs.
        test::WarningCapture warnings;
        // The refused call returns at once and does not start a second modal run.
        Guide::openWindowWithImages(pictures(), 1, [&] { ++nestedCompletions; });
        EXPECT_TRUE(warnings.contains("already open"));
        // Ticked so that the stored preference shows afterwards whether ending by request saves
        // the choice, as the other ways of ending do.
        open->checkBox()->setChecked(true);
        // A room link ends the guide as the last button does.
        Guide::requestFinishGuide();
    });
    Guide::openWindowWithImages(pictures(), 2, [this] { ++completions; });
    EXPECT_TRUE(sawGuide);
    EXPECT_EQ(nestedCompletions, 1);
    EXPECT_EQ(completions, 1);
    // The slot is free once the run has returned, so another guide could be opened.
    EXPECT_EQ(Guide::openController(), nullptr);
    EXPECT_FALSE(PreferenceController::displayPostItNoteGuide());
    Guide::requestFinishGuide();  // nothing open: nothing happens
}

// ---- Screenshots ------------------------------------------------------------

TEST_F(PostItGuide, Screenshots) {
    const char* dir = std::getenv("SX_SCREENSHOT_DIR");
    // Both an unset and an empty variable skip the test, so an ordinary run writes no files.
    if (!dir || !*dir) GTEST_SKIP() << "set SX_SCREENSHOT_DIR to write the screenshots";
    QDir().mkpath(dir);
    for (int64_t board : {2, 1}) {
        std::vector<QImage> images;
        // The real pictures are loaded here in place of the coloured ones, which is why the guide
        // is not built with make().
        for (const std::string& name : postItGuideImageNames(board, VXSystemLanguageEnglish)) {
            images.push_back(imageWithName(name));
        }
        // No completion is needed: the loop makes lastPageIndex() clicks, one fewer than would end
        // the guide.
        Guide g(images, board, nullptr, VXSystemLanguageEnglish);
        g.window()->show();
        for (size_t i = 0; i <= g.lastPageIndex(); ++i) {
            if (i > 0) g.onClickNextButton();
            if (i == g.lastPageIndex()) g.checkBox()->setChecked(true);
            // Lets pending layout and paint events run, so the grab shows the page just turned to.
            QApplication::processEvents();
            // The first arg() call fills the folder and the board name together and the second
            // fills the page number, counted from one, as in guide-q9-page1.png.
            const QString file = QStringLiteral("%1/guide-%2-page%3.png")
                                     .arg(dir, board == 2 ? "q9" : "pad")
                                     .arg(i + 1);
            ASSERT_TRUE(g.window()->grab().save(file)) << file.toStdString();
        }
    }
}

}  // namespace
}  // namespace sx
