// Typing into a text rectangle that already holds 2,000 characters, on a
// board's canvas controller over a shown view (offscreen): one key press
// through the editor (text, caret, growth, the board's model and object),
// then the editor repainted into an image as the screen would show it (the
// part of it on the board: the text runs far past the board's bottom edge).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <memory>

#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/SettingsDomain.h"
#include "platform/layers/LayerHostWidget.h"

namespace sx::bench {
namespace {

constexpr int kBoardWidth = 1920;
constexpr int kBoardHeight = 1080;
constexpr int kCharacters = 2000;

void sendKey(QWidget* to, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &release);
}

void BM_TypeOneCharacterIntoALongText(benchmark::State& state) {
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    PreferenceController::setPenColor(23);
    PreferenceController::setToolState(tool::kText);
    LayerHostWidget view;
    view.resize(kBoardWidth, kBoardHeight);
    auto root = std::make_shared<Layer>();
    root->setFrame(Rect(0, 0, kBoardWidth, kBoardHeight));
    root->setBackgroundColor(Qt::white);
    view.setRootLayer(root);
    view.show();
    StrokeDrawingService service;
    auto board = ScreenWindowViewModel::screenWindowViewModelWithSuperView(&view, service);

    board->onMouseDownForPoint({200, 1000});
    board->onMouseUpForPoint({200, 1000}, 1);
    const double width = double(state.range(0));
    if (auto text = board->focusedShapeLayer(); text && width != 200) {
        // Widened as a resize would, and opened again at that width.
        text->drawingModel()->edgePoints = {
            {200, 900}, {200 + width, 900}, {200 + width, 1000}, {200, 1000}};
        text->redraw();
        board->hideTextEditRectangleView();
        board->reopenTextEditRectangleView();
    }
    TextEditRectangleTextView* editor = board->textEditRectangleView();
    if (!editor) {
        state.SkipWithError("no text editor opened");
        return;
    }
    QString text;
    const QString words = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    while (text.size() < kCharacters) text += words;
    text.truncate(kCharacters);
    editor->setText(text);

    QImage frame(editor->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        sendKey(editor, Qt::Key_A, QStringLiteral("a"));
        if (frame.size() != editor->size()) {
            frame = QImage(editor->size(), QImage::Format_ARGB32_Premultiplied);
        }
        frame.fill(Qt::transparent);
        // What the screen repaints: the part of the editor inside the board.
        editor->render(&frame, QPoint(), editor->visibleRegion());
        benchmark::DoNotOptimize(frame.constBits());

        state.PauseTiming();
        sendKey(editor, Qt::Key_Backspace, QString());
        state.ResumeTiming();
    }
    state.counters["characters"] = double(editor->text().size());
    board.reset();
}
// 200 points wide, as made: the text runs far below the board. 1,400 wide:
// the whole text is on the board and repainted.
BENCHMARK(BM_TypeOneCharacterIntoALongText)
    ->Arg(200)
    ->Arg(1400)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace sx::bench
