// The note window offscreen: its looks per kind, the title's fit, the
// buttons while a board is in use, closing with and without the query,
// what an edit leaves behind, copying, saving as, the movie check and the
// drag payload's grab point.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <fstream>
#include <vector>

#include "app/canvas/VXCustomDragModel.h"
#include "app/capture/VXCameraView/ScreenSnapshot.h"
#include "app/foundation/Extension/Date+Format.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/notes/SXDragItemService/SXDragItemService.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "platform/MainLoop.h"
#include "tests/app/notes/NoteWindowFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeScreenGrabber.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

namespace fs = std::filesystem;
using Note = SXDragItemWindowController;

// Returns at most n bytes. The string is cut to what was really read, so a short or missing file
// gives a shorter string that fails the comparison instead of one padded with NULs.
std::string head(const fs::path& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// A file that cannot be opened gives empty bytes, which then fail to compare or decode.
Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class NoteWindowTest : public NoteWindowFixture {
protected:
    // The base sets up the folder, settings and alerts first; the fake grabber is added on top and
    // is taken away first in TearDown.
    void SetUp() override {
        NoteWindowFixture::SetUp();
        // The ink editor asks whether the screen can be read.
        ScreenSnapshot::setScreenGrabber(std::make_shared<FakeScreenGrabber>());
    }
    void TearDown() override {
        ScreenSnapshot::setScreenGrabber(nullptr);
        NoteWindowFixture::TearDown();
    }
};

// ---- Looks ------------------------------------------------------------------------------

struct LookCase {
    // The kind as its plain number, so that the table can also hold 9, which is expected to look
    // like kind 2.
    PostItNoteType type;
    const char* state;
    // A colour, not a text: the background of the title bar and of its label. The next field is
    // the colour behind the thumbnail.
    const char* title;
    const char* thumbnail;
};

// Kinds 0 and 4 have colours of their own, while 1, 2, 3 and 9 share one set. Kinds 0, 2 and 4 are
// checked in all three looks, the others in a single look each, which is enough to show which set
// they use.
TEST_F(NoteWindowTest, EachKindShowsItsColoursInEachLook) {
    const LookCase cases[] = {
        {0, "-Normal", "#6C8B85", "#DCEFEB"},
        {0, "-Highlighted", "#82A8A1", "#E2F2EF"},
        {0, "-Selected", "#4C6E67", "#C1D9D4"},
        {4, "-Normal", "#5479B9", "#E6F1FF"},
        {4, "-Highlighted", "#7199DE", "#F3F8FF"},
        {4, "-Selected", "#2D5294", "#CFE4FE"},
        {2, "-Normal", "#6DD2BA", "#FFFFFF"},
        {2, "-Highlighted", "#7EDCC6", "#FFFFFF"},
        {2, "-Selected", "#48B99E", "#FFFFFF"},
        {1, "-Highlighted", "#7EDCC6", "#FFFFFF"},
        {3, "-Selected", "#48B99E", "#FFFFFF"},
        {9, "-Normal", "#6DD2BA", "#FFFFFF"},
        // An unknown state name reads as the normal look.
        {0, "-Disabled", "#6C8B85", "#DCEFEB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + c.state);
        auto note = makeNote(c.type, "Note");
        note->setImageState(c.state);
        EXPECT_EQ(note->titleBgView()->palette().color(QPalette::Window), QColor(c.title));
        // The label has its own palette, so a change of look has to reach it as well as the bar
        // behind it.
        EXPECT_EQ(note->titleLabel()->palette().color(QPalette::Window), QColor(c.title));
        EXPECT_EQ(note->draggingImageView()->backgroundColor(), QColor(c.thumbnail));
    }
}

// Walks one note through normal, hover, pressed, hover and normal again by calling the handlers
// directly, with no real pointer events. The state is a suffix such as "-Normal", the same text
// that setImageState takes.
TEST_F(NoteWindowTest, PointerGivesHoverPressedAndNormalAndTellsTheDelegate) {
    auto note = makeNote(0, "Note");
    note->setDelegate(&delegate);
    EXPECT_EQ(note->imageState(), "-Normal");
    note->mouseEntered();
    EXPECT_EQ(note->imageState(), "-Highlighted");
    EXPECT_EQ(note->window()->cursor().shape(), Qt::OpenHandCursor);
    note->draggingImageViewDidMouseDownWithPoint(QPoint(10, 10));
    EXPECT_EQ(note->imageState(), "-Selected");
    // Called by hand as the end of the press. The pointer has not left the note, so the look falls
    // back to hover and not to normal.
    note->draggingImageView()->draggingFinishedHandler(false);
    EXPECT_EQ(note->imageState(), "-Highlighted");
    note->mouseExited(true);  // into a child: still inside
    EXPECT_EQ(note->imageState(), "-Highlighted");
    note->mouseExited(false);
    EXPECT_EQ(note->imageState(), "-Normal");
    EXPECT_EQ(delegate.entered, 1);
    EXPECT_EQ(delegate.left, 1);
    // A release gives the hover look even though the last event was an exit.
    note->mouseUp(QPoint(50, 50));
    EXPECT_EQ(note->imageState(), "-Highlighted");
}

TEST_F(NoteWindowTest, EditButtonShowsPlayForAVideoNoteByItsKindOnly) {
    // A title holding the video title does not make a video note, and an
    // empty translation of it (found in every text) neither.
    auto plain = makeNote(0, localized("MLS_MultipleVideo"));
    EXPECT_FALSE(plain->isVideo());
    EXPECT_EQ(plain->editButtonImageName(), "ic_edit-memo_n");
    EXPECT_EQ(plain->editButton()->toolTip().toStdString(), localized("MLS_Edit"));
    // No movie is attached here, and the note is still a video note: isVideo follows the kind
    // alone, while isVideoBoard, checked in the edit test, follows the movie.
    auto video = makeNote(4, "Recording");
    EXPECT_TRUE(video->isVideo());
    EXPECT_EQ(video->editButtonImageName(), "ic_play-mulit-media-memo");
    EXPECT_EQ(video->editButton()->toolTip().toStdString(), localized("MLS_PlayMovie"));
}

// ---- Title fit --------------------------------------------------------------------------

struct FitCase {
    const char* name;
    std::string title;
    // Any value but 0 counts as a board in use; the table tries both 1 and 2.
    uint64_t boardInUse;
    bool elided;
};

// The expected size is not written down, since it depends on the fonts of the machine. Instead the
// test measures the text itself and checks the rule: the chosen size fits the bar, and the next
// larger step would not.
TEST_F(NoteWindowTest, TitleShrinksInStepsUntilItFitsThenCutsAtTheSmallestSize) {
    const FitCase cases[] = {
        {"short", "Post-it notes 1", 0, false},
        {"long", "Post-it notes 12", 0, false},
        {"long, board in use", "Post-it notes 12", 1, false},
        {"endless", std::string(400, 'W'), 0, true},
        {"endless, board in use", std::string(400, 'W'), 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the note is made, so that its buttons and the room for its title are laid out
        // for this case.
        ASSERT_TRUE(PreferenceController::setNowUseBoardType(c.boardInUse));
        auto note = makeNote(0, "Note");
        note->setDisplayWindowTitle(c.title);
        QLabel* label = note->titleLabel();
        const double size = label->font().pointSizeF();
        EXPECT_GE(size, Note::kSmallestTitlePointSize);
        EXPECT_LE(size, Note::kLargestTitlePointSize);
        EXPECT_LE(label->height(), Note::kTitleBarHeight);
        // The label runs up to the first visible button.
        const int right = c.boardInUse ? note->pasteButton()->x() : note->editButton()->x();
        // QRect::right() is the last pixel inside, so one is added to get the edge: a label at x 0
        // and 100 wide has right() 99 and meets a button at x 100.
        EXPECT_EQ(label->geometry().right() + 1, right);
        // The window is never shown here, so isVisible() would be false for all the buttons.
        // isVisibleTo() tells whether a button would show together with its window.
        EXPECT_EQ(note->editButton()->isVisibleTo(note->window()), c.boardInUse == 0);
        EXPECT_EQ(note->fileSaveButton()->isVisibleTo(note->window()), c.boardInUse == 0);
        EXPECT_TRUE(note->pasteButton()->isVisibleTo(note->window()));
        EXPECT_TRUE(note->exitButton()->isVisibleTo(note->window()));
        // The measuring width must match the margins the note itself uses: with the first button
        // at x 140 the text gets 138 points while a board is in use and 130 otherwise. If those
        // margins change, this line has to follow.
        const double width = c.boardInUse ? right - 2 : right - 10;
        // Lays the whole title out at a given size and returns its height. The rectangle is a
        // million high, so only the width forces line breaks, and a title too wide for one line
        // shows up as a greater height.
        auto heightAt = [&](double points) {
            QFont font = label->font();
            font.setPointSizeF(points);
            return QFontMetricsF(font)
                .boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWrapAnywhere,
                              QString::fromStdString(c.title))
                .height();
        };
        if (c.elided) {
            // For 400 wide letters no size fits, so the search has to end at the smallest one and
            // the text itself is cut, ending in an ellipsis.
            EXPECT_EQ(size, Note::kSmallestTitlePointSize);
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
            EXPECT_LT(label->text().size(), 400);
        } else {
            EXPECT_EQ(label->text().toStdString(), c.title);
            EXPECT_LT(heightAt(size), Note::kTitleBarHeight);
            // The first size that fits wins: one step larger did not.
            if (size < Note::kLargestTitlePointSize) {
                // Skipped at the largest size, since there is no larger step to compare with.
                EXPECT_GE(heightAt(size + Note::kTitlePointSizeStep), Note::kTitleBarHeight);
            }
        }
    }
    // A long title fits at a larger size when the board frees more room.
    ASSERT_TRUE(PreferenceController::setNowUseBoardType(0));
    // Made while no board is in use, so its title shares the bar with the edit and save buttons.
    // It is not laid out again when the setting changes for the second note, so the two sizes can
    // be compared.
    auto narrow = makeNote(0, "Note");
    narrow->setDisplayWindowTitle(cases[1].title);
    ASSERT_TRUE(PreferenceController::setNowUseBoardType(1));
    auto wide = makeNote(0, "Note");
    wide->setDisplayWindowTitle(cases[1].title);
    EXPECT_LT(narrow->titleLabel()->font().pointSizeF(), 18);
    EXPECT_GT(wide->titleLabel()->font().pointSizeF(), narrow->titleLabel()->font().pointSizeF());
}

// ---- Close ------------------------------------------------------------------------------

struct CloseCase {
    const char* name;
    bool query;
    bool board;
    // The button the scripted alert presses. Rows with the query off show no alert, so their 0 is
    // never used.
    int64_t answer;
    bool tickBox;
    bool deleted;
    // The setting as it should read after the close; it differs from `query` only where the box
    // was ticked and the answer was Done.
    bool queryAfter;
};

// Deleting has to show in three places together: the folder is gone, the window is hidden and the
// delegate has heard one close. After Cancel none of the three may have happened.
TEST_F(NoteWindowTest, CloseAsksWhenTheSettingSaysSoAndDeletesOnlyOnDone) {
    const CloseCase cases[] = {
        {"query off", false, false, 0, false, true, false},
        {"query off, board", false, true, 0, false, true, false},
        {"done", true, false, kAlertFirstButtonReturn, false, true, true},
        {"done, box ticked", true, false, kAlertFirstButtonReturn, true, true, false},
        {"cancel", true, false, kAlertSecondButtonReturn, false, false, true},
        {"cancel, box ticked", true, false, kAlertSecondButtonReturn, true, false, true},
        {"board, done", true, true, kAlertFirstButtonReturn, false, true, true},
        {"board, cancel", true, true, kAlertSecondButtonReturn, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, because a row with the box ticked switches the query off.
        ASSERT_TRUE(PreferenceController::setQueryBeforeClosePostItNote(c.query));
        auto note = makeNote(c.board ? kPostItNoteTypeWhiteBoard : kPostItNoteTypePostIt, "Note",
                             false, c.board);
        note->setDelegate(&delegate);
        note->showWindow();
        const fs::path folder = noteFolder(*note);
        ASSERT_TRUE(fs::exists(folder));
        // The list of shown alerts and the delegate live through all rows, so each row checks the
        // difference from these starting values and not the totals.
        const size_t before = alerts->shown().size();
        const int closedBefore = delegate.closed;
        // The callback stands for the user's tick: it calls the check box's own handler, if the
        // alert has one. For the ticked row with Cancel this shows that the tick alone changes
        // nothing.
        if (c.query)
            alerts->script({c.answer, [&](const AlertDescription& alert) {
                                if (c.tickBox && alert.checkBox) alert.checkBox->onClick(true);
                            }});
        note->onClickClose();
        // The folder is removed by the note's storage, so its work has to be finished before the
        // disk is looked at.
        ASSERT_TRUE(note->storage().waitUntilIdle(kTimeout));
        EXPECT_EQ(fs::exists(folder), !c.deleted);
        EXPECT_EQ(note->isVisible(), !c.deleted);
        EXPECT_EQ(delegate.closed - closedBefore, c.deleted ? 1 : 0);
        // "done, box ticked" turns the query from true to false, while "cancel, box ticked" leaves
        // it true: the tick counts only together with Done.
        EXPECT_EQ(PreferenceController::queryBeforeClosePostItNote(), c.queryAfter);
        ASSERT_EQ(alerts->shown().size(), before + (c.query ? 1 : 0));
        if (!c.query) continue;
        const AlertDescription& alert = alerts->shown().back();
        ASSERT_EQ(alert.buttons.size(), 2u);
        EXPECT_EQ(alert.buttons[0].title, localized("MLS_Done"));
        EXPECT_EQ(alert.buttons[1].title, localized("MLS_Cancel"));
        if (c.board) {
            // A board's alert offers no check box, so the query cannot be switched off from there,
            // and its text has to mention the board.
            EXPECT_FALSE(alert.checkBox);
            EXPECT_NE(alert.messageText.find(localized("MLS_WhiteBoard")), std::string::npos)
                << alert.messageText;
        } else {
            EXPECT_TRUE(alert.checkBox);
            EXPECT_EQ(alert.messageText, localized("MLS_DuWantToDeletePostItNote"));
        }
    }
}

// ---- After the ink editor ----------------------------------------------------------------

std::shared_ptr<VXCustomDragModel> editResult(bool strokes, bool image) {
    // With both flags false this is a payload that exists but is empty, which is a different input
    // from a null payload; the edit test uses both.
    auto payload = std::make_shared<VXCustomDragModel>();
    // Red, unlike the blue cover that makeNote gives, so that one pixel tells whether the edit's
    // picture was taken over.
    if (image) payload->imageData = pngRepresentation(NoteWindowFixture::coverImage(Qt::red));
    if (strokes) {
        auto stroke = std::make_shared<StrokeModel>();
        stroke->strokePoints = {{1, 2}, {30, 40}};
        payload->strokePointData = VXCustomDragModel::strokePointDataForStrokeModels({stroke});
    }
    return payload;
}

// The first five fields after the name describe the note and the edit; the rest is what should be
// found afterwards. Where `deleted` is true, the expected fields on types, new notes and cover are
// not checked.
struct EditCase {
    const char* name;
    PostItNoteType type;
    bool movie;
    bool strokes;
    bool image;
    // Expected:
    PostItNoteType typeAfter;
    int newNotes;
    bool newNoteHasMovie;
    PostItNoteType newNoteType;
    bool deleted;
    bool coverIsRed;
};

// Ink and a movie do not stay in one note. In the first row the video note keeps its movie and the
// ink goes to a new note of type 0 without one; in the second the plain note keeps the ink, and
// the movie goes to a new note of type 4. Without a movie, an inked video note turns into a plain
// one. An edit that left neither ink, picture nor movie deletes the note.
TEST_F(NoteWindowTest, AnEditIsTakenOverByWhatItLeft) {
    const EditCase cases[] = {
        {"ink, video note with its movie", 4, true, true, true, 4, 1, false, 0, false, true},
        {"ink, plain note with a movie", 0, true, true, true, 0, 1, true, 4, false, true},
        {"ink, no movie", 4, false, true, true, 0, 0, false, 0, false, true},
        {"no ink, movie", 4, true, false, true, 4, 0, false, 0, false, false},
        {"image only", 0, false, false, true, 0, 0, false, 0, false, true},
        {"nothing", 0, false, false, false, 0, 0, false, 0, true, false},
        {"null payload", 0, false, false, false, 0, 0, false, 0, true, false},
    };
    const std::string videoTitle = localized("MLS_MultipleVideo");
    const std::string postItTitle = localized("MLS_PostItNotes");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A delegate for each row, so its counts start from zero.
        RecordingNoteDelegate heard;
        auto note = makeNote(c.type, c.type == 4 ? videoTitle : postItTitle, c.movie);
        note->setDelegate(&heard);
        note->showWindow();
        // Confirms that the movie really arrived in the note; otherwise the rows with a movie
        // would test the wrong branch.
        ASSERT_EQ(note->isVideoBoard(), c.movie);
        const fs::path folder = noteFolder(*note);
        // A null payload has to act like an empty one: both delete the note and close it once.
        auto payload =
            std::string(c.name) == "null payload" ? nullptr : editResult(c.strokes, c.image);
        note->handleDataWithDragModelAfterEdit(payload);
        ASSERT_TRUE(note->storage().waitUntilIdle(kTimeout));

        EXPECT_EQ(fs::exists(folder), !c.deleted);
        EXPECT_EQ(heard.closed, c.deleted ? 1 : 0);
        // The remaining checks read the note's record and its archive, which no longer exists on
        // disk for a deleted note.
        if (c.deleted) continue;
        const auto& record = note->dragItemWindowModel();
        EXPECT_EQ(record->postItNoteType, c.typeAfter);
        EXPECT_EQ(record->displayTitle, c.typeAfter == 4 ? videoTitle : postItTitle);
        EXPECT_EQ(record->strokeModels.size(), c.strokes ? 1u : 0u);
        const QImage shown = note->draggingImageView()->image();
        ASSERT_FALSE(shown.isNull());
        // Compares two truth values, so it also fails when the cover turned red though it should
        // not have. In the row with a movie and no ink, the edit's red picture must not replace
        // the cover.
        EXPECT_EQ(shown.pixelColor(5, 5) == QColor(Qt::red), c.coverIsRed);
        ASSERT_EQ(heard.newNotes.size(), static_cast<size_t>(c.newNotes));
        if (c.newNotes) {
            const auto& added = heard.newNotes.front();
            EXPECT_EQ(added.movie.has_value(), c.newNoteHasMovie);
            EXPECT_EQ(added.record->postItNoteType, c.newNoteType);
            EXPECT_EQ(added.record->displayTitle, c.newNoteType == 4 ? videoTitle : postItTitle);
            // Both halves of a split carry the stroke, whichever of them has the movie.
            EXPECT_EQ(added.record->strokeModels.size(), 1u);
            // The new note needs a record of its own; with a shared one, a later change to either
            // note would show in both.
            EXPECT_NE(added.record.get(), record.get());
        }
        // Of the rows that get here only "ink, no movie" started as a video note, so it is the one
        // that shows the play button and the video title being dropped.
        if (c.strokes && !c.movie) {
            EXPECT_EQ(note->editButtonImageName(), "ic_edit-memo_n");
            EXPECT_EQ(note->displayWindowTitle().find(videoTitle), std::string::npos);
        }
        // Saved in place: the archive on disk holds the edit.
        std::ifstream in(*pathForFileURLText(note->dataFilePath()), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        // Decodes the file rather than looking at the record in memory, so an edit that was
        // applied but not saved fails here.
        auto stored = SXDragItemWindowModel::dragItemWindowModelWithData(
            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->strokeModels.size(), c.strokes ? 1u : 0u);
    }
}

TEST_F(NoteWindowTest, AnEmptyEditShowsTheNoContentMessage) {
    auto note = makeNote(0, "Note");
    note->handleDataWithDragModelAfterEdit(editResult(false, false));
    // The message appears in one shared window and not through the alert presenter, so the
    // scripted alerts would not see it.
    auto* window = SXAlertMsgWindowController::sharedWindowController().window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(NoteWindowTest, EditingWithoutAnInkEditorIsRefusedAndLogged) {
    // Empty hooks mean that nothing can open the ink editor, whatever an earlier test installed.
    SXDragItemService::sharedService().setHooks({});
    auto note = makeNote(0, "Note");
    WarningCapture warnings;
    note->editBoard();  // the permission checks answer on a later turn
    EXPECT_TRUE(waitUntil([&] { return warnings.contains("no ink editor"); }, kTimeout))
        << ::testing::PrintToString(warnings.lines());
}

// The hook plays an editor that is cancelled at once. The video note made here has no movie, so
// nothing is left worth keeping and its folder goes; the post-it note under the same conditions
// stays.
TEST_F(NoteWindowTest, ACancelledEditDeletesOnlyAnEmptyVideoNote) {
    for (PostItNoteType type : {kPostItNoteTypeVideo, kPostItNoteTypePostIt}) {
        SCOPED_TRACE(type);
        SXDragItemService::Hooks hooks;
        std::string titleSeen;
        hooks.openImageInkEditWindow = [&](auto payload, const std::string& title, auto done) {
            EXPECT_TRUE(payload);
            titleSeen = title;
            // No payload and false is the answer of a cancelled edit. It differs from a finished
            // edit with a null payload, which deletes a post-it note as well.
            done(nullptr, false);
        };
        SXDragItemService::sharedService().setHooks(hooks);
        RecordingNoteDelegate heard;
        auto note = makeNote(type, "Note");
        note->setDelegate(&heard);
        note->showWindow();
        const fs::path folder = noteFolder(*note);
        note->editBoard();
        // The editor opens on a later turn of the main loop, so the title it was given doubles as
        // the sign that the hook has run.
        ASSERT_TRUE(waitUntil([&] { return !titleSeen.empty(); }, kTimeout));
        ASSERT_TRUE(note->storage().waitUntilIdle(kTimeout));
        EXPECT_EQ(titleSeen, "Note 1");
        EXPECT_EQ(fs::exists(folder), type != kPostItNoteTypeVideo);
        EXPECT_EQ(heard.closed, type == kPostItNoteTypeVideo ? 1 : 0);
    }
    // The hooks hold references to variables of the loop body, so they must not stay installed
    // after it.
    SXDragItemService::sharedService().setHooks({});
}

// Editing a board note does not open the ink editor. The note closes and asks the delegate to
// bring the board back, which needs the pictures in memory again.
TEST_F(NoteWindowTest, ABoardNoteGoesBackToItsBoardWithItsPictures) {
    auto note = makeNote(kPostItNoteTypeWhiteBoard, "Board", false, true);
    note->setDelegate(&delegate);
    note->showWindow();
    note->imageToCache();
    // The picture has to be out of memory at this point, or the last check would pass without
    // anything having been read back.
    ASSERT_TRUE(note->dragItemWindowModel()->drawingModels.front()->contentImage.isNull());
    note->onClickEdit();
    EXPECT_EQ(delegate.closed, 1);
    EXPECT_EQ(delegate.maximize, 1);
    EXPECT_FALSE(note->dragItemWindowModel()->drawingModels.front()->contentImage.isNull());
}

// ---- Copy -------------------------------------------------------------------------------

TEST_F(NoteWindowTest, CopyPutsThePictureOfAPlainNoteOnTheClipboard) {
    auto note = makeNote(0, "Note");
    // Text put there first, so that a copy that does nothing leaves no picture on the clipboard
    // and the test fails.
    QGuiApplication::clipboard()->setText("old");
    note->onClickPaste();
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), note->draggingImageView()->image().size());
    EXPECT_EQ(copied.pixelColor(3, 3), QColor("#3366CC"));
}

// The note takes in a QuickTime movie, and the copy has to wait for its conversion. The clipboard
// then holds the URL of a file with the same name and the extension mp4, the .mov is gone, and a
// later drag hands out the new file.
TEST_F(NoteWindowTest, CopyOfAVideoNoteConvertsItsMovieAndCopiesTheMpeg4File) {
    auto note = makeNote(4, "Video", true);
    const auto mov = pathForFileURLText(*note->storage().movieFileURL());
    ASSERT_TRUE(mov);
    ASSERT_EQ(mov->extension(), ".mov");
    fs::path mp4 = *mov;
    mp4.replace_extension("mp4");
    // Emptied first, since URLs already on the clipboard would end the wait below before the
    // conversion had run.
    QGuiApplication::clipboard()->clear();
    note->onClickPaste();
    ASSERT_TRUE(waitUntil(
        [] {
            const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
            return copied && copied->hasUrls();
        },
        kTimeout));
    const auto urls = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls.front().toLocalFile().toStdString(), mp4.string());
    EXPECT_TRUE(fs::exists(mp4));
    EXPECT_FALSE(fs::exists(*mov));
    EXPECT_EQ(note->draggingImageView()->realFilePath, mp4.string());
}

// Pressing on the thumbnail starts the conversion and at the same time marks a drag as running.
// The new path is used as soon as the MPEG-4 file is ready, but the old file is removed only when
// the drag reports its end.
TEST_F(NoteWindowTest, TheQuickTimeFileStaysUntilTheDragThatMayCarryItEnds) {
    auto note = makeNote(4, "Video", true);
    const auto mov = *pathForFileURLText(*note->storage().movieFileURL());
    fs::path mp4 = mov;
    mp4.replace_extension("mp4");
    EXPECT_EQ(note->draggingImageView()->realFilePath, mov.string());
    note->draggingImageViewDidMouseDownWithPoint(QPoint(4, 4));  // the drag begins
    ASSERT_TRUE(waitUntil([&] { return note->draggingImageView()->realFilePath == mp4.string(); },
                          kTimeout));
    EXPECT_TRUE(fs::exists(mov));  // the running drag may still hand it out
    note->draggingImageView()->draggingFinishedHandler(true);
    EXPECT_FALSE(fs::exists(mov));
    EXPECT_TRUE(fs::exists(mp4));
}

// ---- The movie check --------------------------------------------------------------------

TEST_F(NoteWindowTest, TheMovieCheckAlwaysCompletes) {
    // Empty until the callback runs, which keeps "not answered yet" apart from the answer false.
    std::optional<bool> result;
    auto done = [&](bool ok) { result = ok; };
    {
        SCOPED_TRACE("no movie");
        auto note = makeNote(4, "Video");
        WarningCapture warnings;
        note->checkTransformFileWithCompletion(done);
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, kTimeout));
        EXPECT_FALSE(*result);
        EXPECT_TRUE(warnings.contains("no movie"));
    }
    {
        SCOPED_TRACE("broken movie");
        auto note = makeNote(4, "Video", true);
        const auto mov = *pathForFileURLText(*note->storage().movieFileURL());
        // Overwrites the movie in place after the note has taken it in, so the path stays valid
        // and only the conversion fails.
        std::ofstream(mov, std::ios::trunc) << "not a movie at all";
        result.reset();
        WarningCapture warnings;
        note->checkTransformFileWithCompletion(done);
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, kTimeout));
        EXPECT_FALSE(*result);
        // A failed conversion must leave the source file, which is the only copy of the recording.
        EXPECT_TRUE(fs::exists(mov));
        ASSERT_FALSE(alerts->shown().empty());
        const std::string failed = localized("MLS_VideoConversionFailed");
        // Only the first 20 bytes are compared, so the rest of the message is left unchecked.
        EXPECT_EQ(alerts->shown().back().messageText.substr(0, 20), failed.substr(0, 20));
    }
    {
        SCOPED_TRACE("already MPEG-4");
        auto note = makeNote(4, "Video", true);
        // This first call only brings the note to its converted state; its answer is ignored, and
        // the wait watches the file name instead.
        note->checkTransformFileWithCompletion([](bool) {});
        ASSERT_TRUE(
            waitUntil([&] { return note->storage().movieFileURL()->ends_with(".mp4"); }, kTimeout));
        result.reset();
        note->checkTransformFileWithCompletion(done);
        // There is no wait here on purpose: with nothing to convert, the callback has to run
        // before the call returns.
        ASSERT_TRUE(result.has_value());  // at once
        EXPECT_TRUE(*result);
    }
}

