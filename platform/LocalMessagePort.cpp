/*
 * Passes single messages between programs of one user over Unix sockets in the file system, and
 * supplies the binding, connecting and peer checks such sockets need. The sender connects, checks
 * who listens, writes one frame and waits for an acknowledgement. The server accepts from the main
 * loop, admits a peer by its user and its share of connections, collects bytes until one frame is
 * whole, acknowledges it, drops the connection and then calls the handler. Connections live in a
 * table keyed by descriptor; timers, limits on the table and throttled log lines bound what one
 * peer can cost.
 */
#include "platform/LocalMessagePort.h"

#include "platform/Descriptor.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QtGlobal>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/MainLoop.h"
#include "platform/MessageFrame.h"
#include "platform/PrivateFolder.h"
#include "platform/SystemPaths.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

// What the listener answers to each message it took.
const Bytes kAcknowledgement = {'a', 'c', 'k'};

// Logs the failure and fills the caller's error, so that it is seen once
// and handed on.
void report(Error* error, int err, const std::string& what) {
    // With err 0 there is no reason, and what stands alone. Otherwise the log line and the
    // localized description hold what, a colon and the reason, while the Error itself is built
    // from the bare reason; for ENOENT that is "No such file or directory".
    const std::string reason = err ? std::strerror(err) : "";
    const std::string text = reason.empty() ? what : what + ": " + reason;
    qWarning("LocalMessagePort: %s", text.c_str());
    Error e(kLocalMessagePortErrorDomain, err, reason.empty() ? what : reason);
    e.userInfo[Error::kLocalizedDescriptionKey] = text;
    setError(error, std::move(e));
}

// False when the path does not fit with its closing zero byte, which the cleared struct supplies:
// sun_path has 108 bytes on Linux, so 107 are the most. An empty path is refused because a name
// beginning with a zero byte is an abstract socket to Linux, not a file.
bool fillAddress(const fs::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.data(), text.size());
    return true;
}

int newSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// A folder we may keep sockets in: ours, a real folder, and closed to
// everyone else.
bool isPrivateFolder(const fs::path& folder, std::string* why) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder fails the next test instead of
    // being judged by its target.
    if (::lstat(folder.c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = "it is not a folder";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        *why = "it belongs to another user";
        return false;
    }
    // 077 covers every right of group and others: 0700 leaves 0 and passes, 0750 leaves 050 and is
    // refused.
    if ((st.st_mode & 077) != 0) {
        *why = "others may enter it";
        return false;
    }
    return true;
}

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds and stops at 0 for a deadline that has passed; a negative
// number would make poll wait for ever.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd until the deadline: true when they came.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, millisecondsLeft(deadline));
        // poll also wakes for a hang-up or an error on the descriptor; that counts as ready, and
        // the caller's next read or send finds out what happened.
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

std::optional<PeerCredentials> peerCredentials(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    // The kernel records these when the connection is made (for a listener, when it began to
    // listen); they are not something the peer sends. A reply of another length is treated as no
    // answer, which isTrustedPeer() refuses.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) {
        qWarning("LocalMessagePort: the kernel did not name the peer: %s", std::strerror(errno));
        return std::nullopt;
    }
    return PeerCredentials{cred.pid, cred.uid, cred.gid};
}

uint32_t currentUserId() {
    return ::getuid();
}

bool isTrustedPeer(const std::optional<PeerCredentials>& peer, uint32_t selfUid) {
    return peer && peer->uid == selfUid;
}

// The name becomes a file name, so a slash must not pass; a leading dot is refused as well, which
// rules out ".." and hidden files. "editor-1" passes, "a/b" and ".x" do not.
bool isValidLocalMessagePortName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '{' ||
                        c == '}';
        if (!ok) return false;
    }
    return true;
}

