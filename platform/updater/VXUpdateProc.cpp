/*
 * Runs one update check on a worker thread: feed, signature, package download, verification, then
 * storage under a fixed name in the save folder. setProductID must come before updateWithDelegate,
 * which starts the worker; the result is kept under mutex_ and a verified package is announced to
 * the delegate on the main thread. From then on the window can be shown and the package installed,
 * which verifies it again. Queued calls hold only a weak reference to Link, so stop can cut them
 * off while they wait.
 */
#include "platform/updater/VXUpdateProc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <span>

#include "platform/AtomicFile.h"
#include "platform/MainLoop.h"
#include "platform/updater/UpdateFeed.h"

namespace sx {

// What queued callbacks reach: the delegate, while the updater lives.
struct VXUpdateProc::Link {
    // Guards the two fields below, which the main thread, the worker's owner and queued callbacks
    // may touch at different times.
    std::mutex mutex;
    VXUpdateProcDelegate* delegate = nullptr;  // not owned; see the header
    // Goes false in stop and is not set again, so a stopped updater cannot be started.
    bool alive = true;
};

namespace {

// Guards both the shared updater and the configuration it will be made from.
std::mutex sharedMutex;
std::shared_ptr<VXUpdateProc> sharedProc;
std::optional<UpdaterConfiguration> sharedConfiguration;

const char* stateName(VXUpdateProc::State state) {
    switch (state) {
        case VXUpdateProc::State::Idle:
            return "idle";
        case VXUpdateProc::State::Checking:
            return "checking";
        case VXUpdateProc::State::Ready:
            return "ready";
        case VXUpdateProc::State::UpToDate:
            return "up to date";
        case VXUpdateProc::State::Failed:
            return "failed";
        case VXUpdateProc::State::Cancelled:
            return "cancelled";
    }
    return "?";
}

// Removes `name` from the folder; a missing file is what we wanted.
void removeIn(int folderFd, const std::string& name) {
    if (unlinkat(folderFd, name.c_str(), 0) != 0 && errno != ENOENT)
        qWarning("updater: cannot remove %s: %s", name.c_str(), std::strerror(errno));
}

// write may take only part of a block: of 10000 bytes it might accept 4096, and the loop goes on
// with the remaining 5904. A signal before any byte is written means a retry, and a result of 0
// counts as failure so that the loop cannot spin.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Each argument stays one argument, even with spaces in it, because no shell splits the list.
bool startDetached(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const auto& argument : arguments) list << QString::fromStdString(argument);
    return QProcess::startDetached(QString::fromStdString(program), list);
}

}  // namespace

VXUpdateProc::VXUpdateProc(UpdaterConfiguration configuration)
    : configuration_(std::move(configuration)), link_(std::make_shared<Link>()) {}

VXUpdateProc::~VXUpdateProc() {
    // The worker uses `this`, so it has to be joined before the members go.
    stop();
}

// The configuration is read only when the object is created; a change made later counts after the
// next release.
std::shared_ptr<VXUpdateProc> VXUpdateProc::getSharedVXUpdateProc() {
    std::lock_guard lock(sharedMutex);
    if (!sharedProc)
        sharedProc = std::make_shared<VXUpdateProc>(
            sharedConfiguration ? *sharedConfiguration : builtInUpdaterConfiguration());
    return sharedProc;
}

void VXUpdateProc::releaseSharedVXUpdateProc() {
    std::shared_ptr<VXUpdateProc> proc;
    {
        std::lock_guard lock(sharedMutex);
        // The pointer is taken out under the lock but stopped outside it, so waiting for the
        // worker does not block other users of the shared updater.
        proc.swap(sharedProc);
    }
    if (proc) proc->stop();
}

void VXUpdateProc::setSharedConfigurationForTesting(
    std::optional<UpdaterConfiguration> configuration) {
    std::lock_guard lock(sharedMutex);
    sharedConfiguration = std::move(configuration);
}

// The order matters: the cancel flag goes up first so that a running transfer ends soon, then the
// link is cut so that queued callbacks find no delegate, and only then is the worker joined.
// mutex_ must not be held here, since the worker takes it to record its final state.
void VXUpdateProc::stop() {
    cancel_ = true;
    {
        std::lock_guard lock(link_->mutex);
        link_->alive = false;
        link_->delegate = nullptr;
    }
    // A thread cannot join itself, so a call from the worker skips the wait.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
    if (window_) {
        if (isMainThread()) {
            // Closing through the window would answer Cancel to nobody.
            window_->hide();
            // deleteLater waits for the event loop, so this may run while the window is still
            // handling an event of its own.
            window_->deleteLater();
        } else {
            qWarning("updater: stopped off the main thread; the update window stays open");
        }
    }
}

