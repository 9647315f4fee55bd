/*
 * Turns a graph of objects, strings, data, points and numbers into a keyed archive held in a
 * binary property list, and reads such archives back within set limits. On the way out, encode
 * calls collect members in the innermost open list, while objects, arrays and strings become
 * numbered entries of objects_, whose index is the reference stored in their place; finish() then
 * lays the entries out twice, first to count and then to write. On the way in, open() checks the
 * structure and settles what each entry is before a value is decoded, and later steps index by
 * reference on the strength of those checks. Decoding reads members of current_, which objectAt()
 * points at an object while its factory runs. The first failure is kept, later lookups then find
 * nothing, and finish() reports it.
 */
#include "platform/KeyedArchive.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/BinaryPropertyList.h"

namespace sx {
namespace {

const std::string kArchiverKey = "$archiver";
const std::string kVersionKey = "$version";
const std::string kTopKey = "$top";
const std::string kObjectsKey = "$objects";
const std::string kClassKey = "$class";
const std::string kClassNameKey = "$classname";
const std::string kClassesKey = "$classes";
// Text of entry 0. Both sides treat reference 0 as nil, so this entry has to come first in the
// list; validate() refuses an archive where it does not.
const std::string kNullEntry = "$null";
const std::string kArchiverName = "NSKeyedArchiver";
const std::string kArrayClass = "NSArray";
// Accepted when reading, where it means the same as kArrayClass. Arrays are written under
// kArrayClass alone.
const std::string kMutableArrayClass = "NSMutableArray";
const std::string kArrayMembers = "NS.objects";
const std::string kValueClass = "NSValue";
const std::string kPointValueKey = "NS.pointval";
const std::string kValueKindKey = "NS.special";
// Written with each point value and demanded by pointValueAt(); a value of another kind fails as a
// wrong kind instead of being read as a point.
constexpr int64_t kPointValueKind = 1;
// validate() accepts exactly this version, so changing the number makes archives written earlier
// unreadable.
constexpr int64_t kArchiveVersion = 100000;

// Member keys starting with '$' get one more, as other archivers do, so that
// they never clash with "$class".
std::string escapeKey(std::string_view key) {
    // "$class" becomes "$$class", while "name" and an empty key stay as they are. keyIs() does the
    // reverse when it looks a key up, so the two must change together.
    std::string out;
    if (!key.empty() && key.front() == '$') {
        out.reserve(key.size() + 1);
        out += '$';
    }
    out += key;
    return out;
}

std::string quoted(std::string_view key) {
    return "'" + std::string(key) + "'";
}

}  // namespace

std::vector<std::string> Archivable::archiveClassChain() const {
    // classRef() copies this list into the class entry when the first object of that class name is
    // archived.
    return {archiveClassName(), "NSObject"};
}

// ---------------------------------------------------------------- archiver

namespace {

// The text of a point value: the same as toString(Point), without building
// three strings for it.
std::string_view pointText(Point p, char (&buf)[80]) {
    // The shortest form of a double takes at most 24 characters, so two of them and the four
    // characters of "{, }" need no more than 52 of the 80 bytes. That is why the result of
    // to_chars is used without an error check. The point (1.5, -0) gives "{1.5, 0}".
    char* out = buf;
    auto number = [&](double v) {
        if (v == 0) {
            *out++ = '0';  // also folds -0
        } else {
            out = std::to_chars(out, buf + sizeof buf, v).ptr;
        }
    };
    *out++ = '{';
    number(p.x);
    *out++ = ',';
    *out++ = ' ';
    number(p.y);
    *out++ = '}';
    // The view points into the caller's buffer, so it has to be interned or copied before that
    // buffer goes away.
    return {buf, static_cast<size_t>(out - buf)};
}

}  // namespace

// Every string the archive holds, each once, numbered in the order first
// seen. Open addressing over the numbers; the texts are copied into blocks
// that never move, so that a note's tens of thousands of point texts cost
// no allocation each.
class KeyedArchiver::StringTable {
public:
    // The number of slots must stay a power of two, because `h & mask` stands in for the
    // remainder; intern() keeps this by doubling.
    StringTable() : slots_(1024, 0) {}

    // Gives equal texts the same number, so the rest of the archiver can compare numbers instead
    // of texts. Numbers are dense and start at 0, which lets them serve as indexes into texts_,
    // hashes_ and the archiver's own per-string tables.
    uint32_t intern(std::string_view s) {
        const size_t h = std::hash<std::string_view>{}(s);
        size_t mask = slots_.size() - 1;
        // Linear probing from the hash's home slot. It ends because at least half of the slots are
        // free after each insertion, so a free one is reached sooner or later.
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const uint32_t slot = slots_[i];
            if (slot == 0) break;
            // The stored hash is compared first, so texts are only compared when they are almost
            // surely equal.
            if (hashes_[slot - 1] == h && texts_[slot - 1] == s) return slot - 1;
        }
        const auto id = static_cast<uint32_t>(texts_.size());
        texts_.push_back(store(s));
        hashes_.push_back(h);
        // Keeps the table at most half full. With 1024 slots the 513th text triggers growth, since
        // 1026 > 1024, and the table goes to 2048. The new text is already in texts_, so the loop
        // places it along with the old ones, using the kept hashes instead of hashing again.
        if (2 * texts_.size() > slots_.size()) {
            slots_.assign(slots_.size() * 2, 0);
            mask = slots_.size() - 1;
            for (uint32_t k = 0; k < texts_.size(); ++k) place(k, mask);
        } else {
            place(id, mask);
        }
        return id;
    }

    std::string_view text(uint32_t id) const { return texts_[id]; }
    size_t size() const { return texts_.size(); }

private:
    static constexpr size_t kBlock = 64 * 1024;

    std::string_view store(std::string_view s) {
        // An empty text needs no storage; a view of length 0 still compares equal to any other
        // empty text.
        if (s.empty()) return {};
        // Texts over 16 KiB get an allocation of their own. Without this, a text longer than a
        // block would not fit, and long ones would leave much of a block unused.
        if (s.size() > kBlock / 4) {
            large_.push_back(std::make_unique<char[]>(s.size()));
            std::memcpy(large_.back().get(), s.data(), s.size());
            return {large_.back().get(), s.size()};
        }
        // A text is not split across blocks. With 60000 bytes used, one of 6000 would end at
        // 66000, beyond 65536, so a new block starts and the last 5536 bytes of the old one stay
        // unused.
        if (blocks_.empty() || used_ + s.size() > kBlock) {
            blocks_.push_back(std::make_unique<char[]>(kBlock));
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::memcpy(at, s.data(), s.size());
        used_ += s.size();
        return {at, s.size()};
    }

    // Expects a number that is not in the table yet and at least one free slot; it looks for
    // neither a duplicate nor a full table.
    void place(uint32_t id, size_t mask) {
        size_t i = hashes_[id] & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = id + 1;
    }

    std::vector<std::unique_ptr<char[]>> blocks_, large_;
    size_t used_ = 0;  // of the last block
    // Views into blocks_ and large_. Growing those vectors moves the owning pointers but not the
    // characters, so the views stay valid.
    std::vector<std::string_view> texts_;
    std::vector<size_t> hashes_;
    std::vector<uint32_t> slots_;  // number + 1; 0 is free
};

namespace {

// String-table numbers of the fixed texts the layout needs. They are looked up once in finish(),
// before a Layout is built, because Layout sizes stringNodes by the table as it stands then; a
// text interned later would have no slot there.
struct Constants {
    uint32_t archiverKey, objectsKey, topKey, versionKey, archiverName, classKey, arrayMembers,
        pointValueKey, valueKindKey, classesKey, classNameKey;
};

}  // namespace

// Lays the flat archive out as the binary property list of the tree
//   {"$archiver", "$objects": [entries], "$top": {members}, "$version"}
// Objects are numbered as the tree's encoder numbers them: each container
// before its members, a dictionary's keys (sorted) before its values, and
// each distinct string at its first use. A first pass only counts (the
// count sets the width of references) and notes where each entry lands; the
// second writes, in number order.
template <bool kWrite>
struct KeyedArchiver::Layout {
    // Marks a string that has no object number yet in this pass.
    static constexpr uint64_t kNone = ~uint64_t{0};