fs::path localMessagePortFolder(Error* error) {
    // Only an absolute path counts: an unset, empty or relative value goes straight to the caches
    // folder, and so, after a warning, does a folder that isPrivateFolder() turns down. Processes
    // that see different values here may end up with different folders.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        std::string why;
        if (isPrivateFolder(runtime, &why)) return fs::path(runtime);
        qWarning("LocalMessagePort: not using the runtime folder \"%s\": %s", runtime, why.c_str());
    }
    const fs::path folder = SystemPaths::caches() / "scribbix" / "ports";
    if (const int err = makePrivateFolders(folder); err != 0) {
        report(error, err, "no folder for ports at \"" + folder.string() + "\"");
        return {};
    }
    // Checked and set to 0700 even when it was there before us.
    Error openError;
    if (!PrivateFolder::open(folder, &openError)) {
        report(error, int(openError.code),
               "the ports folder \"" + folder.string() + "\" is not private");
        return {};
    }
    return folder;
}

fs::path localMessagePortPath(std::string_view name, Error* error) {
    if (!isValidLocalMessagePortName(name)) {
        report(error, EINVAL, "refused the port name \"" + std::string(name) + "\"");
        return {};
    }
    const fs::path folder = localMessagePortFolder(error);
    if (folder.empty()) return {};
    fs::path path = folder / (std::string(name) + ".sock");
    // A trial run, so that a path too long for a socket address fails here and not at bind or
    // connect. The longest name takes 64 bytes, ".sock" 5 and the slash 1, which leaves the folder
    // 37 of the 107 usable on Linux.
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        report(error, ENAMETOOLONG, "the port path \"" + path.string() + "\" is too long");
        return {};
    }
    return path;
}

// --- Server ------------------------------------------------------------------

struct LocalMessageServer::Connection {
    // Members are destroyed in reverse order, so the timer and the notifier go before the
    // descriptor the notifier watches.
    Descriptor fd;
    MessageFrameDecoder decoder;
    PeerCredentials peer;
    // Accepted as the server's n-th connection: the smallest is the oldest.
    uint64_t serial = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> deadline;

    Connection(int f, size_t max, PeerCredentials p, uint64_t n)
        : fd(f), decoder(max), peer(p), serial(n) {}
};

namespace {
// Connections taken in one turn of the main loop; the notifier fires again
// for the rest, so a peer connecting in a loop cannot hold the loop here.
constexpr int kAcceptsPerTurn = 32;
// Complaints about peers within this time of the last line about one are
// counted into the next line.
constexpr auto kComplaintInterval = std::chrono::seconds(1);
}  // namespace

int listenAtLocalMessagePath(const fs::path& path, const LocalMessagePortOptions& options,
                             Error* error) {
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        report(error, ENAMETOOLONG, "cannot listen at \"" + path.string() + "\": path too long");
        return -1;
    }
    Descriptor fd(newSocket());
    if (fd.get() < 0) {
        report(error, errno, "no socket for \"" + path.string() + "\"");
        return -1;
    }
    // Two tries: the second after a socket file left behind is removed.
    for (int attempt = 0;; ++attempt) {
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            break;
        const int err = errno;
        // First round: bind fails with EADDRINUSE, the checks below pass and the old file goes.
        // Second round: bind succeeds or its failure is final, so two processes after the same
        // path cannot go on removing each other's files without end.
        if (err != EADDRINUSE || attempt > 0) {
            report(error, err, "cannot listen at \"" + path.string() + "\"");
            return -1;
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
            report(error, EEXIST,
                   "cannot listen at \"" + path.string() + "\": something else is there");
            return -1;
        }
        // Connecting tells a live socket from an abandoned one: success means somebody listens,
        // ECONNREFUSED that only the file is left. Any other error leaves the question open, so
        // the file is kept.
        Descriptor probe(newSocket());
        if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
            0) {
            if (isTrustedPeer(options.credentials(probe.get()), currentUserId())) {
                report(error, EADDRINUSE, "another listener answers at \"" + path.string() + "\"");
                return -1;
            }
            qWarning("LocalMessagePort: the listener at \"%s\" is not this user's; replacing it",
                     path.c_str());
        } else if (errno != ECONNREFUSED) {
            report(error, errno, "cannot reach the socket at \"" + path.string() + "\"");
            return -1;
        } else {
            qWarning("LocalMessagePort: taking over \"%s\", left by a listener that is gone",
                     path.c_str());
        }
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            report(error, errno, "cannot remove the old socket \"" + path.string() + "\"");
            return -1;
        }
    }
    // The folder is private already; the socket itself is too, whatever the
    // umask said.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), 16) != 0 ||
        ::fcntl(fd.get(), F_SETFL, O_NONBLOCK) != 0) {
        report(error, errno, "cannot listen at \"" + path.string() + "\"");
        ::unlink(path.c_str());
        return -1;
    }
    return fd.release();
}

