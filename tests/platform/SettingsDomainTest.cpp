#include "platform/SettingsDomain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/BinaryPropertyList.h"
#include "tests/platform/ChildProcess.h"
#include "tests/support/TestSupport.h"

using namespace sx;
namespace fs = std::filesystem;
using Dict = PropertyValue::Dictionary;
using Array = PropertyValue::Array;

namespace {

mode_t permissionsOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// The file's own view, without a SettingsDomain in between.
Dict fileContents(const fs::path& p) {
    std::string raw = test::readFile(p);
    auto v = decodeBinaryPropertyList({reinterpret_cast<const uint8_t*>(raw.data()), raw.size()});
    if (!v || !v->asDictionary()) return {{"<unreadable>", true}};
    return *v->asDictionary();
}

class SettingsDomainTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path file = dir / "prefs" / "org.example.test.plist";
};

}  // namespace

TEST_F(SettingsDomainTest, EveryKindRoundTripsThroughTheFile) {
    const Dict values = {
        {"bool.true", true},
        {"bool.false", false},
        {"int.zero", 0},
        {"int.negative", -42},
        {"int.min", std::numeric_limits<int64_t>::min()},
        {"int.max", std::numeric_limits<int64_t>::max()},
        {"unsigned.aboveSigned", (uint64_t{1} << 63) + 5},
        {"real.double", 0.1},
        {"real.float", 1.25f},
        {"string.nonAscii", "Gr\u00FC\u00DFe \u270F \U0001F58A"},
        {"string.empty", ""},
        {"data", Bytes{0, 1, 0xFE, 0xFF}},
        {"date", Date{725846400.5}},
        {"array", Array{1, "two", 3.5, Array{}}},
        {"dict.nested", Dict{{"inner", Dict{{"deep", Array{true, Bytes{7}}}}}, {"n", -1}}},
    };
    {
        SettingsDomain writer(file);
        EXPECT_FALSE(writer.loadError());
        for (const auto& [key, value] : values) ASSERT_TRUE(writer.set(key, value)) << key;
    }
    SettingsDomain reader(file);
    EXPECT_FALSE(reader.loadError());
    EXPECT_EQ(reader.persistentValues(), values);
    for (const auto& [key, value] : values) {
        EXPECT_EQ(reader.value(key)->kind(), value.kind()) << key;
    }
    EXPECT_TRUE(reader.value("real.float")->isSinglePrecision());
    EXPECT_FALSE(reader.value("real.double")->isSinglePrecision());
    EXPECT_EQ(reader.integerValue("int.min"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(reader.unsignedValue("unsigned.aboveSigned"), (uint64_t{1} << 63) + 5);
    EXPECT_EQ(reader.realValue("real.float"), 1.25);

    // Private to the user, in a folder made private too.
    EXPECT_EQ(permissionsOf(file), 0600u);
    EXPECT_EQ(permissionsOf(file.parent_path()), 0700u);
}

TEST_F(SettingsDomainTest, RegisteredDefaultsAnswerButAreNeverWritten) {
    SettingsDomain settings(file);
    settings.registerDefaults({{"color", "red"}, {"size", 12}});
    settings.registerDefaults({{"size", 14}, {"shape", "round"}});  // merged over the first
    EXPECT_FALSE(fs::exists(file)) << "registering wrote the file";

    EXPECT_EQ(settings.stringValue("color"), "red");
    EXPECT_EQ(settings.integerValue("size"), 14);
    EXPECT_TRUE(settings.contains("shape"));
    EXPECT_FALSE(settings.hasPersistentValue("shape"));
    EXPECT_FALSE(settings.contains("absent"));
    EXPECT_FALSE(settings.value("absent"));

    ASSERT_TRUE(settings.set("size", 20));
    EXPECT_EQ(settings.integerValue("size"), 20);
    EXPECT_EQ(fileContents(file), (Dict{{"size", 20}}));

    ASSERT_TRUE(settings.remove("size"));
    EXPECT_EQ(settings.integerValue("size"), 14);
    EXPECT_EQ(fileContents(file), Dict{});
    EXPECT_TRUE(settings.remove("never.set"));
}

TEST_F(SettingsDomainTest, NullValueRemovesAndReloadSeesOtherWriters) {
    SettingsDomain first(file);
    SettingsDomain second(file);
    ASSERT_TRUE(first.set("a", 1));
    ASSERT_TRUE(first.set("b", 2));
    EXPECT_FALSE(second.hasPersistentValue("a"));
    EXPECT_TRUE(second.reload());
    EXPECT_EQ(second.integerValue("a"), 1);

    ASSERT_TRUE(second.set("a", PropertyValue()));
    EXPECT_FALSE(second.hasPersistentValue("a"));
    EXPECT_EQ(fileContents(file), (Dict{{"b", 2}}));
}

TEST(SettingsDomainMemoryOnly, KeepsValuesWithoutAnyFile) {
    SettingsDomain settings;
    EXPECT_TRUE(settings.isMemoryOnly());
    settings.registerDefaults({{"k", 1}});
    EXPECT_TRUE(settings.set("k", 2));
    EXPECT_EQ(settings.integerValue("k"), 2);
    EXPECT_TRUE(settings.remove("k"));
    EXPECT_EQ(settings.integerValue("k"), 1);
    EXPECT_TRUE(settings.reload());
    EXPECT_FALSE(settings.lastError());
}

namespace {

using Reader =
    std::function<std::optional<PropertyValue>(const SettingsDomain&, const std::string&)>;

template <class T>
Reader reader(std::optional<T> (SettingsDomain::*read)(const std::string&) const) {
    return [read](const SettingsDomain& s, const std::string& key) -> std::optional<PropertyValue> {
        if (auto v = (s.*read)(key)) return PropertyValue(*v);
        return std::nullopt;
    };
}

}  // namespace

TEST(SettingsDomainTypedReaders, WrongKindReadsAsAbsentAndTheDefaultAnswers) {
    struct Case {
        const char* name;
        Reader read;
        PropertyValue wrong;  // stored persistently
        PropertyValue right;  // registered default of the asked kind
    } cases[] = {
        {"bool from integer", reader(&SettingsDomain::boolValue), 1, true},
        {"bool from string", reader(&SettingsDomain::boolValue), "YES", false},
        {"integer from string", reader(&SettingsDomain::integerValue), "5", 5},
        {"integer from real", reader(&SettingsDomain::integerValue), 5.0, 6},
        {"integer from bool", reader(&SettingsDomain::integerValue), true, 7},
        {"integer from huge unsigned", reader(&SettingsDomain::integerValue),
         std::numeric_limits<uint64_t>::max(), 8},
        {"unsigned from negative", reader(&SettingsDomain::unsignedValue), -1, 9u},
        {"real from integer", reader(&SettingsDomain::realValue), 3, 3.5},
        {"real from string", reader(&SettingsDomain::realValue), "3.5", 4.5},
        {"string from data", reader(&SettingsDomain::stringValue), Bytes{'a'}, "a"},
        {"string from integer", reader(&SettingsDomain::stringValue), 1, "1"},
        {"data from string", reader(&SettingsDomain::dataValue), "ab", Bytes{'a', 'b'}},
        {"date from real", reader(&SettingsDomain::dateValue), 100.0, Date{100}},
        {"array from dictionary", reader(&SettingsDomain::arrayValue), Dict{{"0", 1}}, Array{1}},
        {"dictionary from array", reader(&SettingsDomain::dictionaryValue), Array{1},
         Dict{{"0", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsDomain settings;
        ASSERT_TRUE(settings.set("key", c.wrong));
        EXPECT_EQ(c.read(settings, "key"), std::nullopt);
        EXPECT_EQ(c.read(settings, "absent"), std::nullopt);

        settings.registerDefaults({{"key", c.right}});
        EXPECT_EQ(c.read(settings, "key"), c.right);
        EXPECT_EQ(settings.value("key"), c.wrong) << "the untyped lookup still sees what is stored";
    }
}

TEST_F(SettingsDomainTest, DamagedFileIsKeptAsideAndTheDomainStartsEmpty) {
    const Bytes valid = encodeBinaryPropertyList(PropertyValue(Dict{{"k", "v"}, {"n", 3}}));
    const std::string validText(valid.begin(), valid.end());
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"garbage", "this is not a property list"},
        {"empty", ""},
        {"truncated", validText.substr(0, validText.size() - 5)},
        {"array at the top",
         [] {
             Bytes b = encodeBinaryPropertyList(PropertyValue(Array{1, 2}));
             return std::string(b.begin(), b.end());
         }()},
    };
    const fs::path damaged = file.string() + ".damaged";
    fs::create_directories(file.parent_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(damaged);
        test::writeFile(file, c.bytes);

        SettingsDomain settings(file);
        settings.registerDefaults({{"k", "default"}});
        ASSERT_TRUE(settings.loadError());
        EXPECT_EQ(settings.loadError()->domain, SettingsDomain::kErrorDomain);
        EXPECT_EQ(settings.loadError()->code, SettingsDomain::kFileDamaged);
        EXPECT_FALSE(settings.loadError()->failureReason().empty());
        EXPECT_TRUE(settings.persistentValues().empty());
        EXPECT_EQ(settings.stringValue("k"), "default");

        // The user's bytes survive the next save.
        ASSERT_TRUE(settings.set("fresh", true));
        EXPECT_EQ(test::readFile(damaged), c.bytes);
        EXPECT_EQ(fileContents(file), (Dict{{"fresh", true}}));
    }
}

TEST_F(SettingsDomainTest, UnreadableFileIsKeptAsideToo) {
    fs::create_directories(file);  // a folder where the file should be
    test::writeFile(file / "inside", "x");
    SettingsDomain settings(file);
    ASSERT_TRUE(settings.loadError());
    EXPECT_EQ(settings.loadError()->code, SettingsDomain::kFileUnreadable);
    EXPECT_EQ(settings.loadError()->failureReason(), std::strerror(EISDIR));
    EXPECT_EQ(test::readFile(fs::path(file.string() + ".damaged") / "inside"), "x");
    EXPECT_TRUE(settings.set("k", 1));
}

TEST_F(SettingsDomainTest, MissingFileIsAnEmptyDomainNotAnError) {
    SettingsDomain settings(file);
    EXPECT_FALSE(settings.loadError());
    EXPECT_TRUE(settings.reload());
    EXPECT_FALSE(fs::exists(file.parent_path())) << "loading made folders";
}

TEST_F(SettingsDomainTest, WriteIntoReadOnlyFolderFailsAndSaysSo) {
    // Root ignores permissions, so the attempt runs in a child that is not root.
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    {
        SettingsDomain settings(locked / "s.plist");
        ASSERT_TRUE(settings.set("k", "old"));
    }
    fs::permissions(dir / "locked" / "s.plist",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);

    struct Case {
        const char* name;
        fs::path path;
    } cases[] = {
        {"existing file", locked / "s.plist"},
        {"folder still to make", locked / "sub" / "s.plist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = test::runInChild([&]() -> std::string {
            if (!test::dropRootIfAny()) return "SKIP";
            SettingsDomain settings(c.path);
            Error error;
            if (settings.set("k", "new", &error)) return "the write succeeded";
            if (settings.stringValue("k") != "new") return "the value was not kept in memory";
            if (!settings.lastError() || settings.lastError()->code != error.code) {
                return "lastError does not match";
            }
            if (error.domain != SettingsDomain::kErrorDomain ||
                error.code != SettingsDomain::kWriteFailed) {
                return "wrong error " + error.domain + " " + std::to_string(error.code);
            }
            if (error.failureReason() != std::strerror(EACCES)) {
                return "reason: " + error.failureReason();
            }
            if (error.localizedDescription().find(c.path.string()) == std::string::npos) {
                return "description lacks the path: " + error.localizedDescription();
            }
            return {};
        });
        if (child.report == "SKIP") GTEST_SKIP() << "needs a user that file permissions apply to";
        EXPECT_EQ(child.exitCode, 0);
        EXPECT_EQ(child.report, "");
    }
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(SettingsDomain(locked / "s.plist").stringValue("k"), "old");
}

TEST_F(SettingsDomainTest, WritesReachTheFileInOrderAndReadersNeverWaitForTheDisk) {
    SettingsDomain settings(file);
    ASSERT_TRUE(settings.set("k", 0));

    // While the first write sits between its flush and its rename, a reader
    // asks and a second change is made on other threads.
    std::atomic<bool> first{true}, readerDone{false}, readerAnsweredInTime{false};
    std::thread reader, laterWriter;
    setBeforeRenameHookForTesting([&] {
        if (!first.exchange(false)) return;
        reader = std::thread([&] {
            (void)settings.integerValue("k");
            readerDone = true;
        });
        laterWriter = std::thread([&] { EXPECT_TRUE(settings.set("k", 2)); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!readerDone && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        readerAnsweredInTime = readerDone.load();
        // Room for the second write to overtake this one, were it allowed to.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    EXPECT_TRUE(settings.set("k", 1));
    reader.join();
    laterWriter.join();
    setBeforeRenameHookForTesting({});

    EXPECT_TRUE(readerAnsweredInTime) << "a reader waited for a write to reach the disk";
    EXPECT_EQ(settings.integerValue("k"), 2);
    EXPECT_EQ(fileContents(file), (Dict{{"k", 2}}));
}
