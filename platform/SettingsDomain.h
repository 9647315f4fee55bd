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
// A file that cannot be read or decoded at load is moved aside to
// "<name>.damaged", the domain starts empty and loadError() says why. If it
// cannot be moved aside, writes are refused so that the only copy survives.
// The file is written with mode 0600; missing folders are made with 0700.
//
// All members may be called from any thread. Writes are serialised and reach
// the file in the order they were made; readers do not wait for the disk.

#include <filesystem>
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
    };
    static constexpr const char* kDamagedSuffix = ".damaged";
    // Files larger than this are not settings; they count as damaged.
    static constexpr size_t kMaxFileBytes = size_t{64} << 20;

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
    bool contains(const std::string& key) const;  // in either domain
    bool hasPersistentValue(const std::string& key) const;
    PropertyValue::Dictionary persistentValues() const;

    // Sets a persistent value and writes the file. A null value removes the
    // key. On a failed write the value stays in memory (the next successful
    // write saves it), the call returns false and lastError() says why.
    bool set(const std::string& key, PropertyValue value, Error* error = nullptr);
    // Removes a persistent value, so that the registered default shows again.
    bool remove(const std::string& key, Error* error = nullptr);

    // Reads the file again, replacing the persistent domain. False when the
    // file was damaged or unreadable (see loadError()).
    bool reload();

    // Why the last load found no usable file, if it did not.
    std::optional<Error> loadError() const;
    // The error of the most recent write, if it failed.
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
    bool writeSnapshot(const PropertyValue::Dictionary& snapshot, Error* error);

    const std::filesystem::path path_;
    // Held across a whole change including its write, so files land in order.
    std::mutex writeMutex_;
    mutable std::shared_mutex mutex_;  // guards everything below
    PropertyValue::Dictionary persistent_;
    PropertyValue::Dictionary registered_;
    std::optional<Error> loadError_;
    std::optional<Error> lastError_;
    bool writesBlocked_ = false;
};

}  // namespace sx
