// Typing into a text rectangle that already holds 2,000 characters, on a
// board's canvas controller over a shown view (offscreen): one key press
// through the editor (text, caret, growth, the board's model and object),
// then the editor repainted into an image as the screen would show it.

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

    board->onMouseDownForPoint({600, 1000});
    board->onMouseUpForPoint({600, 1000}, 1);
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
        editor->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());

        state.PauseTiming();
        sendKey(editor, Qt::Key_Backspace, QString());
        state.ResumeTiming();
    }
    state.counters["characters"] = double(editor->text().size());
    board.reset();
}
BENCHMARK(BM_TypeOneCharacterIntoALongText)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace sx::bench
