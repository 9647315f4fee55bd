// The undo stack: what a push records, when the stack announces its first
// memento, user steps and the bound of 21, and the undo image files (one per
// memento, gone with it, strict names, a folder that must be the user's own).

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/canvas/Undo/Memento.h"
#include "app/foundation/Extension/String+Additions.h"
#include "platform/NotificationCenter.h"
#include "tests/app/canvas/UndoTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace sx;
using namespace sx::test;
using Type = DrawingObjectType;

namespace {

// Drives one undo stack through the fixture: a test builds models, pushes them with
// doThingsWithState and then reads the result from count, stepCount, the mementos themselves and a
// listing of the undo folder. Going back runs through undoOnce, which appends what the completion
// received to undone and returns false when there is nothing to take back. Models that must be
// found again by an undo are put on the board first, because the stack's lookup searches the
// content layer by guid. SetUp points the shared image store at a folder of the test's own, so
// picture files can be counted there. The last test leaves the fixture aside and works on an image
// store of its own.
class UndoStack : public UndoFixture {
protected:
    // A rectangle shown on the board, as the objects of a page are.
    std::shared_ptr<ScreenWindowDrawingModel> shownRectangle(double x) {
        // The corners span 40 by 40: x = 10 gives (10, 200) and (50, 160).
        auto m = model(Type::Rectangle, {x, 200}, {x + 40, 160});
        show(m);
        return m;
    }
};

// ---- What a push records -------------------------------------------------------------

TEST_F(UndoStack, APushRecordsEveryFieldTheStateThePageAndSharesTheStrokes) {
    // The numbers set below differ from field to field, so a value copied into the wrong field
    // shows up as a mismatch. The angles are quarters, which binary floating point holds exactly,
    // so plain equality is enough for them.
    auto m = model(Type::Handwriting, {0, 300}, {400, 0});
    auto a = std::make_shared<StrokeModel>();
    a->strokePoints = {{1, 2}, {3, 4}};
    auto b = std::make_shared<StrokeModel>();
    b->strokePoints = {{5, 6}};
    // Stroke a is put in both lists; the lists hold shared pointers, so comparing them later
    // compares identity and not stroke contents.
    m->lastStrokeModels = {a};
    m->strokeModels = {a, b};
    m->initEdgePoints = {{1, 1}};
    m->lastEdgePoints = {{2, 2}, {3, 3}};
    m->lastCurrentAngle = 0.25;
    m->currentAngle = 0.5;
    m->thisAngle = 0.75;
    m->touchPointIndex = 3;
    m->lastLayerIndex = 4;
    m->curLayerIndex = 5;
    m->displayString = "now";
    m->lastDisplayString = "before";
    m->penSize = 6;
    m->penColor = 7;
    m->lastPenSize = 8;
    m->lastPenColor = 9;
    m->pageIndex = 10;
    m->displayStringFontSize = 11;

    // The page argument is 8 while the model's pageIndex is 10, which tells the two apart: pageId
    // has to come from the call and pageIndex from the model.
    undo->doThingsWithState(MementoState::StrokesChanged, m, /*continueUndo=*/true, kOtherPage);
    ASSERT_EQ(undo->count(), 1u);
    // The reference stays good only while the stack holds this memento, so this test must not
    // undo, clear or push past the bound before its last use of r.
    const Memento& r = *undo->mementos().back();
    EXPECT_EQ(r.state, MementoState::StrokesChanged);
    EXPECT_TRUE(r.continueUndoMemento) << "stored as given";
    EXPECT_EQ(r.pageId, kOtherPage);
    EXPECT_EQ(r.guid, m->guid);
    EXPECT_EQ(r.initEdgePoints, m->initEdgePoints);
    EXPECT_EQ(r.lastEdgePoints, m->lastEdgePoints);
    EXPECT_EQ(r.edgePoints, m->edgePoints);
    EXPECT_EQ(r.lastStrokeModels, m->lastStrokeModels) << "the same strokes, not copies";
    EXPECT_EQ(r.strokeModels, m->strokeModels) << "the same strokes, not copies";
    EXPECT_EQ(r.lastCurrentAngle, 0.25);
    EXPECT_EQ(r.currentAngle, 0.5);
    EXPECT_EQ(r.thisAngle, 0.75);
    EXPECT_EQ(r.drawingObjectType, Type::Handwriting);
    EXPECT_EQ(r.touchPointIndex, 3u);
    EXPECT_EQ(r.lastLayerIndex, 4u);
    EXPECT_EQ(r.curLayerIndex, 5u);
    EXPECT_EQ(r.displayString, "now");
    EXPECT_EQ(r.lastDisplayString, "before");
    EXPECT_EQ(r.penSize, 6);
    EXPECT_EQ(r.penColor, 7u);
    EXPECT_EQ(r.lastPenSize, 8);
    EXPECT_EQ(r.lastPenColor, 9u);
    EXPECT_EQ(r.pageIndex, 10u);
    EXPECT_EQ(r.displayStringFontSize, 11);
    EXPECT_TRUE(r.imageName.empty());

    // Later edits of the object leave the snapshot as it was.
    m->edgePoints.clear();
    // The model's list grows to three strokes while the memento keeps two: the list was copied,
    // even though the strokes in it are shared.
    m->strokeModels.push_back(std::make_shared<StrokeModel>());
    EXPECT_FALSE(r.edgePoints.empty());
    EXPECT_EQ(r.strokeModels.size(), 2u);

    // The model it gives back holds the same fields and strokes.
    const auto back = r.screenWindowDrawingModel();
    EXPECT_EQ(back->guid, m->guid);
    EXPECT_EQ(back->strokeModels, r.strokeModels);
    EXPECT_EQ(back->lastDisplayString, "before");
    EXPECT_EQ(back->curLayerIndex, 5u);
    EXPECT_EQ(back->displayStringFontSize, 11);

    const std::string description = r.description();
    EXPECT_NE(description.find("description"), std::string::npos) << description;
    // Pins the exact text, with six decimals and a line break before the comma: 0.25 must appear
    // as 0.250000.
    EXPECT_NE(description.find(", lastCurrentAngle:0.250000\n, currentAngle:0.500000\n, "
                               "thisAngle:0.750000"),
              std::string::npos)
        << description;
}

TEST_F(UndoStack, NothingIsRecordedWithoutAnObjectAndTheLogSaysSo) {
    // The capture has to exist before the push, or the warning would pass unseen.
    WarningCapture warnings;
    undo->doThingsWithState(MementoState::Added, nullptr, false, kShownPage);
    EXPECT_EQ(undo->count(), 0u);
    EXPECT_TRUE(warnings.contains("without an object was not recorded"));
}

// The observer reads the stack's count from inside the notification, so a recorded 0 proves that
// the post came before the memento was stored. A post made after storing would record 1.
TEST_F(UndoStack, OnlyThePushOntoAnEmptyStackIsAnnouncedBeforeTheMementoLands) {
    std::vector<size_t> countsAtPost;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        MementoController::kHasMementosNotification, [&](const Notification& n) {
            EXPECT_FALSE(n.object.has_value()) << "posted with no object";
            countsAtPost.push_back(undo->count());
        });
    auto m = shownRectangle(10);
    // Three pushes find 0, 1 and 2 mementos in place, and just the first of them may post.
    for (int i = 0; i < 3; ++i)
        undo->doThingsWithState(MementoState::MovedOrResized, m, false, kShownPage);
    EXPECT_EQ(countsAtPost, (std::vector<size_t>{0}));
    // Empties the stack through undo rather than clearMementos, so the second announcement also
    // shows that undoing down to nothing counts as empty.
    while (undoOnce()) {
    }
    undo->doThingsWithState(MementoState::MovedOrResized, m, false, kShownPage);
    EXPECT_EQ(countsAtPost, (std::vector<size_t>{0, 0})) << "empty again, announced again";
}

