#include "platform/KeyedArchive.h"

#include <cmath>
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
const std::string kNullEntry = "$null";
const std::string kArchiverName = "NSKeyedArchiver";
const std::string kArrayClass = "NSArray";
const std::string kMutableArrayClass = "NSMutableArray";
const std::string kArrayMembers = "NS.objects";
const std::string kValueClass = "NSValue";
const std::string kPointValueKey = "NS.pointval";
const std::string kValueKindKey = "NS.special";
constexpr int64_t kPointValueKind = 1;
constexpr int64_t kArchiveVersion = 100000;

// Member keys starting with '$' get one more, as other archivers do, so that
// they never clash with "$class".
std::string escapeKey(std::string_view key) {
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
    return {archiveClassName(), "NSObject"};
}

// ---------------------------------------------------------------- archiver

KeyedArchiver::KeyedArchiver() {
    objects_.emplace_back(kNullEntry);
    open_.emplace_back();
}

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

Bytes KeyedArchiver::finish() {
    PropertyValue::Dictionary top;
    top.emplace(kArchiverKey, kArchiverName);
    top.emplace(kVersionKey, kArchiveVersion);
    top.emplace(kTopKey, std::move(open_.front()));
    top.emplace(kObjectsKey, std::move(objects_));
    return encodeBinaryPropertyList(PropertyValue(std::move(top)));
}

void KeyedArchiver::set(std::string_view key, PropertyValue v) {
    open_.back().insert_or_assign(escapeKey(key), std::move(v));
}

uint64_t KeyedArchiver::add(PropertyValue v) {
    objects_.push_back(std::move(v));
    return objects_.size() - 1;
}

void KeyedArchiver::encodeInt32(int32_t v, std::string_view key) {
    set(key, PropertyValue(v));
}
void KeyedArchiver::encodeInt64(int64_t v, std::string_view key) {
    set(key, PropertyValue(v));
}
void KeyedArchiver::encodeFloat(float v, std::string_view key) {
    set(key, PropertyValue(v));
}
void KeyedArchiver::encodeDouble(double v, std::string_view key) {
    set(key, PropertyValue(v));
}
void KeyedArchiver::encodeBool(bool v, std::string_view key) {
    set(key, PropertyValue(v));
}

void KeyedArchiver::encodeString(const std::string& s, std::string_view key) {
    set(key, Uid{stringRef(s)});
}

void KeyedArchiver::encodeData(const Bytes& data, std::string_view key) {
    set(key, Uid{add(PropertyValue(data))});
}

void KeyedArchiver::encodePoint(Point p, std::string_view key) {
    set(key, Uid{stringRef(toString(p))});
}

void KeyedArchiver::encodeObject(const Archivable* object, std::string_view key) {
    set(key, Uid{objectRef(object)});
}

void KeyedArchiver::encodeArray(const std::vector<EncodeItem>& items, std::string_view key) {
    set(key, Uid{arrayRef(items)});
}

uint64_t KeyedArchiver::stringRef(const std::string& s) {
    // "$null" is never looked up here, so a real string "$null" gets an entry
    // of its own instead of turning into nil.
    auto [it, inserted] = stringUids_.try_emplace(s, objects_.size());
    if (inserted) objects_.emplace_back(s);
    return it->second;
}

uint64_t KeyedArchiver::classRef(const std::string& name, const std::vector<std::string>& chain) {
    auto it = classUids_.find(name);
    if (it != classUids_.end()) return it->second;
    PropertyValue::Array classes(chain.begin(), chain.end());
    if (classes.empty()) classes = {name, "NSObject"};
    PropertyValue::Dictionary info{{kClassNameKey, name}, {kClassesKey, std::move(classes)}};
    uint64_t uid = add(PropertyValue(std::move(info)));
    classUids_.emplace(name, uid);
    return uid;
}

uint64_t KeyedArchiver::objectRef(const Archivable* object) {
    if (!object) return 0;
    auto it = objectUids_.find(object);
    if (it != objectUids_.end()) return it->second;
    // The entry is claimed before the members are written so that an object
    // reachable from itself still ends; the unarchiver refuses such graphs.
    const uint64_t uid = add(PropertyValue());
    objectUids_.emplace(object, uid);
    open_.emplace_back();
    object->encodeWithCoder(*this);
    PropertyValue::Dictionary members = std::move(open_.back());
    open_.pop_back();
    members.insert_or_assign(
        kClassKey, Uid{classRef(object->archiveClassName(), object->archiveClassChain())});
    objects_[uid] = PropertyValue(std::move(members));
    return uid;
}

