/*
 * Turns the system locale into a language number and a region number by searching two fixed code
 * tables, and turns such numbers back into codes. For the language, the locale and the program's
 * own localization are reduced to one candidate code, which is then looked up; for the region, the
 * territory's code is looked up directly. The number is simply the position in the table, so table
 * order is part of the interface. A code that is not found falls back to English or the United
 * States, while a number out of range gives no code. Nothing is stored between calls.
 */
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"

#include <array>
#include <string_view>

#include "app/foundation/Extension/StringsBundle.h"
#include "platform/HostSystem.h"

namespace sx {
namespace {

// The position of each code must equal its VXSystemLanguage value: "nb" stands at 13, which is
// VXSystemLanguageNorwegian. An entry put in the middle would shift the numbers of those after it,
// so the enum has to change with it.
constexpr std::array<std::string_view, 33> kLanguageCodes = {
    "en", "zh-Hant", "ko", "ja", "es", "de", "pt", "it", "zh-Hans", "nl", "fr",
    "da", "fi",      "nb", "sv", "ru", "pl", "tr", "uk", "ar",      "hr", "cs",
    "el", "he",      "ro", "sk", "th", "id", "ms", "ca", "hu",      "vi", "hi",
};

// Positions are the region numbers that pages and addresses are chosen by.
constexpr std::array<std::string_view, VXSystemRegionCount> kRegionCodes = {
    "BA",  "CM", "RW", "SZ", "IL",  "PN", "NF", "TZ",  "TW", "LI",  // 0
    "TH",  "IN", "EA", "GF", "001", "TR", "CH", "TG",  "NG", "SC",  // 10
    "HN",  "AG", "KZ", "ET", "MO",  "BE", "KH", "MM",  "MZ", "GH",  // 20
    "EC",  "GB", "ME", "MK", "MR",  "BM", "AI", "ES",  "PR", "ML",  // 30
    "MG",  "TL", "LC", "SG", "LV",  "US", "PT", "LR",  "NL", "CA",  // 40
    "UG",  "MH", "TO", "ZA", "MA",  "KM", "AL", "BJ",  "VU", "DE",  // 50
    "CD",  "RE", "KE", "GL", "TN",  "PA", "PL", "NE",  "GQ", "GN",  // 60
    "PW",  "NO", "RS", "FR", "ZW",  "BO", "AF", "BS",  "CX", "ZM",  // 70
    "HT",  "GP", "GR", "CY", "GT",  "HK", "UY", "NR",  "PE", "SN",  // 80
    "CZ",  "BT", "JO", "CF", "TD",  "BW", "AS", "BN",  "CN", "AM",  // 90
    "CG",  "MP", "SA", "FI", "LY",  "AT", "NA", "NU",  "PH", "KI",  // 100
    "JE",  "AU", "IR", "UZ", "PF",  "IT", "BZ", "KW",  "GW", "VC",  // 110
    "DJ",  "SV", "MS", "ST", "SD",  "IQ", "MT", "GE",  "SR", "DO",  // 120
    "419", "MU", "EE", "IE", "CL",  "CV", "CI", "NZ",  "KG", "KN",  // 130
    "SJ",  "RU", "AX", "VG", "BF",  "MW", "LS", "NC",  "IS", "FO",  // 140
    "LT",  "QA", "CO", "AZ", "BI",  "VI", "MY", "LU",  "SY", "JM",  // 150
    "PM",  "MD", "IM", "NI", "SX",  "TC", "EG", "MC",  "CR", "EH",  // 160
    "GD",  "BL", "SB", "PK", "SO",  "MF", "WS", "CU",  "JP", "IO",  // 170
    "GG",  "AO", "RO", "UM", "SE",  "KY", "GI", "BR",  "TJ", "PY",  // 180
    "SS",  "TK", "LK", "DZ", "AD",  "AR", "SK", "SH",  "ER", "BQ",  // 190
    "SI",  "GM", "CW", "HR", "FJ",  "BY", "FK", "SL",  "BH", "LA",  // 200
    "NP",  "IC", "XK", "HU", "AE",  "FM", "KP", "150", "MQ", "VE",  // 210
    "WF",  "UA", "TM", "MN", "KR",  "DG", "CC", "SM",  "TT", "OM",  // 220
    "MX",  "GU", "LB", "TV", "AW",  "PS", "BB", "PG",  "BD", "DK",  // 230
    "YT",  "YE", "ID", "GY", "DM",  "GA", "VN", "CK",  "BG",        // 240
};

std::string toStd(const QString& s) {
    return s.toStdString();
}

}  // namespace

VXSystemLanguage VXSystemInfoController::language() {
    return languageForLocale(QLocale::system(), StringsBundle::mainBundle().localization());
}

// The country code plays a part only when the candidate turns out to be plain "zh", which can come
// from bundleLocalization but not from the script branch.
VXSystemLanguage VXSystemInfoController::languageForLocale(const QLocale& locale,
                                                           std::string_view bundleLocalization) {
    const std::string languageCode = toStd(QLocale::languageToCode(locale.language()));
    const std::string countryCode = toStd(QLocale::territoryToCode(locale.territory()));
    std::string candidate;
    // A Chinese locale with the script Hant gives "zh-Hant" and so 1, whatever the interface
    // language is. A German locale while the program runs in English takes the other branch and
    // gives "en", 0.
    if (languageCode == "zh" && locale.script() != QLocale::AnyScript)
        candidate = "zh-" + toStd(QLocale::scriptToCode(locale.script()));
    else
        candidate = bundleLocalization;
    return languageForCandidate(candidate, countryCode);
}

VXSystemLanguage VXSystemInfoController::languageForCandidate(std::string_view candidate,
                                                              std::string_view countryCode) {
    // Plain "zh" is not in the table, so it must be settled before the search or it would come out
    // as English. With "SG", for example, the result is 1.
    if (candidate == "zh") {
        if (countryCode == "TW" || countryCode == "HK") return VXSystemLanguageTraditionalChinese;
        if (countryCode == "CN") return VXSystemLanguageSimplifiedChinese;
        return VXSystemLanguageTraditionalChinese;
    }
    for (size_t i = 0; i < kLanguageCodes.size(); ++i)
        if (kLanguageCodes[i] == candidate) return VXSystemLanguage(i);
    return VXSystemLanguageEnglish;
}

std::optional<std::string> VXSystemInfoController::stringWithLanguage(int language) {
    // The sign is tested before the cast to the unsigned index type. 32 gives "hi", 33 and -1 give
    // none.
    if (language < 0 || size_t(language) >= kLanguageCodes.size()) return std::nullopt;
    return std::string(kLanguageCodes[size_t(language)]);
}

VXSystemRegion VXSystemInfoController::locale() {
    return regionForLocale(QLocale::system());
}

VXSystemRegion VXSystemInfoController::regionForLocale(const QLocale& locale) {
    // A locale that names no territory gets the default without a lookup.
    if (locale.territory() == QLocale::AnyTerritory) return VXSystemRegionUnitedStates;
    return regionForCountryCode(toStd(QLocale::territoryToCode(locale.territory())));
}

VXSystemRegion VXSystemInfoController::regionForCountryCode(std::string_view countryCode) {
    // The search is exact, so "CN" gives 98 but "cn" gives 45. A result of 45 does not tell a real
    // "US" from an unknown code.
    for (size_t i = 0; i < kRegionCodes.size(); ++i)
        if (kRegionCodes[i] == countryCode) return VXSystemRegion(i);
    return VXSystemRegionUnitedStates;
}

std::optional<std::string> VXSystemInfoController::regionCode(int region) {
    // The table is declared with VXSystemRegionCount entries, so this bound is also the array's;
    // 248 gives "BG", the last one.
    if (region < 0 || region >= VXSystemRegionCount) return std::nullopt;
    return std::string(kRegionCodes[size_t(region)]);
}

std::string VXSystemInfoController::cpuArchitectureName() {
    return HostSystem::machineArchitecture();
}

}  // namespace sx
