#pragma once
// The tablet event sink that the system sees: three uinput devices made
// through libevdev.
//  - The pen: absolute X and Y spanning the display union (one unit a pixel,
//    0 at the union's left and top edge), pressure 0..65535, the pen and the
//    eraser tools (BTN_TOOL_PEN, BTN_TOOL_RUBBER, from the proximity
//    records), the tip as BTN_TOUCH (left events), BTN_STYLUS (right) and
//    BTN_STYLUS2 (other).
//  - The mouse: relative X and Y, the wheel, left, right and middle buttons;
//    it takes the records posted as device events (mouse reports, wheel
//    actions). A relative move is the distance from the last location this
//    sink posted, since uinput cannot place a relative pointer.
//  - The keyboard: the key records, whose stored key codes are translated
//    by linuxKeyCode(); a code without a Linux key is dropped and said once.
//
// What each record becomes is decided by TabletEvdevTranslator, which tests
// check without /dev/uinput; the sink writes its output.
//
// displaysChanged() makes the three devices again over the new union; input
// in flight is let go first (tools out of proximity, buttons and keys up),
// so that nothing stays pressed on a device that goes.
//
// A write the kernel refuses drops the event and is said once per change of
// state (a warning), not once per event. Main thread only.

#include "platform/input/TabletEventSink.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sx {

enum class TabletEvdevDevice { Pen, Mouse, Keyboard };

struct TabletEvdevWrite {
    TabletEvdevDevice device = TabletEvdevDevice::Pen;
    unsigned type = 0;
    unsigned code = 0;
    int value = 0;
    friend bool operator==(const TabletEvdevWrite&, const TabletEvdevWrite&) = default;
};

// The Linux key code (KEY_*) of a stored key code; -1 when there is none.
// Modifiers follow the suite's rule: the command key is Ctrl, control Meta,
// option Alt.
int linuxKeyCode(uint16_t storedKeyCode);

class TabletEvdevTranslator {
public:
    explicit TabletEvdevTranslator(DisplayBounds displayUnion = {}) : union_(displayUnion) {}
    // The writes of one record, each device's group ended by its SYN_REPORT.
    std::vector<TabletEvdevWrite> translate(const TabletEvent& event);
    // The writes that let go of everything held (tools, buttons, keys).
    std::vector<TabletEvdevWrite> releaseAll();
    void setDisplayUnion(const DisplayBounds& displayUnion) { union_ = displayUnion; }
    const DisplayBounds& displayUnion() const { return union_; }
    // Stored key codes that had no Linux key, once each.
    std::vector<uint16_t> takeUnknownKeys();

private:
    DisplayBounds union_;
    int tool_ = 0;  // the pen tool in proximity: 0 none, else its key code
    std::set<unsigned> penButtons_;
    std::set<unsigned> mouseButtons_;
    std::set<unsigned> keys_;
    bool havePosition_ = false;
    int lastX_ = 0;
    int lastY_ = 0;
    std::set<uint16_t> unknownSeen_;
    std::vector<uint16_t> unknownNew_;
};

class UinputTabletSink final : public TabletEventSink {
public:
    static constexpr const char* kPenName = "Stylorant pen";
    static constexpr const char* kMouseName = "Stylorant mouse";
    static constexpr const char* kKeyboardName = "Stylorant keys";

    // None when `uinputPath` cannot be opened for writing or a device is
    // refused; `error` then says why.
    static std::unique_ptr<UinputTabletSink> create(const std::string& uinputPath,
                                                    const DisplayBounds& displayUnion,
                                                    std::string* error = nullptr);
    ~UinputTabletSink() override;
    UinputTabletSink(const UinputTabletSink&) = delete;
    UinputTabletSink& operator=(const UinputTabletSink&) = delete;

    void post(const TabletEvent& event) override;
    void displaysChanged(const DisplayBounds& displayUnion) override;

    // The event node the kernel made for a device; empty when not known.
    std::string devnode(TabletEvdevDevice device) const;

private:
    struct Devices;
    UinputTabletSink(std::string uinputPath, std::unique_ptr<Devices> devices,
                     DisplayBounds displayUnion);
    void write(const std::vector<TabletEvdevWrite>& writes);
    static std::unique_ptr<Devices> makeDevices(const std::string& path,
                                                const DisplayBounds& displayUnion,
                                                std::string* error);

    std::string uinputPath_;
    std::unique_ptr<Devices> devices_;
    TabletEvdevTranslator translator_;
    bool failureLogged_ = false;
};

}  // namespace sx
