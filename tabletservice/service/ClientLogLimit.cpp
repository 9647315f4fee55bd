/*
 * Keeps one window per process in a map, which allow() fills and the flushes empty. A count line
 * is written when a later allow() finds the window over, or by flush() or flushAll(). No timer
 * runs here, so the caller has to come back after the delay flush() returns.
 */
#include "tabletservice/service/ClientLogLimit.h"

#include <algorithm>
#include <cstdio>

namespace sx {

ClientLogLimit::ClientLogLimit(size_t lines, double seconds, Clock now, Writer write)
    : lines_(lines), seconds_(seconds), now_(std::move(now)), write_(std::move(write)) {}

bool ClientLogLimit::allow(int64_t process) {
    const double now = now_();
    auto it = windows_.find(process);
    // An ended window is replaced, not extended: with 10 seconds, a window opened at 0 and a line
    // at 12 give a new window starting at 12.
    if (it != windows_.end() && now - it->second.start >= seconds_) {
        if (it->second.leftOut) sayLeftOut(process, it->second, now);
        windows_.erase(it);
        it = windows_.end();
    }
    if (it == windows_.end()) it = windows_.emplace(process, Window{now, 0, 0}).first;
    Window& window = it->second;
    if (window.written < lines_) {
        ++window.written;
        return true;
    }
    ++window.leftOut;
    return false;
}

std::optional<double> ClientLogLimit::flush() {
    const double now = now_();
    std::optional<double> next;
    for (auto it = windows_.begin(); it != windows_.end();) {
        const double left = it->second.start + seconds_ - now;
        if (left <= 0) {
            if (it->second.leftOut) sayLeftOut(it->first, it->second, now);
            it = windows_.erase(it);
            continue;
        }
        // Only windows with a count to report set the delay; the others wait for a later call to
        // erase them.
        if (it->second.leftOut) next = std::min(next.value_or(left), left);
        ++it;
    }
    return next;
}

void ClientLogLimit::flushAll() {
    const double now = now_();
    for (const auto& [process, window] : windows_)
        if (window.leftOut) sayLeftOut(process, window, now);
    windows_.clear();
}

void ClientLogLimit::sayLeftOut(int64_t process, const Window& window, double now) {
    char line[160];
    // The span is capped at the window's length because the call may come long after its end;
    // flushAll() can give a shorter one.
    std::snprintf(line, sizeof line,
                  "TabletService: left out %zu lines about process %lld in the last %.1f s",
                  window.leftOut, static_cast<long long>(process),
                  std::min(now - window.start, seconds_));
    if (write_) write_(line);
}

}  // namespace sx
