/*
 * Runs SettingsDomain against real files and checks what it stores, what it answers, and what it
 * reports when a file is damaged or a write fails. Results are looked at from several sides: the
 * domain's own lookups, the file decoded without it, the events sent to its observer and the lines
 * it logs. Where a load could hang or file permissions must apply, the domain runs in a child
 * process whose lambda returns an empty string for success and a message for the first mismatch,
 * which the parent then compares.
 */
#include "platform/SettingsDomain.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/BinaryPropertyList.h"
#include "tests/platform/ChildProcess.h"
#include "tests/support/TestSupport.h"

using namespace sx;
namespace fs = std::filesystem;
using Dict = PropertyValue::Dictionary;
using Array = PropertyValue::Array;

namespace {

// The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits. If
// stat fails, the zeroed struct yields 0, which none of the expected modes equals.
mode_t permissionsOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// The file's own view, without a SettingsDomain in between.
Dict fileContents(const fs::path& p) {
    std::string raw = test::readFile(p);
    auto v = decodeBinaryPropertyList({reinterpret_cast<const uint8_t*>(raw.data()), raw.size()});
    // The marker entry makes a file that can't be decoded differ from an empty dictionary, so a
    // test expecting Dict{} can't pass on a broken file.
    if (!v || !v->asDictionary()) return {{"<unreadable>", true}};
    return *v->asDictionary();
}

class SettingsDomainTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // The "prefs" folder is not created here, so a test can see whether the domain makes it, and
    // with which mode.
    fs::path file = dir / "prefs" / "org.example.test.plist";
};

// Collects the lines logged while it lives.
class LogCapture {
public:
    // Qt takes a plain function pointer with no context argument, so record() finds the instance
    // through current(). There is one such slot for the process, which means only one capture may
    // live at a time.
    LogCapture() {
        std::lock_guard lock(mutex());
        current() = this;
        previous_ = qInstallMessageHandler(&record);
    }
    // Clearing current() under the mutex matters: a record() running on another thread either
    // finishes its push first or finds null and drops the line, so it can't touch lines_ once that
    // is destroyed.
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        std::lock_guard lock(mutex());
        current() = nullptr;
    }
    // current() holds the address of this object, and a copy's destructor would clear the slot and
    // restore the handler too early.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Hands out a copy, so callers can walk the lines while other threads go on logging.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex());
        return lines_;
    }
    // Counts matching lines, not matches: a line that contains the part twice adds 1. The lock is
    // taken inside lines() only, since std::mutex can't be locked twice by one thread.
    size_t count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& line : lines()) n += line.find(part) != std::string::npos;
        return n;
    }

private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(mutex());
        if (current()) current()->lines_.push_back(message.toStdString());
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static LogCapture*& current() {
        static LogCapture* c = nullptr;
        return c;
    }
    QtMessageHandler previous_ = nullptr;
    std::vector<std::string> lines_;
};

using Event = SettingsDomain::Event;
using EventKind = SettingsDomain::Event::Kind;

// With no default label, the compiler can warn when a new kind is added but not named here. The
// "?" after the switch is reached only for a value outside the enumerators.
const char* kindText(EventKind k) {
    switch (k) {
        case EventKind::WriteFailed:
            return "WriteFailed";
        case EventKind::WritesRecovered:
            return "WritesRecovered";
        case EventKind::ValueRefused:
            return "ValueRefused";
    }
    return "?";
}

