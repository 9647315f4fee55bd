// Glimmerbar: the tablet's status indicator. One per user (a second leaves
// at once); it reaches the service, shows the tray item and the on-screen
// indicator, and answers tablet-driver queries on the session bus.

#include <QApplication>
#include <QDBusConnection>
#include <QProcess>

#include <cerrno>

#include "platform/LocalMessagePort.h"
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

    sx::GlimmerbarOptions options;
    options.servicePath = sx::servicePortPath();
    options.startProgram = [](const std::filesystem::path& program) {
        return QProcess::startDetached(QString::fromStdString(program.string()), {});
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
