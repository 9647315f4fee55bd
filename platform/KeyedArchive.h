#pragma once
// Keyed archives: object graphs stored as binary property lists in the layout
// that other platforms' keyed archivers write and read. The top dictionary
// holds "$archiver", "$version", "$top" (root keys to references) and
// "$objects" (entry 0 is "$null"); each object is a dictionary of its members
// plus "$class", a reference to a shared class dictionary.
//
// The unarchiver reads outside bytes (drops, pasteboards, note files). Before
// it builds anything it checks the whole archive: the layout, every reference
// and every class against the caller's allow-list. While decoding it bounds
// object nesting and the amount of data handed out, and refuses cycles; with
// a budget shared with other decoders (ArchiveLimits::budget) it also holds
// no more memory than that budget has free. Any
// failure leaves the result empty and reports one Error. The archive is read
// where it lies (BinaryPropertyListView), not copied into a tree first;
// values stored in place nest at most one level (the lists of references
// and of class names), as every archiver writes them.
//
// Arrays can hold point values. They are stored as other archivers store
// them, an object of class "NSValue" with "NS.pointval" (the point's text
// "{x, y}") and "NS.special" 1. Like arrays, point values are plain data that
// the platform reads itself, so they need no entry in an allow-list; an
// "NSValue" of any other kind is refused.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/BinaryPropertyList.h"
#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/MemoryBudget.h"
#include "platform/PropertyValue.h"

namespace sx {

class KeyedArchiver;
class KeyedUnarchiver;

// The key under which the archive's root object is stored in "$top".
inline constexpr std::string_view kArchiveRootKey = "root";

// A class that can be archived.
class Archivable {
public:
    virtual ~Archivable() = default;
    // The "$classname" written for instances.
    virtual std::string archiveClassName() const = 0;
    // The "$classes" chain: the class, its superclasses, "NSObject" last.
    virtual std::vector<std::string> archiveClassChain() const;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// An entry of an unarchiver's allow-list.
struct ArchiveClass {
    std::string name;  // the "$classname" it accepts
    // Builds an instance from the object's members; reports bad content
    // through KeyedUnarchiver::failWithError.
    std::function<std::shared_ptr<Archivable>(KeyedUnarchiver&)> make;
};

// An array element on the way in. A null object pointer is nil.
struct EncodeItem {
    using List = std::vector<EncodeItem>;
    std::variant<std::nullptr_t, const Archivable*, std::string, Bytes, int64_t, double, bool,
                 Point, List>
        value;

    EncodeItem(std::nullptr_t = nullptr) {}
    EncodeItem(const Archivable* object) : value(object) {}
    EncodeItem(std::string s) : value(std::move(s)) {}
    EncodeItem(const char* s) : value(std::string(s)) {}
    EncodeItem(Bytes data) : value(std::move(data)) {}
    // Unsigned 64-bit values are left out: they may not fit the signed form.
    template <std::integral I>
    requires(!std::same_as<I, bool> && (std::is_signed_v<I> || sizeof(I) < sizeof(int64_t)))
        EncodeItem(I v)
        : value(static_cast<int64_t>(v)) {}
    EncodeItem(double v) : value(v) {}
    EncodeItem(float v) : value(double{v}) {}
    EncodeItem(bool v) : value(v) {}
    EncodeItem(Point p) : value(p) {}
    EncodeItem(List items) : value(std::move(items)) {}
};

// An array element on the way out: nil, an object, a string, data, a whole
// number, a real, a boolean, a point value or a nested array.
struct DecodedItem {
    using List = std::vector<DecodedItem>;
    std::variant<std::nullptr_t, std::shared_ptr<Archivable>, std::string, Bytes, int64_t, double,
                 bool, Point, List>
        value;