// The events an observer heard, as "Kind: failure reason".
class EventLog {
public:
    // The observer keeps references to this log and to the domain and is not removed again, so no
    // event may be raised once the log is gone.
    explicit EventLog(SettingsDomain& settings) {
        settings.setObserver([this, &settings](const Event& e) {
            // Reading the domain from the observer must not wait on anything.
            (void)settings.persistentValues();
            // Taken after the call into the domain, so this mutex is not held while the domain's
            // own code runs.
            std::lock_guard lock(mutex_);
            events_.push_back(std::string(kindText(e.kind)) +
                              (e.error ? ": " + e.error->failureReason() : ""));
        });
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

}  // namespace

TEST_F(SettingsDomainTest, EveryKindRoundTripsThroughTheFile) {
    // The integers sit at the edges of their ranges. 2^63 + 5 does not fit in int64_t, so it only
    // survives if the file keeps it as unsigned.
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
        // The writer is gone before the reader opens the file, so the values below can only have
        // come from the disk.
        SettingsDomain writer(file);
        EXPECT_FALSE(writer.loadError());
        for (const auto& [key, value] : values) ASSERT_TRUE(writer.set(key, value)) << key;
    }
    SettingsDomain reader(file);
    EXPECT_FALSE(reader.loadError());
    EXPECT_EQ(reader.persistentValues(), values);
    for (const auto& [key, value] : values) {
        // Compared apart from the values, so the check holds whatever equality makes of two values
        // of different kinds.
        EXPECT_EQ(reader.value(key)->kind(), value.kind()) << key;
    }
    EXPECT_TRUE(reader.value("real.float")->isSinglePrecision());
    EXPECT_FALSE(reader.value("real.double")->isSinglePrecision());
    EXPECT_EQ(reader.integerValue("int.min"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(reader.unsignedValue("unsigned.aboveSigned"), (uint64_t{1} << 63) + 5);
    // 1.25 is exact in single precision, so the widened float equals the double literal. A value
    // such as 0.1f would not.
    EXPECT_EQ(reader.realValue("real.float"), 1.25);

    // Private to the user, in a folder made private too.
    EXPECT_EQ(permissionsOf(file), 0600u);
    EXPECT_EQ(permissionsOf(file.parent_path()), 0700u);
}

TEST_F(SettingsDomainTest, RegisteredDefaultsAnswerButAreNeverWritten) {
    SettingsDomain settings(file);
    settings.registerDefaults({{"color", "red"}, {"size", 12}});
    // After this call "color" is still "red", "size" has gone from 12 to 14 and "shape" is new: a
    // later registration replaces only the keys it names.
    settings.registerDefaults({{"size", 14}, {"shape", "round"}});  // merged over the first
    EXPECT_FALSE(fs::exists(file)) << "registering wrote the file";

    EXPECT_EQ(settings.stringValue("color"), "red");
    EXPECT_EQ(settings.integerValue("size"), 14);
    EXPECT_EQ(settings.registeredValue("size"), PropertyValue(14));
    EXPECT_FALSE(settings.registeredValue("absent"));
    EXPECT_TRUE(settings.contains("shape"));
    EXPECT_FALSE(settings.hasPersistentValue("shape"));
    EXPECT_FALSE(settings.contains("absent"));
    EXPECT_FALSE(settings.value("absent"));

    ASSERT_TRUE(settings.set("size", 20));
    EXPECT_EQ(settings.integerValue("size"), 20);
    EXPECT_EQ(settings.registeredValue("size"), PropertyValue(14)) << "the default stays apart";
    // Only the key that was set reaches the file; "color" and "shape" are answered from the
    // defaults and stay out of it.
    EXPECT_EQ(fileContents(file), (Dict{{"size", 20}}));

    ASSERT_TRUE(settings.remove("size"));
    // Removing the stored 20 uncovers the default, which was never overwritten.
    EXPECT_EQ(settings.integerValue("size"), 14);
    // The file stays and holds an empty dictionary; it is not deleted along with its last key.
    EXPECT_EQ(fileContents(file), Dict{});
    // Removing a key that was never stored counts as success.
    EXPECT_TRUE(settings.remove("never.set"));
}

TEST_F(SettingsDomainTest, NullValueRemovesAndReloadSeesOtherWriters) {
    SettingsDomain first(file);
    SettingsDomain second(file);
    ASSERT_TRUE(first.set("a", 1));
    ASSERT_TRUE(first.set("b", 2));
    // The second domain loaded before the file existed and answers from memory, so it learns of
    // the other's changes only through reload().
    EXPECT_FALSE(second.hasPersistentValue("a"));
    EXPECT_TRUE(second.reload());
    EXPECT_EQ(second.integerValue("a"), 1);

    ASSERT_TRUE(second.set("a", PropertyValue()));
    EXPECT_FALSE(second.hasPersistentValue("a"));
    // "b" was written by the first domain and reached the second through the reload, so the
    // second's own save carries it along.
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
    // With no file there is nothing to read again, and that counts as success, not as an error.
    EXPECT_TRUE(settings.reload());
    EXPECT_FALSE(settings.lastError());
}

namespace {

using Reader =
    std::function<std::optional<PropertyValue>(const SettingsDomain&, const std::string&)>;

// Gives typed getters with different result types one common signature, so a single table can hold
// them all. A value found is wrapped back into a PropertyValue for comparison, and an absent one
// stays nullopt.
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
        // Checked before any default exists. In a row such as "5" with the default 5, a conversion
        // would give the same answer as the default, and only this line tells the two apart.
        EXPECT_EQ(c.read(settings, "key"), std::nullopt);
        EXPECT_EQ(c.read(settings, "absent"), std::nullopt);

        settings.registerDefaults({{"key", c.right}});
        // The stored value of the wrong kind is passed over, not converted: with true stored and 7
        // registered, integerValue gives 7, while value() still gives true.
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
             // This one decodes without trouble, but a settings file must have a dictionary at the
             // top, so it is treated as damaged too.
             Bytes b = encodeBinaryPropertyList(PropertyValue(Array{1, 2}));
             return std::string(b.begin(), b.end());
         }()},
    };
    const fs::path damaged = file.string() + ".damaged";
    fs::create_directories(file.parent_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Frees the plain ".damaged" name for this case; with the previous copy still there, the
        // new one would get a numbered name.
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
        // The new file holds only the fresh key: neither the registered default nor anything from
        // the damaged file gets into it.
        EXPECT_EQ(fileContents(file), (Dict{{"fresh", true}}));
    }
}

