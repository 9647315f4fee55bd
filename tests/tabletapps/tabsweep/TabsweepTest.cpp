// The uninstaller over a temporary system root: "No" touches nothing; a run
// stops only the processes whose executable is the installed program,
// removes the layout's paths and nothing beside them, and says so; a second
// run succeeds too; any failed step is reported as a partial removal, never
// as "removed". The helper itself takes no paths and removes links, not
// what they point to.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/SystemPaths.h"
#include "tabletapps/tabsweep/InstallLayout.h"
#include "tabletapps/tabsweep/StylorantUninstallAppDelegate.h"
#include "tabletapps/tabsweep/TabsweepDesktop.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

// Plays the user. confirm() gives back the scripted answer, and notice() records what it was told.
// The fixed texts are checked with EXPECT, so a wrong one fails the test yet lets the run go on to
// its end.
struct ScriptedUi : TabsweepUi {
    bool answer = true;
    int questions = 0;
    std::vector<QString> notices;
    // Filled in step with notices: closes[i] belongs to notices[i]. Ten seconds goes with the
    // success notice, zero with one that waits for the reader.
    std::vector<std::chrono::seconds> closes;
    bool confirm(const QString& title, const QString& message, const QString& yes,
                 const QString& no) override {
        ++questions;
        EXPECT_EQ(title, "Stylorant Uninstall");
        EXPECT_EQ(message, "Are you sure you want to remove the tablet driver?");
        EXPECT_EQ(yes, "Yes");
        EXPECT_EQ(no, "No");
        return answer;
    }
    void notice(const QString& title, const QString& message, std::chrono::seconds c) override {
        EXPECT_EQ(title, "Stylorant Uninstall");
        notices.push_back(message);
        closes.push_back(c);
    }
};

// The privileged helper played in-process over the test's root; processes
// are entries of a fake /proc that a SIGTERM removes.
struct FakeSystem : TabsweepSystem {
    // Answers the "authorize" command alone; a removal gets its result from the report it
    // produces.
    HelperResult authorize = HelperResult::Done;
    std::string forcedReport;  // replaces the helper's report when set
    bool unitStops = true;
    bool processesEnd = true;
    std::vector<std::string> commands;
    std::vector<int64_t> terminated;

    // Any command but "authorize" counts as the removal, which really deletes under the test's
    // root. Commands are logged before they are answered, so a refused one still shows in the
    // list.
    HelperResult runHelper(const std::string& command, std::string* output) override {
        commands.push_back(command);
        if (command == "authorize") return authorize;
        if (!forcedReport.empty()) {
            *output = forcedReport;
            return HelperResult::Failed;
        }
        bool ok = true;
        for (const auto& line : removeAdministratorPaths()) {
            *output += formatRemovalLine(line) + "\n";
            // A failed line does not end the loop: the report still lists the paths after it, and
            // one failure is enough to turn the whole result into Failed.
            ok = ok && line.ok();
        }
        return ok ? HelperResult::Done : HelperResult::Failed;
    }
    // Logged in the same list as the helper's commands, so a test can check the order of the two
    // kinds of step in one comparison.
    bool stopServiceUnit(std::string* why) override {
        commands.push_back("stop unit");
        if (!unitStops) *why = "Failed to connect to bus";
        return unitStops;
    }
    // True means the signal was sent, not that the process ended. With processesEnd false the
    // /proc entry stays, and the run has to notice that by itself. Removing the entry deletes its
    // exe link, not the program the link points to.
    bool terminate(int64_t pid, std::string*) override {
        terminated.push_back(pid);
        if (processesEnd) fs::remove_all(SystemPaths::systemPath("/proc") / std::to_string(pid));
        return true;
    }
};

// A complete installation under a temporary root, with the scripted user and the fake system
// beside it. The members are public because the case table's functions reach them through a
// Tabsweep&, which protected access would not allow from a test's derived class.
class Tabsweep : public ::testing::Test {
public:
    // Must stay the first member: the two environment values below are built from its path, and
    // members are initialised in the order of their declaration.
    test::TempDir root;
    test::ScopedEnv systemRoot{"SX_SYSTEM_ROOT", root.path().string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (root / "home/config").string()};
    ScriptedUi ui;
    FakeSystem system;
    fs::path bystander;

    // Static, so that the case table's functions, which capture nothing, can call it too.
    static fs::path place(const char* fixed) { return SystemPaths::tabletInstallPath(fixed); }

