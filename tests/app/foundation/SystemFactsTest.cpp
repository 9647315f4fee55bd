/*
 * Checks what the program reports about its surroundings: language and region numbers, machine
 * identifier, system name and version, and the standard folders. The lookups that take their input
 * as arguments are tested with tables. Those that read system files are pointed at a temporary
 * root through SX_SYSTEM_ROOT, and the folder functions are steered by environment variables.
 * Where an answer depends on the real machine, just its range or shape is checked. The numbers
 * form two-way mappings with the codes, so a changed number must agree in both directions.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include <filesystem>
#include <set>
#include <string>

#include "app/foundation/VXPathController/VXPathController.h"
#include "app/foundation/VXSupportController/VXSupportController.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

// Codes must match exactly, including case, and anything unknown gives 0, the number of "en": "FR"
// and "zh-hant" both end there. A script in the code outranks the country, so "zh-Hans" in TW is
// still 8. Bare "zh" gives 8 for CN and 1 for the other countries listed, even for none.
TEST(SystemLanguage, CandidateTable) {
    struct Case {
        const char* candidate;
        const char* country;
        int language;
    };
    const Case cases[] = {
        {"en", "US", 0},      {"zh-Hant", "CN", 1}, {"zh-Hans", "TW", 8}, {"zh", "TW", 1},
        {"zh", "HK", 1},      {"zh", "CN", 8},      {"zh", "SG", 1},      {"zh", "", 1},
        {"ja", "JP", 3},      {"ko", "KR", 2},      {"fr", "FR", 10},     {"nb", "NO", 13},
        {"hi", "IN", 32},     {"pt-BR", "BR", 0},   {"en-GB", "GB", 0},   {"FR", "FR", 0},
        {"zh-hant", "TW", 0}, {"", "US", 0},        {"xx", "US", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.candidate) + " in " + c.country);
        EXPECT_EQ(VXSystemInfoController::languageForCandidate(c.candidate, c.country), c.language);
    }
}

// The locale decides for Chinese and the interface language for the rest, so "ja_JP" with an
// English interface gives 0. Singapore differs from the candidate table: "zh_SG" gives 8 here,
// while bare "zh" with SG gives 1 there.
TEST(SystemLanguage, LocaleTable) {
    struct Case {
        const char* locale;
        const char* bundle;  // the program's interface language
        int language;
    };
    const Case cases[] = {
        // Chinese follows the script its territory implies, whatever the interface.
        {"zh_TW", "en", 1},
        {"zh_HK", "en", 1},
        {"zh_CN", "en", 8},
        {"zh_SG", "en", 8},
        // Other languages follow the interface language.
        {"ja_JP", "ja", 3},
        {"ja_JP", "en", 0},
        {"fr_FR", "fr", 10},
        {"de_AT", "de", 5},
        {"pt_BR", "pt-BR", 0},
        {"en_US", "", 0},
        {"C", "en", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " / " + c.bundle);
        EXPECT_EQ(VXSystemInfoController::languageForLocale(QLocale(QString(c.locale)), c.bundle),
                  c.language);
    }
}

TEST(SystemLanguage, CodesByNumber) {
    EXPECT_EQ(VXSystemInfoController::stringWithLanguage(0), "en");
    EXPECT_EQ(VXSystemInfoController::stringWithLanguage(1), "zh-Hant");
    EXPECT_EQ(VXSystemInfoController::stringWithLanguage(8), "zh-Hans");
    EXPECT_EQ(VXSystemInfoController::stringWithLanguage(32), "hi");
    EXPECT_EQ(VXSystemInfoController::stringWithLanguage(33), std::nullopt);
    EXPECT_EQ(VXSystemInfoController::stringWithLanguage(-1), std::nullopt);
    // Every code maps back to its own number.
    for (int i = 0; i <= 32; ++i) {
        const auto code = VXSystemInfoController::stringWithLanguage(i);
        ASSERT_TRUE(code);
        // The country has no influence here, because both Chinese codes carry their script. The
        // round trip also proves that no two numbers share a code.
        EXPECT_EQ(VXSystemInfoController::languageForCandidate(*code, "US"), i) << *code;
    }
    // The language of the machine running the test is unknown, so only the valid range can be
    // checked.
    const int now = VXSystemInfoController::language();
    EXPECT_GE(now, 0);
    EXPECT_LE(now, 32);
}

// The numbers do not follow the alphabet: BA is 0 and BG is 248. Codes of three digits stand for
// larger areas, such as 419 for Latin America. Empty, unknown, lower-case and three-letter codes
// all fall back to 45, the number of US.
TEST(SystemRegion, CountryCodeTable) {
    struct Case {
        const char* code;
        int region;
    };
    const Case cases[] = {
        {"BA", 0},   {"TW", 8},  {"001", 14},  {"US", 45},  {"DE", 59},
        {"HK", 85},  {"CN", 98}, {"419", 130}, {"JP", 178}, {"150", 217},
        {"BG", 248}, {"", 45},   {"ZZ", 45},   {"cn", 45},  {"CHN", 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(VXSystemInfoController::regionForCountryCode(c.code), c.region);
    }
}

// Every number below VXSystemRegionCount must have a code, no code may occur twice, and each must
// lead back to its number. A duplicate would make one of the two numbers unreachable from its
// code.
TEST(SystemRegion, ListHoldsEachCodeOnceAndLocalesMapThroughIt) {
    std::set<std::string> seen;
    for (int i = 0; i < VXSystemRegionCount; ++i) {
        const auto code = VXSystemInfoController::regionCode(i);
        ASSERT_TRUE(code) << i;
        EXPECT_TRUE(seen.insert(*code).second) << *code << " twice";
        EXPECT_EQ(VXSystemInfoController::regionForCountryCode(*code), i);
    }
    // A region added at number 249 makes this line fail, so the bound has to move with the list.
    EXPECT_EQ(VXSystemInfoController::regionCode(249), std::nullopt);

    EXPECT_EQ(VXSystemInfoController::regionForLocale(QLocale("zh_CN")), VXSystemRegionChina);
    EXPECT_EQ(VXSystemInfoController::regionForLocale(QLocale("zh_TW")), 8);
    EXPECT_EQ(VXSystemInfoController::regionForLocale(QLocale("de_DE")), 59);
    // The C locale names no country and therefore gets the fallback number of US.
    EXPECT_EQ(VXSystemInfoController::regionForLocale(QLocale::c()), 45);
    EXPECT_EQ(
        VXSystemInfoController::regionForLocale(QLocale(QLocale::Spanish, QLocale::LatinAmerica)),
        130);
    const int now = VXSystemInfoController::locale();
    EXPECT_GE(now, 0);
    EXPECT_LT(now, VXSystemRegionCount);
    EXPECT_FALSE(VXSystemInfoController::cpuArchitectureName().empty());
}

// The fixed system files under a root of the test's own.
class SystemRoot : public ::testing::Test {
protected:
    // Maps a fixed system path into the test's root, so "/etc/os-release" lands in etc/os-release
    // below root_. Tests call it again for the same path to change what the next query reads.
    void put(const std::string& fixedPath, const std::string& content) {
        // relative_path drops the leading slash. Without that, joining with an absolute path would
        // discard the root and aim at the real system file.
        const fs::path p = root_.path() / fs::path(fixedPath).relative_path();
        fs::create_directories(p.parent_path());
        writeFile(p, content);
    }
    // Must be declared before env_, whose initializer reads its path. Members are destroyed in
    // reverse order, so the variable's guard goes first and the folder after it.
    TempDir root_;
    ScopedEnv env_{"SX_SYSTEM_ROOT", root_.path().string()};
};

bool isUpperUuid(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // Compares two yes-or-no facts, so a hyphen in the wrong place fails just like a missing
        // one.
        if (hyphen != (s[i] == '-')) return false;
        // The cast is needed because isdigit is undefined for negative char values.
        if (!hyphen && !std::isdigit(static_cast<unsigned char>(s[i])) &&
            (s[i] < 'A' || s[i] > 'F'))
            return false;
    }
    return true;
}

// Both sources are present, so the result shows which one wins. The line feed at the end of the
// file must not reach the result.
TEST_F(SystemRoot, FirmwareUuidComesFirstInUpperCase) {
    put("/sys/class/dmi/id/product_uuid", "4c4c4544-0042-3510-8052-b4c04f564433\n");
    put("/etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    EXPECT_EQ(VXSupportController::systemUUID(), "4C4C4544-0042-3510-8052-B4C04F564433");
}

// A firmware UUID made up of zeros counts as missing, which brings in the machine id. The result
// must look like a UUID, stay the same between calls and not show the id itself.
TEST_F(SystemRoot, WithoutARealFirmwareUuidTheMachineIdIsHashedNeverSent) {
    const std::string machineId = "0123456789abcdef0123456789abcdef";
    put("/sys/class/dmi/id/product_uuid", "00000000-0000-0000-0000-000000000000\n");
    put("/etc/machine-id", machineId + "\n");
    const auto uuid = VXSupportController::systemUUID();
    ASSERT_TRUE(uuid);
    EXPECT_TRUE(isUpperUuid(*uuid)) << *uuid;
    EXPECT_EQ((*uuid)[14], '8');  // a vendor-defined UUID
    // Index 19 opens the fourth group, whose top two bits hold the UUID variant. The standard
    // variant sets them to 10, which leaves 8, 9, A or B as the digit.
    EXPECT_NE(std::string("89AB").find((*uuid)[19]), std::string::npos);
    // Hyphens and capitals are removed first, since otherwise the searches below could miss an id
    // that was copied but formatted differently.
    std::string digits;
    for (char c : *uuid)
        if (c != '-') digits += char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(digits.find(machineId.substr(0, 8)), std::string::npos);
    // The id consists of the same 16 digits twice, so these two pieces of eight cover all of it.
    EXPECT_EQ(digits.find(machineId.substr(8, 8)), std::string::npos);
    // Stable for this machine, different for another.
    EXPECT_EQ(VXSupportController::systemUUID(), uuid);
    put("/etc/machine-id", "fedcba9876543210fedcba9876543210\n");
    EXPECT_NE(VXSupportController::systemUUID(), uuid);
}

// Goes from no file to an unusable one and then to a good one. The second source must be tried
// although the first file exists, and its content is accepted without a final line feed.
TEST_F(SystemRoot, NoIdentifierWithoutAnySource) {
    EXPECT_EQ(VXSupportController::systemUUID(), std::nullopt);
    put("/etc/machine-id", "not an id\n");
    EXPECT_EQ(VXSupportController::systemUUID(), std::nullopt);
    put("/var/lib/dbus/machine-id", "0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(VXSupportController::systemUUID());
}

TEST_F(SystemRoot, SystemNameVersionAndModel) {
    // "NAME=" also occurs inside "PRETTY_NAME=", which comes first here, so the key has to be
    // matched from the start of the line.
    put("/etc/os-release",
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
        "NAME=\"Debian GNU/Linux\"\n"
        "VERSION_ID=\"12\"\n");
    put("/sys/class/dmi/id/product_name", "ThinkPad X1 Carbon\n");
    EXPECT_EQ(VXSupportController::osType(), "Debian GNU/Linux");
    EXPECT_EQ(VXSupportController::systemVersion(), "12.0.0");
    EXPECT_EQ(VXSupportController::deviceModel(), "ThinkPad X1 Carbon");

    put("/etc/os-release", "NAME=Ubuntu\nVERSION_ID=22.04\n");
    EXPECT_EQ(VXSupportController::osType(), "Ubuntu");
    // The parts are read as numbers and filled up to three: "22.04" gives 22, 4 and an added 0, so
    // the leading zero is lost.
    EXPECT_EQ(VXSupportController::systemVersion(), "22.4.0");

    // Without a release version the kernel's stands in.
    put("/etc/os-release", "NAME='Arch Linux'\n");
    EXPECT_EQ(VXSupportController::osType(), "Arch Linux");
    const std::string version = VXSupportController::systemVersion();
    // The kernel version differs between machines, so the test asks for three parts and a leading
    // digit instead of a fixed text.
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version[0]))) << version;
}

// Nothing is put under the root, so both answers are the fallbacks: a fixed name for the system
// and an empty text for the model.
TEST_F(SystemRoot, UnknownSystemSaysLinux) {
    EXPECT_EQ(VXSupportController::osType(), "Linux");
    EXPECT_EQ(VXSupportController::deviceModel(), "");
}

// The guards are named variables so that they last until the end of the test; unnamed ones would
// end at once. The expected folders are the values of the variables as set, and the test does not
// create them itself.
TEST(PathController, FoldersFollowTheEnvironment) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path().string());
    ScopedEnv docs("XDG_DOCUMENTS_DIR", (dir / "Docs").string());
    ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    EXPECT_EQ(VXPathController::homeDirectory(), dir.path().string());
    EXPECT_EQ(VXPathController::documentsDirectory(), (dir / "Docs").string());
    EXPECT_EQ(VXPathController::cachesDirectory(), (dir / "cache").string());
    EXPECT_EQ(VXPathController::libraryDirectory(), (dir / "data").string());
    const std::string temp = VXPathController::tempDirectory();
    ASSERT_FALSE(temp.empty());
    // No variable is set for the temporary folder, so its existence is checked and not its name.
    EXPECT_TRUE(fs::is_directory(temp));
}

}  // namespace
}  // namespace sx
