#pragma once
// Dates written and read with date-format patterns ("yyyy-MM-ddHHmmssSSSS").
// Each call makes its own formatter. Unless told otherwise the time zone is
// the local one, asked afresh at every call (the TZ variable included), and
// the locale is "en-US", which keeps file names in Western digits and the
// Gregorian calendar whatever the user's region.

#include <optional>
#include <string>
#include <string_view>

#include "platform/PropertyValue.h"

namespace sx {

// Time zones are IANA names ("UTC", "Asia/Taipei"); an empty name is the
// local zone. An unknown zone or locale gives an empty text.
std::string stringWithFormat(Date date, std::string_view pattern);
std::string stringWithFormat(Date date, std::string_view pattern, std::string_view timeZone);
std::string stringWithFormat(Date date, std::string_view pattern, std::string_view timeZone,
                             std::string_view locale);

// The date the whole text spells in the pattern; none when it does not match.
std::optional<Date> dateFromString(std::string_view text, std::string_view pattern);
std::optional<Date> dateFromString(std::string_view text, std::string_view pattern,
                                   std::string_view timeZone);

// A heading for lists grouped by date, in the user's locale and time zone:
// "yyyy.MM.dd" when the date falls in the same year, month and week of the
// month (weekday ordinal) as today, the text of "MLS_ThisMonth" when only
// year and month agree, else "yyyy.MM". A non-empty separator takes the
// place of the dots. The user's short date style when the calendar fails.
std::string sectionTitle(Date date);
std::string sectionTitleWithDateSeparator(Date date, std::string_view separator);
std::string sectionTitleWithDateSeparator(Date date, std::string_view separator, Date today);

}  // namespace sx
