#include "platform/ProgramLauncher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "platform/MainLoop.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace {

namespace fs = std::filesystem;

TEST(ProgramLauncher, StartsAProgramWithItsArgumentsUninterpreted) {
    sx::test::TempDir dir;
    const fs::path script = dir / "record";
    const fs::path out = dir / "args";
    // Writes its arguments one a line, then renames, so the test sees all or
    // nothing.
    sx::test::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out.string() +
                                    ".tmp\" && mv \"" + out.string() + ".tmp\" \"" + out.string() +
                                    "\"\n");
    ::chmod(script.c_str(), 0755);
    sx::DesktopProgramLauncher launcher;
    const std::string injected = "$(touch " + (dir / "x").string() + ")";
    ASSERT_TRUE(launcher.startProgram(script.string(), {"a b", injected, ";"}));
    ASSERT_TRUE(sx::waitUntil([&] { return fs::exists(out); }, 10.0));
    EXPECT_EQ(sx::test::readFile(out), "a b\n" + injected + "\n;\n");
    EXPECT_FALSE(fs::exists(dir / "x")) << "no shell saw the arguments";
}

TEST(ProgramLauncher, AProgramThatCannotStartIsReported) {
    sx::test::WarningCapture warnings;
    sx::DesktopProgramLauncher launcher;
    EXPECT_FALSE(launcher.startProgram("/nonexistent/program", {}));
    EXPECT_TRUE(warnings.contains("did not start"));
}

TEST(ProgramLauncher, RefusesWhatIsNoExecutableRegularFileByAbsolutePath) {
    sx::test::TempDir dir;
    sx::test::writeFile(dir / "plain", "x");
    ::chmod((dir / "plain").c_str(), 0644);
    const struct {
        std::string path;
        const char* refusal;  // empty: startable
    } cases[] = {
        {"/bin/sh", ""},
        {"", "no path"},
        {"bin/sh", "not absolute"},
        {(dir / "missing").string(), "cannot be found"},
        {dir.path().string(), "not a regular file"},
        {(dir / "plain").string(), "not executable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string refusal = sx::programRefusal(c.path);
        EXPECT_EQ(refusal.empty(), std::string(c.refusal).empty());
        EXPECT_NE(refusal.find(c.refusal), std::string::npos);
    }
}

}  // namespace
