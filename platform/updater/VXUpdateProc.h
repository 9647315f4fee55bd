#pragma once
// The program's updater: checks a release feed, downloads a newer package
// with its detached signature into the product's save folder, offers it in a
// small window and hands it to the system's installer.
//
// Order of use, as the program makes it (from a background thread):
// getSharedVXUpdateProc(), setProductID(id, version digits, save folder),
// updateWithDelegate(delegate). The check then runs on a worker thread of
// its own; only when the feed names a version greater than the product's
// and the downloaded package verifies against the release key built into
// the program does the delegate hear UpdateFileReady. A feed that cannot be
// read or is refused, a signature that is missing, malformed or wrong, a
// download that is short or longer than the feed said: nothing is reported
// ready, the package is removed, and a log line says why.
//
// One check per updater: a second updateWithDelegate (also one racing the
// first from another thread) starts nothing and says so in the log. A new
// check needs releaseSharedVXUpdateProc() and a new getSharedVXUpdateProc().
//
// Files: the package is fetched into a temporary file in the save folder and
// renamed to kPackageFileName only after it verified; its signature is kept
// beside it as kSignatureFileName. Both names are the program's; nothing the
// feed says names a file. A failed check removes both.
//
// Threads: every delegate call arrives on the main thread. A callback still
// queued when the updater is released is dropped with a log line. The
// delegate is not owned: it must outlive the updater or release it first.
// The window and releaseSharedVXUpdateProc() belong to the main thread;
// releasing cancels a running check and waits for its thread (transfers
// notice the cancel within about a second).
//
// Installing: installVerifiedPackage() checks the package's signature once
// more and starts, without a shell,
//     /usr/bin/pkexec /usr/bin/apt-get install -y <save folder>/update.deb
// so the system asks for the administrator's consent and apt resolves the
// package's dependencies. Nothing unverified is ever started.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QPointer>

#include "platform/Error.h"
#include "platform/updater/UpdateSignature.h"
#include "platform/updater/UpdateWindow.h"
#include "platform/updater/UpdaterConfiguration.h"
#include "platform/updater/VXUpdateProcDelegate.h"

namespace sx {

class VXUpdateProc {
public:
    enum class State {
        Idle,       // no check started
        Checking,   // the worker runs
        Ready,      // a verified package waits in the save folder
        UpToDate,   // the feed names no newer version
        Failed,     // refused or failed; the log says why
        Cancelled,  // released while checking
    };

    static constexpr const char* kPackageFileName = "update.deb";
    static constexpr const char* kSignatureFileName = "update.deb.sig";
    static constexpr const char* kInstallerProgram = "/usr/bin/pkexec";
    static constexpr const char* kErrorDomain = "VXUpdateProc";

    explicit VXUpdateProc(UpdaterConfiguration configuration);
    // Cancels a running check and waits for its thread.
    ~VXUpdateProc();
    VXUpdateProc(const VXUpdateProc&) = delete;
    VXUpdateProc& operator=(const VXUpdateProc&) = delete;

    // The process's updater, made with the built-in configuration on first
    // use; any thread.
    static std::shared_ptr<VXUpdateProc> getSharedVXUpdateProc();
    // Stops the shared updater (as the destructor does, even while others
    // still hold it) and forgets it. Main thread.
    static void releaseSharedVXUpdateProc();
    // The configuration that later shared updaters are made with; nothing
    // restores the built-in one.
    static void setSharedConfigurationForTesting(std::optional<UpdaterConfiguration> configuration);

    // The product checked for: an identifier, the version as digits (1.2.4
    // as "124") and the absolute folder that downloads go to. Refused, with
    // a log line, when a value is not of its form or a check has started.
    void setProductID(const std::string& productID, const std::string& productVersion,
                      const std::string& productSaveDirectory);
    // Starts the check; see the header's rules. Any thread.
    void updateWithDelegate(VXUpdateProcDelegate* delegate);
    // Shows the update window for the verified package, or raises the one on
    // show; refused with a log line while no package is verified. Main thread.
    void showDefaultUpdateWindowWithProductName(const std::string& productName);
    // Hands the verified package to the system's installer; false, with the
    // reason in `error` and the log, when nothing verified waits, the file no
    // longer verifies, or the installer does not start.
    [[nodiscard]] bool installVerifiedPackage(Error* error = nullptr);

    // Turns Ready only once UpdateFileReady is queued to the main thread.
    State state() const;
    // The verified package's path, empty unless Ready.
    std::string verifiedPackagePath() const;

private:
    struct Link;
    void stop();
    void check();
    State finish(int folderFd, State state, const std::string& why);
    static void deliver(std::weak_ptr<Link> link, const char* what,
                        std::function<void(VXUpdateProcDelegate&)> call);

    const UpdaterConfiguration configuration_;
    std::shared_ptr<Link> link_;
    mutable std::mutex mutex_;
    std::string productID_;
    std::string productVersion_;
    std::string saveFolder_;
    bool started_ = false;
    State state_ = State::Idle;
    std::string feedVersion_;
    std::string packagePath_;
    UpdateSignature signature_{};
    std::atomic<bool> cancel_{false};
    std::thread worker_;
    QPointer<UpdateWindow> window_;
};

}  // namespace sx