TEST_F(SettingsDomainTest, WhatIsNotARegularFileIsKeptAsideWithoutWaitingOnIt) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string reason;
        // Type expected at the aside path. It is the same as what was made, because the object
        // itself is moved there and not read and copied.
        fs::file_type keptAs;
    } cases[] = {
        // Nobody ever writes into this FIFO: opening it to read must not wait for a writer.
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "the path holds a FIFO, not a regular file", fs::file_type::fifo},
        {"socket",
         [](const fs::path& p) {
             int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             // sun_path is a small fixed array, and strcpy below also needs room for the
             // terminator, hence strictly less.
             ASSERT_LT(p.string().size(), sizeof addr.sun_path);
             std::strcpy(addr.sun_path, p.c_str());
             // Binding creates the socket's entry in the file system, and that entry stays after
             // the descriptor is closed.
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ::close(fd);
         },
         "the path holds a socket, not a regular file", fs::file_type::socket},
        {"folder",
         [](const fs::path& p) {
             // The file inside shows later that the folder was moved with its contents.
             fs::create_directories(p);
             test::writeFile(p / "inside", "x");
         },
         std::strerror(EISDIR), fs::file_type::directory},
    };
    fs::create_directories(file.parent_path());
    const fs::path kept = file.string() + ".damaged";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all and not remove, because what was kept aside may be a folder with something in
        // it.
        fs::remove_all(kept);
        c.make(file);
        // In a child, so that a hang ends with the alarm instead of the whole run.
        auto child = test::runInChild([&]() -> std::string {
            ::alarm(10);
            // The load happens in the constructor, so this is where a blocking open would hang.
            // The alarm's default action then kills the child, and the parent sees a nonzero exit
            // code.
            SettingsDomain settings(file);
            auto error = settings.loadError();
            if (!error) return "no load error";
            if (error->code != SettingsDomain::kFileUnreadable)
                return "code " + std::to_string(error->code);
            if (error->failureReason() != c.reason) return "reason: " + error->failureReason();
            if (error->stringValue(SettingsDomain::kKeptAsidePathKey) != kept.string())
                return "kept at " + error->stringValue(SettingsDomain::kKeptAsidePathKey);
            if (!settings.set("k", 1)) return "writing after it failed";
            return {};
        });
        EXPECT_EQ(child.exitCode, 0) << "the load did not come back";
        EXPECT_EQ(child.report, "");
        EXPECT_EQ(fs::symlink_status(kept).type(), c.keptAs);
        // Checked before reading: reading a FIFO left in place would hang the test itself.
        ASSERT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
        EXPECT_EQ(fileContents(file), (Dict{{"k", 1}}));
        // The path must be free for the next case, as mkfifo and bind both fail on an existing
        // name.
        fs::remove(file);
    }
    // The folder is the last case, so its copy is the one still in place after the loop.
    EXPECT_EQ(test::readFile(kept / "inside"), "x");
}