    Layout(const KeyedArchiver& archiver, const Constants& constants,
           const std::vector<Member>& topMembers, std::vector<uint64_t>& nodes,
           BinaryPropertyListWriter* writer = nullptr)
        : a(archiver),
          k(constants),
          top(topMembers),
          entryNodes(nodes),
          w(writer),
          stringNodes(archiver.strings_->size(), kNone) {}

    const KeyedArchiver& a;
    const Constants& k;
    const std::vector<Member>& top;
    std::vector<uint64_t>& entryNodes;  // filled when counting, read when writing
    BinaryPropertyListWriter* w;
    // Object number of each string, indexed by its number in the string table. Each pass starts
    // with a fresh copy and fills it again in the same order.
    std::vector<uint64_t> stringNodes;
    // The number the next object gets. It has to advance the same way in both passes, so the
    // numbering stands outside the `if constexpr (kWrite)` blocks and only the output stands
    // inside; a step counted in one pass alone would shift the references after it.
    uint64_t next = 0;
    // The first dictionary written refers to these two objects, which are numbered last. finish()
    // therefore copies them from the counting pass into the writing pass.
    uint64_t topNode = 0, versionNode = 0;  // known after counting

    // The string's number; a string seen for the first time is numbered now
    // and written when its turn comes.
    uint64_t string(uint32_t id, std::vector<uint32_t>& fresh) {
        if (stringNodes[id] == kNone) {
            stringNodes[id] = next++;
            fresh.push_back(id);
        }
        return stringNodes[id];
    }
    // Writes the strings in the order they were numbered, so callers must call it at the point in
    // the output where those numbers fall. The list is emptied in both passes, though only one
    // writes.
    void writeStrings(std::vector<uint32_t>& fresh) {
        if constexpr (kWrite)
            for (uint32_t id : fresh) w->writeString(a.strings_->text(id));
        fresh.clear();
    }
    void writeValue(const Value& v) {
        switch (v.kind) {
            case Value::Kind::Uid:
                return w->writeUid(v.bits);
            case Value::Kind::Integer:
                return w->writeInteger(static_cast<int64_t>(v.bits));
            case Value::Kind::Single:
                return w->writeSingle(std::bit_cast<float>(static_cast<uint32_t>(v.bits)));
            case Value::Kind::Real:
                return w->writeReal(std::bit_cast<double>(v.bits));
            case Value::Kind::Bool:
                return w->writeBool(v.bits != 0);
        }
    }

    // Expects members sorted by key and free of duplicates, as closeMembers() leaves them. Numbers
    // go to the dictionary, then to keys not seen before, then to the n values in a row. With next
    // at 10, two members and one new key, the dictionary is 10, the key 11 and the values 12 and
    // 13. Strings, data and nested objects appear here only as references, so each value takes
    // exactly one number.
    uint64_t members(const Member* m, size_t n) {
        const uint64_t dict = next++;
        keys.clear();
        for (size_t i = 0; i < n; ++i) keys.push_back(string(m[i].key, fresh));
        const uint64_t values = next;
        next += n;
        if constexpr (kWrite) {
            w->beginDictionary(n);
            for (uint64_t key : keys) w->ref(key);
            // The values are numbered in a row, so their references follow from the first one and
            // no list of them is needed.
            for (size_t i = 0; i < n; ++i) w->ref(values + i);
            writeStrings(fresh);
            for (size_t i = 0; i < n; ++i) writeValue(m[i].value);
        }
        // Needed by the counting pass, which skips writeStrings(); keys left in the list would be
        // carried into the next entry.
        fresh.clear();
        return dict;
    }

    // Numbers one entry together with what it holds in place and returns the number of the entry
    // itself, which the $objects list refers to.
    uint64_t entry(const Entry& e) {
        using K = Entry::Kind;
        switch (e.kind) {
            case K::String: {
                // The text may already have a number, for instance because it also served as a
                // member key. The entry then shares that number and nothing is written for it
                // here.
                const uint64_t node = string(static_cast<uint32_t>(e.a), fresh);
                writeStrings(fresh);
                return node;
            }
            case K::Object:
                // For an object, `a` is the start of its run in members_ and `b` the length of the
                // run.
                return members(a.members_.data() + e.a, e.b);
            case K::Array: {
                const uint64_t dict = next++;
                // "$class" comes before "NS.objects" because '$' sorts below 'N'. The keys are put
                // in sorted order by hand here, so a change to either text needs a look at this
                // order too.
                const uint64_t k0 = string(k.classKey, fresh), k1 = string(k.arrayMembers, fresh);
                // The initialisers run from left to right, which fixes the order as class
                // reference, list, first element. For three elements with both keys already known
                // and next at 20: dictionary 20, class 21, list 22, elements 23 to 25.
                const uint64_t cls = next++, list = next++, first = next;
                next += e.b;
                if constexpr (kWrite) {
                    w->beginDictionary(2);
                    for (uint64_t r : {k0, k1, cls, list}) w->ref(r);
                    writeStrings(fresh);
                    w->writeUid(e.cls);
                    w->beginArray(e.b);
                    for (uint64_t i = 0; i < e.b; ++i) w->ref(first + i);
                    for (uint64_t i = 0; i < e.b; ++i) w->writeUid(a.refs_[e.a + i]);
                }
                fresh.clear();
                return dict;
            }
            case K::PointValue: {
                const uint64_t dict = next++;
                // Sorted order again: "$class", "NS.pointval", "NS.special". The three values
                // below are written in the order of these keys.
                const uint64_t k0 = string(k.classKey, fresh), k1 = string(k.pointValueKey, fresh),
                               k2 = string(k.valueKindKey, fresh);
                const uint64_t values = next;
                next += 3;
                if constexpr (kWrite) {
                    w->beginDictionary(3);
                    for (uint64_t r : {k0, k1, k2, values, values + 1, values + 2}) w->ref(r);
                    writeStrings(fresh);
                    w->writeUid(e.cls);
                    // The point's text is an entry of its own, so only a reference to it is stored
                    // here.
                    w->writeUid(e.a);
                    w->writeInteger(kPointValueKind);
                }
                fresh.clear();
                return dict;
            }
            case K::ClassInfo: {
                const uint64_t dict = next++;
                const uint64_t k0 = string(k.classesKey, fresh), k1 = string(k.classNameKey, fresh);
                const uint64_t list = next++;
                // Borrows the scratch list for the numbers of the chain's names. They have to be
                // kept, because a name numbered long ago does not lie in a row with the new ones.
                keys.clear();
                for (uint64_t i = 0; i < e.c; ++i)
                    keys.push_back(string(static_cast<uint32_t>(a.refs_[e.b + i]), chain));
                // The class's own name usually stands in its chain as well, and has a number by
                // now; `last` then stays empty. Otherwise it is numbered after the chain's new
                // names and so written after them.
                const uint64_t name = string(static_cast<uint32_t>(e.a), last);
                if constexpr (kWrite) {
                    w->beginDictionary(2);
                    for (uint64_t r : {k0, k1, list, name}) w->ref(r);
                    writeStrings(fresh);
                    // New chain names are numbered after the list, so they are written after it;
                    // collecting them in `chain` instead of `fresh` keeps them apart from the two
                    // keys written before it.
                    w->beginArray(e.c);
                    for (uint64_t r : keys) w->ref(r);
                    writeStrings(chain);
                    writeStrings(last);
                }
                fresh.clear(), chain.clear(), last.clear();
                return dict;
            }
            case K::Data:
                if constexpr (kWrite) w->writeData(a.data_[e.a]);
                return next++;
            case K::Integer:
                if constexpr (kWrite) w->writeInteger(static_cast<int64_t>(e.a));
                return next++;
            case K::Real:
                if constexpr (kWrite) w->writeReal(std::bit_cast<double>(e.a));
                return next++;
            case K::Bool:
                if constexpr (kWrite) w->writeBool(e.a != 0);
                return next++;
        }
        return next++;
    }

