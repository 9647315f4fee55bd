/*
 * Wires the board's parts together: reports from the device manager go to the data handler, whose
 * pointer events pass through the Events relay to the current sink. The relay lives as long as the
 * service, so a sink can be swapped without rebuilding the handler. The device manager refers to
 * the back end, so the two are replaced together, and only before the first listenQ9().
 */
#include "app/shell/Q9HardwareService/Q9HardwareService.h"

#include "app/foundation/PreferenceController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Q9HardwareService/CollectorNoteWriter.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

#include <QtGlobal>

namespace sx {

// Passes pen events to the handed-in sink; without one it drops them and
// says so once per connection of the board.
class Q9HardwareService::Events final : public OSXEvents {
public:
    Events() {
        connected_ = NotificationCenter::defaultCenter().addObserver(
            kQ9ConnectNotification, [this](const Notification&) { warned_ = false; });
    }
    void post(const Q9MouseEvent& event) override {
        if (sink) return sink->post(event);
        if (!warned_) {
            qWarning("writing board: this build has no pointer event sink; pen events are dropped");
            warned_ = true;
        }
    }
    OSXEvents* sink = nullptr;

private:
    bool warned_ = false;
    ObserverToken connected_;
};

Q9HardwareService& Q9HardwareService::sharedService() {
    Q_ASSERT(isMainThread());
    static Q9HardwareService service;
    return service;
}

Q9HardwareService::Q9HardwareService() : Q9HardwareService(Collaborators{}) {}

Q9HardwareService::Q9HardwareService(Collaborators collaborators)
    : c_(std::move(collaborators)), events_(std::make_unique<Events>()) {
    events_->sink = c_.events;
    // The gaps are filled before the data handler is made, since it is given these values in its
    // constructor and would otherwise receive the nulls.
    if (!c_.clock) c_.clock = &systemClock_;
    if (!c_.mappingFrame) {
        // The choice is made on each call, so the mapping follows the ink editor as it shows and
        // hides.
        c_.mappingFrame = [] {
            const MainWindowCoordinator& coordinator = MainWindowCoordinator::shareCoordinator();
            return coordinator.imageInkEditWindowIsVisible()
                       ? coordinator.imageInkEditWindowMouseFrameInScreen()
                       : DataHandler::deepestScreenFrame();
        };
    }
    if (!c_.noteWriter) c_.noteWriter = &CollectorNoteWriter::shared();
    if (!c_.noteWriting) c_.noteWriting = [] { return PreferenceController::toolState() == 9; };
    dataHandler_ = std::make_unique<DataHandler>(DataHandler::Collaborators{
        events_.get(), c_.clock, c_.mappingFrame, c_.noteWriting, c_.noteWriter});
    makeDeviceManager();
}

Q9HardwareService::~Q9HardwareService() {
    // The manager closes the board through the back end it holds.
    deviceManager_.reset();
    c_.backend.reset();
}

void Q9HardwareService::makeDeviceManager() {
    if (!c_.backend) c_.backend = makeLibusbHidBoardBackend();
    // The handler is looked up when a report comes in, so it must exist before listening starts;
    // the constructor makes it first.
    deviceManager_ = std::make_unique<DeviceManager>(
        *c_.backend,
        [this](std::span<const uint8_t> bytes) { dataHandler_->handleTabletData(bytes); });
}

bool Q9HardwareService::setBackend(std::unique_ptr<UsbHidBoardBackend> backend) {
    if (listening_) {
        qWarning("writing board: the USB back end cannot change once the listener started");
        return false;
    }
    // The old manager goes before the back end it refers to. A null back end is then replaced by
    // the libusb one in makeDeviceManager().
    deviceManager_.reset();
    c_.backend = std::move(backend);
    makeDeviceManager();
    return true;
}

void Q9HardwareService::setEvents(OSXEvents* events) {
    events_->sink = events;
}

bool Q9HardwareService::listenQ9() {
    // The optional is empty only until the first call. A first answer of false is stored too, so
    // later calls do not retry and setBackend() refuses from then on.
    if (!listening_) listening_ = deviceManager_->listen() == 0;
    return *listening_;
}

void Q9HardwareService::clearBoard() {
    deviceManager_->executeCode_221();
}

}  // namespace sx
