#include <QApplication>
#include <QLoggingCategory>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/canvas/Undo/UndoImageStore.h"
#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"
#include "app/cloudboard/SXCloudBoardService/RestCloudBoardRequests.h"
#include "app/cloudboard/SXRestDataController/SXRestDataController.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/notes/SXDragItemService/SXDragItemService.h"
#include "app/notes/SXImageInkEditWindowController/NoteInkEditWindow.h"
#include "app/shell/AlertController/SettingsProblemAlerts.h"
#include "app/shell/AppDelegate/AppDelegate.h"
#include "app/shell/AppDelegate/ScribbixUrlHandler.h"
#include "app/shell/AppDelegate/SingleInstance.h"
#include "app/shell/HotKeys/HotkeyWatcher.h"
#include "app/shell/HotKeys/ToolbarHotkeyHandler.h"
#include "app/shell/MainToolbarViewController/MainToolbarCommands.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/MainToolbarWindowController/ProgramCaptureServices.h"
#include "app/shell/MainToolbarWindowController/ProgramScreenRecordFinish.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/ProgramCloudBoardRoomShell.h"
#include "app/shell/Neighbours/ProgramCloudBoardServices.h"
#include "app/shell/Neighbours/ProgramNoteServices.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "app/shell/Q9HardwareService/Q9EventSinks.h"
#include "app/shell/Q9HardwareService/Q9HardwareService.h"
#include "platform/MainLoop.h"
#include "platform/MemoryReuse.h"
#include "platform/ProgramLauncher.h"
#include "platform/UnixSignals.h"
#include "platform/audio/AudioDevices.h"

#ifndef SX_PROGRAM_VERSION
#error "SX_PROGRAM_VERSION names the program's version"
#endif

namespace {
// Quitting has this long after a termination signal before the process is
// ended without its remaining quit steps.
constexpr auto kQuitDeadline = std::chrono::seconds(10);
// Of which keeping the user's work may take this long.
constexpr double kKeepWorkSeconds = 7;
}  // namespace

