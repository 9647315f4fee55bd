// A post-it note dropped on a board window, offscreen: what each board makes
// of it, and every payload the board refuses or ignores.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include <memory>

#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

// Drops encoded notes on board windows without a real display and checks the objects, colours,
// frames, alerts and warnings that result. Two builders make strokes and notes, and a note's
// archived bytes travel as the mime data of synthetic drag events sent straight to the board's
// content view. The fixture fixes the screen at 1440 by 900, which the expected frames depend on,
// and replaces the alert presenter so that refusals can be counted. Accepted notes are read back
// from the view model's layers. Settings, screens and presenter are process-wide, so they are set
// before each test and put back after it.
std::shared_ptr<StrokeModel> boardStroke(std::vector<Point> points, uint64_t color) {
    auto s = std::make_shared<StrokeModel>();
    s->strokePoints = std::move(points);
    s->penColor = color;
    s->penSize = 1;
    s->smoothDraw = false;  // as notes collect them from the writing board
    return s;
}

// Builds a note around a plain 60 by 40 picture, a size the picture test relies on. With an empty
// list the stroke data is left unset, which is how the tests get a note that holds only a picture.
VXCustomDragModel noteWith(const StrokeModelList& strokes) {
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 220, 90));
    VXCustomDragModel note;
    note.imageData = pngRepresentation(image);
    if (!strokes.empty())
        note.strokePointData = VXCustomDragModel::strokePointDataForStrokeModels(strokes);
    note.xPositionRatio = 0.5;
    note.yPositionRatio = 0.5;
    return note;
}

// Counts the notes the board reports, so a test can tell a single report from none or a repeat.
class Receiver : public ScreenWindowControllerDelegate {
public:
    void screenWindowControllerReceivePostItNote(ScreenWindowController&) override { ++notes; }
    int notes = 0;
};

class BoardNoteDrop : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        ASSERT_TRUE(folders.isValid());
        // The undo images go into a subfolder of the temporary folder, beside the working folder
        // and not inside it.
        UndoImageStore::shared().setFolder(folders.filePath("undo").toStdString());
        ScreenInfo s;
        s.name = "test";
        // One screen with its origin at (0, 0) and nothing reserved at its edges, so board points
        // and expected rectangles can be worked out by hand.
        s.frame = s.visibleFrame = Rect(0, 0, 1440, 900);
        s.depth = 24;
        s.primary = true;
        Screens::shared().setScreensForTesting({s});
        presenter = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(presenter);
        ASSERT_TRUE(QDir().mkpath(working));
    }
    void TearDown() override {
        // Alerts still open get up to two seconds to finish while the scripted presenter is in
        // place. Removing it first would leave them to whatever presenter comes next.
        waitUntil([] { return AlertController::sharedController().alerts().empty(); }, 2);
        AlertController::setPresenterForTesting(nullptr);
        Screens::shared().clearScreensForTesting();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // The note let go at (100, 100) from the window's top-left corner: board
    // point (100, 800) on a board 900 high.
    void drop(ScreenWindowController& board, const Bytes& payload) {
        // Lives on the stack, which is enough because sendEvent delivers both events before it
        // returns.
        QMimeData data;
        data.setData(
            VXCustomDragModel::kPasteboardType,
            QByteArray(reinterpret_cast<const char*>(payload.data()), qsizetype(payload.size())));
        // A drag enters before it drops, and the board gets the events in that order, both with
        // the same data and position.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(board.window()->contentView(), &enter);
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(board.window()->contentView(), &event);
    }

    // A folder of the working folder, holding a movie when asked.
    std::string noteFolder(const QString& name, bool movie) {
        const QString folder = working + "/" + name;
        QDir().mkpath(folder);
        // Opening the file for writing creates it, and it stays empty: the movie only has to exist
        // under this name, not play.
        if (movie) {
            QFile f(folder + "/record.mp4");
            f.open(QIODevice::WriteOnly);
        }
        return folder.toStdString();
    }

    // Lists the object kinds in layer order, so one comparison checks how many objects there are,
    // what they are and how they are stacked.
    std::vector<DrawingObjectType> kinds(ScreenWindowController& board) {
        std::vector<DrawingObjectType> out;
        for (const auto& l : board.screenWindowViewModel().commonShapeLayers)
            out.push_back(l->drawingModel()->drawingObjectType);
        return out;
    }

    // Members are initialized in the order of declaration. The environment variable and the
    // working path are both built from this folder, so it must stay above them.
    QTemporaryDir folders;
    // Set while the fixture is constructed, before SetUp or a test body can create a board that
    // looks up its data folder.
    ScopedEnv dataHome{"XDG_DATA_HOME", folders.path().toStdString()};
    const QString working = folders.path() + "/ScribbixDocuments";
    std::shared_ptr<ScriptedAlertPresenter> presenter;
};

