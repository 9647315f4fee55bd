// Undo restores: on the page on show, each state through the drawing
// commands (objects removed and shown again, outlines, rotation, z-order,
// text through the text hooks, strokes, pens, note ink rendered again); on
// another page, through that page's model list alone; and undos that cannot
// restore, which still take their memento off the stack.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/canvas/Layers/SXHandwritingShaperLayer.h"
#include "app/canvas/Layers/SXImageInkShapeLayer.h"
#include "app/canvas/Layers/SXRectangleShapeLayer.h"
#include "app/canvas/Undo/DrawCommand.h"
#include "app/canvas/Undo/DrawCommandController.h"
#include "app/foundation/Extension/String+Additions.h"
#include "tests/app/canvas/UndoTestSupport.h"

using namespace sx;
using namespace sx::test;
using Type = DrawingObjectType;
using Points = std::vector<Point>;
using ModelPtr = std::shared_ptr<ScreenWindowDrawingModel>;

namespace {

// A text layer stand-in: it records what the text hooks are told.
class TextProbe : public SXRectangleShapeLayer {
public:
    // The factory given to Originator returns the base type, and the text test casts back to reach
    // what was recorded. The layer sets no path and strokes nothing, for only the hook calls
    // matter.
    static std::shared_ptr<SXCommonShapeLayer> make(const ModelPtr& model) {
        auto layer = std::make_shared<TextProbe>();
        layer->setUpShape(model, {.setsPath = false, .strokes = false, .roundCaps = false});
        return layer;
    }
    // Texts are kept in order, so back() is the last one shown and the whole list tells how often
    // the hook was called.
    void setContentText(const std::string& text) override { texts.push_back(text); }
    void updateFontSizeByFrame() override { ++fontFits; }

    std::vector<std::string> texts;
    int fontFits = 0;
};

void run(const std::shared_ptr<DrawCommand>& command) {
    DrawCommandController::sharedCommadController().saveAndRunCommand(command);
}

// Red by default, which differs from the blue that the fixture's models start with; an eraser is
// made by setting isErase afterwards.
std::shared_ptr<StrokeModel> stroke(const Points& points, uint64_t color = kUndoRed,
                                    double width = 3) {
    auto s = std::make_shared<StrokeModel>();
    s->strokePoints = points;
    s->penColor = color;
    s->penSize = width;
    return s;
}

// The size check must be fatal, since the loop indexes both lists by the length of actual. A fatal
// failure leaves this helper only, and the test runs on.
void expectNear(const Points& actual, const Points& expected, double tolerance,
                const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << what << " point " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << what << " point " << i;
    }
}

// The layer's frame in the content layer, to whole points.
Rect frameOf(const SXCommonShapeLayer& layer) {
    // The four values are rounded one by one, so a frame that is off by a small fraction still
    // equals a Rect written in whole numbers.
    const Rect f = layer.frame();
    return Rect(std::round(f.minX()), std::round(f.minY()), std::round(f.width()),
                std::round(f.height()));
}

using UndoOnShownPage = UndoFixture;
using UndoOnOtherPage = UndoFixture;

// ---- The page on show ---------------------------------------------------------------

