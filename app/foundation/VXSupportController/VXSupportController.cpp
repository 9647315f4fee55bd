/*
 * Describes the machine and its system from fixed system files. Each public method tries its
 * sources in order, and an unreadable, malformed or blank source leads to the next and finally to
 * a fixed fallback or no value. Nothing is cached, so every call reads the files again.
 */
#include "app/foundation/VXSupportController/VXSupportController.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/HostSystem.h"
#include "platform/SystemPaths.h"

namespace sx {
namespace {

// Goes into the hash in systemUUID, so changing it changes every derived identifier.
constexpr const char* kApplicationKey = "com.vantorix.Scribbix";
constexpr size_t kMaxSystemFile = 64 * 1024;

std::optional<std::string> readSystemFile(const char* fixedPath) {
    std::ifstream in(SystemPaths::systemPath(fixedPath), std::ios::binary);
    if (!in) return std::nullopt;
    // Files under /sys do not report their true length, so a full-size buffer is read and then cut
    // to what arrived. Longer files are truncated at 65536 bytes.
    std::string text(kMaxSystemFile, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    // Reaching the end early sets the fail bit as a matter of course; only bad() means a real read
    // error.
    if (in.bad()) return std::nullopt;
    return text;
}

std::string trimmed(std::string s) {
    // Device-tree strings end in a NUL, so it is stripped like white space.
    auto blank = [](unsigned char c) { return std::isspace(c) || c == '\0'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    size_t start = 0;
    while (start < s.size() && blank(s[start])) ++start;
    return s.substr(start);
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isUuidText(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // The 8-4-4-4-12 layout puts hyphens at these offsets: 32 hex digits and 4 hyphens make
        // 36.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// Firmware fills unset UUIDs with all zeros or all ones.
bool isPlaceholderUuid(const std::string& s) {
    const std::string digits = upper(s);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0' || c == '-'; }) ||
           std::all_of(digits.begin(), digits.end(), [](char c) { return c == 'F' || c == '-'; });
}

std::optional<std::string> firmwareUuid() {
    // Linux normally lets only root read this file, so for ordinary users systemUUID usually goes
    // on to machineId.
    auto text = readSystemFile("/sys/class/dmi/id/product_uuid");
    if (!text) return std::nullopt;
    std::string uuid = trimmed(*text);
    if (!isUuidText(uuid) || isPlaceholderUuid(uuid)) return std::nullopt;
    return upper(uuid);
}

std::optional<std::string> machineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        auto text = readSystemFile(path);
        if (!text) continue;
        std::string id = trimmed(*text);
        const bool valid = id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
                               return std::isxdigit(static_cast<unsigned char>(c));
                           });
        // An unusable id in the first file does not end the search; the second is still tried.
        if (valid && id != std::string(32, '0')) return id;
    }
    return std::nullopt;
}

// Needs at least 16 bytes; of the 32 in a SHA-256 digest the first half is used.
std::string uuidFromBytes(const QByteArray& digest) {
    std::array<uint8_t, 16> b{};
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(digest[qsizetype(i)]);
    // A byte 0x3C becomes 0x8C here, and 0xFF in the next step becomes 0xBF; the other bits keep
    // their hash values.
    b[6] = uint8_t((b[6] & 0x0F) | 0x80);  // version 8: a vendor-defined UUID
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

// KEY=value lines; values may be quoted and hold backslash escapes.
std::optional<std::string> osReleaseValue(const std::string& key) {
    auto text = readSystemFile("/etc/os-release");
    // Read only when the first file cannot be; a key missing from a readable first file is not
    // looked up here.
    if (!text) text = readSystemFile("/usr/lib/os-release");
    if (!text) return std::nullopt;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        // Including "=" keeps VERSION from matching a VERSION_ID line.
        if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
        std::string raw = line.substr(key.size() + 1);
        if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') &&
            raw.back() == raw.front()) {
            const bool doubleQuoted = raw.front() == '"';
            raw = raw.substr(1, raw.size() - 2);
            if (doubleQuoted) {
                std::string value;
                for (size_t i = 0; i < raw.size(); ++i) {
                    // Drops the backslash and keeps what follows it; a lone backslash at the end
                    // stays.
                    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
                    value += raw[i];
                }
                raw = value;
            }
        }
        return raw;
    }
    return std::nullopt;
}

// Up to three leading dot-separated numbers, "%ld.%ld.%ld"; none without a
// leading number.
std::optional<std::string> threePartVersion(const std::string& text) {
    std::array<long, 3> parts{};
    size_t i = 0;
    int count = 0;
    while (count < 3 && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        long value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // Capping keeps long digit runs bounded: ten nines give 999999999.
            value = std::min(value * 10 + (text[i] - '0'), 999999999L);
            ++i;
        }
        parts[size_t(count++)] = value;
        // "6.8.0-45" stops at the hyphen and gives "6.8.0"; "24.04" gives "24.4.0", as parts are
        // numbers and missing ones are zero.
        if (i < text.size() && text[i] == '.')
            ++i;
        else
            break;
    }
    if (count == 0) return std::nullopt;
    char out[64];
    std::snprintf(out, sizeof out, "%ld.%ld.%ld", parts[0], parts[1], parts[2]);
    return std::string(out);
}

}  // namespace

std::optional<std::string> VXSupportController::systemUUID() {
    if (auto uuid = firmwareUuid()) return uuid;
    auto id = machineId();
    if (!id) return std::nullopt;
    // Qt takes the message first and the key second, so the machine id is the key. The result
    // stays the same while the id does, without showing the id itself.
    const QByteArray digest = QMessageAuthenticationCode::hash(
        QByteArray(kApplicationKey), QByteArray::fromStdString(*id), QCryptographicHash::Sha256);
    return uuidFromBytes(digest);
}

std::string VXSupportController::osType() {
    if (auto name = osReleaseValue("NAME"); name && !name->empty()) return *name;
    return "Linux";
}

std::string VXSupportController::deviceModel() {
    for (const char* path :
         {"/sys/class/dmi/id/product_name", "/sys/firmware/devicetree/base/model"}) {
        // A blank product name counts as missing, so the device-tree model gets its turn.
        if (auto text = readSystemFile(path)) {
            std::string model = trimmed(*text);
            if (!model.empty()) return model;
        }
    }
    return {};
}

std::string VXSupportController::systemVersion() {
    if (auto id = osReleaseValue("VERSION_ID")) {
        if (auto version = threePartVersion(trimmed(*id))) return *version;
    }
    // Reached when VERSION_ID is absent or does not start with a digit; the kernel's version then
    // stands in.
    if (auto version = threePartVersion(HostSystem::kernelRelease())) return *version;
    return "0.0.0";
}

}  // namespace sx
