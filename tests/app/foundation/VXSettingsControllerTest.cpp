/*
 * Checks how VXSettingsController stores, registers and reads settings on top of a SettingsDomain.
 * Most rules are tested from both sides: values go in through the controller and are looked up in
 * the domain, or are planted in the domain and read through the controller. Registered defaults
 * form a layer of their own that answers when no usable stored value exists and that doesn't
 * appear among the persistent values. The file tests point XDG_CONFIG_HOME at a temporary folder
 * and reopen the written file, and the last test swaps the domain behind the shared instance.
 */
#include "app/foundation/VXSettingsController/VXSettingsController.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "platform/SettingsDomain.h"
#include "tests/app/foundation/PreferenceTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace sx;
namespace fs = std::filesystem;
using Array = PropertyValue::Array;
using Dict = PropertyValue::Dictionary;

namespace {

class SettingsControllerTest : public ::testing::Test {
protected:
    // Must stay above settings: members are initialized in the order of their declaration, and the
    // controller is built from this pointer. Both then work on the same domain, so a test can
    // check or plant values behind the controller.
    std::shared_ptr<SettingsDomain> domain = std::make_shared<SettingsDomain>();
    VXSettingsController settings{domain};
};

// One write and one read per kind, so that each rule can run over all kinds.
struct KindOps {
    const char* name;
    PropertyValue value;
    std::function<void(VXSettingsController&, const std::string&)> registerIt;
    std::function<void(VXSettingsController&, const std::string&)> store;
    // Gives a null PropertyValue when the controller finds nothing, whatever the kind, so one
    // comparison serves every row.
    std::function<PropertyValue(const VXSettingsController&, const std::string&)> read;
};

// Turns an empty optional into a null PropertyValue, which lets typed getters with different
// return types share one signature.
template <class T>
PropertyValue wrap(const std::optional<T>& v) {
    return v ? PropertyValue(*v) : PropertyValue();
}

// The lambdas that use array, dict, data or date capture them by copy. These locals are gone once
// the table is returned, so a capture by reference would dangle.
std::vector<KindOps> allKinds() {
    const Array array{1, "two"};
    const Dict dict{{"a", 1}};
    const Bytes data{0, 1, 2};
    const Date date{123.5};
    return {
        {"array", array, [=](auto& s, auto& k) { s.setDefaultArrayValue(array, k); },
         [=](auto& s, auto& k) { s.setArrayValue(array, k); },
         [](auto& s, auto& k) { return wrap(s.arrayValueWithKey(k)); }},
        {"dictionary", dict, [=](auto& s, auto& k) { s.setDefaultDictionaryValue(dict, k); },
         [=](auto& s, auto& k) { s.setDictionaryValue(dict, k); },
         [](auto& s, auto& k) { return wrap(s.dictionaryValueWithKey(k)); }},
        {"data", data, [=](auto& s, auto& k) { s.setDefaultDataValue(data, k); },
         [=](auto& s, auto& k) { s.setDataValue(data, k); },
         [](auto& s, auto& k) { return wrap(s.dataValueWithKey(k)); }},
        {"string", "text", [](auto& s, auto& k) { s.setDefaultStringValue("text", k); },
         [](auto& s, auto& k) { s.setStringValue("text", k); },
         [](auto& s, auto& k) { return wrap(s.stringValueWithKey(k)); }},
        {"date", date, [=](auto& s, auto& k) { s.setDefaultDateValue(date, k); },
         [=](auto& s, auto& k) { s.setDateValue(date, k); },
         [](auto& s, auto& k) { return wrap(s.dateValueWithKey(k)); }},
        {"number", 2.5, [](auto& s, auto& k) { s.setDefaultNumberValue(2.5, k); },
         [](auto& s, auto& k) { s.setNumberValue(2.5, k); },
         [](auto& s, auto& k) { return wrap(s.numberValueWithKey(k)); }},
        {"integer", 42, [](auto& s, auto& k) { s.setDefaultIntegerValue(42, k); },
         [](auto& s, auto& k) { s.setIntegerValue(42, k); },
         [](auto& s, auto& k) {
             // The integer getter returns a plain number and reports a missing value as -99.
             // Mapping that to null makes it behave like the optional getters in the shared
             // checks.
             int64_t v = s.integerValueWithKey(k);
             return v == -99 ? PropertyValue() : PropertyValue(static_cast<long long>(v));
         }},
    };
}

}  // namespace

