#pragma once
// What hot cells and their actions reach outside the cell model: the event
// sink of the service, program and address openers, the clients' text
// display, and the tablet's settings store. The service hands one in when it
// runs a cell; tests hand in one that records.
//
// Every method has a do-nothing default, so a host answers only what it
// offers. Calls arrive on the service's one thread, in the order the actions
// run; a host must not run cells from inside a call.

#include <cstdint>
#include <string>

struct CTabletDevice;

// What a special action opens the default application for: a URL whose
// scheme picks the application, or a content (MIME) type.
struct DefaultApplicationTarget {
    enum class Kind { Url, ContentType };
    Kind kind = Kind::Url;
    std::string value;
    friend bool operator==(const DefaultApplicationTarget&,
                           const DefaultApplicationTarget&) = default;
};

class HotCellHost {
public:
    virtual ~HotCellHost() = default;

    // One keyboard event of the tablet with the stored key code and
    // character 0.
    virtual void postKey(CTabletDevice& /*tablet*/, int32_t /*keyCode*/, bool /*down*/) {}
    // A scroll-wheel event of `ticks` at the pointer, on the tablet's
    // relative-mouse path with no movement.
    virtual void scrollWheel(CTabletDevice& /*tablet*/, int32_t /*ticks*/) {}
    // Starts the program at `path`, already checked to be an absolute path
    // to an executable regular file, with no arguments and no shell.
    virtual void launchProgram(const std::string& /*path*/) {}
    // Opens an address already checked to be http or https.
    virtual void openUrl(const std::string& /*url*/) {}
    virtual void openDefaultApplication(const DefaultApplicationTarget& /*target*/) {}
    // Sends a cell's display text to every client.
    virtual void showText(const std::string& /*utf8*/) {}
    // Stores the tablet's settings at once (a selection was stepped).
    virtual void saveSettings(CTabletDevice& /*tablet*/) {}
};
