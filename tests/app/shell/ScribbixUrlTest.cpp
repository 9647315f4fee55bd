// The scribbix URL: which room a text asks for, and that a room is joined
// only after the user agreed in an alert naming it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/AppDelegate/CloudBoardRoomOpener.h"
#include "app/shell/AppDelegate/ScribbixUrl.h"
#include "app/shell/AppDelegate/ScribbixUrlHandler.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

// With roomId set, the log must stay silent and warning is not looked at, so those rows pass an
// empty string. Without it, warning is a part of the one line that has to be logged.
struct UrlCase {
    const char* name;
    std::string text;
    std::optional<std::string> roomId;
    const char* warning;  // what the log says when there is no room
};

class RoomIdFromUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(RoomIdFromUrl, TakesOnlyAStrictIdentifierAfterTheFirstPrefix) {
    const UrlCase& c = GetParam();
    // Made before the call, so that a line logged while the text is taken apart is caught.
    test::WarningCapture warnings;
    EXPECT_EQ(ScribbixUrl::roomIdFromUrl(c.text), c.roomId);
    if (c.roomId) {
        EXPECT_TRUE(warnings.lines().empty());
    } else {
        // Asserted, because the failure message on the next line reads lines()[0].
        ASSERT_EQ(warnings.lines().size(), 1u);
        EXPECT_TRUE(warnings.contains(c.warning)) << warnings.lines()[0];
    }
}

// 64 characters, the longest identifier taken. The TooLong row adds one more "z" to make 65, which
// is refused.
const std::string kMax(64, 'z');

// The encoded rows show that escapes are decoded before the identifier is checked: "ab%2Dcd"
// passes as "ab-cd", while "a%2Fb" becomes "a/b" and is refused for its slash. The third field of
// a row is the expected room, and the name becomes the end of the test's name, so it has to be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoomIdFromUrl,
    ::testing::Values(
        UrlCase{"Plain", R"(scribbix:{"roomId":"a1-B2_c3"})", "a1-B2_c3", ""},
        UrlCase{"PercentEncoded", "scribbix:%7B%22roomId%22%3A%22Room42%22%7D", "Room42", ""},
        UrlCase{"PercentEncodedIdentifier", "scribbix:{%22roomId%22:%22ab%2Dcd%22}", "ab-cd", ""},
        UrlCase{"PrefixInsideOtherText", R"(see scribbix:{"roomId":"x9","password":"p"} please)",
                "x9", ""},
        UrlCase{"LongestAllowed", R"(scribbix:{"roomId":")" + kMax + "\"}", kMax, ""},
        UrlCase{"FirstOfSeveral", R"(scribbix:{"roomId":"one"}scribbix:{"roomId":"two"})", "one",
                ""},
        // The first occurrence decides: a bad first one is not passed over
        // for a later one that looks better.
        UrlCase{"BadFirstOfSeveral", R"(scribbix:{"roomId":"o n e"}scribbix:{"roomId":"two"})",
                std::nullopt, "not 1 to 64"},
        UrlCase{"NoPrefix", "scribbix://join?room=abc", std::nullopt, "without a room"},
        UrlCase{"PrefixInOtherCase", R"(SCRIBBIX:{"roomId":"abc"})", std::nullopt,
                "without a room"},
        UrlCase{"PrefixCutShort", R"(scribbix:{"roomId":)", std::nullopt, "without a room"},
        UrlCase{"Unterminated", R"(scribbix:{"roomId":"abc)", std::nullopt, "no closing quote"},
        UrlCase{"Empty", R"(scribbix:{"roomId":""})", std::nullopt, "not 1 to 64"},
        UrlCase{"TooLong", R"(scribbix:{"roomId":")" + kMax + "z\"}", std::nullopt, "not 1 to 64"},
        UrlCase{"PathCharacters", R"(scribbix:{"roomId":"../../etc"})", std::nullopt,
                "not 1 to 64"},
        UrlCase{"EncodedSlash", "scribbix:{%22roomId%22:%22a%2Fb%22}", std::nullopt, "not 1 to 64"},
        UrlCase{"EncodedNewline", "scribbix:{%22roomId%22:%22ab%0Acd%22}", std::nullopt,
                "not 1 to 64"},
        UrlCase{"NonAscii", "scribbix:{\"roomId\":\"r\xC3\xA9union\"}", std::nullopt,
                "not 1 to 64"},
        // A "%" that starts no escape stays, and is no identifier character.
        UrlCase{"BrokenEscape", R"(scribbix:{"roomId":"ab%zz"})", std::nullopt, "not 1 to 64"}),
    [](const auto& info) { return std::string(info.param.name); });

