/*
 * Puts a text into a PNG byte stream and reads it back, without encoding the picture again. Both
 * public functions first run parsePng, which splits the stream into chunks and rejects it at the
 * first broken one. Writing then also decodes the picture as a test, builds a new text chunk and
 * copies the old chunks around it; reading returns the first text that textOfChunk accepts. The
 * chunks are views into the caller's bytes, so those must outlive the parsed layout.
 */
#include "app/foundation/Extension/Image+ExifMetadata.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "app/foundation/Extension/Data+AES256.h"

namespace sx {
namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::string_view kKeyword = "Description";
// The largest length PNG allows, 2^31 - 1; it bounds both the chunks read and the one written.
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

// One step of the bit-reversed CRC-32, worked out for a single byte value; entry 1, for instance,
// is 0x77073096.
uint32_t crcTableEntry(uint32_t n) {
    for (int k = 0; k < 8; ++k) n = (n & 1) ? 0xEDB88320u ^ (n >> 1) : n >> 1;
    return n;
}

// Built on first use and shared afterwards; the language makes the initialisation of a local
// static happen once, even with several threads.
const std::array<uint32_t, 256>& crcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) t[n] = crcTableEntry(n);
        return t;
    }();
    return table;
}

// The chunk checksum: CRC-32 over the type and the data.
uint32_t chunkCrc(std::span<const uint8_t> typeAndData) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : typeAndData) c = crcTable()[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Needs four readable bytes at p. The casts come before the shifts so that a high first byte is
// not shifted into the sign bit of an int.
uint32_t readBigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void appendBigEndian(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The type and data point into the parsed bytes, while offset and size let the writer copy the
// chunk whole, checksum included.
struct Chunk {
    size_t offset = 0;  // of the length field
    size_t size = 0;    // length, type, data and checksum
    std::string_view type;
    std::span<const uint8_t> data;
};

struct PngLayout {
    std::vector<Chunk> chunks;  // IHDR first, IEND last
    size_t end = 0;             // just past IEND; anything after it is kept as it is
};

bool isChunkType(std::string_view type) {
    return std::all_of(type.begin(), type.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// Every chunk with its bounds and checksum checked; none for anything that
// is not a whole PNG.
std::optional<PngLayout> parsePng(std::span<const uint8_t> data) {
    if (data.size() < kSignature.size() ||
        !std::equal(kSignature.begin(), kSignature.end(), data.begin())) {
        return std::nullopt;
    }
    PngLayout layout;
    size_t offset = kSignature.size();
    bool sawImageData = false;
    while (true) {
        // A chunk takes at least 12 bytes: length, type and checksum, four each. The offset never
        // passes the end of the data, so this subtraction cannot wrap.
        if (data.size() - offset < 12) return std::nullopt;
        const uint32_t length = readBigEndian(data.data() + offset);
        // The length is compared with what remains after those 12 bytes rather than added to the
        // offset, so a huge value cannot overflow the check.
        if (length > kMaxChunkLength || data.size() - offset - 12 < length) return std::nullopt;
        Chunk chunk;
        chunk.offset = offset;
        chunk.size = size_t(length) + 12;
        chunk.type = std::string_view(reinterpret_cast<const char*>(data.data() + offset + 4), 4);
        chunk.data = data.subspan(offset + 8, length);
        if (!isChunkType(chunk.type)) return std::nullopt;
        const uint32_t stored = readBigEndian(data.data() + offset + 8 + length);
        if (chunkCrc(data.subspan(offset + 4, size_t(length) + 4)) != stored) return std::nullopt;

        const bool first = layout.chunks.empty();
        // One comparison covers two rules: the first chunk must be IHDR, and no later chunk may
        // be.
        if (first != (chunk.type == "IHDR")) return std::nullopt;
        if (first && length != 13) return std::nullopt;
        if (chunk.type == "IDAT") sawImageData = true;
        layout.chunks.push_back(chunk);
        offset += chunk.size;
        if (chunk.type == "IEND") break;
    }
    if (!sawImageData) return std::nullopt;
    layout.end = offset;
    return layout;
}

// The text a tEXt or iTXt chunk holds under the keyword, as UTF-8; none for
// other chunks, other keywords and compressed text.
std::optional<std::string> textOfChunk(const Chunk& chunk, std::string_view keyword) {
    if (chunk.type != "tEXt" && chunk.type != "iTXt") return std::nullopt;
    const auto* begin = reinterpret_cast<const char*>(chunk.data.data());
    const std::string_view body(begin, chunk.data.size());
    const size_t nul = body.find('\0');
    if (nul == std::string_view::npos || body.substr(0, nul) != keyword) return std::nullopt;
    std::string_view rest = body.substr(nul + 1);

    if (chunk.type == "tEXt") {
        // Latin-1 to UTF-8.
        std::string text;
        for (unsigned char c : rest) {
            if (c < 0x80) {
                text += char(c);
            } else {
                // Code points 0x80 to 0xFF take two bytes in UTF-8: 0xE9 becomes 0xC3 0xA9.
                text += char(0xC0 | (c >> 6));
                text += char(0x80 | (c & 0x3F));
            }
        }
        return text;
    }
    // iTXt: compression flag, method, language tag, translated keyword, text.
    if (rest.size() < 2 || rest[0] != 0) return std::nullopt;
    // Skips the flag and method, then the two NUL-terminated fields, which may be empty. The text
    // after them has no terminator and runs to the end of the chunk.
    rest.remove_prefix(2);
    for (int field = 0; field < 2; ++field) {
        const size_t end = rest.find('\0');
        if (end == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(end + 1);
    }
    return std::string(rest);
}

// Wider than textOfChunk: it also matches zTXt and compressed iTXt, so an old description that
// cannot be read here is still replaced rather than left beside the new one. The size test comes
// first because data[n] must exist.
bool isDescriptionChunk(const Chunk& chunk) {
    if (chunk.type != "tEXt" && chunk.type != "iTXt" && chunk.type != "zTXt") return false;
    const size_t n = kKeyword.size();
    return chunk.data.size() > n && chunk.data[n] == 0 &&
           std::memcmp(chunk.data.data(), kKeyword.data(), n) == 0;
}

// Text counts as valid when the healing pass gives it back byte for byte.
bool isValidUtf8(std::string_view text) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    const Bytes healed = dataByHealingUTF8Stream(bytes);
    return std::equal(healed.begin(), healed.end(), bytes.begin(), bytes.end());
}

// The whole chunk (length, type, data, checksum) carrying the text.
std::optional<Bytes> descriptionChunk(std::string_view text) {
    // A NUL is refused because PNG text may not contain one.
    if (text.find('\0') != std::string_view::npos || !isValidUtf8(text)) return std::nullopt;
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    Bytes body;
    const std::string_view type = ascii ? "tEXt" : "iTXt";
    body.insert(body.end(), type.begin(), type.end());
    body.insert(body.end(), kKeyword.begin(), kKeyword.end());
    body.push_back(0);
    if (!ascii) {
        // Uncompressed, no language tag, no translated keyword.
        body.insert(body.end(), {0, 0, 0, 0});
    }
    body.insert(body.end(), text.begin(), text.end());
    // The stored length leaves out the four type letters, though the checksum covers them. For the
    // text "hi" the body is 4 + 11 + 1 + 2 = 18 bytes, the length field says 14 and the whole
    // chunk takes 26.
    const size_t length = body.size() - 4;
    if (length > kMaxChunkLength) return std::nullopt;

    Bytes chunk;
    chunk.reserve(body.size() + 8);
    appendBigEndian(chunk, uint32_t(length));
    chunk.insert(chunk.end(), body.begin(), body.end());
    appendBigEndian(chunk, chunkCrc(body));
    return chunk;
}

// Catches what parsePng cannot: chunks with correct checksums whose contents still do not decode.
// The byte array borrows the data without copying it.
bool decodesAsImage(std::span<const uint8_t> data) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QImage image;
    return image.loadFromData(bytes, "PNG") && !image.isNull();
}

// Looks only at whether some Qt reader recognises the data; the answer just picks the wording of a
// message.
bool isSomeImage(std::span<const uint8_t> data) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).canRead();
}

}  // namespace