// ---- Steps and the bound --------------------------------------------------------------

TEST_F(UndoStack, TwentyFiveChangesLeaveTwentyOneUndosAndEachDropIsLogged) {
    auto m = shownRectangle(10);
    // With a picture on the model each push writes a file, which lets the file count below follow
    // the drops.
    m->contentImage = picture(8, 8, 1);
    WarningCapture warnings;
    // The continue flag alternates between true and false. If it joined pushes into steps,
    // stepCount would fall below count and the four drops would not be logged as one change each.
    for (int i = 0; i < 25; ++i)
        undo->doThingsWithState(MementoState::MovedOrResized, m, /*continueUndo=*/i % 2 == 0,
                                kShownPage);
    EXPECT_EQ(undo->count(), 21u);
    EXPECT_EQ(undo->stepCount(), 21u);
    // 25 pushes against a bound of 21 leave 4 drops, one warning for each.
    EXPECT_EQ(warnings.count("oldest undo step (1 change)"), 4u);
    EXPECT_EQ(undoFiles().size(), 21u) << "the dropped mementos' files went with them";
    int undos = 0;
    while (undoOnce()) {
        ++undos;
        // The continue flag chains nothing: every push was a step of its own.
        EXPECT_FALSE(undo->nextMementosIsAtomic());
    }
    EXPECT_EQ(undos, 21);
    EXPECT_FALSE(undo->canUndo());
}

