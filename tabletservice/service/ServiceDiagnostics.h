#pragma once
// The service's diagnostic lines, gated by the integer preference
// "DebugLevel" of its domain: a line with threshold N is printed only when
// the level is above N; a line marked always is printed whatever the level.
// The texts are fixed by the service's design and printed exactly as given
// (some carry their own line end, some do not). Lines go to standard output,
// except those the design sends to standard error.
//
// These lines are the service's own report for whoever runs it with a level
// set; refusals that concern safety (a foreign peer, an overflowing client,
// refused settings) are logged through qWarning as well, whatever the level.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sx {

class SettingsDomain;

class ServiceDiagnostics {
public:
    enum class Stream { Output, Error };
    using Writer = std::function<void(Stream, std::string_view text)>;

    // Writes to the process's standard output and error.
    ServiceDiagnostics();
    // Writes through `writer` (tests record the lines).
    explicit ServiceDiagnostics(Writer writer);

    int32_t debugLevel() const { return level_; }
    void setDebugLevel(int32_t level) { level_ = level; }
    // The level from "DebugLevel" in `domain`: only an integer that fits
    // replaces the default 0.
    void readDebugLevel(const SettingsDomain& domain);

    // Prints `text` when the level is above `threshold`.
    void print(int32_t threshold, std::string_view text, Stream stream = Stream::Output) const;
    void always(std::string_view text) const;

private:
    Writer writer_;
    int32_t level_ = 0;
};

}  // namespace sx
