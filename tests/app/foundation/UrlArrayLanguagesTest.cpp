/*
 * Runs the path, list and language helpers over small tables of inputs. The path and list helpers
 * are called with plain values. The language helpers get a MapDefaults instead of the real user
 * defaults: they write their list under kAppleLanguagesKey, and the test reads it back through
 * languages(). A missing key and an empty list therefore stay distinct results.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/foundation/Extension/Array+Additions.h"
#include "app/foundation/Extension/Url+Additions.h"
#include "app/foundation/Extension/UserDefaults+PreferredLanguages.h"

using namespace sx;

// The extension starts at the last dot of the last path component. In "/r.d/noext" the one dot
// belongs to the folder, so ".mp4" is appended, and in "/r/.hidden" the leading dot starts no
// extension. A trailing slash is dropped before the name is changed.
TEST(Mp4FilePath, ReplacesOnlyTheFilesExtension) {
    struct Case {
        const char* path;
        const char* mp4;
    } cases[] = {
        {"/rec/2024-03-051407091230/2024-03-05.mov", "/rec/2024-03-051407091230/2024-03-05.mp4"},
        {"/a/mov.dir/x.mov", "/a/mov.dir/x.mp4"},
        {"/a/mov.dir/movie.mov", "/a/mov.dir/movie.mp4"},  // extension text inside the name
        {"/r/x.mov/x.mov", "/r/x.mov/x.mp4"},              // folder named like the file
        {"/r/archive.tar.gz", "/r/archive.tar.mp4"},
        {"/r/noext", "/r/noext.mp4"},
        {"/r.d/noext", "/r.d/noext.mp4"},
        {"/r/.hidden", "/r/.hidden.mp4"},
        {"/r/x.mov/", "/r/x.mp4"},
        {"/r/with space/é.mov", "/r/with space/é.mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mp4FilePath(QUrl::fromLocalFile(QString::fromUtf8(c.path))), c.mp4) << c.path;
    }
    // Percent escapes are decoded, so "%20" comes out as a space. An empty URL gives an empty path
    // and not a bare ".mp4".
    EXPECT_EQ(mp4FilePath(QUrl("file:///r/a%20b.mov")), "/r/a b.mp4");
    EXPECT_EQ(mp4FilePath(QUrl()), "");
}

TEST(IndexOfString, FirstEqualElement) {
    std::vector<std::string> list{"en", "zh-Hant", "en", "ja"};
    EXPECT_EQ(indexOfString(list, "en"), 0u);
    EXPECT_EQ(indexOfString(list, "ja"), 3u);
    // Matching respects case, and an empty list gives the same false result as a string that isn't
    // there.
    EXPECT_FALSE(indexOfString(list, "EN"));
    EXPECT_FALSE(indexOfString({}, "en"));
}

namespace {

class MapDefaults : public UserDefaultsAccess {
public:
    std::optional<PropertyValue> objectForKey(const std::string& key) const override {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void setObject(const std::string& key, const PropertyValue& value) override {
        values[key] = value;
    }
    void removeObjectForKey(const std::string& key) override { values.erase(key); }
    bool synchronize() override {
        // Counted so that a test can require exactly one synchronize per change.
        ++syncs;
        return true;
    }

    // Returns nullopt when the key is gone. The dereferences need an array of strings, so call
    // this after the code under test has replaced or removed any other kind of value.
    std::optional<std::vector<std::string>> languages() const {
        auto it = values.find(kAppleLanguagesKey);
        if (it == values.end()) return std::nullopt;
        std::vector<std::string> out;
        for (const auto& v : *it->second.asArray()) out.push_back(*v.asString());
        return out;
    }

    std::map<std::string, PropertyValue> values;
    int syncs = 0;
};

PropertyValue list(std::initializer_list<const char*> items) {
    PropertyValue::Array a;
    for (const char* i : items) a.emplace_back(i);
    return PropertyValue(std::move(a));
}

using Languages = std::vector<std::string>;

}  // namespace

TEST(AppLanguage, MovesTheCodeToTheFront) {
    struct Case {
        std::optional<PropertyValue> stored;
        const char* code;
        Languages result;
    } cases[] = {
        {list({"en", "fr", "ja"}), "ja", {"ja", "en", "fr"}},
        {list({"ja", "en", "ja"}), "ja", {"ja", "en"}},  // every copy moves
        {list({"en", "fr"}), "de", {"de"}},              // absent: the list is replaced
        {std::nullopt, "de", {"de"}},
        {PropertyValue("not a list"), "de", {"de"}},
    };
    for (const auto& c : cases) {
        MapDefaults defaults;
        // A nullopt case leaves the key absent, which must give the same one-entry list as a
        // stored value that isn't a list.
        if (c.stored) defaults.values[kAppleLanguagesKey] = *c.stored;
        setAppLanguage(defaults, c.code);
        EXPECT_EQ(defaults.languages(), c.result) << c.code;
        EXPECT_EQ(defaults.syncs, 1);
    }
}

TEST(AppLanguage, PreferredLanguagesPutTheDefaultSecond) {
    struct Case {
        Languages preferred;
        const char* code;
        std::optional<Languages> stored;
    } cases[] = {
        {{"de", "fr", "en", "ja"}, "en", Languages{"de", "en", "fr", "ja"}},
        {{"de", "en", "fr"}, "en", Languages{"de", "en", "fr"}},
        {{"en", "de", "fr"}, "en", Languages{"en", "de", "fr"}},  // first stays first
        {{"de", "fr", "ja"}, "en", Languages{"de", "fr", "ja"}},  // absent: stored unchanged
        {{"de", "fr"}, "en", std::nullopt},                       // two or fewer: nothing stored
        {{}, "en", std::nullopt},
    };
    for (const auto& c : cases) {
        MapDefaults defaults;
        // The old entry makes removal visible. With two or fewer preferred languages the expected
        // result is nullopt, so {"zz"} has to be erased and not just left alone.
        defaults.values[kAppleLanguagesKey] = list({"zz"});
        fixPrefferedLanguagesWithDefaultLanguage(defaults, c.code, c.preferred);
        EXPECT_EQ(defaults.languages(), c.stored) << c.preferred.size();
    }
}