    // Walks the whole archive in one fixed order: top dictionary, its keys, the archiver's name,
    // the list of objects, each entry, the $top members and the version. The top dictionary gets
    // number 0.
    void run() {
        // The top dictionary's keys sort as "$archiver", "$objects", "$top",
        // "$version".
        const uint64_t dict = next++;
        const uint64_t k0 = string(k.archiverKey, fresh), k1 = string(k.objectsKey, fresh),
                       k2 = string(k.topKey, fresh), k3 = string(k.versionKey, fresh);
        std::vector<uint32_t> name;
        const uint64_t archiver = string(k.archiverName, name);
        const uint64_t objects = next++;
        if constexpr (kWrite) {
            w->beginDictionary(4);
            // In a dictionary the key references come first and the value references after them,
            // in the same order: archiver name, object list, $top, version.
            for (uint64_t r : {k0, k1, k2, k3, archiver, objects, topNode, versionNode}) w->ref(r);
            writeStrings(fresh);
            writeStrings(name);
            w->beginArray(a.objects_.size());
            // The list is written before the entries it names, which is possible because the
            // counting pass has already filled entryNodes.
            for (uint64_t r : entryNodes) w->ref(r);
        }
        fresh.clear();
        if constexpr (!kWrite) entryNodes.resize(a.objects_.size());
        (void)dict;
        for (size_t i = 0; i < a.objects_.size(); ++i) {
            // One entry may take many numbers, so its place in the property list differs from its
            // index in objects_. References inside the archive use the index; only this list ties
            // the two together.
            const uint64_t node = entry(a.objects_[i]);
            if constexpr (kWrite)
                Q_ASSERT(node == entryNodes[i]);
            else
                entryNodes[i] = node;
        }
        // Written after the entries although "$top" comes before them in meaning; the number noted
        // while counting lets the top dictionary point forward to it.
        const uint64_t topAt = members(top.data(), top.size());
        const uint64_t versionAt = next++;
        if constexpr (kWrite) {
            Q_ASSERT(topAt == topNode && versionAt == versionNode);
            w->writeInteger(kArchiveVersion);
        } else {
            topNode = topAt;
            versionNode = versionAt;
        }
    }