TEST_F(SettingsDomainTest, EachDamagedFileIsKeptUnderANameOfItsOwn) {
    const std::string kept = file.string() + ".damaged";
    struct Step {
        std::string bytes;          // the damaged file of this launch
        std::string plantedBefore;  // a name already taken by someone else, if any
        std::string keptAs;
    } steps[] = {
        {"first damaged file", "", kept},
        {"second damaged file", "", kept + "-2"},
        {"third damaged file", kept + "-3", kept + "-4"},
    };
    fs::create_directories(file.parent_path());
    // Copies are left where they are between steps, so each load has to find the next free name:
    // plain, then "-2", then "-4", because "-3" is planted before the third step.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.bytes);
        if (!step.plantedBefore.empty()) test::writeFile(step.plantedBefore, "planted");
        test::writeFile(file, step.bytes);
        SettingsDomain settings(file);
        ASSERT_TRUE(settings.loadError());
        const Error error = *settings.loadError();
        EXPECT_EQ(error.stringValue("NSFilePath"), file.string());
        EXPECT_EQ(error.stringValue(SettingsDomain::kKeptAsidePathKey), step.keptAs);
        // The closing quotation mark pins the end of the name. Without it, a search for ".damaged"
        // would also match a message that names ".damaged-2".
        EXPECT_NE(error.localizedDescription().find(step.keptAs + "\u201D"), std::string::npos)
            << error.localizedDescription();
        // The damaged file was moved, not copied, and the load alone puts nothing new in its
        // place.
        EXPECT_FALSE(fs::exists(file));
    }
    // Every copy keeps the bytes it had.
    EXPECT_EQ(test::readFile(kept), "first damaged file");
    EXPECT_EQ(test::readFile(kept + "-2"), "second damaged file");
    EXPECT_EQ(test::readFile(kept + "-3"), "planted");
    EXPECT_EQ(test::readFile(kept + "-4"), "third damaged file");
}

TEST_F(SettingsDomainTest, MissingFileIsAnEmptyDomainNotAnError) {
    SettingsDomain settings(file);
    EXPECT_FALSE(settings.loadError());
    // A reload treats the missing file just as the constructor does.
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
        // Saved while the folder still allows it. This is the value the file must still hold after
        // the failed writes.
        ASSERT_TRUE(settings.set("k", "old"));
    }
    // Mode 0604: the child runs as another user once it has dropped root, and it needs the read
    // bit for others to load the file.
    fs::permissions(dir / "locked" / "s.plist",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    // Mode 0505: entries can be listed and opened, but nobody except root can create or rename
    // one, which stops both a replaced file and a new subfolder.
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
            // Rights are dropped in the child only, so the parent keeps its own for restoring the
            // folder afterwards.
            if (!test::dropRootIfAny()) return "SKIP";
            SettingsDomain settings(c.path);
            Error error;
            if (settings.set("k", "new", &error)) return "the write succeeded";
            // A failed write returns false but leaves the change in memory, unlike a refused
            // value, which is not kept at all.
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
    // A new domain reads the file again and finds the old value, so the failed attempts left the
    // file alone.
    EXPECT_EQ(SettingsDomain(locked / "s.plist").stringValue("k"), "old");
}