    template <class T>
    const T* get() const {
        return std::get_if<T>(&value);
    }
    bool isNil() const { return std::holds_alternative<std::nullptr_t>(value); }
};

class KeyedArchiver {
public:
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // Members of the object being encoded. Keys are stored as given; a key
    // starting with '$' gets one more '$' so that it cannot clash with the
    // layout's own keys.
    void encodeInt32(int32_t v, std::string_view key);
    void encodeInt64(int64_t v, std::string_view key);
    void encodeFloat(float v, std::string_view key);  // a four-byte real
    void encodeDouble(double v, std::string_view key);
    void encodeBool(bool v, std::string_view key);
    void encodeString(const std::string& s, std::string_view key);
    void encodeData(const Bytes& data, std::string_view key);
    void encodePoint(Point p, std::string_view key);  // as the string "{x, y}"
    // The same object encoded twice is stored once; nullptr is nil. A graph
    // with a cycle is written, but unarchivers refuse it.
    void encodeObject(const Archivable* object, std::string_view key);
    void encodeArray(const std::vector<EncodeItem>& items, std::string_view key);

    static Bytes archivedData(const Archivable& root, std::string_view rootKey = kArchiveRootKey);
    static Bytes archivedData(const std::vector<EncodeItem>& rootArray,
                              std::string_view rootKey = kArchiveRootKey);

private:
    // The archive is kept flat while it is encoded and written straight into
    // a binary property list at the end, in the very order (and so to the
    // very bytes) that encoding the equivalent PropertyValue tree would give;
    // building that tree first cost most of the time. Strings are interned
    // once (StringTable) and named by number from then on.
    class StringTable;
    struct Value {  // a member of an object or of "$top"
        enum class Kind : uint8_t { Uid, Integer, Single, Real, Bool } kind;
        uint64_t bits;  // the value's bits; a float's in the low half
    };
    struct Member {
        uint32_t key;  // string number of the escaped key
        Value value;
    };
    struct Entry {  // one entry of "$objects"
        enum class Kind : uint8_t {
            String,      // a: string number
            Data,        // a: index into data_
            Integer,     // a: the value's bits
            Real,        // a: the value's bits
            Bool,        // a: 0 or 1
            Object,      // a, b: members_ range, sorted by key; cls: class entry
            Array,       // a, b: refs_ range; cls
            PointValue,  // a: entry of the point's text; cls
            ClassInfo,   // a: name's string number; b, c: chain range in refs_ (string numbers)
        } kind;
        explicit Entry(Kind k) : kind(k) {}
        uint64_t cls = 0;
        uint64_t a = 0, b = 0, c = 0;
    };
    template <bool kWrite>
    struct Layout;

    KeyedArchiver();
    ~KeyedArchiver();
    Bytes finish();

    void set(std::string_view key, Value v);
    uint64_t add(Entry e);
    uint64_t objectRef(const Archivable* object);
    uint64_t arrayRef(const std::vector<EncodeItem>& items);
    uint64_t itemRef(const EncodeItem& item);
    uint64_t pointValueRef(Point p);
    void setUid(std::string_view key, uint64_t uid);
    uint64_t stringRef(std::string_view s);
    uint64_t classRef(const std::string& name, const Archivable* object);
    void closeMembers(std::vector<Member>& members, Entry& into);