TEST_F(SettingsControllerTest, RegisteringNeverStoresAndStoringWinsOverTheDefault) {
    for (const KindOps& kind : allKinds()) {
        SCOPED_TRACE(kind.name);
        // A separate key per kind keeps one row's registration from answering another row's read.
        const std::string key = std::string("key.") + kind.name;
        kind.registerIt(settings, key);
        EXPECT_EQ(kind.read(settings, key), kind.value);
        EXPECT_FALSE(domain->hasPersistentValue(key));

        kind.store(settings, key);
        // Asks the domain directly, so the check doesn't depend on the controller's own getter.
        EXPECT_EQ(domain->value(key), kind.value);
        settings.removeValueWithKey(key);
        EXPECT_FALSE(domain->hasPersistentValue(key));
        EXPECT_EQ(kind.read(settings, key), kind.value) << "the default shows again";
    }
}

TEST_F(SettingsControllerTest, TheEmptyKeyIsNeverUsed) {
    for (const KindOps& kind : allKinds()) {
        SCOPED_TRACE(kind.name);
        kind.registerIt(settings, "");
        kind.store(settings, "");
        // Both a registration and a store were attempted, so the check uses contains; a registered
        // default wouldn't show up as a persistent value.
        EXPECT_FALSE(domain->contains(""));
        EXPECT_EQ(kind.read(settings, ""), PropertyValue());
    }
    // Even a value put there behind the controller's back is not read.
    EXPECT_TRUE(domain->set("", 5));
    // The domain itself accepted 5 under the empty key, so it is the controller that refuses the
    // read and answers with its missing value. The removal below is ignored in the same way, and
    // the 5 stays.
    EXPECT_EQ(settings.integerValueWithKey(""), -99);
    settings.removeValueWithKey("");
    EXPECT_TRUE(domain->hasPersistentValue(""));
}

TEST_F(SettingsControllerTest, AbsentValuesStoreNothing) {
    // A real value comes first, so the next line shows that nullopt leaves an existing entry alone
    // and doesn't erase it.
    settings.setStringValue("kept", "s");
    settings.setStringValue(std::nullopt, "s");
    settings.setArrayValue(std::nullopt, "a");
    settings.setDictionaryValue(std::nullopt, "d");
    settings.setDataValue(std::nullopt, "b");
    settings.setDateValue(std::nullopt, "t");
    // The number setters take any PropertyValue, so they have to check the kind themselves: null,
    // text and an array are each dropped.
    settings.setNumberValue(PropertyValue(), "n");
    settings.setNumberValue("not a number", "n");
    settings.setDefaultNumberValue(Array{}, "n");
    settings.setDefaultStringValue(std::nullopt, "r");
    EXPECT_EQ(domain->persistentValues(), (Dict{{"s", "kept"}}));
    EXPECT_FALSE(domain->contains("n"));
    EXPECT_FALSE(domain->contains("r"));
}

TEST_F(SettingsControllerTest, MinusNinetyNineIsTheMissingInteger) {
    EXPECT_EQ(settings.integerValueWithKey("count"), -99);
    settings.setIntegerValue(7, "count");
    // With 7 already stored, a write of -99 is skipped and 7 survives. Storing it would leave an
    // entry that reads as missing.
    settings.setIntegerValue(-99, "count");
    EXPECT_EQ(domain->integerValue("count"), 7) << "writing -99 does nothing";
    // The neighbouring value shows that -99 alone is reserved, not negative numbers in general.
    settings.setIntegerValue(-98, "count");
    EXPECT_EQ(settings.integerValueWithKey("count"), -98);

    settings.setDefaultIntegerValue(-99, "registered");
    // Through the controller a registered -99 looks the same as no value, so the domain has to be
    // asked.
    EXPECT_EQ(domain->integerValue("registered"), -99) << "any value can be registered";
    settings.setDefaultIntegerValue(5, "twice");
    settings.setDefaultIntegerValue(2, "twice");
    EXPECT_EQ(settings.integerValueWithKey("twice"), 2) << "the later registration wins";
}

