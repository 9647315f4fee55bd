// Value objects and the JSON rule: keys are field names both ways, replies
// are checked before anything is taken, bodies lose their nulls, and no
// description shows a secret.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/cloudboard/SXRestClient/SXRestValueObjects.h"
#include "app/cloudboard/VXRestClient/VXRestClient.h"

namespace sx {
namespace {

using Json = nlohmann::ordered_json;

// The comparison is on the exact text, so both the key order and the way unset fields are written
// count. An unset text such as accountName goes out as null and an unset flag as false. Nulls are
// not removed here; dictionaryRemovingNulls does that as a step of its own.
TEST(RestObject, RequestsWriteTheirFieldNamesInOrderWithAbsentTextsAsNull) {
    SXEnterRoomVo enter;
    enter.roomID = "R1";
    enter.isAudioOn = true;
    EXPECT_EQ(enter.jsonString(),
              R"({"roomID":"R1","isNeedPW":false,"accountName":null,"isVideoOn":false,)"
              R"("isAudioOn":true,"accountID":null})");
    SXInsertPhotoVo photo;
    photo.roomID = "R";
    photo.accountID = "A";
    photo.imageBase64 = "data:image/jpeg;base64,AA==";
    EXPECT_EQ(photo.jsonString(),
              R"({"roomID":"R","accountID":"A","imageBase64":"data:image/jpeg;base64,AA=="})");
}

TEST(RestObject, RepliesTakeTheirKeysIgnoreOthersAndKeepWhatIsMissing) {
    SXJoinRoomInfo join;
    Error error;
    // The reply holds a key the object does not know, with an array as its value, and that must
    // not make it fail.
    ASSERT_TRUE(join.setJsonString(
        R"({"roomID":"R9","token":"t","roomURL":"https://x/r","extra":[1,2],"accountID":null})",
        &error));
    EXPECT_EQ(join.roomID, "R9");
    EXPECT_EQ(join.token, "t");
    EXPECT_EQ(join.roomURL, "https://x/r");
    EXPECT_FALSE(join.accountID.has_value());
    // The four are roomID, token, roomURL and accountID: the null one is counted and the unknown
    // key "extra" is not.
    EXPECT_EQ(join.mappedKeyCount(), 4);

    SXVerifyRoomInfo verify;
    ASSERT_TRUE(verify.setJsonString(R"({"isNeedPW":true,"other":"x"})"));
    EXPECT_TRUE(verify.isNeedPW);
}

TEST(RestObject, RepliesAreCheckedBeforeAnythingIsTaken) {
    struct Case {
        const char* name;
        std::string json;
        int64_t code;
    };
    // An empty text has a code of its own; the other rows share one. In the two wrong-type rows
    // roomID is valid and stands before the bad roomURL, so an object that took fields while still
    // checking would end with "R2" instead of "kept".
    const Case cases[] = {
        {"empty", "", kRestErrorParameterInvalidity},
        {"not json", "<html>", kRestErrorOperationFailed},
        {"array", "[1]", kRestErrorOperationFailed},
        {"text of wrong type", R"({"roomID":"R2","roomURL":5})", kRestErrorOperationFailed},
        {"text as array", R"({"roomID":"R2","roomURL":["u"]})", kRestErrorOperationFailed},
        {"too long", std::string(VXRestObject::kMaxReplyBytes + 1, ' '), kRestErrorOperationFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SXEnterRoomInfo info;
        info.roomID = "kept";
        Error error;
        EXPECT_FALSE(info.setJsonString(c.json, &error));
        // The domain names the class that refused the reply, which tells a caller which answer was
        // bad.
        EXPECT_EQ(error.domain, "SXEnterRoomInfo");
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(info.roomID, "kept") << "a refused reply changes nothing";
    }
}

TEST(RestObject, AFlagOfTheWrongTypeIsRefused) {
    SXVerifyRoomInfo verify;
    Error error;
    // The text "yes" is not converted to a flag; only the type decides.
    EXPECT_FALSE(verify.setJsonString(R"({"isNeedPW":"yes"})", &error));
    EXPECT_EQ(error.domain, "SXVerifyRoomInfo");
    EXPECT_EQ(error.code, kRestErrorOperationFailed);
}

TEST(RestObject, CopiesHoldEveryFieldAndOutliveTheOriginal) {
    auto original = std::make_unique<SXJoinRoomInfo>();
    original->roomID = "R";
    original->accountID = "A";
    original->token = "T";
    original->roomURL = "U";
    auto copy = original->copy();
    // The original goes before the copy is read, so a copy that merely pointed into it would show
    // up here.
    original.reset();
    // The cast checks that the copy has the concrete class of the original and is not cut down to
    // a base object.
    auto* join = dynamic_cast<SXJoinRoomInfo*>(copy.get());
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->roomID, "R");
    EXPECT_EQ(join->accountID, "A");
    EXPECT_EQ(join->token, "T");
    EXPECT_EQ(join->roomURL, "U");
}

TEST(RestObject, DescriptionsNeverShowASecret) {
    SXJoinRoomVo join;
    join.roomID = "R";
    join.password = "hunter2";
    SXSetPasswordVo set;
    set.roomID = "R";
    set.password = "hunter2";
    SXLoginToken login;
    login.accountID = "A";
    login.token = "tok-secret";
    SXJoinRoomInfo joined;
    joined.roomID = "R";
    joined.token = "tok-secret";
    SXInsertPhotoVo photo;
    // The picture is one long run of a single letter, so even a shortened excerpt of four letters
    // in the description is caught below.
    photo.imageBase64 = std::string(5000, 'Q');
    // The list type is spelled out because pointers to different classes in braces give the loop
    // no common type to deduce.
    for (const VXRestObject* o :
         std::initializer_list<const VXRestObject*>{&join, &set, &login, &joined, &photo}) {
        const std::string text = o->description();
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
        EXPECT_EQ(text.find("tok-secret"), std::string::npos) << text;
        EXPECT_EQ(text.find("QQQQ"), std::string::npos) << text;
        // Searching backwards from position 0 can only match at the very start, so this asks
        // whether the text begins with the class name and a brace.
        EXPECT_EQ(text.rfind(o->className() + "{", 0), 0u) << text;
    }
    // Harmless fields stay readable, so leaving the secrets out must not empty the description.
    EXPECT_NE(join.description().find("roomID:R"), std::string::npos);
}

// Each object is filled one field at a time to find the point where it becomes complete: creating
// needs only roomID, entering also needs roomURL, and joining needs the token on top of both.
TEST(RestObject, RepliesAreCompleteOnlyWithWhatTheirCallersGoOnWith) {
    SXCreateRoomInfo create;
    EXPECT_FALSE(create.isComplete());
    create.roomID = "R";
    EXPECT_TRUE(create.isComplete());
    SXEnterRoomInfo enter;
    enter.roomID = "R";
    EXPECT_FALSE(enter.isComplete()) << "no page address";
    enter.roomURL = "https://room";
    EXPECT_TRUE(enter.isComplete());
    SXJoinRoomInfo join;
    join.roomID = "R";
    join.roomURL = "https://room";
    EXPECT_FALSE(join.isComplete()) << "no token";
    join.token = "T";
    EXPECT_TRUE(join.isComplete());
}

TEST(RestObject, NullStrippingFollowsTheRule) {
    struct Case {
        const char* name;
        const char* in;
        const char* out;  // nullptr: nothing comes back
    };
    // Nulls are dropped one level into objects and arrays, but a container that would end up empty
    // keeps its old content: {"x":null,"y":1} becomes {"y":1}, while {"x":null} stays as it is.
    // The top level differs: {"a":null} becomes {}, and only an input that is empty or not an
    // object gives no result.
    const Case cases[] = {
        {"null member goes", R"({"roomID":null,"code":"c"})", R"({"code":"c"})"},
        {"object of nulls stays", R"({"a":{"x":null}})", R"({"a":{"x":null}})"},
        {"nested object cleaned", R"({"a":{"x":null,"y":1}})", R"({"a":{"y":1}})"},
        {"array keeps the text", R"({"a":[null,"t",{}]})", R"({"a":["t"]})"},
        {"array of a null stays", R"({"a":[null]})", R"({"a":[null]})"},
        {"inner arrays untouched", R"({"a":[[null]]})", R"({"a":[[null]]})"},
        {"all null", R"({"a":null})", "{}"},
        {"empty", "{}", nullptr},
        {"not an object", "[1]", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cleaned = VXRestClient::dictionaryRemovingNulls(Json::parse(c.in));
        if (!c.out) {
            EXPECT_FALSE(cleaned.has_value());
            continue;
        }
        ASSERT_TRUE(cleaned.has_value());
        EXPECT_EQ(cleaned->dump(), c.out);
    }
}

TEST(RestObject, DeviceAddressTextKeepsSortedIPv4WithoutLoopback) {
    // With nothing but loopback and IPv6 texts left, the answer is a placeholder and not an empty
    // text.
    EXPECT_EQ(VXRestClient::ipAddressFromTexts({"127.0.0.1", "::1", "fe80::1"}), "?.?.?.?");
    EXPECT_EQ(VXRestClient::ipAddressFromTexts({"192.168.1.5", "127.0.0.1", "10.0.0.2", "::1"}),
              "10.0.0.2    192.168.1.5");
}

}  // namespace
}  // namespace sx
