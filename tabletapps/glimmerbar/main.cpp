// Glimmerbar: the tablet's status indicator. One per user (a second leaves
// at once); it reaches the service, shows the tray item and the on-screen
// indicator, and answers tablet-driver queries on the session bus.

#include <QApplication>
#include <QDBusConnection>
#include <QMessageBox>

#include <cerrno>

#include "platform/LocalMessagePort.h"
#include "platform/ProgramLauncher.h"
#include "platform/UnixSignals.h"
#include "tabletapps/glimmerbar/DriverQueries.h"
#include "tabletapps/glimmerbar/Glimmerbar.h"
#include "tabletservice/service/ServiceClient.h"

int main(int argc, char** argv) {
    sx::installTerminationHandlers();
    QApplication app(argc, argv);
    app.setApplicationName("Glimmerbar");
    app.setQuitOnLastWindowClosed(false);
    sx::quitOnTerminationSignals();

    // The service starts us on every start of its own; one of us is enough.
    sx::Error error;
    auto instance = sx::LocalMessageServer::listen(
        sx::localMessagePortPath("Glimmerbar"), [](const sx::Bytes&) {}, {}, &error);
    if (!instance) return error.code == EADDRINUSE ? 0 : 1;

    sx::DesktopProgramLauncher launcher;
    sx::GlimmerbarOptions options;
    options.servicePath = sx::servicePortPath();
    options.startProgram = [&launcher](const std::filesystem::path& program) {
        return launcher.startProgram(program.string(), {});
    };
    options.tellUser = [](const QString& message) {
        // The tray item's click has no window of its own to answer in; the
        // message stays up, over other windows, until it is read.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tablet settings"),
                                    message, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        box->show();
        box->raise();
        box->activateWindow();
    };
    sx::Glimmerbar glimmerbar(options);
    glimmerbar.ConnectToService();

    sx::DriverQueries queries(sx::DriverQueries::sessionBusForwarder());
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerService(sx::kDriverQueriesService) ||
        !bus.registerObject(sx::kDriverQueriesPath, &queries, QDBusConnection::ExportAllSlots))
        qWarning(
            "Glimmerbar: not answering tablet-driver queries: the session bus refused "
            "\"%s\"",
            sx::kDriverQueriesService);
    return sx::runMainLoop();
}