    // Scratch lists kept as fields so that their memory is reused from entry to entry. They must
    // be empty when an entry begins.
    std::vector<uint32_t> fresh, chain, last;
    std::vector<uint64_t> keys;
};

// Sets up what the rest relies on: entry 0 is "$null", so 0 can mean both nil and "no entry yet"
// in the lookup tables, and open_[0] is already open to collect the members of $top. The three
// keys interned here are used again with each object or point value.
KeyedArchiver::KeyedArchiver() : strings_(std::make_unique<StringTable>()) {
    Entry null(Entry::Kind::String);
    null.a = strings_->intern(kNullEntry);
    objects_.push_back(null);
    open_.emplace_back();
    depth_ = 1;
    classKey_ = strings_->intern(kClassKey);
    pointValueKey_ = strings_->intern(kPointValueKey);
    valueKindKey_ = strings_->intern(kValueKindKey);
}

KeyedArchiver::~KeyedArchiver() = default;

// Builds a complete archive with one object under rootKey. Each call uses an archiver of its own,
// so no entries are shared between archives.
Bytes KeyedArchiver::archivedData(const Archivable& root, std::string_view rootKey) {
    KeyedArchiver coder;
    coder.encodeObject(&root, rootKey);
    return coder.finish();
}

Bytes KeyedArchiver::archivedData(const std::vector<EncodeItem>& rootArray,
                                  std::string_view rootKey) {
    KeyedArchiver coder;
    coder.encodeArray(rootArray, rootKey);
    return coder.finish();
}

// Takes the top-level members out of open_, so it has to be the last step of an archiver, after
// the encode calls have returned.
Bytes KeyedArchiver::finish() {
    StringTable& s = *strings_;
    // These lookups may add strings, so they come before both layouts, whose tables are sized by
    // the number of strings.
    const Constants k{s.intern(kArchiverKey),  s.intern(kObjectsKey),   s.intern(kTopKey),
                      s.intern(kVersionKey),   s.intern(kArchiverName), classKey_,
                      s.intern(kArrayMembers), pointValueKey_,          valueKindKey_,
                      s.intern(kClassesKey),   s.intern(kClassNameKey)};
    Entry topEntry(Entry::Kind::Object);
    std::vector<Member> top = std::move(open_.front());
    closeMembers(top, topEntry);
    // closeMembers() has just appended the top members at the end of members_, so the tail from
    // topEntry.a is exactly that sorted, deduplicated run. It is copied out because $top is a
    // dictionary beside $objects, not an entry in it.
    top.assign(members_.begin() + static_cast<ptrdiff_t>(topEntry.a), members_.end());

    std::vector<uint64_t> entryNodes;
    // The counting pass: fills entryNodes and leaves the total number of objects in `next`.
    Layout<false> count{*this, k, top, entryNodes};
    count.run();
    size_t dataBytes = 0;
    for (const Bytes& d : data_) dataBytes += d.size();
    // The object count is exact. The byte count is an estimate: the data blobs plus 12 bytes per
    // object, so 1000 objects and 5000 bytes of data give 17000.
    BinaryPropertyListWriter writer(count.next, dataBytes + 12 * count.next);
    Layout<true> write{*this, k, top, entryNodes, &writer};
    write.topNode = count.topNode;
    write.versionNode = count.versionNode;
    write.run();
    // 0 is the number of the top dictionary, the first one run() hands out.
    return writer.finish(0);
}

// Files a value in the innermost open list. Only keys starting with '$' take the path that builds
// a new string; the others are interned as they are. A key set before is not looked for, as
// closeMembers() sorts that out.
void KeyedArchiver::set(std::string_view key, Value v) {
    uint32_t id;
    if (!key.empty() && key.front() == '$')
        id = strings_->intern(escapeKey(key));
    else
        id = strings_->intern(key);
    open_[depth_ - 1].push_back(Member{id, v});
}

// The index returned is the reference that other entries store, so entries must not be removed or
// reordered. Nested encode calls can append here, so arrayRef() and pointValueRef() index objects_
// again after them instead of holding a reference.
uint64_t KeyedArchiver::add(Entry e) {
    objects_.push_back(e);
    return objects_.size() - 1;
}

// Sorted by key as a dictionary holds them; of a key set twice the later
// value stays.
void KeyedArchiver::closeMembers(std::vector<Member>& members, Entry& into) {
    const StringTable& s = *strings_;
    // Insertion sort, which suits short member lists. The strict comparison leaves equal keys in
    // the order they were set, and the next loop relies on that to find the latest.
    for (size_t i = 1; i < members.size(); ++i) {
        const Member m = members[i];
        const std::string_view key = s.text(m.key);
        size_t j = i;
        while (j > 0 && key < s.text(members[j - 1].key)) {
            members[j] = members[j - 1];
            --j;
        }
        members[j] = m;
    }
    // The run must lie in one piece in members_. It does, because nested objects have closed their
    // own lists by now and nothing is encoded during this loop.
    into.a = members_.size();
    for (size_t i = 0; i < members.size(); ++i) {
        // Skips a member when the next has the same key, so the last one set survives: b=1, a=2,
        // b=3 sorts to a=2, b=1, b=3 and leaves a=2, b=3. Equal texts have equal numbers, so
        // comparing the numbers is enough.
        if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
        members_.push_back(members[i]);
    }
    into.b = members_.size() - into.a;
}

void KeyedArchiver::encodeInt32(int32_t v, std::string_view key) {
    // The width is not recorded; the value can be read with decodeInt64(), or with decodeInt32()
    // as long as it fits.
    encodeInt64(v, key);
}
void KeyedArchiver::encodeInt64(int64_t v, std::string_view key) {
    set(key, Value{Value::Kind::Integer, static_cast<uint64_t>(v)});
}
// Kept apart from doubles so that it is written in single precision instead of being widened.
void KeyedArchiver::encodeFloat(float v, std::string_view key) {
    set(key, Value{Value::Kind::Single, std::bit_cast<uint32_t>(v)});
}
void KeyedArchiver::encodeDouble(double v, std::string_view key) {
    set(key, Value{Value::Kind::Real, std::bit_cast<uint64_t>(v)});
}
void KeyedArchiver::encodeBool(bool v, std::string_view key) {
    set(key, Value{Value::Kind::Bool, v ? 1u : 0u});
}

void KeyedArchiver::encodeString(const std::string& s, std::string_view key) {
    // Equal strings lead to the same entry, however often they are encoded.
    setUid(key, stringRef(s));
}

void KeyedArchiver::encodeData(const Bytes& data, std::string_view key) {
    Entry e(Entry::Kind::Data);
    e.a = data_.size();
    // The bytes are copied, so the caller may change its buffer afterwards. Equal blobs are not
    // merged; each call adds an entry.
    data_.push_back(data);
    setUid(key, add(e));
}

void KeyedArchiver::encodePoint(Point p, std::string_view key) {
    char buf[80];
    // As a member, a point is just a reference to its text, shared with equal points and even with
    // an equal plain string. Points inside arrays are wrapped by pointValueRef() instead.
    setUid(key, stringRef(pointText(p, buf)));
}

void KeyedArchiver::encodeObject(const Archivable* object, std::string_view key) {
    // A null object is stored as reference 0, so the key is present and reads back as nil.
    setUid(key, objectRef(object));
}

void KeyedArchiver::encodeArray(const std::vector<EncodeItem>& items, std::string_view key) {
    setUid(key, arrayRef(items));
}

void KeyedArchiver::setUid(std::string_view key, uint64_t uid) {
    set(key, Value{Value::Kind::Uid, uid});
}

uint64_t KeyedArchiver::stringRef(std::string_view s) {
    // "$null" is never looked up here, so a real string "$null" gets an entry
    // of its own instead of turning into nil.
    const uint32_t id = strings_->intern(s);
    // stringEntries_ is indexed by string number and grows only when a string is referred to. 0
    // means no entry yet, which cannot be mistaken for a real one because entry 0 is taken by the
    // constructor.
    if (id >= stringEntries_.size()) stringEntries_.resize(id + 1, 0);
    if (stringEntries_[id] == 0) {
        Entry e(Entry::Kind::String);
        e.a = id;
        stringEntries_[id] = add(e);
    }
    return stringEntries_[id];
}

// The class entry of that name, made on its first use with the chain given
// then (a single "NSObject" after the name when the object gives none).
uint64_t KeyedArchiver::classRef(const std::string& name, const Archivable* object) {
    // One class entry serves each name. Objects of the same name but with different chains share
    // the chain of the first, so a class name should stand for one chain.
    const uint32_t id = strings_->intern(name);
    if (id >= classEntries_.size()) classEntries_.resize(id + 1, 0);
    if (classEntries_[id] != 0) return classEntries_[id];
    std::vector<std::string> chain;
    if (object) chain = object->archiveClassChain();
    // Also the path for the built-in classes for arrays and point values, which are looked up
    // without an object.
    if (chain.empty()) chain = {name, "NSObject"};
    Entry e(Entry::Kind::ClassInfo);
    e.a = id;
    // For a class entry this run of refs_ holds string numbers, where an array's run holds entry
    // references. The entry's kind decides how Layout reads it.
    e.b = refs_.size();
    e.c = chain.size();
    for (const std::string& c : chain) refs_.push_back(strings_->intern(c));
    const uint64_t uid = add(e);
    // The table may have grown with the chain's names.
    if (classEntries_.size() < strings_->size()) classEntries_.resize(strings_->size(), 0);
    classEntries_[id] = uid;
    return uid;
}

uint64_t KeyedArchiver::objectRef(const Archivable* object) {
    if (!object) return 0;
    // Claims the index that add() is about to hand out, so nothing may be added between the two.
    // Objects are told apart by address: one met twice is written once, and it has to stay alive
    // until archiving ends, or another object at the same address would be taken for it.
    auto [it, added] = objectUids_.try_emplace(object, objects_.size());
    if (!added) return it->second;
    // The entry is claimed before the members are written so that an object
    // reachable from itself still ends; the unarchiver refuses such graphs.
    const uint64_t uid = add(Entry(Entry::Kind::Object));
    // Member lists are kept per depth and reused, so siblings at one depth share a list and its
    // memory.
    if (depth_ == open_.size()) open_.emplace_back();
    // Removes what an earlier object at this depth left behind.
    open_[depth_++].clear();
    // Runs the object's own code, which comes back into the encode methods and may archive further
    // objects. They use deeper lists and restore depth_ before they return, so this object's
    // members stay together.
    object->encodeWithCoder(*this);
    const uint64_t cls = classRef(object->archiveClassName(), object);
    // Taken only now, because nested objects may have made open_ grow and moved its lists.
    std::vector<Member>& members = open_[depth_ - 1];
    // Added directly, since set() would escape the key to "$$class" and the unarchiver would find
    // no class.
    members.push_back(Member{classKey_, Value{Value::Kind::Uid, cls}});
    closeMembers(members, objects_[uid]);
    --depth_;
    return uid;
}

uint64_t KeyedArchiver::arrayRef(const std::vector<EncodeItem>& items) {
    // Takes an entry on each call, even for equal contents: arrays are not shared. The index is
    // claimed first, so the array stands before its elements in the list.
    const uint64_t uid = add(Entry(Entry::Kind::Array));
    // Nested arrays take their place in refs_ while this one is read.
    std::vector<uint64_t> refs;
    refs.reserve(items.size());
    for (const EncodeItem& item : items) refs.push_back(itemRef(item));
    const uint64_t cls = classRef(kArrayClass, nullptr);
    // Taken after the elements and the class have been added, since each of those steps can append
    // to objects_.
    Entry& e = objects_[uid];
    e.cls = cls;
    e.a = refs_.size();
    e.b = refs.size();
    refs_.insert(refs_.end(), refs.begin(), refs.end());
    return uid;
}

// Gives each element a reference, because an array holds nothing else. Numbers and booleans, which
// are stored in place as members, therefore become entries of their own here, one per occurrence.
uint64_t KeyedArchiver::itemRef(const EncodeItem& item) {
    struct Visitor {
        KeyedArchiver& self;
        uint64_t operator()(std::nullptr_t) const { return 0; }
        uint64_t operator()(const Archivable* o) const { return self.objectRef(o); }
        uint64_t operator()(const std::string& s) const { return self.stringRef(s); }
        uint64_t operator()(const Bytes& d) const {
            Entry e(Entry::Kind::Data);
            e.a = self.data_.size();
            self.data_.push_back(d);
            return self.add(e);
        }
        uint64_t operator()(int64_t v) const {
            Entry e(Entry::Kind::Integer);
            e.a = static_cast<uint64_t>(v);
            return self.add(e);
        }
        uint64_t operator()(double v) const {
            Entry e(Entry::Kind::Real);
            e.a = std::bit_cast<uint64_t>(v);
            return self.add(e);
        }
        uint64_t operator()(bool v) const {
            Entry e(Entry::Kind::Bool);
            e.a = v ? 1 : 0;
            return self.add(e);
        }
        // Wrapped as a point value so that it reads back as a point; a bare text entry would come
        // back from itemAt() as a string.
        uint64_t operator()(Point p) const { return self.pointValueRef(p); }
        uint64_t operator()(const EncodeItem::List& l) const { return self.arrayRef(l); }
    };
    return std::visit(Visitor{*this}, item.value);
}

uint64_t KeyedArchiver::pointValueRef(Point p) {
    // Each occurrence gets an entry, but equal points share the entry of their text.
    const uint64_t uid = add(Entry(Entry::Kind::PointValue));
    char buf[80];
    const uint64_t text = stringRef(pointText(p, buf));
    // Remembered after the first point, which saves a lookup of the class name for each one that
    // follows.
    if (pointClass_ == 0) pointClass_ = classRef(kValueClass, nullptr);
    Entry& e = objects_[uid];
    e.a = text;
    e.cls = pointClass_;
    return uid;
}

// ---------------------------------------------------------------- unarchiver

KeyedUnarchiver::KeyedUnarchiver(const std::vector<ArchiveClass>& allowed,
                                 const ArchiveLimits& limits)
    : limits_(limits), memory_(limits.budget) {
    // Keeps pointers into the caller's list, so that list must outlive the unarchiver.
    for (const ArchiveClass& c : allowed) allowed_.emplace(c.name, &c);
}

void KeyedUnarchiver::failWithError(Error error) {
    // The first failure stands. Those that follow are mostly its consequences, and code further
    // out may report its own while unwinding.
    if (failed_) return;
    failed_ = true;
    error_ = std::move(error);
}

void KeyedUnarchiver::fail(ErrorCode code, std::string reason) {
    failWithError(Error(kErrorDomain, code, std::move(reason)));
}

bool KeyedUnarchiver::finish(Error* error) {
    // Has to be asked once decoding is done: after a failure the decode methods hand back zeros
    // and empty values that look like real ones.
    if (!failed_) return true;
    setError(error, error_);
    return false;
}

std::optional<std::vector<DecodedItem>> KeyedUnarchiver::unarchiveArray(
    std::span<const uint8_t> bytes, const std::vector<ArchiveClass>& allowed, Error* error,
    const ArchiveLimits& limits, std::string_view rootKey) {
    KeyedUnarchiver coder(allowed, limits);
    std::optional<std::vector<DecodedItem>> root;
    if (coder.open(bytes, rootKey)) root = coder.decodeArray(rootKey);
    if (!coder.finish(error)) return std::nullopt;
    // Empty without an error when the root is nil, as opposed to an empty array, which gives an
    // empty list.
    return root;
}

namespace {

using PlistKind = BinaryPropertyListView::Object::Kind;

// Used in error messages only. "unsigned" is the kind that the integer readers refuse as not
// fitting 64 bits.
const char* kindName(PlistKind k) {
    switch (k) {
        case PlistKind::Invalid:
            return "malformed";
        case PlistKind::Null:
            return "null";
        case PlistKind::Boolean:
            return "boolean";
        case PlistKind::Integer:
            return "integer";
        case PlistKind::Unsigned:
            return "unsigned";
        case PlistKind::Real:
            return "real";
        case PlistKind::Date:
            return "date";
        case PlistKind::Data:
            return "data";
        case PlistKind::String:
            return "string";
        case PlistKind::Array:
            return "array";
        case PlistKind::Dictionary:
            return "dictionary";
        case PlistKind::Uid:
            return "uid";
    }
    return "unknown";
}

// Whether a dictionary key reads `key`; with `escaped`, a key starting with
// '$' is looked for with the archiver's extra '$' in front.
bool keyIs(const BinaryPropertyListView::Object& k, std::string_view key, bool escaped) {
    // With `escaped`, looking for "$x" matches the stored key "$$x"; "x" is looked for unchanged.
    // The layout's own keys, such as "$class", are looked up without it.
    const size_t extra = escaped && !key.empty() && key.front() == '$' ? 1 : 0;
    if (k.kind != PlistKind::String) return false;
    // One-byte keys are compared as they lie: that is their text whenever
    // the key looked for is ASCII, as every key of the layout and of our
    // classes is.
    const bool asciiKey = std::all_of(key.begin(), key.end(),
                                      [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!k.utf16 && asciiKey) {
        const std::string_view bytes(reinterpret_cast<const char*>(k.body), k.count);
        return bytes.size() == key.size() + extra && (extra == 0 || bytes.front() == '$') &&
               bytes.substr(extra) == key;
    }
    // The slower path builds UTF-8 text first. UTF-16 keys need it, and so does a non-ASCII key
    // being looked for, whose bytes cannot be compared with the stored ones directly.
    const std::string text = BinaryPropertyListView::text(k);
    return text.size() == key.size() + extra && (extra == 0 || text.front() == '$') &&
           std::string_view(text).substr(extra) == key;
}

}  // namespace

bool KeyedUnarchiver::open(std::span<const uint8_t> bytes, std::string_view rootKey) {
    // Checked before parsing, so an oversized input costs no work.
    if (bytes.size() > limits_.maxBytes) {
        fail(kArchiveTooLarge, "archive of " + std::to_string(bytes.size()) +
                                   " bytes is over the limit of " +
                                   std::to_string(limits_.maxBytes));
        return false;
    }
    std::string why;
    if (!plist_.open(bytes, &why)) {
        fail(kMalformed, "not a binary property list: " + why);
        return false;
    }
    if (!validate()) return false;
    // The decode methods start out reading $top; objectAt() switches to an object and back.
    current_ = &top_;
    // Only asks whether the key is there. A root that is present but nil passes and decodes to
    // nothing.
    if (!find(top_, rootKey, true)) {
        fail(kNoRootObject, "the archive has no root object under " + quoted(rootKey));
        return false;
    }
    return true;
}

// Reads one object of the list; a malformed one fails the decode.
bool KeyedUnarchiver::readObject(uint64_t plistIndex, PlistObject& out) {
    const char* why = nullptr;
    out = plist_.object(plistIndex, &why);
    if (out.kind != PlistKind::Invalid) return true;
    fail(kMalformed, std::string("not a binary property list: ") + why);
    return false;
}

std::optional<KeyedUnarchiver::PlistObject> KeyedUnarchiver::find(const PlistObject& dictionary,
                                                                  std::string_view key,
                                                                  bool escaped) const {
    if (dictionary.kind != PlistKind::Dictionary) return std::nullopt;
    auto valueAt = [&](uint64_t i) -> std::optional<PlistObject> {
        // A dictionary of n pairs lists n key references and then n value references, so the value
        // of key i is at n + i.
        PlistObject value = plist_.object(plist_.ref(dictionary, dictionary.count + i));
        if (value.kind == PlistKind::Invalid) return std::nullopt;
        return value;
    };
    // A small cache of where keys were last found. Dictionaries of one class tend to refer to the
    // same key object, so comparing reference numbers spares reading the text. "$class" without
    // escaping goes to slot (6 * 7 + 115) % 16 = 13. Two keys that fall on one slot replace each
    // other, which costs time but not correctness.
    KeyHit& hit =
        keyHits_[(key.size() * 7 + (key.empty() ? 0u : uint8_t(key.back())) + escaped) % 16];
    // A remembered reference that is absent from this dictionary proves nothing, as the same key
    // may be stored there as another object. The full scan below then decides.
    if (hit.ref != UINT64_MAX && hit.escaped == escaped && hit.key == key)
        for (uint64_t i = 0; i < dictionary.count; ++i)
            if (plist_.ref(dictionary, i) == hit.ref) return valueAt(i);
    for (uint64_t i = 0; i < dictionary.count; ++i) {
        const uint64_t ref = plist_.ref(dictionary, i);
        if (!keyIs(plist_.object(ref), key, escaped)) continue;
        hit.key = key;
        hit.escaped = escaped;
        hit.ref = ref;
        return valueAt(i);
    }
    return std::nullopt;
}

// The archive's own dictionaries: keys are strings, values well formed, and
// every reference names an entry of $objects. Values in place may be one
// level of array or dictionary (the lists of references and of class
// names); nothing deeper is written by any archiver.
bool KeyedUnarchiver::checkMembers(const PlistObject& dictionary, const char* what) {
    for (uint64_t i = 0; i < dictionary.count; ++i) {
        PlistObject key, value;
        if (!readObject(plist_.ref(dictionary, i), key)) return false;
        if (key.kind != PlistKind::String) {
            fail(kMalformed, std::string("a key of ") + what + " is not a string");
            return false;
        }
        if (!readObject(plist_.ref(dictionary, dictionary.count + i), value)) return false;
        if (value.kind == PlistKind::Array || value.kind == PlistKind::Dictionary) {
            // A dictionary in place has two references per pair, keys and values, and both are
            // checked.
            const uint64_t refs = value.kind == PlistKind::Array ? value.count : value.count * 2;
            for (uint64_t k = 0; k < refs; ++k) {
                PlistObject inner;
                if (!readObject(plist_.ref(value, k), inner)) return false;
                // Stopping at one level keeps this check free of recursion, whatever the input
                // holds.
                if (inner.kind == PlistKind::Array || inner.kind == PlistKind::Dictionary) {
                    fail(kMalformed, std::string("values of ") + what + " nest too deep in place");
                    return false;
                }
                if (!checkReference(inner)) return false;
            }
        } else if (!checkReference(value)) {
            return false;
        }
    }
    return true;
}

// A reference must name an entry of $objects.
bool KeyedUnarchiver::checkReference(const PlistObject& value) {
    // Later code such as entryValue(), classify() and itemAt() indexes by reference without a
    // range test and depends on this one. With 5 entries, 4 passes and 5 fails. entryObjects_ must
    // have its final size before the first call.
    if (value.kind != PlistKind::Uid || value.value < entryObjects_.size()) return true;
    fail(kMalformed, "object reference " + std::to_string(value.value) + " is out of range");
    return false;
}

// Runs from the outside in: top level, header, limits, tables, the form of each entry, and lastly
// what each entry is. The order matters, as each step relies on the ones before it.
bool KeyedUnarchiver::validate() {
    PlistObject root;
    if (!readObject(plist_.topObject(), root)) return false;
    if (root.kind != PlistKind::Dictionary) {
        fail(kMalformed, "the archive's top level is not a dictionary");
        return false;
    }
    for (uint64_t i = 0; i < root.count; ++i) {
        PlistObject key;
        if (!readObject(plist_.ref(root, i), key)) return false;
        if (key.kind != PlistKind::String) {
            fail(kMalformed, "a key of the archive's top level is not a string");
            return false;
        }
    }
    const auto archiver = find(root, kArchiverKey);
    // Compared without escaping, as this is a value and not a member key.
    if (!archiver || !keyIs(*archiver, kArchiverName, false)) {
        fail(kMalformed, "the archive was not written by a keyed archiver");
        return false;
    }
    const auto version = find(root, kVersionKey);
    if (!version || version->kind != PlistKind::Integer || version->integer != kArchiveVersion) {
        fail(kMalformed, "the archive's version is missing or unknown");
        return false;
    }
    const auto top = find(root, kTopKey);
    const auto objects =
        top && top->kind == PlistKind::Dictionary ? find(root, kObjectsKey) : std::nullopt;
    if (!objects || objects->kind != PlistKind::Array) {
        fail(kMalformed, "the archive lacks its $top dictionary or $objects array");
        return false;
    }
    top_ = *top;
    const size_t count = objects->count;
    // Refused before the tables are sized, so a huge count in a small file does not lead to a huge
    // allocation.
    if (count > limits_.maxObjects) {
        fail(kTooManyObjects, "the archive holds " + std::to_string(count) +
                                  " objects, over the limit of " +
                                  std::to_string(limits_.maxObjects));
        return false;
    }
    // What is kept per entry while decoding: its object read, what it is,
    // its class, its state and what it decoded to.
    constexpr size_t kTableBytesPerEntry = sizeof(PlistObject) + 2 * sizeof(Entry) +
                                           sizeof(const ArchiveClass*) + sizeof(State) +
                                           sizeof(std::shared_ptr<Archivable>);
    // Taken from the shared budget before the tables are allocated. The two Entry sizes stand for
    // entries_ and classUse_.
    if (!takeFromBudget(count * kTableBytesPerEntry, "the tables of its objects")) return false;
    entryObjects_.resize(count);
    for (size_t i = 0; i < count; ++i)
        if (!readObject(plist_.ref(*objects, i), entryObjects_[i])) return false;
    // Reference 0 is read as nil without looking at the entry, so a list that starts with
    // something else would silently lose its first object.
    if (count == 0 || !keyIs(entryObjects_[0], kNullEntry, false)) {
        fail(kMalformed, "the archive's first object is not $null");
        return false;
    }
    if (!checkMembers(top_, "$top")) return false;
    for (const PlistObject& e : entryObjects_) {
        if (e.kind == PlistKind::Dictionary) {
            if (!checkMembers(e, "an object")) return false;
        } else if (e.kind == PlistKind::Array) {
            for (uint64_t k = 0; k < e.count; ++k) {
                PlistObject inner;
                if (!readObject(plist_.ref(e, k), inner) || !checkReference(inner)) return false;
            }
        }
    }

    // Class entries first, so that objects can be checked against them.
    entries_.assign(count, Entry::Value);
    // The loops below start at 1, as this entry is settled here.
    entries_[0] = Entry::Nil;
    for (size_t i = 1; i < count; ++i) {
        const PlistObject& d = entryObjects_[i];
        // A dictionary with "$class" is an object and is left to classify(). One without it has to
        // be a class entry, or the archive is refused.
        if (d.kind != PlistKind::Dictionary || find(d, kClassKey)) continue;
        const auto name = find(d, kClassNameKey);
        const auto chain = find(d, kClassesKey);
        // The chain of class names may be absent, but if present it has to be a list of strings.
        // Only its form is checked; which class an object has is decided by its name alone.
        bool ok =
            name && name->kind == PlistKind::String && (!chain || chain->kind == PlistKind::Array);
        for (uint64_t k = 0; ok && chain && k < chain->count; ++k)
            ok = plist_.object(plist_.ref(*chain, k)).kind == PlistKind::String;
        if (!ok) {
            fail(kMalformed,
                 "object " + std::to_string(i) + " is neither an object nor a class entry");
            return false;
        }
        entries_[i] = Entry::ClassInfo;
    }
    classes_.assign(count, nullptr);
    classUse_.assign(count, Entry::Value);
    // A second pass, because an object may come before its class in the list, as it does in
    // archives written by objectRef().
    for (size_t i = 1; i < count; ++i)
        if (!classify(i)) return false;
    states_.assign(count, State::Unread);
    decoded_.assign(count, nullptr);
    return true;
}

// Settles what one entry is. Entries that are not dictionaries, and class entries, keep the kind
// they already have.
bool KeyedUnarchiver::classify(uint64_t index) {
    const PlistObject& entry = entryObjects_[index];
    if (entry.kind != PlistKind::Dictionary) return true;
    const auto classRef = find(entry, kClassKey);
    if (!classRef) return true;
    // The index was range-checked by checkMembers(). A nil class fails here too, since entry 0 is
    // marked Nil.
    if (classRef->kind != PlistKind::Uid || entries_[classRef->value] != Entry::ClassInfo) {
        fail(kMalformed, "object " + std::to_string(index) + " has no valid $class");
        return false;
    }
    // What a class entry stands for is settled once, at its first object: a
    // note holds tens of thousands of point values of one class.
    const uint64_t cls = classRef->value;
    // Value means that this class has not been looked at yet. The name can be read without a test
    // because an entry only becomes ClassInfo if it has one.
    if (classUse_[cls] == Entry::Value) {
        const std::string name =
            BinaryPropertyListView::text(*find(entryObjects_[cls], kClassNameKey));
        if (name == kArrayClass || name == kMutableArrayClass) {
            classUse_[cls] = Entry::Array;
        } else if (name == kValueClass) {
            classUse_[cls] = Entry::PointValue;
        } else {
            // Runs for each object in the list, so an archive with a class outside the allowed set
            // is refused when it is opened, even if nothing refers to that object.
            auto allowed = allowed_.find(name);
            if (allowed == allowed_.end()) {
                fail(kClassNotAllowed, "the archive holds an object of class " + quoted(name) +
                                           ", which is not allowed here");
                return false;
            }
            classUse_[cls] = Entry::Object;
            // Stored at the class entry's index and copied to each of its objects below, so
            // objectAt() finds the factory by the object's own index.
            classes_[cls] = allowed->second;
        }
    }
    switch (classUse_[cls]) {
        case Entry::Array: {
            // arrayAt() uses this list without testing it again, so both its presence and the kind
            // of each element have to be settled here.
            const auto members = find(entry, kArrayMembers);
            bool ok = members && members->kind == PlistKind::Array;
            for (uint64_t k = 0; ok && k < members->count; ++k)
                ok = plist_.object(plist_.ref(*members, k)).kind == PlistKind::Uid;
            if (!ok) {
                fail(kMalformed,
                     "array " + std::to_string(index) + " lacks its list of references");
                return false;
            }
            entries_[index] = Entry::Array;
            return true;
        }
        case Entry::PointValue: {
            // The kind and the text are checked when the value is read.
            const auto kind = find(entry, kValueKindKey);
            // pointValueAt() reads the kind without testing for it, so it has to be known to exist
            // as an integer.
            if (!kind || kind->kind != PlistKind::Integer) {
                fail(kMalformed, "value " + std::to_string(index) + " lacks its kind");
                return false;
            }
            entries_[index] = Entry::PointValue;
            return true;
        }
        default:
            entries_[index] = Entry::Object;
            classes_[index] = classes_[cls];
            return true;
    }
}

bool KeyedUnarchiver::charge(size_t bytes) {
    // Written as a subtraction so that the sum cannot overflow; decodedBytes_ does not exceed the
    // limit, so the difference is not negative. With a limit of 100 and 90 used, 10 bytes pass and
    // 11 fail.
    if (bytes > limits_.maxDecodedBytes - decodedBytes_) {
        fail(kDecodedTooLarge, "decoding would hand out more than " +
                                   std::to_string(limits_.maxDecodedBytes) + " bytes");
        return false;
    }
    decodedBytes_ += bytes;
    // Two bounds apply: the one above belongs to this archive, while this one is shared with other
    // decoders.
    return takeFromBudget(bytes, "its values");
}

bool KeyedUnarchiver::takeFromBudget(size_t bytes, std::string_view what) {
    if (memory_.take(bytes)) return true;
    const MemoryBudget& budget = *memory_.budget();
    fail(kOverMemoryBudget,
         "decoding would take " + std::to_string(bytes) + " bytes more for " + std::string(what) +
             ", and only " + std::to_string(budget.capacity() - budget.held()) + " of the " +
             std::to_string(budget.capacity()) + " bytes that decoders share are free");
    return false;
}

bool KeyedUnarchiver::takeMemory(size_t bytes, std::string_view what) {
    if (failed_) return false;
    // Counts against the shared budget only; maxDecodedBytes is left alone, unlike in charge().
    return takeFromBudget(bytes, what);
}

std::optional<KeyedUnarchiver::PlistObject> KeyedUnarchiver::member(std::string_view key) const {
    // After a failure each member appears to be missing, so a factory that goes on decoding gets
    // default values and ends without checks of its own.
    if (failed_ || !current_) return std::nullopt;
    return find(*current_, key, true);
}

bool KeyedUnarchiver::containsValue(std::string_view key) const {
    // True for a member that is present but nil, and false for everything once decoding has
    // failed.
    return member(key).has_value();
}

namespace {

std::string wrongKind(std::string_view key, const BinaryPropertyListView::Object& v,
                      const char* wanted) {
    return "member " + quoted(key) + " is " + kindName(v.kind) + ", not " + wanted;
}

}  // namespace

int64_t KeyedUnarchiver::decodeInt64(std::string_view key) {
    const auto v = member(key);
    // A missing member reads as 0 and is no failure; containsValue() tells it apart from a stored
    // 0.
    if (!v) return 0;
    if (v->kind == PlistKind::Integer) return v->integer;
    if (v->kind == PlistKind::Unsigned)
        fail(kOutOfRange, "member " + quoted(key) + " does not fit 64 bits");
    else
        fail(kWrongKind, wrongKind(key, *v, "an integer"));
    return 0;
}

int32_t KeyedUnarchiver::decodeInt32(std::string_view key) {
    const int64_t v = decodeInt64(key);
    // 2147483647 passes and 2147483648 fails. If decodeInt64() has failed, its 0 passes this test
    // and the first error stands.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        fail(kOutOfRange, "member " + quoted(key) + " does not fit 32 bits");
        return 0;
    }
    return static_cast<int32_t>(v);
}

double KeyedUnarchiver::decodeDouble(std::string_view key) {
    const auto v = member(key);
    if (!v) return 0;
    switch (v->kind) {
        case PlistKind::Real:
            return v->real;
        case PlistKind::Integer:
            // Integers are accepted as numbers; beyond 2^53 in size they may be rounded.
            return static_cast<double>(v->integer);
        case PlistKind::Unsigned:
            return static_cast<double>(v->value);
        default:
            fail(kWrongKind, wrongKind(key, *v, "a number"));
            return 0;
    }
}

float KeyedUnarchiver::decodeFloat(std::string_view key) {
    const double v = decodeDouble(key);
    // Narrowing a finite double beyond the float range is undefined.
    if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) {
        // 1e39 fails here, while infinities and NaN pass through, as a float can hold them.
        fail(kOutOfRange, "member " + quoted(key) + " does not fit a float");
        return 0;
    }
    return static_cast<float>(v);
}

