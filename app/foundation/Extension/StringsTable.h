#pragma once
// Reader of the program's string tables: UTF-8 text of entries
//     "key" = "value";
// with /* block */ and // line comments. Quoted strings take the escapes
// \n \t \r \" \\ \' and \UXXXX (\uXXXX), surrogate pairs included; an entry
// may also be a bare word or a key alone ("key";, the value then being the
// key). A later entry replaces an earlier one with the same key.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sx {

using StringsTable = std::map<std::string, std::string, std::less<>>;

// The table, or no value for malformed text with the reason (and its line
// number) in `error`.
std::optional<StringsTable> parseStringsTable(std::string_view text, std::string* error = nullptr);

}  // namespace sx
