#pragma once
// A message port between programs of the same user on this machine: a
// Unix-domain stream socket named after the port, in the user's runtime
// folder. One side listens (LocalMessageServer); the other connects, sends
// one message and waits for the listener's acknowledgement
// (sendLocalMessage).
//
// Trust: only the user's own programs are heard. Both sides ask the kernel
// who the peer is (SO_PEERCRED) and refuse a peer of another user with a log
// line: the listener never delivers its bytes, the sender never hands over
// its message. Messages are framed (MessageFrame.h) and bounded; a frame over
// the bound ends the connection before its body is read.
//
// Where: $XDG_RUNTIME_DIR when it is a folder of the user's with no group or
// other access; otherwise (unset, or not private) the private folder
// <caches>/scribbix/ports, made 0700. The socket is "<name>.sock", mode
// 0600; names are 1 to 64 of [A-Za-z0-9._-{}], not starting with a dot.
//
// A listener that keeps its peers connected and talks both ways lives in
// LocalMessageChannel.h; it binds and connects through the two functions
// below, under the same rules.
//
// A server's connection carries one message: the server acknowledges it,
// closes the connection and then delivers it. A sender has its message
// ready when it connects, so a server gives each connection little time and
// room: a connection without its whole message within
// connectionTimeoutSeconds is dropped, one process holds at most
// maxConnectionsPerPeer at once (more of it are refused), a process may be
// kept waiting between messages, and when maxConnections are open the one
// open longest makes room for a newcomer. No other local process, however
// many connections it opens or bytes it sends, keeps a sender's message
// from being taken; refusals and cut connections are logged at most about
// once a second, with their count.
//
// Threads: a server is made, used and destroyed on the main thread, and
// delivers every message there, after acknowledging it; a message whose
// sender left before it could be acknowledged is dropped (logged), as that
// sender has reported it not taken. sendLocalMessage blocks its caller up to
// its time-out and may be called from any thread (not the main thread while
// this process's own server must answer it).
//
// Nothing fails silently: every refusal and failure is a qWarning line
// starting "LocalMessagePort:" and, where there is a caller to tell, an
// Error with kLocalMessagePortErrorDomain and the errno value as code.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/PropertyValue.h"

class QSocketNotifier;

namespace sx {

inline constexpr const char* kLocalMessagePortErrorDomain = "LocalMessagePort";
inline constexpr size_t kDefaultMaxLocalMessageBytes = 64 * 1024;

// Who is on the other end of a connected socket, as the kernel says.
struct PeerCredentials {
    int64_t pid = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
};

// The credentials of the peer of the connected Unix socket `fd`; none when
// the kernel does not say (logged).
std::optional<PeerCredentials> peerCredentials(int fd);

// This process's user.
uint32_t currentUserId();

// The rule both sides apply: a peer is trusted only when the kernel named it
// and it runs as `selfUid`.
bool isTrustedPeer(const std::optional<PeerCredentials>& peer, uint32_t selfUid);

// The inode of the socket a listener just bound at `path` (0 when it cannot
// be read), and its removal when the listener goes: only while the path
// still holds that very socket, since another listener may have taken the
// path over meanwhile.
uint64_t boundSocketInode(const std::filesystem::path& path);
void removeBoundSocket(const std::filesystem::path& path, uint64_t inode);

// How a side learns its peer; tests stand in for the kernel with their own.
using PeerCredentialsReader = std::function<std::optional<PeerCredentials>(int fd)>;

struct LocalMessagePortOptions {
    size_t maxMessageBytes = kDefaultMaxLocalMessageBytes;
    PeerCredentialsReader credentials = peerCredentials;
    // A connect waits at most this long for room in a listener's queue (a
    // listener that stopped taking connections fills it).
    double connectTimeoutSeconds = 5;
    // A server drops a connection that has not finished its message by then.
    double connectionTimeoutSeconds = 1.5;
    // A server holds at most this many connections; a newcomer beyond them
    // takes the place of the one open longest.
    size_t maxConnections = 16;
    // ... and at most this many of one process; more of it are refused.
    size_t maxConnectionsPerPeer = 2;
    // A process whose message a server took is refused for this long after
    // (0: never), so that one peer cannot keep the server handling its
    // messages. Where each sender is a process that sends one message and
    // leaves, a peer that comes back at once is not such a sender.
    double secondsBetweenMessagesOfAPeer = 0;
};

// Whether `name` may name a port.
bool isValidLocalMessagePortName(std::string_view name);

// The folder ports live in, made when needed; empty (logged) when none can
// be had.
std::filesystem::path localMessagePortFolder(Error* error = nullptr);

// The socket path of the port `name`; empty (logged) for a bad name, no
// folder, or a path too long for a socket address.
std::filesystem::path localMessagePortPath(std::string_view name, Error* error = nullptr);

class LocalMessageServer {
public:
    using Handler = std::function<void(const Bytes& message)>;

