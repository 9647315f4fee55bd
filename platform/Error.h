#pragma once
// The error value every layer reports failures with: a domain (as a rule the
// name of the class that failed), a small signed code and a user-info table.

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace sx {

struct Error {
    // User-info keys shared across the program.
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
    static constexpr const char* kLocalizedFailureReasonKey = "NSLocalizedFailureReason";
    static constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";

    std::string domain;
    int64_t code = 0;
    std::map<std::string, std::any> userInfo;

    Error() = default;
    Error(std::string d, int64_t c, std::string failureReason = {});

    // The reason stored under the failure-reason key, empty when none.
    std::string failureReason() const;
    // The stored description, or the generic text built from domain and code.
    std::string localizedDescription() const;
    // A text value of the user info, empty when absent or not text.
    std::string stringValue(const std::string& key) const;
};

using ErrorPtr = std::shared_ptr<Error>;

// Stores an error into an optional out-slot, the way callers pass them.
inline void setError(Error* slot, Error e) {
    if (slot) *slot = std::move(e);
}

}  // namespace sx
