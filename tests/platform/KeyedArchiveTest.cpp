/*
 * Checks that what KeyedArchiver writes can be read back by KeyedUnarchiver, and that the reader
 * turns down bad input as a whole. Small archivable classes supply the content, and their make
 * functions form the allow list that every decode is given. Round trips send objects through both
 * sides, while archives put together entry by entry give the reader content the archiver does not
 * produce. Failing input is expected to yield no object and an error with a given code. The last
 * part looks at the written bytes themselves, against a recorded hash and against the general
 * property list encoder.
 */
#include "platform/KeyedArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/BinaryPropertyList.h"

using namespace sx;

namespace {

using Dict = PropertyValue::Dictionary;
using Arr = PropertyValue::Array;
using List = EncodeItem::List;

// The smallest archivable class: one string under one key, which encodeWithCoder and make must
// spell alike. It leaves archiveClassChain() alone, so its class entry lists SXLabel and NSObject,
// as the layout test expects.
class Label : public Archivable {
public:
    std::string text;

    std::string archiveClassName() const override { return "SXLabel"; }
    void encodeWithCoder(KeyedArchiver& c) const override { c.encodeString(text, "text"); }
    static std::shared_ptr<Archivable> make(KeyedUnarchiver& c) {
        auto l = std::make_shared<Label>();
        l->text = c.decodeString("text").value_or("");
        return l;
    }
};

// Carries one member of every kind.
class Record : public Archivable {
public:
    int32_t i32 = 0;
    int64_t i64 = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    std::optional<std::string> text;
    std::optional<Bytes> data;
    Point point;
    std::shared_ptr<Record> child;
    std::shared_ptr<Record> other;
    // Used for encoding only and not owned, so the label must outlive the call to archivedData().
    // Decoding fills decodedLabel instead; the same split holds for items and decodedItems.
    const Label* label = nullptr;
    List items;

    // Filled by decoding.
    std::shared_ptr<Label> decodedLabel;
    std::optional<std::vector<DecodedItem>> decodedItems;

    // Counts calls of make, which lets tests prove that a shared object is built once and that a
    // refused archive builds nothing.
    inline static int made = 0;

    std::string archiveClassName() const override { return "SXRecord"; }
    // SXBase exists only as a name here. It gives the chain a middle link, so the layout test can
    // see that the whole chain is written, and in this order.
    std::vector<std::string> archiveClassChain() const override {
        return {"SXRecord", "SXBase", "NSObject"};
    }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeInt32(i32, "i32");
        c.encodeInt64(i64, "$i64");  // a key that needs escaping
        c.encodeFloat(f, "f");
        c.encodeDouble(d, "d");
        c.encodeBool(b, "b");
        // An absent optional leaves its key out, which is what makes it come back as nullopt.
        // Empty text is still written, so the two stay distinct. An empty items list is left out
        // as well and reads back as no list.
        if (text) c.encodeString(*text, "text");
        if (data) c.encodeData(*data, "data");
        c.encodePoint(point, "point");
        // Called for null pointers too: the member is then written as a reference to entry 0, so
        // the key exists in the archive even though the object does not.
        c.encodeObject(child.get(), "child");
        c.encodeObject(other.get(), "other");
        c.encodeObject(label, "label");
        if (!items.empty()) c.encodeArray(items, "items");
    }
    static std::shared_ptr<Archivable> make(KeyedUnarchiver& c) {
        // Counted before anything is read, so a decode that fails half-way through a record still
        // shows up.
        ++made;
        auto r = std::make_shared<Record>();
        r->i32 = c.decodeInt32("i32");
        r->i64 = c.decodeInt64("$i64");
        r->f = c.decodeFloat("f");
        r->d = c.decodeDouble("d");
        r->b = c.decodeBool("b");
        r->text = c.decodeString("text");
        r->data = c.decodeData("data");
        r->point = c.decodePoint("point");
        r->child = c.decodeObject<Record>("child");
        r->other = c.decodeObject<Record>("other");
        r->decodedLabel = c.decodeObject<Label>("label");
        r->decodedItems = c.decodeArray("items");
        return r;
    }
};

// The order matters: some tests copy this list and replace the make function of entry 0 for
// records or entry 1 for labels.
const std::vector<ArchiveClass> kAllowed = {{"SXRecord", Record::make}, {"SXLabel", Label::make}};

// Archives built by hand, for content our archiver never writes.
Bytes handBuilt(Arr objects, Dict top = {{"root", Uid{1}}}) {
    // Nothing is checked here, so a test can pass entries that break the rules. With the default
    // top the root is entry 1, which is why the lists in the tests put "$null" at 0 and the root
    // object next.
    Dict d{{"$archiver", "NSKeyedArchiver"},
           {"$version", 100000},
           {"$top", std::move(top)},
           {"$objects", std::move(objects)}};
    return encodeBinaryPropertyList(PropertyValue(std::move(d)));
}

// Builds a class entry, the kind of entry that an object's "$class" refers to.
Dict classInfo(const std::string& name) {
    return {{"$classname", name}, {"$classes", Arr{name, "NSObject"}}};
}

// classUid is the position of the class entry in the same list. In {"$null", object(2),
// classInfo("SXRecord")} the object is entry 1 and its class entry 2, so adding an entry in front
// means renumbering.
Dict object(uint64_t classUid, Dict members = {}) {
    members["$class"] = Uid{classUid};
    return members;
}

class KeyedArchiveTest : public ::testing::Test {
protected:
    // The counter is static and would otherwise carry over from the test before.
    void SetUp() override { Record::made = 0; }

    static std::shared_ptr<Record> roundTrip(const Record& r) {
        Error error;
        auto back =
            KeyedUnarchiver::unarchive<Record>(KeyedArchiver::archivedData(r), kAllowed, &error);
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. The result can
        // therefore be null, and callers check it before use.
        EXPECT_TRUE(back) << error.failureReason();
        return back;
    }

    // The decode fails as a whole: no result and an error naming the reason.
    static void expectFailure(const Bytes& archive, int64_t code,
                              const std::string& reasonPart = {},
                              const ArchiveLimits& limits = {}) {
        Error error;
        auto back = KeyedUnarchiver::unarchive<Record>(archive, kAllowed, &error, limits);
        EXPECT_FALSE(back);
        EXPECT_EQ(error.domain, "KeyedUnarchiver");
        EXPECT_EQ(error.code, code) << error.failureReason();
        EXPECT_FALSE(error.failureReason().empty());
        // An empty reasonPart is found at position 0 of every string, so callers that care only
        // about the code can leave it out.
        EXPECT_NE(error.failureReason().find(reasonPart), std::string::npos)
            << error.failureReason();
    }
};

