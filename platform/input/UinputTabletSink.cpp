/*
 * Turns tablet records into evdev writes and feeds them to three uinput devices. A posted record
 * goes through the translator, which picks the device, compares the record with what it remembers
 * as held and returns a list of writes; write() then hands that list to libevdev. The translator's
 * held tool, buttons and keys mirror what the devices were told, so releaseAll() has to be written
 * while the old devices still exist, both on destruction and on a display change. Device arrays
 * are indexed by TabletEvdevDevice: 0 pen, 1 mouse, 2 keyboard.
 */
#include "platform/input/UinputTabletSink.h"

#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <unistd.h>

namespace sx {

namespace {

namespace Type = TabletEventType;

// Stored key codes (the settings' own numbering) to Linux keys.
const std::unordered_map<uint16_t, int>& keyTable() {
    // Built on the first call and shared from then on. Both linuxKeyCode() and makeDevices() read
    // it, so a key added here can be translated and is also enabled on the keyboard device; the
    // kernel ignores events for codes a device did not enable.
    static const std::unordered_map<uint16_t, int> table = {
        {0x00, KEY_A},          {0x01, KEY_S},          {0x02, KEY_D},
        {0x03, KEY_F},          {0x04, KEY_H},          {0x05, KEY_G},
        {0x06, KEY_Z},          {0x07, KEY_X},          {0x08, KEY_C},
        {0x09, KEY_V},          {0x0B, KEY_B},          {0x0C, KEY_Q},
        {0x0D, KEY_W},          {0x0E, KEY_E},          {0x0F, KEY_R},
        {0x10, KEY_Y},          {0x11, KEY_T},          {0x12, KEY_1},
        {0x13, KEY_2},          {0x14, KEY_3},          {0x15, KEY_4},
        {0x16, KEY_6},          {0x17, KEY_5},          {0x18, KEY_EQUAL},
        {0x19, KEY_9},          {0x1A, KEY_7},          {0x1B, KEY_MINUS},
        {0x1C, KEY_8},          {0x1D, KEY_0},          {0x1E, KEY_RIGHTBRACE},
        {0x1F, KEY_O},          {0x20, KEY_U},          {0x21, KEY_LEFTBRACE},
        {0x22, KEY_I},          {0x23, KEY_P},          {0x24, KEY_ENTER},
        {0x25, KEY_L},          {0x26, KEY_J},          {0x27, KEY_APOSTROPHE},
        {0x28, KEY_K},          {0x29, KEY_SEMICOLON},  {0x2A, KEY_BACKSLASH},
        {0x2B, KEY_COMMA},      {0x2C, KEY_SLASH},      {0x2D, KEY_N},
        {0x2E, KEY_M},          {0x2F, KEY_DOT},        {0x30, KEY_TAB},
        {0x31, KEY_SPACE},      {0x32, KEY_GRAVE},      {0x33, KEY_BACKSPACE},
        {0x35, KEY_ESC},        {0x37, KEY_LEFTCTRL},   {0x38, KEY_LEFTSHIFT},
        {0x39, KEY_CAPSLOCK},   {0x3A, KEY_LEFTALT},    {0x3B, KEY_LEFTMETA},
        {0x3C, KEY_RIGHTSHIFT}, {0x3D, KEY_RIGHTALT},   {0x3E, KEY_RIGHTMETA},
        {0x41, KEY_KPDOT},      {0x43, KEY_KPASTERISK}, {0x45, KEY_KPPLUS},
        {0x4B, KEY_KPSLASH},    {0x4C, KEY_KPENTER},    {0x4E, KEY_KPMINUS},
        {0x51, KEY_KPEQUAL},    {0x52, KEY_KP0},        {0x53, KEY_KP1},
        {0x54, KEY_KP2},        {0x55, KEY_KP3},        {0x56, KEY_KP4},
        {0x57, KEY_KP5},        {0x58, KEY_KP6},        {0x59, KEY_KP7},
        {0x5B, KEY_KP8},        {0x5C, KEY_KP9},        {0x60, KEY_F5},
        {0x61, KEY_F6},         {0x62, KEY_F7},         {0x63, KEY_F3},
        {0x64, KEY_F8},         {0x65, KEY_F9},         {0x67, KEY_F11},
        {0x6D, KEY_F10},        {0x6F, KEY_F12},        {0x73, KEY_HOME},
        {0x74, KEY_PAGEUP},     {0x75, KEY_DELETE},     {0x76, KEY_F4},
        {0x77, KEY_END},        {0x78, KEY_F2},         {0x79, KEY_PAGEDOWN},
        {0x7A, KEY_F1},         {0x7B, KEY_LEFT},       {0x7C, KEY_RIGHT},
        {0x7D, KEY_DOWN},       {0x7E, KEY_UP},
    };
    return table;
}

// libevdev reports failure as a negative errno while open() leaves a positive one in errno. Both
// signs give the same text here, so -EACCES and EACCES read alike.
std::string errnoText(int error) {
    return std::strerror(error < 0 ? -error : error);
}

}  // namespace

int linuxKeyCode(uint16_t storedKeyCode) {
    const auto it = keyTable().find(storedKeyCode);
    // A stored code of 0 is a real key (KEY_A), so a missing entry has to be negative; 0x0A, for
    // example, is not in the table and gives -1.
    return it == keyTable().end() ? -1 : it->second;
}

std::vector<TabletEvdevWrite> TabletEvdevTranslator::translate(const TabletEvent& e) {
    using D = TabletEvdevDevice;
    // Stays empty when the record changes nothing, and the checks before each SYN_REPORT rely on
    // that to avoid sending an empty group.
    std::vector<TabletEvdevWrite> out;
    const auto add = [&](D d, unsigned type, unsigned code, int value) {
        out.push_back({d, type, code, value});
    };
    // Writes a button or key only when its state changes, and keeps `held` in step. Two downs of
    // BTN_LEFT in a row give one write of 1; an up for a code that is not held gives none.
    const auto button = [&](D d, std::set<unsigned>& held, unsigned code, bool down) {
        if (down == (held.count(code) > 0)) return;  // no change to say
        if (down)
            held.insert(code);
        else
            held.erase(code);
        add(d, EV_KEY, code, down ? 1 : 0);
    };
    // Display coordinates may be negative, but the pen axes start at 0. With a union whose left
    // edge is -1920, e.x = -1000 becomes 920; a point left of or above the union is held at 0.
    // Only the pen uses these values, since the mouse works with differences of the raw
    // coordinates.
    const int x = std::max(0, e.x - union_.left);
    const int y = std::max(0, e.y - union_.top);
    const bool deviceEvent = e.options == TabletEventOptions::SetCursorAndPostAsDevice;

    // Key records are settled before the device-event test, so they reach the keyboard whatever
    // their options say, and they leave the remembered pointer position alone.
    if (e.type == Type::KeyDown || e.type == Type::KeyUp) {
        const auto* key = std::get_if<TabletKeyData>(&e.data);
        if (!key) return out;
        const int code = linuxKeyCode(key->keyCode);
        if (code < 0) {
            // insert() tells whether the code is new. Only a new one is queued for
            // takeUnknownKeys(), so holding or repeating an unmapped key does not queue it again.
            if (unknownSeen_.insert(key->keyCode).second) unknownNew_.push_back(key->keyCode);
            return out;
        }
        button(D::Keyboard, keys_, unsigned(code), e.type == Type::KeyDown);
        if (!out.empty()) add(D::Keyboard, EV_SYN, SYN_REPORT, 0);
        return out;
    }

    if (deviceEvent) {
        switch (e.type) {
            case Type::Moved:
            case Type::LeftDragged:
            case Type::RightDragged:
            case Type::OtherDragged:
                // The first record has nothing to be measured from, so it only sets the position.
                // After that, going from (100, 50) to (130, 50) writes REL_X 30 and no REL_Y.
                if (havePosition_ && (e.x != lastX_ || e.y != lastY_)) {
                    if (e.x != lastX_) add(D::Mouse, EV_REL, REL_X, e.x - lastX_);
                    if (e.y != lastY_) add(D::Mouse, EV_REL, REL_Y, e.y - lastY_);
                }
                break;
            case Type::LeftDown:
            case Type::LeftUp:
                button(D::Mouse, mouseButtons_, BTN_LEFT, e.type == Type::LeftDown);
                break;
            case Type::RightDown:
            case Type::RightUp:
                button(D::Mouse, mouseButtons_, BTN_RIGHT, e.type == Type::RightDown);
                break;
            case Type::OtherDown:
            case Type::OtherUp:
                button(D::Mouse, mouseButtons_, BTN_MIDDLE, e.type == Type::OtherDown);
                break;
            case Type::ScrollWheel:
                // A wheel step of 0 is left out, as a relative event of 0 says nothing.
                if (const auto* s = std::get_if<TabletScrollData>(&e.data); s && s->deltaAxis1)
                    add(D::Mouse, EV_REL, REL_WHEEL, s->deltaAxis1);
                break;
            default:
                break;
        }
        // Kept even when nothing was written, as with the first move, so that the next relative
        // move has a starting point.
        havePosition_ = true;
        lastX_ = e.x;
        lastY_ = e.y;
        if (!out.empty()) add(D::Mouse, EV_SYN, SYN_REPORT, 0);
        return out;
    }

    const auto position = [&] {
        add(D::Pen, EV_ABS, ABS_X, x);
        add(D::Pen, EV_ABS, ABS_Y, y);
    };
    switch (e.type) {
        case Type::Proximity: {
            const auto* p = std::get_if<TabletProximityData>(&e.data);
            if (!p) return out;
            // Pointer type 3 selects the eraser tool; every other value counts as the pen.
            const int tool = p->pointerType == 3 ? BTN_TOOL_RUBBER : BTN_TOOL_PEN;
            if (p->enterProximity) {
                // The old tool has to leave before the new one enters, or both would be in
                // proximity at once. Going from pen to eraser gives BTN_TOOL_PEN 0, X, Y,
                // BTN_TOOL_RUBBER 1 in one group. Entering again with the same tool writes only
                // the position.
                if (tool_ && tool_ != tool) add(D::Pen, EV_KEY, unsigned(tool_), 0);
                position();
                if (tool_ != tool) add(D::Pen, EV_KEY, unsigned(tool), 1);
                tool_ = tool;
            } else {
                // Buttons still down when the pen leaves are let go first, then the pressure, then
                // the tool. Clearing the set means that a late up record finds nothing held and
                // writes nothing.
                for (const unsigned b : penButtons_) add(D::Pen, EV_KEY, b, 0);
                penButtons_.clear();
                add(D::Pen, EV_ABS, ABS_PRESSURE, 0);
                if (tool_) add(D::Pen, EV_KEY, unsigned(tool_), 0);
                tool_ = 0;
            }
            break;
        }
        case Type::Moved:
        case Type::LeftDragged:
        case Type::RightDragged:
        case Type::OtherDragged:
            if (const auto* m = std::get_if<TabletMoveData>(&e.data)) {
                // A move may come without a proximity record before it. The pen tool is then
                // brought in here, because readers of a tablet device take the position as a
                // hovering or touching tool's only while a tool is in proximity.
                if (!tool_) {
                    tool_ = BTN_TOOL_PEN;
                    add(D::Pen, EV_KEY, BTN_TOOL_PEN, 1);
                }
                position();
                add(D::Pen, EV_ABS, ABS_PRESSURE, m->point.pressure);
            }
            break;
        case Type::LeftDown:
        case Type::LeftUp:
            if (const auto* b = std::get_if<TabletButtonData>(&e.data)) {
                // The pressure is written even if BTN_TOUCH does not change. An up record forces
                // it to 0 whatever its own pressure says, so no pressure is left over once the tip
                // is lifted.
                add(D::Pen, EV_ABS, ABS_PRESSURE, e.type == Type::LeftDown ? b->point.pressure : 0);
                button(D::Pen, penButtons_, BTN_TOUCH, e.type == Type::LeftDown);
            }
            break;
        case Type::RightDown:
        case Type::RightUp:
            button(D::Pen, penButtons_, BTN_STYLUS, e.type == Type::RightDown);
            break;
        case Type::OtherDown:
        case Type::OtherUp:
            button(D::Pen, penButtons_, BTN_STYLUS2, e.type == Type::OtherDown);
            break;
        default:
            break;
    }
    // The pen and the mouse share this position: a mouse move that follows a pen stroke is
    // measured from where the pen last was.
    havePosition_ = true;
    lastX_ = e.x;
    lastY_ = e.y;
    if (!out.empty()) add(D::Pen, EV_SYN, SYN_REPORT, 0);
    return out;
}

// Builds one group per device that has something held, and none for an idle device. It also
// forgets the held state, so the caller must write the result or the devices keep their buttons
// down. The last position and the list of unknown keys already seen are kept.
std::vector<TabletEvdevWrite> TabletEvdevTranslator::releaseAll() {
    using D = TabletEvdevDevice;
    std::vector<TabletEvdevWrite> out;
    if (!penButtons_.empty() || tool_) {
        for (const unsigned b : penButtons_) out.push_back({D::Pen, EV_KEY, b, 0});
        if (tool_) out.push_back({D::Pen, EV_KEY, unsigned(tool_), 0});
        out.push_back({D::Pen, EV_SYN, SYN_REPORT, 0});
    }
    if (!mouseButtons_.empty()) {
        for (const unsigned b : mouseButtons_) out.push_back({D::Mouse, EV_KEY, b, 0});
        out.push_back({D::Mouse, EV_SYN, SYN_REPORT, 0});
    }
    if (!keys_.empty()) {
        for (const unsigned k : keys_) out.push_back({D::Keyboard, EV_KEY, k, 0});
        out.push_back({D::Keyboard, EV_SYN, SYN_REPORT, 0});
    }
    penButtons_.clear();
    mouseButtons_.clear();
    keys_.clear();
    tool_ = 0;
    return out;
}

std::vector<uint16_t> TabletEvdevTranslator::takeUnknownKeys() {
    // Hands over the queue and leaves it empty. unknownSeen_ is not touched, so a code that was
    // taken once is not queued again by this translator.
    return std::exchange(unknownNew_, {});
}

// Owns the three devices, indexed like TabletEvdevDevice. The -1 and null defaults let the
// destructor clean up a set that makeDevices() gave up on halfway.
struct UinputTabletSink::Devices {
    int fd[3] = {-1, -1, -1};
    libevdev* dev[3] = {nullptr, nullptr, nullptr};
    libevdev_uinput* uinput[3] = {nullptr, nullptr, nullptr};
    ~Devices() {
        for (int i = 0; i < 3; ++i) {
            // The uinput device goes before the descriptor it was made on. libevdev does not close
            // a descriptor that the caller passed in, so it is closed here.
            if (uinput[i]) libevdev_uinput_destroy(uinput[i]);
            if (dev[i]) libevdev_free(dev[i]);
            if (fd[i] >= 0) ::close(fd[i]);
        }
    }
};

namespace {

void enableAxis(libevdev* dev, unsigned code, int minimum, int maximum) {
    // Zeroed so that fuzz and flat are 0 and the kernel neither smooths nor ignores small changes.
    input_absinfo info{};
    info.minimum = minimum;
    info.maximum = maximum;
    info.resolution = 4;  // plausible only: the axes map onto the displays
    libevdev_enable_event_code(dev, EV_ABS, code, &info);
}

}  // namespace

std::unique_ptr<UinputTabletSink> UinputTabletSink::create(const std::string& uinputPath,
                                                           const DisplayBounds& displayUnion,
                                                           std::string* error) {
    auto devices = makeDevices(uinputPath, displayUnion, error);
    if (!devices) return nullptr;
    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<UinputTabletSink>(
        new UinputTabletSink(uinputPath, std::move(devices), displayUnion));
}

std::unique_ptr<UinputTabletSink::Devices> UinputTabletSink::makeDevices(const std::string& path,
                                                                         const DisplayBounds& u,
                                                                         std::string* error) {
    // Each early return below destroys this set, which also removes the devices already made: the
    // caller gets all three or none.
    auto d = std::make_unique<Devices>();
    const char* names[3] = {UinputTabletSink::kPenName, UinputTabletSink::kMouseName,
                            UinputTabletSink::kKeyboardName};
    for (int i = 0; i < 3; ++i) {
        // O_CLOEXEC keeps child processes from inheriting the descriptor, which would hold the
        // device open after this process closed it.
        d->fd[i] = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (d->fd[i] < 0) {
            if (error) *error = "cannot open " + path + " for writing: " + errnoText(errno);
            return nullptr;
        }
        libevdev* dev = d->dev[i] = libevdev_new();
        if (!dev) {
            if (error) *error = "libevdev could not make a device description";
            return nullptr;
        }
        libevdev_set_name(dev, names[i]);
        libevdev_set_id_bustype(dev, BUS_VIRTUAL);
        libevdev_enable_event_type(dev, EV_SYN);
        libevdev_enable_event_type(dev, EV_KEY);
        if (i == 0) {
            libevdev_enable_event_type(dev, EV_ABS);
            // The maximum is inclusive: a union from 0 to 1920 gives 0..1919. At least 1 keeps the
            // maximum above the minimum when the union is empty or one pixel wide.
            enableAxis(dev, ABS_X, 0, std::max(1, u.right - u.left - 1));
            enableAxis(dev, ABS_Y, 0, std::max(1, u.bottom - u.top - 1));
            enableAxis(dev, ABS_PRESSURE, 0, 65535);
            for (unsigned code :
                 {BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOUCH, BTN_STYLUS, BTN_STYLUS2})
                libevdev_enable_event_code(dev, EV_KEY, code, nullptr);
            // Marks the pen as a device that moves an on-screen pointer, as a tablet without a
            // display does.
            libevdev_enable_property(dev, INPUT_PROP_POINTER);
        } else if (i == 1) {
            libevdev_enable_event_type(dev, EV_REL);
            for (unsigned code : {REL_X, REL_Y, REL_WHEEL})
                libevdev_enable_event_code(dev, EV_REL, code, nullptr);
            for (unsigned code : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE})
                libevdev_enable_event_code(dev, EV_KEY, code, nullptr);
        } else {
            // Several stored codes could share a Linux key; enabling a code twice does no harm.
            for (const auto& [stored, code] : keyTable())
                libevdev_enable_event_code(dev, EV_KEY, unsigned(code), nullptr);
        }
        const int rc = libevdev_uinput_create_from_device(dev, d->fd[i], &d->uinput[i]);
        if (rc != 0) {
            if (error) *error = path + " refused the " + names[i] + ": " + errnoText(rc);
            return nullptr;
        }
    }
    return d;
}

