/*
 * Checks the binary property list codec from both ends: values sent through the encoder and
 * decoder must come back equal, and byte strings built by hand must be refused with a reason.
 * Hand-made input comes from handMade, whose offsets and references are one byte wide, or from
 * RawList, whose eight-byte offsets allow lists of megabytes. Both lay out a header, the objects,
 * a table of their offsets and a 32-byte trailer that locates the table and the top object.
 * Several tests compare the exact reason text, so rewording a decoder message breaks them.
 */
#include "platform/BinaryPropertyList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/WarningCapture.h"

using namespace sx;

namespace {

// A failed decode is recorded with its reason and a null value is returned, so the caller goes on
// comparing instead of reading an empty optional.
PropertyValue roundTrip(const PropertyValue& v) {
    Bytes b = encodeBinaryPropertyList(v);
    std::string why;
    auto back = decodeBinaryPropertyList(b, {}, &why);
    EXPECT_TRUE(back) << why;
    return back ? *back : PropertyValue();
}

}  // namespace

TEST(BinaryPropertyList, EveryKindRoundTripsWithItsKind) {
    using K = PropertyValue::Kind;
    // The values sit on the edges between encodings. Unsigned begins at 2^63, just past the
    // largest int64_t. A string of 300 or data of 20 exceeds the 14 that fit in a marker's low
    // four bits, so the length has to follow as an integer of its own.
    struct Case {
        PropertyValue v;
        K kind;
    } cases[] = {
        {PropertyValue(), K::Null},
        {true, K::Boolean},
        {false, K::Boolean},
        {0, K::Integer},
        {255, K::Integer},
        {65536, K::Integer},
        {int64_t{-1}, K::Integer},
        {std::numeric_limits<int64_t>::min(), K::Integer},
        {std::numeric_limits<int64_t>::max(), K::Integer},
        {std::numeric_limits<uint64_t>::max(), K::Unsigned},
        {uint64_t{1} << 63, K::Unsigned},
        {0.1, K::Real},
        {1.5f, K::Real},
        {std::string("plain"), K::String},
        {std::string("h\xC3\xA9llo \xF0\x9F\x98\x80 \xE4\xB8\xAD"), K::String},
        {std::string(), K::String},
        {std::string(300, 'x'), K::String},
        {Bytes{0, 1, 2, 255}, K::Data},
        {Bytes(20, 7), K::Data},
        {Date{123456.75}, K::Date},
        {Uid{300}, K::Uid},
        {PropertyValue::Array{1, "two", 3.0, PropertyValue::Array{}}, K::Array},
        {PropertyValue::Dictionary{{"a", 1}, {"b", PropertyValue::Dictionary{{"c", "d"}}}},
         K::Dictionary},
    };
    for (const auto& c : cases) {
        PropertyValue back = roundTrip(c.v);
        // The kind is compared apart from the value, so the test does not depend on whether ==
        // tells two kinds apart.
        EXPECT_EQ(back.kind(), c.kind) << kindName(c.kind);
        EXPECT_EQ(back, c.v) << kindName(c.kind);
    }
    // A float stays four bytes wide; a double keeps every bit.
    EXPECT_TRUE(roundTrip(1.5f).isSinglePrecision());
    EXPECT_FALSE(roundTrip(0.1).isSinglePrecision());
}

// The array and its 70,000 distinct members make 70,001 objects, more than the 65,536 that
// two-byte references can number. With members numbered in order after the array, the last is
// object 70,000; cut to two bytes that becomes 4,464, another integer, which the check of the last
// element would catch.
TEST(BinaryPropertyList, LargeTablesUseWideReferences) {
    PropertyValue::Array a;
    for (int i = 0; i < 70000; ++i) a.push_back(i);
    PropertyValue back = roundTrip(a);
    ASSERT_TRUE(back.asArray());
    EXPECT_EQ(back.asArray()->size(), 70000u);
    EXPECT_EQ(back.asArray()->back(), PropertyValue(69999));
}

