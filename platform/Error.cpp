/*
 * Builds an Error and reads text back out of its user info, with a generic sentence when no
 * description is stored.
 */
#include "platform/Error.h"

namespace sx {

Error::Error(std::string d, int64_t c, std::string failureReason) : domain(std::move(d)), code(c) {
    // An empty reason leaves the key absent.
    if (!failureReason.empty()) userInfo[kLocalizedFailureReasonKey] = std::move(failureReason);
}

std::string Error::stringValue(const std::string& key) const {
    auto it = userInfo.find(key);
    if (it == userInfo.end()) return {};
    // The pointer form of any_cast gives null for another type instead of throwing; a stored const
    // char* reads as absent too.
    if (auto s = std::any_cast<std::string>(&it->second)) return *s;
    return {};
}

std::string Error::failureReason() const {
    return stringValue(kLocalizedFailureReasonKey);
}

std::string Error::localizedDescription() const {
    std::string d = stringValue(kLocalizedDescriptionKey);
    if (!d.empty()) return d;
    return "The operation couldn\u2019t be completed. (" + domain + " error " +
           std::to_string(code) + ".)";
}

}  // namespace sx