TEST_F(SettingsDomainTest, WritesReachTheFileInOrderAndReadersNeverWaitForTheDisk) {
    SettingsDomain settings(file);
    ASSERT_TRUE(settings.set("k", 0));

    // While the first write sits between its flush and its rename, a reader
    // asks and a second change is made on other threads.
    std::atomic<bool> first{true}, readerDone{false}, readerAnsweredInTime{false};
    std::thread reader, laterWriter;
    // The hook runs inside the first set() call, before its rename, so the first write is held
    // open for as long as the hook takes.
    setBeforeRenameHookForTesting([&] {
        // exchange returns true only the first time. The second write also reaches this hook and
        // must pass straight through, since assigning to a std::thread that is still joinable ends
        // the program.
        if (!first.exchange(false)) return;
        reader = std::thread([&] {
            (void)settings.integerValue("k");
            readerDone = true;
        });
        // Not joined inside the hook: this write may have to wait for the one being held here, and
        // joining would then deadlock.
        laterWriter = std::thread([&] { EXPECT_TRUE(settings.set("k", 2)); });
        // Bounds the wait, so a reader that does block shows up as a failed check and not as a
        // test that never ends.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!readerDone && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Noted while the first write is still held. Once the hook returns, a blocked reader would
        // get its answer as well and the difference would be lost.
        readerAnsweredInTime = readerDone.load();
        // Room for the second write to overtake this one, were it allowed to.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    EXPECT_TRUE(settings.set("k", 1));
    reader.join();
    laterWriter.join();
    // The hook refers to locals of this test, so it is cleared before they go out of scope, and
    // only after both writers have finished.
    setBeforeRenameHookForTesting({});

    EXPECT_TRUE(readerAnsweredInTime) << "a reader waited for a write to reach the disk";
    EXPECT_EQ(settings.integerValue("k"), 2);
    // Had the second write overtaken the first, the first one's rename would have come last and
    // left 1 in the file.
    EXPECT_EQ(fileContents(file), (Dict{{"k", 2}}));
}

TEST_F(SettingsDomainTest, AChangeTheReaderWouldRefuseIsNotMade) {
    struct Case {
        const char* name;
        PropertyValue value;
    } cases[] = {
        {"65 MiB of data", Bytes(size_t{65} << 20, 0xA5)},
        {"nesting deeper than the reader goes",
         [] {
             PropertyValue v = 1;
             // Each pass wraps the value in one more array, so the 1 ends up 200 levels deep.
             for (int i = 0; i < 200; ++i) v = Array{v};
             return v;
         }()},
    };
    // The same values are refused with and without a file, so a memory-only domain never holds
    // something that could not be saved.
    for (bool memoryOnly : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (memoryOnly ? " in memory" : " in a file"));
            // Starts each case without the file of the one before, so the expected values hold
            // only what this case sets.
            fs::remove_all(file.parent_path());
            auto settings = memoryOnly ? std::make_unique<SettingsDomain>()
                                       : std::make_unique<SettingsDomain>(file);
            ASSERT_TRUE(settings->set("a", 1));
            ASSERT_TRUE(settings->set("b", "two"));
            EventLog events(*settings);
            LogCapture log;

            Error error;
            // One refusal shows up in four places, all checked below: the error passed in,
            // lastError(), a single event and a single log line.
            EXPECT_FALSE(settings->set("big", c.value, &error));
            EXPECT_EQ(error.domain, SettingsDomain::kErrorDomain);
            EXPECT_EQ(error.code, SettingsDomain::kValueRefused);
            EXPECT_FALSE(error.failureReason().empty());
            ASSERT_TRUE(settings->lastError());
            EXPECT_EQ(settings->lastError()->code, SettingsDomain::kValueRefused);
            EXPECT_FALSE(settings->hasPersistentValue("big")) << "the refused value was kept";
            EXPECT_EQ(events.events(),
                      std::vector<std::string>{"ValueRefused: " + error.failureReason()});
            EXPECT_EQ(log.count("\"big\""), 1u) << "one warning naming the key";

            // Later changes go on as before.
            EXPECT_TRUE(settings->set("c", 3.5));
            // The next change that succeeds clears the error.
            EXPECT_FALSE(settings->lastError());
            const Dict expected = {{"a", 1}, {"b", "two"}, {"c", 3.5}};
            EXPECT_EQ(settings->persistentValues(), expected);
            if (!memoryOnly) {
                // Reads the file from scratch to show that it stayed loadable and holds the
                // changes from both before and after the refusal.
                SettingsDomain fresh(file);
                EXPECT_FALSE(fresh.loadError());
                EXPECT_EQ(fresh.persistentValues(), expected);
            }
            // Still one event: a refusal is not a failing write, so the next good save does not
            // announce a recovery.
            EXPECT_EQ(events.events().size(), 1u);
        }
    }
}

