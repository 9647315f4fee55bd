#pragma once
// Binary property lists ("bplist00"): the file form of settings domains and
// the container of keyed archives. The reader takes outside bytes: it checks
// every offset, count and reference before use, refuses cycles and bounds
// the tree it builds, so that a small input cannot make a huge tree:
//  - each array and dictionary is read once; a second reference is refused;
//  - the values made (dictionary keys included) are counted against
//    maxElements;
//  - strings and data are charged by their bytes, and a value read again
//    through another reference is charged its own size as well, against one
//    budget that grows with the input (16 bytes per input byte and 1 MiB,
//    at most maxDecodedBytes). Distinct values cost nothing more than their
//    bytes, so dense lists of many objects, as our writer and the keyed
//    archives make them, decode whatever their size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyValue.h"

namespace sx {

struct PropertyListLimits {
    size_t maxBytes = size_t{512} << 20;         // input size
    size_t maxDepth = 128;                       // nesting of arrays and dictionaries
    size_t maxElements = size_t{64} << 20;       // values in the tree, keys included
    size_t maxDecodedBytes = size_t{512} << 20;  // strings, data and values read again
};

// Writes the value as a binary property list. Integers take the fewest bytes
// that hold them; an unsigned value above the signed 64-bit range is written
// in sixteen bytes, so that it reads back as unsigned. Strings with only
// ASCII characters are written as ASCII, others as UTF-16.
Bytes encodeBinaryPropertyList(const PropertyValue& value);

// The writer under encodeBinaryPropertyList, for producers that lay out their
// objects themselves (keyed archives) instead of building a PropertyValue
// tree first. Objects are numbered from 0 in the order they are written; a
// container is written as its header followed by the numbers of its members
// (ref), which may be written after it. The number of objects must be known
// before the first one is written, because it sets the width of every
// reference. finish() checks that exactly that many were written.
class BinaryPropertyListWriter {
public:
    explicit BinaryPropertyListWriter(uint64_t objectCount, size_t sizeHint = 0);

    void writeNull();
    void writeBool(bool v);
    void writeInteger(int64_t v);
    void writeUnsigned(uint64_t v);
    void writeReal(double v);
    void writeSingle(float v);
    void writeDate(Date v);
    void writeData(std::span<const uint8_t> data);
    void writeString(std::string_view utf8);
    void writeUid(uint64_t v);
    void beginArray(uint64_t count);
    void beginDictionary(uint64_t pairs);  // then the key numbers, then the values'
    void ref(uint64_t object);

    // The finished list with `top` as its root; empty (and a logged reason)
    // when the count of objects written is not the one announced.
    Bytes finish(uint64_t top = 0);

private:
    void startObject();
    void marker(uint8_t type, uint64_t length);
    void writeIntBody(uint64_t v);
    uint8_t* room(size_t n);
    void append(const uint8_t* p, size_t n);
    void putByte(uint8_t b);
    void putBE(uint64_t v, unsigned n);

    uint64_t count_;
    unsigned refSize_;
    Bytes out_;
    size_t at_ = 0;  // bytes written; out_ may be larger
    std::vector<uint64_t> offsets_;
};

// A binary property list read where it lies, for readers that walk a known
// layout (keyed archives) and would only throw a tree away again. open()
// checks the header, the trailer and that the offset table lies in the
// bytes; object() reads and checks one object each time it is asked, so a
// malformed object is met only by the reader that reads it. Nothing is
// followed on its own: references are numbers the reader checks and reads
// in turn, so the view cannot be led round a cycle or into a deep tree.
// The bytes must outlive the view.
class BinaryPropertyListView {
public:
    struct Object {
        enum class Kind : uint8_t {
            Invalid,  // malformed or out of range; object() gave a reason
            Null,
            Boolean,
            Integer,
            Unsigned,
            Real,
            Date,
            Data,
            String,
            Array,
            Dictionary,
            Uid
        };
        Kind kind = Kind::Invalid;
        bool single = false;  // a real written in four bytes
        bool utf16 = false;   // a string of `count` UTF-16 units, else of `count` bytes
        bool boolean = false;
        int64_t integer = 0;            // Integer
        uint64_t value = 0;             // Unsigned, Uid
        double real = 0;                // Real, Date
        uint64_t count = 0;             // bytes of data and one-byte strings, units of UTF-16
                                        // strings, members of arrays, pairs of dictionaries
        const uint8_t* body = nullptr;  // the bytes, units or references
    };

    bool open(std::span<const uint8_t> bytes, std::string* reason = nullptr);
    uint64_t objectCount() const { return count_; }
    uint64_t topObject() const { return top_; }

    Object object(uint64_t index, const char** reason = nullptr) const;
    // The n-th reference of an array; of a dictionary, its keys come first
    // (0 to count - 1), then its values. n must be below the references held.
    uint64_t ref(const Object& container, uint64_t n) const;
    // The text of a string object, as UTF-8.
    static std::string text(const Object& string);
    // The text of a one-byte string whose bytes are all ASCII, without a copy.
    static std::optional<std::string_view> asciiText(const Object& string);

private:
    bool inObjects(uint64_t pos, uint64_t n) const;
    std::optional<uint64_t> length(uint8_t info, uint64_t& pos) const;

    std::span<const uint8_t> b_;
    unsigned offsetSize_ = 0, refSize_ = 0;
    uint64_t count_ = 0, top_ = 0, tableOffset_ = 0;
};

// Reads a binary property list. On failure gives nothing and, when asked,
// a one-line reason.
std::optional<PropertyValue> decodeBinaryPropertyList(std::span<const uint8_t> bytes,
                                                      const PropertyListLimits& limits = {},
                                                      std::string* reason = nullptr);

}  // namespace sx