TEST_F(NoteWindowTest, AMovieOutsideTheWorkingFolderIsNotUsed) {
    // A note reopened from an archive that lies outside the working folder,
    // with a movie beside it.
    const fs::path outside = root / "elsewhere" / "2026-01-010000000000";
    fs::create_directories(outside);
    // The movie is a real one and lies where a note's movie would, so its place outside the
    // working folder is the only reason to turn it down.
    ASSERT_EQ(writeMovie(outside / "2026-01-01.mov"), "");
    std::ofstream(outside / "2026-01-01.scribbix") << "x";
    auto record = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
        {}, {}, "Video", pngRepresentation(coverImage()), 1000, 800, 4);
    // Started before the note is constructed, because the constructor itself looks for the movie
    // and logs the refusal.
    WarningCapture warnings;
    SXDragItemWindowController note(record, "Video 1", 8,
                                    fileURLTextForPath(outside / "2026-01-01.scribbix"), work);
    // The refused movie must not be reachable by playing or by dragging, so both the flag and the
    // drag path are checked.
    EXPECT_FALSE(note.isVideoBoard());
    EXPECT_TRUE(note.draggingImageView()->realFilePath.empty());
    EXPECT_TRUE(warnings.contains("refused"));
}

// Taking the frame as cover saves the note again while its board pictures are parked in the cache.
// The archive must still contain them, or that save would lose the pictures of the board.
TEST_F(NoteWindowTest, TheMoviesFrameBecomesTheCoverAndTheArchiveKeepsParkedPictures) {
    auto note = makeNote(4, "Video", true, true);
    note->imageToCache();  // as a hidden note has them
    // A copy, not a reference, so that the wait can notice when the cover changes.
    const Bytes before = note->dragItemWindowModel()->coverImageData;
    note->updateCoverImageFromMovie();
    // The frame is decoded off the main thread and comes back on it.
    ASSERT_TRUE(
        waitUntil([&] { return note->dragItemWindowModel()->coverImageData != before; }, kTimeout));
    ASSERT_TRUE(note->storage().waitUntilIdle(kTimeout));
    const QImage cover = imageWithData(note->dragItemWindowModel()->coverImageData);
    ASSERT_FALSE(cover.isNull());
    // The cover is made to the size of the thumbnail area, 200 wide and 180 high less the title
    // bar, and not to the movie's 64 by 48.
    EXPECT_EQ(cover.size(), QSize(200, 180 - Note::kTitleBarHeight));
    EXPECT_NE(cover.pixelColor(5, 5), QColor("#3366CC"));
    const Bytes bytes = readBytes(*pathForFileURLText(note->dataFilePath()));
    auto stored = SXDragItemWindowModel::dragItemWindowModelWithData(bytes);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->coverImageData, note->dragItemWindowModel()->coverImageData);
    ASSERT_EQ(stored->drawingModels.size(), 1u);
    EXPECT_FALSE(stored->drawingModels.front()->contentImage.isNull());
}

