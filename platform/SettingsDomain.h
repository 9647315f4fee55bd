#pragma once
// A settings store of two domains, looked up in this order:
//   1. the persistent domain: values the program set, kept in one binary
//      property-list file (a dictionary at the top) and written through to it
//      at once on every change;
//   2. the registration domain: defaults registered at start-up, kept only in
//      memory and never written to the file.
// A store made without a path keeps the persistent domain in memory only; it
// is the fake that tests of other components use.
//
// Typed readers treat a value of another kind as absent. A persistent value
// of the wrong kind is skipped and the registered default answers when it has
// the right kind, so a damaged or hand-edited file cannot hand a caller a
// value it cannot use, nor hide the default. Whole numbers cross between
// integerValue and unsignedValue when they fit; nothing else converts.
//
// Loading. Whatever sits at the path is opened without waiting (a FIFO or a
// device cannot hang the program) and only a regular file is read. A file
// that cannot be used (not a regular file, unreadable, larger than
// kMaxFileBytes, not a property list holding a dictionary) is moved aside to
// a name of its own: "<name>.damaged", else "<name>.damaged-2", "-3", ...; an
// earlier copy is never replaced. The domain then starts empty and
// loadError() says why and where the copy went (kKeptAsidePathKey). If the
// file cannot be moved aside, writes are refused so that the only copy
// survives. Temporary files that a killed write left next to the file are
// removed when the domain is made. The file is written with mode 0600;
// missing folders are made with 0700. A file its owner may not write is
// treated like a read-only folder: it is kept as it is and every write fails.
//
// Writing. Every change writes the whole domain at once.
//  - A change whose file the reader would refuse (over kMaxFileBytes, too
//    deep, too many elements, too much shared data) is refused before it is
//    made: nothing changes in memory or on disk, set() gives kValueRefused.
//    The memory-only store refuses the same changes, so that it stays a
//    faithful fake.
//  - A failed write keeps the change in memory (the next successful write
//    saves it) and gives kWriteFailed.
// The domain keeps a write state: saving, or failing for a reason (a failed
// write; writes blocked by a damaged file that could not be moved aside). It
// logs one warning per change of that state and one per refused change, never
// one per write, and never a value.
//
// The observer hears of each change of write state (WriteFailed with the
// error, WritesRecovered) and of each refused change (ValueRefused), once, on
// the thread that made the change, after the data lock is released and in
// the order the changes were made. It may read the domain but must not call
// set(), remove() or reload(): those wait for the change that is calling it.
//
// All members may be called from any thread. Writes are serialised and reach
// the file in the order they were made; readers do not wait for the disk.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "platform/Error.h"
#include "platform/PropertyValue.h"

namespace sx {

class SettingsDomain {
public:
    static constexpr const char* kErrorDomain = "SettingsDomain";
    enum ErrorCode : int64_t {
        kFileDamaged = 1,     // the file is not a property list holding a dictionary
        kFileUnreadable = 2,  // the file exists but could not be read
        kWriteFailed = 3,     // the file could not be written; the underlying error says why
        kValueRefused = 4,    // the change would make a file the reader refuses; nothing changed
    };
    static constexpr const char* kDamagedSuffix = ".damaged";
    // In loadError()'s user info: where the unusable file was moved.
    static constexpr const char* kKeptAsidePathKey = "SXKeptAsidePath";
    // Files larger than this are not settings; they count as damaged.
    static constexpr size_t kMaxFileBytes = size_t{64} << 20;
    // Values in the file's tree, keys included; more is not settings either.
    static constexpr size_t kMaxElements = size_t{4} << 20;

    struct Event {
        enum class Kind { WriteFailed, WritesRecovered, ValueRefused };
        Kind kind;
        std::optional<Error> error;  // what failed or was refused; none for WritesRecovered
    };

    // Memory only: nothing is read or written.
    SettingsDomain();
    // Loads `file` at once; a missing file is an empty domain, not an error.
    explicit SettingsDomain(std::filesystem::path file);
    SettingsDomain(const SettingsDomain&) = delete;
    SettingsDomain& operator=(const SettingsDomain&) = delete;

    const std::filesystem::path& filePath() const { return path_; }
    bool isMemoryOnly() const { return path_.empty(); }

    // Merges `defaults` over earlier registrations, key by key.
    void registerDefaults(const PropertyValue::Dictionary& defaults);

    // The persistent value, else the registered default.
    std::optional<PropertyValue> value(const std::string& key) const;
    // The registered default alone, whatever the persistent domain holds.
    std::optional<PropertyValue> registeredValue(const std::string& key) const;
    bool contains(const std::string& key) const;  // in either domain
    bool hasPersistentValue(const std::string& key) const;
    PropertyValue::Dictionary persistentValues() const;

    // Sets a persistent value and writes the file. A null value removes the
    // key. False when the change was refused (nothing changed) or the write
    // failed (the value stays in memory); `error` and lastError() say which.
    [[nodiscard]] bool set(const std::string& key, PropertyValue value, Error* error = nullptr);
    // Removes a persistent value, so that the registered default shows again.
    [[nodiscard]] bool remove(const std::string& key, Error* error = nullptr);

    // Replaces the observer; an empty function removes it.
    void setObserver(std::function<void(const Event&)> observer);

    // Reads the file again, replacing the persistent domain. False when the
    // file was damaged or unreadable (see loadError()).
    bool reload();

    // Why the last load found no usable file, if it did not.
    std::optional<Error> loadError() const;
    // The error of the most recent change, if it was refused or its write
    // failed; the next change that succeeds clears it.
    std::optional<Error> lastError() const;

    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<int64_t> integerValue(const std::string& key) const;
    std::optional<uint64_t> unsignedValue(const std::string& key) const;
    std::optional<double> realValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<Bytes> dataValue(const std::string& key) const;
    std::optional<Date> dateValue(const std::string& key) const;
    std::optional<PropertyValue::Array> arrayValue(const std::string& key) const;
    std::optional<PropertyValue::Dictionary> dictionaryValue(const std::string& key) const;

private:
    template <class Read>
    auto typedValue(const std::string& key, Read read) const -> decltype(read(PropertyValue()));

    bool update(const std::string& key, PropertyValue value, Error* error);
    bool loadLocked();
    bool writeBytes(const Bytes& encoded, Error* error);
    void noteWrite(std::optional<Error> failure);
    void notify(const Event& event);

    const std::filesystem::path path_;
    // Held across a whole change including its write, so files land in order.
    std::mutex writeMutex_;
    mutable std::shared_mutex mutex_;  // guards everything below
    PropertyValue::Dictionary persistent_;
    PropertyValue::Dictionary registered_;
    std::optional<Error> loadError_;
    std::optional<Error> lastError_;
    std::optional<Error> writeFailure_;  // while writes fail: the failure that began it
    bool writesBlocked_ = false;
    std::function<void(const Event&)> observer_;
};

}  // namespace sx