void VXUpdateProc::setProductID(const std::string& productID, const std::string& productVersion,
                                const std::string& productSaveDirectory) {
    if (!isProductIdentifier(productID) || !isVersionDigits(productVersion) ||
        !std::filesystem::path(productSaveDirectory).is_absolute()) {
        qWarning(
            "updater: product \"%s\" version \"%s\" folder \"%s\" refused: an identifier, "
            "version digits and an absolute folder are needed",
            productID.c_str(), productVersion.c_str(), productSaveDirectory.c_str());
        return;
    }
    std::lock_guard lock(mutex_);
    // The worker copies these values when it starts; a later change would make them disagree with
    // the check under way.
    if (started_) {
        qWarning("updater: the product cannot change once a check has started; %s %s ignored",
                 productID.c_str(), productVersion.c_str());
        return;
    }
    productID_ = productID;
    productVersion_ = productVersion;
    saveFolder_ = productSaveDirectory;
}

void VXUpdateProc::updateWithDelegate(VXUpdateProcDelegate* delegate) {
    std::lock_guard lock(mutex_);
    // Nothing here clears started_ when a check ends, so one object makes one check, whatever its
    // outcome.
    if (started_) {
        qWarning("updater: a check has already been started (%s); this start is ignored",
                 stateName(state_));
        return;
    }
    if (productID_.empty()) {
        qWarning("updater: no product is set; the check is not started");
        return;
    }
    {
        // The link's mutex is taken inside mutex_; code that needs both must keep this order. A
        // null delegate is accepted: the check still runs, but its report is dropped with a log
        // line.
        std::lock_guard linkLock(link_->mutex);
        if (!link_->alive) {
            qWarning("updater: released; the check is not started");
            return;
        }
        link_->delegate = delegate;
    }
    // The state is set and the thread stored under mutex_, which check takes first, so the worker
    // goes no further until this method is done.
    started_ = true;
    state_ = State::Checking;
    worker_ = std::thread([this] { check(); });
}

VXUpdateProc::State VXUpdateProc::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::string VXUpdateProc::verifiedPackagePath() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Ready ? packagePath_ : std::string();
}

// Queues `call` for the main thread. The delegate is looked up when the call runs, not when it is
// queued, so a stop in between drops it. `what` is kept as a bare pointer and must outlive the
// queue; the callers pass string literals.
void VXUpdateProc::deliver(std::weak_ptr<Link> link, const char* what,
                           std::function<void(VXUpdateProcDelegate&)> call) {
    runOnMain([weak = std::move(link), what, call = std::move(call)] {
        VXUpdateProcDelegate* delegate = nullptr;
        if (const auto link = weak.lock()) {
            std::lock_guard lock(link->mutex);
            if (link->alive) delegate = link->delegate;
        }
        if (!delegate) {
            qInfo("updater: %s not delivered: the updater was released or has no delegate", what);
            return;
        }
        // Called without the lock: the delegate may release the updater.
        call(*delegate);
    });
}

// Ends a check without a usable package. It takes over folderFd and closes it; -1 means that the
// folder was not opened. The state is published last, after the stored files have been removed.
// The delegate hears nothing of these endings; state() shows them.
VXUpdateProc::State VXUpdateProc::finish(int folderFd, State state, const std::string& why) {
    if (state == State::Failed) {
        qWarning("updater: %s; nothing is installed", why.c_str());
    } else if (!why.empty()) {
        qInfo("updater: %s", why.c_str());
    }
    // An earlier run's package must not stay around to be installed later.
    if (folderFd >= 0) {
        removeIn(folderFd, kPackageFileName);
        removeIn(folderFd, kSignatureFileName);
        close(folderFd);
    }
    std::lock_guard lock(mutex_);
    state_ = state;
    return state;
}