TEST_F(SettingsDomainTest, FailingWritesAreToldOncePerChangeOfState) {
    SettingsDomain settings(file);
    EventLog events(settings);
    LogCapture log;
    const std::string notADirectory = std::strerror(ENOTDIR);
    const std::string isADirectory = std::strerror(EISDIR);
    struct Step {
        const char* name;
        std::function<void()> before;
        std::vector<std::pair<std::string, std::string>> changes;  // key, value
        bool saved;
        // Events this step should add. It is empty when the state stays the same, whether that is
        // failing for the same reason or saving as usual.
        std::vector<std::string> newEvents;
        const char* logged;  // part of the one new log line, if any
    } steps[] = {
        // A file where the folder should be: even root cannot write there.
        {"folder blocked by a file",
         [&] { test::writeFile(file.parent_path(), "not a folder"); },
         {{"a", "secret-1"}, {"b", "secret-2"}, {"c", "secret-3"}},
         false,
         {"WriteFailed: " + notADirectory},
         "cannot be saved"},
        {"same failure again", [] {}, {{"d", "secret-4"}}, false, {}, nullptr},
        {"another reason",
         [&] {
             // Clears the first obstacle but puts a folder at the file's own path. The reason
             // changes from ENOTDIR to EISDIR, and that is reported again although writes were
             // failing already.
             fs::remove(file.parent_path());
             fs::create_directories(file / "in the way");
         },
         {{"e", "secret-5"}},
         false,
         {"WriteFailed: " + isADirectory},
         "cannot be saved"},
        {"fixed",
         [&] { fs::remove_all(file); },
         {{"f", "secret-6"}},
         true,
         {"WritesRecovered"},
         "saved again"},
        {"saving as usual", [] {}, {{"g", "secret-7"}}, true, {}, nullptr},
    };
    std::vector<std::string> expectedEvents;
    // Gathers the changes of all steps, failed ones included, because the domain must keep them in
    // memory.
    Dict expectedValues;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        const size_t linesBefore = log.lines().size();
        for (const auto& [key, value] : step.changes) {
            Error error;
            // The first step makes three failing changes, and each call gets its own error, yet
            // together they add only one event and one log line.
            EXPECT_EQ(settings.set(key, value, &error), step.saved) << key;
            if (!step.saved) {
                EXPECT_EQ(error.code, SettingsDomain::kWriteFailed);
            }
            expectedValues[key] = value;
        }
        // Nothing is lost from memory while the disk refuses.
        EXPECT_EQ(settings.persistentValues(), expectedValues);
        EXPECT_EQ(settings.lastError().has_value(), !step.saved);

        expectedEvents.insert(expectedEvents.end(), step.newEvents.begin(), step.newEvents.end());
        // The whole list is compared, so an extra event in a step that should be quiet fails here.
        EXPECT_EQ(events.events(), expectedEvents);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size() - linesBefore, step.logged ? 1u : 0u);
        if (step.logged) {
            EXPECT_NE(lines.back().find(step.logged), std::string::npos) << lines.back();
        }
    }
    // Every value set above begins with "secret-", so one search shows whether a log line gave any
    // of them away.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("secret-"), std::string::npos) << "a value was logged: " << line;
    // The save of "f" also wrote "a" to "e", which had existed only in memory; with "g" the file
    // holds all seven.
    EXPECT_EQ(fileContents(file), expectedValues) << "the first save after the failures";
}

