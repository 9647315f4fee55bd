/*
 * Translates between the JSON texts of the hub protocol and plain C++ values, and cuts a stream of
 * text frames into records. Incoming bytes pass through readObject first, which yields one JSON
 * object or a reason; the parser then checks the fields it needs before it hands out a result.
 * Outgoing records are built as JSON objects and leave through record, which ends them. Only
 * HubRecordReader keeps state between calls, and its records come without the separator, ready for
 * the parsers. The handshake answer must go to parseHandshakeResponse and later records to
 * parseHubMessage, since each refuses what the other accepts.
 */
#include "platform/hub/HubProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace sx::hub {
namespace {

// A caller that only needs to know that parsing failed may pass a null pointer.
void say(std::string* why, const char* text) {
    if (why) *why = text;
}

// One JSON object of bounded size, or null.
std::optional<QJsonObject> readObject(QByteArrayView bytes, std::string* why) {
    if (bytes.isEmpty()) {
        say(why, "empty record");
        return std::nullopt;
    }
    // Tested before the bytes are copied and parsed, so an oversized record costs neither. A
    // record of exactly 1048576 bytes still passes.
    if (size_t(bytes.size()) > kMaxRecordBytes) {
        say(why, "record longer than the bound");
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError) {
        say(why, "record is not JSON");
        return std::nullopt;
    }
    if (!document.isObject()) {
        say(why, "record is not a JSON object");
        return std::nullopt;
    }
    return document.object();
}

// Strings have no branch here and would come out as null, so parseHubMessage handles them before
// it calls this. An undefined value also ends as null.
std::string compact(const QJsonValue& value) {
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
    if (value.isBool()) return value.toBool() ? "true" : "false";
    // 17 significant digits are enough to read the same double back: 5 is written as 5, and 0.1 as
    // 0.10000000000000001.
    if (value.isDouble()) return QByteArray::number(value.toDouble(), 'g', 17).toStdString();
    return "null";
}

QByteArray record(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + kRecordSeparator;
}

}  // namespace

std::optional<NegotiateReply> parseNegotiateReply(QByteArrayView body, std::string* why) {
    const auto object = readObject(body, why);
    if (!object) return std::nullopt;
    // The key alone refuses the reply: an error that is null or a number counts too, and gets the
    // fixed text instead of the server's.
    if (object->contains(QStringLiteral("error"))) {
        const QJsonValue error = object->value(QStringLiteral("error"));
        if (why) *why = error.isString() ? error.toString().toStdString() : "negotiate refused";
        return std::nullopt;
    }
    // A redirect hands out another address and an access token of its own;
    // our server never sends one, and following it would leave the host the
    // program was configured with.
    if (object->contains(QStringLiteral("url"))) {
        say(why, "negotiate redirects elsewhere");
        return std::nullopt;
    }
    NegotiateReply reply;
    const QJsonValue version = object->value(QStringLiteral("negotiateVersion"));
    if (!version.isUndefined()) {
        // The checks come before the cast to int, which would cut 1.5 down to 1 and is undefined
        // for a double that no int can hold. 1.0 passes as 1; the string "1" is refused.
        if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble()) ||
            version.toDouble() < 0 || version.toDouble() > 1000) {
            say(why, "negotiateVersion is not a small whole number");
            return std::nullopt;
        }
        reply.negotiateVersion = int(version.toDouble());
    }
    const QJsonValue id = object->value(QStringLiteral("connectionId"));
    if (!id.isString() || id.toString().isEmpty()) {
        say(why, "negotiate reply has no connectionId");
        return std::nullopt;
    }
    reply.connectionId = id.toString().toStdString();
    const QJsonValue token = object->value(QStringLiteral("connectionToken"));
    // A reply without negotiateVersion keeps the default 0 and takes the lower branch. From 1 on a
    // missing token is an error, and the connection id is not used in its place.
    if (reply.negotiateVersion >= 1) {
        if (!token.isString() || token.toString().isEmpty()) {
            say(why, "negotiate reply has no connectionToken");
            return std::nullopt;
        }
        reply.connectionToken = token.toString().toStdString();
    } else {
        reply.connectionToken = reply.connectionId;
    }
    const QJsonValue transports = object->value(QStringLiteral("availableTransports"));
    if (!transports.isArray()) {
        say(why, "negotiate reply lists no transports");
        return std::nullopt;
    }
    bool webSockets = false;
    for (const QJsonValue transport : transports.toArray()) {
        // An entry that is not an object becomes an empty one here and fails the name test, so it
        // is skipped without refusing the whole reply. Both names are compared with their case.
        const QJsonObject entry = transport.toObject();
        if (entry.value(QStringLiteral("transport")).toString() != QStringLiteral("WebSockets"))
            continue;
        const QJsonArray formats = entry.value(QStringLiteral("transferFormats")).toArray();
        for (const QJsonValue format : formats)
            webSockets = webSockets || format.toString() == QStringLiteral("Text");
    }
    if (!webSockets) {
        say(why, "server offers no WebSocket transport with text frames");
        return std::nullopt;
    }
    return reply;
}

