#pragma once
// The cameras the system offers, for the webcam settings to choose among.
//
// A camera is named twice: by an id, a text that stays the same while it
// stays connected and is what the settings store, and by a name for people.
// Two cameras may share a name, never an id. The list is in the system's
// order; an empty list means no camera is connected.
//
// Rules:
// - Main thread only. The change callback runs on the main thread, after
//   the list it announces can be read; setting a new callback replaces the
//   last, and an empty one stops the calls.
// - The system's list comes from Qt Multimedia; tests hand in their own
//   implementation of the interface.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sx {

struct VideoInput {
    std::string id;
    std::string name;

    bool operator==(const VideoInput&) const = default;
};

class VideoInputs {
public:
    virtual ~VideoInputs();

    virtual std::vector<VideoInput> inputs() const = 0;
    virtual void setOnChange(std::function<void()> onChange) = 0;
};

// The system's cameras as Qt Multimedia reports them.
std::unique_ptr<VideoInputs> makeSystemVideoInputs();

}  // namespace sx