std::optional<Bytes> getAppendedDataForImageData(std::span<const uint8_t> imageData,
                                                 std::string_view fileDescription) {
    const bool png = imageData.size() >= kSignature.size() &&
                     std::equal(kSignature.begin(), kSignature.end(), imageData.begin());
    // The image and the text fail with messages of their own, so a log tells
    // which of the two the caller has to look at.
    if (!png) {
        // Another image type could only be re-encoded without the text; that
        // is a failure, not a success without the description.
        qWarning("Error: Could not create image destination (%s)",
                 isSomeImage(imageData) ? "the image is not a PNG" : "the data is not an image");
        return std::nullopt;
    }
    const auto layout = parsePng(imageData);
    if (!layout || !decodesAsImage(imageData)) {
        qWarning("Error: Could not create image destination (the PNG is damaged)");
        return std::nullopt;
    }
    const auto chunk = descriptionChunk(fileDescription);
    if (!chunk) {
        qWarning(
            "Error: Could not create data from image destination (the description cannot go into "
            "a PNG text chunk)");
        return std::nullopt;
    }

    Bytes out;
    out.reserve(imageData.size() + chunk->size());
    out.insert(out.end(), imageData.begin(), imageData.begin() + long(kSignature.size()));
    bool inserted = false;
    for (const Chunk& c : layout->chunks) {
        if (isDescriptionChunk(c)) continue;
        // The flag limits the insertion to the first IDAT. Image data chunks must follow one
        // another directly, so nothing may go between them.
        if (!inserted && (c.type == "IDAT" || c.type == "IEND")) {
            out.insert(out.end(), chunk->begin(), chunk->end());
            inserted = true;
        }
        const auto whole = imageData.subspan(c.offset, c.size);
        out.insert(out.end(), whole.begin(), whole.end());
    }
    // Bytes after IEND are carried over unchanged.
    out.insert(out.end(), imageData.begin() + long(layout->end), imageData.end());
    return out;
}

std::optional<std::string> fileDescriptionOfImageData(std::span<const uint8_t> imageData) {
    const auto layout = parsePng(imageData);
    if (!layout) return std::nullopt;
    for (const Chunk& c : layout->chunks) {
        // The first readable description wins; a compressed one is passed over and the search goes
        // on.
        if (auto text = textOfChunk(c, kKeyword)) return text;
    }
    return std::nullopt;
}

}  // namespace sx
