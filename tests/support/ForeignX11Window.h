#pragma once
// Another program's window for tests on the X server: a plain window the
// server fills with one colour, with the name and owner's process id given,
// on a connection of its own, so that it is not one of ours.
//
// The frame is in screen space (y up); the window is override-redirect, so
// no window manager moves it. Gone with the object.

#include <QGuiApplication>
#include <QScreen>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <xcb/xcb.h>

#include "platform/Geometry.h"

namespace sx::test {

// Another program's window: a plain X window filled by the server with one
// colour, named and owned as given.
class ForeignX11Window {
public:
    ForeignX11Window(const Rect& frame, uint32_t rgb, const std::string& name, uint32_t pid) {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        id_ = xcb_generate_id(c_);
        const double primaryHeight = QGuiApplication::primaryScreen()->geometry().height();
        const uint32_t values[] = {rgb, 1};  // background pixel, override-redirect
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, screen->root, int16_t(frame.minX()),
                          int16_t(primaryHeight - frame.maxY()), uint16_t(frame.width()),
                          uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, atom("_NET_WM_NAME"),
                            atom("UTF8_STRING"), 8, uint32_t(name.size()), name.data());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                            32, 1, &pid);
        xcb_map_window(c_, id_);
        sync();
    }
    ~ForeignX11Window() { xcb_disconnect(c_); }
    ForeignX11Window(const ForeignX11Window&) = delete;
    ForeignX11Window& operator=(const ForeignX11Window&) = delete;

    uint32_t id() const { return id_; }
    void raise() {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c_, id_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        sync();
    }

private:
    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t id_ = 0;
};

}  // namespace sx::test