bool KeyedUnarchiver::decodeBool(std::string_view key) {
    const auto v = member(key);
    if (!v) return false;
    switch (v->kind) {
        case PlistKind::Boolean:
            return v->boolean;
        case PlistKind::Integer:
            // Integers count as booleans too: 0 is false and anything else is true.
            return v->integer != 0;
        case PlistKind::Unsigned:
            return v->value != 0;
        default:
            fail(kWrongKind, wrongKind(key, *v, "a boolean"));
            return false;
    }
}

// A member's value, or the entry it refers to; nothing for nil.
std::optional<KeyedUnarchiver::PlistObject> KeyedUnarchiver::entryValue(
    const PlistObject& value) const {
    // Follows one reference and no further. The index needs no test, since references were
    // range-checked when the archive was opened.
    if (value.kind != PlistKind::Uid) return value;
    if (value.value == 0) return std::nullopt;
    return entryObjects_[value.value];
}

// A string or data member: a reference to an entry, or the value in place
// (as some archivers store geometry). Nothing for a missing or nil member.
std::optional<KeyedUnarchiver::PlistObject> KeyedUnarchiver::textOrDataMember(std::string_view key,
                                                                              bool wantText) {
    const auto m = member(key);
    if (!m) return std::nullopt;
    const auto v = entryValue(*m);
    if (!v) return std::nullopt;
    // Judges the value after the reference has been followed, so both ways of storing it are held
    // to the same kind.
    if (v->kind != (wantText ? PlistKind::String : PlistKind::Data)) {
        fail(kWrongKind, wrongKind(key, *v, wantText ? "a string" : "data"));
        return std::nullopt;
    }
    return v;
}