    // Also called by hand, by the test that goes through several cases, to put back what the case
    // before removed.
    void SetUp() override {
        for (const auto& e : tabletInstallLayout()) {
            const fs::path p = place(e.fixedPath);
            // A path that does not begin with the temporary root stops the setup here, before
            // anything is written to the real system. rfind with position 0 looks for the prefix
            // at the very start and gives 0 when it is there.
            ASSERT_EQ(p.string().rfind(root.path().string(), 0), 0u) << p;
            if (e.folder) {
                // A file one level down, so that removing the folder takes a recursive removal.
                fs::create_directories(p / "inner");
                test::writeFile(p / "inner" / "file", "x");
            } else {
                fs::create_directories(p.parent_path());
                test::writeFile(p, "x");
            }
        }
        // Beside the layout: must survive.
        bystander = place("/Library/StylorantService").parent_path() / "other-program";
        test::writeFile(bystander, "keep");
    }

    // A process of `exe` in the fake /proc.
    void runningProcess(int64_t pid, const fs::path& exe) {
        const fs::path dir = SystemPaths::systemPath("/proc") / std::to_string(pid);
        fs::create_directories(dir);
        // The link's target need not exist, so a test can store any text here, such as a path with
        // " (deleted)" after it.
        fs::create_symlink(exe, dir / "exe");
    }

    // Looks at the entry itself without following it, so a dangling link still counts as left.
    // This is not the opposite of allLayoutPathsLeft(): after half a removal this one is true and
    // that one false.
    bool anyLayoutPathLeft() const {
        for (const auto& e : tabletInstallLayout())
            if (fs::exists(fs::symlink_status(place(e.fixedPath)))) return true;
        return false;
    }
    bool allLayoutPathsLeft() const {
        for (const auto& e : tabletInstallLayout())
            if (!fs::exists(place(e.fixedPath))) return false;
        return true;
    }

    // Makes a new delegate for each run, while ui and system keep their records. A second run in
    // the same test therefore adds to the lists of the first.
    StylorantUninstallAppDelegate::Result run(
        std::chrono::milliseconds grace = std::chrono::seconds(2)) {
        StylorantUninstallAppDelegate delegate(ui, system, grace);
        return delegate.applicationDidFinishLaunching();
    }
};

using Outcome = StylorantUninstallAppDelegate::Result::Outcome;

TEST_F(Tabsweep, NoOrARefusedLoginTouchesNothing) {
    // An installed program is running, so a run that stopped processes too early would show up in
    // system.terminated.
    runningProcess(4100, place("/Library/StylorantService/StylorantService"));
    ui.answer = false;
    EXPECT_EQ(run().outcome, Outcome::Declined);
    // After "No" not even the login is asked for.
    EXPECT_TRUE(system.commands.empty());
    EXPECT_TRUE(ui.notices.empty());

    ui.answer = true;
    system.authorize = TabsweepSystem::HelperResult::Refused;
    EXPECT_EQ(run().outcome, Outcome::NotAuthorized);
    // The login comes before the unit is stopped and before any removal, so a refusal leaves the
    // installation whole and running.
    EXPECT_EQ(system.commands, (std::vector<std::string>{"authorize"}));
    EXPECT_TRUE(system.terminated.empty());
    EXPECT_TRUE(ui.notices.empty());
    EXPECT_TRUE(allLayoutPathsLeft());
}

// A helper that is missing or does not run is no refusal: the user hears
// that nothing was removed, and why.
TEST_F(Tabsweep, AHelperThatCannotRunIsSaidAndTouchesNothing) {
    using Helper = TabsweepSystem::HelperResult;
    const struct {
        Helper helper;
        Outcome outcome;
        const char* said;
    } cases[] = {
        {Helper::Missing, Outcome::HelperMissing, "helper program is not installed"},
        {Helper::Failed, Outcome::HelperFailed, "helper program did not run"},
    };
    runningProcess(4100, place("/Library/StylorantService/StylorantService"));
    for (const auto& c : cases) {
        // Both fakes start afresh, because their lists would otherwise still hold the previous
        // case's entries. The layout needs no renewal, as neither case removes anything.
        ui = ScriptedUi();
        system = FakeSystem();
        system.authorize = c.helper;
        EXPECT_EQ(run().outcome, c.outcome);
        EXPECT_EQ(system.commands, (std::vector<std::string>{"authorize"}));
        EXPECT_TRUE(system.terminated.empty());
        ASSERT_EQ(ui.notices.size(), 1u);
        EXPECT_TRUE(ui.notices[0].contains(c.said)) << ui.notices[0].toStdString();
        EXPECT_TRUE(ui.notices[0].contains("Nothing was removed"));
        EXPECT_EQ(ui.closes[0], std::chrono::seconds(0)) << "the notice waits to be read";
        EXPECT_TRUE(allLayoutPathsLeft());
    }
}

