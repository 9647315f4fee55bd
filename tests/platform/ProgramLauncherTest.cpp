/*
 * Checks how programs and links are opened on the desktop by running real processes. Small shell
 * scripts, written into temporary directories and made executable, take the place of the programs,
 * and what they leave behind or exit with is the evidence. Results that arrive later are awaited
 * while the main loop runs, so the tests also cover when an answer comes. The last test needs no
 * process: it checks the reasons given for refusing a path.
 */
#include "platform/ProgramLauncher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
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
    // A shell would run the touch and create the file x; passed straight through, the text reaches
    // the script as one argument. Likewise "a b" must stay one argument and ";" must not end a
    // command.
    const std::string injected = "$(touch " + (dir / "x").string() + ")";
    ASSERT_TRUE(launcher.startProgram(script.string(), {"a b", injected, ";"}));
    ASSERT_TRUE(sx::waitUntil([&] { return fs::exists(out); }, 10.0));
    EXPECT_EQ(sx::test::readFile(out), "a b\n" + injected + "\n;\n");
    EXPECT_FALSE(fs::exists(dir / "x")) << "no shell saw the arguments";
}

TEST(ProgramLauncher, AProgramThatCannotStartIsReported) {
    // Captures what is logged, so the failure is checked both as a false return and as a warning.
    sx::test::WarningCapture warnings;
    sx::DesktopProgramLauncher launcher;
    EXPECT_FALSE(launcher.startProgram("/nonexistent/program", {}));
    EXPECT_TRUE(warnings.contains("did not start"));
}

// The desktop's opener as PATH finds it: none, or a stand-in that answers
// as xdg-open does (its status, or still running while the program it
// started runs). The caller hears whether anything took the address.
TEST(ProgramLauncher, AnOpenerThatFindsNoProgramIsToldToTheCaller) {
    const struct {
        const char* what;
        const char* opener;  // the stand-in's script; none: no opener on PATH
        bool opened;
        const char* why;
    } cases[] = {
        {"no opener installed", nullptr, false, "no opener program"},
        {"no program for it", "exit 3", false, "no program for it is installed"},
        {"its program failed", "exit 4", false, "failed to start"},
        {"a program took it", "exit 0", true, ""},
        {"the opener waits for its program", "exec /bin/sleep 30", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sx::test::TempDir bin;
        if (c.opener) {
            sx::test::writeFile(bin / "xdg-open", std::string("#!/bin/sh\n") + c.opener + "\n");
            ::chmod((bin / "xdg-open").c_str(), 0755);
        }
        // PATH holds nothing but this directory, so an opener installed on the machine is not
        // found. It is also why the last script names /bin/sleep in full.
        sx::test::ScopedEnv path("PATH", bin.path().string());
        sx::DesktopProgramLauncher launcher;
        std::optional<sx::LaunchOutcome> outcome;
        // Counted apart from the outcome, since a second answer with the same content would
        // otherwise go unnoticed.
        int answers = 0;
        launcher.openUrlWithCompletion("https://example.org/help", [&](const sx::LaunchOutcome& o) {
            outcome = o;
            ++answers;
        });
        EXPECT_FALSE(outcome) << "answered before the caller went on";
        ASSERT_TRUE(sx::waitUntil([&] { return outcome.has_value(); }, 10));
        EXPECT_EQ(outcome->opened, c.opened);
        // Searching for an empty text finds it at 0, so for the cases that open this line accepts
        // whatever reason is given.
        EXPECT_NE(outcome->why.find(c.why), std::string::npos) << outcome->why;
        // Past the answer time, the answer stays the one given.
        sx::waitKeepingLoop(sx::DesktopProgramLauncher::kOpenerAnswerMs / 1000.0 + 0.2);
        // The script that sleeps outlives the answer time, so this also shows that an opener still
        // running then counts as success and is answered once.
        EXPECT_EQ(answers, 1);
    }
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
        // An empty expected text is found in any string, so the next line alone would let a wrong
        // refusal of /bin/sh pass; comparing emptiness catches it.
        EXPECT_EQ(refusal.empty(), std::string(c.refusal).empty());
        EXPECT_NE(refusal.find(c.refusal), std::string::npos);
    }
}

}  // namespace