TEST_F(UndoOnShownPage, AnAddedObjectGoesAndARemovedOneComesBackAtItsLevel) {
    auto below = model(Type::Rectangle, {10, 200}, {50, 160});
    auto picture1 = model(Type::Image, {60, 200}, {100, 170}, picture(40, 30, 1));
    auto above = model(Type::Circle, {110, 200}, {150, 160});
    // Levels count from 0 at the bottom and match the order in which the objects are shown. The
    // undo of a removal goes by this level: 1 puts the picture back between the other two.
    below->curLayerIndex = 0;
    picture1->curLayerIndex = 1;
    above->curLayerIndex = 2;
    for (const auto& m : {below, picture1, above}) show(m);
    ASSERT_EQ(shownGuids(), (std::vector<std::string>{below->guid, picture1->guid, above->guid}));

    // Removed: shown again between the two, with its own picture.
    undo->doThingsWithState(MementoState::Removed, picture1, false, kShownPage);
    // The push comes before the removal, while the object and its picture are still there to be
    // recorded.
    layerWithGuid(picture1->guid)->removeFromSuperlayer();
    picture1->contentImage = QImage();  // the snapshot's file is what counts
    ASSERT_TRUE(undoOnce());
    EXPECT_EQ(shownGuids(), (std::vector<std::string>{below->guid, picture1->guid, above->guid}));
    const auto back = layerWithGuid(picture1->guid);
    ASSERT_TRUE(back);
    EXPECT_EQ(undone.back().layer, back) << "the completion gets the layer shown again";
    // The layer comes back with a new model, so whoever held the removed object's model must not
    // expect it to follow the page; the lookups here go by guid instead.
    EXPECT_NE(back->drawingModel(), picture1) << "a model of its own, made from the snapshot";
    EXPECT_TRUE(samePicture(back->contents(), picture(40, 30, 1)));
    EXPECT_EQ(back->superContentView(), board.get());

    // A picture object parked in the picture cache has no undo file; it
    // comes back with the cached picture.
    auto parked = model(Type::Image, {160, 200}, {200, 170}, picture(40, 30, 2));
    parked->imageToLocal();
    ASSERT_TRUE(parked->contentImage.isNull());
    // This object was never shown, so the layer found after the undo can have come only from the
    // undo.
    undo->doThingsWithState(MementoState::Removed, parked, false, kShownPage);
    EXPECT_TRUE(undo->mementos().back()->imageName.empty());
    ASSERT_TRUE(undoOnce());
    ASSERT_TRUE(layerWithGuid(parked->guid));
    EXPECT_TRUE(samePicture(layerWithGuid(parked->guid)->contents(), picture(40, 30, 2)));

    // Added: taken away again.
    undo->doThingsWithState(MementoState::Added, above, false, kShownPage);
    // Held so that the completion's layer can still be compared once it is off the page and no
    // longer found by guid.
    const auto aboveLayer = layerWithGuid(above->guid);
    ASSERT_TRUE(undoOnce());
    EXPECT_FALSE(layerWithGuid(above->guid));
    EXPECT_EQ(undone.back().layer, aboveLayer);
    EXPECT_EQ(undone.size(), 3u);
}

