#pragma once
// The writing board's one service object: owns the USB back end, the device
// manager and the report decoder, and starts the board's listener.
//
// Rules:
// - One per process through sharedService(), made on first use on the main
//   thread. Until listenQ9() it reads nothing and opens nothing.
// - Collaborators are handed in before listenQ9(): the USB back end (libusb
//   when none is given) and the sink of the synthesized pointer events.
//   Without a sink, pen events are dropped and said so once per connection;
//   board keys still reach the toolbar.
// - listenQ9() answers true only when the listener started and took the
//   board attached at that moment; it is meant to be called once, and later
//   calls answer as the first did without starting anything again.
// - Main thread only.

#include "app/shell/Q9HardwareService/DataHandler.h"
#include "app/shell/Q9HardwareService/DeviceManager.h"
#include "app/shell/Q9HardwareService/OSXEvents.h"
#include "platform/Clock.h"
#include "platform/usb/UsbHidBoard.h"

#include <memory>
#include <optional>

namespace sx {

class Q9HardwareService {
public:
    static Q9HardwareService& sharedService();

    struct Collaborators {
        std::unique_ptr<UsbHidBoardBackend> backend;  // null: libusb
        OSXEvents* events = nullptr;                  // not owned; null: pen events dropped
        const Clock* clock = nullptr;                 // not owned; null: the system clock
        // Null: the ink editor's writing area while it shows, else the
        // deepest screen.
        std::function<Rect()> mappingFrame;
        // Null: tool state 9.
        std::function<bool()> noteWriting;
        // Not owned. Null: the notes' collector (CollectorNoteWriter).
        Q9NoteWriter* noteWriter = nullptr;
    };
    Q9HardwareService();
    explicit Q9HardwareService(Collaborators collaborators);
    ~Q9HardwareService();
    Q9HardwareService(const Q9HardwareService&) = delete;
    Q9HardwareService& operator=(const Q9HardwareService&) = delete;

    // Before listenQ9(); false (with a warning) once the listener started.
    [[nodiscard]] bool setBackend(std::unique_ptr<UsbHidBoardBackend> backend);
    // The sink may change at any time; null drops pen events.
    void setEvents(OSXEvents* events);

    [[nodiscard]] bool listenQ9();
    void clearBoard();

    DeviceManager& deviceManager() { return *deviceManager_; }
    DataHandler& dataHandler() { return *dataHandler_; }

private:
    class Events;
    void makeDeviceManager();

    Collaborators c_;
    SystemClock systemClock_;
    std::unique_ptr<Events> events_;
    std::unique_ptr<DataHandler> dataHandler_;
    std::unique_ptr<DeviceManager> deviceManager_;
    std::optional<bool> listening_;
};

}  // namespace sx