// Which notes take their movie's frame by themselves: a video note without
// a picture of its own (none, or the stand-in of an archive stored without
// one); ink or an edit's picture is kept, and so is every other kind's.
struct MissingCoverCase {
    const char* name;
    PostItNoteType type;
    enum Cover { kNone, kStandIn, kOwn } cover;
    bool takesFrame;
};

TEST_F(NoteWindowTest, AVideoNoteWithoutAPictureOfItsOwnTakesItsMoviesFrame) {
    // Obtained by storing a record without a cover and reading it back: the result is not empty,
    // so a check for an empty cover alone would miss such notes.
    const Bytes standIn =
        SXDragItemWindowModel::dragItemWindowModelWithData(SXDragItemWindowModel().archivedData())
            ->coverImageData;
    ASSERT_FALSE(standIn.empty());
    const MissingCoverCase cases[] = {
        {"video note without a picture", kPostItNoteTypeVideo, MissingCoverCase::kNone, true},
        {"video note with the stand-in", kPostItNoteTypeVideo, MissingCoverCase::kStandIn, true},
        {"video note with its ink", kPostItNoteTypeVideo, MissingCoverCase::kOwn, false},
        {"post-it note without a picture", kPostItNoteTypePostIt, MissingCoverCase::kNone, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = makeNote(c.type, "Video", true);
        // A reference into the record, so the loop sees the new cover arrive through it; `before`
        // below is a copy.
        auto& cover = note->dragItemWindowModel()->coverImageData;
        if (c.cover == MissingCoverCase::kNone) cover.clear();
        if (c.cover == MissingCoverCase::kStandIn) cover = standIn;
        const Bytes before = cover;
        note->updateCoverImageFromMovieWhenMissing();
        if (!c.takesFrame) {
            // That nothing happens can only be shown by letting the main loop run for a while.
            waitKeepingLoop(0.5);  // a frame would have come by now
            EXPECT_EQ(cover, before);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return cover != before; }, kTimeout));
        const QImage frame = imageWithData(cover);
        ASSERT_FALSE(frame.isNull());
        // The movie's grey, not the note's pale blue or the stand-in.
        EXPECT_LT(frame.pixelColor(frame.width() / 2, frame.height() / 2).blue(), 100);
        // The view has to show the new cover too, not just the record.
        EXPECT_EQ(note->draggingImageView()->image().size(), frame.size());
        ASSERT_TRUE(note->storage().waitUntilIdle(kTimeout));
        const Bytes stored = readBytes(*pathForFileURLText(note->dataFilePath()));
        EXPECT_EQ(SXDragItemWindowModel::dragItemWindowModelWithData(stored)->coverImageData,
                  cover);
    }
}