UinputTabletSink::UinputTabletSink(std::string uinputPath, std::unique_ptr<Devices> devices,
                                   DisplayBounds displayUnion)
    : uinputPath_(std::move(uinputPath)), devices_(std::move(devices)), translator_(displayUnion) {}

UinputTabletSink::~UinputTabletSink() {
    // Runs before the members are destroyed, so the devices are still there to take the releases.
    write(translator_.releaseAll());
}

std::string UinputTabletSink::devnode(TabletEvdevDevice device) const {
    // There are no devices after displaysChanged() failed to make them again.
    if (!devices_) return {};
    const char* node = libevdev_uinput_get_devnode(devices_->uinput[int(device)]);
    return node ? node : "";
}

// Sends the writes in order and stops at the first one refused, so the rest of that list is
// dropped too. Without devices it does nothing, while the translator goes on tracking state.
void UinputTabletSink::write(const std::vector<TabletEvdevWrite>& writes) {
    if (!devices_) return;
    for (const TabletEvdevWrite& w : writes) {
        const int rc =
            libevdev_uinput_write_event(devices_->uinput[int(w.device)], w.type, w.code, w.value);
        if (rc != 0) {
            if (!failureLogged_) {
                qWarning(
                    "Tablet input (uinput): an event was refused: %s; the event is "
                    "dropped (repeats are not logged)",
                    errnoText(rc).c_str());
                failureLogged_ = true;
            }
            return;
        }
    }
    // A list that went through completely arms the warning again; an empty list proves nothing and
    // leaves it as it is.
    if (!writes.empty()) failureLogged_ = false;
}

void UinputTabletSink::post(const TabletEvent& event) {
    write(translator_.translate(event));
    for (const uint16_t key : translator_.takeUnknownKeys())
        qWarning(
            "Tablet input (uinput): the stored key code %u has no Linux key; it is not "
            "posted",
            key);
}

void UinputTabletSink::displaysChanged(const DisplayBounds& displayUnion) {
    // The same union is passed over only while devices exist. After a failure, a call with the
    // same union therefore tries again.
    if (displayUnion == translator_.displayUnion() && devices_) return;
    // The releases go to the old devices before they are destroyed. They also clear the
    // translator, so that it agrees with the new devices, on which nothing is held yet.
    write(translator_.releaseAll());
    devices_.reset();
    std::string error;
    devices_ = makeDevices(uinputPath_, displayUnion, &error);
    // Set even if the devices could not be made, so the translator matches the axes asked for
    // last.
    translator_.setDisplayUnion(displayUnion);
    if (!devices_)
        qWarning(
            "Tablet input (uinput): the devices cannot be made again for the new displays: "
            "%s; tablet input is dropped until they can",
            error.c_str());
}

}  // namespace sx
