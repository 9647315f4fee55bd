#include "platform/SystemPaths.h"

#include <QtGlobal>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sx {
namespace {

// An absolute path from the environment; empty or relative ones are ignored.
std::optional<fs::path> envPath(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v || v[0] != '/') return std::nullopt;
    return fs::path(v);
}

fs::path accountHome() {
    // sysconf gives -1 when the system names no limit, hence the fallback size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // A return of 0 with found still null means the account has no entry. pw_dir points into
    // buffer, so it is copied into a path before buffer goes away.
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return fs::path(found->pw_dir);
    return fs::path("/");
}

fs::path underHomeUnlessSet(const char* variable, const char* relative) {
    // With XDG_CACHE_HOME=/data/c, caches() is /data/c itself; unset, and with HOME=/home/u, it is
    // /home/u/.cache.
    if (auto p = envPath(variable)) return *p;
    return SystemPaths::home() / relative;
}

// Why dir is unfit as a private folder, empty when it is fit. Checked on an
// open descriptor of the directory itself, so a symlink is refused and
// nothing can be swapped in between the checks.
std::string privateFolderProblem(const fs::path& dir, bool tighten) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) return "it is not a real directory";
        return std::string("it cannot be opened: ") + std::strerror(errno);
    }
    // The first check that fails decides the text, and all paths reach the close below. Ownership
    // comes before fchmod, so a mode is only ever changed on the user's own folder. Without
    // tighten the mode is tested, not repaired: 0750 is refused, 0700 passes.
    std::string problem;
    struct stat st {};
    if (fstat(fd, &st) != 0)
        problem = std::string("it cannot be examined: ") + std::strerror(errno);
    else if (!S_ISDIR(st.st_mode))
        problem = "it is not a real directory";
    else if (st.st_uid != geteuid())
        problem = "it belongs to another user";
    else if (tighten && fchmod(fd, S_IRWXU) != 0)
        problem = std::string("its mode cannot be set: ") + std::strerror(errno);
    else if (!tighten && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        problem = "its group or others have access";
    ::close(fd);
    return problem;
}

// Creates dir with mode 0700 when missing; returns the problem, if any.
std::string ensurePrivateFolder(const fs::path& dir) {
    bool created = false;
    // Trying mkdir first and accepting EEXIST leaves no gap between a test and the creation. Only
    // the last folder is made, so a missing parent is reported as a problem.
    if (::mkdir(dir.c_str(), S_IRWXU) == 0)
        created = true;
    else if (errno != EEXIST)
        return std::string("it cannot be created: ") + std::strerror(errno);
    // A folder made just now gets exactly 0700 whatever the umask did to it.
    return privateFolderProblem(dir, created);
}

fs::path systemTemporaryRoot() {
    if (auto p = envPath("TMPDIR")) return *p;
    return fs::path("/tmp");
}

fs::path preferredTemporary() {
    // The runtime folder belongs to one user, while the temporary root may be shared, so there the
    // user id keeps the names of different users apart.
    if (auto runtime = envPath("XDG_RUNTIME_DIR")) return *runtime / "scribbix-tmp";
    return systemTemporaryRoot() / ("scribbix-" + std::to_string(getuid()));
}

fs::path freshPrivateFolder() {
    std::string pattern =
        (systemTemporaryRoot() / ("scribbix-" + std::to_string(getuid()) + "-XXXXXX")).string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, and it
    // creates the folder with mode 0700.
    if (!mkdtemp(pattern.data())) return {};
    return fs::path(pattern);
}

}  // namespace

fs::path SystemPaths::home() {
    if (auto p = envPath("HOME")) return *p;
    return accountHome();
}

fs::path SystemPaths::documents() {
    return underHomeUnlessSet("XDG_DOCUMENTS_DIR", "Documents");
}

fs::path SystemPaths::library() {
    return underHomeUnlessSet("XDG_DATA_HOME", ".local/share");
}

fs::path SystemPaths::caches() {
    return underHomeUnlessSet("XDG_CACHE_HOME", ".cache");
}

