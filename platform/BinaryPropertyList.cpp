/*
 * Converts PropertyValue trees to "bplist00" bytes and back. When encoding, Encoder numbers every
 * object first, since the writer needs the total up front, then feeds them in number order to
 * BinaryPropertyListWriter, which notes where each one starts and closes with the offset table and
 * the trailer. When decoding, BinaryPropertyListView reads the trailer and looks objects up
 * through that table on request, while Decoder follows the references recursively from the top
 * object, keeping a state for each object and budgets for the whole run. The view must be opened
 * successfully before its objects are read, and numbers are big-endian throughout.
 */
#include "platform/BinaryPropertyList.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include <QtGlobal>

namespace sx {
namespace {

// ---------------------------------------------------------------- UTF helpers

// UTF-8 to UTF-16 code units; malformed sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Stays U+FFFD unless a branch below accepts the sequence. A stray continuation byte or an
        // impossible lead byte matches no branch, so it gives one replacement and advances by one
        // byte.
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 || (c >> 4) == 0xE || (c >> 3) == 0x1E) {
            len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
            // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for
            // three and 0x07 for four.
            uint32_t v = c & (0x3F >> (len - 1));
            // A sequence cut off by the end of the input is rejected before the loop can read past
            // it.
            bool ok = i + len <= s.size();
            for (size_t k = 1; ok && k < len; ++k) {
                unsigned char cc = static_cast<unsigned char>(s[i + k]);
                if ((cc >> 6) != 0x2) ok = false;
                v = (v << 6) | (cc & 0x3F);
            }
            // Smallest code point that needs each length, indexed by len, so overlong forms are
            // refused: C0 80 decodes to 0, which is below 0x80.
            static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                cp = v;
            else
                len = 1;
        }
        i += len;
        if (cp >= 0x10000) {
            // Splits a code point beyond the BMP into a surrogate pair: 0x1F600 less 0x10000 is
            // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Writes cp as one to four bytes by range and does not check it: callers replace lone surrogates
// beforehand. U+00E9, for instance, becomes C3 A9.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// ---------------------------------------------------------------- encoder

unsigned bytesFor(uint64_t v) {
    // Rounds up to a width of 1, 2, 4 or 8, so 70000 takes four bytes and not three. validWidth()
    // accepts only these widths for the trailer, and writeIntBody() relies on a power of two.
    if (v <= 0xFF) return 1;
    if (v <= 0xFFFF) return 2;
    if (v <= 0xFFFFFFFFu) return 4;
    return 8;
}

// Flattens a tree into writer order: each container before its members, a
// dictionary's keys before its values, and every distinct string once, at
// its first use. The strings are looked up by view into the tree, which
// outlives the encoder.
class Encoder {
public:
    Bytes run(const PropertyValue& root) {
        // Must finish before the writer is made, because nodes_.size() fixes the width of every
        // reference. The root is the first node pushed, which is why finish() can use its default
        // top of 0.
        flatten(root);
        BinaryPropertyListWriter writer(nodes_.size());
        for (const Node& n : nodes_) write(writer, n);
        return writer.finish();
    }

private:
    // One object to be written, its number being its position in nodes_. Exactly one of value and
    // text is set; refsBegin and refsCount mark its slice of refs_ and stay zero for scalars.
    struct Node {
        const PropertyValue* value = nullptr;
        const std::string* text = nullptr;  // dictionary keys
        size_t refsBegin = 0;
        size_t refsCount = 0;
    };

    uint64_t addString(const std::string& s, const PropertyValue* v) {
        // nodes_.size() is the number the string would get if it is new. If the text is already
        // known, the existing number comes back and no node is added, so keys and string values
        // share objects.
        auto [it, added] = strings_.try_emplace(std::string_view(s), nodes_.size());
        if (added) nodes_.push_back(Node{v, v ? nullptr : &s});
        return it->second;
    }

    // Returns the number of v's object. For {"a": "b", "c": "a"} the dictionary is 0, the keys are
    // 1 and 2, "b" is 3 and the second "a" reuses 1, so its references are 1, 2, 3, 1.
    uint64_t flatten(const PropertyValue& v) {
        if (auto s = v.asString()) return addString(*s, &v);
        const uint64_t index = nodes_.size();
        // The container takes its number before its members are visited, which puts it ahead of
        // them in the output.
        nodes_.push_back(Node{&v});
        // Members are numbered in a scratch list first: their own members
        // take refs_ while they are flattened.
        std::vector<uint64_t> refs;
        if (auto a = v.asArray()) {
            refs.reserve(a->size());
            for (const auto& e : *a) refs.push_back(flatten(e));
        } else if (auto d = v.asDictionary()) {
            refs.reserve(d->size() * 2);
            for (const auto& [k, e] : *d) refs.push_back(addString(k, nullptr));
            for (const auto& [k, e] : *d) refs.push_back(flatten(e));
        }
        // Looked up again by index because the recursive calls push to nodes_ and may move its
        // storage; a reference kept from above would dangle. The slice goes into refs_ in one
        // piece, so it is contiguous.
        nodes_[index].refsBegin = refs_.size();
        nodes_[index].refsCount = refs.size();
        refs_.insert(refs_.end(), refs.begin(), refs.end());
        return index;
    }

    void write(BinaryPropertyListWriter& w, const Node& n) {
        if (n.text) return w.writeString(*n.text);
        const PropertyValue& v = *n.value;
        using K = PropertyValue::Kind;
        switch (v.kind()) {
            case K::Null:
                return w.writeNull();
            case K::Boolean:
                return w.writeBool(*v.asBool());
            case K::Integer:
                return w.writeInteger(*v.asInteger());
            case K::Unsigned:
                return w.writeUnsigned(*v.asUnsigned());
            case K::Real:
                // Keeps the four-byte form for values marked as single precision, so that the
                // width survives a round trip.
                if (v.isSinglePrecision()) return w.writeSingle(static_cast<float>(*v.asReal()));
                return w.writeReal(*v.asReal());
            case K::Date:
                return w.writeDate(*v.asDate());
            case K::Data:
                return w.writeData(*v.asData());
            case K::String:
                return w.writeString(*v.asString());
            case K::Uid:
                return w.writeUid(v.asUid()->value);
            case K::Array:
                w.beginArray(n.refsCount);
                break;
            case K::Dictionary:
                // refsCount counts keys and values together, while the header takes pairs: four
                // references make two pairs.
                w.beginDictionary(n.refsCount / 2);
                break;
        }
        // Reached by containers alone, as each scalar case returns. The references must follow
        // their header directly, before the next object starts.
        for (size_t i = 0; i < n.refsCount; ++i) w.ref(refs_[n.refsBegin + i]);
    }

    std::vector<Node> nodes_;
    std::vector<uint64_t> refs_;
    std::unordered_map<std::string_view, uint64_t> strings_;
};

// ---------------------------------------------------------------- decoder

uint64_t readBE(const uint8_t* p, unsigned n) {
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

bool validWidth(unsigned w) {
    return w == 1 || w == 2 || w == 4 || w == 8;
}

std::string utf16ToUtf8(const uint8_t* p, uint64_t n) {
    std::string s;
    s.reserve(n);
    for (uint64_t i = 0; i < n; ++i) {
        uint32_t c = (uint32_t{p[2 * i]} << 8) | p[2 * i + 1];
        // Joins a high surrogate with the low one after it: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600. The i + 1 < n test keeps a high surrogate in last place from reading
        // past the units.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
            uint32_t d = (uint32_t{p[2 * i + 2]} << 8) | p[2 * i + 3];
            if (d >= 0xDC00 && d <= 0xDFFF) {
                appendUtf8(s, 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate that found no partner has no valid UTF-8 form, so it is replaced.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        appendUtf8(s, c);
    }
    return s;
}

// Builds the tree over the view. Each container is read once, and shared
// scalars pay again for every copy, so the tree stays within the budgets.
class Decoder {
public:
    using Object = BinaryPropertyListView::Object;
    using K = Object::Kind;

    Decoder(std::span<const uint8_t> b, const PropertyListLimits& l) : b_(b), limits_(l) {}

    std::optional<PropertyValue> run(std::string* reason) {
        auto v = parseAll();
        if (!v && reason) *reason = error_;
        return v;
    }

private:
    std::optional<PropertyValue> parseAll() {
        if (b_.size() > limits_.maxBytes) return fail("input larger than allowed");
        if (!view_.open(b_, &error_)) return std::nullopt;
        // open() has checked that the table holds this many entries, so the size of state_ is
        // bounded by the input.
        state_.assign(view_.objectCount(), Unread);
        // Shared values are copied at every reference; a budget proportional
        // to the input keeps that from exploding.
        byteBudget_ = std::min<uint64_t>(limits_.maxDecodedBytes,
                                         uint64_t{16} * b_.size() + (uint64_t{1} << 20));
        return parse(view_.topObject(), 0);
    }

    // What one more copy of a value costs beyond its strings and data.
    static constexpr uint64_t kValueBytes = sizeof(PropertyValue);

    // Refuses without changing the budget; testing before subtracting keeps the unsigned value
    // from wrapping.
    bool spend(uint64_t n) {
        if (n > byteBudget_) return false;
        byteBudget_ -= n;
        return true;
    }

    // Checked before a container's members are read (and room is reserved
    // for them): `refs` references can only be met by objects not read yet
    // and by copies the budget still pays for. Exact, never refuses an input
    // the reading itself would accept, but refuses a long list of references
    // to one value at once rather than after building most of it.
    bool membersFit(uint64_t refs) {
        if (refs > limits_.maxElements - std::min<uint64_t>(elements_, limits_.maxElements)) {
            fail(kTooManyElements);
            return false;
        }
        // With 10 objects of which 4 are read, and budget left for 100 copies, up to 106
        // references pass. The subtraction cannot wrap, since markRead() counts an object only
        // once.
        if (refs > (view_.objectCount() - objectsRead_) + byteBudget_ / kValueBytes) {
            fail(kTooLarge);
            return false;
        }
        return true;
    }

    std::nullopt_t fail(const char* why) {
        // The first reason wins, so a specific one set deep in the recursion survives while the
        // outer calls unwind.
        if (error_.empty()) error_ = why;
        return std::nullopt;
    }

    // Builds the value of one object, recursing through container() for arrays and dictionaries.
    // The root has depth 0, so a value at exactly maxDepth is still accepted. An empty result ends
    // the whole decoding.
    std::optional<PropertyValue> parse(uint64_t index, size_t depth) {
        if (depth > limits_.maxDepth) return fail("nesting too deep");
        if (++elements_ > limits_.maxElements) return fail(kTooManyElements);
        const char* why = nullptr;
        // Also checks index: state_[index] below is in range only because an Invalid object has
        // already returned.
        const Object o = view_.object(index, &why);
        if (o.kind == K::Invalid) return fail(why);
        // Containers keep their own state below; any other object read again
        // is a new copy and pays for itself.
        if (o.kind != K::Array && o.kind != K::Dictionary) {
            // The first read of a scalar is free of this charge. Strings and data additionally pay
            // for their bytes on every read, in their own cases below.
            if (state_[index] == Done && !spend(kValueBytes)) return fail(kTooLarge);
            markRead(index, Done);
        }
        switch (o.kind) {
            case K::Null:
                return PropertyValue();
            case K::Boolean:
                return PropertyValue(o.boolean);
            case K::Integer:
                return PropertyValue(o.integer);
            case K::Unsigned:
                return PropertyValue(o.value);
            case K::Real:
                if (o.single) return PropertyValue(static_cast<float>(o.real));
                return PropertyValue(o.real);
            case K::Date:
                return PropertyValue(Date{o.real});
            case K::Data:
                if (!spend(o.count)) return fail(kTooLarge);
                return PropertyValue(Bytes(o.body, o.body + o.count));
            case K::String:
                // Charged before the text is built. A UTF-16 unit needs at most three bytes of
                // UTF-8, and a surrogate pair needs four for its two units, so three per unit is
                // an upper bound.
                if (!spend(o.utf16 ? o.count * 3 : o.count)) return fail(kTooLarge);
                return PropertyValue(BinaryPropertyListView::text(o));
            case K::Uid:
                return PropertyValue(Uid{o.value});
            case K::Array:
                return container(index, [&]() -> std::optional<PropertyValue> {
                    if (!membersFit(o.count)) return std::nullopt;
                    PropertyValue::Array a;
                    a.reserve(o.count);
                    for (uint64_t i = 0; i < o.count; ++i) {
                        auto e = parse(view_.ref(o, i), depth + 1);
                        if (!e) return std::nullopt;
                        a.push_back(std::move(*e));
                    }
                    return PropertyValue(std::move(a));
                });
            case K::Dictionary:
                return container(index, [&]() -> std::optional<PropertyValue> {
                    // Keys and values are separate references, so three pairs ask for room for six
                    // members.
                    if (!membersFit(o.count * 2)) return std::nullopt;
                    PropertyValue::Dictionary d;
                    for (uint64_t i = 0; i < o.count; ++i) {
                        auto k = parse(view_.ref(o, i), depth + 1);
                        if (!k) return std::nullopt;
                        if (!k->asString()) return fail("dictionary key is not a string");
                        // The value references follow all the keys: with three pairs, key 1 is
                        // reference 1 and its value is reference 4.
                        auto v = parse(view_.ref(o, o.count + i), depth + 1);
                        if (!v) return std::nullopt;
                        // Writers store keys sorted: each one then goes
                        // in at the end without a search.
                        const std::string& key = *k->asString();
                        // Strictly less, so a repeated key takes the other branch, where the later
                        // value replaces the earlier one.
                        if (d.empty() || std::prev(d.end())->first < key)
                            d.emplace_hint(d.end(), key, std::move(*v));
                        else
                            d.insert_or_assign(key, std::move(*v));
                    }
                    return PropertyValue(std::move(d));
                });
            case K::Invalid:
                break;
        }
        return fail("unknown marker");
    }

    // Each container is read once: a member referring back to an open one is
    // a cycle, and a second reference to a finished one is refused too, so
    // that the tree can never grow beyond the size of the input.
    template <typename F>
    std::optional<PropertyValue> container(uint64_t index, F&& body) {
        if (state_[index] == Open) return fail("cyclic reference");
        if (state_[index] == Done) return fail("container referenced twice");
        // Stays Open while body() reads the members, which is how a reference back to this
        // container is recognised as a cycle.
        markRead(index, Open);
        auto v = body();
        state_[index] = Done;
        return v;
    }

    enum State : uint8_t { Unread, Open, Done };

    // Counts an object only when it leaves Unread, so rereading a scalar does not change
    // objectsRead_, which membersFit() subtracts from the object count.
    void markRead(uint64_t index, State s) {
        if (state_[index] == Unread) ++objectsRead_;
        state_[index] = s;
    }

    static constexpr const char* kTooLarge = "decoded data larger than allowed";
    static constexpr const char* kTooManyElements = "more elements than allowed";

    std::span<const uint8_t> b_;
    PropertyListLimits limits_;
    BinaryPropertyListView view_;
    // Bytes that may still be spent; set once in parseAll() and only lowered afterwards, by
    // spend().
    uint64_t byteBudget_ = 0;
    uint64_t elements_ = 0;     // values made so far
    uint64_t objectsRead_ = 0;  // objects read at least once
    // One entry per object, indexed by object number.
    std::vector<State> state_;
    std::string error_;
};

}  // namespace

BinaryPropertyListWriter::BinaryPropertyListWriter(uint64_t objectCount, size_t sizeHint)
    : count_(objectCount), refSize_(bytesFor(objectCount == 0 ? 0 : objectCount - 1)) {
    // Room for the hint plus the 8-byte header and the 32-byte trailer. at_, not the size of out_,
    // says how much is written.
    out_.resize(sizeHint + 8 + 32);
    offsets_.reserve(objectCount);
    const uint8_t magic[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    append(magic, sizeof magic);
}

// The buffer is kept larger than what is written (at_), so that each of the
// many small writes is a copy into place, not a vector insertion.
uint8_t* BinaryPropertyListWriter::room(size_t n) {
    // At least doubles, so many small writes cause few reallocations, or jumps straight to the
    // size needed when that is larger. Growth may move the buffer, so a returned pointer holds
    // only until the next call.
    if (n > out_.size() - at_) out_.resize(std::max(out_.size() * 2, at_ + n));
    uint8_t* p = out_.data() + at_;
    at_ += n;
    return p;
}

void BinaryPropertyListWriter::append(const uint8_t* p, size_t n) {
    // Empty input is skipped, as an empty span may carry a null pointer, which memcpy must not be
    // given.
    if (n > 0) std::memcpy(room(n), p, n);
}

void BinaryPropertyListWriter::putByte(uint8_t b) {
    *room(1) = b;
}

void BinaryPropertyListWriter::putBE(uint64_t v, unsigned n) {
    uint8_t* p = room(n);
    // Highest byte first: 300 in two bytes becomes 01 2C.
    for (unsigned i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

void BinaryPropertyListWriter::startObject() {
    // Must run once per object, before its marker byte: the position in offsets_ is the object's
    // number, and finish() compares their count with the announced one.
    offsets_.push_back(at_);
}

void BinaryPropertyListWriter::marker(uint8_t type, uint64_t length) {
    // Lengths up to 14 fit in the low half of the marker; 15 there means that an integer with the
    // real length follows. ASCII text of 5 bytes starts with 55, one of 20 bytes with 5F 10 14.
    if (length < 15) {
        putByte(static_cast<uint8_t>(type | length));
    } else {
        putByte(static_cast<uint8_t>(type | 0xF));
        writeIntBody(length);
    }
}

void BinaryPropertyListWriter::writeIntBody(uint64_t v) {
    const unsigned n = bytesFor(v);
    // The low bits hold the power of two of the width, so 1, 2, 4 and 8 bytes give 0x10 to 0x13
    // and 300 is written as 11 01 2C. It does not call startObject(), because marker() uses it for
    // lengths inside another object.
    putByte(static_cast<uint8_t>(0x10 | std::countr_zero(n)));
    putBE(v, n);
}

void BinaryPropertyListWriter::writeNull() {
    startObject();
    putByte(0x00);
}

void BinaryPropertyListWriter::writeBool(bool v) {
    startObject();
    putByte(v ? 0x09 : 0x08);
}

void BinaryPropertyListWriter::writeInteger(int64_t v) {
    startObject();
    if (v >= 0) {
        writeIntBody(static_cast<uint64_t>(v));
    } else {
        // Negative values always take eight bytes. The reader zero-extends shorter integers, so -1
        // stored as the single byte FF would come back as 255.
        putByte(0x13);
        putBE(static_cast<uint64_t>(v), 8);
    }
}

void BinaryPropertyListWriter::writeUnsigned(uint64_t v) {
    if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return writeInteger(static_cast<int64_t>(v));
    startObject();
    putByte(0x14);
    // The zero upper half makes this a 16-byte integer. In eight bytes, a value of 2^63 or more
    // would be read back as negative.
    putBE(0, 8);
    putBE(v, 8);
}

void BinaryPropertyListWriter::writeReal(double v) {
    startObject();
    putByte(0x23);
    putBE(std::bit_cast<uint64_t>(v), 8);
}

void BinaryPropertyListWriter::writeSingle(float v) {
    startObject();
    putByte(0x22);
    putBE(std::bit_cast<uint32_t>(v), 4);
}

void BinaryPropertyListWriter::writeDate(Date v) {
    startObject();
    putByte(0x33);
    putBE(std::bit_cast<uint64_t>(v.secondsSinceReferenceDate), 8);
}

void BinaryPropertyListWriter::writeData(std::span<const uint8_t> data) {
    startObject();
    marker(0x40, data.size());
    append(data.data(), data.size());
}

void BinaryPropertyListWriter::writeString(std::string_view s) {
    startObject();
    // An empty string passes this test too and is written as the single marker byte 0x50.
    if (std::all_of(s.begin(), s.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        marker(0x50, s.size());
        append(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    } else {
        const std::u16string u = utf8ToUtf16(s);
        // The length counts UTF-16 units, not bytes: "é" is written as 61 00 E9, and a character
        // beyond the BMP counts as two.
        marker(0x60, u.size());
        for (char16_t c : u) putBE(c, 2);
    }
}

void BinaryPropertyListWriter::writeUid(uint64_t v) {
    startObject();
    const unsigned size = bytesFor(v);
    // The low bits hold the width less one, unlike the power of two used for integers: 300 is
    // written as 81 01 2C.
    putByte(static_cast<uint8_t>(0x80 | (size - 1)));
    putBE(v, size);
}

void BinaryPropertyListWriter::beginArray(uint64_t count) {
    // Writes the header alone. The caller must follow it with exactly `count` calls of ref()
    // before starting another object, since the number of references is not tracked here.
    startObject();
    marker(0xA0, count);
}

void BinaryPropertyListWriter::beginDictionary(uint64_t pairs) {
    startObject();
    marker(0xD0, pairs);
}

void BinaryPropertyListWriter::ref(uint64_t object) {
    // Each reference has the width chosen in the constructor, which fits numbers below the
    // announced count: 256 objects need one byte, 257 need two.
    putBE(object, refSize_);
}

Bytes BinaryPropertyListWriter::finish(uint64_t top) {
    // Every object must be in place by now, because the table needs one offset per announced
    // object and `top` must name one of them.
    if (offsets_.size() != count_ || count_ == 0 || top >= count_) {
        qWarning("binary property list: %zu objects written where %llu were announced (top %llu)",
                 offsets_.size(), static_cast<unsigned long long>(count_),
                 static_cast<unsigned long long>(top));
        return {};
    }
    const uint64_t tableOffset = at_;
    // Each object starts before the table, so a width that holds the table's own offset holds all
    // the entries.
    const unsigned offsetSize = bytesFor(tableOffset);
    // Grows the buffer once for the table and the trailer, then at_ is set back so that the writes
    // below fill that space.
    room(offsets_.size() * offsetSize + 32);
    at_ = tableOffset;
    for (uint64_t o : offsets_) putBE(o, offsetSize);
    // The trailer is 32 bytes: six zeros, the two widths, then three 8-byte numbers. open() finds
    // these fields by their distance from the end, so order and sizes must match it.
    for (int i = 0; i < 6; ++i) putByte(0);
    putByte(static_cast<uint8_t>(offsetSize));
    putByte(static_cast<uint8_t>(refSize_));
    putBE(count_, 8);
    putBE(top, 8);
    putBE(tableOffset, 8);
    // With no offsets left, a second finish() fails the count check above instead of using the
    // moved buffer.
    offsets_.clear();
    out_.resize(at_);
    return std::move(out_);
}

// ---------------------------------------------------------------- view

bool BinaryPropertyListView::open(std::span<const uint8_t> bytes, std::string* reason) {
    auto fail = [&](const char* why) {
        if (reason) *reason = why;
        // With a count of zero, object() refuses every index, so a view that failed to open yields
        // no objects.
        count_ = 0;
        return false;
    };
    b_ = bytes;
    if (b_.size() < 8 + 32) return fail("too short");
    if (std::memcmp(b_.data(), "bplist00", 8) != 0) return fail("not a binary property list");
    const uint8_t* t = b_.data() + b_.size() - 32;
    offsetSize_ = t[6];
    refSize_ = t[7];
    count_ = readBE(t + 8, 8);
    top_ = readBE(t + 16, 8);
    tableOffset_ = readBE(t + 24, 8);
    if (!validWidth(offsetSize_) || !validWidth(refSize_)) return fail("bad trailer widths");
    const uint64_t end = b_.size() - 32;
    if (count_ == 0 || top_ >= count_) return fail("bad object count");
    if (tableOffset_ < 8 || tableOffset_ > end) return fail("bad offset table");
    // Dividing the space instead of multiplying the count avoids overflow with a huge count. The
    // widths were checked above, so the divisor is not zero.
    if (count_ > (end - tableOffset_) / offsetSize_) return fail("offset table out of bounds");
    return true;
}

// Bytes [pos, pos + n) must lie in the object area.
bool BinaryPropertyListView::inObjects(uint64_t pos, uint64_t n) const {
    // Compares by subtraction because pos + n could wrap for a large n taken from the input.
    return pos <= tableOffset_ && n <= tableOffset_ - pos;
}

// Reads the count of a container or string; pos moves past it.
std::optional<uint64_t> BinaryPropertyListView::length(uint8_t info, uint64_t& pos) const {
    if (info != 0xF) return info;
    if (!inObjects(pos, 1)) return std::nullopt;
    uint8_t m = b_[pos++];
    // A long length must be an integer object of 1, 2, 4 or 8 bytes. After 5F, the bytes 10 14
    // give n = 1 and a length of 20. The value itself is unbounded here, so callers check it
    // against the object area.
    if ((m & 0xF0) != 0x10 || (m & 0x0F) > 3) return std::nullopt;
    unsigned n = 1u << (m & 0x0F);
    if (!inObjects(pos, n)) return std::nullopt;
    uint64_t v = readBE(b_.data() + pos, n);
    pos += n;
    return v;
}

BinaryPropertyListView::Object BinaryPropertyListView::object(uint64_t index,
                                                              const char** reason) const {
    using K = Object::Kind;
    Object o;
    auto fail = [&](const char* why) {
        if (reason) *reason = why;
        return Object{};
    };
    if (index >= count_) return fail("object reference out of range");
    // In bounds because open() checked that count_ entries fit between the table's start and the
    // trailer.
    const uint64_t off = readBE(b_.data() + tableOffset_ + index * offsetSize_, offsetSize_);
    if (off < 8 || off >= tableOffset_) return fail("object offset out of range");
    uint64_t pos = off;
    const uint8_t m = b_[pos++];
    const uint8_t info = m & 0x0F;
    const uint8_t* at = b_.data() + pos;
    switch (m >> 4) {
        case 0x0:
            // The comma operator fills in the fields and then yields o; the same form is used in
            // the cases below.
            if (m == 0x00) return o.kind = K::Null, o;
            if (m == 0x08 || m == 0x09) return o.kind = K::Boolean, o.boolean = m == 0x09, o;
            return fail("unknown marker");
        case 0x1: {
            if (info > 4) return fail("bad integer width");
            const unsigned n = 1u << info;
            if (!inObjects(pos, n)) return fail("integer out of bounds");
            o.kind = K::Integer;
            // Integers of one, two or four bytes are zero-extended and so never negative; eight
            // bytes are taken as two's complement.
            if (n <= 8) return o.integer = static_cast<int64_t>(readBE(at, n)), o;
            const uint64_t hi = readBE(at, 8), lo = readBE(at + 8, 8);
            if (hi == 0 && lo > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return o.kind = K::Unsigned, o.value = lo, o;
            // Sixteen bytes are accepted when the upper half merely extends the lower one: all
            // zeros, or all ones with the lower half's top bit set. Any other value does not fit
            // in 64 bits.
            if (hi == 0 || (hi == ~uint64_t{0} && (lo >> 63)))
                return o.integer = static_cast<int64_t>(lo), o;
            return fail("integer out of range");
        }
        case 0x2:
            o.kind = K::Real;
            if (info == 2 && inObjects(pos, 4))
                return o.single = true,
                       o.real = std::bit_cast<float>(static_cast<uint32_t>(readBE(at, 4))), o;
            if (info == 3 && inObjects(pos, 8))
                return o.real = std::bit_cast<double>(readBE(at, 8)), o;
            return fail("bad real");
        case 0x3:
            if (m != 0x33 || !inObjects(pos, 8)) return fail("bad date");
            return o.kind = K::Date, o.real = std::bit_cast<double>(readBE(at, 8)), o;
        case 0x4:
        case 0x5: {
            auto n = length(info, pos);
            if (!n || !inObjects(pos, *n))
                return fail((m >> 4) == 0x4 ? "data out of bounds" : "string out of bounds");
            o.kind = (m >> 4) == 0x4 ? K::Data : K::String;
            o.count = *n;
            o.body = b_.data() + pos;
            return o;
        }
        case 0x6: {
            auto n = length(info, pos);
            // The division test comes first so that *n * 2 cannot wrap before inObjects() sees it.
            if (!n || *n > tableOffset_ / 2 || !inObjects(pos, *n * 2))
                return fail("string out of bounds");
            o.kind = K::String;
            o.utf16 = true;
            o.count = *n;
            o.body = b_.data() + pos;
            return o;
        }
        case 0x8: {
            // Widths of 1 to 8 bytes are all read, including those such as 3 that writeUid() does
            // not produce.
            const unsigned n = info + 1u;
            if (n > 8 || !inObjects(pos, n)) return fail("bad uid");
            return o.kind = K::Uid, o.value = readBE(at, n), o;
        }
        case 0xA:
        case 0xD: {
            // Bytes per member: one reference for an array, two for a dictionary pair. The bounds
            // check below covers the whole list, which lets ref() read without checking again.
            const uint64_t per = (m >> 4) == 0xA ? refSize_ : 2 * refSize_;
            auto n = length(info, pos);
            if (!n || *n > tableOffset_ / per || !inObjects(pos, *n * per))
                return fail((m >> 4) == 0xA ? "array out of bounds" : "dictionary out of bounds");
            o.kind = (m >> 4) == 0xA ? K::Array : K::Dictionary;
            o.count = *n;
            o.body = b_.data() + pos;
            return o;
        }
        default:
            return fail("unknown marker");
    }
}

uint64_t BinaryPropertyListView::ref(const Object& container, uint64_t n) const {
    // The result is a number from the input and may be out of range; object() checks it when it is
    // looked up.
    return readBE(container.body + n * refSize_, refSize_);
}

std::string BinaryPropertyListView::text(const Object& s) {
    if (s.utf16) return utf16ToUtf8(s.body, s.count);
    if (auto ascii = asciiText(s)) return std::string(*ascii);
    std::string out;
    out.reserve(s.count + s.count / 2);
    // Each byte is taken as a code point, so those from 0x80 up become two bytes: E9 turns into C3
    // A9.
    for (uint64_t i = 0; i < s.count; ++i) appendUtf8(out, s.body[i]);  // Latin-1 safe
    return out;
}

std::optional<std::string_view> BinaryPropertyListView::asciiText(const Object& s) {
    if (s.kind != Object::Kind::String || s.utf16 ||
        !std::all_of(s.body, s.body + s.count, [](uint8_t c) { return c < 0x80; }))
        return std::nullopt;
    // Points into the bytes given to open(), so it is valid only as long as they are.
    return std::string_view(reinterpret_cast<const char*>(s.body), s.count);
}

Bytes encodeBinaryPropertyList(const PropertyValue& value) {
    // Uses a fresh Encoder for each call, because the node numbers and known strings belong to one
    // tree.
    return Encoder().run(value);
}

std::optional<PropertyValue> decodeBinaryPropertyList(std::span<const uint8_t> bytes,
                                                      const PropertyListLimits& limits,
                                                      std::string* reason) {
    return Decoder(bytes, limits).run(reason);
}

}  // namespace sx