uint64_t KeyedArchiver::arrayRef(const std::vector<EncodeItem>& items) {
    const uint64_t uid = add(PropertyValue());
    PropertyValue::Array refs;
    refs.reserve(items.size());
    for (const EncodeItem& item : items) refs.emplace_back(Uid{itemRef(item)});
    static const std::vector<std::string> kChain = {kArrayClass, "NSObject"};
    PropertyValue::Dictionary members{{kArrayMembers, std::move(refs)},
                                      {kClassKey, Uid{classRef(kArrayClass, kChain)}}};
    objects_[uid] = PropertyValue(std::move(members));
    return uid;
}

uint64_t KeyedArchiver::itemRef(const EncodeItem& item) {
    struct Visitor {
        KeyedArchiver& self;
        uint64_t operator()(std::nullptr_t) const { return 0; }
        uint64_t operator()(const Archivable* o) const { return self.objectRef(o); }
        uint64_t operator()(const std::string& s) const { return self.stringRef(s); }
        uint64_t operator()(const Bytes& d) const { return self.add(PropertyValue(d)); }
        uint64_t operator()(int64_t v) const { return self.add(PropertyValue(v)); }
        uint64_t operator()(double v) const { return self.add(PropertyValue(v)); }
        uint64_t operator()(bool v) const { return self.add(PropertyValue(v)); }
        uint64_t operator()(Point p) const { return self.pointValueRef(p); }
        uint64_t operator()(const EncodeItem::List& l) const { return self.arrayRef(l); }
    };
    return std::visit(Visitor{*this}, item.value);
}

uint64_t KeyedArchiver::pointValueRef(Point p) {
    const uint64_t uid = add(PropertyValue());
    static const std::vector<std::string> kChain = {kValueClass, "NSObject"};
    PropertyValue::Dictionary members{{kPointValueKey, Uid{stringRef(toString(p))}},
                                      {kValueKindKey, kPointValueKind},
                                      {kClassKey, Uid{classRef(kValueClass, kChain)}}};
    objects_[uid] = PropertyValue(std::move(members));
    return uid;
}

// ---------------------------------------------------------------- unarchiver

KeyedUnarchiver::KeyedUnarchiver(const std::vector<ArchiveClass>& allowed,
                                 const ArchiveLimits& limits)
    : limits_(limits) {
    for (const ArchiveClass& c : allowed) allowed_.emplace(c.name, &c);
}

void KeyedUnarchiver::failWithError(Error error) {
    if (failed_) return;
    failed_ = true;
    error_ = std::move(error);
}

void KeyedUnarchiver::fail(ErrorCode code, std::string reason) {
    failWithError(Error(kErrorDomain, code, std::move(reason)));
}

bool KeyedUnarchiver::finish(Error* error) {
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
    return root;
}

bool KeyedUnarchiver::open(std::span<const uint8_t> bytes, std::string_view rootKey) {
    if (bytes.size() > limits_.maxBytes) {
        fail(kArchiveTooLarge, "archive of " + std::to_string(bytes.size()) +
                                   " bytes is over the limit of " +
                                   std::to_string(limits_.maxBytes));
        return false;
    }
    PropertyListLimits plistLimits;
    plistLimits.maxBytes = limits_.maxBytes;
    std::string why;
    auto plist = decodeBinaryPropertyList(bytes, plistLimits, &why);
    if (!plist) {
        fail(kMalformed, "not a binary property list: " + why);
        return false;
    }
    plist_ = std::move(*plist);
    if (!validate()) return false;
    current_ = plist_.find(kTopKey)->asDictionary();
    if (!current_->contains(escapeKey(rootKey))) {
        fail(kNoRootObject, "the archive has no root object under " + quoted(rootKey));
        return false;
    }
    return true;
}

