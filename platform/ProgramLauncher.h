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
// - An address or file handed to the desktop's opener may find no program
//   to take it (no browser, no movie player): openUrlWithCompletion watches
//   the opener and tells its caller, so that the user can be told. The
//   opener answers by ending (0: a program took it; else none did); one
//   still running after the answer time has handed over to a program that
//   runs on (some openers wait for it), and counts as opened.
// - Main thread only; completions run on the main thread, on a later turn
//   of the main loop, exactly once.

#include <QObject>

#include <functional>
#include <string>
#include <vector>

namespace sx {

// Why `path` cannot be started as a program, or the empty string when it
// can: it must be absolute and name, links followed, a regular file that we
// may execute.
std::string programRefusal(const std::string& path);

// What came of handing something to the desktop's opener.
struct LaunchOutcome {
    bool opened = false;
    // Why not, for the log (not for the user's eyes).
    std::string why;
};
using LaunchCompletion = std::function<void(const LaunchOutcome& outcome)>;

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;

    // Starts `program` (an absolute path) with `arguments`, detached.
    [[nodiscard]] virtual bool startProgram(const std::string& program,
                                            const std::vector<std::string>& arguments) = 0;
    // Opens `url` with the desktop's opener (the browser for http and https).
    [[nodiscard]] virtual bool openUrl(const std::string& url) = 0;
    // Opens `url` (an address, or the file:// URL of a file) the same way
    // and says through `done` whether a program took it. Without its own
    // watch a launcher answers what openUrl answered.
    virtual void openUrlWithCompletion(const std::string& url, LaunchCompletion done);
    // Starts the default application for a content (MIME) type, with no file.
    [[nodiscard]] virtual bool openDefaultApplication(const std::string& contentType) = 0;
};

// The desktop's own openers: xdg-open for addresses when installed, else
// "gio open"; the default application of a content type is asked of
// "gio mime" in the background and started with "gio launch".
class DesktopProgramLauncher final : public QObject, public ProgramLauncher {
    Q_OBJECT
public:
    // How long an opener that is still running is given to say that
    // nothing took what it was handed.
    static constexpr int kOpenerAnswerMs = 3000;

    explicit DesktopProgramLauncher(QObject* parent = nullptr,
                                    int openerAnswerMs = kOpenerAnswerMs);
    // Openers still running are ended; what they started runs on.
    ~DesktopProgramLauncher() override;

    bool startProgram(const std::string& program,
                      const std::vector<std::string>& arguments) override;
    bool openUrl(const std::string& url) override;
    void openUrlWithCompletion(const std::string& url, LaunchCompletion done) override;
    bool openDefaultApplication(const std::string& contentType) override;

private:
    int openerAnswerMs_;
};

}  // namespace sx