    // Listens at `path`. A socket file left there by a listener that is gone
    // (nobody answers at it) is replaced; so is one whose listener fails the
    // peer check, whose word we never take. None when another trusted
    // listener answers there (error code EADDRINUSE) or the socket cannot be
    // made (its errno).
    static std::unique_ptr<LocalMessageServer> listen(const std::filesystem::path& path,
                                                      Handler handler,
                                                      LocalMessagePortOptions options = {},
                                                      Error* error = nullptr);

    // Stops listening and removes the socket file, while it is still ours.
    ~LocalMessageServer();
    LocalMessageServer(const LocalMessageServer&) = delete;
    LocalMessageServer& operator=(const LocalMessageServer&) = delete;

    const std::filesystem::path& path() const { return path_; }
    size_t openConnections() const { return connections_.size(); }

private:
    struct Connection;
    LocalMessageServer(int fd, std::filesystem::path path, Handler handler,
                       LocalMessagePortOptions options);
    void acceptPending();
    bool admit(const PeerCredentials& peer);
    bool quietLongEnough(int64_t pid);
    void complain(const std::string& what);
    void readFrom(int fd);
    void drop(int fd, const char* why);

    int fd_ = -1;
    uint64_t socketInode_ = 0;
    std::filesystem::path path_;
    Handler handler_;
    LocalMessagePortOptions options_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    uint64_t accepted_ = 0;
    // When each peer process last had a message taken, while that matters.
    std::map<int64_t, std::chrono::steady_clock::time_point> lastMessageOf_;
    // Refused or cut connections not logged yet, and when the last line
    // about one went out.
    size_t complaintsUnlogged_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastComplaint_;
};

// A non-blocking socket listening at `path`, under the take-over rules of
// LocalMessageServer::listen; -1 (reported) when none. The caller owns it.
int listenAtLocalMessagePath(const std::filesystem::path& path,
                             const LocalMessagePortOptions& options, Error* error = nullptr);

enum class LocalMessageResult {
    Delivered,   // the listener acknowledged the message
    NoListener,  // nobody listens at the path (no socket, or one left behind)
    Untrusted,   // the listener failed the peer check; nothing was sent
    Failed,      // anything else: too long, refused, no answer in time
};

// A non-blocking socket connected to the trusted listener at `path`; -1
// otherwise, with *result saying why (Delivered when connected).
int connectToLocalMessagePath(const std::filesystem::path& path,
                              const LocalMessagePortOptions& options, LocalMessageResult* result,
                              Error* error = nullptr);

// Connects to the port at `path`, sends `message` and waits up to
// timeoutSeconds in all, the connect included, for the acknowledgement.
LocalMessageResult sendLocalMessage(const std::filesystem::path& path, const Bytes& message,
                                    double timeoutSeconds, LocalMessagePortOptions options = {},
                                    Error* error = nullptr);

}  // namespace sx