// The bound counts steps, not mementos, so a large group may take the stack far beyond 21
// mementos. Dropping part of a group would leave an undo that restores half a change.
TEST_F(UndoStack, AGroupIsOneStepThatTheBoundDropsWholeNeverInPart) {
    std::vector<std::shared_ptr<ScreenWindowDrawingModel>> cleared;
    // The outer group stays open across the loop, so the 30 inner begin and end pairs close
    // nothing by themselves and all 30 mementos belong to one step.
    undo->beginGroup();
    for (int i = 0; i < 30; ++i) {
        cleared.push_back(model(Type::Rectangle, {double(i), 50}, {double(i) + 5, 40}));
        undo->beginGroup();  // nested: still the same step
        undo->doThingsWithState(MementoState::Removed, cleared.back(), true, kShownPage);
        undo->endGroup();
    }
    undo->endGroup();
    auto m = shownRectangle(10);
    for (int i = 0; i < 20; ++i)
        undo->doThingsWithState(MementoState::MovedOrResized, m, false, kShownPage);
    // One group and 20 single pushes make 21 steps, exactly at the bound, with 30 + 20 = 50
    // mementos.
    EXPECT_EQ(undo->stepCount(), 21u);
    EXPECT_EQ(undo->count(), 50u) << "the group is still all there";

    WarningCapture warnings;
    // The 22nd step pushes out the oldest one, which is the group: 50 + 1 - 30 = 21 mementos
    // remain, each a step of its own.
    undo->doThingsWithState(MementoState::MovedOrResized, m, false, kShownPage);
    EXPECT_EQ(undo->stepCount(), 21u);
    EXPECT_EQ(undo->count(), 21u) << "the group left whole";
    EXPECT_TRUE(warnings.contains("oldest undo step (30 changes)"));
    for (const auto& memento : undo->mementos()) EXPECT_NE(memento->state, MementoState::Removed);

    // An unbalanced end is reported and changes nothing.
    undo->endGroup();
    EXPECT_TRUE(warnings.contains("never begun"));
}

TEST_F(UndoStack, AClearedPageThenAStrokeComesBackOneStepAtATime) {
    // Five objects cleared as one step, then a stroke drawn: the first undo
    // takes back only the stroke, the next every cleared object.
    std::vector<std::shared_ptr<ScreenWindowDrawingModel>> objects;
    // Left edges at 10, 70, 130, 190 and 250 with a width of 40 keep the objects apart and within
    // the 400 wide board.
    for (int i = 0; i < 5; ++i) objects.push_back(shownRectangle(10 + 60 * i));
    const std::vector<std::string> before = shownGuids();
    ASSERT_EQ(before.size(), 5u);

    // Cleared from the top down, each recorded at its level.
    undo->beginGroup();
    // The test compares before it decrements, so the body sees 4 down to 0 and the unsigned
    // counter never wraps inside it.
    for (size_t level = before.size(); level-- > 0;) {
        const auto layer = layerWithGuid(before[level]);
        // The level must be written before the push, which copies it, and the layer removed after.
        // Going from the top down keeps the lower levels unchanged; the undo then runs in reverse,
        // level 0 first, so each insertion finds the layers below it already in place.
        layer->drawingModel()->curLayerIndex = level;
        undo->doThingsWithState(MementoState::Removed, layer->drawingModel(), true, kShownPage);
        layer->removeFromSuperlayer();
    }
    undo->endGroup();
    auto ink = model(Type::Handwriting, {0, 300}, {400, 0});
    show(ink);
    ASSERT_EQ(shownGuids(), (std::vector<std::string>{ink->guid}));
    // Has to come before the list grows: the undo below is expected to bring back the strokes as
    // they stood here, which is an empty list.
    ink->checkRecordStrokeModels();
    ink->strokeModels.push_back(std::make_shared<StrokeModel>());
    undo->doThingsWithState(MementoState::StrokesChanged, ink, false, kShownPage);

    undoStep();
    // One entry means that undoStep stopped after the stroke, since nextMementosIsAtomic did not
    // chain on into the group below it.
    ASSERT_EQ(undone.size(), 1u);
    EXPECT_EQ(undone[0].memento->state, MementoState::StrokesChanged);
    EXPECT_TRUE(ink->strokeModels.empty());
    EXPECT_EQ(shownGuids(), (std::vector<std::string>{ink->guid}));

    undoStep();
    // The second step adds the five removals to the one stroke change, giving six entries.
    EXPECT_EQ(undone.size(), 6u);
    EXPECT_FALSE(undo->canUndo());
    // The ink was alone at level 0. Five objects inserted at levels 0 to 4 push it up, so it ends
    // on top at level 5.
    std::vector<std::string> expected = before;
    expected.push_back(ink->guid);
    EXPECT_EQ(shownGuids(), expected) << "every object back at its own level";
}

