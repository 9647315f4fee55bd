#include "app/shell/HotKeys/HotkeyWatcher.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolTip>
#include <QWindow>

#include "app/canvas/TextEditRectangleTextView/TextEditRectangleTextView.h"

namespace sx {

using hotkeys::HotkeyCommand;
using hotkeys::TranslatedKey;

namespace {
constexpr uint64_t kNoToolHotkey = 0;
constexpr uint64_t kNoBoardHotkey = 1000;
constexpr int64_t kCursorState = 2;
constexpr int64_t kEraserState = 5;
constexpr uint64_t kPenTag = 4;
constexpr uint64_t kEraserTag = 5;
}  // namespace

bool isTextInput(const QWidget* focus) {
    if (!focus) return false;
    if (qobject_cast<const TextEditRectangleTextView*>(focus)) return true;
    if (const auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) {
        return !plain->isReadOnly();
    }
    if (qobject_cast<const QAbstractSpinBox*>(focus)) return true;
    // Any other widget that takes composed text takes typing too.
    return focus->testAttribute(Qt::WA_InputMethodEnabled);
}

HotkeyWatcher::HotkeyWatcher(HotkeyWatcherHandler& handler, hotkeys::HotkeyLookup lookup,
                             QObject* parent)
    : QObject(parent), handler_(handler), lookup_(std::move(lookup)) {
    qApp->installEventFilter(this);
}

HotkeyWatcher::~HotkeyWatcher() {
    qApp->removeEventFilter(this);
}

hotkeys::HeldKeys HotkeyWatcher::heldKeys() const {
    hotkeys::HeldKeys held = values_;
    held.insert(flags_.begin(), flags_.end());
    return held;
}

bool HotkeyWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ApplicationStateChange &&
        qApp->applicationState() != Qt::ApplicationActive) {
        // Releases while another program is active never reach us.
        values_.clear();
        flags_.clear();
        return false;
    }
    // Input reaches the window first and is then sent on to its widgets,
    // each step passing this filter: only the window's copy counts, so a key
    // is seen once however far it propagates.
    if (!watched->isWindowType()) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
            if (!resting()) keyDown(static_cast<const QKeyEvent&>(*event));
            break;
        case QEvent::KeyRelease:
            // Releases count while resting too: a key let go under a modal
            // window (the hot key that opened it) must not stay held after.
            keyUp(static_cast<const QKeyEvent&>(*event), !resting());
            break;
        case QEvent::MouseButtonPress: {
            const auto& mouse = static_cast<const QMouseEvent&>(*event);
            if (mouse.button() == Qt::MiddleButton && !resting()) {
                otherMouseButton(mouse.globalPosition().toPoint());
            }
            break;
        }
        default:
            break;
    }
    return false;
}

void HotkeyWatcher::keyDown(const QKeyEvent& event) {
    const TranslatedKey key = hotkeys::translateKeyEvent(event);
    switch (key.kind) {
        case TranslatedKey::Kind::Escape:
            if (!popupTakesEscape()) handler_.escapePressed();
            return;
        case TranslatedKey::Kind::Return:
            return;
        case TranslatedKey::Kind::Modifier: {
            const auto glyphs = hotkeys::modifierGlyphsAfter(event);
            flags_ = hotkeys::HeldKeys(glyphs.begin(), glyphs.end());
            break;
        }
        case TranslatedKey::Kind::Value:
        case TranslatedKey::Kind::Code:
            values_.insert(key.text);
            break;
        case TranslatedKey::Kind::Unknown:
            // Keys without a stored form (media keys, F13...) can be in no list.
            unknownKeys_.note(event);
            return;
    }
    checkIfClickHotkey();
}

void HotkeyWatcher::keyUp(const QKeyEvent& event, bool match) {
    const TranslatedKey key = hotkeys::translateKeyEvent(event);
    switch (key.kind) {
        case TranslatedKey::Kind::Modifier: {
            const auto glyphs = hotkeys::modifierGlyphsAfter(event);
            flags_ = hotkeys::HeldKeys(glyphs.begin(), glyphs.end());
            break;
        }
        case TranslatedKey::Kind::Value:
        case TranslatedKey::Kind::Code:
            // Auto-repeat sends releases between presses; the key is still down.
            if (event.isAutoRepeat()) return;
            values_.erase(key.text);
            break;
        default:
            return;
    }
    if (match) checkIfClickHotkey();
}

void HotkeyWatcher::checkIfClickHotkey() {
    const hotkeys::HeldKeys held = heldKeys();
    const uint64_t tool = hotkeys::matchToolHotkey(held, lookup_);
    if (tool != kNoToolHotkey) {
        const HotkeyCommand command = hotkeys::commandForHotkey(tool);
        if (command.kind != HotkeyCommand::Kind::None) {
            handler_.performHotkeyCommand(tool, command);
            return;
        }
    }
    if ((held.contains("117") || held.contains("51")) && deleteAllowed()) {
        handler_.deleteSelectedObject();
    }
    if (tool != kNoToolHotkey) return;
    const uint64_t board = hotkeys::matchBoardHotkey(held, lookup_);
    if (board == kNoBoardHotkey) return;
    handler_.performHotkeyCommand(board, hotkeys::commandForHotkey(board));
}

bool HotkeyWatcher::popupTakesEscape() {
    // A pop-up menu holds the keyboard while it is open and closes itself
    // at Escape, one level at a time.
    if (QApplication::activePopupWidget()) return true;
    // A tooltip never has the keyboard: it is closed here, with the
    // program's own pop-ups.
    const bool tooltip = QToolTip::isVisible();
    if (tooltip) QToolTip::hideText();
    const bool closed = handler_.closePopups();
    return tooltip || closed;
}

bool HotkeyWatcher::resting() const {
    return handler_.isPostItMinibar() || handler_.hotkeysPaused();
}

bool HotkeyWatcher::deleteAllowed() const {
    return handler_.isBoardWindow(QApplication::activeWindow()) &&
           !isTextInput(QApplication::focusWidget());
}

void HotkeyWatcher::otherMouseButton(const QPoint& globalPosition) {
    const int64_t state = handler_.toolState();
    if (state == kEraserState) {
        handler_.clickButtonTag(kPenTag);
    } else if (state != kCursorState) {
        handler_.clickButtonTag(kEraserTag);
    } else {
        return;
    }
    if (!handler_.isOnToolbar(globalPosition)) handler_.refreshBoardCursorAt(globalPosition);
}

}  // namespace sx