// A hand-made list: header, objects, offset table and trailer.
Bytes handMade(std::initializer_list<std::initializer_list<uint8_t>> objects, uint8_t top = 0,
               uint8_t count = 0xFF) {
    // Header and objects together must stay below 256 bytes, because the casts to one byte drop
    // anything higher without notice. For {{0xA2, 1, 1}, {0x09}} the objects start at 8 and 11,
    // the table at 12, and the whole list is 46 bytes long.
    Bytes b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    Bytes offsets;
    for (auto& o : objects) {
        offsets.push_back(static_cast<uint8_t>(b.size()));
        b.insert(b.end(), o.begin(), o.end());
    }
    // Taken before the offsets are appended, as the table starts where the objects end.
    uint8_t tableOffset = static_cast<uint8_t>(b.size());
    b.insert(b.end(), offsets.begin(), offsets.end());
    Bytes trailer(32, 0);
    // Bytes 6 and 7 give the widths of offsets and references. Three eight-byte big-endian numbers
    // follow, for the object count, the top object and the table's offset; only their last bytes
    // (15, 23 and 31) are set, so each stays below 256.
    trailer[6] = 1;
    trailer[7] = 1;
    // 0xFF stands for the real number of objects; another value lets a case announce a false
    // count, as "no objects" does with 0.
    trailer[15] = count == 0xFF ? static_cast<uint8_t>(objects.size()) : count;
    trailer[23] = top;
    trailer[31] = tableOffset;
    b.insert(b.end(), trailer.begin(), trailer.end());
    return b;
}

TEST(BinaryPropertyList, MalformedInputIsRefused) {
    // A marker's high four bits give the type and the low four the count, so 0xA1 is an array of
    // one reference and 0xD1 a dictionary of one key and one value. In the 0x4E case, 14 bytes are
    // claimed from position 9, ending before 23 in a list of 44 bytes: this fits the list but runs
    // over the table at 11, so objects have to be bounded by the table, not by the end of the
    // input. The wrong magic is 64 bytes long, enough for header and trailer, so length alone
    // cannot explain its refusal.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"wrong magic", Bytes(64, 'x')},
        {"array refers to itself", handMade({{0xA1, 0x00}})},
        {"two arrays refer to each other", handMade({{0xA1, 0x01}, {0xA1, 0x00}})},
        {"reference past the table", handMade({{0xA1, 0x05}})},
        {"string longer than the file", handMade({{0x5F, 0x10, 0xFF, 'a'}})},
        {"data longer than the file", handMade({{0x4E, 1, 2}})},
        {"dictionary key not a string", handMade({{0xD1, 0x01, 0x01}, {0x10, 0x05}})},
        {"top beyond the count", handMade({{0x09}}, 3)},
        {"no objects", handMade({{0x09}}, 0, 0)},
        {"unknown marker", handMade({{0x70}})},
        {"truncated integer", handMade({{0x13, 0x01}})},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(decodeBinaryPropertyList(c.bytes, {}, &why)) << c.name;
        // Each refusal must come with some reason, though its wording is left open here.
        EXPECT_FALSE(why.empty()) << c.name;
    }
    // The same hand-made form decodes when it is sound.
    auto ok = decodeBinaryPropertyList(handMade({{0xA2, 0x01, 0x01}, {0x09}}));
    // Both members refer to the same boolean, which is allowed: the self-references above fail for
    // the cycle, not because an index is repeated.
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, (PropertyValue::Array{true, true}));
}