    std::unique_ptr<StringTable> strings_;
    std::vector<Entry> objects_;
    std::vector<Member> members_;            // members of finished objects
    std::vector<uint64_t> refs_;             // arrays' entries, class chains
    std::vector<Bytes> data_;                // data entries
    std::vector<std::vector<Member>> open_;  // objects being encoded; [0] is "$top"
    size_t depth_ = 0;                       // open_ in use (kept for their capacity)
    std::vector<uint64_t> stringEntries_;    // string number to entry, 0 for none
    std::vector<uint64_t> classEntries_;     // class name's number to entry, 0 for none
    std::unordered_map<const Archivable*, uint64_t> objectUids_;
    uint64_t pointClass_ = 0;
    uint32_t pointValueKey_ = 0, valueKindKey_ = 0, classKey_ = 0;
};

struct ArchiveLimits {
    size_t maxBytes = size_t{512} << 20;  // archive size
    size_t maxDepth = 64;                 // nesting of objects and arrays
    size_t maxObjects = 4'000'000;        // entries of "$objects"
    // Strings, data and array elements handed out while decoding. Shared
    // entries are copied each time they are read, so this bounds what a
    // small archive that refers to one large string many times can cost.
    size_t maxDecodedBytes = size_t{512} << 20;
    // Memory shared with other decodes, or none. Everything this decode
    // charges against the bounds above, the tables it keeps per object
    // and what its classes build beyond the values they read is also
    // taken from it as it is needed, and given back when the decode ends.
    // When the budget has nothing left for it the decode fails.
    MemoryBudget* budget = nullptr;
};

class KeyedUnarchiver {
public:
    static constexpr const char* kErrorDomain = "KeyedUnarchiver";
    enum ErrorCode : int64_t {
        kArchiveTooLarge = 1,  // over ArchiveLimits::maxBytes
        kMalformed = 2,  // not a keyed archive, bad reference, bad class entry, bad value text
        kClassNotAllowed = 3,    // a "$classname" outside the allow-list
        kTooManyObjects = 4,     // over ArchiveLimits::maxObjects
        kTooDeep = 5,            // over ArchiveLimits::maxDepth
        kCycle = 6,              // an object refers to one still being decoded
        kWrongKind = 7,          // a member of another kind or class than asked for
        kOutOfRange = 8,         // a number that does not fit the type asked for
        kNoRootObject = 9,       // "$top" lacks the root key
        kDecodedTooLarge = 10,   // over ArchiveLimits::maxDecodedBytes
        kObjectRefused = 11,     // a class's make() gave nothing and said nothing
        kOverMemoryBudget = 12,  // ArchiveLimits::budget had nothing left for it
    };

    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    // Readers for ArchiveClass::make. A missing key gives 0, false or empty;
    // a member of the wrong kind or out of range fails the whole decode.
    // After a failure every reader gives its empty value.
    int32_t decodeInt32(std::string_view key);
    int64_t decodeInt64(std::string_view key);
    float decodeFloat(std::string_view key);  // integer or real
    double decodeDouble(std::string_view key);
    bool decodeBool(std::string_view key);  // boolean, or integer: nonzero is true
    std::optional<std::string> decodeString(std::string_view key);
    std::optional<Bytes> decodeData(std::string_view key);
    Point decodePoint(std::string_view key);
    // Nil gives null; an object of another class fails the decode.
    template <class T = Archivable>
    std::shared_ptr<T> decodeObject(std::string_view key);
    std::optional<std::vector<DecodedItem>> decodeArray(std::string_view key);
    // Every element must be a (non-nil) T.
    template <class T>
    std::optional<std::vector<std::shared_ptr<T>>> decodeArrayOf(std::string_view key);
    bool containsValue(std::string_view key) const;

    // Memory a class is about to build beyond the values it reads (a
    // picture's pixels), taken from the limits' budget; false, and the
    // decode failed, when the budget has not that much left.
    [[nodiscard]] bool takeMemory(size_t bytes, std::string_view what);

    // Reports bad content; the first error is the one the entry point gives.
    void failWithError(Error error);
    bool failed() const { return failed_; }

    // Decodes the object under the root key; null on any failure, with the
    // reason in *error. A nil root gives null without an error.
    template <class T>
    static std::shared_ptr<T> unarchive(std::span<const uint8_t> bytes,
                                        const std::vector<ArchiveClass>& allowed,
                                        Error* error = nullptr, const ArchiveLimits& limits = {},
                                        std::string_view rootKey = kArchiveRootKey);
    // Decodes the array under the root key.
    static std::optional<std::vector<DecodedItem>> unarchiveArray(
        std::span<const uint8_t> bytes, const std::vector<ArchiveClass>& allowed,
        Error* error = nullptr, const ArchiveLimits& limits = {},
        std::string_view rootKey = kArchiveRootKey);

private:
    enum class Entry : uint8_t { Nil, Value, ClassInfo, Object, Array, PointValue };
    enum class State : uint8_t { Unread, Open, Done };
    using PlistObject = BinaryPropertyListView::Object;

