// The release feed's decoder, the address rule and the version order: what
// comes from outside is taken only whole and well-formed.

#include "platform/updater/UpdateFeed.h"

#include <gtest/gtest.h>

#include <string>

namespace sx {
namespace {

// Views the text's bytes without copying them, so text must outlive the call, as it does here. The
// reason for a refusal comes back through why.
std::optional<UpdateFeed> decode(const std::string& text, bool loopback, std::string* why) {
    return decodeUpdateFeed(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                            loopback, why);
}

// The one good feed. The refusal cases are made from it by changing a single value, so each has
// one thing wrong.
const std::string kGood =
    R"({"productID":"SXOMAC","version":"124","packageURL":"https://u.example/p.deb",)"
    R"("packageSize":1048576,"signatureURL":"https://u.example/p.deb.sig"})";

TEST(UpdateFeed, DecodesAWellFormedFeed) {
    std::string why;
    const auto feed = decode(kGood, false, &why);
    ASSERT_TRUE(feed) << why;
    EXPECT_EQ(feed->productID, "SXOMAC");
    EXPECT_EQ(feed->version, "124");
    EXPECT_EQ(feed->packageURL, "https://u.example/p.deb");
    EXPECT_EQ(feed->packageSize, 1048576u);
    EXPECT_EQ(feed->signatureURL, "https://u.example/p.deb.sig");
}

struct Refused {
    const char* name;
    std::string text;
    const char* reason;  // words of the reason given
};

// Replaces the raw JSON after a field's colon, up to the next comma or closing brace. The new
// value is put in as it stands: with("version", "124") yields the number 124, and text needs its
// own quotes. The field must be one that kGood has, and its old value must hold no comma or brace.
std::string with(const std::string& field, const std::string& value) {
    std::string text = kGood;
    const std::string key = "\"" + field + "\":";
    const size_t at = text.find(key) + key.size();
    const size_t end = text.find_first_of(",}", at);
    return text.replace(at, end - at, value);
}

// Each case must be refused for its own reason, not merely refused. The words looked for in the
// reason keep a case from passing because some other check caught it first.
TEST(UpdateFeed, RefusesWhatIsNotAWholeWellFormedFeed) {
    const Refused cases[] = {
        {"empty", "", "empty"},
        {"too long", std::string(kMaxUpdateFeedBytes + 1, ' '), "longer"},
        {"not JSON", "{\"productID\":", "not a JSON object"},
        {"an array", "[1,2]", "not a JSON object"},
        {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), "nests"},
        {"no version", R"({"productID":"SXOMAC"})", "no version"},
        {"version is a number", with("version", "124"), "version is not text"},
        {"version not digits", with("version", "\"1.2.4\""), "not digits"},
        {"version too long", with("version", "\"1234567890123456789\""), "too long"},
        {"product with a slash", with("productID", "\"../x\""), "not an identifier"},
        {"size as text", with("packageSize", "\"12\""), "packageSize"},
        {"size negative", with("packageSize", "-1"), "packageSize"},
        {"size fractional", with("packageSize", "1.5"), "packageSize"},
        {"size zero", with("packageSize", "0"), "packageSize is 0"},
        {"size too large", with("packageSize", std::to_string(kMaxUpdatePackageBytes + 1)),
         "above"},
        {"plain http package", with("packageURL", "\"http://u.example/p.deb\""), "not https"},
        {"loopback without leave", with("signatureURL", "\"http://127.0.0.1:80/s\""), "not https"},
    };
    // Loopback is off for every case, which is the only thing wrong with the last one: its address
    // has a host and port that the loopback rule would accept.
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(decode(c.text, false, &why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

TEST(UpdateFeed, AllowsHttpsAndLoopbackOnlyWhenLetTo) {
    struct Case {
        const char* url;
        bool strict;    // allowed with loopback refused
        bool loopback;  // allowed with loopback allowed
    } const cases[] = {
        {"https://updates.example/feed.json", true, true},
        {"https://updates.example:8443/feed.json?x=1", true, true},
        {"http://127.0.0.1:8080/feed.json", false, true},
        {"http://127.0.0.1/feed.json", false, false},
        {"http://127.0.0.1:0/feed.json", false, false},
        {"http://127.0.0.1:80800/feed.json", false, false},
        {"http://127.0.0.1:80@evil.example/", false, false},
        {"http://localhost:8080/feed.json", false, false},
        {"http://updates.example/feed.json", false, false},
        {"ftp://updates.example/feed.json", false, false},
        {"file:///etc/passwd", false, false},
        {"HTTPS://updates.example/", false, false},
        {"https://", false, false},
        {"https://user@updates.example/", false, false},
        {"https://updates.example/a b", false, false},
        {"https://updates.example/\n", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isAllowedUpdateURL(c.url, false), c.strict) << c.url;
        EXPECT_EQ(isAllowedUpdateURL(c.url, true), c.loopback) << c.url;
    }
    // The prefix is 18 characters, so this address is over the limit by 18 and has no other flaw.
    EXPECT_FALSE(
        isAllowedUpdateURL("https://u.example/" + std::string(kMaxUpdateURLLength, 'a'), false));
    // The query and fragment are cut off, since a query can carry a token that must not reach the
    // log.
    EXPECT_EQ(updateURLForLog("https://u.example/feed.json?token=secret#x"),
              "https://u.example/feed.json");
}

// Comparing as text would put "1000" before "999". Leading zeros carry no weight, so "0124" equals
// "124" and is not newer. An empty or non-digit version on either side is never newer, which means
// no update. The last case has 18 digits; the decoder's cases above refuse 19.
TEST(UpdateFeed, ComparesVersionDigitsAsNumbers) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    } const cases[] = {
        {"124", "123", true},
        {"123", "123", false},
        {"122", "123", false},
        {"1000", "999", true},
        {"0124", "124", false},
        {"124", "0123", true},
        {"2103", "2103", false},
        {"", "1", false},
        {"12a", "1", false},
        {"1", "", false},
        {"999999999999999999", "1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNewerVersion(c.candidate, c.current), c.newer)
            << c.candidate << " against " << c.current;
}

}  // namespace
}  // namespace sx