bool KeyedUnarchiver::validate() {
    if (!plist_.asDictionary()) {
        fail(kMalformed, "the archive's top level is not a dictionary");
        return false;
    }
    const PropertyValue* archiver = plist_.find(kArchiverKey);
    if (!archiver || !archiver->asString() || *archiver->asString() != kArchiverName) {
        fail(kMalformed, "the archive was not written by a keyed archiver");
        return false;
    }
    const PropertyValue* version = plist_.find(kVersionKey);
    if (!version || version->asInteger() != kArchiveVersion) {
        fail(kMalformed, "the archive's version is missing or unknown");
        return false;
    }
    const PropertyValue* top = plist_.find(kTopKey);
    const PropertyValue* objects = top && top->asDictionary() ? plist_.find(kObjectsKey) : nullptr;
    if (!objects || !objects->asArray()) {
        fail(kMalformed, "the archive lacks its $top dictionary or $objects array");
        return false;
    }
    objects_ = objects->asArray();
    const size_t count = objects_->size();
    if (count > limits_.maxObjects) {
        fail(kTooManyObjects, "the archive holds " + std::to_string(count) +
                                  " objects, over the limit of " +
                                  std::to_string(limits_.maxObjects));
        return false;
    }
    if (count == 0 || !objects_->front().asString() ||
        *objects_->front().asString() != kNullEntry) {
        fail(kMalformed, "the archive's first object is not $null");
        return false;
    }
    if (!checkReferences(*top)) return false;
    for (const PropertyValue& v : *objects_)
        if (!checkReferences(v)) return false;

    // Class entries first, so that objects can be checked against them.
    entries_.assign(count, Entry::Value);
    entries_[0] = Entry::Nil;
    for (size_t i = 1; i < count; ++i) {
        const PropertyValue::Dictionary* d = (*objects_)[i].asDictionary();
        if (!d || d->contains(kClassKey)) continue;
        const PropertyValue* name = (*objects_)[i].find(kClassNameKey);
        const PropertyValue* chain = (*objects_)[i].find(kClassesKey);
        bool ok = name && name->asString() && (!chain || chain->asArray());
        for (size_t k = 0; ok && chain && k < chain->asArray()->size(); ++k)
            ok = (*chain->asArray())[k].asString() != nullptr;
        if (!ok) {
            fail(kMalformed,
                 "object " + std::to_string(i) + " is neither an object nor a class entry");
            return false;
        }
        entries_[i] = Entry::ClassInfo;
    }
    classes_.assign(count, nullptr);
    for (size_t i = 1; i < count; ++i)
        if (!classify(i)) return false;
    states_.assign(count, State::Unread);
    decoded_.assign(count, nullptr);
    return true;
}

// Every reference anywhere must name an entry of $objects.
bool KeyedUnarchiver::checkReferences(const PropertyValue& v) {
    using K = PropertyValue::Kind;
    switch (v.kind()) {
        case K::Uid: {
            const uint64_t uid = v.asUid()->value;
            if (uid < objects_->size()) return true;
            fail(kMalformed, "object reference " + std::to_string(uid) + " is out of range");
            return false;
        }
        case K::Array:
            for (const PropertyValue& e : *v.asArray())
                if (!checkReferences(e)) return false;
            return true;
        case K::Dictionary:
            for (const auto& [key, e] : *v.asDictionary())
                if (!checkReferences(e)) return false;
            return true;
        default:
            return true;
    }
}

bool KeyedUnarchiver::classify(uint64_t index) {
    const PropertyValue& entry = (*objects_)[index];
    const PropertyValue* classRef = entry.find(kClassKey);
    if (!classRef) return true;
    auto uid = classRef->asUid();
    if (!uid || entries_[uid->value] != Entry::ClassInfo) {
        fail(kMalformed, "object " + std::to_string(index) + " has no valid $class");
        return false;
    }
    const std::string& name = *(*objects_)[uid->value].find(kClassNameKey)->asString();
    if (name == kArrayClass || name == kMutableArrayClass) {
        const PropertyValue* members = entry.find(kArrayMembers);
        bool ok = members && members->asArray();
        for (size_t k = 0; ok && k < members->asArray()->size(); ++k)
            ok = (*members->asArray())[k].asUid().has_value();
        if (!ok) {
            fail(kMalformed, "array " + std::to_string(index) + " lacks its list of references");
            return false;
        }
        entries_[index] = Entry::Array;
        return true;
    }
    if (name == kValueClass) {
        // The kind and the text are checked when the value is read.
        const PropertyValue* kind = entry.find(kValueKindKey);
        if (!kind || !kind->asInteger()) {
            fail(kMalformed, "value " + std::to_string(index) + " lacks its kind");
            return false;
        }
        entries_[index] = Entry::PointValue;
        return true;
    }
    auto allowed = allowed_.find(name);
    if (allowed == allowed_.end()) {
        fail(kClassNotAllowed, "the archive holds an object of class " + quoted(name) +
                                   ", which is not allowed here");
        return false;
    }
    entries_[index] = Entry::Object;
    classes_[index] = allowed->second;
    return true;
}

bool KeyedUnarchiver::charge(size_t bytes) {
    if (bytes > limits_.maxDecodedBytes - decodedBytes_) {
        fail(kDecodedTooLarge, "decoding would hand out more than " +
                                   std::to_string(limits_.maxDecodedBytes) + " bytes");
        return false;
    }
    decodedBytes_ += bytes;
    return true;
}