TEST_F(BoardNoteDrop, EachBoardInksNotesAsItShould) {
    // The order matters: nothing resets the note colour between cases, so the one for an unset
    // colour has to come first. Each later case stores its own colour before its board is made.
    const struct {
        const char* name;
        uint64_t boardKind;
        uint64_t postItColor;  // 0: the setting left at its default
        std::vector<uint64_t> want;
    } cases[] = {
        {"whiteboard, no setting: own colours", ScreenWindowController::kWhiteboard, 0, {5, 7}},
        {"whiteboard, the default: own colours", ScreenWindowController::kWhiteboard, 23, {5, 7}},
        {"blackboard, whatever the setting", ScreenWindowController::kBlackboard, 4, {19, 19}},
        {"whiteboard, a colour set", ScreenWindowController::kWhiteboard, 4, {4, 4}},
        {"discussion board", ScreenWindowController::kDiscussionBoard, 9, {9, 9}},
    };
    // The strokes carry different colours, 5 and 7, so keeping each stroke's own colour gives a
    // different result from inking both alike.
    const Bytes payload = noteWith({boardStroke({{0, 0}, {21000, 14800}}, 5),
                                    boardStroke({{42000, 29600}, {100, 100}}, 7)})
                              .archivedData();
    for (const auto& c : cases) {
        if (c.postItColor) {
            ASSERT_TRUE(PreferenceController::setPostItNotePenColor(c.postItColor));
        }
        std::unique_ptr<ScreenWindowController> board;
        if (c.boardKind == ScreenWindowController::kBlackboard)
            board = std::make_unique<BlackboardScreenWindowController>();
        else if (c.boardKind == ScreenWindowController::kWhiteboard)
            board = std::make_unique<WhiteboardScreenWindowController>();
        else
            board = std::make_unique<DiscussionBoardWindowController>();
        Receiver receiver;
        board->setDelegate(&receiver);
        drop(*board, payload);
        ASSERT_EQ(kinds(*board), (std::vector{DrawingObjectType::NoteInk})) << c.name;
        // The frame expected below works out like this: half the board is 720 by 450, and 10 more
        // on each side makes 740 by 470. Centred on (100, 800) it would start at x = 100 - 370 =
        // -270 and end at y = 800 + 235 = 1035. Moved onto the board, x becomes 0 and y becomes
        // 900 - 470 = 430.
        const auto& model = *board->screenWindowViewModel().commonShapeLayers[0]->drawingModel();
        std::vector<uint64_t> colors;
        for (const auto& s : model.strokeModels) colors.push_back(s->penColor);
        EXPECT_EQ(colors, c.want) << c.name;
        EXPECT_EQ(receiver.notes, 1) << c.name;
        // Strokes over the whole board mapped onto half of 1440 by 900,
        // 10 in on every side, centred on the drop point (100, 800) and
        // moved onto the board.
        EXPECT_EQ(model.coverFrameBetweenPoins(), Rect(0, 430, 740, 470))
            << c.name << ": " << toString(model.coverFrameBetweenPoins());
        // The receiver is declared after the board and so is destroyed before it. Clearing the
        // delegate keeps the board from holding a pointer to a dead object.
        board->setDelegate(nullptr);
    }
    EXPECT_TRUE(presenter->shown().empty());
}

TEST_F(BoardNoteDrop, ANoteWithoutStrokesBecomesAPicture) {
    WhiteboardScreenWindowController board;
    drop(board, noteWith({}).archivedData());
    ASSERT_EQ(kinds(board), (std::vector{DrawingObjectType::Image}));
    // The picture keeps its size of 60 by 40 and is centred on the drop point (100, 800): x = 100
    // - 30 = 70 and y = 800 - 20 = 780.
    EXPECT_EQ(board.screenWindowViewModel()
                  .commonShapeLayers[0]
                  ->drawingModel()
                  ->coverFrameBetweenPoins(),
              Rect(70, 780, 60, 40));
}

