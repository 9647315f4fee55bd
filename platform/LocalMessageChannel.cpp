/*
 * Carries framed messages both ways over a connected Unix socket without blocking the main thread.
 * send() puts a frame into a byte-bounded queue that writeQueued() drains, first directly and then
 * when the socket turns writable; readAvailable() feeds a decoder whose whole messages
 * deliverDecoded() hands to the owner. Failures meet in closeBecause(), which closes at once and
 * tells the owner on a later turn. The shared flag alive_ lets deferred calls and the delivery
 * loop notice that the channel was destroyed. The listener turns accepted peers of the same user
 * into such channels.
 */
#include "platform/LocalMessageChannel.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/Descriptor.h"
#include "platform/MainLoop.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

std::atomic<uint64_t> nextSerial{1};

// Peers a listener takes each time its socket is ready; more wait for the
// next turn, behind whatever else the loop has to do.
constexpr int kAcceptsPerTurn = 8;

void logLine(const LocalMessageLog& log, const std::optional<PeerCredentials>& peer,
             const std::string& line) {
    if (log)
        log(peer, line);
    else
        qWarning("%s", line.c_str());
}

std::string processOf(const std::optional<PeerCredentials>& peer) {
    return std::to_string(peer ? peer->pid : 0);
}

}  // namespace

// --- Channel -----------------------------------------------------------------

std::unique_ptr<LocalMessageChannel> LocalMessageChannel::connect(
    const fs::path& path, LocalMessageChannelOptions options, LocalMessageResult* result,
    Error* error) {
    assert(isMainThread());
    const int fd = connectToLocalMessagePath(path, options.port, result, error);
    if (fd < 0) return nullptr;
    // The connecting call checked the peer but returns only the descriptor, so the credentials are
    // asked for again to keep in peer_.
    auto peer = options.port.credentials(fd);
    return std::unique_ptr<LocalMessageChannel>(
        new LocalMessageChannel(fd, std::move(peer), std::move(options)));
}

// Takes over fd, which close() later closes. Members are built in the order the class declares
// them, so options_ is ready when decoder_ reads its limit; the options parameter has been moved
// from by then.
LocalMessageChannel::LocalMessageChannel(int fd, std::optional<PeerCredentials> peer,
                                         LocalMessageChannelOptions options)
    : fd_(fd),
      peer_(std::move(peer)),
      options_(std::move(options)),
      serial_(nextSerial++),
      decoder_(options_.port.maxMessageBytes),
      alive_(std::make_shared<bool>(true)) {
    readNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(readNotifier_.get(), &QSocketNotifier::activated, [this] { readAvailable(); });
    writeNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
    // An idle socket is nearly always writable, so this notifier would keep firing; writeQueued()
    // enables it only while bytes wait.
    writeNotifier_->setEnabled(false);
    QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, [this] { writeQueued(); });
}

// The flag falls first, so a call still waiting in the main loop finds it false or gone and leaves
// the channel alone.
LocalMessageChannel::~LocalMessageChannel() {
    *alive_ = false;
    close();
}

// A second call changes nothing. The notifiers go before the descriptor they watch, and a frame
// sent only in part is abandoned with the rest of the queue. Messages decoded but not delivered
// stay in decoder_, and deliverDecoded() does not hand them out once fd_ is -1.
void LocalMessageChannel::close() {
    readNotifier_.reset();
    writeNotifier_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    queue_.clear();
    queuedBytes_ = 0;
    frontSent_ = 0;
}

void LocalMessageChannel::closeBecause(const std::string& why) {
    if (fd_ < 0) return;
    log("LocalMessagePort: closed channel " + std::to_string(serial_) + " (peer process " +
        processOf(peer_) + "): " + why);
    close();
    // Later, so that an owner inside send() or a loop over its peers is not
    // re-entered.
    runLater([alive = std::weak_ptr<bool>(alive_), this, why] {
        // Two checks: the pointer is gone once the channel is freed, but deliverDecoded() may
        // still hold a copy of it, and then only the value tells.
        const auto still = alive.lock();
        if (!still || !*still) return;
        // A copy: the handler may destroy the channel, and with it onClosed_.
        const ClosedHandler handler = onClosed_;
        if (handler) handler(why);
    });
}