const PropertyValue* KeyedUnarchiver::member(std::string_view key) const {
    if (failed_ || !current_) return nullptr;
    auto it = current_->find(escapeKey(key));
    return it == current_->end() ? nullptr : &it->second;
}

bool KeyedUnarchiver::containsValue(std::string_view key) const {
    return member(key) != nullptr;
}

namespace {

std::string wrongKind(std::string_view key, const PropertyValue& v, const char* wanted) {
    return "member " + quoted(key) + " is " + kindName(v.kind()) + ", not " + wanted;
}

}  // namespace

int64_t KeyedUnarchiver::decodeInt64(std::string_view key) {
    const PropertyValue* v = member(key);
    if (!v) return 0;
    using K = PropertyValue::Kind;
    if (v->kind() != K::Integer && v->kind() != K::Unsigned) {
        fail(kWrongKind, wrongKind(key, *v, "an integer"));
        return 0;
    }
    if (auto i = v->asInteger()) return *i;
    fail(kOutOfRange, "member " + quoted(key) + " does not fit 64 bits");
    return 0;
}

int32_t KeyedUnarchiver::decodeInt32(std::string_view key) {
    const int64_t v = decodeInt64(key);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        fail(kOutOfRange, "member " + quoted(key) + " does not fit 32 bits");
        return 0;
    }
    return static_cast<int32_t>(v);
}

double KeyedUnarchiver::decodeDouble(std::string_view key) {
    const PropertyValue* v = member(key);
    if (!v) return 0;
    if (auto r = v->asReal()) return *r;
    if (auto i = v->asInteger()) return static_cast<double>(*i);
    if (auto u = v->asUnsigned()) return static_cast<double>(*u);
    fail(kWrongKind, wrongKind(key, *v, "a number"));
    return 0;
}

float KeyedUnarchiver::decodeFloat(std::string_view key) {
    const double v = decodeDouble(key);
    // Narrowing a finite double beyond the float range is undefined.
    if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) {
        fail(kOutOfRange, "member " + quoted(key) + " does not fit a float");
        return 0;
    }
    return static_cast<float>(v);
}

bool KeyedUnarchiver::decodeBool(std::string_view key) {
    const PropertyValue* v = member(key);
    if (!v) return false;
    if (auto b = v->asBool()) return *b;
    if (auto i = v->asInteger()) return *i != 0;
    if (auto u = v->asUnsigned()) return *u != 0;
    fail(kWrongKind, wrongKind(key, *v, "a boolean"));
    return false;
}

// A string or data member: a reference to an entry, or the value in place
// (as some archivers store geometry). Null for a missing or nil member.
const PropertyValue* KeyedUnarchiver::textOrDataMember(std::string_view key, bool wantText) {
    const PropertyValue* v = member(key);
    if (!v) return nullptr;
    if (auto uid = v->asUid()) {
        if (uid->value == 0) return nullptr;
        v = &(*objects_)[uid->value];
    }
    const size_t size = wantText ? (v->asString() ? v->asString()->size() : 0)
                                 : (v->asData() ? v->asData()->size() : 0);
    if (wantText ? !v->asString() : !v->asData()) {
        fail(kWrongKind, wrongKind(key, *v, wantText ? "a string" : "data"));
        return nullptr;
    }
    return charge(size) ? v : nullptr;
}

std::optional<std::string> KeyedUnarchiver::decodeString(std::string_view key) {
    const PropertyValue* v = textOrDataMember(key, true);
    if (!v) return std::nullopt;
    return *v->asString();
}

std::optional<Bytes> KeyedUnarchiver::decodeData(std::string_view key) {
    const PropertyValue* v = textOrDataMember(key, false);
    if (!v) return std::nullopt;
    return *v->asData();
}

Point KeyedUnarchiver::decodePoint(std::string_view key) {
    const PropertyValue* v = textOrDataMember(key, true);
    if (!v) return {};
    if (auto p = pointFromString(*v->asString())) return *p;
    fail(kMalformed, "member " + quoted(key) + " is not a point");
    return {};
}

std::shared_ptr<Archivable> KeyedUnarchiver::decodeAnyObject(std::string_view key) {
    const PropertyValue* v = member(key);
    if (!v) return nullptr;
    auto uid = v->asUid();
    if (!uid) {
        fail(kWrongKind, wrongKind(key, *v, "an object reference"));
        return nullptr;
    }
    return objectAt(uid->value);
}

