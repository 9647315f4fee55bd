// The libusb back end of UsbHidBoardBackend.
//
// Threads: libusb's events (hot-plug, finished transfers) are handled on a
// thread of our own; its callbacks only copy what they got and post it to
// the main thread. Everything that owns a handle (opening, claiming,
// closing, the device table) stays on the main thread. A handle is closed
// only when none of its transfers is in flight any more: closing cancels
// them, and the last one to come back hands the handle to the main thread.

#include "platform/usb/UsbHidBoard.h"

#include "platform/MainLoop.h"

#include <QtGlobal>

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace sx {
namespace {

// In milliseconds. Bounds the asynchronous string requests and, in control() and
// hidReportDescriptors(), how long the main thread can be held by one request.
constexpr unsigned kControlTimeoutMs = 1000;
// How long stop() waits for one device's cancelled transfers before it gives up on closing that
// handle.
constexpr auto kCancelWait = std::chrono::seconds(2);

// Packs the bus number above the device address. The address fits in the low 8 bits, so the two
// cannot overlap: bus 3, address 12 gives 3 * 256 + 12 = 780.
UsbDeviceId idOf(libusb_device* device) {
    return (UsbDeviceId(libusb_get_bus_number(device)) << 8) | libusb_get_device_address(device);
}

std::string failed(const std::string& what, int status) {
    return what + " (" + libusb_error_name(status) + ")";
}

// Transfer statuses are an enum apart from libusb's error codes, so libusb_error_name() cannot
// name them.
const char* transferStatusName(libusb_transfer_status status) {
    switch (status) {
        case LIBUSB_TRANSFER_COMPLETED:
            return "completed";
        case LIBUSB_TRANSFER_ERROR:
            return "error";
        case LIBUSB_TRANSFER_TIMED_OUT:
            return "timed out";
        case LIBUSB_TRANSFER_CANCELLED:
            return "cancelled";
        case LIBUSB_TRANSFER_STALL:
            return "stalled";
        case LIBUSB_TRANSFER_NO_DEVICE:
            return "device gone";
        case LIBUSB_TRANSFER_OVERFLOW:
            return "overflow";
    }
    return "unknown";
}

// One opened device. `handle` and `interfaces` belong to the main thread;
// the rest is shared with the event thread under `mutex`.
struct OpenDevice {
    UsbDeviceId id = 0;
    libusb_device_handle* handle = nullptr;
    // Numbers of the interfaces claimed so far; release() gives back exactly these.
    std::vector<int> interfaces;

    std::mutex mutex;
    std::condition_variable idle;
    // Transfers submitted and not yet finished. A resubmitted interrupt read stays listed
    // throughout, and a transfer is taken off before it is freed, so cancelAll() cannot meet a
    // freed one.
    std::vector<libusb_transfer*> inFlight;
    // Once set it stays set: nothing is submitted or resubmitted after that, so inFlight can only
    // shrink.
    bool closing = false;
};

// What the main thread's posted calls reach, while the back end lives.
struct Core {
    UsbBoardEvents events;
    // Opened handles whose transfers have not all come back yet.
    std::vector<std::shared_ptr<OpenDevice>> closing;

    // Needs a device with no transfer in flight. An interface that cannot be released is logged
    // and the handle is closed all the same.
    void release(const std::shared_ptr<OpenDevice>& open) {
        for (const int interface : open->interfaces) {
            if (const int r = libusb_release_interface(open->handle, interface); r != 0) {
                qWarning("USB board: interface %d of device %u cannot be released (%s)", interface,
                         open->id, libusb_error_name(r));
            }
        }
        open->interfaces.clear();
        libusb_close(open->handle);
        open->handle = nullptr;
    }
    // The last step of a close() that had to wait for transfers. The caller's own pointer keeps
    // the device alive after it is erased from the list.
    void finishClosing(const std::shared_ptr<OpenDevice>& open) {
        std::erase(closing, open);
        release(open);
    }
};

// A transfer's own context, owned by the transfer from submission until its
// callback.
struct Slot {
    // Weak, so that a call still queued when the back end goes finds nothing to lock and is
    // dropped.
    std::weak_ptr<Core> core;
    std::shared_ptr<OpenDevice> open;
    UsbHidBoardBackend::DescriptorAnswer answer;  // control requests only
};

// Called on the event thread when a transfer will not be resubmitted.
void finishTransfer(libusb_transfer* transfer, std::unique_ptr<Slot> slot) {
    const std::shared_ptr<OpenDevice> open = slot->open;
    bool handOver = false;
    {
        std::lock_guard lock(open->mutex);
        std::erase(open->inFlight, transfer);
        // True for one callback at most, the one that empties the list after closing was set. With
        // two reads in flight, the first to return leaves one listed and hands nothing over; the
        // second does. If the list was already empty, close() releases the handle itself.
        handOver = open->closing && open->inFlight.empty();
    }
    // A stop() woken here still joins the event thread before it closes the handle, so freeing the
    // transfer after the notice is in time.
    open->idle.notify_all();
    libusb_free_transfer(transfer);
    if (handOver) {
        runOnMain([core = slot->core, open] {
            if (auto c = core.lock()) c->finishClosing(open);
        });
    }
}

// Runs for each finished interrupt read: posts a copy of the report, then submits the same
// transfer again. The slot is held by a unique_ptr meanwhile, so each path that does not resubmit
// frees it through finishTransfer().
void LIBUSB_CALL onInterruptTransfer(libusb_transfer* transfer) {
    std::unique_ptr<Slot> slot(static_cast<Slot*>(transfer->user_data));
    const UsbDeviceId id = slot->open->id;
    if (transfer->status == LIBUSB_TRANSFER_COMPLETED) {
        // Copied because the next read writes into the same buffer, possibly before the main
        // thread has looked at this report.
        std::vector<uint8_t> bytes(transfer->buffer, transfer->buffer + transfer->actual_length);
        runOnMain([core = slot->core, id, bytes = std::move(bytes)] {
            if (auto c = core.lock(); c && c->events.report) c->events.report(id, bytes);
        });
        bool closing = false;
        {
            // The lock covers both the check and the resubmission. cancelAll() sets closing under
            // the same lock, so either it finds this read submitted and cancels it, or this
            // callback sees closing and ends. Without that a read could start just after the
            // cancel and keep the handle from closing.
            std::lock_guard lock(slot->open->mutex);
            closing = slot->open->closing;
            if (!closing) {
                transfer->user_data = slot.get();
                if (const int r = libusb_submit_transfer(transfer); r == 0) {
                    // The transfer owns the slot again, for its next callback. It is still listed
                    // in inFlight, which is why submit() is not used here.
                    slot.release();
                    return;
                } else {
                    transfer->user_data = nullptr;
                    qWarning("USB board: reading device %u stopped: the next read was refused (%s)",
                             id, libusb_error_name(r));
                }
            }
        }
    } else if (transfer->status != LIBUSB_TRANSFER_CANCELLED &&
               transfer->status != LIBUSB_TRANSFER_NO_DEVICE) {
        // Cancellation and a vanished device are the ordinary ends of a read and are not logged.
        // After any other status the endpoint is not read again either, so the log says so.
        qWarning("USB board: reading device %u stopped: %s", id,
                 transferStatusName(transfer->status));
    }
    finishTransfer(transfer, std::move(slot));
}

// Runs once per string descriptor request and posts its outcome: the bytes with an empty failure,
// or a failure with no bytes.
void LIBUSB_CALL onControlTransfer(libusb_transfer* transfer) {
    std::unique_ptr<Slot> slot(static_cast<Slot*>(transfer->user_data));
    UsbFailure failure;
    std::vector<uint8_t> bytes;
    if (transfer->status == LIBUSB_TRANSFER_COMPLETED) {
        // The buffer starts with the 8-byte setup packet, which this call skips and actual_length
        // does not count. An 18-byte answer lies at offsets 8 to 25.
        const uint8_t* data = libusb_control_transfer_get_data(transfer);
        bytes.assign(data, data + transfer->actual_length);
    } else {
        failure.error = std::string("the string descriptor request failed: ") +
                        transferStatusName(transfer->status);
    }
    // The answer is moved out of the slot before finishTransfer() destroys it. If the back end is
    // gone when the call runs, the answer is not called.
    runOnMain(
        [core = slot->core, answer = std::move(slot->answer), failure, bytes = std::move(bytes)] {
            if (core.lock() && answer) answer(failure, bytes);
        });
    finishTransfer(transfer, std::move(slot));
}

class LibusbHidBoardBackend final : public UsbHidBoardBackend {
public:
    // The event thread uses this object, so it has to be joined before the members are destroyed.
    ~LibusbHidBoardBackend() override { stop(); }

    Started start(uint16_t vendor, uint16_t product, UsbBoardEvents events) override {
        return startMatching({UsbMatch{vendor, product, false}}, std::move(events));
    }

    // Callbacks are registered before the attached devices are listed, so a device plugged in
    // between the two is not missed; it may then be announced both ways. Each failure on the way
    // undoes what was set up and leaves context_ null.
    Started startMatching(std::vector<UsbMatch> matches, UsbBoardEvents events) override {
        Q_ASSERT(isMainThread());
        Started started;
        // A non-null context_ marks the back end as started.
        if (context_) {
            started.failure.error = "the USB listener was already started";
            return started;
        }
        // Stored before any hot-plug callback can be registered, so that an early arrival finds
        // its receiver.
        core_->events = std::move(events);
        if (const int r = libusb_init(&context_); r != 0) {
            context_ = nullptr;
            started.failure.error = failed("libusb cannot start", r);
            return started;
        }
        if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
            started.failure.error = "libusb cannot watch for devices being plugged in here";
            libusb_exit(std::exchange(context_, nullptr));
            return started;
        }
        const int kinds = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
        // One registration per match, without asking libusb to report devices already attached;
        // the listing below covers those. A device that fits two matches is announced by both
        // registrations.
        for (const UsbMatch& match : matches) {
            libusb_hotplug_callback_handle handle = 0;
            if (const int r = libusb_hotplug_register_callback(
                    context_, libusb_hotplug_event(kinds), libusb_hotplug_flag(0), match.vendor,
                    match.anyProduct ? LIBUSB_HOTPLUG_MATCH_ANY : match.product,
                    LIBUSB_HOTPLUG_MATCH_ANY, &LibusbHidBoardBackend::onHotplug, this, &handle);
                r != 0) {
                started.failure.error = failed("USB arrivals cannot be watched", r);
                // Takes back the registrations made for earlier matches. The event thread does not
                // run yet, so nothing needs joining.
                for (const auto h : hotplug_) libusb_hotplug_deregister_callback(context_, h);
                hotplug_.clear();
                libusb_exit(std::exchange(context_, nullptr));
                return started;
            }
            hotplug_.push_back(handle);
        }
        // Set before the thread starts, which would otherwise see false and end at once.
        running_ = true;
        thread_ = std::thread([this] { handleEvents(); });

        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context_, &list);
        if (count < 0) {
            // Not a failed start: the failure stays empty and present is empty, while hot-plug
            // events go on.
            qWarning(
                "USB board: the attached devices cannot be listed (%s); only arrivals are seen",
                libusb_error_name(int(count)));
            return started;
        }
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(list[i], &descriptor) != 0) continue;
            // Asks whether any match fits, so a device is listed once even when several do.
            const bool matched =
                std::any_of(matches.begin(), matches.end(), [&](const UsbMatch& m) {
                    return descriptor.idVendor == m.vendor &&
                           (m.anyProduct || descriptor.idProduct == m.product);
                });
            if (matched) started.present.push_back(idOf(list[i]));
        }
        // The 1 also drops the list's reference on each device. Only plain ids were kept, so
        // nothing points into the list afterwards.
        libusb_free_device_list(list, 1);
        return started;
    }

    // Needs no open handle. The identity is left as it was on failure.
    UsbFailure query(UsbDeviceId id, UsbIdentity& identity) override {
        libusb_device* device = find(id);
        if (!device) return {"the device is no longer attached"};
        libusb_device_descriptor descriptor{};
        const int r = libusb_get_device_descriptor(device, &descriptor);
        libusb_unref_device(device);
        if (r != 0) return {failed("the device's descriptor cannot be read", r)};
        identity = {descriptor.idVendor, descriptor.idProduct};
        return {};
    }

    UsbFailure open(UsbDeviceId id) override {
        Q_ASSERT(isMainThread());
        // Opening an open device again succeeds and keeps the existing handle, its interfaces and
        // its reads.
        if (opened_.count(id)) return {};
        libusb_device* device = find(id);
        if (!device) return {"the device is no longer attached"};
        libusb_device_handle* handle = nullptr;
        const int r = libusb_open(device, &handle);
        // The handle holds a reference of its own, so the one from find() can go whether or not
        // opening succeeded.
        libusb_unref_device(device);
        if (r != 0) return {failed("the device node cannot be opened", r)};
        auto open = std::make_shared<OpenDevice>();
        open->id = id;
        open->handle = handle;
        opened_[id] = std::move(open);
        return {};
    }

    // Stops at the first failure. Interfaces claimed and reads started up to then stay recorded in
    // the device, and close() ends them.
    UsbFailure claim(UsbDeviceId id) override {
        Q_ASSERT(isMainThread());
        const auto it = opened_.find(id);
        if (it == opened_.end()) return {"the device is not open"};
        const std::shared_ptr<OpenDevice>& open = it->second;
        // The kernel's driver gets the interfaces back when we release them.
        if (const int r = libusb_set_auto_detach_kernel_driver(open->handle, 1);
            r != 0 && r != LIBUSB_ERROR_NOT_SUPPORTED) {
            return {failed("the kernel's driver cannot be detached", r)};
        }
        libusb_config_descriptor* config = nullptr;
        if (const int r =
                libusb_get_active_config_descriptor(libusb_get_device(open->handle), &config);
            r != 0) {
            return {failed("the device's configuration cannot be read", r)};
        }
        UsbFailure failure;
        int reading = 0;
        for (int i = 0; i < config->bNumInterfaces && !failure.failed(); ++i) {
            if (config->interface[i].num_altsetting < 1) continue;
            // Only the first alternate setting is considered, both for the class and for the
            // endpoints.
            const libusb_interface_descriptor& setting = config->interface[i].altsetting[0];
            if (setting.bInterfaceClass != LIBUSB_CLASS_HID) continue;
            if (const int r = libusb_claim_interface(open->handle, setting.bInterfaceNumber);
                r != 0) {
                failure.error = failed(
                    "interface " + std::to_string(setting.bInterfaceNumber) + " cannot be claimed",
                    r);
                break;
            }
            // Recorded before its endpoints are touched, so the interface is released later even
            // if a read cannot be started.
            open->interfaces.push_back(setting.bInterfaceNumber);
            for (int e = 0; e < setting.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
                // Bit 7 of the address means device to host, and the low two bits of the
                // attributes give the transfer type. Address 0x81 with attributes 0x03 is read;
                // address 0x02 is an output and is skipped.
                const bool interruptIn =
                    (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN) &&
                    (endpoint.bmAttributes & 0x3) == LIBUSB_TRANSFER_TYPE_INTERRUPT;
                if (!interruptIn) continue;
                // The break leaves only the endpoint loop; the outer loop's condition then ends
                // the interface loop.
                if (failure = readInterrupt(open, endpoint); failure.failed()) break;
                ++reading;
            }
        }
        // Freed only here, after the loops, because setting and endpoint refer into this memory.
        libusb_free_config_descriptor(config);
        if (!failure.failed() && reading == 0)
            failure.error = "the device has no HID interface to read";
        return failure;
    }

    void requestStringDescriptor(UsbDeviceId id, uint8_t index, DescriptorAnswer answer) override {
        Q_ASSERT(isMainThread());
        const auto it = opened_.find(id);
        // Takes the answer by reference and moves it away when called, so it can be used once per
        // request. The failure goes through runLater, which keeps the answer out of the caller's
        // own call.
        const auto refuse = [&](std::string why) {
            runLater([core = std::weak_ptr(core_), answer = std::move(answer), why] {
                if (core.lock() && answer) answer({why}, {});
            });
        };
        if (it == opened_.end()) return refuse("the device is not open");
        const std::shared_ptr<OpenDevice>& open = it->second;
        libusb_transfer* transfer = libusb_alloc_transfer(0);
        // libusb frees the buffer with the transfer (LIBUSB_TRANSFER_FREE_BUFFER).
        auto* buffer = static_cast<unsigned char*>(
            std::calloc(LIBUSB_CONTROL_SETUP_SIZE + kUsbStringDescriptorLength, 1));
        if (!transfer || !buffer) {
            std::free(buffer);
            if (transfer) libusb_free_transfer(transfer);
            return refuse("no memory for the request");
        }
        // The value carries the descriptor type in its high byte and the index in its low byte:
        // index 2 gives 0x0302. The language goes into the index field.
        libusb_fill_control_setup(
            buffer, uint8_t(int(LIBUSB_ENDPOINT_IN) | int(LIBUSB_REQUEST_TYPE_STANDARD)),
            LIBUSB_REQUEST_GET_DESCRIPTOR, uint16_t((LIBUSB_DT_STRING << 8) | index), 0x0409,
            uint16_t(kUsbStringDescriptorLength));
        auto slot = std::make_unique<Slot>(Slot{core_, open, std::move(answer)});
        // The transfer gets only a raw pointer here; the unique_ptr keeps the slot until the
        // submission has succeeded.
        libusb_fill_control_transfer(transfer, open->handle, buffer, &onControlTransfer, slot.get(),
                                     kControlTimeoutMs);
        transfer->flags = LIBUSB_TRANSFER_FREE_BUFFER;
        if (const UsbFailure failure = submit(open, transfer); failure.failed()) {
            // A refused transfer gets no callback, so the answer is brought back from the slot to
            // the variable that refuse reads. Freeing the transfer frees the buffer too, as the
            // flag is already set.
            DescriptorAnswer back = std::move(slot->answer);
            libusb_free_transfer(transfer);
            answer = std::move(back);
            return refuse(failure.error);
        }
        // The callback may already have run and destroyed the slot. release() only forgets the
        // pointer, so it is fine here, but the slot must not be read after a successful submit.
        slot.release();
    }

    UsbControlAnswer control(UsbDeviceId id, UsbControlSetup setup,
                             std::span<uint8_t> data) override {
        Q_ASSERT(isMainThread());
        const auto it = opened_.find(id);
        if (it == opened_.end()) return {{"the device is not open"}, false, 0};
        // The length field of a control request has 16 bits: 65535 bytes pass, 65536 would wrap to
        // 0.
        if (data.size() > 0xFFFF) return {{"the request is too long"}, false, 0};
        const int r = libusb_control_transfer(it->second->handle, setup.requestType, setup.request,
                                              setup.value, setup.index, data.data(),
                                              uint16_t(data.size()), kControlTimeoutMs);
        // A negative result is an error code, and the pipe error is libusb's sign of a stall.
        // Otherwise the result is the number of bytes transferred, which may be less than asked
        // for.
        if (r < 0) return {{failed("the control request failed", r)}, r == LIBUSB_ERROR_PIPE, 0};
        return {{}, false, std::size_t(r)};
    }

    // Adds one entry per HID interface and stops at the first that cannot be read; the entries
    // before it stay in the output.
    UsbFailure hidReportDescriptors(UsbDeviceId id,
                                    std::vector<std::vector<uint8_t>>& out) override {
        Q_ASSERT(isMainThread());
        out.clear();
        const auto it = opened_.find(id);
        if (it == opened_.end()) return {"the device is not open"};
        libusb_device_handle* handle = it->second->handle;
        libusb_config_descriptor* config = nullptr;
        if (const int r = libusb_get_active_config_descriptor(libusb_get_device(handle), &config);
            r != 0) {
            return {failed("the device's configuration cannot be read", r)};
        }
        UsbFailure failure;
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            if (config->interface[i].num_altsetting < 1) continue;
            const libusb_interface_descriptor& setting = config->interface[i].altsetting[0];
            if (setting.bInterfaceClass != LIBUSB_CLASS_HID) continue;
            // The HID class descriptor (type 0x21) gives the report
            // descriptor's length in its bytes 7 and 8.
            uint16_t length = 4096;
            // Walks the extra descriptors, each starting with its own length and type. Requiring 9
            // remaining bytes keeps d[8] in range, and a length below 2 ends the walk, since 0
            // would never advance. Bytes 7 and 8 are low byte first: 0x3F and 0x01 give 319. If no
            // HID descriptor is found, 4096 bytes are requested.
            for (int at = 0; at + 9 <= setting.extra_length;) {
                const uint8_t* d = setting.extra + at;
                if (d[0] < 2) break;
                if (d[1] == 0x21 && d[0] >= 9) {
                    length = uint16_t(d[7] | (d[8] << 8));
                    break;
                }
                at += d[0];
            }
            std::vector<uint8_t> bytes(length);
            // Value 0x2200 asks for type 0x22, the report descriptor, with index 0, addressed to
            // this interface.
            const int r = libusb_control_transfer(
                handle, uint8_t(int(LIBUSB_ENDPOINT_IN) | int(LIBUSB_RECIPIENT_INTERFACE)),
                LIBUSB_REQUEST_GET_DESCRIPTOR, 0x2200, setting.bInterfaceNumber, bytes.data(),
                length, kControlTimeoutMs);
            if (r < 0) {
                failure.error =
                    failed("the HID report descriptor of interface " +
                               std::to_string(setting.bInterfaceNumber) + " cannot be read",
                           r);
                break;
            }
            // The device may send fewer bytes than requested; the unused tail is cut off.
            bytes.resize(std::size_t(r));
            out.push_back(std::move(bytes));
        }
        libusb_free_config_descriptor(config);
        return failure;
    }

    void close(UsbDeviceId id) override {
        Q_ASSERT(isMainThread());
        const auto it = opened_.find(id);
        if (it == opened_.end()) return;
        // Taken out of the table first, so the id counts as not open from now on even while
        // cancelled transfers are still coming back.
        std::shared_ptr<OpenDevice> open = std::move(it->second);
        opened_.erase(it);
        if (cancelAll(open)) {
            core_->release(open);
        } else {
            // Parked until the last transfer returns. Its handover is posted to the main thread,
            // which is busy here, so finishClosing() cannot run before this entry exists.
            core_->closing.push_back(std::move(open));
        }
    }