    KeyedUnarchiver(const std::vector<ArchiveClass>& allowed, const ArchiveLimits& limits);
    bool open(std::span<const uint8_t> bytes, std::string_view rootKey);
    bool validate();
    bool readObject(uint64_t plistIndex, PlistObject& out);
    bool checkMembers(const PlistObject& dictionary, const char* what);
    bool checkReference(const PlistObject& value);
    bool classify(uint64_t index);
    bool finish(Error* error);

    void fail(ErrorCode code, std::string reason);
    bool charge(size_t bytes);
    bool takeFromBudget(size_t bytes, std::string_view what);
    // The value of `key` in a dictionary, read; nothing when it has no such key.
    std::optional<PlistObject> find(const PlistObject& dictionary, std::string_view key,
                                    bool escaped = false) const;
    std::optional<PlistObject> member(std::string_view key) const;
    PlistObject entry(uint64_t index) const { return entryObjects_[index]; }
    std::optional<PlistObject> entryValue(const PlistObject& value) const;
    std::shared_ptr<Archivable> decodeAnyObject(std::string_view key);
    std::shared_ptr<Archivable> objectAt(uint64_t index);
    std::optional<std::vector<DecodedItem>> arrayAt(uint64_t index);
    std::optional<DecodedItem> itemAt(uint64_t index);
    std::optional<Point> pointValueAt(uint64_t index);
    std::optional<PlistObject> textOrDataMember(std::string_view key, bool wantText);

    // Where each key was last found: writers store a key once and refer to
    // it from every object, so a key is mostly found again by its number
    // without reading a string.
    struct KeyHit {
        std::string key;
        bool escaped = false;
        uint64_t ref = UINT64_MAX;
    };

    std::unordered_map<std::string_view, const ArchiveClass*> allowed_;
    ArchiveLimits limits_;
    BinaryPropertyListView plist_;
    mutable std::array<KeyHit, 16> keyHits_;
    PlistObject top_;                        // "$top"
    const PlistObject* current_ = nullptr;   // members being read
    std::vector<PlistObject> entryObjects_;  // "$objects", each entry read once
    std::vector<Entry> entries_;
    std::vector<const ArchiveClass*> classes_;  // per object entry, and per class entry used
    std::vector<Entry> classUse_;  // per class entry: what its objects are; Value until known
    std::vector<State> states_;
    std::vector<std::shared_ptr<Archivable>> decoded_;
    size_t depth_ = 0;
    size_t decodedBytes_ = 0;
    MemoryBudget::Share memory_;  // given back with the decoder
    bool failed_ = false;
    Error error_;
};

template <class T>
std::shared_ptr<T> KeyedUnarchiver::decodeObject(std::string_view key) {
    std::shared_ptr<Archivable> object = decodeAnyObject(key);
    if (!object) return nullptr;
    std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(object);
    if (!typed)
        fail(kWrongKind, "object for key '" + std::string(key) + "' has the unexpected class " +
                             object->archiveClassName());
    return failed_ ? nullptr : typed;
}

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> KeyedUnarchiver::decodeArrayOf(
    std::string_view key) {
    auto items = decodeArray(key);
    if (!items) return std::nullopt;
    std::vector<std::shared_ptr<T>> out;
    out.reserve(items->size());
    for (const DecodedItem& item : *items) {
        const auto* object = item.get<std::shared_ptr<Archivable>>();
        std::shared_ptr<T> typed = object ? std::dynamic_pointer_cast<T>(*object) : nullptr;
        if (!typed) {
            fail(kWrongKind, "array for key '" + std::string(key) +
                                 "' holds an element of an unexpected kind or class");
            return std::nullopt;
        }
        out.push_back(std::move(typed));
    }
    return out;
}

template <class T>
std::shared_ptr<T> KeyedUnarchiver::unarchive(std::span<const uint8_t> bytes,
                                              const std::vector<ArchiveClass>& allowed,
                                              Error* error, const ArchiveLimits& limits,
                                              std::string_view rootKey) {
    KeyedUnarchiver coder(allowed, limits);
    std::shared_ptr<T> root;
    if (coder.open(bytes, rootKey)) root = coder.decodeObject<T>(rootKey);
    return coder.finish(error) ? root : nullptr;
}

}  // namespace sx
