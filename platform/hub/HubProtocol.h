#pragma once
// The JSON hub protocol as our hub client speaks it: the negotiate reply, the
// handshake, and the records that travel over the WebSocket, each a JSON
// object ended by the record separator 0x1E.
//
// Rules:
// - Bytes from the server are checked before anything is built from them: a
//   record longer than kMaxRecordBytes, a record that is not one JSON object,
//   a "type" that is not a whole number and the fields a message type needs
//   in the wrong JSON kind are all refused with a reason; nothing throws.
// - A refused record says why in `why`; the text never quotes the record, so
//   a token in it cannot reach a log through the reason.
// - Message types the client does not act on (stream items, completions,
//   stream invocations, cancels, acks) parse to their type and nothing more.
// - HubRecordReader keeps at most kMaxRecordBytes of an unfinished record
//   across frames; past that it refuses the stream for good.

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sx::hub {

inline constexpr char kRecordSeparator = '\x1e';
inline constexpr size_t kMaxRecordBytes = 1024 * 1024;

enum class HubMessageType {
    Invocation = 1,
    StreamItem = 2,
    Completion = 3,
    StreamInvocation = 4,
    CancelInvocation = 5,
    Ping = 6,
    Close = 7,
    Ack = 8,
    Sequence = 9,
};

// One decoded record. Arguments of an invocation that are JSON texts keep
// their text; other JSON kinds are kept as their compact JSON form and
// flagged, so that a handler that wants texts can refuse them.
struct HubArgument {
    std::string text;
    bool isString = false;
};

struct HubMessage {
    HubMessageType type = HubMessageType::Ping;
    std::string target;                  // invocations
    std::vector<HubArgument> arguments;  // invocations
    // Invocations whose caller waits for a completion carry one.
    std::optional<std::string> invocationId;
    std::optional<std::string> error;  // close
    bool allowReconnect = false;       // close
};

// The server's answer to POST <hub>/negotiate?negotiateVersion=1.
struct NegotiateReply {
    std::string connectionId;
    // The id the WebSocket is opened with; a server of negotiate version 0
    // sends none, and the connection id stands in for it.
    std::string connectionToken;
    int negotiateVersion = 0;
};

// Parses a negotiate reply; null with a reason for a reply that refuses the
// connection ("error"), redirects it ("url"), lacks an id or offers no
// WebSocket transport with text frames.
std::optional<NegotiateReply> parseNegotiateReply(QByteArrayView body, std::string* why);

// Parses one record (without its separator).
std::optional<HubMessage> parseHubMessage(QByteArrayView record, std::string* why);

// The handshake answer: true for "{}", false with the server's error text or
// the reason it could not be read.
bool parseHandshakeResponse(QByteArrayView record, std::string* error);

// Outgoing records, separator included.
QByteArray encodeHandshakeRequest();
QByteArray encodePing();
QByteArray encodeClose(const std::optional<std::string>& error, bool allowReconnect);
QByteArray encodeInvocation(const std::string& target, const std::vector<std::string>& arguments);
// The answer to an invocation with an id: without a result (the client's
// methods return nothing), or with the error that kept it from running.
QByteArray encodeCompletion(const std::string& invocationId,
                            const std::optional<std::string>& error);

// Splits the text frames of a connection into records. A frame may hold
// several records, and a record may end in a later frame.
class HubRecordReader {
public:
    // Adds a frame; false once the stream is refused (a record grew past the
    // bound), after which nothing more is taken.
    bool feed(QByteArrayView frame);
    // Records completed so far, in order; taking them empties the list.
    std::vector<QByteArray> takeRecords();
    size_t pendingBytes() const { return size_t(pending_.size()); }
    bool refused() const { return refused_; }

private:
    QByteArray pending_;
    std::vector<QByteArray> records_;
    bool refused_ = false;
};

}  // namespace sx::hub