std::unique_ptr<LocalMessageServer> LocalMessageServer::listen(const fs::path& path,
                                                               Handler handler,
                                                               LocalMessagePortOptions options,
                                                               Error* error) {
    assert(isMainThread());
    const int fd = listenAtLocalMessagePath(path, options, error);
    if (fd < 0) return nullptr;
    return std::unique_ptr<LocalMessageServer>(
        new LocalMessageServer(fd, path, std::move(handler), std::move(options)));
}

LocalMessageServer::LocalMessageServer(int fd, fs::path path, Handler handler,
                                       LocalMessagePortOptions options)
    : fd_(fd), path_(std::move(path)), handler_(std::move(handler)), options_(std::move(options)) {
    // Remembered at once, so that the destructor can tell this server's file from one a later
    // listener put at the same path.
    socketInode_ = boundSocketInode(path_);
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { acceptPending(); });
}

LocalMessageServer::~LocalMessageServer() {
    if (complaintsUnlogged_ > 0)
        qWarning("LocalMessagePort: %zu more connections refused or cut short at \"%s\"",
                 complaintsUnlogged_, path_.c_str());
    connections_.clear();
    notifier_.reset();
    removeBoundSocket(path_, socketInode_);
    ::close(fd_);
}

uint64_t boundSocketInode(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void removeBoundSocket(const std::filesystem::path& path, uint64_t inode) {
    struct stat st {};
    // Type and inode must both still match: once another listener has replaced the file, the path
    // is no longer ours to clear. An inode of 0 means boundSocketInode() could not examine the
    // file, so nothing is removed.
    if (inode != 0 && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode)
        ::unlink(path.c_str());
}

void LocalMessageServer::acceptPending() {
    for (int turn = 0; turn < kAcceptsPerTurn; ++turn) {
        // The listening socket does not block, so an empty backlog shows as EAGAIN and ends the
        // turn. Accepted sockets do not inherit that mode on Linux, hence SOCK_NONBLOCK for the
        // new one.
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                qWarning("LocalMessagePort: accepting at \"%s\" failed: %s", path_.c_str(),
                         std::strerror(errno));
            return;
        }
        Descriptor guard(client);
        const auto peer = options_.credentials(client);
        if (!isTrustedPeer(peer, currentUserId())) {
            if (peer)
                qWarning("LocalMessagePort: refused a peer of user %u (process %lld) at \"%s\"",
                         peer->uid, static_cast<long long>(peer->pid), path_.c_str());
            else
                qWarning("LocalMessagePort: refused a peer nobody could name at \"%s\"",
                         path_.c_str());
            continue;
        }
        if (!admit(*peer)) continue;
        auto connection = std::make_unique<Connection>(guard.release(), options_.maxMessageBytes,
                                                       *peer, ++accepted_);
        // The callbacks keep the descriptor's number, not the connection, and readFrom() and
        // drop() look it up again, so a connection already gone is simply not found.
        connection->notifier = std::make_unique<QSocketNotifier>(client, QSocketNotifier::Read);
        QObject::connect(connection->notifier.get(), &QSocketNotifier::activated,
                         [this, client] { readFrom(client); });
        connection->deadline = std::make_unique<QTimer>();
        connection->deadline->setSingleShot(true);
        QObject::connect(connection->deadline.get(), &QTimer::timeout,
                         [this, client] { drop(client, "no whole message in time"); });
        // Started once and not renewed by incoming bytes, so a peer that trickles a message gets
        // no extra time. A limit of 2.5 s becomes 2500 ms.
        connection->deadline->start(
            std::chrono::milliseconds(int64_t(options_.connectionTimeoutSeconds * 1000)));
        connections_[client] = std::move(connection);
    }
}

