#include "platform/SettingsDomain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/BinaryPropertyList.h"
#include "platform/PrivateFolder.h"

namespace sx {
namespace {

namespace fs = std::filesystem;

Error settingsError(SettingsDomain::ErrorCode code, const fs::path& path, std::string reason,
                    std::string description) {
    Error e(SettingsDomain::kErrorDomain, code, std::move(reason));
    e.userInfo[Error::kLocalizedDescriptionKey] = std::move(description);
    e.userInfo["NSFilePath"] = path.string();
    return e;
}

struct Loaded {
    PropertyValue::Dictionary values;
    std::optional<Error> error;
    bool keptAside = true;
};

struct FileBytes {
    std::optional<Bytes> bytes;  // empty when the file could not be read
    int err = 0;                 // errno of the failure; ENOENT when there is no file
    bool tooLarge = false;
};

FileBytes readSettingsFile(const fs::path& path) {
    FileBytes r;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        r.err = errno;
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        r.err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else if (static_cast<uint64_t>(st.st_size) > SettingsDomain::kMaxFileBytes) {
        r.tooLarge = true;
    } else {
        Bytes bytes;
        uint8_t buf[1 << 16];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r.err = errno;
                break;
            }
            if (n == 0) {
                r.bytes = std::move(bytes);
                break;
            }
            // The size can grow under us; the bound holds for what we take in.
            if (bytes.size() + static_cast<size_t>(n) > SettingsDomain::kMaxFileBytes) {
                r.tooLarge = true;
                break;
            }
            bytes.insert(bytes.end(), buf, buf + n);
        }
    }
    ::close(fd);
    return r;
}

// Moves the file to "<name>.damaged" so that no later write destroys the
// only copy of what the user had.
bool keepAside(const fs::path& path, std::string* reason) {
    std::error_code ec;
    fs::rename(path, fs::path(path.string() + SettingsDomain::kDamagedSuffix), ec);
    if (ec) *reason += "; it could not be moved aside: " + ec.message();
    return !ec;
}

Loaded load(const fs::path& path) {
    Loaded out;
    FileBytes file = readSettingsFile(path);
    // No file (or no folder) yet: an empty domain, as on first start.
    if (!file.bytes && !file.tooLarge && (file.err == ENOENT || file.err == ENOTDIR)) return out;

    SettingsDomain::ErrorCode code = SettingsDomain::kFileDamaged;
    std::string reason;
    if (file.tooLarge) {
        reason = "the file is larger than a settings file can be";
    } else if (!file.bytes) {
        code = SettingsDomain::kFileUnreadable;
        reason = std::strerror(file.err);
    } else {
        PropertyListLimits limits;
        limits.maxBytes = SettingsDomain::kMaxFileBytes;
        std::string why;
        auto decoded = decodeBinaryPropertyList(*file.bytes, limits, &why);
        if (decoded && decoded->asDictionary()) {
            out.values = std::move(*decoded->asDictionary());
            return out;
        }
        reason = decoded ? std::string("the file does not hold a dictionary")
                         : "the file is not a valid property list (" + why + ")";
    }
    out.keptAside = keepAside(path, &reason);
    std::string description =
        "The settings file \u201C" + path.string() + "\u201D could not be read";
    description += out.keptAside
                       ? "; it was kept as \u201C" + path.string() +
                             SettingsDomain::kDamagedSuffix + "\u201D and the settings start empty."
                       : " nor moved aside; settings will not be saved until it is.";
    out.error = settingsError(code, path, reason, description);
    return out;
}

}  // namespace

SettingsDomain::SettingsDomain() = default;

SettingsDomain::SettingsDomain(std::filesystem::path file) : path_(std::move(file)) {
    loadLocked();
}

bool SettingsDomain::loadLocked() {
    if (path_.empty()) return true;
    Loaded loaded = load(path_);
    std::unique_lock lock(mutex_);
    persistent_ = std::move(loaded.values);
    loadError_ = std::move(loaded.error);
    writesBlocked_ = !loaded.keptAside;
    return !loadError_;
}

bool SettingsDomain::reload() {
    std::lock_guard writeLock(writeMutex_);
    return loadLocked();
}

void SettingsDomain::registerDefaults(const PropertyValue::Dictionary& defaults) {
    std::unique_lock lock(mutex_);
    for (const auto& [key, value] : defaults) registered_[key] = value;
}

std::optional<PropertyValue> SettingsDomain::value(const std::string& key) const {
    std::shared_lock lock(mutex_);
    if (auto it = persistent_.find(key); it != persistent_.end()) return it->second;
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return std::nullopt;
}

bool SettingsDomain::contains(const std::string& key) const {
    std::shared_lock lock(mutex_);
    return persistent_.count(key) || registered_.count(key);
}

bool SettingsDomain::hasPersistentValue(const std::string& key) const {
    std::shared_lock lock(mutex_);
    return persistent_.count(key) != 0;
}