TEST_F(KeyedArchiveTest, ValuesRoundTrip) {
    constexpr float kFloatMax = std::numeric_limits<float>::max();
    // The samples sit where an encoding could slip: empty text and data must come back present and
    // not as nullopt, lengths of 300 do not fit in one byte, and the text "$null" must stay text
    // although entry 0 of the archive holds the same characters for nil.
    struct Case {
        const char* name;
        int32_t i32;
        int64_t i64;
        float f;
        double d;
        bool b;
        std::optional<std::string> text;
        std::optional<Bytes> data;
        Point point;
    } cases[] = {
        {"zeros", 0, 0, 0, 0, false, std::nullopt, std::nullopt, {}},
        {"minimums", INT32_MIN, INT64_MIN, -kFloatMax, -1e308, true, "", Bytes{}, {-1e300, -0.5}},
        {"maximums",
         INT32_MAX,
         INT64_MAX,
         kFloatMax,
         1e308,
         true,
         std::string(300, 'x'),
         Bytes(300, 0xFF),
         {1e300, 123456.789}},
        {"fractions",
         -1,
         int64_t{1} << 40,
         0.1f,
         0.1,
         false,
         "h\xC3\xA9llo \xF0\x9F\x98\x80 \xE4\xB8\xAD",
         Bytes{0, 1, 2, 255},
         {1.5, -2.25}},
        {"reserved-looking text", 7, -7, -0.5f, 1.0 / 3, true, "$null", Bytes{'$'}, {0.1, 0.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        r.i32 = c.i32;
        r.i64 = c.i64;
        r.f = c.f;
        r.d = c.d;
        r.b = c.b;
        r.text = c.text;
        r.data = c.data;
        r.point = c.point;
        auto back = roundTrip(r);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->i32, c.i32);
        EXPECT_EQ(back->i64, c.i64);
        // Compared exactly and not with a tolerance: 0.1f has to return with the very bits it had,
        // so any rounding on the way counts as a failure.
        EXPECT_EQ(back->f, c.f);  // a float keeps all of its bits
        EXPECT_EQ(back->d, c.d);
        EXPECT_EQ(back->b, c.b);
        EXPECT_EQ(back->text, c.text);
        EXPECT_EQ(back->data, c.data);
        EXPECT_EQ(back->point, c.point);
    }
}

TEST_F(KeyedArchiveTest, ObjectsKeepNilAndSharedIdentity) {
    auto shared = std::make_shared<Record>();
    shared->i32 = 42;
    Label label;
    label.text = "tag";
    Record root;
    root.child = shared;
    root.other = shared;
    root.label = &label;
    root.items = {&label};

    auto back = roundTrip(root);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->child);
    EXPECT_EQ(back->child->i32, 42);
    // Compares pointers, not contents. Two equal copies of the record would pass the check on i32
    // above but fail here.
    EXPECT_EQ(back->child, back->other) << "one object encoded twice decodes once";
    EXPECT_FALSE(back->child->child) << "nil stays nil";
    ASSERT_TRUE(back->decodedLabel);
    EXPECT_EQ(back->decodedLabel->text, "tag");
    ASSERT_TRUE(back->decodedItems);
    ASSERT_EQ(back->decodedItems->size(), 1u);
    // Identity also holds between a member and an array element: the label reached through items
    // is the very object reached through the label member.
    EXPECT_EQ(*(*back->decodedItems)[0].get<std::shared_ptr<Archivable>>(), back->decodedLabel);
    // The root and the shared record make two, although the shared one is referred to twice.
    EXPECT_EQ(Record::made, 2);
}

TEST_F(KeyedArchiveTest, ArraysHoldMixedItems) {
    Label label;
    label.text = "in array";
    Record root;
    // Twelve items covering each kind in use, with a repeated object, repeated text and lists
    // inside a list. Positions matter, as the checks below go by index.
    root.items = {7,           INT64_MIN, 2.5,    true,   "text",
                  Bytes{1, 2}, nullptr,   &label, &label, List{1, List{}, nullptr},
                  "text",      List{}};

    auto back = roundTrip(root);
    ASSERT_TRUE(back && back->decodedItems);
    const auto& items = *back->decodedItems;
    ASSERT_EQ(items.size(), 12u);
    // Integers come back as int64_t whatever type they were given as, so the plain 7 is asked for
    // as int64_t too.
    EXPECT_EQ(*items[0].get<int64_t>(), 7);
    EXPECT_EQ(*items[1].get<int64_t>(), INT64_MIN);
    EXPECT_EQ(*items[2].get<double>(), 2.5);
    EXPECT_EQ(*items[3].get<bool>(), true);
    EXPECT_EQ(*items[4].get<std::string>(), "text");
    EXPECT_EQ(*items[5].get<Bytes>(), (Bytes{1, 2}));
    // Nil keeps its place in the array. If it were dropped, the items after it would move up by
    // one.
    EXPECT_TRUE(items[6].isNil());
    auto first = *items[7].get<std::shared_ptr<Archivable>>();
    EXPECT_EQ(std::dynamic_pointer_cast<Label>(first)->text, "in array");
    EXPECT_EQ(*items[8].get<std::shared_ptr<Archivable>>(), first);
    const auto& nested = *items[9].get<DecodedItem::List>();
    ASSERT_EQ(nested.size(), 3u);
    EXPECT_EQ(*nested[0].get<int64_t>(), 1);
    // An empty list is still a list and must not turn into nil, here one level down and again in
    // the last item.
    EXPECT_TRUE(nested[1].get<DecodedItem::List>()->empty());
    EXPECT_TRUE(nested[2].isNil());
    EXPECT_EQ(*items[10].get<std::string>(), "text");
    EXPECT_TRUE(items[11].get<DecodedItem::List>()->empty());
}

TEST_F(KeyedArchiveTest, RootArrayAndTypedArrays) {
    Label a, b;
    a.text = "a";
    b.text = "b";
    // The list is itself the root of this archive, with no object around it, which is why it is
    // read with unarchiveArray() and not unarchive<T>().
    Bytes archive = KeyedArchiver::archivedData(List{&a, &b});

    auto items = KeyedUnarchiver::unarchiveArray(archive, kAllowed);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // get() gives null when the item is of another kind, so the cast is tried only on a real
        // object and the ASSERT reports either mismatch.
        auto object = items->at(i).get<std::shared_ptr<Archivable>>();
        auto label = object ? std::dynamic_pointer_cast<Label>(*object) : nullptr;
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text, i == 0 ? "a" : "b");
    }

    // decodeArrayOf from inside a class.
    struct Holder : Archivable {
        List items;
        std::string archiveClassName() const override { return "SXHolder"; }
        void encodeWithCoder(KeyedArchiver& c) const override { c.encodeArray(items, "labels"); }
    };
    std::optional<std::vector<std::shared_ptr<Label>>> labels;
    std::vector<ArchiveClass> allowed = kAllowed;
    // Holder has no member for decoded labels, so its make function hands them out through the
    // captured variable. That variable is meaningful only right after a decode that worked.
    allowed.push_back({"SXHolder", [&](KeyedUnarchiver& c) -> std::shared_ptr<Archivable> {
                           labels = c.decodeArrayOf<Label>("labels");
                           // An object is returned even if decodeArrayOf() has just failed. The
                           // decode must still give null, so a failure noted by a reader outweighs
                           // what make returns.
                           return std::make_shared<Holder>();
                       }});
    // One element that is no label spoils the typed array, be it nil, text or a list. There is no
    // partial result with the good elements.
    struct Case {
        List items;
        bool ok;
    } cases[] = {
        {{&a, &b}, true}, {{&a, nullptr}, false}, {{&a, "b"}, false}, {{&a, List{}}, false}};
    for (const Case& c : cases) {
        Holder h;
        h.items = c.items;
        Error error;
        auto back =
            KeyedUnarchiver::unarchive<Holder>(KeyedArchiver::archivedData(h), allowed, &error);
        EXPECT_EQ(bool(back), c.ok);
        if (c.ok) {
            ASSERT_TRUE(labels);
            ASSERT_EQ(labels->size(), 2u);
            EXPECT_EQ((*labels)[1]->text, "b");
        } else {
            EXPECT_EQ(error.code, KeyedUnarchiver::kWrongKind);
        }
    }
}

