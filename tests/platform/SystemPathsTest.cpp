/*
 * Checks where SystemPaths puts the user's folders, fixed system paths and the private temporary
 * folder, by rewriting the environment variables that steer them. A ScopedEnv in an inner scope
 * takes over from the one outside it, so a test can change one variable and leave the rest. The
 * temporary folder tests share a fixture that points both candidate places into test folders. The
 * refusal tests first put something unacceptable at the preferred place, then share one check of
 * the replacement.
 */
#include "platform/SystemPaths.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace sx {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

TEST(SystemPaths, UserFoldersFollowTheEnvironmentElseTheHomeFolder) {
    TempDir home;
    ScopedEnv homeEnv("HOME", home.path().string());
    EXPECT_EQ(SystemPaths::home(), home.path());

    struct Case {
        const char* variable;
        std::function<fs::path()> read;
        const char* underHome;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR", SystemPaths::documents, "Documents"},
        {"XDG_DATA_HOME", SystemPaths::library, ".local/share"},
        {"XDG_CACHE_HOME", SystemPaths::caches, ".cache"},
        {"XDG_CONFIG_HOME", SystemPaths::config, ".config"},
    };
    for (const auto& c : cases) {
        {
            ScopedEnv set(c.variable, "/moved/for/test");
            EXPECT_EQ(c.read(), fs::path("/moved/for/test")) << c.variable;
        }
        // Empty and relative values are ignored, as the XDG rules ask.
        for (const char* ignored : {"", "relative/dir"}) {
            ScopedEnv set(c.variable, ignored);
            EXPECT_EQ(c.read(), home.path() / c.underHome) << c.variable << "=" << ignored;
        }
    }
}

TEST(SystemPaths, HomeFallsBackToTheAccountsFolder) {
    ScopedEnv homeEnv("HOME", "");
    ScopedEnv cacheEnv("XDG_CACHE_HOME", "");  // empty counts as unset
    const fs::path home = SystemPaths::home();
    EXPECT_TRUE(home.is_absolute()) << home;
    EXPECT_EQ(SystemPaths::caches(), home / ".cache");
}

TEST(SystemPaths, FixedSystemPathsLieUnderTheMovableRoot) {
    const char* fixed = "/Library/Preferences/com.example.plist";
    {
        ScopedEnv root("SX_SYSTEM_ROOT", "");
        EXPECT_EQ(SystemPaths::systemPath(fixed), fs::path(fixed));
    }
    TempDir root;
    ScopedEnv rootEnv("SX_SYSTEM_ROOT", root.path().string());
    // The expected path drops the leading slash, because joining an absolute path with operator/
    // would discard the root and give back the fixed path alone.
    EXPECT_EQ(SystemPaths::systemPath(fixed),
              root.path() / "Library/Preferences/com.example.plist");
}

// Moves both places the private temporary folder can live into test folders.
class TemporaryFolderTest : public ::testing::Test {
protected:
    // Members are built in this order, so both folders exist before the variables and preferred
    // take their paths.
    TempDir runtime;
    TempDir tmp;
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path().string()};
    ScopedEnv tmpEnv{"TMPDIR", tmp.path().string()};
    fs::path preferred = runtime / "scribbix-tmp";

    static mode_t modeOf(const fs::path& p) {
        // lstat reports the link itself, so a symlink to a folder does not pass S_ISDIR.
        struct stat st {};
        EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
        return st.st_mode;
    }

    // A refused preferred folder gives a fresh private stand-in, the same one
    // on later calls.
    void expectStandIn() {
        const fs::path standIn = SystemPaths::temporary();
        ASSERT_FALSE(standIn.empty());
        EXPECT_NE(standIn, preferred);
        EXPECT_EQ(standIn.parent_path(), tmp.path());
        EXPECT_TRUE(S_ISDIR(modeOf(standIn)));
        // The mask 07777 keeps the setuid, setgid and sticky bits as well as the permissions, so
        // the mode has to be exactly 0700.
        EXPECT_EQ(modeOf(standIn) & 07777, 0700u);
        EXPECT_EQ(SystemPaths::temporary(), standIn);
    }
};

TEST_F(TemporaryFolderTest, IsCreatedPrivateInTheRuntimeFolder) {
    // Under this mask a plain mkdir with mode 0700 would give 0500, a folder its owner cannot
    // write to.
    const mode_t oldMask = umask(0277);  // a umask must not leave it unwritable
    const fs::path dir = SystemPaths::temporary();
    umask(oldMask);
    EXPECT_EQ(dir, preferred);
    EXPECT_TRUE(S_ISDIR(modeOf(dir)));
    EXPECT_EQ(modeOf(dir) & 07777, 0700u);
    EXPECT_EQ(SystemPaths::temporary(), dir);  // an existing good folder is kept
}

TEST_F(TemporaryFolderTest, WithoutARuntimeFolderUsesAPerUserFolderInTmp) {
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
    const fs::path dir = SystemPaths::temporary();
    // The user id keeps users who share one tmp folder apart: id 1000 gives a name ending in
    // -1000.
    EXPECT_EQ(dir, tmp / ("scribbix-" + std::to_string(getuid())));
    EXPECT_EQ(modeOf(dir) & 07777, 0700u);
}

TEST_F(TemporaryFolderTest, RefusesASymlinkPlantedAtItsPlace) {
    TempDir target;  // private and ours: only the link itself is wrong
    fs::permissions(target.path(), fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory_symlink(target.path(), preferred);
    expectStandIn();
    EXPECT_TRUE(fs::is_symlink(preferred));  // left alone, not followed
    EXPECT_TRUE(fs::is_empty(target.path()));
}

TEST_F(TemporaryFolderTest, RefusesAFolderOthersCanReach) {
    for (fs::perms extra : {fs::perms::group_read, fs::perms::others_exec,
                            fs::perms::group_write | fs::perms::others_all}) {
        TempDir runtimeDir;
        ScopedEnv moved("XDG_RUNTIME_DIR", runtimeDir.path().string());
        // Repointed for each case because expectStandIn compares against it. The modes tried are
        // 0740, 0701 and 0727.
        preferred = runtimeDir / "scribbix-tmp";
        fs::create_directory(preferred);
        fs::permissions(preferred, fs::perms::owner_all | extra, fs::perm_options::replace);
        expectStandIn();
        // Not quietly repaired either: what others could reach stays refused.
        EXPECT_NE(modeOf(preferred) & 077, 0u);
    }
}

TEST_F(TemporaryFolderTest, RefusesAFileAtItsPlace) {
    test::writeFile(preferred, "not a folder");
    expectStandIn();
}

TEST_F(TemporaryFolderTest, RefusesAFolderOfAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    fs::create_directory(preferred);
    fs::permissions(preferred, fs::perms::owner_all, fs::perm_options::replace);
    // The mode is already 0700, so only the owner is left to refuse the folder for. Root could use
    // it regardless, so a mere access test would not notice.
    ASSERT_EQ(chown(preferred.c_str(), 65534, 65534), 0);
    expectStandIn();
}

}  // namespace
}  // namespace sx
