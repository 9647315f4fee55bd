#include "platform/SettingsDomain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtGlobal>
#include <cerrno>
#include <cstdio>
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

// A settings file whose owner may not write it was made read-only on purpose
// (by the user or an administrator). Replacing it by rename would succeed
// whatever its mode, so its mode is asked first.
bool isReadOnlyFile(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

// What the reader accepts; the writer checks its output against the same.
PropertyListLimits loadLimits() {
    PropertyListLimits limits;
    limits.maxBytes = SettingsDomain::kMaxFileBytes;
    limits.maxElements = SettingsDomain::kMaxElements;
    return limits;
}

struct Loaded {
    PropertyValue::Dictionary values;
    std::optional<Error> error;
    bool keptAside = true;
};

struct FileBytes {
    std::optional<Bytes> bytes;  // empty when the file could not be read
    int err = 0;                 // errno of the failure; ENOENT when there is no file
    std::string notRegular;      // what sits at the path instead of a regular file
    bool tooLarge = false;
};

const char* kindOfFile(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "something other than a file";
}

FileBytes readSettingsFile(const fs::path& path) {
    FileBytes r;
    // Without O_NONBLOCK a FIFO at the path would hold open() until a writer
    // came, for ever and deaf to the quit request; O_NOCTTY keeps a terminal
    // from becoming ours. Neither changes how a regular file reads.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        r.err = errno;
        // Opening a socket fails; say what is there rather than why that failed.
        struct stat st {};
        if (r.err == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            r.notRegular = kindOfFile(st.st_mode);
        }
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.err = errno;
    } else if (S_ISDIR(st.st_mode)) {
        r.err = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        r.notRegular = kindOfFile(st.st_mode);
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

// rename() that fails with EEXIST rather than replace what is at `to`.
int renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
    // A file system without the flag: a second link fails on an existing
    // name just the same. It is not followed and cannot be made to a folder,
    // which then stays where it is.
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        const int unlinkErr = errno;
        ::unlink(to.c_str());
        return unlinkErr;
    }
    return 0;
}

// Copies kept aside before the search for a free name gives up.
constexpr int kMaxKeptCopies = 1000;

// Moves the file to a name of its own next to it, so that no later write
// destroys the only copy of what the user had, and no later damaged file
// replaces an earlier copy.
std::optional<fs::path> keepAside(const fs::path& path, std::string* reason) {
    const std::string first = path.string() + SettingsDomain::kDamagedSuffix;
    for (int n = 1; n <= kMaxKeptCopies; ++n) {
        const fs::path candidate =
            n == 1 ? fs::path(first) : fs::path(first + "-" + std::to_string(n));
        const int err = renameWithoutReplacing(path, candidate);
        if (err == 0) return candidate;
        if (err == EEXIST) continue;
        *reason += std::string("; it could not be moved aside: ") + std::strerror(err);
        return std::nullopt;
    }
    *reason += "; it could not be moved aside: " + std::to_string(kMaxKeptCopies) +
               " earlier copies take every name";
    return std::nullopt;
}

Loaded load(const fs::path& path) {
    Loaded out;
    FileBytes file = readSettingsFile(path);
    // No file (or no folder) yet: an empty domain, as on first start.
    if (!file.bytes && !file.tooLarge && file.notRegular.empty() &&
        (file.err == ENOENT || file.err == ENOTDIR)) {
        return out;
    }

    SettingsDomain::ErrorCode code = SettingsDomain::kFileDamaged;
    std::string reason;
    if (file.tooLarge) {
        reason = "the file is larger than a settings file can be";
    } else if (!file.notRegular.empty()) {
        code = SettingsDomain::kFileUnreadable;
        reason = "the path holds " + file.notRegular + ", not a regular file";
    } else if (!file.bytes) {
        code = SettingsDomain::kFileUnreadable;
        reason = std::strerror(file.err);
    } else {
        std::string why;
        auto decoded = decodeBinaryPropertyList(*file.bytes, loadLimits(), &why);
        if (decoded && decoded->asDictionary()) {
            out.values = std::move(*decoded->asDictionary());
            return out;
        }
        reason = decoded ? std::string("the file does not hold a dictionary")
                         : "the file is not a valid property list (" + why + ")";
    }
    const std::optional<fs::path> kept = keepAside(path, &reason);
    out.keptAside = kept.has_value();
    std::string description =
        "The settings file \u201C" + path.string() + "\u201D could not be read";
    description +=
        kept ? "; it was kept as \u201C" + kept->string() + "\u201D and the settings start empty."
             : " nor moved aside; settings will not be saved until it is.";
    out.error = settingsError(code, path, reason, description);
    if (kept) out.error->userInfo[SettingsDomain::kKeptAsidePathKey] = kept->string();
    return out;
}

}  // namespace

SettingsDomain::SettingsDomain() = default;

