#include <QApplication>

#include "app/foundation/PreferenceController.h"
#include "platform/UnixSignals.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    sx::quitOnTerminationSignals();
    // Every launch starts from the registered defaults and the launch values,
    // before anything reads a setting.
    sx::PreferenceController::setDefaultPreference();
    return app.exec();
}