std::optional<std::string> KeyedUnarchiver::decodeString(std::string_view key) {
    const auto v = textOrDataMember(key, true);
    if (!v) return std::nullopt;
    std::string text = BinaryPropertyListView::text(*v);
    // Charged by the length of the UTF-8 text, which can differ from the stored count and is known
    // only after conversion.
    if (!charge(text.size())) return std::nullopt;
    return text;
}

std::optional<Bytes> KeyedUnarchiver::decodeData(std::string_view key) {
    const auto v = textOrDataMember(key, false);
    // The count of a data object is its number of bytes, so it is charged before the copy is made.
    if (!v || !charge(v->count)) return std::nullopt;
    return Bytes(v->body, v->body + v->count);
}

namespace {

std::optional<Point> pointOf(const BinaryPropertyListView::Object& text) {
    if (auto ascii = BinaryPropertyListView::asciiText(text)) return pointFromString(*ascii);
    return pointFromString(BinaryPropertyListView::text(text));
}

}  // namespace

Point KeyedUnarchiver::decodePoint(std::string_view key) {
    const auto v = textOrDataMember(key, true);
    // A missing or nil member gives a default point without a failure, while text that cannot be
    // read as a point fails below.
    if (!v || !charge(v->count)) return {};
    if (auto p = pointOf(*v)) return *p;
    fail(kMalformed, "member " + quoted(key) + " is not a point");
    return {};
}