int main(int argc, char** argv) {
    // First of all, so that no termination signal is lost, whenever it comes.
    sx::installTerminationHandlers(kQuitDeadline);
    sx::keepLargeBlocksForReuse();
    // The cloud board's room page shares its GL contexts with the program.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The log says what a user or a supporter needs: traces of what ran and
    // lines that come with every click stay at the debug level, shown only
    // when asked for (QT_LOGGING_RULES="default.debug=true" overrides this).
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // Ink follows every pointer move the window system reports. Merged moves
    // would turn quick curves into corners, and input found queued after a
    // busy moment would lose every move but the last, across presses and
    // releases, leaving strokes without a single move. Qt turns merging on
    // while it makes the application, so it is turned off here, after.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QCoreApplication::setApplicationName(QStringLiteral("Scribbix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SX_PROGRAM_VERSION));
    // The program lives on without windows (its toolbar can be hidden, an
    // alert can be the only window up); it quits through its own command.
    QApplication::setQuitOnLastWindowClosed(false);
    sx::quitOnTerminationSignals();
    // One program per user: a later start (a scribbix link opened) hands its
    // arguments to the running one and leaves; one that cannot leaves all
    // the same, having said why, rather than run beside it.
    auto instance = sx::SingleInstance::claim("scribbix");
    if (instance->role() == sx::SingleInstance::Role::HandedOver) return 0;
    if (instance->role() == sx::SingleInstance::Role::Refused) return 1;
    sx::ScribbixUrlHandler urls;
    instance->setArgumentsHandler(
        [&urls](const std::vector<std::string>& arguments) { urls.handleArguments(arguments); });
    // The user hears of settings that cannot be read or saved.
    sx::SettingsProblemAlerts settingsAlerts;
    // Every launch starts from the registered defaults and the launch values,
    // before anything reads a setting.
    sx::PreferenceController::setDefaultPreference();
    auto& coordinator = sx::MainWindowCoordinator::shareCoordinator();
    // The sound devices outlive every window made from them: the windows go
    // with the quit steps, before main returns.
    const auto audioDevices = sx::makeSystemAudioDevices();
    const auto factories = std::make_shared<sx::ProgramWindowFactories>(audioDevices.get());
    coordinator.setWindowFactories(factories);
    // The room window reaches the recording, the invitation and the notes.
    sx::ProgramCloudBoardRoomShell roomShell(coordinator);
    factories->setCloudBoardRoomShell(&roomShell);
    // A finished recording's MPEG-4 copy reaches its video note.
    sx::setScreenRecordFinishDelegate(std::make_shared<sx::ProgramScreenRecordFinish>());
    sx::setCaptureServices(std::make_shared<sx::ProgramCaptureServices>(coordinator));
    // The real notes take the place of the shell's stand-in.
    sx::installProgramNoteServices(coordinator);
    // The real cloud board takes the place of its stand-in.
    const auto cloudBoard = sx::installProgramCloudBoardServices(
        coordinator, std::make_shared<sx::RestCloudBoardRequests>(
                         sx::SXRestDataController::shareDataController()));
    // A note asking to be edited opens the ink editor through the coordinator.
    {
        auto hooks = sx::SXDragItemService::sharedService().hooks();
        hooks.openImageInkEditWindow = [&coordinator](auto payload, const std::string& title,
                                                      auto completion) {
            coordinator.openImageInkEditWindowWithCustomDragModel(
                std::make_shared<sx::VXCustomDragPayload>(std::move(payload)), title,
                [completion](std::shared_ptr<sx::NoteDragPayload> edited, bool saved) {
                    auto* note = dynamic_cast<sx::VXCustomDragPayload*>(edited.get());
                    if (completion) completion(note ? note->customDragModel : nullptr, saved);
                });
        };
        sx::SXDragItemService::sharedService().setHooks(std::move(hooks));
        // The editor's ink takes the post-it pen colour while it is up.
        sx::SXToolController::sharedInstance().setPostItInkingQuery(
            [&coordinator] { return coordinator.imageInkEditWindowIsVisible(); });
    }
    // The boards ask the coordinator whether a recording runs.
    coordinator.installCanvasShellDelegate();
    // A room keeps recording settings of its own while its window is up.
    sx::SXToolController::setCloudBoardWindowVisibleQuery(
        [&coordinator] { return coordinator.cloudBoardWorkingWindowIsVisible(); });

    // Movies and help pages go to the user's own programs, and the user
    // hears when there is none. Made before the windows that use it.
    sx::DesktopProgramLauncher launcher;
    // The toolbar's window with its bar, and the four boards made and hidden.
    sx::MainToolbarWindowController toolbar;
    sx::MainToolbarCommands commands(*toolbar.toolBarViewController());
    // Hot keys work while the program is active, on every window of it.
    sx::ToolbarHotkeyHandler hotkeyHandler(toolbar, commands);
    sx::HotkeyWatcher hotkeyWatcher(hotkeyHandler, sx::hotkeys::preferenceLookup());
    // The writing board's pen moves the system's pointer; its clear key and
    // the bar's bin clear the board's own screen.
    const auto boardEvents = sx::SystemQ9Events::makeSystem();
    auto& board = sx::Q9HardwareService::sharedService();
    board.setEvents(boardEvents.get());
    commands.clearWritingBoard = [&board] { board.clearBoard(); };
    sx::AppDelegate delegate(toolbar);
    urls.setOpener(&delegate);
    delegate.applicationWillFinishLaunching();
    // Shows the toolbar; what can wait runs on later turns of the main loop.
    toolbar.windowDidLoad();
    coordinator.setMainToolbarWindowController(&toolbar);
    cloudBoard->setToolbar(&toolbar);
    roomShell.setToolbar(&toolbar);
    toolbar.setProgramLauncher(&launcher);
    {
        // A video note's movie opened in the player hides the notes.
        auto hooks = sx::SXDragItemService::sharedService().hooks();
        hooks.clickUnDisplayNoteButton = [&toolbar] { toolbar.clickUnDisplayNoteButton(); };
        hooks.programLauncher = &launcher;
        sx::SXDragItemService::sharedService().setHooks(std::move(hooks));
    }
    delegate.applicationDidFinishLaunching();

    // This start's own link, once the program is running.
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        arguments.push_back(argument.toStdString());
    }
    if (!arguments.empty()) sx::runLater([&urls, arguments] { urls.handleArguments(arguments); });
    const int status = sx::runMainLoop();
    // The session ends: the board in use and the notes are kept all the same.
    if (sx::terminationRequested()) toolbar.keepWorkAfterTermination(kKeepWorkSeconds);
    delegate.applicationWillTerminate();
    urls.setOpener(nullptr);
    cloudBoard->setToolbar(nullptr);
    roomShell.setToolbar(nullptr);
    board.setEvents(nullptr);
    // Undo images are worth nothing once the program is gone.
    sx::UndoImageStore::shared().removeAll();
    return status;
}