SettingsDomain::SettingsDomain(std::filesystem::path file) : path_(std::move(file)) {
    if (path_.empty()) return;
    if (size_t removed = removeLeftoverTemporaryFiles(path_)) {
        qInfo("SettingsDomain: removed %zu temporary files left by interrupted saves of %s",
              removed, path_.c_str());
    }
    loadLocked();
}

bool SettingsDomain::loadLocked() {
    if (path_.empty()) return true;
    Loaded loaded = load(path_);
    if (loaded.error) {
        qWarning("SettingsDomain: %s (%s)", loaded.error->localizedDescription().c_str(),
                 loaded.error->failureReason().c_str());
    }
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

std::optional<PropertyValue> SettingsDomain::registeredValue(const std::string& key) const {
    std::shared_lock lock(mutex_);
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

void SettingsDomain::setObserver(std::function<void(const Event&)> observer) {
    std::unique_lock lock(mutex_);
    observer_ = std::move(observer);
}

void SettingsDomain::notify(const Event& event) {
    std::function<void(const Event&)> observer;
    {
        std::shared_lock lock(mutex_);
        observer = observer_;
    }
    if (observer) observer(event);
}

bool SettingsDomain::update(const std::string& key, PropertyValue value, Error* error) {
    // Held to the end, so that changes, their writes and their events keep one order.
    std::lock_guard writeLock(writeMutex_);
    PropertyValue changed;
    {
        std::shared_lock lock(mutex_);
        if (value.isNull() && persistent_.count(key) == 0) return true;  // nothing to change
        changed = persistent_;
    }
    if (value.isNull()) {
        changed.asDictionary()->erase(key);
    } else {
        (*changed.asDictionary())[key] = std::move(value);
    }

    // A file the reader would refuse would lose every setting at the next
    // start, so such a change is not made at all. Decoding what we would
    // write applies exactly the reader's rules; settings are small.
    const Bytes encoded = encodeBinaryPropertyList(changed);
    std::string why;
    if (encoded.size() > kMaxFileBytes) {
        why = "the settings would be larger than a settings file can be";
    } else if (!decodeBinaryPropertyList(encoded, loadLimits(), &why)) {
        why = "the settings could not be read back (" + why + ")";
    } else {
        why.clear();
    }
    if (!why.empty()) {
        Error refused(kErrorDomain, kValueRefused, why);
        refused.userInfo[Error::kLocalizedDescriptionKey] =
            "The setting \u201C" + key + "\u201D was not changed: the settings could not hold it.";
        if (!path_.empty()) refused.userInfo["NSFilePath"] = path_.string();
        qWarning("SettingsDomain: refused a change of \"%s\" in %s: %s", key.c_str(),
                 path_.empty() ? "memory" : path_.c_str(), why.c_str());
        {
            std::unique_lock lock(mutex_);
            lastError_ = refused;
        }
        setError(error, refused);
        notify(Event{Event::Kind::ValueRefused, std::move(refused)});
        return false;
    }

    {
        std::unique_lock lock(mutex_);
        persistent_ = std::move(*changed.asDictionary());
        if (path_.empty()) {
            lastError_.reset();
            return true;
        }
    }
    // The disk work runs outside the data lock so that readers never wait for it.
    Error failure;
    const bool ok = writeBytes(encoded, &failure);
    if (!ok) setError(error, failure);
    noteWrite(ok ? std::nullopt : std::optional<Error>(std::move(failure)));
    return ok;
}

// Moves the write state on after a write and tells of a change of it once.
void SettingsDomain::noteWrite(std::optional<Error> failure) {
    std::optional<Event> event;
    {
        std::unique_lock lock(mutex_);
        lastError_ = failure;
        if (!failure) {
            if (writeFailure_) event = Event{Event::Kind::WritesRecovered, std::nullopt};
            writeFailure_.reset();
        } else if (!writeFailure_ || writeFailure_->code != failure->code ||
                   writeFailure_->failureReason() != failure->failureReason()) {
            writeFailure_ = failure;
            event = Event{Event::Kind::WriteFailed, failure};
        }
    }
    if (!event) return;
    if (event->kind == Event::Kind::WritesRecovered) {
        qWarning("SettingsDomain: settings are saved again to %s", path_.c_str());
    } else {
        qWarning(
            "SettingsDomain: settings cannot be saved to %s: %s; changes are kept in "
            "memory until a save succeeds",
            path_.c_str(), failure->failureReason().c_str());
    }
    notify(*event);
}

bool SettingsDomain::writeBytes(const Bytes& encoded, Error* error) {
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
    if (isReadOnlyFile(path_)) {
        setError(error,
                 settingsError(kWriteFailed, path_, "the settings file is read-only", description));
        return false;
    }
    if (int err = makePrivateFolders(path_.parent_path())) {
        setError(error, settingsError(kWriteFailed, path_, std::strerror(err), description));
        return false;
    }
    Error underlying;
    if (writeFileAtomically(path_, encoded, &underlying, 0600)) return true;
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
