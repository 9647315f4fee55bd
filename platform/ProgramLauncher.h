#pragma once
// Starting other programs on the user's behalf: a program by its path, an
// address in the user's browser, the user's default application for a kind of
// content.
//
// Rules:
// - No shell, ever: a program starts with a fixed path and an argument list,
//   and an address or content type travels as one argument of a fixed
//   opener, so nothing in it is interpreted.
// - What to start is checked by the caller (it knows where the request came
//   from); the launcher checks only what it must to start anything.
// - Starting is fire and forget: the started program is not waited for and
//   outlives us. A start that fails is reported (a warning) and returned;
//   a default application looked up in the background reports its failure
//   when the lookup ends.
// - Main thread only.

#include <QObject>

#include <string>
#include <vector>

namespace sx {

// Why `path` cannot be started as a program, or the empty string when it
// can: it must be absolute and name, links followed, a regular file that we
// may execute.
std::string programRefusal(const std::string& path);

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;

    // Starts `program` (an absolute path) with `arguments`, detached.
    [[nodiscard]] virtual bool startProgram(const std::string& program,
                                            const std::vector<std::string>& arguments) = 0;
    // Opens `url` with the desktop's opener (the browser for http and https).
    [[nodiscard]] virtual bool openUrl(const std::string& url) = 0;
    // Starts the default application for a content (MIME) type, with no file.
    [[nodiscard]] virtual bool openDefaultApplication(const std::string& contentType) = 0;
};

// The desktop's own openers: xdg-open for addresses when installed, else
// "gio open"; the default application of a content type is asked of
// "gio mime" in the background and started with "gio launch".
class DesktopProgramLauncher final : public QObject, public ProgramLauncher {
    Q_OBJECT
public:
    explicit DesktopProgramLauncher(QObject* parent = nullptr);

    bool startProgram(const std::string& program,
                      const std::vector<std::string>& arguments) override;
    bool openUrl(const std::string& url) override;
    bool openDefaultApplication(const std::string& contentType) override;
};

}  // namespace sx
