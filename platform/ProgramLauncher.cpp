#include "platform/ProgramLauncher.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace sx {
namespace {

QStringList toQt(const std::vector<std::string>& list) {
    QStringList out;
    for (const std::string& s : list) out << QString::fromStdString(s);
    return out;
}

bool startDetached(const QString& program, const QStringList& arguments, const char* what) {
    if (program.isEmpty()) {
        qWarning("Cannot open %s: no opener program is installed", what);
        return false;
    }
    if (QProcess::startDetached(program, arguments)) return true;
    qWarning("Cannot open %s: %s did not start", what, qPrintable(program));
    return false;
}

}  // namespace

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

DesktopProgramLauncher::DesktopProgramLauncher(QObject* parent) : QObject(parent) {}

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
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    query->setProcessEnvironment(env);
    const QString type = QString::fromStdString(contentType);
    connect(query, &QProcess::finished, this, [query, gio, type](int code, QProcess::ExitStatus) {
        query->deleteLater();
        // "Default application for “type”: name.desktop"
        static const QRegularExpression line(QStringLiteral("^Default application[^:]*: (\\S+)$"),
                                             QRegularExpression::MultilineOption);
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
        if (error != QProcess::FailedToStart) return;
        query->deleteLater();
        qWarning("No default application for %s: the lookup did not start", qPrintable(type));
    });
    query->start(gio, {QStringLiteral("mime"), type});
    return true;
}

}  // namespace sx