fs::path SystemPaths::config() {
    return underHomeUnlessSet("XDG_CONFIG_HOME", ".config");
}

fs::path SystemPaths::temporary() {
    // Stand-ins made for a refused folder, so repeated calls do not litter.
    static std::mutex mutex;
    static std::map<fs::path, fs::path> standIns;

    // The preferred folder is tried first on every call, so it is used again as soon as its
    // problem is gone.
    const fs::path preferred = preferredTemporary();
    const std::string problem = ensurePrivateFolder(preferred);
    if (problem.empty()) return preferred;

    std::lock_guard lock(mutex);
    if (auto it = standIns.find(preferred); it != standIns.end()) {
        if (privateFolderProblem(it->second, false).empty()) return it->second;
        standIns.erase(it);
    }
    const fs::path standIn = freshPrivateFolder();
    if (standIn.empty()) {
        qWarning("SystemPaths: %s is refused (%s) and no private folder could be made: %s",
                 preferred.c_str(), problem.c_str(), std::strerror(errno));
        return {};
    }
    qWarning("SystemPaths: %s is refused as the temporary folder (%s); using %s instead",
             preferred.c_str(), problem.c_str(), standIn.c_str());
    standIns[preferred] = standIn;
    return standIn;
}

fs::path SystemPaths::systemPath(std::string_view fixedPath) {
    const fs::path root = envPath("SX_SYSTEM_ROOT").value_or(fs::path("/"));
    // Joining an absolute path would discard root, so the leading slash is dropped first. With
    // SX_SYSTEM_ROOT=/tmp/r, "/etc/xdg" becomes /tmp/r/etc/xdg.
    return (root / fs::path(fixedPath).relative_path()).lexically_normal();
}

fs::path SystemPaths::installPrefix() {
#ifdef SX_INSTALL_PREFIX
    return fs::path(SX_INSTALL_PREFIX);
#else
    return fs::path("/usr/local");
#endif
}

fs::path SystemPaths::tabletInstallPath(std::string_view fixedPath) {
    static const std::string kDomainFile =
        "Stylorant.Service.{688B8484-2431-4722-A794-19F553CBCEB1}.plist";
    enum class Base { Prefix, Root, Config };
    struct Entry {
        std::string fixed;
        Base base;
        std::string place;
    };
    static const Entry kTable[] = {
        {"/Library/LaunchAgents/com.Stylorant.Service.plist", Base::Prefix,
         "lib/systemd/user/stylorant.service"},
        {"/Library/Preferences/" + kDomainFile, Base::Root, "etc/xdg/stylorant/" + kDomainFile},
        {"~/Library/Preferences/" + kDomainFile, Base::Config, "stylorant/" + kDomainFile},
        {"/Library/StylorantService", Base::Prefix, "lib/stylorant"},
        {"/Library/StylorantService/StylorantService", Base::Prefix,
         "lib/stylorant/StylorantService"},
        {"/Library/StylorantService/Glimmerbar.app/", Base::Prefix, "lib/stylorant/Glimmerbar"},
        {"/Applications/StylorantSetting", Base::Prefix, "lib/stylorant-setting"},
        {"/Applications/StylorantSetting/StylorantSetting.app/", Base::Prefix,
         "lib/stylorant-setting/StylorantSetting"},
    };
    for (const Entry& e : kTable) {
        // The match is exact, trailing slash included: the Glimmerbar.app key is not found without
        // its final slash.
        if (e.fixed != fixedPath) continue;
        switch (e.base) {
            case Base::Prefix:
                // The prefix is itself placed under the movable root: with /usr/local and
                // SX_SYSTEM_ROOT=/tmp/r, "lib/stylorant" ends at /tmp/r/usr/local/lib/stylorant.
                return systemPath((installPrefix() / e.place).string());
            case Base::Root:
                return systemPath("/" + e.place);
            case Base::Config:
                return config() / e.place;
        }
    }
    // A string_view need not end in a null character, so its length is passed along.
    qWarning("SystemPaths: the tablet driver's layout holds no \"%.*s\"", int(fixedPath.size()),
             fixedPath.data());
    return {};
}

}  // namespace sx