void VXUpdateProc::check() {
    std::string productID, productVersion, folder;
    {
        // Copies are taken so that the lock is not held during the downloads.
        std::lock_guard lock(mutex_);
        productID = productID_;
        productVersion = productVersion_;
        folder = saveFolder_;
    }
    const auto& feedURL = configuration_.feedURL;
    if (!isAllowedUpdateURL(feedURL, configuration_.allowLoopbackHttp)) {
        finish(-1, State::Failed,
               "the feed address " + updateURLForLog(feedURL) + " is refused: only https is used");
        return;
    }
    // The folder is opened once and the files are created, renamed and removed relative to this
    // descriptor, so they stay in the same folder even if its path is changed meanwhile. A
    // symbolic link as the last path component is refused.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        finish(-1, State::Failed,
               "cannot open the save folder " + folder + ": " + std::strerror(errno));
        return;
    }
    const auto cancelled = [&] { return cancel_.load(); };

    // The feed.
    std::string feedText;
    auto fetched = updateHttpGet(feedURL, kMaxUpdateFeedBytes, configuration_.feedLimits, cancel_,
                                 [&](const char* data, size_t size) {
                                     feedText.append(data, size);
                                     return true;
                                 });
    // Cancellation is tested before `ok` after each download, because a cancelled transfer is also
    // not ok and would otherwise be recorded as Failed.
    if (cancelled()) return void(finish(folderFd, State::Cancelled, "the check was cancelled"));
    if (!fetched.ok) return void(finish(folderFd, State::Failed, "the feed: " + fetched.error));
    std::string why;
    const auto feed = decodeUpdateFeed(
        std::span(reinterpret_cast<const uint8_t*>(feedText.data()), feedText.size()),
        configuration_.allowLoopbackHttp, &why);
    if (!feed)
        return void(finish(folderFd, State::Failed,
                           "the feed from " + updateURLForLog(feedURL) + " is refused: " + why));
    if (feed->productID != productID)
        return void(finish(folderFd, State::Failed,
                           "the feed describes " + feed->productID + ", not " + productID));
    // A feed without a newer version is a normal ending, but finish still removes a package left
    // from an earlier run.
    if (!isNewerVersion(feed->version, productVersion))
        return void(finish(
            folderFd, State::UpToDate,
            "version " + productVersion + " is current (the feed offers " + feed->version + ")"));

    // The signature, small enough to hold in memory.
    std::string signatureBytes;
    // The bound is the exact signature size of 64 bytes: a body of 65 fails as too long in the
    // download, while one of 63 gets through and is refused by decodeUpdateSignature below.
    fetched = updateHttpGet(feed->signatureURL, kUpdateSignatureBytes, configuration_.feedLimits,
                            cancel_, [&](const char* data, size_t size) {
                                signatureBytes.append(data, size);
                                return true;
                            });
    if (cancelled()) return void(finish(folderFd, State::Cancelled, "the check was cancelled"));
    if (!fetched.ok)
        return void(finish(folderFd, State::Failed, "the signature: " + fetched.error));
    const auto signature = decodeUpdateSignature(
        std::span(reinterpret_cast<const uint8_t*>(signatureBytes.data()), signatureBytes.size()));
    if (!signature)
        return void(finish(folderFd, State::Failed,
                           "the signature is " + std::to_string(signatureBytes.size()) +
                               " bytes long, not " + std::to_string(kUpdateSignatureBytes)));

    // The package, into a temporary file that only a verified download leaves.
    const std::string temporary = "." + std::string(kPackageFileName) + "." +
                                  std::to_string(QRandomGenerator::system()->generate64()) +
                                  ".part";
    // O_EXCL makes an existing file of that name an error instead of reusing it. Reading is needed
    // as well as writing, because verification maps this same descriptor.
    const int fd = openat(folderFd, temporary.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return void(
            finish(folderFd, State::Failed,
                   "cannot create the package file in " + folder + ": " + std::strerror(errno)));
    uint64_t received = 0;
    // The feed's packageSize is the bound, so a longer body stops the transfer. A shorter one can
    // still end as ok, which is why `received` is compared afterwards: with packageSize 1000, a
    // body of 999 bytes fails there.
    fetched = updateHttpGet(feed->packageURL, feed->packageSize, configuration_.packageLimits,
                            cancel_, [&](const char* data, size_t size) {
                                received += size;
                                return writeAll(fd, data, size);
                            });
    // Must run before finish, which closes the folder descriptor that the removal needs.
    const auto dropTemporary = [&] {
        close(fd);
        removeIn(folderFd, temporary);
    };
    if (cancelled()) {
        dropTemporary();
        return void(finish(folderFd, State::Cancelled, "the check was cancelled"));
    }
    if (!fetched.ok) {
        dropTemporary();
        return void(finish(folderFd, State::Failed,
                           "the package: " + fetched.error +
                               (fetched.tooLong ? " (more than the feed's packageSize)" : "")));
    }
    if (received != feed->packageSize) {
        dropTemporary();
        return void(finish(folderFd, State::Failed,
                           "the package is short: " + std::to_string(received) + " of " +
                               std::to_string(feed->packageSize) + " bytes"));
    }
    // The data is flushed before the rename, so that the final name does not appear on disk ahead
    // of the contents after a crash.
    if (fsync(fd) != 0) {
        // The reason is saved first because closing and removing the file may overwrite errno.
        const std::string reason = std::strerror(errno);
        dropTemporary();
        return void(finish(folderFd, State::Failed, "cannot store the package: " + reason));
    }
    // Verification reads through the descriptor that was written, not by looking the temporary
    // name up again.
    if (!verifyUpdateFileSignature(fd, *signature, configuration_.publicKey, &why)) {
        dropTemporary();
        return void(finish(folderFd, State::Failed, "the package is refused: " + why));
    }
    // From here on dropTemporary must not be used, as it would close fd a second time; later
    // failures remove the file directly.
    close(fd);

    // Verified: the signature goes beside it, then the package takes its name.
    Error error;
    if (!writeFileAtomicallyAt(folderFd, kSignatureFileName, std::span(*signature), &error, 0600,
                               std::filesystem::path(folder) / kSignatureFileName)) {
        removeIn(folderFd, temporary);
        return void(finish(folderFd, State::Failed,
                           "cannot store the signature: " + error.failureReason()));
    }
    // The rename replaces an earlier package in one step, and the fsync of the folder makes the
    // new name durable. If only the fsync fails, the temporary name is already gone, which
    // removeIn accepts, and finish removes the package under its final name.
    if (renameat(folderFd, temporary.c_str(), folderFd, kPackageFileName) != 0 ||
        fsync(folderFd) != 0) {
        const std::string reason = std::strerror(errno);
        removeIn(folderFd, temporary);
        return void(finish(folderFd, State::Failed, "cannot store the package: " + reason));
    }
    // Success does not go through finish, which would delete the new package, so the folder is
    // closed here.
    close(folderFd);

    const std::string path = (std::filesystem::path(folder) / kPackageFileName).string();
    qInfo("updater: version %s verified and stored in %s", feed->version.c_str(), folder.c_str());
    // Ready and the queued report go together under the lock, so that whoever
    // sees Ready knows the report is on its way, and the delegate, hearing it,
    // finds the updater Ready for its window.
    std::lock_guard lock(mutex_);
    feedVersion_ = feed->version;
    packagePath_ = path;
    signature_ = *signature;
    state_ = State::Ready;
    deliver(link_, "UpdateFileReady",
            [path](VXUpdateProcDelegate& delegate) { delegate.UpdateFileReady(path); });
}

