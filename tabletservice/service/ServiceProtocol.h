#pragma once
// The tablet service's message protocol, shared by the service and its
// clients (the status indicator, the settings application).
//
// Transport: one lasting channel per client (platform/LocalMessageChannel.h)
// to the socket named kServicePortName in the user's runtime folder. Every
// message, each way, is a 12-byte header and a payload:
//
//   offset 0  u8   kind: 1 request, 2 reply, 3 no reply, 4 notification
//   offset 1  u8   flags: bit 0 set when a payload follows (it may be empty)
//   offset 2  u16  zero
//   offset 4  i32  the ServiceMessageId
//   offset 8  u32  the request's sequence number, echoed by its answer
//
// in little-endian order, as are the integers in payloads. Every request is
// answered, either by a reply or by "no reply", so that a client never waits
// out its time-out for a request the service chose not to answer.
// Notifications are never answered.
//
// A client registers (request 1) with its port name. The name is an
// identifier only: it is checked against isValidClientPortName and logged,
// and nothing is ever opened or looked up by it; notifications go back on
// the channel that registered.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/PropertyValue.h"

namespace sx {

inline constexpr const char* kServicePortName =
    "Stylorant.Service.{688B8484-2431-4722-A794-19F553CBCEB1}";
// The service's preferences domain (its "DebugLevel", the tablets'
// settings).
inline constexpr const char* kServiceDomainName =
    "Stylorant.Service.{688B8484-2431-4722-A794-19F553CBCEB1}";
// Bytes a request or notification may carry; larger ones end the channel.
inline constexpr size_t kMaxServiceMessageBytes = 64 * 1024;

enum ServiceMessageId : int32_t {
    kMsgRegisterClient = 1,
    kMsgGetDeviceCount = 2,
    kMsgGetDeviceInfo = 3,
    kMsgSetDeviceSettings = 4,
    kMsgGetEraserMode = 6,
    kMsgGetFeatureReport = 7,
    kMsgSetFeatureReport = 8,
    kMsgPreferencePathA = 9,
    kMsgPreferencePathB = 10,
    kNotifyDevicesChanged = 0x1001,
    kNotifyEraserModeChanged = 0x1003,
    kNotifyShowText = 0x1004,
    kNotifyDisplaysChanged = 0x1005,
};

enum class ServiceMessageKind : uint8_t {
    Request = 1,
    Reply = 2,
    NoReply = 3,
    Notification = 4,
};

struct ServiceMessage {
    ServiceMessageKind kind = ServiceMessageKind::Request;
    int32_t id = 0;
    uint32_t sequence = 0;
    // None is "no payload", which the protocol tells apart from an empty one.
    std::optional<Bytes> payload;

    friend bool operator==(const ServiceMessage&, const ServiceMessage&) = default;
};

inline constexpr size_t kServiceMessageHeaderBytes = 12;

Bytes encodeServiceMessage(const ServiceMessage& message);
// None for fewer than 12 bytes, an unknown kind, unknown flags or a non-zero
// reserved field.
std::optional<ServiceMessage> decodeServiceMessage(std::span<const uint8_t> bytes);

// The payload of requests 7 and 8 (16 bytes).
struct FeatureReportRequest {
    int32_t ioService = 0;
    uint16_t reportId = 0;
    uint16_t length = 0;
    std::array<uint8_t, 8> data{};

    static constexpr size_t kBytes = 16;
    // None for fewer than 16 bytes; bytes beyond the 16th are ignored.
    static std::optional<FeatureReportRequest> decode(std::span<const uint8_t> bytes);
    Bytes encode() const;
};

// Whether `name` is a client port name we take: 1 to 63 of [A-Za-z0-9._-],
// starting with a letter (the indicator's is "Glimmerbar.%x").
bool isValidClientPortName(std::string_view name);

// A string's external representation in ASCII (the registration payload):
// none when the text holds a byte outside ASCII.
std::optional<Bytes> encodeAsciiString(std::string_view text);
std::optional<std::string> decodeAsciiString(std::span<const uint8_t> bytes);

// A string's external representation in UTF-16 with its byte-order mark (the
// text notification). The decoder takes either order and refuses an odd
// length, a missing mark and unpaired surrogates.
Bytes encodeUtf16String(std::string_view utf8);
std::optional<std::string> decodeUtf16String(std::span<const uint8_t> bytes);

// Little-endian 32-bit integers, as the 4-byte replies carry them.
Bytes encodeInt32(int32_t value);
std::optional<int32_t> decodeInt32(std::span<const uint8_t> bytes);

}  // namespace sx