TEST_F(KeyedArchiveTest, LayoutMatchesOtherArchivers) {
    Label label;
    label.text = "same";
    auto child = std::make_shared<Record>();
    child->text = "same";
    Record root;
    root.i32 = 5;
    root.f = 1.5f;
    root.point = {1.5, -2};
    root.child = child;
    root.label = &label;
    root.items = {3, &label};

    // Read as a bare property list, without the unarchiver, so that a mistake shared by the writer
    // and the reader cannot hide.
    auto plist = decodeBinaryPropertyList(KeyedArchiver::archivedData(root));
    ASSERT_TRUE(plist);
    const Dict& top = *plist->asDictionary();
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(*top.at("$archiver").asString(), "NSKeyedArchiver");
    EXPECT_EQ(top.at("$version").kind(), PropertyValue::Kind::Integer);
    EXPECT_EQ(top.at("$version").asInteger(), 100000);
    EXPECT_EQ(top.at("$top"), PropertyValue(Dict{{"root", Uid{1}}}));
    const Arr& objects = *top.at("$objects").asArray();
    EXPECT_EQ(objects[0], PropertyValue("$null"));

    // Follows a reference into the object table. A lambda that returns a reference cannot use
    // ASSERT, so a bad reference is reported and entry 0 is given back in place of an index past
    // the end.
    auto at = [&](const PropertyValue& ref) -> const PropertyValue& {
        auto uid = ref.asUid();
        EXPECT_TRUE(uid && uid->value < objects.size()) << "a reference into $objects";
        return uid && uid->value < objects.size() ? objects[uid->value] : objects[0];
    };
    const PropertyValue& o = objects[1];
    // Plain numbers sit in the object; strings, points, objects and arrays are references.
    EXPECT_EQ(o.find("i32")->kind(), PropertyValue::Kind::Integer);
    // A float and a double are stored in different widths, and the width has to survive: f is
    // marked as single precision and d is not.
    EXPECT_TRUE(o.find("f")->isSinglePrecision());
    EXPECT_FALSE(o.find("d")->isSinglePrecision());
    EXPECT_EQ(o.find("b")->kind(), PropertyValue::Kind::Boolean);
    // Keys with a leading '$' belong to the format itself, such as "$class". A second '$' keeps a
    // member named "$i64" out of their way.
    EXPECT_TRUE(o.find("$$i64")) << "keys starting with '$' are escaped";
    EXPECT_EQ(at(*o.find("point")), PropertyValue("{1.5, -2}"));
    // A null object becomes a reference to entry 0, the "$null" checked above.
    EXPECT_EQ(*o.find("other"), PropertyValue(Uid{0}));
    EXPECT_EQ(at(*o.find("$class")),
              PropertyValue(Dict{{"$classname", "SXRecord"},
                                 {"$classes", Arr{"SXRecord", "SXBase", "NSObject"}}}));
    EXPECT_EQ(
        at(*at(*o.find("label")).find("$class")),
        PropertyValue(Dict{{"$classname", "SXLabel"}, {"$classes", Arr{"SXLabel", "NSObject"}}}));

    const PropertyValue& c = at(*o.find("child"));
    // Both sides are compared as references and not followed, so two separate class entries with
    // equal contents would fail.
    EXPECT_EQ(*c.find("$class"), *o.find("$class")) << "one class entry per class";
    EXPECT_EQ(*c.find("text"), *at(*o.find("label")).find("text"))
        << "equal strings share one entry";

    const PropertyValue& a = at(*o.find("items"));
    EXPECT_EQ(at(*a.find("$class")), PropertyValue(Dict{{"$classname", "NSArray"},
                                                        {"$classes", Arr{"NSArray", "NSObject"}}}));
    ASSERT_EQ(a.asDictionary()->size(), 2u);
    const Arr& refs = *a.find("NS.objects")->asArray();
    ASSERT_EQ(refs.size(), 2u);
    // In an array even a plain number is an entry of its own that is referred to, unlike the i32
    // member, which sits in its object.
    EXPECT_EQ(at(refs[0]), PropertyValue(3));
    EXPECT_EQ(refs[1], *o.find("label"));
}

TEST_F(KeyedArchiveTest, ReadersAcceptWhatOtherUnarchiversAccept) {
    // The reader is lenient where no value is lost: an unsigned 7 for an int32, the integer 3 for
    // a float, a single precision 2.5 for a double, 2 for true, and text or a point written in
    // place where our archiver puts a reference.
    Arr objects{"$null",
                object(2, {{"i32", uint64_t{7}},
                           {"$$i64", uint64_t{INT64_MAX}},
                           {"f", 3},
                           {"d", 2.5f},
                           {"b", 2},
                           {"point", "{3, 4}"},
                           {"text", "inline"}}),
                classInfo("SXRecord")};
    auto r = KeyedUnarchiver::unarchive<Record>(handBuilt(objects), kAllowed);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->i32, 7);
    EXPECT_EQ(r->i64, INT64_MAX);
    EXPECT_EQ(r->f, 3.0f);
    EXPECT_EQ(r->d, 2.5);
    EXPECT_TRUE(r->b);
    EXPECT_EQ(r->point, (Point{3, 4}));
    EXPECT_EQ(r->text, "inline");
    // Missing members read as empty.
    EXPECT_FALSE(r->data);
    EXPECT_FALSE(r->child);
    EXPECT_FALSE(r->decodedItems);
}