// ---- Undo image files -------------------------------------------------------------------

TEST_F(UndoStack, EachMementoOfAnObjectWithAPictureHasAFileOfItsOwn) {
    auto withPicture = model(Type::Image, {10, 100}, {50, 60}, picture(40, 40, 1));
    auto without = model(Type::Rectangle, {10, 100}, {50, 60});
    // This push takes index 0 in the stack, which is why the loop over the picture mementos starts
    // at 1 and pairs memento i with picture i - 1.
    undo->doThingsWithState(MementoState::MovedOrResized, without, false, kShownPage);
    EXPECT_TRUE(undoFiles().empty()) << "no picture, no file";
    EXPECT_TRUE(undo->mementos().back()->imageName.empty());

    std::vector<QImage> pictures;
    for (int seed = 1; seed <= 3; ++seed) {
        pictures.push_back(picture(40, 40, seed));
        // The same model carries a new picture for each push. A file named after the object would
        // be overwritten, and the earlier mementos would then restore the last picture.
        withPicture->contentImage = pictures.back();
        undo->doThingsWithState(MementoState::MovedOrResized, withPicture, false, kShownPage);
    }
    const std::set<std::string> files = undoFiles();
    EXPECT_EQ(files.size(), 3u) << "one file per memento, even of one object";
    for (size_t i = 1; i < undo->count(); ++i) {
        const Memento& m = *undo->mementos()[i];
        EXPECT_TRUE(files.count(m.imageName)) << m.imageName;
        EXPECT_TRUE(UndoImageStore::isImageName(m.imageName)) << m.imageName;
        // The first 36 characters are the length of a UUID in text form; the extension follows.
        EXPECT_TRUE(isStrictGuid(m.imageName.substr(0, 36))) << m.imageName;
        EXPECT_TRUE(samePicture(m.screenWindowDrawingModel()->contentImage, pictures[i - 1]))
            << "each memento restores its own picture";
    }
    // Masking with perms::all leaves out the set-id and sticky bits, so just the read, write and
    // search bits are compared: all three for the owner, none for group and others.
    EXPECT_EQ(std::filesystem::status(undoFolder()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST_F(UndoStack, AFileLeavesTheFolderWithItsMemento) {
    struct Case {
        const char* way;
        std::function<void()> leave;  // takes the oldest memento off the stack
        // Files expected after leave has run, starting from two.
        size_t left;
    };
    // The lambdas capture this and so act on whichever stack the loop has just made. For the
    // bound, kMaxSteps - 1 pushes without a picture on top of the two with one are one step too
    // many, so one picture memento drops and one file stays.
    const std::vector<Case> cases = {
        {"undone", [this] { ASSERT_TRUE(undoOnce()); }, 1},
        {"dropped by the bound",
         [this] {
             auto plain = model(Type::Rectangle, {0, 10}, {10, 0});
             for (size_t i = 0; i < MementoController::kMaxSteps - 1; ++i)
                 undo->doThingsWithState(MementoState::MovedOrResized, plain, false, kShownPage);
         },
         1},
        {"cleared", [this] { undo->clearMementos(); }, 0},
        {"with the stack", [this] { undo.reset(); }, 0},
    };
    for (const Case& c : cases) {
        // A new stack for each case, since the last way of leaving destroys it.
        undo = std::make_unique<MementoController>(service);
        // Nothing is put on the board in this test, so the lookup answers null; the undo still has
        // to succeed and let its file go.
        undo->setReturnCommonShapeLayerCompletion([](const std::string&) { return nullptr; });
        auto m = model(Type::Image, {10, 100}, {50, 60}, picture(20, 20, 3));
        undo->doThingsWithState(MementoState::MovedOrResized, m, false, kShownPage);
        undo->doThingsWithState(MementoState::MovedOrResized, m, false, kShownPage);
        ASSERT_EQ(undoFiles().size(), 2u) << c.way;
        c.leave();
        EXPECT_EQ(undoFiles().size(), c.left) << c.way;
        // After the last case there is no stack left to clear.
        if (undo) undo->clearMementos();
        EXPECT_TRUE(undoFiles().empty()) << c.way;
    }
}

// SetUp has only named the folder, so these files can be planted before the first picture is
// stored. One has a valid image name and one does not, and both must go: the sweep does not pick
// by name.
TEST_F(UndoStack, OpeningTheFolderRemovesWhatAnEarlierRunLeft) {
    std::filesystem::create_directories(undoFolder());
    const std::string leftover = GUID() + ".png";
    writeFile(undoFolder() / leftover, "old picture");
    writeFile(undoFolder() / "notes.txt", "not ours either");
    auto m = model(Type::Image, {10, 100}, {50, 60}, picture(20, 20, 4));
    undo->doThingsWithState(MementoState::MovedOrResized, m, false, kShownPage);
    EXPECT_EQ(undoFiles(), (std::set<std::string>{undo->mementos().back()->imageName}));
}

TEST_F(UndoStack, ALinkPlantedAsTheFolderIsRefusedAndTheChangeStillRecorded) {
    const std::filesystem::path elsewhere = root() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    // The link is placed before the first push and leads to an existing directory, so a check that
    // follows links would take it for an ordinary folder.
    std::filesystem::create_directory_symlink(elsewhere, undoFolder());
    WarningCapture warnings;
    auto m = model(Type::Image, {10, 100}, {50, 60}, picture(20, 20, 5));
    undo->doThingsWithState(MementoState::MovedOrResized, m, false, kShownPage);
    // Losing the picture must not lose the step: the memento is kept with an empty imageName.
    ASSERT_EQ(undo->count(), 1u) << "recorded without its picture";
    EXPECT_TRUE(undo->mementos().back()->imageName.empty());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "nothing written through the link";
    EXPECT_TRUE(warnings.contains("UndoImageStore: no folder to keep the picture of an undo step"))
        << (warnings.lines().empty() ? "" : warnings.lines().front());
    EXPECT_TRUE(warnings.contains("symbolic link"));
}

TEST(UndoImageStore, OnlyStrictUuidNamesAreReadOrRemoved) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The subfolder does not exist yet; the first write has to make it.
    const std::filesystem::path folder = std::filesystem::path(temp.path().toStdString()) / "U";
    UndoImageStore store(folder);
    const std::optional<std::string> written = store.writeImage(picture(10, 10, 6));
    ASSERT_TRUE(written);
    EXPECT_TRUE(UndoImageStore::isImageName(*written));
    EXPECT_TRUE(samePicture(store.readImage(*written), picture(10, 10, 6)));
    EXPECT_FALSE(store.writeImage(QImage())) << "no picture, no file";

    const std::string guid = written->substr(0, 36);
    std::string upper = guid;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Each name departs from the accepted form in its own way: a path in front, upper case, no
    // extension, a doubled or different extension, no UUID, nothing at all, and braces.
    for (const std::string& name :
         {std::string("../") + *written, upper + ".png", guid, guid + ".png.png", guid + ".jpg",
          std::string(".png"), std::string(), "{" + guid + "}.png"}) {
        WarningCapture warnings;
        EXPECT_FALSE(UndoImageStore::isImageName(name)) << name;
        EXPECT_TRUE(store.readImage(name).isNull()) << name;
        EXPECT_TRUE(warnings.contains("names no picture of an undo step")) << name;
    }
    // A planted file under a refused name stays where it is.
    writeFile(folder / (guid + ".png.png"), "x");
    // The name is refused before it reaches the disk, so removeImage leaves the file although it
    // exists under exactly that name.
    store.removeImage(guid + ".png.png");
    EXPECT_TRUE(std::filesystem::exists(folder / (guid + ".png.png")));

    // A file that cannot be read restores no picture, and says so.
    writeFile(folder / (GUID() + ".png"), "not a picture");
    // The name of the unreadable file was generated in place, so the loop finds it by passing over
    // the good picture and the refused name.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == *written || !UndoImageStore::isImageName(name)) continue;
        WarningCapture warnings;
        EXPECT_TRUE(store.readImage(name).isNull());
        EXPECT_TRUE(warnings.contains("holds no picture"));
    }
    // Unlike removeImage, this also takes the file under the refused name. The folder itself has
    // to remain, as is_empty throws for a path that does not exist.
    store.removeAll();
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
