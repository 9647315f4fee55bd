/*
 * Passes diagnostic text to a replaceable writer after comparing the line's threshold with the
 * current level. With the default level 0, a line of threshold 0 is already held back.
 */
#include "tabletservice/service/ServiceDiagnostics.h"

#include <cstdio>
#include <limits>

#include "platform/SettingsDomain.h"

namespace sx {

ServiceDiagnostics::ServiceDiagnostics()
    : writer_([](Stream stream, std::string_view text) {
          FILE* to = stream == Stream::Error ? stderr : stdout;
          std::fwrite(text.data(), 1, text.size(), to);
          std::fflush(to);
      }) {}

ServiceDiagnostics::ServiceDiagnostics(Writer writer) : writer_(std::move(writer)) {}

void ServiceDiagnostics::readDebugLevel(const SettingsDomain& domain) {
    const auto value = domain.integerValue("DebugLevel");
    // Checked before narrowing, since 4294967297 would otherwise turn into 1. A missing or
    // oversized value leaves the level as it was.
    if (value && *value >= std::numeric_limits<int32_t>::min() &&
        *value <= std::numeric_limits<int32_t>::max())
        level_ = int32_t(*value);
}

void ServiceDiagnostics::print(int32_t threshold, std::string_view text, Stream stream) const {
    if (level_ > threshold && writer_) writer_(stream, text);
}

void ServiceDiagnostics::always(std::string_view text) const {
    if (writer_) writer_(Stream::Output, text);
}

}  // namespace sx
