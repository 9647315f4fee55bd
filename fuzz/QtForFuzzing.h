#pragma once
// Image decoding needs a Qt application object; fuzz targets have no main of
// their own, so the first input makes one.

#include <QGuiApplication>

#include <cstdlib>

namespace sx::fuzz {

inline void ensureQtApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static QGuiApplication app(argc, argv);
    }
}

}  // namespace sx::fuzz
