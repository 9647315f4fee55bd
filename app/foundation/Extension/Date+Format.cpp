/*
 * Turns dates into text and back through ICU, and builds the headings of date-grouped lists. The
 * pattern functions funnel through makeFormatter, which resolves zone and locale and yields null
 * when either is unusable; its callers turn that into an empty text or no date. Section headings
 * go another way: they take the host zone and ICU's default locale directly and choose their
 * pattern by comparing calendar fields with today's. Whatever is formatted passes through toUDate,
 * since ICU counts milliseconds and Date is read in seconds.
 */
#include "app/foundation/Extension/Date+Format.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucal.h>

#include <cmath>
#include <memory>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/Extension/TextUnits.h"

namespace sx {
namespace {

constexpr std::string_view kFileLocale = "en-US";

// Milliseconds since 1970. Rounding to the microsecond first keeps a time
// such as x.123 s from reading as x.122999 and showing "122" milliseconds.
UDate toUDate(Date date) {
    // The floor drops what is left below a millisecond instead of rounding it up: 1.9996 s becomes
    // 1999600 microseconds, then 1999.6, then 1999 ms, so the text still shows second 1.
    return std::floor(std::round(date.unixSeconds() * 1e6) / 1000.0);
}

Date fromUDate(UDate ms) {
    return Date::fromUnixSeconds(ms / 1000.0);
}

std::unique_ptr<icu::TimeZone> makeZone(std::string_view id) {
    if (id.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString uid = text::toUnicode(id);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(uid));
    // An unknown name gives ICU's "Etc/Unknown" zone, which is plain GMT.
    icu::UnicodeString got;
    if (!zone || zone->getID(got) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return nullptr;
    return zone;
}

std::optional<icu::Locale> makeLocale(std::string_view id) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale =
        icu::Locale::forLanguageTag(icu::StringPiece(id.data(), int32_t(id.size())), status);
    // A language tag such as "en-US" passes the first try. A name with an underscore, such as
    // "en_US", fails there and goes to the Locale constructor, which reads ICU's own names and
    // needs a terminated string, hence the copy of the view.
    if (U_FAILURE(status) || locale.isBogus()) {
        locale = icu::Locale(std::string(id).c_str());
        if (locale.isBogus()) return std::nullopt;
    }
    return locale;
}

std::unique_ptr<icu::SimpleDateFormat> makeFormatter(std::string_view pattern,
                                                     std::string_view timeZone,
                                                     std::string_view localeId) {
    auto zone = makeZone(timeZone);
    auto locale = makeLocale(localeId);
    if (!zone || !locale) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    auto formatter =
        std::make_unique<icu::SimpleDateFormat>(text::toUnicode(pattern), *locale, status);
    if (U_FAILURE(status)) return nullptr;
    // The formatter owns the zone from here on, so the unique_ptr must let go of it. On the early
    // returns above, the unique_ptr still frees it.
    formatter->adoptTimeZone(zone.release());
    return formatter;
}

std::string format(icu::DateFormat& formatter, Date date) {
    icu::UnicodeString out;
    formatter.format(toUDate(date), out);
    return text::toUtf8(out);
}

// The text as pattern literals: runs of letters quoted, quotes doubled.
std::string literalForPattern(std::string_view literal) {
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    std::string out;
    for (size_t i = 0; i < literal.size();) {
        // ICU reserves only ASCII letters as pattern fields, so digits, spaces and the bytes of
        // multi-byte UTF-8 characters can be copied one at a time. A separator " de " becomes "
        // 'de' ".
        if (isLetter(literal[i])) {
            size_t end = i;
            while (end < literal.size() && isLetter(literal[end])) ++end;
            out += "'" + std::string(literal.substr(i, end - i)) + "'";
            i = end;
        } else {
            out += literal[i] == '\'' ? std::string("''") : std::string(1, literal[i]);
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string stringWithFormat(Date date, std::string_view pattern) {
    return stringWithFormat(date, pattern, {}, kFileLocale);
}

std::string stringWithFormat(Date date, std::string_view pattern, std::string_view timeZone) {
    return stringWithFormat(date, pattern, timeZone, kFileLocale);
}

std::string stringWithFormat(Date date, std::string_view pattern, std::string_view timeZone,
                             std::string_view locale) {
    auto formatter = makeFormatter(pattern, timeZone, locale);
    return formatter ? format(*formatter, date) : std::string();
}

std::optional<Date> dateFromString(std::string_view text, std::string_view pattern) {
    return dateFromString(text, pattern, {});
}

std::optional<Date> dateFromString(std::string_view text, std::string_view pattern,
                                   std::string_view timeZone) {
    if (text.empty() || pattern.empty()) return std::nullopt;
    auto formatter = makeFormatter(pattern, timeZone, kFileLocale);
    if (!formatter) return std::nullopt;
    // Strict parsing refuses fields that are out of range; a lenient formatter would roll
    // 2024-02-30 over into March.
    formatter->setLenient(false);
    icu::UnicodeString u = text::toUnicode(text);
    icu::ParsePosition position(0);
    UDate parsed = formatter->parse(u, position);
    // ICU is content when the start of the text matches, so the end position is compared too:
    // "2024-01-05x" read with "yyyy-MM-dd" stops at 10 of 11 units and gives no date.
    if (position.getErrorIndex() >= 0 || position.getIndex() != u.length()) return std::nullopt;
    return fromUDate(parsed);
}

std::string sectionTitle(Date date) {
    return sectionTitleWithDateSeparator(date, {});
}

std::string sectionTitleWithDateSeparator(Date date, std::string_view separator) {
    return sectionTitleWithDateSeparator(date, separator, Date::now());
}

std::string sectionTitleWithDateSeparator(Date date, std::string_view separator, Date today) {
    const icu::Locale& locale = icu::Locale::getDefault();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());

    struct Parts {
        int32_t year, month, weekdayOrdinal;
    };
    UErrorCode status = U_ZERO_ERROR;
    // The calendar gets a clone because the zone itself is handed over later to the formatter that
    // writes the heading.
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(zone->clone(), locale, status));
    auto split = [&](Date d) {
        calendar->setTime(toUDate(d), status);
        // The weekday ordinal depends only on the day of the month: days 1 to 7 give 1, days 8 to
        // 14 give 2. It does not follow calendar weeks.
        return Parts{calendar->get(UCAL_EXTENDED_YEAR, status), calendar->get(UCAL_MONTH, status),
                     calendar->get(UCAL_DAY_OF_WEEK_IN_MONTH, status)};
    };
    Parts now{}, then{};
    if (U_SUCCESS(status)) now = split(today);
    if (U_SUCCESS(status)) then = split(date);
    // The calendar may be null here, which is why split runs only while status is good.
    if (U_FAILURE(status)) {
        std::unique_ptr<icu::DateFormat> shortStyle(
            icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
        if (!shortStyle) return {};
        shortStyle->adoptTimeZone(zone.release());
        return format(*shortStyle, date);
    }

    std::string pattern;
    // With today at 10 March 2024, 8 March has the same ordinal 2 and reads "2024.03.08"; 7 March
    // has ordinal 1 and gets the this-month text; 28 February reads "2024.02".
    if (now.year == then.year && now.month == then.month &&
        now.weekdayOrdinal == then.weekdayOrdinal) {
        pattern = "yyyy.MM.dd";
    } else if (now.year == then.year && now.month == then.month) {
        return localized("MLS_ThisMonth");
    } else {
        pattern = "yyyy.MM";
    }
    if (!separator.empty()) {
        // Letters of the separator must not be read as pattern fields.
        std::string literal = literalForPattern(separator);
        std::string replaced;
        for (char c : pattern) {
            if (c == '.')
                replaced += literal;
            else
                replaced.push_back(c);
        }
        pattern = std::move(replaced);
    }
    status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(text::toUnicode(pattern), locale, status);
    if (U_FAILURE(status)) return {};
    formatter.adoptTimeZone(zone.release());
    return format(formatter, date);
}

}  // namespace sx