std::optional<std::vector<DecodedItem>> KeyedUnarchiver::decodeArray(std::string_view key) {
    const PropertyValue* v = member(key);
    if (!v) return std::nullopt;
    auto uid = v->asUid();
    if (!uid) {
        fail(kWrongKind, wrongKind(key, *v, "an array reference"));
        return std::nullopt;
    }
    if (uid->value == 0) return std::nullopt;
    if (entries_[uid->value] != Entry::Array) {
        fail(kWrongKind, "member " + quoted(key) + " is no array");
        return std::nullopt;
    }
    return arrayAt(uid->value);
}

std::shared_ptr<Archivable> KeyedUnarchiver::objectAt(uint64_t index) {
    if (failed_ || index == 0) return nullptr;
    if (entries_[index] != Entry::Object) {
        fail(kWrongKind,
             "object " + std::to_string(index) + " is not an object of an allowed class");
        return nullptr;
    }
    if (states_[index] == State::Done) return decoded_[index];
    if (states_[index] == State::Open) {
        fail(kCycle, "object " + std::to_string(index) + " is part of a cycle");
        return nullptr;
    }
    if (depth_ >= limits_.maxDepth) {
        fail(kTooDeep, "objects are nested deeper than " + std::to_string(limits_.maxDepth));
        return nullptr;
    }
    const ArchiveClass& cls = *classes_[index];
    const PropertyValue::Dictionary* outer = current_;
    current_ = (*objects_)[index].asDictionary();
    states_[index] = State::Open;
    ++depth_;
    std::shared_ptr<Archivable> object = cls.make ? cls.make(*this) : nullptr;
    --depth_;
    states_[index] = State::Done;
    current_ = outer;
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
    const PropertyValue::Array& refs = *(*objects_)[index].find(kArrayMembers)->asArray();
    if (refs.size() > limits_.maxDecodedBytes / sizeof(DecodedItem) ||
        !charge(refs.size() * sizeof(DecodedItem))) {
        fail(kDecodedTooLarge, "array " + std::to_string(index) + " is too large");
        return std::nullopt;
    }
    // Arrays are values, not shared: one referred to twice is read twice,
    // which the decoded-size budget above keeps bounded.
    states_[index] = State::Open;
    ++depth_;
    std::vector<DecodedItem> out;
    out.reserve(refs.size());
    for (const PropertyValue& ref : refs) {
        auto item = itemAt(ref.asUid()->value);
        if (!item) break;
        out.push_back(std::move(*item));
    }
    --depth_;
    states_[index] = State::Unread;
    if (failed_) return std::nullopt;
    return out;
}

std::optional<DecodedItem> KeyedUnarchiver::itemAt(uint64_t index) {
    using K = PropertyValue::Kind;
    const PropertyValue& v = (*objects_)[index];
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
            switch (v.kind()) {
                case K::String:
                    if (!charge(v.asString()->size())) return std::nullopt;
                    return DecodedItem{*v.asString()};
                case K::Data:
                    if (!charge(v.asData()->size())) return std::nullopt;
                    return DecodedItem{*v.asData()};
                case K::Integer:
                case K::Unsigned:
                    if (auto i = v.asInteger()) return DecodedItem{*i};
                    fail(kOutOfRange,
                         "array element " + std::to_string(index) + " does not fit 64 bits");
                    return std::nullopt;
                case K::Real:
                    return DecodedItem{*v.asReal()};
                case K::Boolean:
                    return DecodedItem{*v.asBool()};
                default:
                    break;
            }
            break;
    }
    fail(kWrongKind, "array element " + std::to_string(index) + " is of a kind arrays cannot hold");
    return std::nullopt;
}

std::optional<Point> KeyedUnarchiver::pointValueAt(uint64_t index) {
    const PropertyValue& entry = (*objects_)[index];
    const std::string name = "value " + std::to_string(index);
    if (entry.find(kValueKindKey)->asInteger() != kPointValueKind) {
        fail(kWrongKind, name + " is not a point value");
        return std::nullopt;
    }
    const PropertyValue* text = entry.find(kPointValueKey);
    if (text && text->asUid()) text = &(*objects_)[text->asUid()->value];
    if (!text || !text->asString()) {
        fail(kMalformed, name + " lacks the text of its point");
        return std::nullopt;
    }
    if (!charge(text->asString()->size())) return std::nullopt;
    auto point = pointFromString(*text->asString());
    if (!point) fail(kMalformed, name + " holds no point");
    return point;
}

}  // namespace sx