// Whether a connection of `peer` may be added now; makes room for it when
// the server is full.
bool LocalMessageServer::admit(const PeerCredentials& peer) {
    size_t ofPeer = 0;
    for (const auto& [fd, c] : connections_) ofPeer += c->peer.pid == peer.pid ? 1 : 0;
    // Tested before room is made, so a process at its own limit cannot push out another's
    // connection.
    if (ofPeer >= options_.maxConnectionsPerPeer) {
        complain("refused a connection: process " + std::to_string(peer.pid) + " has " +
                 std::to_string(ofPeer) + " open already");
        return false;
    }
    if (options_.secondsBetweenMessagesOfAPeer > 0 && !quietLongEnough(peer.pid)) {
        complain("refused a connection: process " + std::to_string(peer.pid) +
                 " came back right after its message");
        return false;
    }
    // The empty case lets one connection in even with a limit of 0, and guarantees that the search
    // below has an oldest to find.
    if (connections_.size() < options_.maxConnections || connections_.empty()) return true;
    // Full of other processes' connections: the one open longest has had
    // its time, and a sender behind the crowd must get its turn.
    auto oldest = connections_.begin();
    for (auto it = connections_.begin(); it != connections_.end(); ++it)
        if (it->second->serial < oldest->second->serial) oldest = it;
    complain(std::to_string(connections_.size()) +
             " connections are open; dropping the oldest, of process " +
             std::to_string(oldest->second->peer.pid));
    drop(oldest->first, nullptr);
    return true;
}

// True when no message of the process is on record within the interval. With an interval of 0.5 s
// and a message at 10.0 s, asking at 10.3 finds the entry and says no; at 10.6 the entry is erased
// first and the answer is yes.
bool LocalMessageServer::quietLongEnough(int64_t pid) {
    const auto now = std::chrono::steady_clock::now();
    const auto interval = std::chrono::duration<double>(options_.secondsBetweenMessagesOfAPeer);
    // Forgets the peers whose wait is over, so that the table stays small.
    std::erase_if(lastMessageOf_,
                  [&](const auto& entry) { return now - entry.second >= interval; });
    return lastMessageOf_.find(pid) == lastMessageOf_.end();
}

// Logs at most one line per interval and counts the rest. Complaints at 0.0, 0.4, 0.9 and 1.2 s
// give two lines: the first, and the fourth, which mentions 2 more. Counted ones do not move
// lastComplaint_, so a steady stream still gets a line about every second.
void LocalMessageServer::complain(const std::string& what) {
    const auto now = std::chrono::steady_clock::now();
    if (lastComplaint_ && now - *lastComplaint_ < kComplaintInterval) {
        ++complaintsUnlogged_;
        return;
    }
    if (complaintsUnlogged_ > 0)
        qWarning("LocalMessagePort: %s at \"%s\" (and %zu more refused or cut short before)",
                 what.c_str(), path_.c_str(), complaintsUnlogged_);
    else
        qWarning("LocalMessagePort: %s at \"%s\"", what.c_str(), path_.c_str());
    complaintsUnlogged_ = 0;
    lastComplaint_ = now;
}

// Erasing the entry frees the connection with its notifier and timer, so callers must not use a
// reference to it afterwards. A null why drops it without a complaint, for ends that are normal or
// already complained about. An unknown descriptor is ignored.
void LocalMessageServer::drop(int fd, const char* why) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    if (why) {
        complain("dropped a connection of process " + std::to_string(it->second->peer.pid) + ": " +
                 why + " (" + std::to_string(it->second->decoder.pendingBytes()) +
                 " bytes unread)");
    }
    connections_.erase(it);
}