private:
    static int LIBUSB_CALL onHotplug(libusb_context*, libusb_device* device,
                                     libusb_hotplug_event event, void* self) {
        // Event thread: only the id travels; the main thread looks the
        // device up again when it wants it.
        auto* backend = static_cast<LibusbHidBoardBackend*>(self);
        const UsbDeviceId id = idOf(device);
        const bool arrived = event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED;
        runOnMain([core = std::weak_ptr(backend->core_), id, arrived] {
            const auto c = core.lock();
            if (!c) return;
            const auto& notify = arrived ? c->events.arrived : c->events.removed;
            if (notify) notify(id);
        });
        // Zero keeps the callback registered; any other value would make libusb remove it.
        return 0;
    }

    void handleEvents() {
        while (running_.load()) {
            // The quarter-second limit makes the loop look at running_ regularly even when no
            // event arrives.
            timeval tv{0, 250000};
            const int r = libusb_handle_events_timeout_completed(context_, &tv, nullptr);
            // An interrupted wait is normal, as stop() causes one on purpose. Other errors end the
            // thread.
            if (r != 0 && r != LIBUSB_ERROR_INTERRUPTED) {
                qWarning("USB board: handling USB events failed (%s); the board is no longer read",
                         libusb_error_name(r));
                return;
            }
        }
    }

    // A new reference, or null when the device is gone.
    libusb_device* find(UsbDeviceId id) const {
        if (!context_) return nullptr;
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context_, &list);
        if (count < 0) return nullptr;
        libusb_device* found = nullptr;
        for (ssize_t i = 0; i < count && !found; ++i) {
            // Takes a reference before the list drops its own below, otherwise the device could be
            // freed under the caller. Each caller has to unref what it gets.
            if (idOf(list[i]) == id) found = libusb_ref_device(list[i]);
        }
        libusb_free_device_list(list, 1);
        return found;
    }

    UsbFailure readInterrupt(const std::shared_ptr<OpenDevice>& open,
                             const libusb_endpoint_descriptor& endpoint) {
        // The low 11 bits are the packet size, the bits above them something else: 0x0840 gives
        // 64. The minimum of 1 keeps the buffer and the transfer from being empty.
        const int length = std::max(1, endpoint.wMaxPacketSize & 0x7ff);
        libusb_transfer* transfer = libusb_alloc_transfer(0);
        auto* buffer = static_cast<unsigned char*>(std::calloc(size_t(length), 1));
        if (!transfer || !buffer) {
            std::free(buffer);
            if (transfer) libusb_free_transfer(transfer);
            return {"no memory for reading the device"};
        }
        auto slot = std::make_unique<Slot>(Slot{core_, open, {}});
        // The final 0 means no timeout: an idle device leaves the read pending until it sends
        // something or the read is cancelled.
        libusb_fill_interrupt_transfer(transfer, open->handle, endpoint.bEndpointAddress, buffer,
                                       length, &onInterruptTransfer, slot.get(), 0);
        transfer->flags = LIBUSB_TRANSFER_FREE_BUFFER;
        if (UsbFailure failure = submit(open, transfer); failure.failed()) {
            libusb_free_transfer(transfer);
            return failure;
        }
        // As with control requests, the slot may be gone already and is only forgotten here.
        slot.release();
        return {};
    }

    static UsbFailure submit(const std::shared_ptr<OpenDevice>& open, libusb_transfer* transfer) {
        // Held until the transfer is listed. A callback that comes at once waits for this lock in
        // finishTransfer(); without it the erase could run before the push_back and leave a freed
        // transfer in the list. On failure nothing is listed and the caller still owns the
        // transfer.
        std::lock_guard lock(open->mutex);
        if (open->closing) return {"the device is being closed"};
        if (const int r = libusb_submit_transfer(transfer); r != 0)
            return {failed("the transfer was refused", r)};
        open->inFlight.push_back(transfer);
        return {};
    }

    // Cancels the device's transfers; true when none is in flight any more.
    static bool cancelAll(const std::shared_ptr<OpenDevice>& open) {
        std::lock_guard lock(open->mutex);
        open->closing = true;
        // Cancelling only asks; each transfer still comes back through its callback, which takes
        // it off the list. Calling this again for a device already closing does no harm.
        for (libusb_transfer* transfer : open->inFlight) libusb_cancel_transfer(transfer);
        return open->inFlight.empty();
    }

    // The order matters: no new arrivals, cancel everything, wait while the event thread still
    // delivers the cancellations, then end that thread, and only then close handles and the
    // context.
    void stop() {
        if (!context_) return;
        for (const auto h : hotplug_) libusb_hotplug_deregister_callback(context_, h);
        hotplug_.clear();
        std::vector<std::shared_ptr<OpenDevice>> all = std::move(core_->closing);
        for (auto& [id, open] : opened_) all.push_back(open);
        opened_.clear();
        // Cancels on all devices before waiting for any, so that they wind down at the same time.
        for (const auto& open : all) cancelAll(open);
        std::vector<std::shared_ptr<OpenDevice>> stuck;
        for (const auto& open : all) {
            std::unique_lock lock(open->mutex);
            // The condition is checked first, so a device with nothing in flight costs no wait.
            // The limit applies to each device separately.
            if (!open->idle.wait_for(lock, kCancelWait, [&] { return open->inFlight.empty(); }))
                stuck.push_back(open);
        }
        // Cleared before the interrupt, so that the woken loop sees it and does not wait again.
        running_ = false;
        libusb_interrupt_event_handler(context_);
        if (thread_.joinable()) thread_.join();
        for (const auto& open : all) {
            if (std::find(stuck.begin(), stuck.end(), open) != stuck.end()) {
                // Closing a handle under a live transfer would corrupt libusb;
                // leaving it open until the process ends is the lesser harm.
                qWarning("USB board: device %u did not give its transfers back; left open",
                         open->id);
                continue;
            }
            core_->release(open);
        }
        // The context has to outlive any handle left open, so it is kept when a device is stuck.
        if (stuck.empty()) libusb_exit(std::exchange(context_, nullptr));
        // Calls still queued for the main thread now find no core. That includes handovers for
        // handles closed above, which would otherwise be released twice.
        core_.reset();
    }

    // The lasting owner; posted calls lock it only while they run.
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
    libusb_context* context_ = nullptr;
    std::vector<libusb_hotplug_callback_handle> hotplug_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    // Main thread only. Holds open devices that are not being closed; those waiting for transfers
    // are in the core's closing list.
    std::map<UsbDeviceId, std::shared_ptr<OpenDevice>> opened_;
};

}  // namespace

std::unique_ptr<UsbHidBoardBackend> makeLibusbHidBoardBackend() {
    return std::make_unique<LibusbHidBoardBackend>();
}

}  // namespace sx