TEST_F(KeyedArchiveTest, PointValuesInArrays) {
    Record root;
    // The first and last points are equal, one sits in a nested list, and 1e300 and -0.1 test that
    // the text form keeps the full value of a double.
    root.items = {Point{1.5, -2}, List{Point{0, 0}}, Point{1e300, -0.1}, Point{1.5, -2}};
    const Bytes archive = KeyedArchiver::archivedData(root);

    auto back = roundTrip(root);
    ASSERT_TRUE(back && back->decodedItems);
    const auto& items = *back->decodedItems;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(*items[0].get<Point>(), (Point{1.5, -2}));
    EXPECT_EQ(*(*items[1].get<DecodedItem::List>())[0].get<Point>(), (Point{0, 0}));
    EXPECT_EQ(*items[2].get<Point>(), (Point{1e300, -0.1}));
    EXPECT_EQ(*items[3].get<Point>(), (Point{1.5, -2}));

    // Stored as other archivers store a point value.
    auto plist = decodeBinaryPropertyList(archive);
    ASSERT_TRUE(plist);
    const Arr& objects = *plist->find("$objects")->asArray();
    // Throws on anything that is not a reference into the table, which ends the test at once. The
    // lookups below depend on that, as they dereference without checks of their own.
    auto at = [&](const PropertyValue& ref) -> const PropertyValue& {
        return objects.at(ref.asUid().value().value);
    };
    const Arr& refs = *at(*objects[1].find("items")).find("NS.objects")->asArray();
    const PropertyValue& value = at(refs[0]);
    // The class reference, the text and the kind number, and nothing else.
    ASSERT_EQ(value.asDictionary()->size(), 3u);
    EXPECT_EQ(at(*value.find("NS.pointval")), PropertyValue("{1.5, -2}"));
    EXPECT_EQ(*value.find("NS.special"), PropertyValue(1));
    EXPECT_EQ(
        at(*value.find("$class")),
        PropertyValue(Dict{{"$classname", "NSValue"}, {"$classes", Arr{"NSValue", "NSObject"}}}));

    // Point values need no allow-list entry beyond the reader's own classes,
    // and are no objects.
    const Dict rec = classInfo("SXRecord");
    // Entries by position: 0 "$null", 1 the record, 2 its class, 3 an array whose one element is
    // entry 4, 4 the value under test, 5 the class NSValue, 6 the class NSArray. The fixed Uids
    // here and in the cases follow from this order, so a new entry belongs at the end.
    auto withValue = [&](Dict members, Dict value, Arr extra = {}) {
        value["$class"] = Uid{5};
        Arr objects{"$null",
                    object(2, std::move(members)),
                    rec,
                    object(6, {{"NS.objects", Arr{Uid{4}}}}),
                    std::move(value),
                    classInfo("NSValue"),
                    classInfo("NSArray")};
        objects.insert(objects.end(), extra.begin(), extra.end());
        return handBuilt(objects);
    };
    // Points items at the array in entry 3, and so reaches the value through it. The last two
    // cases refer to entry 4 directly and skip the array.
    const Dict inArray{{"items", Uid{3}}};
    auto inPlace = KeyedUnarchiver::unarchive<Record>(
        withValue(inArray, {{"NS.pointval", "{3, 4}"}, {"NS.special", 1}}), kAllowed);
    ASSERT_TRUE(inPlace && inPlace->decodedItems);
    EXPECT_EQ(*inPlace->decodedItems->at(0).get<Point>(), (Point{3, 4}));

    // The codes draw a line: a sound value of the wrong sort, such as a rectangle or a point used
    // as an object, is kWrongKind, while a value that contradicts itself or lacks a part is
    // kMalformed.
    struct Case {
        const char* name;
        Bytes archive;
        int64_t code;
        const char* reason;
    } cases[] = {
        {"a rectangle value",
         withValue(inArray, {{"NS.rectval", "{{0, 0}, {1, 1}}"}, {"NS.special", 3}}),
         KeyedUnarchiver::kWrongKind, "not a point"},
        {"no kind", withValue(inArray, {{"NS.pointval", "{3, 4}"}}), KeyedUnarchiver::kMalformed,
         "kind"},
        {"kind as text", withValue(inArray, {{"NS.pointval", "{3, 4}"}, {"NS.special", "1"}}),
         KeyedUnarchiver::kMalformed, "kind"},
        {"no text", withValue(inArray, {{"NS.special", 1}}), KeyedUnarchiver::kMalformed, "text"},
        {"nil text", withValue(inArray, {{"NS.pointval", Uid{0}}, {"NS.special", 1}}),
         KeyedUnarchiver::kMalformed, "holds no point"},
        {"text is a number", withValue(inArray, {{"NS.pointval", 3}, {"NS.special", 1}}),
         KeyedUnarchiver::kMalformed, "text"},
        {"text refers to an object",
         withValue(inArray, {{"NS.pointval", Uid{1}}, {"NS.special", 1}}),
         KeyedUnarchiver::kMalformed, "text"},
        {"malformed text", withValue(inArray, {{"NS.pointval", "{3; 4}"}, {"NS.special", 1}}),
         KeyedUnarchiver::kMalformed, "holds no point"},
        {"a point value as an object",
         withValue({{"child", Uid{4}}}, {{"NS.pointval", "{3, 4}"}, {"NS.special", 1}}),
         KeyedUnarchiver::kWrongKind, "object 4"},
        {"a point value as an array",
         withValue({{"items", Uid{4}}}, {{"NS.pointval", "{3, 4}"}, {"NS.special", 1}}),
         KeyedUnarchiver::kWrongKind, "no array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFailure(c.archive, c.code, c.reason);
    }

    // A typed array refuses point values.
    std::optional<std::vector<std::shared_ptr<Label>>> labels;
    // Only SXRecord is listed, which suffices because the archive of the points above holds no
    // label. The make function asks for the same items as labels, so the first point is already of
    // the wrong kind.
    std::vector<ArchiveClass> allowed = {
        {"SXRecord", [&](KeyedUnarchiver& c) -> std::shared_ptr<Archivable> {
             labels = c.decodeArrayOf<Label>("items");
             return std::make_shared<Record>();
         }}};
    Error error;
    EXPECT_FALSE(KeyedUnarchiver::unarchive<Record>(archive, allowed, &error));
    EXPECT_EQ(error.code, KeyedUnarchiver::kWrongKind);
}

TEST_F(KeyedArchiveTest, MissingKeysReadAsEmptyAndContainsValueTells) {
    std::vector<bool> seen;
    std::vector<ArchiveClass> allowed = {
        {"SXRecord", [&](KeyedUnarchiver& c) -> std::shared_ptr<Archivable> {
             // The record is archived with default members, so child is null but written, and
             // containsValue() tells it from a key that was never there. Reading either as an
             // object would give null.
             seen = {c.containsValue("i32"), c.containsValue("child"), c.containsValue("absent")};
             EXPECT_EQ(c.decodeInt32("absent"), 0);
             EXPECT_EQ(c.decodeDouble("absent"), 0);
             EXPECT_FALSE(c.decodeBool("absent"));
             EXPECT_FALSE(c.decodeString("absent"));
             EXPECT_EQ(c.decodePoint("absent"), Point{});
             return std::make_shared<Record>();
         }}};
    Record r;
    ASSERT_TRUE(KeyedUnarchiver::unarchive<Record>(KeyedArchiver::archivedData(r), allowed));
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false})) << "a nil member is still a member";
}