// Reads until the socket is empty, the peer ends or fails, a frame is refused or a message is
// whole. An unfinished frame stays in the connection's decoder, and the next call goes on from
// there.
void LocalMessageServer::readFrom(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0) {
            drop(fd, std::strerror(errno));
            return;
        }
        if (n == 0) {
            // The peer is done; half a frame from it is a message lost.
            drop(fd,
                 c.decoder.pendingBytes() ? "the peer left in the middle of a message" : nullptr);
            return;
        }
        if (!c.decoder.feed(std::span(buffer, size_t(n)))) {
            complain("refused a message of " + std::to_string(c.decoder.refusedLength()) +
                     " bytes (at most " + std::to_string(options_.maxMessageBytes) + ")");
            drop(fd, nullptr);
            return;
        }
        if (!c.decoder.hasMessage()) continue;
        Bytes message = c.decoder.takeMessage();
        if (options_.secondsBetweenMessagesOfAPeer > 0)
            lastMessageOf_[c.peer.pid] = std::chrono::steady_clock::now();
        // The sender waits for this before it leaves; a message is taken
        // once acknowledged, so the handler's turn comes right after. A
        // sender that gave up waiting has told its user the message was not
        // taken, so it is not.
        const Bytes ack = encodeMessageFrame(kAcknowledgement);
        // The socket does not block, and part of an acknowledgement is worth nothing to the
        // sender, so anything short of the whole frame counts as failure.
        if (::send(fd, ack.data(), ack.size(), MSG_NOSIGNAL) != ssize_t(ack.size())) {
            complain("could not acknowledge a message of " + std::to_string(message.size()) +
                     " bytes of process " + std::to_string(c.peer.pid) +
                     ", so it is dropped: " + std::strerror(errno));
            drop(fd, nullptr);
            return;
        }
        // One message per connection: a sender has said what it came to say,
        // and a peer that goes on is not given more of our time.
        if (c.decoder.hasMessage() || c.decoder.pendingBytes() > 0)
            complain("process " + std::to_string(c.peer.pid) +
                     " sent more than one message; took the first");
        // c dies here, so the message was taken out and the complaint made first. Dropping before
        // the handler runs also leaves no member to touch once it returns.
        drop(fd, nullptr);
        // A copy: the handler may destroy this server.
        if (const Handler handler = handler_) handler(message);
        return;
    }
}

// --- Client ------------------------------------------------------------------

int connectToLocalMessagePath(const fs::path& path, const LocalMessagePortOptions& options,
                              LocalMessageResult* result, Error* error) {
    const auto give = [&](LocalMessageResult r) {
        if (result) *result = r;
        return -1;
    };
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        report(error, ENAMETOOLONG, "cannot reach \"" + path.string() + "\": path too long");
        return give(LocalMessageResult::Failed);
    }
    Descriptor fd(newSocket());
    if (fd.get() < 0) {
        report(error, errno, "no socket to reach \"" + path.string() + "\"");
        return give(LocalMessageResult::Failed);
    }
    // A blocking connect waits for room in the listener's queue, for ever
    // unless told otherwise.
    const auto wait = std::chrono::microseconds(int64_t(options.connectTimeoutSeconds * 1e6));
    const timeval bound{time_t(wait.count() / 1000000), suseconds_t(wait.count() % 1000000)};
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound) != 0) {
        report(error, errno, "cannot bound the wait for \"" + path.string() + "\"");
        return give(LocalMessageResult::Failed);
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int err = errno;
        // With SO_SNDTIMEO set, connect on a Unix socket gives EAGAIN once the time is up; callers
        // get it as ETIMEDOUT.
        if (err == EAGAIN) {
            report(error, ETIMEDOUT,
                   "the listener at \"" + path.string() + "\" took no connection in " +
                       std::to_string(options.connectTimeoutSeconds) + " s");
            return give(LocalMessageResult::Failed);
        }
        if (err == ENOENT || err == ECONNREFUSED) {
            // No file, or a file nobody listens behind. The error is filled but, unlike the other
            // failures, not logged, as report() is not used.
            setError(error, Error(kLocalMessagePortErrorDomain, err, std::strerror(err)));
            return give(LocalMessageResult::NoListener);
        }
        report(error, err, "cannot reach \"" + path.string() + "\"");
        return give(LocalMessageResult::Failed);
    }
    const auto peer = options.credentials(fd.get());
    if (!isTrustedPeer(peer, currentUserId())) {
        report(error, EPERM,
               "not talking to \"" + path.string() + "\": its listener is " +
                   (peer ? "user " + std::to_string(peer->uid) : "nobody the kernel named") +
                   ", not this user");
        return give(LocalMessageResult::Untrusted);
    }
    // Only now, since the connect above had to block for its timeout to apply. From here on
    // callers wait with poll or a notifier.
    if (::fcntl(fd.get(), F_SETFL, O_NONBLOCK) != 0) {
        report(error, errno, "cannot reach \"" + path.string() + "\"");
        return give(LocalMessageResult::Failed);
    }
    // Means no more than connected to a trusted listener at this point; sendLocalMessage() gives
    // its own verdict on the message.
    if (result) *result = LocalMessageResult::Delivered;
    return fd.release();
}