TEST(BinaryPropertyList, SharedReferencesCannotBlowUpTheTree) {
    // Each array holds the next one twice: 2^40 values if expanded.
    Bytes b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    Bytes offsets;
    const int levels = 40;
    for (int i = 0; i < levels; ++i) {
        offsets.push_back(static_cast<uint8_t>(b.size()));
        if (i + 1 < levels) {
            // Object i refers twice to object i + 1, and the last is a plain boolean. The 39
            // arrays of three bytes end at 125 and the boolean at 126, so every offset still fits
            // in one byte.
            b.insert(b.end(), {0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
        } else {
            b.push_back(0x09);
        }
    }
    uint8_t table = static_cast<uint8_t>(b.size());
    b.insert(b.end(), offsets.begin(), offsets.end());
    Bytes trailer(32, 0);
    trailer[6] = trailer[7] = 1;
    trailer[15] = levels;
    trailer[31] = table;
    b.insert(b.end(), trailer.begin(), trailer.end());
    std::string why;
    EXPECT_FALSE(decodeBinaryPropertyList(b, {}, &why));
    // The text shows that the second reference to a container is what stops the decoder, not a
    // limit on elements or data.
    EXPECT_EQ(why, "container referenced twice");
}

TEST(BinaryPropertyList, EveryTruncationFailsCleanly) {
    PropertyValue v = PropertyValue::Dictionary{
        {"list", PropertyValue::Array{1, 2.5, "x", Bytes{1, 2}}}, {"n", -7}, {"s", "\xE4\xB8\xAD"}};
    Bytes b = encodeBinaryPropertyList(v);
    // The full length is left out, as it is the one that decodes. The trailer is the last 32
    // bytes, so any cut leaves other bytes in its place or too few to hold one.
    for (size_t n = 0; n < b.size(); ++n) {
        Bytes cut(b.begin(), b.begin() + n);
        EXPECT_FALSE(decodeBinaryPropertyList(cut)) << n;
    }
}

TEST(BinaryPropertyList, SharedStringsCannotBlowUpMemory) {
    // One 100 KB string referenced by an array 4,000 times: 400 MB if copied out.
    PropertyValue::Array a(4000, PropertyValue(std::string(100000, 'x')));
    Bytes b = encodeBinaryPropertyList(a);  // the encoder shares equal strings
    // Proves that the string was stored once: about 100 KB plus a few KB of references. Without
    // sharing, the input itself would be 400 MB and the test would say nothing about expansion.
    ASSERT_LT(b.size(), 200000u);
    std::string why;
    EXPECT_FALSE(decodeBinaryPropertyList(b, {}, &why));
    EXPECT_EQ(why, "decoded data larger than allowed");
    // A modest amount of sharing still decodes.
    PropertyValue::Array few(10, PropertyValue(std::string(1000, 'y')));
    // Ten copies of 1,000 bytes come to only 10 KB, so sharing by itself is no ground for refusal.
    EXPECT_TRUE(decodeBinaryPropertyList(encodeBinaryPropertyList(few)));
}

namespace {

// A list put together object by object, with references `refSize` bytes
// wide and offsets eight bytes wide, for inputs our own writer never makes.
class RawList {
public:
    // The width must hold the highest index used. With 1, indices end at 255 and a larger one
    // would lose its high bits.
    explicit RawList(unsigned refSize) : refSize_(refSize) {}

    // Adds an object and gives its index.
    uint64_t add(Bytes object) {
        objects_.push_back(std::move(object));
        return objects_.size() - 1;
    }
    // Gives only the marker and the count; the caller must append that many references, or twice
    // as many for a dictionary, before add takes the object. A count of 3 with type 0xA0 gives
    // 0xA3. From 15 on, the low bits are all set and an eight-byte integer (marker 0x13) carries
    // the count, so 16,800 ends in the bytes 0x41 0xA0.
    static Bytes container(uint8_t type, uint64_t count) {
        Bytes b;
        if (count < 15) {
            b.push_back(static_cast<uint8_t>(type | count));
        } else {
            b = {static_cast<uint8_t>(type | 0xF), 0x13};
            putBE(b, count, 8);
        }
        return b;
    }
    // The index is not checked against the objects added so far, so a container can refer to ones
    // that come later. The top container relies on this to be object 0.
    void ref(Bytes& object, uint64_t index, uint64_t times = 1) const {
        for (uint64_t i = 0; i < times; ++i) putBE(object, index, refSize_);
    }
    Bytes build(uint64_t top = 0) const {
        Bytes b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<uint64_t> offsets;
        for (const Bytes& o : objects_) {
            offsets.push_back(b.size());
            b.insert(b.end(), o.begin(), o.end());
        }
        const uint64_t table = b.size();
        for (uint64_t o : offsets) putBE(b, o, 8);
        // Six zero bytes, two widths and three eight-byte numbers make up the 32 bytes of the
        // trailer.
        b.insert(b.end(), 6, 0);
        b.push_back(8);
        b.push_back(static_cast<uint8_t>(refSize_));
        putBE(b, objects_.size(), 8);
        putBE(b, top, 8);
        putBE(b, table, 8);
        return b;
    }

private:
    static void putBE(Bytes& b, uint64_t v, unsigned n) {
        // Writes the highest byte first: 0x0102 in two bytes gives 0x01, then 0x02. Testing i
        // before lowering it lets the loop end at 0 without wrapping the unsigned counter.
        for (unsigned i = n; i-- > 0;) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    unsigned refSize_;
    std::vector<Bytes> objects_;
};

constexpr uint64_t kFourMB = uint64_t{4} << 20;

}  // namespace

TEST(BinaryPropertyList, ManyReferencesToOneValueAreRefusedQuickly) {
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"one array of 4 M references to one boolean",
         [] {
             // One-byte references make the number of references equal to their size in bytes, so
             // 4,194,304 of them fill 4 MB.
             RawList l(1);
             Bytes array = RawList::container(0xA0, kFourMB);
             l.ref(array, 1, kFourMB);
             l.add(std::move(array));
             l.add({0x09});
             return l.build();
         }()},
        {"250 arrays of 16,800 references to one string",
         [] {
             RawList l(1);
             // 250 times 16,800 is 4,200,000 references, just above 4 MB. The arrays are distinct
             // objects, so the rule against repeated containers does not apply, and the string's
             // index, 251, still fits in one byte.
             const uint64_t arrays = 250, each = 16800;
             Bytes top = RawList::container(0xA0, arrays);
             for (uint64_t i = 1; i <= arrays; ++i) l.ref(top, i);
             l.add(std::move(top));
             for (uint64_t i = 1; i <= arrays; ++i) {
                 Bytes a = RawList::container(0xA0, each);
                 l.ref(a, arrays + 1, each);
                 l.add(std::move(a));
             }
             l.add({0x51, 'x'});
             return l.build();
         }()},
        {"a dictionary of 2 M entries with one key and one value",
         [] {
             RawList l(1);
             // A dictionary lists all its keys and then all its values, so half of 4 M entries
             // already gives 4 M references.
             const uint64_t entries = kFourMB / 2;
             Bytes d = RawList::container(0xD0, entries);
             l.ref(d, 1, entries);
             l.ref(d, 2, entries);
             l.add(std::move(d));
             l.add({0x51, 'k'});
             l.add({0x10, 0x07});
             return l.build();
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.bytes.size(), kFourMB);
        std::string why;
        // The inputs were built before the clock starts, so only decoding is timed.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(decodeBinaryPropertyList(c.bytes, {}, &why));
        // About 4 s in a sanitizer build with the machine to itself, three
        // times that beside a full parallel test run; it took over a minute
        // when every copy was free, which is what this bound catches.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
        EXPECT_EQ(why, "decoded data larger than allowed");
    }
}

TEST(BinaryPropertyList, DenseListsOfDistinctValuesStillDecode) {
    using Array = PropertyValue::Array;
    using Dict = PropertyValue::Dictionary;
    // The counterpart of the refused lists: these are as large, but most of their content is
    // distinct, so the limit on decoded data must leave room for it.
    struct Case {
        const char* name;
        PropertyValue value;
    } cases[] = {
        {"330 K distinct integers",
         [] {
             Array a;
             for (int64_t i = 0; i < 330000; ++i) a.push_back(i * 1000);
             return PropertyValue(std::move(a));
         }()},
        {"210 K distinct strings",
         [] {
             Array a;
             for (int i = 0; i < 210000; ++i) a.push_back("value-" + std::to_string(i));
             return PropertyValue(std::move(a));
         }()},
        // As a keyed archive lays out its objects: every record refers to
        // the same few key strings.
        {"35 K records sharing their keys",
         [] {
             Array a;
             for (int i = 0; i < 35000; ++i) {
                 a.push_back(Dict{{"$class", Uid{1}},
                                  {"layer", i % 7},
                                  {"width", 1.5f},
                                  {"name", "shape " + std::to_string(i)},
                                  {"path", Array{"{" + std::to_string(i) + ", 2}", 0.25 * i}}});
             }
             return PropertyValue(std::move(a));
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes b = encodeBinaryPropertyList(c.value);
        // Keeps the lists at the scale of the refused ones; if the encoder became more compact,
        // the counts above would have to grow.
        EXPECT_GE(b.size(), kFourMB);
        std::string why;
        auto back = decodeBinaryPropertyList(b, {}, &why);
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(*back, c.value);
    }
}

TEST(BinaryPropertyList, ElementCountIsBoundedKeysIncluded) {
    using Array = PropertyValue::Array;
    using Dict = PropertyValue::Dictionary;
    // The array counts itself and 100 members, though all are equal. The dictionary counts itself,
    // three keys, three values and the two members of the inner array, which makes 9.
    struct Case {
        const char* name;
        PropertyValue value;
        size_t elements;  // the array or dictionary itself, its keys and its values
    } cases[] = {
        {"array", Array(100, PropertyValue(7)), 101},
        {"dictionary", Dict{{"a", 1}, {"b", 2}, {"c", Array{3, 4}}}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes b = encodeBinaryPropertyList(c.value);
        PropertyListLimits limits;
        limits.maxElements = c.elements;
        EXPECT_TRUE(decodeBinaryPropertyList(b, limits));
        // The limit is inclusive: the exact count passes and one less is refused.
        limits.maxElements = c.elements - 1;
        std::string why;
        EXPECT_FALSE(decodeBinaryPropertyList(b, limits, &why));
        EXPECT_EQ(why, "more elements than allowed");
    }
}

// The writer that keyed archives drive directly: objects in number order,
// containers with the numbers of members written after them.
TEST(BinaryPropertyList, TheWriterGivesTheTreeEncodersBytesAndRefusesAWrongCount) {
    const PropertyValue tree(PropertyValue::Array{"a", int64_t{-5}, 2.5f, Bytes{1, 2}});
    // Five objects are announced: the array, which is number 0, and its members 1 to 4. Its four
    // references must be written before the members, and the members in the order of their
    // numbers.
    BinaryPropertyListWriter writer(5);
    writer.beginArray(4);
    for (uint64_t i = 1; i <= 4; ++i) writer.ref(i);
    writer.writeString("a");
    writer.writeInteger(-5);
    writer.writeSingle(2.5f);
    writer.writeData(Bytes{1, 2});
    EXPECT_EQ(writer.finish(), encodeBinaryPropertyList(tree));

    sx::test::WarningCapture warnings;
    // Three objects are announced but only the array and the boolean are written, so finish gives
    // no bytes. The capture has to exist before that call to see the warning.
    BinaryPropertyListWriter shortOne(3);
    shortOne.beginArray(1);
    shortOne.ref(1);
    shortOne.writeBool(true);
    EXPECT_TRUE(shortOne.finish().empty());
    EXPECT_TRUE(warnings.contains("3 were announced")) << "a wrong count is reported";
}