void VXUpdateProc::showDefaultUpdateWindowWithProductName(const std::string& productName) {
    Q_ASSERT(isMainThread());
    std::string version;
    {
        // Only the version is copied under the lock; the window is built after it is released.
        std::lock_guard lock(mutex_);
        if (state_ != State::Ready) {
            qWarning("updater: no verified update to offer (%s); the update window is not shown",
                     stateName(state_));
            return;
        }
        version = feedVersion_;
    }
    // A second call brings the open window forward; the product name passed with it is not used.
    if (window_) {
        window_->raise();
        window_->activateWindow();
        return;
    }
    // The window owns itself (it deletes itself on closing); window_ only
    // watches it.
    window_ =
        new UpdateWindow(productName, version, [link = std::weak_ptr<Link>(link_)](bool update) {
            // The callback holds the weak link and not `this`, so a window that outlives the
            // updater answers to nobody instead of reaching a destroyed object.
            if (update) {
                deliver(link, "windowClosedUpdateAction", [](VXUpdateProcDelegate& delegate) {
                    delegate.windowClosedUpdateAction();
                });
            } else {
                deliver(link, "windowClosedCancelAction", [](VXUpdateProcDelegate& delegate) {
                    delegate.windowClosedCancelAction();
                });
            }
        });
    window_->show();
    window_->raise();
}

bool VXUpdateProc::installVerifiedPackage(Error* error) {
    // Logs the reason, fills in `error` and gives false. It does not take mutex_, so it can be
    // called below while the lock is held.
    const auto refuse = [&](const std::string& why) {
        qWarning("updater: the package is not installed: %s", why.c_str());
        setError(error, Error(kErrorDomain, 1, why));
        return false;
    };
    std::string path;
    UpdateSignature signature;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Ready)
            return refuse(std::string("no verified package (") + stateName(state_) + ")");
        path = packagePath_;
        signature = signature_;
    }
    // The file may have changed since it verified; only what verifies now goes.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return refuse("cannot open " + path + ": " + std::strerror(errno));
    std::string why;
    // The signature comes from memory, as kept by check, so a change to the signature file in the
    // folder has no effect here.
    const bool good = verifyUpdateFileSignature(fd, signature, configuration_.publicKey, &why);
    close(fd);
    if (!good) return refuse(path + ": " + why);

    // The path is absolute because setProductID insists on an absolute folder; the leading slash
    // makes apt-get read it as a local file and not as a package name. -y answers its questions,
    // as nobody is there to do so.
    const std::vector<std::string> arguments{"/usr/bin/apt-get", "install", "-y", path};
    const bool started = configuration_.startInstaller
                             ? configuration_.startInstaller(kInstallerProgram, arguments)
                             : startDetached(kInstallerProgram, arguments);
    // True means only that the installer process was started; its outcome is not waited for.
    if (!started) return refuse(std::string("cannot start ") + kInstallerProgram);
    qInfo("updater: the installer was started for %s", path.c_str());
    return true;
}

}  // namespace sx
