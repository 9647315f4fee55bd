#pragma once
// Blocking HTTP GET through libcurl for the updater's worker thread.
//
// Rules: the address must already have passed isAllowedUpdateURL; only http
// and https are spoken and redirects are not followed (a redirect could lead
// off https), certificates are checked, and any status but 200 fails. A body
// longer than the caller's bound stops the transfer at once. Every transfer
// has a connect time-out, fails when it moves no byte for `stallSeconds`, and
// may have a total bound; `cancel` stops it within about a second.
//
// Worker threads only: these calls block.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace sx {

struct UpdateHttpLimits {
    long connectSeconds = 15;
    long stallSeconds = 30;
    long totalSeconds = 0;  // 0: no total bound (packages may be large)
};

struct UpdateHttpResult {
    bool ok = false;
    bool tooLong = false;  // the body passed the caller's bound
    std::string error;     // why it failed, for a log line; empty when ok
};

// Receives the body as it arrives, a block at a time; false stops the transfer as failed.
using UpdateHttpSink = std::function<bool(const char* data, size_t size)>;

UpdateHttpResult updateHttpGet(const std::string& url, uint64_t maxBytes,
                               const UpdateHttpLimits& limits, const std::atomic<bool>& cancel,
                               const UpdateHttpSink& sink);

}  // namespace sx