LocalMessageChannel::SendResult LocalMessageChannel::send(const Bytes& message) {
    if (fd_ < 0) return SendResult::Closed;
    if (message.size() > options_.port.maxMessageBytes) {
        log("LocalMessagePort: not sending " + std::to_string(message.size()) +
            " bytes on channel " + std::to_string(serial_) + " (at most " +
            std::to_string(options_.port.maxMessageBytes) + ")");
        return SendResult::TooLarge;
    }
    Bytes frame = encodeMessageFrame(message);
    // The bound counts whole frames, not just message bytes. With a bound of 262144 and 262000
    // bytes queued, a frame of 144 still fits and one of 145 closes the channel.
    if (queuedBytes_ + frame.size() > options_.maxQueuedBytes) {
        closeBecause("the peer does not read: " + std::to_string(queuedBytes_) +
                     " bytes wait and " + std::to_string(frame.size()) + " more would pass " +
                     std::to_string(options_.maxQueuedBytes));
        return SendResult::Overflow;
    }
    queuedBytes_ += frame.size();
    queue_.push_back(std::move(frame));
    writeQueued();
    return fd_ >= 0 ? SendResult::Sent : SendResult::Closed;
}

// Sends from the front frame until the queue is empty or the socket is full. If 600 bytes of a
// 1000-byte frame go out, frontSent_ becomes 600 and the next call starts there; queuedBytes_
// still counts all 1000 until the last one is sent.
void LocalMessageChannel::writeQueued() {
    while (fd_ >= 0 && !queue_.empty()) {
        const Bytes& front = queue_.front();
        const ssize_t n = ::send(fd_, front.data() + frontSent_, front.size() - frontSent_,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0) {
            // This clears queue_ and leaves front dangling, so nothing may follow but the return.
            closeBecause(std::string("sending failed: ") + std::strerror(errno));
            return;
        }
        frontSent_ += size_t(n);
        if (frontSent_ == front.size()) {
            queuedBytes_ -= front.size();
            queue_.pop_front();
            frontSent_ = 0;
        }
    }
    if (writeNotifier_) writeNotifier_->setEnabled(!queue_.empty());
}

