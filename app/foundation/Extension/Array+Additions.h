#pragma once
// Lists of texts.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

// The index of the first element equal to `text`; none when there is none.
std::optional<size_t> indexOfString(const std::vector<std::string>& array, std::string_view text);

}  // namespace sx