// The two texts are refused for different reasons, the first for the space in its identifier and
// the second for its missing closing quote. Two logged lines show that both refusals were
// captured, so finding "secret" zero times means something.
TEST(ScribbixUrl, LogsNeitherTheUrlNorTheIdentifierItRefuses) {
    test::WarningCapture warnings;
    EXPECT_FALSE(ScribbixUrl::roomIdFromUrl(R"(scribbix:{"roomId":"secret token"})"));
    EXPECT_FALSE(ScribbixUrl::roomIdFromUrl(R"(scribbix:{"roomId":"secret)"));
    EXPECT_EQ(warnings.count("secret"), 0u);
    EXPECT_EQ(warnings.lines().size(), 2u);
}

// Records the rooms it is asked to open.
class RecordingOpener : public CloudBoardRoomOpener {
public:
    void requestOpenCloudBoardFlowWithRoomID(const std::string& roomId) override {
        opened.push_back(roomId);
    }
    // In the order of the calls and with repeats kept, so comparing the whole vector also catches
    // a room opened twice.
    std::vector<std::string> opened;
};

// The presenter is installed for the whole process: SetUp gives each test a fresh one with nothing
// shown yet, and TearDown takes it out again so that a later test does not meet it.
class ScribbixUrlHandling : public ::testing::Test {
protected:
    void SetUp() override {
        presenter = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(presenter);
    }
    void TearDown() override { AlertController::setPresenterForTesting(nullptr); }

    std::shared_ptr<ScriptedAlertPresenter> presenter;
    RecordingOpener opener;
    // Holds a plain pointer to opener, so opener must stay declared above it: members are built in
    // that order and destroyed in reverse.
    ScribbixUrlHandler handler{&opener};
};

TEST_F(ScribbixUrlHandling, AsksBeforeJoiningAndJoinsOnYes) {
    // The answer is scripted first, because handleURL asks and acts on the answer before it
    // returns.
    presenter->scriptKey(AlertKey::Return);
    EXPECT_TRUE(handler.handleURL("scribbix:%7B%22roomId%22%3A%22Room42%22%7D"));
    EXPECT_EQ(opener.opened, std::vector<std::string>{"Room42"});

    ASSERT_EQ(presenter->shown().size(), 1u);
    const AlertDescription& alert = presenter->shown()[0];
    EXPECT_EQ(alert.messageText, "Do you want to join the cloud board room Room42?");
    // Guards the reads of buttons[0] and buttons[1] below.
    ASSERT_EQ(alert.buttons.size(), 2u);
    EXPECT_EQ(alert.buttons[0].title, localized("MLS_JoinCloudBoardRoom"));
    EXPECT_EQ(alert.buttons[1].title, localized("MLS_Cancel"));
    EXPECT_EQ(alert.buttons[1].key, AlertKey::Escape);
}

// handleURL returns false here as it does for a bad URL. The one alert shown tells the two apart:
// the user was asked and said no.
TEST_F(ScribbixUrlHandling, JoinsNothingWhenTheUserDeclines) {
    presenter->scriptKey(AlertKey::Escape);
    EXPECT_FALSE(handler.handleURL(R"(scribbix:{"roomId":"Room42"})"));
    EXPECT_EQ(presenter->shown().size(), 1u);
    EXPECT_TRUE(opener.opened.empty());
}

// No answer is scripted, since the semicolon and spaces make the identifier invalid and the
// handler has to stop before any alert. The single warning comes from the refused identifier.
TEST_F(ScribbixUrlHandling, AsksNothingForAUrlWithoutARoom) {
    test::WarningCapture warnings;
    EXPECT_FALSE(handler.handleURL(R"(scribbix:{"roomId":"a;rm -rf"})"));
    EXPECT_TRUE(presenter->shown().empty());
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(warnings.lines().size(), 1u);
}

TEST_F(ScribbixUrlHandling, SaysSoWhenNoCloudBoardIsThere) {
    // Built without an opener, so agreeing leads nowhere: the result is false although the user
    // pressed Return.
    ScribbixUrlHandler alone;
    presenter->scriptKey(AlertKey::Return);
    test::WarningCapture warnings;
    EXPECT_FALSE(alone.handleURL(R"(scribbix:{"roomId":"Room42"})"));
    EXPECT_TRUE(warnings.contains("no cloud board to open room Room42"));
}

TEST_F(ScribbixUrlHandling, TakesEachUrlAmongTheArgumentsAndLogsTheRest) {
    presenter->scriptKey(AlertKey::Return);
    // A second Return is ready so that, if the "Scribbix:" argument were asked about too, it would
    // be accepted and "two" would show up in opened.
    presenter->scriptKey(AlertKey::Return);
    test::WarningCapture warnings;
    // The result counts links that led to a room, not arguments that look like links: two of the
    // four have the scheme, one yields a room. The other two account for both "no scribbix URL"
    // lines.
    EXPECT_EQ(handler.handleArguments({"--verbose", R"(scribbix:{"roomId":"one"})",
                                       R"(Scribbix:{"roomId":"two"})", "/tmp/file.png"}),
              1);
    // The second URL is ours by its scheme, but its prefix is not the one
    // the room is taken after.
    EXPECT_EQ(opener.opened, std::vector<std::string>{"one"});
    EXPECT_EQ(warnings.count("no scribbix URL"), 2u);
    EXPECT_EQ(warnings.count("without a room"), 1u);
}

}  // namespace
}  // namespace sx