TEST_F(SettingsControllerTest, TypedReadsOnlyConvertNumbersToText) {
    // One row stores a value under "k" and reads it with one typed getter. An expected {} means
    // that the getter finds nothing.
    struct Case {
        const char* name;
        PropertyValue stored;
        std::function<PropertyValue()> read;
        PropertyValue expected;
    };
    auto text = [&] { return wrap(settings.stringValueWithKey("k")); };
    auto data = [&] { return wrap(settings.dataValueWithKey("k")); };
    auto number = [&] { return wrap(settings.numberValueWithKey("k")); };
    // Passes the -99 through unchanged, unlike the reader in allKinds, so the rows can name it as
    // the expected result.
    auto integer = [&] { return PropertyValue(long(settings.integerValueWithKey("k"))); };
    // Numbers and booleans turn into text, but text is not parsed into a number: "3" gives nothing
    // as a number and -99 as an integer. The unsigned row holds 2^64 - 1, which doesn't fit a
    // signed 64-bit integer and would print as -1 if converted to one. A boolean passes as a
    // number, yet the integer getter refuses it, and it refuses 3.0 as well.
    const Case cases[] = {
        {"integer as text", -42, text, "-42"},
        {"unsigned as text", uint64_t{18446744073709551615u}, text, "18446744073709551615"},
        {"real as text", 0.5, text, "0.5"},
        {"boolean as text", true, text, "1"},
        {"data as text", Bytes{'a'}, text, {}},
        {"array as text", Array{"a"}, text, {}},
        {"text as data", "abc", data, {}},
        {"number as data", 1, data, {}},
        {"text as number", "3", number, {}},
        {"boolean as number", false, number, false},
        {"text as integer", "3", integer, -99L},
        {"real as integer", 3.0, integer, -99L},
        {"boolean as integer", true, integer, -99L},
    };
    for (const Case& c : cases) {
        // Overwrites the previous row's value. No default is registered for "k", so a value of the
        // wrong kind has nothing to fall back on.
        EXPECT_TRUE(domain->set("k", c.stored));
        EXPECT_EQ(c.read(), c.expected) << c.name;
    }
}

TEST_F(SettingsControllerTest, AStoredValueOfTheWrongKindLetsTheDefaultAnswer) {
    settings.setDefaultIntegerValue(9, "color");
    settings.setDefaultNumberValue(0.5, "volume");
    settings.setDefaultStringValue("default", "name");
    // The stored text is skipped and not treated as the final answer: "color" then reads its
    // default 9 and not -99. The same holds for "volume" and "name", whose defaults are 0.5 and
    // "default".
    EXPECT_TRUE(domain->set("color", "twelve"));
    EXPECT_TRUE(domain->set("volume", "loud"));
    EXPECT_TRUE(domain->set("name", Bytes{1}));
    EXPECT_EQ(settings.integerValueWithKey("color"), 9);
    EXPECT_EQ(settings.numberValueWithKey("volume"), PropertyValue(0.5));
    EXPECT_EQ(settings.stringValueWithKey("name"), "default");
}

