#pragma once
// What the program asks about the machine's language and region: the
// interface language as a number (which picks localized web pages), the
// region as a number (tested only for mainland China), and the processor
// architecture. Nothing is kept: every call asks the system again.

#include <QLocale>

#include <optional>
#include <string>
#include <string_view>

namespace sx {

enum VXSystemLanguage : int {
    VXSystemLanguageEnglish = 0,
    VXSystemLanguageTraditionalChinese = 1,
    VXSystemLanguageKorean = 2,
    VXSystemLanguageJapanese = 3,
    VXSystemLanguageSpanish = 4,
    VXSystemLanguageGerman = 5,
    VXSystemLanguagePortuguese = 6,
    VXSystemLanguageItalian = 7,
    VXSystemLanguageSimplifiedChinese = 8,
    VXSystemLanguageDutch = 9,
    VXSystemLanguageFrench = 10,
    VXSystemLanguageDanish = 11,
    VXSystemLanguageFinnish = 12,
    VXSystemLanguageNorwegian = 13,
    VXSystemLanguageSwedish = 14,
    VXSystemLanguageRussian = 15,
    VXSystemLanguagePolish = 16,
    VXSystemLanguageTurkish = 17,
    VXSystemLanguageUkrainian = 18,
    VXSystemLanguageArabic = 19,
    VXSystemLanguageCroatian = 20,
    VXSystemLanguageCzech = 21,
    VXSystemLanguageGreek = 22,
    VXSystemLanguageHebrew = 23,
    VXSystemLanguageRomanian = 24,
    VXSystemLanguageSlovak = 25,
    VXSystemLanguageThai = 26,
    VXSystemLanguageIndonesian = 27,
    VXSystemLanguageMalay = 28,
    VXSystemLanguageCatalan = 29,
    VXSystemLanguageHungarian = 30,
    VXSystemLanguageVietnamese = 31,
    VXSystemLanguageHindi = 32,
};

// A position in the fixed list of 249 region codes.
using VXSystemRegion = int;
inline constexpr VXSystemRegion VXSystemRegionUnitedStates = 45;  // also: no match
inline constexpr VXSystemRegion VXSystemRegionChina = 98;
inline constexpr int VXSystemRegionCount = 249;

class VXSystemInfoController {
public:
    VXSystemInfoController() = delete;

    // The language of the system locale (see languageForLocale).
    static VXSystemLanguage language();
    // The code of a language ("en", "zh-Hant", ...); none outside 0...32.
    static std::optional<std::string> stringWithLanguage(int language);
    // The system locale's region.
    static VXSystemRegion locale();
    // The machine's hardware name ("x86_64", "aarch64").
    static std::string cpuArchitectureName();

    // The rules behind language(), given the facts they read:
    //  - Chinese takes its script, which the locale's territory implies when
    //    the name does not give it: "zh-Hant" for TW, HK and MO, else "zh-Hans";
    //  - any other language takes the program's own interface language, the
    //    first of its localizations that the user prefers (`bundleLocalization`).
    static VXSystemLanguage languageForLocale(const QLocale& locale,
                                              std::string_view bundleLocalization);
    // The number of a language code; exact and case-sensitive. Plain "zh" is
    // told apart by the country code: 8 for "CN", else 1. Unknown codes
    // (regional variants such as "pt-BR" included) give 0.
    static VXSystemLanguage languageForCandidate(std::string_view candidate,
                                                 std::string_view countryCode);

    // The position of a country code in the list, 45 when absent or unknown.
    static VXSystemRegion regionForCountryCode(std::string_view countryCode);
    // The region of a locale's territory ("001", "419" and "150" for the areas).
    static VXSystemRegion regionForLocale(const QLocale& locale);
    // The code at a position; none outside 0...248.
    static std::optional<std::string> regionCode(int region);
};

}  // namespace sx
