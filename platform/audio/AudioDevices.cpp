#include "platform/audio/AudioDevices.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace sx {

// Out of line so that the interface's type information has one home, shared
// by the fakes and the system's implementation.
AudioDevices::~AudioDevices() = default;

std::optional<bool> AudioDevices::muted(uint32_t, AudioScope) {
    return std::nullopt;
}

bool microphoneReachable() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A server named by the environment is the one every client uses. Only
    // a local socket can be checked without connecting; a server elsewhere
    // on the network is taken as there.
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) {
        std::string first(server);
        first = first.substr(0, first.find(' '));
        if (first.starts_with("unix:")) return fs::exists(first.substr(5), ec);
        if (first.starts_with("/")) return fs::exists(first, ec);
        return true;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        if (fs::exists(fs::path(runtime) / "pulse" / "native", ec)) return true;
    }
    for (const auto& entry : fs::directory_iterator("/dev/snd", ec)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("pcm") && name.ends_with("c") &&
            ::access(entry.path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

}  // namespace sx