TEST_F(KeyedArchiveTest, DisallowedClassFailsWholeDecode) {
    // The refused class stands at the root, in a member, in entries that nothing refers to, and
    // behind an array. In the last case the error has to name SXEvil and not NSMutableArray, which
    // is not on the allow list either.
    struct Case {
        const char* name;
        Arr objects;
    } cases[] = {
        {"root", {"$null", object(2), classInfo("SXEvil")}},
        {"member",
         {"$null", object(2, {{"child", Uid{3}}}), classInfo("SXRecord"), object(4),
          classInfo("SXEvil")}},
        {"unreachable",
         {"$null", object(2), classInfo("SXRecord"), object(4), classInfo("SXEvil")}},
        {"in an array",
         {"$null", object(2, {{"items", Uid{3}}}), classInfo("SXRecord"),
          object(4, {{"NS.objects", Arr{Uid{5}}}}), classInfo("NSMutableArray"), object(6),
          classInfo("SXEvil")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFailure(handBuilt(c.objects), KeyedUnarchiver::kClassNotAllowed, "SXEvil");
        // Even the record that is allowed is not made. The classes have to be checked before the
        // first make function runs, as a check during decoding would already have built the root
        // in the member and array cases.
        EXPECT_EQ(Record::made, 0) << "nothing is decoded";
    }
}

TEST_F(KeyedArchiveTest, MalformedArchivesFail) {
    // Unless a case says otherwise this is entry 2, with the root record at 1 and any further
    // entries from 3 on. With three entries Uid{3} is therefore the first one out of range.
    const Dict rec = classInfo("SXRecord");
    // Keys that no class reads are checked as well, hence the cases with "unread". One array in
    // place is accepted as far as its references are valid, while an array within that array is
    // refused for its depth. The cycles run from an entry back to itself, through a second record,
    // and through an array.
    struct Case {
        const char* name;
        Bytes archive;
        int64_t code;
        // Many cases share kMalformed, so the code alone would not show that the intended check
        // fired. This part of the message does.
        const char* reason;
    } cases[] = {
        {"not a property list", Bytes{'h', 'i'}, KeyedUnarchiver::kMalformed, "property list"},
        {"top is an array", encodeBinaryPropertyList(Arr{1}), KeyedUnarchiver::kMalformed,
         "top level"},
        {"wrong archiver",
         encodeBinaryPropertyList(Dict{{"$archiver", "Other"},
                                       {"$version", 100000},
                                       {"$top", Dict{}},
                                       {"$objects", Arr{"$null"}}}),
         KeyedUnarchiver::kMalformed, "keyed archiver"},
        {"version as text",
         encodeBinaryPropertyList(Dict{{"$archiver", "NSKeyedArchiver"},
                                       {"$version", "100000"},
                                       {"$top", Dict{}},
                                       {"$objects", Arr{"$null"}}}),
         KeyedUnarchiver::kMalformed, "version"},
        {"no objects",
         encodeBinaryPropertyList(
             Dict{{"$archiver", "NSKeyedArchiver"}, {"$version", 100000}, {"$top", Dict{}}}),
         KeyedUnarchiver::kMalformed, "$objects"},
        {"$null not first", handBuilt({object(1), rec}), KeyedUnarchiver::kMalformed, "$null"},
        {"no root", handBuilt({"$null", object(2), rec}, {{"other", Uid{1}}}),
         KeyedUnarchiver::kNoRootObject, "root"},
        {"top uid out of range", handBuilt({"$null", object(2), rec}, {{"root", Uid{3}}}),
         KeyedUnarchiver::kMalformed, "out of range"},
        {"member uid out of range", handBuilt({"$null", object(2, {{"child", Uid{99}}}), rec}),
         KeyedUnarchiver::kMalformed, "out of range"},
        {"unread member uid out of range",
         handBuilt({"$null", object(2, {{"unread", Arr{Uid{1u << 31}}}}), rec}),
         KeyedUnarchiver::kMalformed, "out of range"},
        {"values nested two deep in place",
         handBuilt({"$null", object(2, {{"unread", Arr{Arr{Uid{1}}}}}), rec}),
         KeyedUnarchiver::kMalformed, "nest too deep"},
        {"array element out of range",
         handBuilt({"$null", object(2, {{"items", Uid{3}}}), rec,
                    object(4, {{"NS.objects", Arr{Uid{9}}}}), classInfo("NSArray")}),
         KeyedUnarchiver::kMalformed, "out of range"},
        {"array without references",
         handBuilt({"$null", object(2, {{"items", Uid{3}}}), rec,
                    object(4, {{"NS.objects", Arr{1}}}), classInfo("NSArray")}),
         KeyedUnarchiver::kMalformed, "array"},
        {"$class to a string", handBuilt({"$null", object(2), "SXRecord"}),
         KeyedUnarchiver::kMalformed, "$class"},
        {"$class is no reference", handBuilt({"$null", Dict{{"$class", 2}}, rec}),
         KeyedUnarchiver::kMalformed, "$class"},
        {"class name not text", handBuilt({"$null", object(2), Dict{{"$classname", 5}}}),
         KeyedUnarchiver::kMalformed, "neither"},
        {"plain dictionary entry", handBuilt({"$null", object(2), rec, Dict{{"a", 1}}}),
         KeyedUnarchiver::kMalformed, "neither"},
        {"self cycle", handBuilt({"$null", object(2, {{"child", Uid{1}}}), rec}),
         KeyedUnarchiver::kCycle, "cycle"},
        {"two-step cycle",
         handBuilt({"$null", object(2, {{"child", Uid{3}}}), rec, object(2, {{"other", Uid{1}}})}),
         KeyedUnarchiver::kCycle, "cycle"},
        {"cycle through an array",
         handBuilt({"$null", object(2, {{"items", Uid{3}}}), rec,
                    object(4, {{"NS.objects", Arr{Uid{1}}}}), classInfo("NSArray")}),
         KeyedUnarchiver::kCycle, "cycle"},
        {"array containing itself",
         handBuilt({"$null", object(2, {{"items", Uid{3}}}), rec,
                    object(4, {{"NS.objects", Arr{Uid{3}}}}), classInfo("NSArray")}),
         KeyedUnarchiver::kCycle, "cycle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFailure(c.archive, c.code, c.reason);
    }
}

TEST_F(KeyedArchiveTest, MembersOfTheWrongKindFail) {
    const Dict rec = classInfo("SXRecord");
    // Further entries begin at 3. That is why the cases use Uid{3} for the first of them,
    // object(4) when its class comes right behind it, and Uid{5} for the one after.
    auto withMembers = [&](Dict members, Arr extra = {}) {
        Arr objects{"$null", object(2, std::move(members)), rec};
        objects.insert(objects.end(), extra.begin(), extra.end());
        return handBuilt(objects);
    };
    // The numbers lie just past the edge: 2147483648 is one above the largest int32, -2147483649
    // one below the smallest, and 2^63 one above the largest int64. These give kOutOfRange. The
    // real 1.0 for an integer is kWrongKind even though it is a whole number, while an integer for
    // a float is accepted in an earlier test.
    struct Case {
        const char* name;
        Bytes archive;
        int64_t code;
        const char* reason;
    } cases[] = {
        {"int32 overflow", withMembers({{"i32", int64_t{1} << 31}}), KeyedUnarchiver::kOutOfRange,
         "i32"},
        {"int32 underflow", withMembers({{"i32", -(int64_t{1} << 31) - 1}}),
         KeyedUnarchiver::kOutOfRange, "i32"},
        {"int64 overflow", withMembers({{"$$i64", uint64_t{1} << 63}}),
         KeyedUnarchiver::kOutOfRange, "$i64"},
        {"real for an integer", withMembers({{"i32", 1.0}}), KeyedUnarchiver::kWrongKind, "i32"},
        {"float overflow", withMembers({{"f", 1e300}}), KeyedUnarchiver::kOutOfRange, "'f'"},
        {"text for a double", withMembers({{"d", "1"}}), KeyedUnarchiver::kWrongKind, "'d'"},
        {"text for a bool", withMembers({{"b", "yes"}}), KeyedUnarchiver::kWrongKind, "'b'"},
        {"number for a string", withMembers({{"text", 5}}), KeyedUnarchiver::kWrongKind, "text"},
        {"string for data", withMembers({{"data", Uid{3}}}, {"bytes"}), KeyedUnarchiver::kWrongKind,
         "data"},
        {"malformed point", withMembers({{"point", Uid{3}}}, {"{1, x}"}),
         KeyedUnarchiver::kMalformed, "point"},
        {"string for an object", withMembers({{"child", Uid{3}}}, {"not an object"}),
         KeyedUnarchiver::kWrongKind, "object 3"},
        {"integer for an object", withMembers({{"child", 3}}), KeyedUnarchiver::kWrongKind,
         "child"},
        {"class entry for an object", withMembers({{"child", Uid{2}}}), KeyedUnarchiver::kWrongKind,
         "object 2"},
        {"array for an object",
         withMembers({{"child", Uid{3}}},
                     {object(4, {{"NS.objects", Arr{}}}), classInfo("NSArray")}),
         KeyedUnarchiver::kWrongKind, "object 3"},
        {"object for an array", withMembers({{"items", Uid{1}}}), KeyedUnarchiver::kWrongKind,
         "items"},
        {"object of another class",
         withMembers({{"child", Uid{3}}}, {object(4), classInfo("SXLabel")}),
         KeyedUnarchiver::kWrongKind, "SXLabel"},
        {"date in an array",
         withMembers({{"items", Uid{3}}},
                     {object(4, {{"NS.objects", Arr{Uid{5}}}}), classInfo("NSArray"), Date{1}}),
         KeyedUnarchiver::kWrongKind, "element 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFailure(c.archive, c.code, c.reason);
    }
    // The root of another class than asked for.
    Label label;
    Error error;
    // SXLabel is on the allow list, so the class check passes and the failure comes from the type
    // asked for.
    EXPECT_FALSE(
        KeyedUnarchiver::unarchive<Record>(KeyedArchiver::archivedData(label), kAllowed, &error));
    EXPECT_EQ(error.code, KeyedUnarchiver::kWrongKind);
}

TEST_F(KeyedArchiveTest, EveryTruncationFailsCleanly) {
    Label label;
    label.text = "label";
    auto child = std::make_shared<Record>();
    child->data = Bytes(40, 3);
    Record root;
    root.i64 = INT64_MIN;
    root.text = "text \xE2\x9C\x93";
    root.child = child;
    root.label = &label;
    root.items = {1, 2.5, "s", List{&label, nullptr}};
    const Bytes archive = KeyedArchiver::archivedData(root);
    // Shows that the whole archive is good, so that each failure below is due to the cut alone.
    ASSERT_TRUE(KeyedUnarchiver::unarchive<Record>(archive, kAllowed));

    // The lengths run from 0 to one byte short of the whole. A binary property list keeps its
    // trailer in the last 32 bytes, so even the longest cut damages it.
    for (size_t n = 0; n < archive.size(); ++n) {
        Error error;
        auto back =
            KeyedUnarchiver::unarchive<Record>(std::span(archive.data(), n), kAllowed, &error);
        EXPECT_FALSE(back) << n;
        EXPECT_EQ(error.domain, "KeyedUnarchiver") << n;
        // Stops at the first length that misbehaves, as one cause could otherwise fill the output
        // with a message for each length.
        if (back || error.domain.empty()) break;
    }
}

TEST_F(KeyedArchiveTest, LimitsAreEnforced) {
    // A chain of n records, each the child of the one before.
    auto chain = [](size_t n) {
        // The vector starts with n null pointers, filled by the next line. n must be at least 1,
        // since records[0] is archived as the root.
        std::vector<std::shared_ptr<Record>> records(n);
        for (auto& r : records) r = std::make_shared<Record>();
        for (size_t i = 0; i + 1 < n; ++i) records[i]->child = records[i + 1];
        return KeyedArchiver::archivedData(*records[0]);
    };
    // Arrays nested n deep inside one record.
    auto nestedArrays = [](size_t n) {
        List items;
        // Each pass wraps the list so far in a new one, starting from an empty list that counts
        // too. Six passes give seven arrays, which with the record around them make a depth of 8;
        // a seventh pass makes 9.
        for (size_t i = 0; i < n; ++i) items = List{std::move(items)};
        Record r;
        r.items = std::move(items);
        return KeyedArchiver::archivedData(r);
    };
    // One long string that many array elements refer to.
    auto repeatedText = [] {
        Record r;
        // Equal strings share one entry, so the archive stays small while its decoded form holds
        // 100 copies of 1000 bytes. A limit on the archive size would not catch that; the 50 000
        // bytes of maxDecodedBytes do.
        for (int i = 0; i < 100; ++i) r.items.push_back(std::string(1000, 'x'));
        return KeyedArchiver::archivedData(r);
    };
    ArchiveLimits depth8;
    depth8.maxDepth = 8;
    ArchiveLimits small;
    small.maxBytes = 100;
    ArchiveLimits few;
    // A chain of three needs at least six entries: "$null", three records, their class and the
    // text of a point.
    few.maxObjects = 5;
    ArchiveLimits budget;
    budget.maxDecodedBytes = 50'000;

    struct Case {
        const char* name;
        Bytes archive;
        ArchiveLimits limits;
        int64_t code;  // 0: decodes
    } cases[] = {
        {"default depth reached", chain(64), {}, 0},
        {"default depth passed", chain(65), {}, KeyedUnarchiver::kTooDeep},
        {"depth 8 reached", chain(8), depth8, 0},
        {"depth 8 passed", chain(9), depth8, KeyedUnarchiver::kTooDeep},
        {"arrays count as depth", nestedArrays(6), depth8, 0},
        {"arrays count as depth, passed", nestedArrays(7), depth8, KeyedUnarchiver::kTooDeep},
        {"size", chain(2), small, KeyedUnarchiver::kArchiveTooLarge},
        {"object count", chain(3), few, KeyedUnarchiver::kTooManyObjects},
        {"decoded size within budget", repeatedText(), {}, 0},
        {"decoded size over budget", repeatedText(), budget, KeyedUnarchiver::kDecodedTooLarge},
    };
    // Limits are tested in pairs, on the last value that passes and the first that fails, such as
    // chains of 64 and 65 for the default depth. Moving a limit by one breaks one of the two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.code == 0) {
            Error error;
            EXPECT_TRUE(KeyedUnarchiver::unarchive<Record>(c.archive, kAllowed, &error, c.limits))
                << error.failureReason();
        } else {
            expectFailure(c.archive, c.code, {}, c.limits);
        }
    }
}

// A decode under a shared budget takes what it holds from it (its tables,
// its values, what its classes build) and fails rather than take more than
// is free, whether the budget is small or other holders have the rest;
// either way it gives back all it took.
TEST_F(KeyedArchiveTest, ADecodeHoldsNoMoreThanTheSharedBudgetLetsIt) {
    Record r;
    // Letters repeat after 26, so the archive holds 26 different strings of 1000 bytes, while the
    // decoded array takes at least 100 000 bytes for its 100 elements.
    for (int i = 0; i < 100; ++i) r.items.push_back(std::string(1000, char('a' + i % 26)));
    const Bytes archive = KeyedArchiver::archivedData(r);
    std::vector<ArchiveClass> building = kAllowed;
    // Copied before the entry is replaced. Calling building[0].make from within the new function
    // would call itself without end.
    const auto plain = building[0].make;
    building[0].make = [plain](KeyedUnarchiver& c) -> std::shared_ptr<Archivable> {
        // Memory is asked for before it would be used, and null is returned when it is refused.
        // The decode must then report kOverMemoryBudget and not kObjectRefused, so the failed
        // request sets the error.
        if (!c.takeMemory(200'000, "a picture's pixels")) return nullptr;
        return plain(c);
    };

    // The figures follow from the sizes: 60 000 bytes is too little for 100 000 bytes of strings,
    // and 150 000 too little for the further 200 000. In the last case the budget is 1 048 576 but
    // others hold 988 576 of it, which again leaves 60 000.
    struct Case {
        const char* name;
        size_t budget;
        size_t heldByOthers;
        bool builds;   // the class takes 200 000 bytes more
        int64_t code;  // 0: decodes
    } cases[] = {
        {"room to spare", 1 << 20, 0, false, 0},
        {"room for its values and what it builds", 1 << 20, 0, true, 0},
        {"no room for its tables", 1000, 0, false, KeyedUnarchiver::kOverMemoryBudget},
        {"no room for its values", 60'000, 0, false, KeyedUnarchiver::kOverMemoryBudget},
        {"no room for what it builds", 150'000, 0, true, KeyedUnarchiver::kOverMemoryBudget},
        {"others hold the room it needs", 1 << 20, (1 << 20) - 60'000, false,
         KeyedUnarchiver::kOverMemoryBudget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBudget budget(c.budget);
        // Stands for other users of the same budget. Declared after the budget, it is destroyed
        // before it.
        MemoryBudget::Share others(&budget);
        ASSERT_TRUE(others.take(c.heldByOthers));
        ArchiveLimits limits;
        limits.budget = &budget;
        Error error;
        auto back = KeyedUnarchiver::unarchive<Record>(archive, c.builds ? building : kAllowed,
                                                       &error, limits);
        if (c.code == 0) {
            ASSERT_TRUE(back) << error.failureReason();
            EXPECT_EQ(back->decodedItems->size(), 100u);
        } else {
            EXPECT_FALSE(back);
            EXPECT_EQ(error.code, c.code) << error.failureReason();
        }
        // The decoded record is still alive here, so the share is given back when the decode ends
        // and not when its result goes away. On failure, too, only what the others hold may
        // remain.
        EXPECT_EQ(budget.held(), c.heldByOthers);
    }
}

TEST_F(KeyedArchiveTest, ClassesReportTheirOwnFailures) {
    Label label;
    Record root;
    root.label = &label;
    const Bytes archive = KeyedArchiver::archivedData(root);

    std::vector<ArchiveClass> reporting = kAllowed;
    reporting[1].make = [](KeyedUnarchiver& c) -> std::shared_ptr<Archivable> {
        // The error passes through with its own domain and code. Once it is set, further reads
        // give nothing, and the label returned below is dropped along with the rest.
        c.failWithError(Error("SXLabel", 3, "label text is bad"));
        EXPECT_FALSE(c.decodeString("text")) << "readers give nothing after a failure";
        return std::make_shared<Label>();
    };
    Error error;
    EXPECT_FALSE(KeyedUnarchiver::unarchive<Record>(archive, reporting, &error));
    EXPECT_EQ(error.domain, "SXLabel");
    EXPECT_EQ(error.code, 3);

    std::vector<ArchiveClass> refusing = kAllowed;
    // Returning null without naming an error is a refusal too, and the unarchiver supplies its own
    // code for it.
    refusing[1].make = [](KeyedUnarchiver&) { return std::shared_ptr<Archivable>(); };
    EXPECT_FALSE(KeyedUnarchiver::unarchive<Record>(archive, refusing, &error));
    EXPECT_EQ(error.code, KeyedUnarchiver::kObjectRefused);
}

// ---------------------------------------------------------------- the bytes
//
// The archiver writes the binary property list straight from its own tables.
// Its bytes must stay the ones that encoding the equivalent PropertyValue
// tree gives (and that stored notes and other platforms' readers know):
// same object order, same string sharing, same widths.

namespace bytes_fixture {

// Holds members of every kind, keys that need escaping, a key written twice
// and references to shared objects.
class Node : public Archivable {
public:
    std::string name;
    // Pointers the node does not own. The nodes they refer to must stay in place until the archive
    // is written.
    std::vector<const Archivable*> links;
    List items;
    // Empty for a plain SXNode. Otherwise its first element is the class name, so the name and the
    // chain cannot disagree.
    std::vector<std::string> chain;
    std::string archiveClassName() const override { return chain.empty() ? "SXNode" : chain[0]; }
    std::vector<std::string> archiveClassChain() const override {
        return chain.empty() ? Archivable::archiveClassChain() : chain;
    }
    void encodeWithCoder(KeyedArchiver& c) const override {
        // The recorded hash depends on these calls. Another key, value or order changes the bytes,
        // so new kinds of members are better tested in a class of their own.
        c.encodeString(name, "name");
        c.encodeInt32(-7, "i32");
        c.encodeInt64(int64_t{1} << 40, "$i64");
        c.encodeInt64(-300000, "negative");
        c.encodeFloat(1.5f, "f");
        c.encodeDouble(-2.25, "d");
        c.encodeBool(true, "b");
        c.encodeBool(false, "off");
        c.encodeString("h\xC3\xA9llo w\xC3\xB6rld \xE2\x9C\x93 \xF0\x9F\x98\x80", "unicode");
        // Keys and values can be the same string in a property list, so this shows whether the two
        // share one entry as they do in the tree encoder.
        c.encodeString("name", "echo");  // a value that is also a key
        c.encodeString("$null", "nullText");
        c.encodeData(Bytes{0, 1, 2, 255}, "data");
        // Counts up to 14 fit in the marker byte of a binary property list. Data of 40 bytes needs
        // the longer form with a separate count, which the 4 bytes above do not.
        c.encodeData(Bytes(40, 7), "longData");
        c.encodePoint({1.5, -2}, "point");
        c.encodePoint({0.1, 1e20}, "farPoint");
        c.encodeInt32(1, "twice");
        c.encodeString("second", "twice");  // the later one stays
        c.encodeObject(nullptr, "nil");
        for (size_t i = 0; i < links.size(); ++i)
            c.encodeObject(links[i], "link" + std::to_string(i));
        if (!items.empty()) c.encodeArray(items, "items");
        c.encodeArray({}, "empty");
    }
};

// The nodes are members and refer to one another by address once build() has run, so a filled
// Graph must not be copied or moved. That is why build() fills one in place.
struct Graph {
    Node root, child, leaf;
};

inline void build(Graph& g) {
    g.leaf.name = "leaf";
    g.leaf.chain = {"SXLeaf", "SXNode", "NSObject"};
    g.child.name = "child";
    g.child.links = {&g.leaf, &g.leaf};
    List points;
    for (int i = 0; i < 20; ++i) points.emplace_back(Point{i * 0.5, 100 - i * 1.25});
    // This is (0.5, 98.75), the same as the point for i = 1 in the loop above, so its text has to
    // be shared.
    points.emplace_back(Point{0.5, 100 - 1.25});  // the text of an earlier point
    g.child.items = {
        std::move(points), "name", "point", 16, int64_t{1} << 33, -1, 3.25, 0.1f, false};
    g.root.name = "root";
    // The child appears twice and the leaf is reached from the root and from the child, with a
    // null between them, so the order in which objects are first met matters.
    g.root.links = {&g.child, &g.leaf, nullptr, &g.child};
    List many;
    // i % 280 gives s0 to s279 and then s0 to s19 again. That makes 20 repeats to share and more
    // than 255 objects, so references need two bytes.
    for (int i = 0; i < 300; ++i) many.emplace_back("s" + std::to_string(i % 280));
    g.root.items = {
        nullptr,         &g.leaf, "name", Bytes{9, 9}, List{Point{-0.0, 3}, "x", List{}},
        std::move(many), &g.child};
}
}  // namespace bytes_fixture

uint64_t fnv1a(const Bytes& bytes) {
    // 64-bit FNV-1a: the byte is mixed in first and the product taken after, with unsigned
    // overflow wrapping as intended. Any change here invalidates the recorded hash.
    uint64_t h = 0xcbf29ce484222325u;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3u;
    return h;
}

// Decoding into a tree and encoding that tree again gives the bytes back
// only when they are laid out exactly as the tree encoder lays them out.
void expectTreeLayout(const Bytes& archive) {
    std::string why;
    auto tree = decodeBinaryPropertyList(archive, {}, &why);
    ASSERT_TRUE(tree) << why;
    const Bytes again = encodeBinaryPropertyList(*tree);
    // The sizes must match before the bytes are compared, because std::mismatch is given no end
    // for the archive and would run past a shorter one.
    ASSERT_EQ(again.size(), archive.size());
    const auto diff = std::mismatch(again.begin(), again.end(), archive.begin());
    EXPECT_TRUE(diff.first == again.end())
        << "first difference at byte " << (diff.first - again.begin());
}

TEST(KeyedArchiveBytes, AFixedGraphGivesTheBytesItAlwaysGave) {
    bytes_fixture::Graph g;
    bytes_fixture::build(g);
    const Bytes archive = KeyedArchiver::archivedData(g.root);
    // Recorded from the archiver that built the whole PropertyValue tree
    // first and encoded it with encodeBinaryPropertyList.
    EXPECT_EQ(archive.size(), 7215u);
    EXPECT_EQ(fnv1a(archive), 0x2cb7bb64bec496fdu);
    // The hash can only say that something changed. This comparison names the first byte that
    // differs, which helps to find the cause.
    expectTreeLayout(archive);
}

TEST(KeyedArchiveBytes, LargeArchivesKeepTheTreeLayoutWithWideReferences) {
    // Over 65,536 objects and bytes: references and offsets four bytes wide.
    std::vector<std::unique_ptr<bytes_fixture::Node>> nodes;
    EncodeItem::List all;
    for (int n = 0; n < 120; ++n) {
        // Each node has its own allocation, so the pointers kept in all and in the links of the
        // next node stay valid while the vector grows.
        auto node = std::make_unique<bytes_fixture::Node>();
        node->name = "node" + std::to_string(n % 7);
        EncodeItem::List points;
        // 120 nodes with 300 points give 36 000 different points. Each takes an entry for the
        // value and one for its text, so about 72 000 entries, more than two-byte references can
        // number.
        for (int i = 0; i < 300; ++i)
            points.emplace_back(Point{n * 3.0 + i * 0.7, 500.0 - i * 0.01});
        node->items = {std::move(points), n, n * 0.5};
        if (!nodes.empty()) node->links = {nodes.back().get()};
        // Taken before the next line moves the pointer out, after which node.get() would be null.
        all.emplace_back(static_cast<const Archivable*>(node.get()));
        nodes.push_back(std::move(node));
    }
    const Bytes archive = KeyedArchiver::archivedData(all);
    ASSERT_GT(archive.size(), size_t{1} << 16);
    expectTreeLayout(archive);
    // The trailer of a binary property list is 32 bytes long and its byte 7 holds the width of
    // object references, which puts it 25 bytes from the end.
    EXPECT_EQ(archive[archive.size() - 25], 4) << "references four bytes wide";
}

// The text of a point value is toString(Point), built without it.
TEST(KeyedArchiveBytes, PointTextsAreThoseOfToString) {
    const double inf = std::numeric_limits<double>::infinity();
    // Values where a separate number formatter would most likely part from toString(): negative
    // zero, exponents, the largest and smallest doubles, infinities and NaN.
    const std::vector<Point> points = {
        {0, -0.0},
        {1.5, -2},
        {0.1, 1e20},
        {123456789.125, -1e-7},
        {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()},
        {inf, -inf},
        {std::numeric_limits<double>::quiet_NaN(), 3},
    };
    for (const Point& p : points) {
        class One : public Archivable {
        public:
            // Hides the loop variable of the same name, so both calls below encode this member,
            // which has to be set before archiving.
            Point p;
            std::string archiveClassName() const override { return "SXOne"; }
            void encodeWithCoder(KeyedArchiver& c) const override {
                c.encodePoint(p, "point");
                // The same point goes out a second time as an array element, where it is wrapped
                // in a value entry. Both ways of writing its text are thus checked.
                c.encodeArray({p}, "list");
            }
        } one;
        one.p = p;
        auto tree = decodeBinaryPropertyList(KeyedArchiver::archivedData(one));
        ASSERT_TRUE(tree);
        const auto& objects = *tree->find("$objects")->asArray();
        // Compared as text, since NaN is not equal to itself and -0.0 equals 0, so comparing the
        // points would reject one and miss the other.
        const std::string want = toString(p);
        const auto& root = objects[1];
        EXPECT_EQ(*objects[root.find("point")->asUid()->value].asString(), want);
        const auto& list = objects[root.find("list")->asUid()->value];
        const auto& value = objects[(*list.find("NS.objects")->asArray())[0].asUid()->value];
        EXPECT_EQ(*objects[value.find("NS.pointval")->asUid()->value].asString(), want);
    }
}

TEST_F(KeyedArchiveTest, NilRootIsNullWithoutError) {
    Error error;
    // A nil root gives the same null result as a failed decode. A caller that needs to know which
    // it was must look at the domain of the error.
    EXPECT_FALSE(KeyedUnarchiver::unarchive<Record>(handBuilt({"$null"}, {{"root", Uid{0}}}),
                                                    kAllowed, &error));
    EXPECT_TRUE(error.domain.empty());
}

}  // namespace
