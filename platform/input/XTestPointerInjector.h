#pragma once
// The pointer injector on an X server through its XTest extension: moves and
// presses the core pointer. Pressure has no place in core events and is
// dropped. The injector holds a display connection of its own and flushes
// after every event, so the server has the event when post() returns.
//
// Main thread only; see PointerInjector.h for the rules of every injector.

#include "platform/input/PointerInjector.h"

#include <memory>
#include <string>

namespace sx {

class XTestPointerInjector final : public PointerInjector {
public:
    // None when the display named by DISPLAY cannot be opened or has no
    // XTest; `error` then says which.
    static std::unique_ptr<XTestPointerInjector> create(std::string* error = nullptr);
    ~XTestPointerInjector() override;
    XTestPointerInjector(const XTestPointerInjector&) = delete;
    XTestPointerInjector& operator=(const XTestPointerInjector&) = delete;

    std::string name() const override { return "xtest"; }
    [[nodiscard]] bool post(const PointerEvent& event) override;

private:
    struct Connection;
    explicit XTestPointerInjector(std::unique_ptr<Connection> connection);
    bool fail(const char* what);

    std::unique_ptr<Connection> x_;
    bool failureLogged_ = false;
};

}  // namespace sx