std::shared_ptr<Archivable> KeyedUnarchiver::decodeAnyObject(std::string_view key) {
    const auto v = member(key);
    if (!v) return nullptr;
    if (v->kind != PlistKind::Uid) {
        fail(kWrongKind, wrongKind(key, *v, "an object reference"));
        return nullptr;
    }
    // Reference 0 gives a null pointer without a failure, so callers that need an object have to
    // test for it.
    return objectAt(v->value);
}

std::optional<std::vector<DecodedItem>> KeyedUnarchiver::decodeArray(std::string_view key) {
    const auto v = member(key);
    if (!v) return std::nullopt;
    if (v->kind != PlistKind::Uid) {
        fail(kWrongKind, wrongKind(key, *v, "an array reference"));
        return std::nullopt;
    }
    if (v->value == 0) return std::nullopt;
    // Must come before arrayAt(), which takes the entry's list of references for granted.
    if (entries_[v->value] != Entry::Array) {
        fail(kWrongKind, "member " + quoted(key) + " is no array");
        return std::nullopt;
    }
    return arrayAt(v->value);
}

std::shared_ptr<Archivable> KeyedUnarchiver::objectAt(uint64_t index) {
    if (failed_ || index == 0) return nullptr;
    if (entries_[index] != Entry::Object) {
        fail(kWrongKind,
             "object " + std::to_string(index) + " is not an object of an allowed class");
        return nullptr;
    }
    // An object referred to from several places is decoded once and shared. failed_ was tested
    // above, so a Done entry holds a real object here.
    if (states_[index] == State::Done) return decoded_[index];
    // Open means that this object's factory is still running further up the stack, so the
    // reference leads back into it.
    if (states_[index] == State::Open) {
        fail(kCycle, "object " + std::to_string(index) + " is part of a cycle");
        return nullptr;
    }
    // Objects and arrays count towards the same depth, so alternating them does not get past the
    // limit, and the recursion stays bounded.
    if (depth_ >= limits_.maxDepth) {
        fail(kTooDeep, "objects are nested deeper than " + std::to_string(limits_.maxDepth));
        return nullptr;
    }
    const ArchiveClass& cls = *classes_[index];
    // Remembers whose members were being read. The factory below reads its own through current_
    // and may come back here for nested objects; without the restore, the enclosing factory would
    // go on reading from the inner object.
    const PlistObject* outer = current_;
    current_ = &entryObjects_[index];
    states_[index] = State::Open;
    ++depth_;
    // A class without a factory is handled like one whose factory returns null: both are refused
    // below.
    std::shared_ptr<Archivable> object = cls.make ? cls.make(*this) : nullptr;
    --depth_;
    states_[index] = State::Done;
    current_ = outer;
    // An object made while something inside it failed is dropped, since some of its members may be
    // mere default values.
    if (failed_) return nullptr;
    if (!object) {
        fail(kObjectRefused, "an object of class " + quoted(cls.name) + " could not be decoded");
        return nullptr;
    }
    decoded_[index] = object;
    return object;
}

