/*
 * Starts programs through QProcess, either detached or as a child that is watched until it
 * answers. Addresses go to xdg-open or, without it, to gio. The watched variants,
 * openUrlWithCompletion and openDefaultApplication, make a QProcess owned by the launcher, connect
 * its signals before starting it and return at once; the handlers then log, answer and delete the
 * process. The launcher's destructor ends those still running.
 */
#include "platform/ProgramLauncher.h"

#include "platform/MainLoop.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace sx {
namespace {

QStringList toQt(const std::vector<std::string>& list) {
    QStringList out;
    for (const std::string& s : list) out << QString::fromStdString(s);
    return out;
}

// An empty program is what findExecutable returns when nothing was found, so callers can pass its
// result on untested. Both failures are logged here, with `what` used for the message only.
bool startDetached(const QString& program, const QStringList& arguments, const char* what) {
    if (program.isEmpty()) {
        qWarning("Cannot open %s: no opener program is installed", what);
        return false;
    }
    if (QProcess::startDetached(program, arguments)) return true;
    qWarning("Cannot open %s: %s did not start", what, qPrintable(program));
    return false;
}

// The desktop's opener for addresses and files: xdg-open, else "gio open".
// False when neither is installed.
bool findOpener(QString* program, QStringList* arguments) {
    *program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // Leaves the arguments empty, as xdg-open takes the address directly. For gio the word "open"
    // is put in first, so the caller must append the address afterwards.
    if (!program->isEmpty()) return true;
    *program = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (program->isEmpty()) return false;
    *arguments << QStringLiteral("open");
    return true;
}

// What an opener's exit status says, for the log (xdg-open's meanings;
// gio answers 1 or 2 for anything it could not open).
std::string openerFailure(int code) {
    switch (code) {
        case 1:
        case 2:
            return "the opener could not open it (status " + std::to_string(code) + ")";
        case 3:
            return "no program for it is installed (the opener's status 3)";
        case 4:
            return "the program for it failed to start (the opener's status 4)";
        default:
            return "the opener ended with status " + std::to_string(code);
    }
}

}  // namespace

// The fallback for launchers without a watch of their own. The answer is known at once but is
// still handed over through runLater, so that `done` does not run inside this call; an empty
// `done` is allowed.
void ProgramLauncher::openUrlWithCompletion(const std::string& url, LaunchCompletion done) {
    LaunchOutcome outcome;
    outcome.opened = openUrl(url);
    if (!outcome.opened) outcome.why = "the opener did not take it";
    runLater([done = std::move(done), outcome] {
        if (done) done(outcome);
    });
}

// The tests run from the cheapest to the most specific, and the first that fails gives the reason.
// The file type is tested before access because a folder with search permission passes X_OK as
// well.
std::string programRefusal(const std::string& path) {
    if (path.empty()) return "no path is set";
    if (path.front() != '/') return "the path is not absolute";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::string("it cannot be found: ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (::access(path.c_str(), X_OK) != 0) return "it is not executable";
    return {};
}

DesktopProgramLauncher::DesktopProgramLauncher(QObject* parent, int openerAnswerMs)
    : QObject(parent), openerAnswerMs_(openerAnswerMs) {}

DesktopProgramLauncher::~DesktopProgramLauncher() {
    // An opener that waits for the program it started (xdg-open without a
    // desktop does) is its parent, not the program: the program runs on.
    for (QProcess* opener : findChildren<QProcess*>()) {
        // Disconnected before the kill, because waitForFinished can emit finished, and the
        // handlers must not run while the launcher is being destroyed.
        opener->disconnect(this);
        // A process that has ended may still be a child here, waiting for its deleteLater; QObject
        // deletes it with the other children.
        if (opener->state() == QProcess::NotRunning) continue;
        opener->kill();
        // Lets the killed process be collected before its QProcess is deleted; each one can hold
        // up the destructor for at most a second.
        opener->waitForFinished(1000);
    }
}

bool DesktopProgramLauncher::startProgram(const std::string& program,
                                          const std::vector<std::string>& arguments) {
    if (QProcess::startDetached(QString::fromStdString(program), toQt(arguments))) return true;
    qWarning("Program %s did not start", program.c_str());
    return false;
}

bool DesktopProgramLauncher::openUrl(const std::string& url) {
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty())
        return startDetached(xdgOpen, {QString::fromStdString(url)}, "an address");
    return startDetached(QStandardPaths::findExecutable(QStringLiteral("gio")),
                         {QStringLiteral("open"), QString::fromStdString(url)}, "an address");
}