PropertyValue::Dictionary SettingsDomain::persistentValues() const {
    std::shared_lock lock(mutex_);
    return persistent_;
}

bool SettingsDomain::set(const std::string& key, PropertyValue value, Error* error) {
    return update(key, std::move(value), error);
}

bool SettingsDomain::remove(const std::string& key, Error* error) {
    return update(key, PropertyValue(), error);
}

bool SettingsDomain::update(const std::string& key, PropertyValue value, Error* error) {
    std::lock_guard writeLock(writeMutex_);
    PropertyValue::Dictionary snapshot;
    {
        std::unique_lock lock(mutex_);
        if (value.isNull()) {
            if (persistent_.erase(key) == 0) return true;  // nothing changed, nothing to write
        } else {
            persistent_[key] = std::move(value);
        }
        if (path_.empty()) return true;
        snapshot = persistent_;
    }
    // The disk work runs outside the data lock so that readers never wait for it.
    Error failure;
    bool ok = writeSnapshot(snapshot, &failure);
    std::unique_lock lock(mutex_);
    if (ok) {
        lastError_.reset();
    } else {
        lastError_ = failure;
        setError(error, std::move(failure));
    }
    return ok;
}

bool SettingsDomain::writeSnapshot(const PropertyValue::Dictionary& snapshot, Error* error) {
    const std::string description =
        "The settings could not be saved to \u201C" + path_.string() + "\u201D.";
    bool blocked;
    {
        std::shared_lock lock(mutex_);
        blocked = writesBlocked_;
    }
    if (blocked) {
        setError(error,
                 settingsError(kWriteFailed, path_, "the damaged settings file is still in the way",
                               description));
        return false;
    }
    if (int err = makePrivateFolders(path_.parent_path())) {
        setError(error, settingsError(kWriteFailed, path_, std::strerror(err), description));
        return false;
    }
    Error underlying;
    if (writeFileAtomically(path_, encodeBinaryPropertyList(PropertyValue(snapshot)), &underlying,
                            0600)) {
        return true;
    }
    Error e = settingsError(kWriteFailed, path_, underlying.failureReason(), description);
    e.userInfo[Error::kUnderlyingErrorKey] = std::move(underlying);
    setError(error, std::move(e));
    return false;
}

std::optional<Error> SettingsDomain::loadError() const {
    std::shared_lock lock(mutex_);
    return loadError_;
}

std::optional<Error> SettingsDomain::lastError() const {
    std::shared_lock lock(mutex_);
    return lastError_;
}

template <class Read>
auto SettingsDomain::typedValue(const std::string& key, Read read) const
    -> decltype(read(PropertyValue())) {
    std::shared_lock lock(mutex_);
    for (const auto* domain : {&persistent_, &registered_}) {
        auto it = domain->find(key);
        if (it == domain->end()) continue;
        if (auto v = read(it->second)) return v;
    }
    return std::nullopt;
}

std::optional<bool> SettingsDomain::boolValue(const std::string& key) const {
    return typedValue(key, [](const PropertyValue& v) { return v.asBool(); });
}

std::optional<int64_t> SettingsDomain::integerValue(const std::string& key) const {
    return typedValue(key, [](const PropertyValue& v) { return v.asInteger(); });
}

std::optional<uint64_t> SettingsDomain::unsignedValue(const std::string& key) const {
    return typedValue(key, [](const PropertyValue& v) { return v.asUnsigned(); });
}

std::optional<double> SettingsDomain::realValue(const std::string& key) const {
    return typedValue(key, [](const PropertyValue& v) { return v.asReal(); });
}

std::optional<Date> SettingsDomain::dateValue(const std::string& key) const {
    return typedValue(key, [](const PropertyValue& v) { return v.asDate(); });
}

std::optional<std::string> SettingsDomain::stringValue(const std::string& key) const {
    return typedValue(key, [](const PropertyValue& v) -> std::optional<std::string> {
        if (auto s = v.asString()) return *s;
        return std::nullopt;
    });
}

std::optional<Bytes> SettingsDomain::dataValue(const std::string& key) const {
    return typedValue(key, [](const PropertyValue& v) -> std::optional<Bytes> {
        if (auto d = v.asData()) return *d;
        return std::nullopt;
    });
}

std::optional<PropertyValue::Array> SettingsDomain::arrayValue(const std::string& key) const {
    return typedValue(key, [](const PropertyValue& v) -> std::optional<PropertyValue::Array> {
        if (auto a = v.asArray()) return *a;
        return std::nullopt;
    });
}

std::optional<PropertyValue::Dictionary> SettingsDomain::dictionaryValue(
    const std::string& key) const {
    return typedValue(key, [](const PropertyValue& v) -> std::optional<PropertyValue::Dictionary> {
        if (auto d = v.asDictionary()) return *d;
        return std::nullopt;
    });
}

}  // namespace sx
