/*
 * Tests the formatting and parsing of dates with patterns, time zones and locales, and the section
 * titles built from them. The cases format one fixed instant, kSample, or dates that utc gets by
 * parsing, so the title test also relies on dateFromString. Where no zone is given the TZ
 * environment variable decides, and tests that depend on it set it first.
 */
#include <gtest/gtest.h>

#include "app/foundation/Extension/Date+Format.h"
#include "tests/support/TestSupport.h"

using namespace sx;

namespace {
// 2024-03-05 14:07:09.123 UTC.
const Date kSample = Date::fromUnixSeconds(1709647629.123);

// Single-letter fields accept numbers without leading zeros, so the parts can be joined as they
// are: utc(2024, 5, 2) parses "2024-5-2 12". A failed parse is recorded as a test failure and a
// default date is returned, so the caller carries on.
Date utc(int year, int month, int day, int hour = 12) {
    auto d = dateFromString(std::to_string(year) + "-" + std::to_string(month) + "-" +
                                std::to_string(day) + " " + std::to_string(hour),
                            "yyyy-M-d H", "UTC");
    EXPECT_TRUE(d);
    return d.value_or(Date{});
}
}  // namespace

TEST(DateFormat, PatternsOfFileNamesAndLogs) {
    // The fraction is cut or filled to the number of S letters: .123 becomes "123" with three and
    // "1230" with four. Los Angeles is still on winter time on this day, 8 hours behind UTC, so
    // 14.07 reads 06.07.
    struct Case {
        const char* pattern;
        const char* zone;
        const char* text;
    } cases[] = {
        {"yyyy-MM-dd", "UTC", "2024-03-05"},
        {"yyyy-MM-ddHHmmssSSSS", "UTC", "2024-03-051407091230"},
        {"yyyy-MM-dd HH.mm.ss", "UTC", "2024-03-05 14.07.09"},
        {"yyyy-MM-dd-HH-mm-ss", "UTC", "2024-03-05-14-07-09"},
        {"yyyy/MM/dd HH:mm:ss.SSS", "UTC", "2024/03/05 14:07:09.123"},
        {"yy/MM/dd HH:mm:ss:SSS", "UTC", "24/03/05 14:07:09:123"},
        {"yyMMdd_HHmmss", "UTC", "240305_140709"},
        {"yyyy-MM-dd HH.mm.ss", "Asia/Taipei", "2024-03-05 22.07.09"},
        {"yyyy-MM-dd HH.mm.ss", "America/Los_Angeles", "2024-03-05 06.07.09"},
        {"EEE MMM", "UTC", "Tue Mar"},  // English names whatever the user's region
        {"", "UTC", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringWithFormat(kSample, c.pattern, c.zone), c.text)
            << c.pattern << " " << c.zone;
    }
    EXPECT_EQ(stringWithFormat(kSample, "yyyy", "No/Such_Zone"), "");
    // The locale may be written with a hyphen or an underscore.
    EXPECT_EQ(stringWithFormat(kSample, "EEEE", "UTC", "de-DE"), "Dienstag");
    EXPECT_EQ(stringWithFormat(kSample, "EEEE", "UTC", "en_US"), "Tuesday");
}

TEST(DateFormat, LocalTimeZoneIsAskedAtEveryCall) {
    {
        // Tokyo is 9 hours ahead, so 14:07 UTC reads 23:07. The block ends this setting before the
        // next one starts, and a zone remembered from the first call would make the last check
        // fail.
        test::ScopedEnv tz("TZ", "Asia/Tokyo");
        EXPECT_EQ(stringWithFormat(kSample, "yyyy-MM-dd HH:mm"), "2024-03-05 23:07");
        EXPECT_EQ(dateFromString("2024-03-05 23:07:09", "yyyy-MM-dd HH:mm:ss"),
                  Date::fromUnixSeconds(1709647629));
    }
    test::ScopedEnv tz("TZ", "UTC");
    EXPECT_EQ(stringWithFormat(kSample, "yyyy-MM-dd HH:mm"), "2024-03-05 14:07");
}

TEST(DateFormat, ParsingNeedsTheWholeTextToMatch) {
    auto parsed = dateFromString("2024-03-051407091230", "yyyy-MM-ddHHmmssSSSS", "UTC");
    ASSERT_TRUE(parsed);
    // The fraction passes through floating point, so the comparison leaves a small tolerance.
    EXPECT_NEAR(parsed->unixSeconds(), 1709647629.123, 1e-6);
    EXPECT_EQ(dateFromString("2024-03-05 22.07.09", "yyyy-MM-dd HH.mm.ss", "Asia/Taipei"),
              Date::fromUnixSeconds(1709647629));

    // Dates that do not exist are refused and not rolled over into the next month or year, and
    // extra text is refused at either end.
    const char* bad[] = {"2024-13-05",  "2024-02-30", "2024-03-05x",
                         "x2024-03-05", "",           "2024/03/05"};
    for (const char* text : bad) EXPECT_FALSE(dateFromString(text, "yyyy-MM-dd", "UTC")) << text;
    EXPECT_FALSE(dateFromString("2024-03-05", "", "UTC"));
    EXPECT_FALSE(dateFromString("2024-03-05", "yyyy-MM-dd", "No/Such_Zone"));
}

TEST(DateFormat, SectionTitlesGroupByMonthAndWeekdayOrdinal) {
    test::ScopedEnv tz("TZ", "UTC");
    // The ordinal counts which occurrence of its weekday a day is in the month: days 15 to 21 have
    // ordinal 3, days 8 to 14 have 2. A date in today's month with today's ordinal gets the full
    // date, another ordinal gets "This month", and another month or year gets year and month.
    const Date today = utc(2024, 5, 15);  // the third Wednesday
    struct Case {
        Date date;
        const char* separator;
        const char* title;
    } cases[] = {
        {utc(2024, 5, 16), "", "2024.05.16"},  // same weekday ordinal (3)
        {utc(2024, 5, 21), "", "2024.05.21"},     {utc(2024, 5, 16), "-", "2024-05-16"},
        {utc(2024, 5, 14), "", "This month"},  // ordinal 2
        {utc(2024, 5, 2), "/", "This month"},     {utc(2024, 3, 1), "", "2024.03"},
        {utc(2023, 5, 15), "", "2023.05"},         // same month, other year
        {utc(2023, 5, 15), " de ", "2023 de 05"},  // letters stay letters
        {utc(2023, 5, 15), "'", "2023'05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sectionTitleWithDateSeparator(c.date, c.separator, today), c.title)
            << stringWithFormat(c.date, "yyyy-MM-dd", "UTC") << " sep " << c.separator;
    }
    // Without further arguments the separator is a dot and the date is compared with the present,
    // so the present itself gets the full date.
    EXPECT_EQ(sectionTitle(Date::now()), stringWithFormat(Date::now(), "yyyy.MM.dd"));
}
