/*
 * Converts the service's messages and their payloads to bytes and back, without any state.
 * Encoders write integers byte by byte, so the result does not depend on the machine's byte order.
 * Decoders check lengths before they read and give none for input they refuse, which leaves the
 * reaction to the caller.
 */
#include "tabletservice/service/ServiceProtocol.h"

#include <QStringDecoder>

#include <QString>

#include <cstring>

namespace sx {
namespace {

constexpr uint8_t kHasPayload = 0x01;

void putU32(Bytes& out, uint32_t v) {
    // Lowest byte first: 0x1001 is written as 01 10 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t getU32(std::span<const uint8_t> b, size_t at) {
    // Each byte is widened before the shift, as a byte of 0x80 or more shifted by 24 would not fit
    // a signed int. The caller makes sure that four bytes exist from `at` on.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

uint16_t getU16(std::span<const uint8_t> b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

}  // namespace

Bytes encodeServiceMessage(const ServiceMessage& message) {
    Bytes out;
    out.reserve(kServiceMessageHeaderBytes + (message.payload ? message.payload->size() : 0));
    out.push_back(uint8_t(message.kind));
    out.push_back(message.payload ? kHasPayload : 0);
    out.push_back(0);
    out.push_back(0);
    // A negative id goes through its unsigned bit pattern, and the decoder's cast brings it back:
    // -1 travels as ff ff ff ff.
    putU32(out, uint32_t(message.id));
    putU32(out, message.sequence);
    if (message.payload) out.insert(out.end(), message.payload->begin(), message.payload->end());
    return out;
}

std::optional<ServiceMessage> decodeServiceMessage(std::span<const uint8_t> bytes) {
    if (bytes.size() < kServiceMessageHeaderBytes) return std::nullopt;
    const uint8_t kind = bytes[0];
    if (kind < uint8_t(ServiceMessageKind::Request) ||
        kind > uint8_t(ServiceMessageKind::Notification))
        return std::nullopt;
    // Flags of 0x03 leave 0x02 after the mask and are refused.
    if ((bytes[1] & ~kHasPayload) != 0 || getU16(bytes, 2) != 0) return std::nullopt;
    ServiceMessage m;
    m.kind = ServiceMessageKind(kind);
    m.id = int32_t(getU32(bytes, 4));
    m.sequence = getU32(bytes, 8);
    const auto rest = bytes.subspan(kServiceMessageHeaderBytes);
    // The flag, not the length, decides whether there is a payload. A bare 12-byte header gives an
    // empty payload with the flag and none without it; bytes after a header without the flag make
    // the message invalid.
    if (bytes[1] & kHasPayload)
        m.payload = Bytes(rest.begin(), rest.end());
    else if (!rest.empty())
        return std::nullopt;
    return m;
}

std::optional<FeatureReportRequest> FeatureReportRequest::decode(std::span<const uint8_t> bytes) {
    if (bytes.size() < kBytes) return std::nullopt;
    FeatureReportRequest r;
    r.ioService = int32_t(getU32(bytes, 0));
    r.reportId = getU16(bytes, 4);
    r.length = getU16(bytes, 6);
    std::memcpy(r.data.data(), bytes.data() + 8, 8);
    return r;
}

Bytes FeatureReportRequest::encode() const {
    // The fields take 4 + 2 + 2 + 8 = 16 bytes, in the order decode() reads them at offsets 0, 4,
    // 6 and 8.
    Bytes out;
    putU32(out, uint32_t(ioService));
    out.push_back(uint8_t(reportId));
    out.push_back(uint8_t(reportId >> 8));
    out.push_back(uint8_t(length));
    out.push_back(uint8_t(length >> 8));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bool isValidClientPortName(std::string_view name) {
    if (name.empty() || name.size() > 63) return false;
    const char first = name.front();
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<Bytes> encodeAsciiString(std::string_view text) {
    // The cast matters where char is signed: the byte 0xe9 would be -23 there and pass the
    // comparison.
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x7f) return std::nullopt;
    return Bytes(text.begin(), text.end());
}

std::optional<std::string> decodeAsciiString(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes)
        if (b > 0x7f) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

Bytes encodeUtf16String(std::string_view utf8) {
    // A leading U+FEFF is the text's own, not a mark to drop.
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = toUtf16(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    // The mark for little-endian order comes first, so "A" gives ff fe 41 00 and an empty text
    // just the two bytes of the mark. A character beyond U+FFFF takes two units, four bytes.
    Bytes out{0xff, 0xfe};
    for (const QChar c : text) {
        out.push_back(uint8_t(c.unicode()));
        out.push_back(uint8_t(c.unicode() >> 8));
    }
    return out;
}

std::optional<std::string> decodeUtf16String(std::span<const uint8_t> bytes) {
    // The mark alone is enough and decodes to an empty string.
    if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
    bool little;
    if (bytes[0] == 0xff && bytes[1] == 0xfe)
        little = true;
    else if (bytes[0] == 0xfe && bytes[1] == 0xff)
        little = false;
    else
        return std::nullopt;
    std::u16string units;
    units.reserve(bytes.size() / 2 - 1);
    for (size_t i = 2; i < bytes.size(); i += 2)
        units.push_back(little ? char16_t(bytes[i] | bytes[i + 1] << 8)
                               : char16_t(bytes[i] << 8 | bytes[i + 1]));
    // Surrogates are checked here because the conversion to UTF-8 below would replace an unpaired
    // one without reporting it.
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xd800 && u <= 0xdbff) {
            if (i + 1 >= units.size() || units[i + 1] < 0xdc00 || units[i + 1] > 0xdfff)
                return std::nullopt;
            // Steps over the low half just checked; otherwise the next turn would take it for an
            // unpaired one.
            ++i;
        } else if (u >= 0xdc00 && u <= 0xdfff) {
            return std::nullopt;
        }
    }
    // Taken as they are: QString::fromUtf16 would read a leading U+FEFF or
    // U+FFFE of the text as a second byte-order mark.
    return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()))
        .toStdString();
}

Bytes encodeInt32(int32_t value) {
    Bytes out;
    putU32(out, uint32_t(value));
    return out;
}

std::optional<int32_t> decodeInt32(std::span<const uint8_t> bytes) {
    // Bytes after the fourth are ignored.
    if (bytes.size() < 4) return std::nullopt;
    return int32_t(getU32(bytes, 0));
}

}  // namespace sx