TEST_F(UndoOnShownPage, OutlineRotationAndPenGoBackToWhatTheyWere) {
    const Points outline{{100, 100}, {180, 100}, {180, 160}, {100, 160}};
    struct Case {
        const char* name;
        MementoState state;
        // Plays the canvas: it fills the fields that hold the earlier state and then alters the
        // model and its layer. It runs before the push, so that the snapshot takes both states;
        // check runs after the undo.
        std::function<void(SXCommonShapeLayer&, ScreenWindowDrawingModel&)> change;
        std::function<void(SXCommonShapeLayer&, ScreenWindowDrawingModel&)> check;
    };
    const std::vector<Case> cases = {
        {"moved", MementoState::MovedOrResized,
         [](SXCommonShapeLayer& layer, ScreenWindowDrawingModel& m) {
             // Keeps the outline from before the move as the one to go back to. The corner at
             // (100, 100) then goes to (150, 70), and the undo must bring it home.
             m.recordCurEdgePoints();
             m.updateEdgePointsForDx(50, -30);
             layer.redraw();
         },
         [&](SXCommonShapeLayer& layer, ScreenWindowDrawingModel& m) {
             EXPECT_EQ(m.edgePoints, outline);
             EXPECT_EQ(frameOf(layer), Rect(100, 100, 80, 60));
         }},
        {"rotated", MementoState::Rotated,
         [](SXCommonShapeLayer& layer, ScreenWindowDrawingModel& m) {
             // The undo goes back to lastCurrentAngle, so the old angle is kept before the turn.
             // The command then works out the new one from the old and thisAngle: 0 + 0.6.
             m.lastCurrentAngle = m.currentAngle;
             m.thisAngle = 0.6;
             auto rotate = RotateCommand::commadForCommonShapeLayer(
                 std::static_pointer_cast<SXCommonShapeLayer>(layer.shared_from_this()));
             run(rotate);
             ASSERT_NEAR(m.currentAngle, 0.6, 1e-6);
         },
         [&](SXCommonShapeLayer& layer, ScreenWindowDrawingModel& m) {
             EXPECT_NEAR(layer.rotation(), 0, 1e-6);
             EXPECT_NEAR(m.currentAngle, 0, 1e-6);
             // Unlike the moved outline these points cannot be compared exactly: turning there and
             // back leaves small rounding errors.
             expectNear(m.edgePoints, outline, 1e-3, "read back from the handles");
         }},
        {"recoloured", MementoState::ColorOrWidthChanged,
         [](SXCommonShapeLayer& layer, ScreenWindowDrawingModel& m) {
             // The layer holds a line width and colour of its own beside the model's pen, so both
             // are changed here and both are checked after the undo.
             m.lastPenSize = m.penSize;
             m.lastPenColor = m.penColor;
             m.penSize = 9;
             m.penColor = kUndoRed;
             layer.setLineWidth(9);
             layer.setStrokeColor(Qt::red);
         },
         [](SXCommonShapeLayer& layer, ScreenWindowDrawingModel& m) {
             EXPECT_EQ(m.penSize, 3);
             EXPECT_EQ(m.penColor, kUndoBlue);
             EXPECT_EQ(layer.lineWidth(), 3);
             EXPECT_EQ(layer.strokeColor(), QColor("#1C6A9D"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = model(Type::Rectangle, {100, 160}, {180, 100});
        // Two opposite corners give four outline points in this order, starting at the smallest x
        // and y. Whole outlines are compared, so the order counts.
        ASSERT_EQ(m->edgePoints, outline);
        auto layer = show(m);
        ASSERT_TRUE(layer);
        c.change(*layer, *m);
        undo->doThingsWithState(c.state, m, false, kShownPage);
        ASSERT_TRUE(undoOnce());
        EXPECT_EQ(undone.back().layer, layer);
        c.check(*layer, *m);
        // The undone object is still on the page, so it is cleared away for the next case.
        layer->removeFromSuperlayer();
    }
}

TEST_F(UndoOnShownPage, ReOrderingMovesALayerAndItsUndoMovesItBack) {
    struct Case {
        size_t layer;       // which of A B C D moves
        std::string title;  // the object menu's item; empty: to the model's level
        uint64_t level;     // the model's level for a move without title
        std::string order;  // after the move, bottom first
    };
    // A level counts places once the moved layer is out. With A out, BCD is left: level 2 gives
    // BCAD, and level 99 is past the end, so A lands on top. The rows with a known title carry
    // level 0, which must not be heeded: B to the top gives ACDB, not BACD.
    const std::vector<Case> cases = {
        {1, localized("MLS_MoveToTop"), 0, "ACDB"},
        {2, localized("MLS_MoveToBottom"), 0, "CABD"},
        {1, localized("MLS_MoveUpOneLevel"), 0, "ACBD"},
        {3, localized("MLS_MoveUpOneLevel"), 0, "ABCD"},  // the top stays on top
        {2, localized("MLS_MoveDownOneLevel"), 0, "ACBD"},
        {0, localized("MLS_MoveDownOneLevel"), 0, "ABCD"},  // the bottom stays at 0
        {0, "", 2, "BCAD"},
        {0, "", 99, "BCDA"},
        {1, "Another title", 0, "BACD"},  // an unknown title moves to the model's level
    };
    ASSERT_NE(localized("MLS_MoveToTop"), "MLS_MoveToTop") << "the strings table was not found";
    for (const Case& c : cases) {
        content->removeAllSublayers();
        std::vector<std::shared_ptr<SXCommonShapeLayer>> layers;
        std::string names = "ABCD";
        for (size_t i = 0; i < 4; ++i) {
            auto m = model(Type::Rectangle, {10.0 + 50 * i, 100}, {50.0 + 50 * i, 60});
            m->curLayerIndex = i;
            // The letter travels with the model, so order() can read the stacking straight off the
            // sublayers, bottom first.
            m->displayString = std::string(1, names[i]);
            layers.push_back(show(m));
        }
        auto order = [&] {
            std::string out;
            for (const LayerPtr& l : content->sublayers())
                out +=
                    std::dynamic_pointer_cast<SXCommonShapeLayer>(l)->drawingModel()->displayString;
            return out;
        };
        ASSERT_EQ(order(), "ABCD");
        const auto& moved = layers[c.layer];
        // lastLayerIndex is where the undo sends the layer; curLayerIndex is what the command goes
        // by when the title names no known move.
        moved->drawingModel()->lastLayerIndex = c.layer;
        moved->drawingModel()->curLayerIndex = c.level;
        auto command = ReOrderCommand::commadForCommonShapeLayer(moved);
        command->actionTitle = c.title;
        run(command);
        EXPECT_EQ(order(), c.order) << names[c.layer] << " " << c.title << " " << c.level;

        undo->doThingsWithState(MementoState::ReOrdered, moved->drawingModel(), false, kShownPage);
        ASSERT_TRUE(undoOnce());
        // The way back counts places the same way: from ACDB, B is taken out and put in at 1,
        // which gives ABCD. Rows where nothing moved must come through an undo unchanged too.
        EXPECT_EQ(order(), "ABCD") << "undone: " << names[c.layer] << " " << c.title;
    }
}

TEST_F(UndoOnShownPage, TextReachesTheTextHooks) {
    // The factory is static, so it serves Originator calls until another is set; further down an
    // empty one takes it away.
    Originator::setTextLayerFactory(&TextProbe::make);
    auto text = model(Type::Text, {20, 200}, {220, 150});
    text->displayString = text->lastDisplayString = "first";
    std::vector<int> flags;
    std::shared_ptr<SXCommonShapeLayer> shown;
    Originator::doForAddForScreenModel(
        text, QImage(), board.get(), service,
        [&](int flag, const std::shared_ptr<SXCommonShapeLayer>& layer) {
            flags.push_back(flag);
            shown = layer;
        });
    auto probe = std::dynamic_pointer_cast<TextProbe>(shown);
    ASSERT_TRUE(probe);
    // The completion is called twice, with 0 and then 1; shown keeps the layer from the last call.
    EXPECT_EQ(flags, (std::vector<int>{0, 1}));
    EXPECT_EQ(probe->superlayer(), content);
    EXPECT_EQ(probe->fontFits, 1);
    EXPECT_EQ(probe->texts, (std::vector<std::string>{"first"}));

    // A text change undone shows the text before it.
    text->lastDisplayString = "first";
    // The undo has to put the text back in two places, the model and the layer, so the probe's
    // newest entry and the model's string are both checked.
    text->displayString = "second";
    undo->doThingsWithState(MementoState::TextChanged, text, false, kShownPage);
    ASSERT_TRUE(undoOnce());
    EXPECT_EQ(probe->texts.back(), "first");
    EXPECT_EQ(text->displayString, "first");

    // A text rectangle's colour change shows its text again; the layer
    // takes colour and size from its model.
    text->displayString = "third";
    run(ChangeColorAndPenSizeCommand::commadForCommonShapeLayer(probe));
    EXPECT_EQ(probe->texts.back(), "third");

    // Without a text layer a text rectangle cannot be shown, and the log
    // says so.
    Originator::setTextLayerFactory({});
    WarningCapture warnings;
    // Cleared so that a page still empty after the call proves that nothing was added.
    content->removeAllSublayers();
    Originator::doForAddForScreenModel(text, QImage(), board.get(), service, {});
    EXPECT_TRUE(content->sublayers().empty());
    EXPECT_TRUE(warnings.contains("a text rectangle cannot be shown"));
}

TEST_F(UndoOnShownPage, StrokesComeBackAndBothStrokeStatesKeepTheBackground) {
    auto page = model(Type::Handwriting, {0, 300}, {400, 0});
    auto ink = std::dynamic_pointer_cast<SXHandwritingShaperLayer>(show(page));
    ASSERT_TRUE(ink);
    const QImage background = picture(40, 30, 9);
    const auto first = stroke({{20, 20}, {60, 40}, {90, 30}});
    const auto second = stroke({{20, 120}, {60, 140}, {90, 130}});
    // Runs along x = 40 from y = 10 to 150 and so crosses both strokes.
    const auto eraser = stroke({{40, 10}, {40, 150}});
    eraser->isErase = true;

    // Drawn: undone back to before it.
    page->checkRecordStrokeModels();
    page->strokeModels = {first, second};
    ink->redrawPenBezierPath();
    undo->doThingsWithState(MementoState::StrokesChanged, page, false, kShownPage);
    ASSERT_TRUE(undoOnce(kShownPage, {}, background));
    EXPECT_TRUE(page->strokeModels.empty());
    EXPECT_TRUE(ink->strokeShapeLayers().empty());
    EXPECT_TRUE(samePicture(page->contentImage, background));

    // Erased whole, recorded before the erase: the stroke count fell, so
    // the recorded strokes come back.
    page->strokeModels = {first, second};
    ink->redrawPenBezierPath();
    // Now the push comes before the change: both lists hold two strokes at that moment, and the
    // erase takes the page down to one. One is fewer than the two recorded, so the undo brings
    // those back, with first beneath second again.
    page->checkRecordStrokeModels();
    undo->doThingsWithState(MementoState::StrokesChanged, page, false, kShownPage);
    auto erase = HandwritingDrawCommand::commadForCommonShapeLayer(ink);
    erase->removeStrokeIndex = 0;
    run(erase);
    ASSERT_EQ(page->strokeModels, (StrokeModelList{second}));
    ASSERT_TRUE(undoOnce(kShownPage, {}, background));
    EXPECT_EQ(page->strokeModels, (StrokeModelList{first, second}));
    ASSERT_EQ(ink->strokeShapeLayers().size(), 2u);
    EXPECT_EQ(ink->strokeShapeLayers()[0]->shownStroke(), first);

    // An area erase: the background is kept as for a stroke change.
    page->contentImage = QImage();
    page->checkRecordStrokeModels();
    // In the list an eraser is a stroke like the others: three at the push, two recorded, and the
    // undo goes back to those two.
    page->strokeModels.push_back(eraser);
    ink->redrawPenBezierPath();
    undo->doThingsWithState(MementoState::AreaErased, page, false, kShownPage);
    ASSERT_TRUE(undoOnce(kShownPage, {}, background));
    EXPECT_EQ(page->strokeModels, (StrokeModelList{first, second}));
    EXPECT_TRUE(samePicture(page->contentImage, background));
    EXPECT_EQ(ink->strokeShapeLayers().size(), 2u);
}

TEST_F(UndoOnShownPage, NoteInkIsRenderedAgainInItsEarlierPen) {
    // Strokes in the writing board's units; the note was placed at 160 by
    // 120 and has not been resized.
    auto note = model(Type::NoteInk, {100, 250}, {260, 130}, picture(160, 120, 3));
    const auto line = stroke({{4000, 4000}, {20000, 15000}, {38000, 26000}}, kUndoRed, 1);
    note->strokeModels = {line};
    // The earlier pen is blue and 6 wide, the present one red and 1 wide. Strokes carry a pen of
    // their own, so the undo has to change it in the note and in its strokes for the new picture
    // to come out right.
    note->lastPenColor = kUndoBlue;
    note->lastPenSize = 6;
    note->penColor = kUndoRed;
    note->penSize = 1;
    auto layer = show(note);
    ASSERT_TRUE(std::dynamic_pointer_cast<SXImageInkShapeLayer>(layer));
    undo->doThingsWithState(MementoState::NoteInkColorOrWidth, note, false, kShownPage);
    // Rendering goes through a scratch layer and a scratch view; counting the layers now lets the
    // checks below catch one left behind.
    const size_t layersBefore = content->sublayers().size();
    ASSERT_TRUE(undoOnce());

    EXPECT_EQ(undone.back().layer, layer);
    EXPECT_EQ(note->penColor, kUndoBlue);
    EXPECT_EQ(note->penSize, 6);
    ASSERT_EQ(note->strokeModels.size(), 1u);
    EXPECT_EQ(note->strokeModels[0]->penColor, kUndoBlue);
    EXPECT_EQ(note->strokeModels[0]->penSize, 6);
    EXPECT_EQ(note->strokeModels[0]->strokePoints, line->strokePoints);
    // Strokes are shared by pointer, so a pen changed in place would change for every holder. The
    // note's list gets a recoloured copy with the same points instead.
    EXPECT_EQ(line->penColor, kUndoRed) << "the stored stroke was recoloured as a copy";
    EXPECT_EQ(content->sublayers().size(), layersBefore) << "the scratch layer is gone";
    EXPECT_TRUE(board->findChildren<QWidget*>().isEmpty()) << "the scratch view is gone";

    const QImage& rendered = note->contentImage;
    ASSERT_FALSE(rendered.isNull());
    EXPECT_EQ(layer->contents(), rendered);
    EXPECT_FALSE(samePicture(rendered, picture(160, 120, 3)));
    int blue = 0, other = 0;
    const QColor ink("#1C6A9D");
    for (int y = 0; y < rendered.height(); ++y) {
        for (int x = 0; x < rendered.width(); ++x) {
            const QColor c = rendered.pixelColor(x, y);
            // Partly transparent pixels, such as those on the line's smoothed edges, are skipped.
            // The rest must lie within 8 of the ink in each channel, red 28, green 106 and blue
            // 157; a pixel that does not goes to other, so an opaque trace of the red pen or of a
            // background fails the test.
            if (c.alpha() < 250) continue;
            const bool isBlue = std::abs(c.red() - ink.red()) < 8 &&
                                std::abs(c.green() - ink.green()) < 8 &&
                                std::abs(c.blue() - ink.blue()) < 8;
            (isBlue ? blue : other)++;
        }
    }
    EXPECT_GT(blue, 100) << "the line in the earlier pen";
    EXPECT_EQ(other, 0);
}

TEST_F(UndoOnShownPage, AnUndoThatCannotRestoreStillTakesItsMementoAndSaysSo) {
    struct Case {
        const char* name;
        MementoState state;
        bool shown;  // the object's layer is on the page
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"object no longer shown", MementoState::MovedOrResized, false, "no longer on its page"},
        {"strokes of an object no longer shown", MementoState::StrokesChanged, false,
         "no longer on its page"},
        {"note-ink pen of no note ink", MementoState::NoteInkColorOrWidth, true, "is no note ink"},
        {"unknown state", static_cast<MementoState>(99), true, "unknown state 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = model(Type::Rectangle, {10, 100}, {50, 60});
        if (c.shown) show(m);
        undo->doThingsWithState(c.state, m, false, kShownPage);
        // Emptied before the undo, so that a size of 1 means one completion call for this case.
        undone.clear();
        // Starts after the push, so it holds only what the undo itself logs.
        WarningCapture warnings;
        // True says that a memento was taken off the stack, not that the page changed.
        ASSERT_TRUE(undoOnce());
        EXPECT_FALSE(undo->canUndo());
        ASSERT_EQ(undone.size(), 1u) << "the completion is called once";
        EXPECT_EQ(undone[0].memento->state, c.state);
        // Null even in the two cases whose layer is on the page, so a completion has to test the
        // layer before using it.
        EXPECT_FALSE(undone[0].layer);
        EXPECT_TRUE(warnings.contains(c.logged));
        content->removeAllSublayers();
    }
    EXPECT_FALSE(undoOnce()) << "an empty stack does nothing";
    // A controller without a layer lookup behaves differently: it answers false, calls no
    // completion and keeps its memento, so the count stays at 1.
    MementoController unset(service);
    unset.doThingsWithState(MementoState::Added, model(Type::Line, {0, 0}, {9, 9}), false, 1);
    EXPECT_FALSE(unset.undoWithBgImage({}, 1, {}, [](auto&, auto&) { FAIL(); }))
        << "no lookup: nothing done";
    EXPECT_EQ(unset.count(), 1u);
}

// ---- Another page --------------------------------------------------------------------

TEST_F(UndoOnOtherPage, OnlyThatPagesListChangesNeverTheShownLayers) {
    struct Case {
        const char* name;
        MementoState state;
        Type type;
        std::function<void(ScreenWindowDrawingModel&)> change;  // before the push
        // The checks find the object in the list by guid, so they hold whether the undo changes
        // that model or puts another in its place.
        std::function<void(const DrawingModelList&, const ModelPtr& before)> check;
    };
    const Points outline{{10, 10}, {50, 10}, {50, 40}, {10, 40}};
    const auto a = stroke({{1, 1}, {2, 2}}), b = stroke({{3, 3}, {4, 4}});
    auto at = [](const DrawingModelList& list, const std::string& guid) {
        return MementoController::indexForModels(list, guid);
    };
    const std::vector<Case> cases = {
        {"added",
         MementoState::Added,
         Type::Rectangle,
         {},
         [&](const DrawingModelList& list, const ModelPtr& m) {
             EXPECT_EQ(list.size(), 2u);
             EXPECT_EQ(at(list, m->guid), kNotFoundIndex);
         }},
        {"moved", MementoState::MovedOrResized, Type::Rectangle,
         [&](ScreenWindowDrawingModel& m) { m.lastEdgePoints = outline; },
         [&](const DrawingModelList& list, const ModelPtr& m) {
             ASSERT_EQ(at(list, m->guid), 1u);
             EXPECT_EQ(list[1]->edgePoints, outline);
         }},
        {"rotated", MementoState::Rotated, Type::Rectangle,
         [](ScreenWindowDrawingModel& m) {
             // The three angles agree, 0.3 + 0.6 = 0.9; the undo goes back to 0.3 and clears
             // thisAngle along with it.
             m.lastCurrentAngle = 0.3;
             m.currentAngle = 0.9;
             m.thisAngle = 0.6;
         },
         [&](const DrawingModelList& list, const ModelPtr& m) {
             ASSERT_EQ(at(list, m->guid), 1u);
             EXPECT_EQ(list[1]->currentAngle, 0.3);
             EXPECT_EQ(list[1]->thisAngle, 0);
         }},
        {"re-ordered down", MementoState::ReOrdered, Type::Rectangle,
         [](ScreenWindowDrawingModel& m) { m.lastLayerIndex = 0; },
         [&](const DrawingModelList& list, const ModelPtr& m) {
             // Level 0 takes the object from place 1 to 0 without losing or doubling an entry, and
             // its stored level is brought into line with its new place.
             EXPECT_EQ(at(list, m->guid), 0u);
             EXPECT_EQ(list.size(), 3u);
             EXPECT_EQ(list[0]->curLayerIndex, 0u);
         }},
        {"re-ordered past the top", MementoState::ReOrdered, Type::Rectangle,
         [](ScreenWindowDrawingModel& m) { m.lastLayerIndex = 40; },
         [&](const DrawingModelList& list, const ModelPtr& m) {
             // Level 40 in a list of three ends at the last place, 2, not out of range.
             EXPECT_EQ(at(list, m->guid), 2u);
             EXPECT_EQ(list.size(), 3u);
         }},
        {"text", MementoState::TextChanged, Type::Text,
         [](ScreenWindowDrawingModel& m) {
             m.lastDisplayString = "before";
             m.displayString = "after";
         },
         [&](const DrawingModelList& list, const ModelPtr& m) {
             ASSERT_EQ(at(list, m->guid), 1u);
             EXPECT_EQ(list[1]->displayString, "before");
         }},
        {"strokes", MementoState::StrokesChanged, Type::Handwriting,
         [&](ScreenWindowDrawingModel& m) {
             m.lastStrokeModels = {a};
             m.strokeModels = {a, b};
         },
         [&](const DrawingModelList& list, const ModelPtr& m) {
             ASSERT_EQ(at(list, m->guid), 1u);
             EXPECT_EQ(list[1]->strokeModels, (StrokeModelList{a}));
         }},
        {"area erased", MementoState::AreaErased, Type::Handwriting,
         [&](ScreenWindowDrawingModel& m) {
             m.lastStrokeModels = {a, b};
             // The second b plays the stroke that the erase added; the undo must drop it by going
             // back to the recorded list.
             m.strokeModels = {a, b, b};
         },
         [&](const DrawingModelList& list, const ModelPtr& m) {
             ASSERT_EQ(at(list, m->guid), 1u);
             EXPECT_EQ(list[1]->strokeModels, (StrokeModelList{a, b}));
         }},
        {"recoloured", MementoState::ColorOrWidthChanged, Type::Line,
         [](ScreenWindowDrawingModel& m) {
             m.lastPenSize = 2;
             m.lastPenColor = kUndoRed;
             m.penSize = 8;
         },
         [&](const DrawingModelList& list, const ModelPtr& m) {
             ASSERT_EQ(at(list, m->guid), 1u);
             EXPECT_EQ(list[1]->penSize, 2);
             EXPECT_EQ(list[1]->penColor, kUndoRed);
         }},
        {"note ink recoloured", MementoState::NoteInkColorOrWidth, Type::NoteInk,
         [&](ScreenWindowDrawingModel& m) {
             m.strokeModels = {a};
             m.lastPenSize = 5;
             m.lastPenColor = kUndoBlue;
         },
         [&](const DrawingModelList& list, const ModelPtr& m) {
             ASSERT_EQ(at(list, m->guid), 1u);
             EXPECT_EQ(list[1]->penSize, 5);
             EXPECT_EQ(list[1]->penColor, kUndoBlue);
             ASSERT_EQ(list[1]->strokeModels.size(), 1u);
             EXPECT_EQ(list[1]->strokeModels[0]->penColor, kUndoBlue);
             EXPECT_EQ(list[1]->strokeModels[0]->penSize, 5);
             EXPECT_EQ(a->penColor, kUndoRed) << "the stored stroke is left as it was";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        content->removeAllSublayers();
        auto m = model(c.type, {10, 200}, {90, 150});
        // Level 1 agrees with the object's place in the list, between the circle and the line.
        m->curLayerIndex = 1;
        DrawingModelList other = {model(Type::Circle, {0, 9}, {9, 0}), m,
                                  model(Type::Line, {0, 0}, {9, 9})};
        if (c.change) c.change(*m);
        // The shown page holds an object with the same identifier: only the
        // page's identity may decide where the undo goes.
        auto twin = m->copyDrawingModel();
        // A rectangle can be shown whatever the case's own type is; a text object, for one, cannot
        // be without a text layer.
        twin->drawingObjectType = Type::Rectangle;
        auto twinLayer = show(twin);
        // Copied after the twin is shown, so that nothing showing it does to the model is counted
        // against the undo.
        const auto twinBefore = twin->copyDrawingModel();
        undo->doThingsWithState(c.state, m, false, kOtherPage);
        // The undo runs with kShownPage on show while the memento names kOtherPage, so the list to
        // change has to come from this lookup.
        ASSERT_TRUE(undoOnce(kShownPage, [&](uint64_t page) -> DrawingModelList* {
            return page == kOtherPage ? &other : nullptr;
        }));
        EXPECT_FALSE(undone.back().layer);
        c.check(other, m);
        // Had the undo gone by guid, the added case would have taken the twin's layer off the
        // page, and others would have changed its outline, angle, text, pen or strokes.
        EXPECT_EQ(content->sublayers().size(), 1u);
        EXPECT_EQ(twinLayer->superlayer(), content);
        EXPECT_EQ(twin->edgePoints, twinBefore->edgePoints);
        EXPECT_EQ(twin->currentAngle, twinBefore->currentAngle);
        EXPECT_EQ(twin->displayString, twinBefore->displayString);
        EXPECT_EQ(twin->penSize, twinBefore->penSize);
        EXPECT_EQ(twin->strokeModels.size(), twinBefore->strokeModels.size());
    }

    // Removed: inserted at its level, or appended past the end.
    for (const uint64_t level : {uint64_t{1}, uint64_t{7}}) {
        // The object is in neither list nor page before the undo, which has to make the entry from
        // the snapshot. Level 1 goes between the two models; level 7 is past the end of two and
        // becomes index 2.
        auto gone = model(Type::Arrow, {0, 0}, {30, 30});
        gone->curLayerIndex = level;
        DrawingModelList other = {model(Type::Circle, {0, 9}, {9, 0}),
                                  model(Type::Line, {0, 0}, {9, 9})};
        undo->doThingsWithState(MementoState::Removed, gone, false, kOtherPage);
        ASSERT_TRUE(undoOnce(kShownPage, [&](uint64_t) { return &other; }));
        ASSERT_EQ(other.size(), 3u);
        EXPECT_EQ(at(other, gone->guid), level == 1 ? 1u : 2u) << level;
    }
}

TEST_F(UndoOnOtherPage, AGonePageAndPageChangesStillLetTheMementoLeave) {
    auto m = model(Type::Rectangle, {10, 100}, {50, 60});
    DrawingModelList other = {m};
    // Page 99 gets null, the answer for a page that no longer exists.
    const auto pages = [&](uint64_t page) -> DrawingModelList* {
        return page == kOtherPage ? &other : nullptr;
    };
    struct Case {
        MementoState state;
        uint64_t page;
        const char* logged;  // null: nothing logged
    };
    // A missing list is worth a warning only when the change needs one. PageDeleted names page 99
    // as well, but there a missing page is to be expected, so the log must stay empty.
    for (const Case& c : {Case{MementoState::MovedOrResized, 99, "its page is gone"},
                          Case{MementoState::PageInserted, kOtherPage, nullptr},
                          Case{MementoState::PageDeleted, 99, nullptr}}) {
        undo->doThingsWithState(c.state, m, false, c.page);
        undone.clear();
        WarningCapture warnings;
        ASSERT_TRUE(undoOnce(kShownPage, pages));
        EXPECT_FALSE(undo->canUndo());
        ASSERT_EQ(undone.size(), 1u);
        EXPECT_EQ(undone[0].memento->state, c.state);
        EXPECT_FALSE(undone[0].layer);
        EXPECT_EQ(other, (DrawingModelList{m})) << "the page is put back by the completion's owner";
        if (c.logged) {
            EXPECT_TRUE(warnings.contains(c.logged));
        } else {
            EXPECT_TRUE(warnings.lines().empty());
        }
    }
}

}  // namespace