// The first call fails and is logged. The second call and the unconditional
// updateCoverImageFromMovie must then neither log again nor put anything in the empty cover.
TEST_F(NoteWindowTest, AMovieWithoutAFrameKeepsTheLookAndIsLoggedOnce) {
    auto note = makeNote(kPostItNoteTypeVideo, "Video", true);
    note->dragItemWindowModel()->coverImageData.clear();
    const auto mov = *pathForFileURLText(*note->storage().movieFileURL());
    std::ofstream(mov, std::ios::trunc) << "not a movie at all";
    WarningCapture warnings;
    note->updateCoverImageFromMovieWhenMissing();
    ASSERT_TRUE(waitUntil([&] { return warnings.contains("no cover from"); }, kTimeout));
    note->updateCoverImageFromMovieWhenMissing();
    note->updateCoverImageFromMovie();
    // Gives a repeated attempt time to log before the lines are counted.
    waitKeepingLoop(0.5);
    EXPECT_EQ(warnings.count("no cover from"), 1u);
    EXPECT_TRUE(note->dragItemWindowModel()->coverImageData.empty());
}

// ---- Save as ----------------------------------------------------------------------------

struct SaveCase {
    const char* format;  // the pop-up's title key
    const char* extension;
    // The first bytes of a file in this format. They show that the content was really encoded that
    // way and not merely given the extension.
    std::string magic;
};

