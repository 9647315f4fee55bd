#include <QApplication>

#include "platform/UnixSignals.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    sx::quitOnTerminationSignals();
    return app.exec();
}