std::optional<std::vector<DecodedItem>> KeyedUnarchiver::arrayAt(uint64_t index) {
    if (failed_) return std::nullopt;
    if (states_[index] == State::Open) {
        fail(kCycle, "array " + std::to_string(index) + " is part of a cycle");
        return std::nullopt;
    }
    if (depth_ >= limits_.maxDepth) {
        fail(kTooDeep, "objects are nested deeper than " + std::to_string(limits_.maxDepth));
        return std::nullopt;
    }
    // Checked to be a list of references when the archive was opened.
    const PlistObject refs = *find(entryObjects_[index], kArrayMembers);
    // The division comes first so that the product in charge() cannot overflow. If charge() is
    // what failed, its error was recorded first and the one below is ignored.
    if (refs.count > limits_.maxDecodedBytes / sizeof(DecodedItem) ||
        !charge(refs.count * sizeof(DecodedItem))) {
        fail(kDecodedTooLarge, "array " + std::to_string(index) + " is too large");
        return std::nullopt;
    }
    // Arrays are values, not shared: one referred to twice is read twice,
    // which the decoded-size budget above keeps bounded.
    states_[index] = State::Open;
    ++depth_;
    std::vector<DecodedItem> out;
    // Charged before this reservation, so a long list cannot claim memory beyond the limits.
    out.reserve(refs.count);
    for (uint64_t k = 0; k < refs.count; ++k) {
        auto item = itemAt(plist_.object(plist_.ref(refs, k)).value);
        // Leaves the loop instead of returning, so that the depth and the state are put back
        // below.
        if (!item) break;
        out.push_back(std::move(*item));
    }
    --depth_;
    // Back to Unread, not Done: no result is kept, so the next reference decodes the array again.
    // Leaving it Open would make a second use look like a cycle.
    states_[index] = State::Unread;
    if (failed_) return std::nullopt;
    return out;
}

// Turns one array element into a value according to the kind settled at opening. An empty result
// means that a failure was recorded; a nil element is a value holding nullptr, so it keeps its
// place in the array.
std::optional<DecodedItem> KeyedUnarchiver::itemAt(uint64_t index) {
    const PlistObject& v = entryObjects_[index];
    switch (entries_[index]) {
        case Entry::Nil:
            return DecodedItem{nullptr};
        case Entry::Object: {
            auto object = objectAt(index);
            if (!object) return std::nullopt;
            return DecodedItem{std::move(object)};
        }
        case Entry::Array: {
            auto list = arrayAt(index);
            if (!list) return std::nullopt;
            return DecodedItem{std::move(*list)};
        }
        case Entry::PointValue: {
            auto point = pointValueAt(index);
            if (!point) return std::nullopt;
            return DecodedItem{*point};
        }
        case Entry::ClassInfo:
            break;
        case Entry::Value:
            switch (v.kind) {
                case PlistKind::String: {
                    std::string text = BinaryPropertyListView::text(v);
                    if (!charge(text.size())) return std::nullopt;
                    return DecodedItem{std::move(text)};
                }
                case PlistKind::Data:
                    if (!charge(v.count)) return std::nullopt;
                    return DecodedItem{Bytes(v.body, v.body + v.count)};
                case PlistKind::Integer:
                    // Numbers and booleans fit in the DecodedItem that arrayAt() has already
                    // charged for, so nothing more is counted.
                    return DecodedItem{v.integer};
                case PlistKind::Unsigned:
                    fail(kOutOfRange,
                         "array element " + std::to_string(index) + " does not fit 64 bits");
                    return std::nullopt;
                case PlistKind::Real:
                    return DecodedItem{v.real};
                case PlistKind::Boolean:
                    return DecodedItem{v.boolean};
                // Dates, bare arrays and plain references end here and fail below, as does a class
                // entry used as an element.
                default:
                    break;
            }
            break;
    }
    fail(kWrongKind, "array element " + std::to_string(index) + " is of a kind arrays cannot hold");
    return std::nullopt;
}

std::optional<Point> KeyedUnarchiver::pointValueAt(uint64_t index) {
    const PlistObject& entry = entryObjects_[index];
    // Named only on failure: a note holds tens of thousands of points.
    auto name = [index] { return "value " + std::to_string(index); };
    // The lookup is used without a test because classify() made sure that the kind exists and is
    // an integer.
    if (find(entry, kValueKindKey)->integer != kPointValueKind) {
        fail(kWrongKind, name() + " is not a point value");
        return std::nullopt;
    }
    auto text = find(entry, kPointValueKey);
    // The text may be an entry of its own, as pointValueRef() writes it, or lie in place; from
    // here on both are handled alike.
    if (text && text->kind == PlistKind::Uid) text = entryObjects_[text->value];
    if (!text || text->kind != PlistKind::String) {
        fail(kMalformed, name() + " lacks the text of its point");
        return std::nullopt;
    }
    // Charged for each point read, even when many share one text, since each use yields a value of
    // its own.
    if (!charge(text->count)) return std::nullopt;
    auto point = pointOf(*text);
    if (!point) fail(kMalformed, name() + " holds no point");
    return point;
}

}  // namespace sx