// The desktop's helper run finds a helper missing from its installed place
// before pkexec, which would answer it as a refused login.
TEST_F(Tabsweep, TheDesktopRunFindsAMissingHelper) {
    DesktopSystem desktop;
    std::string output;
    EXPECT_EQ(desktop.runHelper("authorize", &output), TabsweepSystem::HelperResult::Missing);
}

TEST_F(Tabsweep, RemovesTheLayoutStopsOnlyTheInstalledProgramsAndSaysSoTwice) {
    runningProcess(4100, place("/Library/StylorantService/StylorantService"));
    // Linux adds " (deleted)" to the exe link of a process whose file has been unlinked. Such a
    // process still belongs to the installation, so 4200 is expected among the stopped ones.
    runningProcess(4200,
                   place("/Library/StylorantService/Glimmerbar.app/").string() + " (deleted)");
    runningProcess(4300, place("/Applications/StylorantSetting/StylorantSetting.app/"));
    // Same name, another file: not ours to stop.
    runningProcess(4400, root / "home/user/bin/Glimmerbar");
    runningProcess(4500, "/usr/bin/bash");

    const auto first = run();
    EXPECT_EQ(first.outcome, Outcome::Removed) << (first.failures.empty() ? "" : first.failures[0]);
    // Stopped processes are recorded in a list of their own, so this comparison does not show
    // where among these steps they were stopped.
    EXPECT_EQ(system.commands, (std::vector<std::string>{"authorize", "stop unit", "remove"}));
    // In the process list's order: settings, indicator, service.
    EXPECT_EQ(system.terminated, (std::vector<int64_t>{4300, 4200, 4100}));
    // Covers the user's preferences file as well, which the helper leaves to the uninstaller
    // itself.
    EXPECT_FALSE(anyLayoutPathLeft());
    EXPECT_EQ(test::readFile(bystander), "keep");
    ASSERT_EQ(ui.notices.size(), 1u);
    EXPECT_EQ(ui.notices[0], "Tablet Driver Removed!!");
    EXPECT_EQ(ui.closes[0], std::chrono::seconds(10));

    // Again, with everything gone already: still a success.
    const auto second = run();
    // The paths are now reported as absent. Absent has to count as ok, or the fake helper would
    // answer Failed and the outcome would be Partial.
    EXPECT_EQ(second.outcome, Outcome::Removed);
    ASSERT_EQ(ui.notices.size(), 2u);
    EXPECT_EQ(ui.notices[1], "Tablet Driver Removed!!");
}