TEST_F(SettingsControllerTest, WholeDomainIsReadReplacedAndRemoved) {
    // Registered first so that the dictionary comparisons below would fail if defaults leaked into
    // allSettingsDict().
    settings.setDefaultIntegerValue(1, "registered");
    settings.setIntegerValue(1, "old");
    settings.setStringValue("x", "kept");
    EXPECT_EQ(settings.allSettingsDict(), (Dict{{"kept", "x"}, {"old", 1}}));

    settings.setAllSettingsWithDict(std::nullopt);
    EXPECT_EQ(settings.allSettingsDict().size(), 2u) << "absent replaces nothing";
    // The new dictionary replaces the whole set and isn't merged into it: "old" disappears, "kept"
    // changes and "new" is added.
    settings.setAllSettingsWithDict(Dict{{"kept", "y"}, {"new", true}});
    EXPECT_EQ(settings.allSettingsDict(), (Dict{{"kept", "y"}, {"new", true}}));
    EXPECT_EQ(settings.integerValueWithKey("registered"), 1) << "registrations are not stored";

    settings.removeAllSettings();
    EXPECT_TRUE(settings.allSettingsDict().empty());
    // Removing the stored settings leaves the registrations in force, so the default 1 still
    // answers.
    EXPECT_EQ(settings.integerValueWithKey("registered"), 1);
}

TEST(SettingsControllerFiles, TheProgramDomainIsWrittenAtOnceAndHoldsNoDefaults) {
    test::TempDir dir;
    // Has to be set before the controller is built, so that its file lands in the temporary folder
    // and not among the real settings of whoever runs the test.
    test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    const fs::path file = dir / "config" / "com.vantorix.Scribbix.plist";

    VXSettingsController settings;
    settings.setDefaultStringValue("registered", "a");
    EXPECT_FALSE(fs::exists(file)) << "registering writes nothing";

    settings.setStringValue("stored", "b");
    ASSERT_TRUE(fs::exists(file));
    // A second SettingsDomain loads the file from scratch, so the check passes only if the value
    // reached the disk and not just the controller's memory.
    EXPECT_EQ(SettingsDomain(file).persistentValues(), (Dict{{"b", "stored"}}))
        << "on disk before the setter returned, without the default";
    settings.removeValueWithKey("b");
    EXPECT_TRUE(SettingsDomain(file).persistentValues().empty());
}

TEST(SettingsControllerFiles, SuiteNamesStayInsideTheSettingsFolder) {
    test::TempDir dir;
    test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());

    // Letters, digits, dots, a dash and an underscore are accepted, and the suite name becomes the
    // file name with ".plist" added.
    VXSettingsController plain("org.example.suite-1_a");
    plain.setIntegerValue(1, "k");
    EXPECT_TRUE(fs::exists(dir / "config" / "org.example.suite-1_a.plist"));

    // These names climb out of the folder, contain a slash, are empty, start with a dot or hold a
    // line break. The controller still works for them, but its domain stays in memory, so a set
    // followed by a get succeeds without a file.
    for (const char* name : {"../escape", "a/b", "", ".hidden", "x\n"}) {
        VXSettingsController odd(name);
        odd.setIntegerValue(1, "k");
        EXPECT_TRUE(odd.settings()->isMemoryOnly()) << name;
        EXPECT_EQ(odd.integerValueWithKey("k"), 1);
    }
    // This is where "../escape" would land if it were joined to the config folder.
    EXPECT_FALSE(fs::exists(dir / "escape.plist"));
}

TEST(SettingsControllerShared, OneInstanceForEveryThreadAndTheClassCallsReachIt) {
    // Sized up front, so the vector doesn't move while threads write to it. Each thread fills its
    // own slot, and the slots are read after the joins, so no lock is needed.
    std::vector<VXSettingsController*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the thread
        // starts.
        threads.emplace_back([&seen, i] { seen[i] = &VXSettingsController::sharedInstance(); });
    }
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, &VXSettingsController::sharedInstance());

    auto domain = std::make_shared<SettingsDomain>();
    // The swap has to come before the Shared calls, otherwise they would write to the domain the
    // shared instance used until then.
    VXSettingsController::setSharedDomainForTesting(domain);
    VXSettingsController::Shared::setIntegerValue(3, "shared");
    VXSettingsController::Shared::setDefaultStringValue("d", "text");
    EXPECT_EQ(domain->integerValue("shared"), 3);
    EXPECT_EQ(VXSettingsController::Shared::stringValueWithKey("text"), "d");
    // Leaves a fresh domain behind, so that later users of the shared instance don't find "shared"
    // or "text".
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
}
