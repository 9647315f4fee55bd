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

}  // namespace

// --- Channel -----------------------------------------------------------------

std::unique_ptr<LocalMessageChannel> LocalMessageChannel::connect(
    const fs::path& path, LocalMessageChannelOptions options, LocalMessageResult* result,
    Error* error) {
    assert(isMainThread());
    const int fd = connectToLocalMessagePath(path, options.port, result, error);
    if (fd < 0) return nullptr;
    auto peer = options.port.credentials(fd);
    return std::unique_ptr<LocalMessageChannel>(
        new LocalMessageChannel(fd, std::move(peer), std::move(options)));
}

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
    writeNotifier_->setEnabled(false);
    QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, [this] { writeQueued(); });
}

LocalMessageChannel::~LocalMessageChannel() {
    *alive_ = false;
    close();
}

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
    qWarning("LocalMessagePort: closed channel %llu (peer process %lld): %s",
             static_cast<unsigned long long>(serial_),
             static_cast<long long>(peer_ ? peer_->pid : 0), why.c_str());
    close();
    // Later, so that an owner inside send() or a loop over its peers is not
    // re-entered.
    runLater([alive = std::weak_ptr<bool>(alive_), this, why] {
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
        qWarning("LocalMessagePort: not sending %zu bytes on channel %llu (at most %zu)",
                 message.size(), static_cast<unsigned long long>(serial_),
                 options_.port.maxMessageBytes);
        return SendResult::TooLarge;
    }
    Bytes frame = encodeMessageFrame(message);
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

void LocalMessageChannel::writeQueued() {
    while (fd_ >= 0 && !queue_.empty()) {
        const Bytes& front = queue_.front();
        const ssize_t n = ::send(fd_, front.data() + frontSent_, front.size() - frontSent_,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0) {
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
    const auto alive = alive_;
    uint8_t buffer[4096];
    while (fd_ >= 0) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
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
        while (decoder_.hasMessage()) {
            const Bytes message = decoder_.takeMessage();
            // A copy: the handler may destroy the channel, and with it onMessage_.
            const MessageHandler handler = onMessage_;
            if (!handler) {
                qWarning(
                    "LocalMessagePort: channel %llu dropped a message of %zu bytes: "
                    "nobody handles its messages",
                    static_cast<unsigned long long>(serial_), message.size());
                continue;
            }
            handler(message);
            if (!*alive || fd_ < 0) return;
        }
    }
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

LocalMessageListener::~LocalMessageListener() {
    notifier_.reset();
    removeBoundSocket(path_, socketInode_);
    ::close(fd_);
}

void LocalMessageListener::acceptPending() {
    for (;;) {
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
            if (peer)
                qWarning("LocalMessagePort: refused a peer of user %u (process %lld) at \"%s\"",
                         peer->uid, static_cast<long long>(peer->pid), path_.c_str());
            else
                qWarning("LocalMessagePort: refused a peer nobody could name at \"%s\"",
                         path_.c_str());
            continue;
        }
        std::unique_ptr<LocalMessageChannel> channel(
            new LocalMessageChannel(guard.release(), std::move(peer), options_));
        if (handler_) handler_(std::move(channel));
    }
}

}  // namespace sx
