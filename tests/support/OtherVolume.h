#pragma once
// A fixture with a folder on a second file system (the shared-memory one,
// where it is apart from the temporary folder's), for what must work across
// volumes or judge one volume apart from another. Skips where there is none.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace sx::test {

inline uint64_t volumeFree(const std::filesystem::path& folder) {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return 0;
    return uint64_t(vfs.f_bavail) * vfs.f_frsize;
}

inline dev_t deviceOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_dev : dev_t(0);
}

// Free space moves while tests run; this much slack is plenty.
inline constexpr double kFreeSpaceSlack = 256.0 * 1024 * 1024;

class OtherVolume : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory("/dev/shm") || ::access("/dev/shm", W_OK) != 0 ||
            deviceOf("/dev/shm") == deviceOf(tmp_.path()))
            GTEST_SKIP() << "needs a writable /dev/shm on a file system of its own";
        char name[] = "/dev/shm/sxtest-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        shm_ = name;
    }
    void TearDown() override {
        std::error_code ec;
        if (!shm_.empty()) std::filesystem::remove_all(shm_, ec);
    }
    TempDir tmp_;
    std::filesystem::path shm_;
};

}  // namespace sx::test
