#pragma once
// A lasting two-way connection between programs of the same user, over the
// sockets of LocalMessagePort.h: a listener accepts channels, a client
// connects one, and either side sends framed messages (MessageFrame.h) that
// the other receives whole, in order, on the main thread.
//
// Sending never blocks. What the socket does not take at once waits in the
// channel's queue and goes out as the peer reads. The queue is bounded: a
// message that would take it past maxQueuedBytes is not queued, the channel
// closes with a warning and send() says Overflow. A peer that stops reading
// thus costs its sender at most the bound in memory and never a wait; the
// sender decides nothing more than to forget the peer.
//
// Trust and bounds are those of LocalMessagePort.h: the listener checks each
// peer (SO_PEERCRED) before a byte of it is read, the client checks the
// listener before it sends; an incoming frame over maxMessageBytes closes the
// channel before its body is read.
//
// Closing. A channel closes when its owner destroys it or calls close(), and
// by itself when the peer leaves, a read fails, a frame is refused or the
// queue overflows. The closed handler hears of the closes the owner did not
// ask for, once, on a later turn of the main loop (never from inside send()),
// unless the channel is gone by then. Every close the owner did not ask for
// is logged, with its reason.
//
// Sharing the main loop. A channel reads at most one buffer each time its
// socket is ready, and a listener accepts a bounded number of peers each
// time, so that a peer that writes without pause waits its turn behind the
// others instead of holding the loop. An owner that must hold a peer back
// pauses the channel: nothing more is read or delivered until it resumes
// (the peer's writes then wait in the socket), and a listener can stop
// accepting for a while the same way.
//
// Logging. Every line a channel or listener logs goes through the options'
// log, with the peer it is about, so that an owner can bound what one peer
// may make it write; without one, lines go to qWarning.
//
// Threads: made, used and destroyed on the main thread.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/LocalMessagePort.h"
#include "platform/MessageFrame.h"
#include "platform/PropertyValue.h"

class QSocketNotifier;

namespace sx {

// Takes a line about `peer` (none when the kernel named nobody).
using LocalMessageLog =
    std::function<void(const std::optional<PeerCredentials>& peer, const std::string& line)>;

struct LocalMessageChannelOptions {
    LocalMessagePortOptions port;
    // Bytes a sender may hold for a peer that is not reading.
    size_t maxQueuedBytes = 256 * 1024;
    // Where log lines go; qWarning when empty.
    LocalMessageLog log;
};

class LocalMessageChannel {
public:
    using MessageHandler = std::function<void(const Bytes& message)>;
    using ClosedHandler = std::function<void(const std::string& why)>;

    // Connects to the listener at `path`. None, with *result saying why,
    // when nobody trusted listens there.
    static std::unique_ptr<LocalMessageChannel> connect(const std::filesystem::path& path,
                                                        LocalMessageChannelOptions options = {},
                                                        LocalMessageResult* result = nullptr,
                                                        Error* error = nullptr);

    ~LocalMessageChannel();
    LocalMessageChannel(const LocalMessageChannel&) = delete;
    LocalMessageChannel& operator=(const LocalMessageChannel&) = delete;

    void setMessageHandler(MessageHandler handler) { onMessage_ = std::move(handler); }
    void setClosedHandler(ClosedHandler handler) { onClosed_ = std::move(handler); }

    enum class SendResult {
        Sent,      // handed to the socket or queued behind earlier messages
        Overflow,  // the queue would pass its bound: the channel is now closed
        Closed,    // the channel was closed already; nothing was sent
        TooLarge,  // longer than the peer may take; nothing was sent, the channel stays
    };
    [[nodiscard]] SendResult send(const Bytes& message);

    bool isOpen() const { return fd_ >= 0; }
    // Closes without calling the closed handler.
    void close();
    // While paused, nothing is read from the peer and no message already
    // read is delivered; resuming delivers those on a later turn.
    void pauseReading();
    void resumeReading();
    bool isReadingPaused() const { return paused_; }
    size_t queuedBytes() const { return queuedBytes_; }
    // Who is on the other end, as the kernel said when the channel opened.
    const std::optional<PeerCredentials>& peer() const { return peer_; }
    // A small number naming this channel in log lines.
    uint64_t serial() const { return serial_; }

private:
    friend class LocalMessageListener;
    LocalMessageChannel(int fd, std::optional<PeerCredentials> peer,
                        LocalMessageChannelOptions options);
    void readAvailable();
    void deliverDecoded();
    void writeQueued();
    void closeBecause(const std::string& why);
    void log(const std::string& line) const;

    int fd_ = -1;
    std::optional<PeerCredentials> peer_;
    LocalMessageChannelOptions options_;
    uint64_t serial_ = 0;
    MessageFrameDecoder decoder_;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    std::deque<Bytes> queue_;
    size_t queuedBytes_ = 0;
    size_t frontSent_ = 0;
    bool paused_ = false;
    MessageHandler onMessage_;
    ClosedHandler onClosed_;
    std::shared_ptr<bool> alive_;
};

class LocalMessageListener {
public:
    using ConnectionHandler = std::function<void(std::unique_ptr<LocalMessageChannel> channel)>;

    // Listens at `path` (see LocalMessageServer::listen for what may be
    // taken over). Each trusted peer becomes a channel handed to `handler`;
    // others are refused with a log line. The handler sets the channel's
    // handlers before it returns: a message that finds none is dropped
    // (logged).
    static std::unique_ptr<LocalMessageListener> listen(const std::filesystem::path& path,
                                                        ConnectionHandler handler,
                                                        LocalMessageChannelOptions options = {},
                                                        Error* error = nullptr);
    // Stops listening and removes the socket file, while it is still ours.
    ~LocalMessageListener();
    LocalMessageListener(const LocalMessageListener&) = delete;
    LocalMessageListener& operator=(const LocalMessageListener&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Leaves peers waiting in the socket's backlog until resumed.
    void pauseAccepting();
    void resumeAccepting();

private:
    LocalMessageListener(int fd, std::filesystem::path path, ConnectionHandler handler,
                         LocalMessageChannelOptions options);
    void acceptPending();

    int fd_ = -1;
    uint64_t socketInode_ = 0;
    std::filesystem::path path_;
    ConnectionHandler handler_;
    LocalMessageChannelOptions options_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace sx