void DesktopProgramLauncher::openUrlWithCompletion(const std::string& url, LaunchCompletion done) {
    // Answers once: the opener's end, its failure to start, or the answer
    // time running out, whichever comes first.
    auto pending = std::make_shared<LaunchCompletion>(std::move(done));
    // The handlers and the timer share one completion through `pending`. It is emptied before it
    // is called, so a second answer finds nothing, even one that arrives while the completion is
    // running. If the opener ends with status 3 after the answer time, that is logged, but the
    // caller keeps the earlier answer.
    auto answer = [pending](LaunchOutcome outcome) {
        if (!*pending) return;
        const LaunchCompletion done = std::exchange(*pending, {});
        done(outcome);
    };
    QString program;
    QStringList arguments;
    if (!findOpener(&program, &arguments)) {
        qWarning("Cannot open an address: no opener program (xdg-open or gio) is installed");
        // Put off to a later turn, so that the caller never gets its answer before this method has
        // returned.
        runLater([answer] { answer({false, "no opener program (xdg-open or gio) is installed"}); });
        return;
    }
    arguments << QString::fromStdString(url);
    auto* opener = new QProcess(this);
    // The opener's complaints go to our log as they are; its output is
    // nobody's. Both stay so for the program it starts.
    opener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    opener->setStandardOutputFile(QProcess::nullDevice());
    connect(opener, &QProcess::errorOccurred, this,
            [opener, answer, program](QProcess::ProcessError error) {
                // Only a failed start is handled here, since QProcess emits no finished after it.
                // A crash emits both signals and is left to the finished handler, which keeps the
                // warning and the deletion from happening twice.
                if (error != QProcess::FailedToStart) return;
                opener->deleteLater();
                qWarning("Cannot open an address: %s did not start", qPrintable(program));
                answer({false, program.toStdString() + " did not start"});
            });
    connect(opener, &QProcess::finished, this,
            [opener, answer, program](int code, QProcess::ExitStatus status) {
                opener->deleteLater();
                if (status == QProcess::NormalExit && code == 0) {
                    answer({true, {}});
                    return;
                }
                // The exit code means something only after a normal exit, so a crash gets its own
                // words instead of a look-up in openerFailure.
                const std::string why = status == QProcess::NormalExit
                                            ? openerFailure(code)
                                            : program.toStdString() + " crashed";
                qWarning("Nothing opened an address: %s", why.c_str());
                answer({false, why});
            });
    // The opener is the timer's context: once it has been deleted the timer does not fire. The
    // process is not ended when the time runs out; it stays a child until it finishes or the
    // launcher goes.
    QTimer::singleShot(openerAnswerMs_, opener, [answer] { answer({true, {}}); });
    opener->start(program, arguments);
}

// Runs "gio mime" for the type, takes the desktop file's name from its output, finds that file and
// starts it with "gio launch". True means only that the lookup was set going; what fails later
// reaches the log, not the caller.
bool DesktopProgramLauncher::openDefaultApplication(const std::string& contentType) {
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty()) {
        qWarning("Cannot open the default application for %s: gio is not installed",
                 contentType.c_str());
        return false;
    }
    // The lookup may take a moment; the service's thread must not wait for it.
    auto* query = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The pattern below matches English text, so the output must not be translated to the user's
    // language.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    query->setProcessEnvironment(env);
    const QString type = QString::fromStdString(contentType);
    connect(query, &QProcess::finished, this, [query, gio, type](int code, QProcess::ExitStatus) {
        query->deleteLater();
        // "Default application for “type”: name.desktop"
        static const QRegularExpression line(QStringLiteral("^Default application[^:]*: (\\S+)$"),
                                             QRegularExpression::MultilineOption);
        // From a line ending in ": player.desktop" the capture is "player.desktop", which locate
        // turns into a full path in one of the applications folders. No match, a nonzero exit code
        // and a file that is not found all leave desktopFile empty and share one warning.
        const auto match = line.match(QString::fromUtf8(query->readAllStandardOutput()));
        const QString desktopFile =
            code == 0 && match.hasMatch()
                ? QStandardPaths::locate(QStandardPaths::ApplicationsLocation, match.captured(1))
                : QString();
        if (desktopFile.isEmpty()) {
            qWarning("No default application for %s", qPrintable(type));
            return;
        }
        startDetached(gio, {QStringLiteral("launch"), desktopFile}, "the default application");
    });
    connect(query, &QProcess::errorOccurred, this, [query, type](QProcess::ProcessError error) {
        // As with the opener, finished does not follow a failed start, so the query has to be
        // deleted here.
        if (error != QProcess::FailedToStart) return;
        query->deleteLater();
        qWarning("No default application for %s: the lookup did not start", qPrintable(type));
    });
    query->start(gio, {QStringLiteral("mime"), type});
    return true;
}

}  // namespace sx
