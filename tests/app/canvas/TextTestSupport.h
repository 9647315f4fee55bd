#pragma once
// Shared by the text tests: keys as the window system delivers them to the
// focused widget.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace sx::test {

inline void sendKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(to, &release);
}

// Each character as one key; a line break as Return.
inline void typeText(QWidget* to, const QString& text) {
    for (QChar c : text) {
        if (c == QLatin1Char('\n')) {
            sendKey(to, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        } else {
            sendKey(to, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        }
    }
}

}  // namespace sx::test