void LocalMessageChannel::readAvailable() {
    if (fd_ < 0 || paused_) return;
    // One buffer a turn: while more waits the socket stays ready, and the
    // loop comes back to it after the other sockets had their turn.
    uint8_t buffer[4096];
    ssize_t n;
    do {
        n = ::read(fd_, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0) {
        closeBecause(std::string("reading failed: ") + std::strerror(errno));
        return;
    }
    if (n == 0) {
        closeBecause(decoder_.pendingBytes() ? "the peer left in the middle of a message"
                                             : "the peer left");
        return;
    }
    if (!decoder_.feed(std::span(buffer, size_t(n)))) {
        closeBecause("refused a message of " + std::to_string(decoder_.refusedLength()) +
                     " bytes (at most " + std::to_string(options_.port.maxMessageBytes) + ")");
        return;
    }
    deliverDecoded();
}

// One read may complete several messages, and a handler may pause, close or destroy the channel
// between two of them, so the loop tests its conditions again for each. The local copy of the flag
// outlives the channel and is looked at before a member is touched again.
void LocalMessageChannel::deliverDecoded() {
    const auto alive = alive_;
    while (fd_ >= 0 && !paused_ && decoder_.hasMessage()) {
        const Bytes message = decoder_.takeMessage();
        // A copy: the handler may destroy the channel, and with it onMessage_.
        const MessageHandler handler = onMessage_;
        if (!handler) {
            log("LocalMessagePort: channel " + std::to_string(serial_) + " dropped a message of " +
                std::to_string(message.size()) + " bytes: nobody handles its messages");
            continue;
        }
        handler(message);
        if (!*alive) return;
    }
}

// With the notifier off, a peer that leaves is noticed only by a failing send, or by a read after
// resuming.
void LocalMessageChannel::pauseReading() {
    paused_ = true;
    if (readNotifier_) readNotifier_->setEnabled(false);
}

// Does nothing unless paused, so repeated calls schedule no extra delivery. If a new read gets in
// before the later turn, it hands out the older messages first, and the deferred call may find
// none left.
void LocalMessageChannel::resumeReading() {
    if (!paused_) return;
    paused_ = false;
    if (readNotifier_) readNotifier_->setEnabled(true);
    if (!decoder_.hasMessage()) return;
    // What was read before the pause goes out on a later turn, as a read's
    // would: the owner may be resuming from inside one of its handlers.
    runLater([alive = std::weak_ptr<bool>(alive_), this] {
        const auto still = alive.lock();
        if (still && *still) deliverDecoded();
    });
}

void LocalMessageChannel::log(const std::string& line) const {
    logLine(options_.log, peer_, line);
}

// --- Listener ----------------------------------------------------------------

std::unique_ptr<LocalMessageListener> LocalMessageListener::listen(
    const fs::path& path, ConnectionHandler handler, LocalMessageChannelOptions options,
    Error* error) {
    assert(isMainThread());
    const int fd = listenAtLocalMessagePath(path, options.port, error);
    if (fd < 0) return nullptr;
    return std::unique_ptr<LocalMessageListener>(
        new LocalMessageListener(fd, path, std::move(handler), std::move(options)));
}

LocalMessageListener::LocalMessageListener(int fd, fs::path path, ConnectionHandler handler,
                                           LocalMessageChannelOptions options)
    : fd_(fd), path_(std::move(path)), handler_(std::move(handler)), options_(std::move(options)) {
    socketInode_ = boundSocketInode(path_);
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { acceptPending(); });
}

// The file goes while the descriptor is still open: until then a second listener probing the path
// still reaches this one, instead of taking the path for abandoned.
LocalMessageListener::~LocalMessageListener() {
    notifier_.reset();
    removeBoundSocket(path_, socketInode_);
    ::close(fd_);
}

void LocalMessageListener::pauseAccepting() {
    if (notifier_) notifier_->setEnabled(false);
}

void LocalMessageListener::resumeAccepting() {
    if (notifier_) notifier_->setEnabled(true);
}

void LocalMessageListener::acceptPending() {
    // The handler may call pauseAccepting(), which must hold for the peers still in the backlog,
    // so the notifier is asked before each accept.
    for (int taken = 0; taken < kAcceptsPerTurn && notifier_->isEnabled(); ++taken) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                qWarning("LocalMessagePort: accepting at \"%s\" failed: %s", path_.c_str(),
                         std::strerror(errno));
            return;
        }
        Descriptor guard(client);
        auto peer = options_.port.credentials(client);
        if (!isTrustedPeer(peer, currentUserId())) {
            logLine(options_.log, peer,
                    peer ? "LocalMessagePort: refused a peer of user " + std::to_string(peer->uid) +
                               " (process " + processOf(peer) + ") at \"" + path_.string() + "\""
                         : "LocalMessagePort: refused a peer nobody could name at \"" +
                               path_.string() + "\"");
            continue;
        }
        // Ownership moves from the guard to the channel. options_ is copied, since the next peer
        // needs it too; without a handler the channel is destroyed here and the peer sees the
        // connection close.
        std::unique_ptr<LocalMessageChannel> channel(
            new LocalMessageChannel(guard.release(), std::move(peer), options_));
        if (handler_) handler_(std::move(channel));
    }
}

}  // namespace sx