LocalMessageResult sendLocalMessage(const fs::path& path, const Bytes& message,
                                    double timeoutSeconds, LocalMessagePortOptions options,
                                    Error* error) {
    // One deadline for connecting, sending and the acknowledgement together, so it is taken before
    // any of them starts.
    const auto deadline = Clock::now() + std::chrono::milliseconds(int64_t(timeoutSeconds * 1000));
    if (message.size() > options.maxMessageBytes) {
        report(error, EMSGSIZE,
               "not sending a message of " + std::to_string(message.size()) + " bytes to \"" +
                   path.string() + "\" (at most " + std::to_string(options.maxMessageBytes) + ")");
        return LocalMessageResult::Failed;
    }
    LocalMessageResult connected = LocalMessageResult::Failed;
    // At least a moment: zero would mean no bound at all.
    options.connectTimeoutSeconds =
        std::max(std::min(options.connectTimeoutSeconds, timeoutSeconds), 0.001);
    Descriptor fd(connectToLocalMessagePath(path, options, &connected, error));
    if (fd.get() < 0) return connected;
    const Bytes frame = encodeMessageFrame(message);
    size_t sent = 0;
    // send may take only a part: if 6000 of 10000 bytes go, sent is 6000 and the next round offers
    // the remaining 4000. A full socket is waited for until the deadline.
    while (sent < frame.size()) {
        const ssize_t n = ::send(fd.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            waitFor(fd.get(), POLLOUT, deadline))
            continue;
        // When the wait ran out, errno is still EAGAIN from send and is reported as ETIMEDOUT;
        // another failure of send or poll keeps its own code.
        report(error, n < 0 && errno != EAGAIN ? errno : ETIMEDOUT,
               "could not send the message to \"" + path.string() + "\"");
        return LocalMessageResult::Failed;
    }
    // Limited to the length of the expected answer, 3 bytes, so a longer frame makes feed() fail
    // and ends the loop below.
    MessageFrameDecoder answer(kAcknowledgement.size());
    while (!answer.hasMessage()) {
        if (!waitFor(fd.get(), POLLIN, deadline)) {
            report(error, ETIMEDOUT,
                   "no acknowledgement from \"" + path.string() + "\" in " +
                       std::to_string(timeoutSeconds) + " s");
            return LocalMessageResult::Failed;
        }
        uint8_t buffer[64];
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            report(error, n < 0 ? errno : ECONNRESET,
                   "the listener at \"" + path.string() + "\" closed without acknowledging");
            return LocalMessageResult::Failed;
        }
        if (!answer.feed(std::span(buffer, size_t(n)))) break;
    }
    // Leaving the loop without a message means that feed() refused the answer; the order of the
    // tests keeps takeMessage() from being called then.
    if (!answer.hasMessage() || answer.takeMessage() != kAcknowledgement) {
        report(error, EPROTO, "the listener at \"" + path.string() + "\" answered nonsense");
        return LocalMessageResult::Failed;
    }
    return LocalMessageResult::Delivered;
}

}  // namespace sx
