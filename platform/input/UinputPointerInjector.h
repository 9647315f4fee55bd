#pragma once
// The pointer injector as a pen tablet made through uinput (libevdev): an
// absolute device whose X and Y span the root window (0..kAxisMax over the
// union of the screens, read again at every event, so screens that change
// are followed), with pressure, the pen tool (BTN_TOOL_PEN, in proximity from
// the first event on), the tip (BTN_TOUCH, the left button) and the barrel
// button (BTN_STYLUS, the right button).
//
// Pointer stacks read a tip at zero pressure as lifted, so a touching tip
// always reports at least kMinTouchPressure.
//
// Main thread only; see PointerInjector.h for the rules of every injector.

#include "platform/input/PointerInjector.h"

#include <memory>
#include <string>

namespace sx {

class UinputPointerInjector final : public PointerInjector {
public:
    static constexpr int kAxisMax = 32767;
    static constexpr int kPressureMax = 8191;
    static constexpr double kMinTouchPressure = 0.05;
    static constexpr const char* kDeviceName = "Scribbix writing board pen";

    // None when `uinputPath` cannot be opened for writing or the device is
    // refused; `error` then says why.
    static std::unique_ptr<UinputPointerInjector> create(const std::string& uinputPath,
                                                         std::string* error = nullptr);
    ~UinputPointerInjector() override;
    UinputPointerInjector(const UinputPointerInjector&) = delete;
    UinputPointerInjector& operator=(const UinputPointerInjector&) = delete;

    std::string name() const override { return "uinput"; }
    [[nodiscard]] bool post(const PointerEvent& event) override;

    // The event device the kernel made for the tablet (/dev/input/eventN);
    // empty when it is not known.
    std::string devnode() const;

private:
    struct Device;
    explicit UinputPointerInjector(std::unique_ptr<Device> device);
    bool write(unsigned type, unsigned code, int value);
    bool fail(const char* what, int error);

    std::unique_ptr<Device> d_;
    bool inProximity_ = false;
    bool failureLogged_ = false;
};

}  // namespace sx