TEST_F(Tabsweep, AnyFailedStepIsReportedAsPartial) {
    // One broken step: arrange breaks it on a fresh installation, and failure is the text that
    // both the notice and the log must contain.
    struct Case {
        const char* what;
        std::function<void(Tabsweep&)> arrange;
        const char* failure;
    };
    const Case cases[] = {
        {"the unit does not stop", [](Tabsweep& t) { t.system.unitStops = false; },
         "stopping the service unit: Failed to connect to bus"},
        {"a process does not end",
         [](Tabsweep& t) {
             t.system.processesEnd = false;
             t.runningProcess(4100, place("/Library/StylorantService/StylorantService"));
         },
         "StylorantService did not end"},
        {"the helper cannot remove a path",
         [](Tabsweep& t) {
             // Three of the four lines are no failure. The third has to be split into path and
             // reason and come out as "removing /c/StylorantService: Device or resource busy".
             t.system.forcedReport =
                 "removed /a\nabsent /b\nfailed /c/StylorantService: Device or resource busy\n"
                 "removed /d\n";
         },
         "removing /c/StylorantService: Device or resource busy"},
        {"the helper says nothing we can read",
         [](Tabsweep& t) { t.system.forcedReport = "Segmentation fault\n"; },
         "the helper did not run"},
        {"the user's file cannot be removed",
         [](Tabsweep&) {
             const fs::path user = place(
                 "~/Library/Preferences/"
                 "Stylorant.Service.{688B8484-2431-4722-A794-19F553CBCEB1}.plist");
             // The file has to go first, since a folder cannot be created below a file. The folder
             // is left standing after the run, so a case added behind this one would find it where
             // SetUp() wants to write the file.
             fs::remove(user);
             fs::create_directories(user / "x");
         },
         "a folder stands where a file belongs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters. The process that outlives its case must be gone before the next one,
        // and the fakes are reset before arrange, which sets its switches on them.
        fs::remove_all(SystemPaths::systemPath("/proc"));
        system = FakeSystem();
        ui = ScriptedUi();
        SetUp();
        c.arrange(*this);
        test::WarningCapture warnings;
        // A short grace, as one case has a process that does not end.
        const auto result = run(std::chrono::milliseconds(200));
        EXPECT_EQ(result.outcome, Outcome::Partial);
        ASSERT_EQ(ui.notices.size(), 1u);
        EXPECT_NE(ui.notices[0], "Tablet Driver Removed!!");
        EXPECT_TRUE(ui.notices[0].contains(QString::fromUtf8(c.failure)))
            << ui.notices[0].toStdString();
        EXPECT_EQ(ui.closes[0], std::chrono::seconds(0)) << "a failure waits to be read";
        EXPECT_TRUE(warnings.contains(c.failure));
    }
}

TEST_F(Tabsweep, TheHelperTakesNoPathsAndNeverFollowsALink) {
    // Read after the fixture has set SX_SYSTEM_ROOT, so the real helper started below works on the
    // temporary root.
    const auto env = QProcessEnvironment::systemEnvironment();
    auto helper = [&](const QStringList& args, QString* out = nullptr) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(TABSWEEP_HELPER_PATH, args);
        EXPECT_TRUE(p.waitForFinished(10000));
        if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitCode();
    };
    // No command, a path after the command, a path alone and an unknown command: all end with
    // status 2, apart from the 1 of a removal that failed.
    for (const QStringList& args : {QStringList{}, QStringList{"remove", "/etc"},
                                    QStringList{"/etc/passwd"}, QStringList{"remove-all"}})
        EXPECT_EQ(helper(args), 2) << args.join(' ').toStdString();
    EXPECT_TRUE(allLayoutPathsLeft());

    // The service's folder is a link to a folder outside the layout.
    const fs::path folder = place("/Library/StylorantService");
    const fs::path outside = root / "elsewhere";
    fs::create_directories(outside);
    test::writeFile(outside / "precious", "keep");
    fs::remove_all(folder);
    fs::create_directory_symlink(outside, folder);

    // The settings program's folder belongs to another user: not the
    // installer's, so it stays.
    const fs::path foreign = place("/Applications/StylorantSetting");
    // Changing the owner takes root. Run as another user, the test leaves the folder as it is, and
    // the helper is then expected to remove it like the rest.
    const bool canGiveAway = ::geteuid() == 0 && ::chown(foreign.c_str(), 65534, 65534) == 0;

    QString out;
    // Refusing the link (and the stranger's folder) is a failure it reports.
    EXPECT_EQ(helper({"remove"}, &out), 1);
    // The link stays, refused, and nothing behind it is touched.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder)));
    EXPECT_EQ(test::readFile(outside / "precious"), "keep");
    EXPECT_EQ(test::readFile(bystander), "keep");
    EXPECT_EQ(fs::exists(foreign), canGiveAway);
    // It went through the system paths only; the user's file is the user's to remove.
    const auto report = parseRemovalReport(out.toStdString());
    ASSERT_TRUE(report);
    // Refused paths are listed too. With the link alone refused, three of the four lines must say
    // Removed; with the foreign folder as well, two.
    EXPECT_EQ(report->size(), 4u);
    for (const auto& line : *report) {
        SCOPED_TRACE(line.path.string());
        if (line.path == folder)
            EXPECT_EQ(line.reason, "it is a link");
        else if (line.path == foreign && canGiveAway)
            EXPECT_EQ(line.reason, "it is not the installer's");
        else
            EXPECT_EQ(line.outcome, RemovalLine::Outcome::Removed);
    }
    EXPECT_TRUE(fs::exists(place(
        "~/Library/Preferences/Stylorant.Service.{688B8484-2431-4722-A794-19F553CBCEB1}.plist")));
}

TEST(TabsweepReport, LinesReadBackAndStrangersAreRefused) {
    const std::vector<RemovalLine> lines = {
        {RemovalLine::Outcome::Removed, "/x/a b", ""},
        {RemovalLine::Outcome::Absent, "/y", ""},
        {RemovalLine::Outcome::Failed, "/z", "Permission denied"},
    };
    // Written and read back, the lines must be equal to the originals, including the path with a
    // space in it.
    std::string text;
    for (const auto& l : lines) text += formatRemovalLine(l) + "\n";
    EXPECT_EQ(parseRemovalReport(text), lines);
    // In turn: an unknown word, a path that is not absolute, a failure without a reason, and a
    // word without a path.
    for (const char* bad : {"deleted /x\n", "removed x\n", "failed /x\n", "removed\n"})
        EXPECT_FALSE(parseRemovalReport(bad)) << bad;
    EXPECT_FALSE(parseRemovalReport(std::string(kMaxReportBytes + 1, 'x')));
}

}  // namespace
}  // namespace sx
