#pragma once
// PNG chunk framing for the image fuzz target's mutator. A byte-level
// mutation almost always breaks a chunk's CRC-32, and a PNG with a broken
// checksum is refused before any of our own decoding runs; these helpers put
// the framing back so that mutated images reach the decoder.
//
// Rules:
// - Bytes that do not start with the PNG signature are never changed.
// - Nothing ever grows past the caller's maximum size (libFuzzer's buffer).
// - Framing only: chunk types, IHDR's fields and the compressed image data
//   are left as the mutation made them, so those refusals keep being fuzzed.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sx::fuzz::png {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Length, type and checksum around a chunk's data.
constexpr size_t kChunkOverhead = 12;

inline bool hasSignature(const uint8_t* data, size_t size) {
    return size >= kSignature.size() && std::equal(kSignature.begin(), kSignature.end(), data);
}

inline uint32_t readBigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void writeBigEndian(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// CRC-32 as PNG and zlib define it (reflected, polynomial 0xEDB88320).
inline uint32_t crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

struct Chunk {
    size_t offset = 0;  // of the length field
    size_t length = 0;  // of the data alone
    size_t end() const { return offset + kChunkOverhead + length; }
};

// The chunks whose framing fits inside the bytes, in order, up to and
// including IEND.
inline std::vector<Chunk> chunksOf(const uint8_t* data, size_t size) {
    std::vector<Chunk> chunks;
    if (!hasSignature(data, size)) return chunks;
    size_t offset = kSignature.size();
    while (size - offset >= kChunkOverhead) {
        const size_t length = readBigEndian(data + offset);
        if (length > size - offset - kChunkOverhead) break;
        chunks.push_back({offset, length});
        offset = chunks.back().end();
        if (std::memcmp(data + chunks.back().offset + 4, "IEND", 4) == 0) break;
    }
    return chunks;
}

// Walks the chunks after the signature: a length that runs past the end is
// cut to what is left, every checksum is recomputed over type and data, and a
// tail too short to be a chunk becomes an IEND when there is room for one.
// Whatever follows IEND is kept as it is. Returns the new size.
inline size_t repair(uint8_t* data, size_t size, size_t maxSize) {
    if (!hasSignature(data, size)) return size;
    size_t offset = kSignature.size();
    while (size - offset >= kChunkOverhead) {
        uint32_t length = readBigEndian(data + offset);
        const size_t room = size - offset - kChunkOverhead;
        if (length > room) {
            length = uint32_t(room);
            writeBigEndian(data + offset, length);
        }
        writeBigEndian(data + offset + 8 + length, crc32(data + offset + 4, size_t(length) + 4));
        const bool last = std::memcmp(data + offset + 4, "IEND", 4) == 0;
        offset += kChunkOverhead + length;
        if (last) return size;
    }
    if (maxSize < offset + kChunkOverhead) return size;
    writeBigEndian(data + offset, 0);
    std::memcpy(data + offset + 4, "IEND", 4);
    writeBigEndian(data + offset + 8, crc32(data + offset + 4, 4));
    return offset + kChunkOverhead;
}

// Writes into `out` the chunks of `a` with b's chunks [from, to) inserted
// before a's chunk `at` (at >= 1 keeps IHDR first). Returns the size written,
// or 0 when the result would not fit in maxOut.
inline size_t splice(const uint8_t* a, const std::vector<Chunk>& chunksA, size_t at,
                     const uint8_t* b, const std::vector<Chunk>& chunksB, size_t from, size_t to,
                     uint8_t* out, size_t maxOut) {
    const size_t head = chunksA[at].offset;
    const size_t tail = chunksA.back().end() - head;
    const size_t insertBegin = chunksB[from].offset;
    const size_t insert = chunksB[to - 1].end() - insertBegin;
    if (head + insert + tail > maxOut) return 0;
    std::memcpy(out, a, head);
    std::memcpy(out + head, b + insertBegin, insert);
    std::memcpy(out + head + insert, a + head, tail);
    return head + insert + tail;
}

}  // namespace sx::fuzz::png
