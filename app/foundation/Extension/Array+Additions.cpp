/*
 * Finds a text by linear search, comparing views so that no temporary string is built.
 */
#include "app/foundation/Extension/Array+Additions.h"

#include <algorithm>

namespace sx {

std::optional<size_t> indexOfString(const std::vector<std::string>& array, std::string_view text) {
    auto it = std::find(array.begin(), array.end(), text);
    if (it == array.end()) return std::nullopt;
    return size_t(it - array.begin());
}

}  // namespace sx