TEST_F(SettingsDomainTest, AFileMadeReadOnlyIsKeptAndChangesStayInMemory) {
    // The temporary domain is gone at the end of the statement, leaving only its file behind.
    ASSERT_TRUE(SettingsDomain(file).set("k", "old"));
    const std::string before = test::readFile(file);
    // Mode 0444 on the file alone. The folder stays writable, so replacing the file by rename
    // would work; it is the file's own mode that has to hold the domain back.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    // As at start: the read-only file is read as usual.
    SettingsDomain settings(file);
    EventLog events(settings);
    LogCapture log;
    EXPECT_FALSE(settings.loadError());
    EXPECT_EQ(settings.stringValue("k"), "old");
    // Two changes fail for the same reason, so the checks after the loop can tell one report per
    // state from one per call.
    for (const char* value : {"new", "newer"}) {
        Error error;
        EXPECT_FALSE(settings.set("k", value, &error)) << value;
        EXPECT_EQ(error.code, SettingsDomain::kWriteFailed);
        EXPECT_EQ(error.failureReason(), "the settings file is read-only");
        EXPECT_EQ(settings.stringValue("k"), value) << "the change is kept in memory";
    }
    // Said once, and the file is as the user left it: same bytes, same mode.
    EXPECT_EQ(events.events(),
              std::vector<std::string>{"WriteFailed: the settings file is read-only"});
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(test::readFile(file), before);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    // Made writable again, the next change saves what memory kept.
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    // Sets a different key on purpose: a save writes the whole dictionary, so "newer" from the
    // earlier failed change reaches the file along with it.
    ASSERT_TRUE(settings.set("other", 1));
    EXPECT_EQ(fileContents(file), (Dict{{"k", "newer"}, {"other", 1}}));
    EXPECT_EQ(events.events().back(), "WritesRecovered");
}

TEST_F(SettingsDomainTest, ADamagedFileThatCannotBeMovedAsideBlocksWritesUntilItCan) {
    // A folder the settings' user cannot write to; root writes anywhere, so
    // the domain runs in a child that is not root, as the folder's owner.
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path folder = file.parent_path();
    fs::create_directories(folder);
    test::writeFile(file, "damaged");
    // The user id Linux systems by convention give to "nobody". The child has to end up as exactly
    // this user, since only a file's owner or root may change its mode.
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(file.c_str(), nobody, nobody), 0);
    // Mode 0500: the owner can still open the file and find it damaged, but moving it aside needs
    // write permission on the folder.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    auto child = test::runInChild([&]() -> std::string {
        if (!test::dropRootIfAny() || ::geteuid() != nobody) return "SKIP";
        SettingsDomain settings(file);
        std::vector<std::string> events;
        settings.setObserver([&](const Event& e) { events.push_back(kindText(e.kind)); });
        if (!settings.loadError()) return "no load error";
        // The key may be present only if a copy was really made; here the move failed and the
        // damaged file is still at its own path.
        if (settings.loadError()->userInfo.count(SettingsDomain::kKeptAsidePathKey))
            return "said it was kept aside";
        Error error;
        // The damaged file is the only copy of the user's bytes, so a save must not replace it
        // while it can't be moved away.
        if (settings.set("k", 1, &error)) return "wrote over the only copy";
        if (settings.set("k", 2)) return "wrote over the only copy the second time";
        if (error.failureReason() != "the damaged settings file is still in the way")
            return "reason: " + error.failureReason();
        // Two refused writes, but one event, because the reason did not change in between.
        if (events != std::vector<std::string>{"WriteFailed"}) return "events before the fix";

        ::chmod(folder.c_str(), 0700);
        // The reload still returns false because it finds the damaged file, but with the folder
        // writable it now moves that file aside, and this lifts the block on writing.
        if (settings.reload()) return "the reload did not see the damaged file";
        if (!settings.set("k", 3)) return "still blocked after the file went aside";
        if (events != std::vector<std::string>{"WriteFailed", "WritesRecovered"})
            return "events after the fix";
        return {};
    });
    if (child.report == "SKIP") GTEST_SKIP() << "needs a user that file permissions apply to";
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.report, "");
    // Read by the parent after the child has ended: the bytes came through both refused writes and
    // the late move unchanged.
    EXPECT_EQ(test::readFile(file.string() + ".damaged"), "damaged");
    EXPECT_EQ(fileContents(file), (Dict{{"k", 3}}));
}