std::optional<HubMessage> parseHubMessage(QByteArrayView bytes, std::string* why) {
    const auto object = readObject(bytes, why);
    if (!object) return std::nullopt;
    const QJsonValue typeValue = object->value(QStringLiteral("type"));
    if (!typeValue.isDouble()) {
        say(why, "record has no numeric type");
        return std::nullopt;
    }
    const double type = typeValue.toDouble();
    // Once this has passed, the cast below can only produce one of the declared enumerators. 0, 10
    // and 2.5 all stop here.
    if (type != std::floor(type) || type < 1 || type > 9) {
        say(why, "record type is unknown");
        return std::nullopt;
    }
    HubMessage message;
    message.type = HubMessageType(int(type));
    switch (message.type) {
        case HubMessageType::Invocation: {
            const QJsonValue target = object->value(QStringLiteral("target"));
            if (!target.isString() || target.toString().isEmpty()) {
                say(why, "invocation has no target");
                return std::nullopt;
            }
            const QJsonValue arguments = object->value(QStringLiteral("arguments"));
            if (!arguments.isArray()) {
                say(why, "invocation has no argument list");
                return std::nullopt;
            }
            const QJsonValue invocationId = object->value(QStringLiteral("invocationId"));
            // A null id is read like a missing one. An empty string is still an id, so the
            // optional is then set but holds no text.
            if (!invocationId.isUndefined() && !invocationId.isNull()) {
                if (!invocationId.isString()) {
                    say(why, "invocationId is not a text");
                    return std::nullopt;
                }
                message.invocationId = invocationId.toString().toStdString();
            }
            message.target = target.toString().toStdString();
            for (const QJsonValue argument : arguments.toArray()) {
                // The flag is what keeps the text "5" and the number 5 apart: both are stored as
                // 5, the first with true, the second with false.
                if (argument.isString())
                    message.arguments.push_back({argument.toString().toStdString(), true});
                else
                    message.arguments.push_back({compact(argument), false});
            }
            break;
        }
        case HubMessageType::Close: {
            const QJsonValue error = object->value(QStringLiteral("error"));
            if (!error.isUndefined() && !error.isNull()) {
                if (!error.isString()) {
                    say(why, "close error is not a text");
                    return std::nullopt;
                }
                message.error = error.toString().toStdString();
            }
            const QJsonValue allow = object->value(QStringLiteral("allowReconnect"));
            // Unlike the error above, a null flag is refused. A missing one is undefined, which
            // toBool below turns into false.
            if (!allow.isUndefined() && !allow.isBool()) {
                say(why, "allowReconnect is not a flag");
                return std::nullopt;
            }
            message.allowReconnect = allow.toBool(false);
            break;
        }
        default:
            break;
    }
    return message;
}

// Keys other than error and type are ignored, so an object with extra fields still counts as
// agreement. The error text is left untouched on success.
bool parseHandshakeResponse(QByteArrayView bytes, std::string* error) {
    const auto object = readObject(bytes, error);
    if (!object) return false;
    if (object->contains(QStringLiteral("error"))) {
        const QJsonValue text = object->value(QStringLiteral("error"));
        if (error) *error = text.isString() ? text.toString().toStdString() : "handshake refused";
        return false;
    }
    // A server that skipped the handshake answer and sent a message instead
    // has not agreed to our protocol.
    if (object->contains(QStringLiteral("type"))) {
        say(error, "expected a handshake answer, got a message");
        return false;
    }
    return true;
}

QByteArray encodeHandshakeRequest() {
    return record(QJsonObject{{QStringLiteral("protocol"), QStringLiteral("json")},
                              {QStringLiteral("version"), 1}});
}

QByteArray encodePing() {
    return record(QJsonObject{{QStringLiteral("type"), 6}});
}

QByteArray encodeClose(const std::optional<std::string>& error, bool allowReconnect) {
    QJsonObject object{{QStringLiteral("type"), 7}};
    if (error) object.insert(QStringLiteral("error"), QString::fromStdString(*error));
    // Written only when true; a reader such as parseHubMessage takes a missing flag as false.
    if (allowReconnect) object.insert(QStringLiteral("allowReconnect"), true);
    return record(object);
}

// Each argument goes out as a JSON string, so "5" arrives as text and not as a number. No
// invocationId is written, so the record asks for no completion.
QByteArray encodeInvocation(const std::string& target, const std::vector<std::string>& arguments) {
    QJsonArray list;
    for (const auto& argument : arguments) list.append(QString::fromStdString(argument));
    return record(QJsonObject{{QStringLiteral("type"), 1},
                              {QStringLiteral("target"), QString::fromStdString(target)},
                              {QStringLiteral("arguments"), list}});
}

QByteArray encodeCompletion(const std::string& invocationId,
                            const std::optional<std::string>& error) {
    QJsonObject object{{QStringLiteral("type"), 3},
                       {QStringLiteral("invocationId"), QString::fromStdString(invocationId)}};
    if (error) object.insert(QStringLiteral("error"), QString::fromStdString(*error));
    return record(object);
}

// Each turn of the loop takes the bytes up to the next separator and joins them to what earlier
// frames left over. A frame with {}, a separator and {"ty queues the record {} and leaves 4 bytes
// pending for the next frame to continue.
bool HubRecordReader::feed(QByteArrayView frame) {
    if (refused_) return false;
    while (!frame.isEmpty()) {
        const qsizetype end = frame.indexOf(kRecordSeparator);
        const QByteArrayView part = end < 0 ? frame : frame.first(end);
        // The bound applies to one record, not to the frame, and is tested before the append so
        // that pending_ never exceeds it. Records completed earlier in the same frame stay queued
        // after a refusal and can still be taken.
        if (size_t(pending_.size()) + size_t(part.size()) > kMaxRecordBytes) {
            refused_ = true;
            pending_.clear();
            return false;
        }
        pending_.append(part.data(), part.size());
        if (end < 0) break;
        // Two separators in a row queue an empty record, which readObject then refuses. The clear
        // after the move gives pending_ a known empty state for the next record.
        records_.push_back(std::move(pending_));
        pending_.clear();
        frame = frame.sliced(end + 1);
    }
    return true;
}

// Swapping with an empty list hands the records over without copying them and leaves the
// unfinished one in pending_ alone.
std::vector<QByteArray> HubRecordReader::takeRecords() {
    std::vector<QByteArray> out;
    out.swap(records_);
    return out;
}

}  // namespace sx::hub