TEST_F(NoteWindowTest, SaveAsWritesTheChosenFormatInTheScreenshotFolder) {
    const fs::path shots = root / "Shots";
    fs::create_directories(shots);
    ASSERT_TRUE(PreferenceController::setSavingScreenshotFolderPath(shots.string()));
    const SaveCase cases[] = {
        {"MLS_PNGFormat", "png", "\x89PNG"},
        {"MLS_JPGFormat", "jpg", "\xFF\xD8\xFF"},
        {"MLS_GIFFormat", "gif", "GIF8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        auto note = makeNote(0, "Note");
        note->showWindow();
        note->onClickSaveImg();
        QFileDialog* panel = note->savePanel();
        ASSERT_TRUE(panel);
        ASSERT_FALSE(panel->selectedFiles().isEmpty());
        // Read before the format is changed, so the proposed name still ends in .png in every row.
        const QString proposed = QFileInfo(panel->selectedFiles().first()).fileName();
        EXPECT_TRUE(
            proposed.startsWith(QString::fromStdString(localized("MLS_ScreenShotFigure") + " ")))
            << proposed.toStdString();
        EXPECT_TRUE(proposed.endsWith(".png"));
        // The file dialog has combo boxes of its own, so the format pop-up is recognised by its
        // JPG entry.
        QComboBox* formats = nullptr;
        for (auto* box : panel->findChildren<QComboBox*>())
            if (box->findText(QString::fromStdString(localized("MLS_JPGFormat"))) >= 0)
                formats = box;
        ASSERT_TRUE(formats);
        formats->setCurrentIndex(formats->findText(QString::fromStdString(localized(c.format))));
        EXPECT_EQ(note->allowedFileType(), c.extension);
        // The name has no extension, because saving appends the one of the chosen format:
        // "saved-jpg" is written as "saved-jpg.jpg".
        const fs::path target = shots / (std::string("saved-") + c.extension);
        panel->selectFile(QString::fromStdString(target.string()));
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base still runs the file dialog's own version.
        static_cast<QDialog*>(panel)->accept();  // the dialog's OK
        const fs::path written = fs::path(target.string() + "." + c.extension);
        ASSERT_TRUE(fs::exists(written));
        EXPECT_EQ(head(written, c.magic.size()), c.magic);
        EXPECT_FALSE(imageWithData(readBytes(written)).isNull());
    }
    // A JPEG at factor 1.0 keeps the flat colour exactly enough to read back.
    const QImage image = imageWithData(readBytes(shots / "saved-jpg.jpg"));
    ASSERT_FALSE(image.isNull());
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    // JPEG rounds colours even at its best quality, so 0x33 may come back as anything from 48 to
    // 54.
    EXPECT_NEAR(c.red(), 0x33, 3);
    EXPECT_NEAR(c.blue(), 0xCC, 3);
}

TEST_F(NoteWindowTest, SaveAsWithoutAScreenshotFolderDoesNothingAndSaysSo) {
    // An empty path stands for no folder chosen. The panel must not open then, and the log gives
    // the reason.
    ASSERT_TRUE(PreferenceController::setSavingScreenshotFolderPath(std::string()));
    auto note = makeNote(0, "Note");
    WarningCapture warnings;
    note->onClickSaveImg();
    EXPECT_FALSE(note->savePanel());
    EXPECT_TRUE(warnings.contains("no screenshot folder"));
}

TEST_F(NoteWindowTest, AFailedSaveIsLoggedAndShown) {
    const fs::path shots = root / "Shots";
    fs::create_directories(shots);
    ASSERT_TRUE(PreferenceController::setSavingScreenshotFolderPath(shots.string()));
    auto note = makeNote(0, "Note");
    note->onClickSaveImg();
    ASSERT_TRUE(note->savePanel());
    WarningCapture warnings;
    // The folder "missing" is never created, so the panel accepts the name and the writing fails.
    note->savePanel()->selectFile(QString::fromStdString((root / "missing" / "x.png").string()));
    static_cast<QDialog*>(note->savePanel())->accept();
    EXPECT_TRUE(warnings.contains("was not saved"));
    ASSERT_FALSE(alerts->shown().empty());
    // The alert has to name the file, so that the user knows which one was not saved.
    EXPECT_NE(alerts->shown().back().messageText.find("x.png"), std::string::npos);
}

// ---- The payload -------------------------------------------------------------------------

TEST_F(NoteWindowTest, ThePayloadGrabsWhereThePointerWentDownMeasuredFromTheBottom) {
    // Views count y from the top, the payload from the bottom: the top left corner gives 0 and 1,
    // the bottom right one 1 and 0, and a point a quarter of the way down gives 0.75.
    auto note = makeNote(0, "Note");
    const QSize size = note->draggingImageView()->size();
    struct Grab {
        QPoint point;
        double x, y;
    };
    const Grab grabs[] = {
        {{0, 0}, 0, 1},
        {{size.width(), size.height()}, 1, 0},
        {{size.width() / 2, size.height() / 4}, 0.5, 0.75},
    };
    for (const auto& g : grabs) {
        note->draggingImageViewDidMouseDownWithPoint(g.point);
        const auto payload = note->curDragModel();
        // The tolerance covers whole pixels: for a height of 150, a quarter is 37, and 1 - 37 /
        // 150 is 0.753.
        EXPECT_NEAR(payload->xPositionRatio, g.x, 0.01);
        EXPECT_NEAR(payload->yPositionRatio, g.y, 0.01);
        EXPECT_EQ(payload->imageData, note->dragItemWindowModel()->coverImageData);
        // The folder is given even though this note has no movie.
        EXPECT_EQ(payload->movieFolderPath, noteFolder(*note).string());
    }
    // The payload reads back as a board would read it.
    Error error;
    // Goes through the archived bytes, the form in which a drag carries the payload, so a field
    // lost in storing would show here.
    auto read =
        VXCustomDragModel::customDragModelWithData(note->curDragModel()->archivedData(), &error);
    ASSERT_TRUE(read) << error.localizedDescription();
    EXPECT_FALSE(read->image().isNull());
}

TEST_F(NoteWindowTest, APictureDraggedOutIsNamedByTheTimeInTheCachesFolder) {
    auto note = makeNote(0, "Note");
    const fs::path caches = root / "caches";
    note->draggingImageView()->setCacheFolder(caches);
    const auto when = dateFromString("2024-03-05 14:07:09", "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(when);
    // The clock stands still, so both drags fall in the same second and ask for the same name; the
    // second gets "(1)" before its extension.
    FakeClock clock(*when);
    setDefaultClockForTesting(&clock);
    // Two drags within one second: the second file takes the next free name.
    std::vector<std::string> names;
    for (int drag = 0; drag < 2; ++drag) {
        const auto data = note->draggingImageView()->draggingMimeData();
        // Leaves the loop instead of using ASSERT, which would return while the default clock
        // still pointed at the local one. A missing file then shows in the comparison of the
        // names.
        if (!data || data->urls().size() != 1) break;
        const fs::path file = data->urls().front().toLocalFile().toStdString();
        EXPECT_EQ(file.parent_path(), caches);
        EXPECT_EQ(readBytes(file), note->dragItemWindowModel()->coverImageData);
        names.push_back(file.filename().string());
    }
    setDefaultClockForTesting(nullptr);
    EXPECT_EQ(names,
              (std::vector<std::string>{"2024-03-05-14-07-09.png", "2024-03-05-14-07-09(1).png"}));
}

}  // namespace
}  // namespace sx::test
