/*
 * Finds the writing board on USB, holds one at a time and passes its reports to the sink. listen()
 * starts the backend and takes the boards already attached; later ones come through the same
 * arrived() path. A board that is taken must first answer two descriptor requests, and until then
 * its reports are dropped and counted. Removal resets this state, so that the next board starts
 * afresh.
 */
#include "app/shell/Q9HardwareService/DeviceManager.h"

#include "app/shell/Q9HardwareService/Q9BoardReport.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

#include <QtGlobal>

namespace sx {

DeviceManager::DeviceManager(UsbHidBoardBackend& backend, ReportSink sink)
    : backend_(backend), sink_(std::move(sink)) {}

DeviceManager::~DeviceManager() {
    *alive_ = false;
    if (held_) backend_.close(*held_);
}

// Returns 0 when listening and 1 when the start failed or an attached board was not taken. In the
// latter case listening goes on, and a further call returns 0 at once; after a failed start a
// further call tries again.
uint8_t DeviceManager::listen() {
    Q_ASSERT(isMainThread());
    qInfo("DeviceManger USB listening");
    if (listening_) return 0;
    std::weak_ptr<bool> alive = alive_;
    // Wraps a callback so that it turns into a no-op once the manager is gone. It holds the flag
    // weakly, so the backend may keep the callback for longer than the manager lives.
    const auto guarded = [alive](auto fn) {
        return [alive, fn](auto... args) {
            if (const auto a = alive.lock(); a && *a) fn(args...);
        };
    };
    UsbBoardEvents events;
    events.arrived = guarded([this](UsbDeviceId id) { arrived(id); });
    events.removed = guarded([this](UsbDeviceId id) { removed(id); });
    events.report =
        guarded([this](UsbDeviceId id, std::span<const uint8_t> bytes) { report(id, bytes); });
    const UsbHidBoardBackend::Started started =
        backend_.start(kVendorID, kProductID, std::move(events));
    if (started.failure.failed()) {
        qWarning("DeviceManger: the USB listener cannot start: %s", started.failure.error.c_str());
        return 1;
    }
    listening_ = true;
    bool everyBoardTaken = true;
    // arrived() stands first so that a refusal does not keep the boards after it from being tried.
    // With two boards attached, the first is held, the second is refused and the result is 1.
    for (const UsbDeviceId id : started.present) everyBoardTaken = arrived(id) && everyBoardTaken;
    if (!everyBoardTaken)
        qWarning("DeviceManger: the attached writing board could not be taken; it is not read");
    return everyBoardTaken ? 0 : 1;
}

bool DeviceManager::arrived(UsbDeviceId id) {
    qInfo("callback_usb_insert: device 0x%08x", id);
    // The same device may be announced twice; it is neither opened nor set up again.
    if (held_ == id) return true;
    if (held_) {
        qWarning("DeviceManger: a second writing board (device 0x%08x) is not read; one is held",
                 id);
        return false;
    }
    UsbIdentity identity;
    if (const UsbFailure f = backend_.query(id, identity); f.failed()) {
        qWarning("DeviceManger: couldn't create a device interface for device 0x%08x (%s); skipped",
                 id, f.error.c_str());
        return false;
    }
    if (identity.vendor != kVendorID || identity.product != kProductID) {
        qWarning("found device i didn't want (vendor = %d, product = %d)", identity.vendor,
                 identity.product);
        return false;
    }
    if (const UsbFailure f = backend_.open(id); f.failed()) {
        qWarning("DeviceManger: unable to open device 0x%08x: %s; skipped", id, f.error.c_str());
        return false;
    }
    if (const UsbFailure f = backend_.claim(id); f.failed()) {
        qWarning("DeviceManger: the writing board's interface cannot be claimed: %s; skipped",
                 f.error.c_str());
        // The open has succeeded by now, and since held_ is not yet set, neither removed() nor the
        // destructor would close this device.
        backend_.close(id);
        return false;
    }
    held_ = id;
    ready_ = false;
    dropped_ = 0;
    // Must come before readParameters(), which notes this number to recognise its own answers.
    ++connection_;
    NotificationCenter::defaultCenter().post(kQ9ConnectNotification);
    readParameters(id);
    return true;
}

void DeviceManager::readParameters(UsbDeviceId id) {
    std::weak_ptr<bool> alive = alive_;
    const uint64_t connection = connection_;
    // An answer counts only for the connection that asked.
    const auto current = [this, alive, connection] {
        const auto a = alive.lock();
        return a && *a && connection_ == connection;
    };
    const auto unread = [](const char* what, const UsbFailure& f) {
        qWarning(
            "DeviceManger: the writing board did not answer its %s request (%s); its "
            "reports are not read until it is plugged in again",
            what, f.error.c_str());
    };
    // The requests are chained, each sent from the answer to the one before. Of the first answer
    // just its success counts; its bytes are ignored.
    backend_.requestStringDescriptor(
        id, kQ9WakeDescriptor, [this, id, current, unread](UsbFailure f, std::vector<uint8_t>) {
            if (!current()) return;
            if (f.failed()) return unread("first", f);
            backend_.requestStringDescriptor(
                id, kQ9ParametersDescriptor,
                [this, id, current, unread](UsbFailure f, std::vector<uint8_t> bytes) {
                    if (!current()) return;
                    if (f.failed()) return unread("parameters", f);
                    tblt_ = parseTabletDescriptor(bytes);
                    if (tblt_) qInfo("%s", describeTablet(*tblt_).c_str());
                    // Set even if the parameters could not be parsed, as reports are passed on
                    // without them. The text asked for next is merely logged, so its failure holds
                    // nothing up.
                    ready_ = true;
                    backend_.requestStringDescriptor(
                        id, kQ9TextDescriptor, [current](UsbFailure f, std::vector<uint8_t> bytes) {
                            if (!current()) return;
                            if (f.failed()) {
                                qInfo("DeviceManger: the board's text is not available (%s)",
                                      f.error.c_str());
                            } else if (const auto text = parseTabletText(bytes)) {
                                qInfo("writing board: %s", text->c_str());
                            }
                        });
                });
        });
}

void DeviceManager::removed(UsbDeviceId id) {
    qInfo("callback_usb_remove: device 0x%08x", id);
    // The unplugging of a board that was refused leaves the held one alone.
    if (held_ != id) return;
    if (dropped_) {
        qWarning("DeviceManger: %llu reports of the writing board were dropped: it was not ready",
                 static_cast<unsigned long long>(dropped_));
    }
    backend_.close(id);
    held_.reset();
    ready_ = false;
    dropped_ = 0;
    // Voids the answers still under way for the board that has just gone.
    ++connection_;
    qInfo("Raw device removed.");
    NotificationCenter::defaultCenter().post(kQ9NotConnectNotification);
}

void DeviceManager::report(UsbDeviceId id, std::span<const uint8_t> bytes) {
    if (held_ != id) return;
    // Checked before readiness, so a report of the wrong length is not counted among the dropped
    // ones.
    if (bytes.size() != kQ9ReportLength) {
        qWarning("DeviceManger: a report of %zu bytes is refused; the board sends %zu",
                 bytes.size(), kQ9ReportLength);
        return;
    }
    if (!ready_) {
        // Warns at the first drop of a connection; the total is logged when the board is removed.
        if (dropped_++ == 0)
            qWarning("DeviceManger: the writing board is not ready; its reports are dropped");
        return;
    }
    if (sink_) sink_(bytes);
}

void DeviceManager::executeCode_221() {
    if (!held_) {
        qInfo("DeviceManger: no writing board is open; nothing to clear");
        return;
    }
    // The answer's callback captures nothing, so it needs no check that the manager still lives.
    backend_.requestStringDescriptor(*held_, kQ9ClearDescriptor,
                                     [](UsbFailure f, std::vector<uint8_t>) {
                                         if (f.failed())
                                             qWarning(
                                                 "DeviceManger: the board's screen was not "
                                                 "cleared: %s",
                                                 f.error.c_str());
                                     });
}

}  // namespace sx
