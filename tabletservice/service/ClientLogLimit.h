#pragma once
// Log lines about one client process: at most `lines` in a window of
// `seconds` that opens with its first line; the lines past that are counted,
// and when the window ends one line says how many were left out. A client
// that makes the service refuse it without end thus costs the log a few
// lines every window, and nobody reading the log is left unaware of it.
//
// Times are seconds on a steady clock, handed in so that tests can move it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace sx {

class ClientLogLimit {
public:
    using Clock = std::function<double()>;
    using Writer = std::function<void(const std::string& line)>;

    // `write` takes the count lines.
    ClientLogLimit(size_t lines, double seconds, Clock now, Writer write);

    // True when a line about `process` may be written now; else it is
    // counted as left out.
    bool allow(int64_t process);

    // Writes the count line of every window that has ended with lines left
    // out. Gives the seconds until the next such window ends, none when no
    // line waits to be counted.
    std::optional<double> flush();
    // Writes every count line now, ended or not (when the service stops).
    void flushAll();

private:
    struct Window {
        double start = 0;
        size_t written = 0;
        size_t leftOut = 0;
    };
    void sayLeftOut(int64_t process, const Window& window, double now);

    size_t lines_;
    double seconds_;
    Clock now_;
    Writer write_;
    std::map<int64_t, Window> windows_;
};

}  // namespace sx