TEST_F(BoardNoteDrop, RefusedAndIgnoredNotesLeaveTheBoardAsItWas) {
    const std::string refusal = localized("MLS_NotSupportControlAction");
    // This note does have strokes, so the case shows that strokes without a picture are ignored
    // silently rather than refused.
    VXCustomDragModel noPicture = noteWith({boardStroke({{0, 0}, {10, 10}}, 5)});
    noPicture.imageData.clear();
    // The picture is garbage: a video note is refused before it is looked at.
    VXCustomDragModel video = noteWith({});
    video.imageData = {'n', 'o', 't', ' ', 'P', 'N', 'G'};
    // The folder really holds a movie. The case expects an alert but no warning, so a complaint
    // about the broken picture would fail it.
    video.movieFolderPath = noteFolder("video-note", true);
    VXCustomDragModel farStrokes = noteWith({boardStroke({{0, 0}, {5e6, 10}}, 5)});
    VXCustomDragModel badPicture = noteWith({});
    badPicture.imageData = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
    const struct {
        const char* name;
        Bytes payload;
        bool alert;
        std::string logged;  // a warning holding this, empty for none
    } cases[] = {
        {"no picture: nothing happens", noPicture.archivedData(), false, ""},
        {"a video note", video.archivedData(), true, ""},
        {"strokes far off the board", farStrokes.archivedData(), true, "far outside the board"},
        {"a picture that does not decode", badPicture.archivedData(), true, "picture"},
        {"not a note at all", Bytes{'x'}, true, "refused"},
    };
    // One board serves every case, so an object wrongly left by one payload also fails the cases
    // after it.
    WhiteboardScreenWindowController board;
    // A running total, because the presenter keeps what it has shown. It ends at 4: the first case
    // raises no alert and the other four raise one each.
    size_t alerts = 0;
    for (const auto& c : cases) {
        // Created inside the loop so that each case sees only its own warnings.
        WarningCapture warnings;
        drop(board, c.payload);
        if (c.alert) ++alerts;
        ASSERT_TRUE(waitUntil([&] { return presenter->shown().size() == alerts; }, 5)) << c.name;
        EXPECT_TRUE(board.screenWindowViewModel().commonShapeLayers.empty()) << c.name;
        if (c.logged.empty()) {
            EXPECT_TRUE(warnings.lines().empty()) << c.name;
        } else {
            EXPECT_TRUE(warnings.contains(c.logged)) << c.name;
        }
    }
    // Whatever the reason for the refusal, the user reads the same message; the details appear
    // only in the log.
    EXPECT_EQ(presenter->shownMessages(), std::vector<std::string>(alerts, refusal));
}

TEST_F(BoardNoteDrop, AMovieOutsideTheWorkingFolderIsNotTheNotesAndIsNotLookedFor) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // The movie exists in this folder, so the note becomes a picture because of where the folder
    // is, not because nothing was found there.
    QFile movie(elsewhere.filePath("record.mov"));
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    movie.close();
    VXCustomDragModel note = noteWith({});
    note.movieFolderPath = elsewhere.path().toStdString();
    WhiteboardScreenWindowController board;
    WarningCapture warnings;
    drop(board, note.archivedData());
    // Unlike a video note in the working folder, this one isn't refused: its picture is placed,
    // and a warning takes the place of an alert.
    EXPECT_EQ(kinds(board), (std::vector{DrawingObjectType::Image}));
    EXPECT_TRUE(warnings.contains("is not a folder of the working folder"));
    EXPECT_TRUE(presenter->shown().empty());

    // The same note in its own folder of the working folder holds no movie.
    note.movieFolderPath = noteFolder("picture-note", false);
    drop(board, note.archivedData());
    // The second drop adds to the first, so two pictures are expected. An existing folder without
    // a movie doesn't make the note a video note.
    EXPECT_EQ(kinds(board), (std::vector{DrawingObjectType::Image, DrawingObjectType::Image}));
}

}  // namespace
}  // namespace sx::test
