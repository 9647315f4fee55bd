/*
 * Tests how errors are built, nested, searched and described. The factories store a line number, a
 * reason and an optional inner object in an error's userInfo, and the find functions walk through
 * those inner errors to the first one whose domain and code match. The results feed alertMessage
 * for users and the description functions for logs. The last test maps curl and Qt socket failures
 * to the same URL error codes that the network search recognises.
 */
#include "app/foundation/Extension/Error+Network.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/PropertyValue.h"

namespace sx {
namespace {

TEST(ErrorFactory, UserInfoHoldsLineAsTextReasonAndOnlyAGivenObject) {
    const Error bare = errorWithDomain("SXRoomAPI", 7, 42);
    EXPECT_EQ(bare.domain, "SXRoomAPI");
    EXPECT_EQ(bare.code, 7);
    // Line and reason are the two entries; the object's key is left out when no object is given.
    ASSERT_EQ(bare.userInfo.size(), 2u);
    // The line is decimal text, not a number.
    EXPECT_EQ(bare.stringValue(kErrorCustomKeyLineNumber), "42");
    // The reason is present even when none was given.
    ASSERT_TRUE(bare.userInfo.count(Error::kLocalizedFailureReasonKey));
    EXPECT_EQ(bare.failureReason(), "");

    const Error nested = errorWithDomain("SXRoomAPI", 8, 43, "no room", bare);
    ASSERT_EQ(nested.userInfo.size(), 3u);
    EXPECT_EQ(nested.failureReason(), "no room");
    // The pointer form of any_cast gives null for another type instead of throwing. The inner
    // error is stored as an Error value, with its own code intact.
    const auto* object = std::any_cast<Error>(&nested.userInfo.at(kErrorCustomKeyObject));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->code, 7);
}

TEST(ErrorFactory, MakeErrorFillsTheSlotUnlessTheCheckFindsOne) {
    // With no slot to write to, the call reports false.
    EXPECT_FALSE(makeError(nullptr, "D", 1, 1, {}, false, false, "x"));

    std::optional<Error> slot;
    // The first flag makes the call respect an error that is already there. The slot is still
    // empty here, so it is filled, and the reason is formatted in printf style.
    EXPECT_TRUE(makeError(&slot, "SXClient", 3, 12, {}, true, true, "%d of %s", 2, "three"));
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->failureReason(), "2 of three");
    EXPECT_EQ(slot->stringValue(kErrorCustomKeyLineNumber), "12");

    // With the same flag set and the slot taken, the first error survives and the result is false.
    EXPECT_FALSE(makeError(&slot, "Other", 9, 1, {}, true, false, "later"));
    EXPECT_EQ(slot->domain, "SXClient");

    // With the flag off, the older error is replaced.
    EXPECT_TRUE(makeError(&slot, "Other", 9, 1, {}, false, false, "later"));
    EXPECT_EQ(slot->domain, "Other");
}

TEST(ErrorFactory, AlertMessagePrefersReasonThenDescription) {
    Error withBoth = errorWithDomain("D", 1, 1, "the reason");
    withBoth.userInfo[Error::kLocalizedDescriptionKey] = std::string("the description");
    EXPECT_EQ(alertMessage(withBoth), "the reason");

    // The factory stores an empty reason, which must not hide the description.
    Error descriptionOnly = errorWithDomain("D", 1, 1);
    descriptionOnly.userInfo[Error::kLocalizedDescriptionKey] = std::string("the description");
    EXPECT_EQ(alertMessage(descriptionOnly), "the description");

    // Neither given: never empty.
    const Error plain("SXNoteService", 5);
    EXPECT_FALSE(alertMessage(plain).empty());
    // An error built directly has no userInfo to draw on, so the message falls back on a text that
    // names the domain.
    EXPECT_NE(alertMessage(plain).find("SXNoteService"), std::string::npos);
}

TEST(ErrorFactory, NetworkFailuresAreFoundThroughNestedErrors) {
    // An inner error may be held as a value or through a shared pointer, and the search has to
    // open both at any depth shown here. Codes count only together with their domain: -1200 is a
    // network failure in the URL domain but not in the CFNetwork domain.
    struct Case {
        const char* name;
        Error error;
        bool found;
    };
    const Error offline(kURLErrorDomain, kURLErrorNotConnectedToInternet, "offline");
    const Case cases[] = {
        {"direct", Error(kURLErrorDomain, kURLErrorTimedOut), true},
        {"nested object", errorWithDomain("SXRoomAPI", 2, 10, "failed", offline), true},
        {"twice nested as pointer",
         errorWithDomain("SXRoomClient", 1, 11, "outer",
                         std::make_shared<Error>(errorWithDomain("SXRoomAPI", 2, 10, "", offline))),
         true},
        {"TLS in URL domain", Error(kURLErrorDomain, kURLErrorSecureConnectionFailed), true},
        {"TLS in CFNetwork domain", Error(kCFNetworkErrorDomain, -1200), false},
        {"CFNetwork lost", Error(kCFNetworkErrorDomain, -1005), true},
        {"HTTP layer timeout", Error(kHTTPStatusErrorDomain, -1001), true},
        {"other code", Error(kURLErrorDomain, -1011), false},
        {"other domain", Error("SXRoomAPI", -1009), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Error* found = findNetworkError(c.error);
        EXPECT_EQ(found != nullptr, c.found);
    }
    // Kept in a variable because the search returns a plain pointer that owns nothing, so the
    // error it searched has to outlive the result.
    const Error outer = errorWithDomain("SXRoomAPI", 2, 10, "failed", offline);
    const Error* found = findNetworkError(outer);
    ASSERT_NE(found, nullptr);
    // The match is the inner error, whose reason is "offline", not the wrapper with "failed".
    EXPECT_EQ(found->failureReason(), "offline");
}

TEST(ErrorFactory, ConditionSearchTakesTheReceiverFirstAndStorageConditions) {
    // A condition maps a domain to its accepted codes. Both levels match in the first check and
    // the outer one wins, returned by its own address and not as a copy.
    Error outer = errorWithDomain("A", 1, 1, "outer", Error("B", 2));
    EXPECT_EQ(findErrorWithConditionDict(outer, {{"A", {1}}, {"B", {2}}}), &outer);
    EXPECT_EQ(findErrorWithConditionDict(outer, {{"B", {2}}})->domain, "B");
    EXPECT_EQ(findErrorWithConditionDict(outer, {{"B", {3}}}), nullptr);
    // No conditions match nothing, as opposed to everything.
    EXPECT_EQ(findErrorWithConditionDict(Error("A", 1), {}), nullptr);

    EXPECT_NE(findStorageError(errorWithDomain("X", 1, 1, "", Error(kStoreErrorDomain, 8001))),
              nullptr);
    EXPECT_NE(findStorageError(Error(kDatabaseErrorDomain, 13)), nullptr);
    // The code 8001 is accepted in the store's domain above but not in the database's domain.
    EXPECT_EQ(findStorageError(Error(kDatabaseErrorDomain, 8001)), nullptr);
}

TEST(ErrorFactory, DescriptionsShowTheBodyAndRenameTheFactoryKeys) {
    Error http(kHTTPStatusErrorDomain, 404);
    const std::string body = "{\"message\":\"no room\"}";
    // The body must be stored as Bytes under "data". For the HTTP status domain it is then printed
    // as text between quotes, with its inner quotes left unescaped.
    http.userInfo["data"] = Bytes(body.begin(), body.end());
    EXPECT_EQ(httpStatusDescription(http), "Error Domain=" + std::string(kHTTPStatusErrorDomain) +
                                               " Code=404 UserInfo=\"{\"message\":\"no room\"}\"");
    // Another domain with the same entry is described as usual.
    Error other("Other", 404);
    other.userInfo["data"] = Bytes(body.begin(), body.end());
    EXPECT_EQ(httpStatusDescription(other).find("UserInfo=\"{"), std::string::npos);

    // An error without userInfo shows an empty pair of quotes for the reason and has no UserInfo
    // part.
    EXPECT_EQ(detailDescription(Error("D", 3)), "{Error Domain=D Code=3 \"\"}");

    Error detailed = errorWithDomain("SXRoomAPI", 5, 77, "failed", Error("Inner", 1));
    detailed.userInfo["response"] = http;
    const std::string text = detailDescription(detailed);
    // A reverse search limited to position 0 is a test for "starts with".
    EXPECT_EQ(text.rfind("{Error Domain=SXRoomAPI Code=5 \"failed\" UserInfo={", 0), 0u) << text;
    EXPECT_NE(text.find("Line=77"), std::string::npos) << text;
    EXPECT_NE(text.find("Reason=failed"), std::string::npos) << text;
    EXPECT_NE(text.find("SubError=Error Domain=Inner Code=1"), std::string::npos) << text;
    // An HTTP error held as an entry is written in its own body-showing form, so the server's
    // answer stays readable in the outer text.
    EXPECT_NE(text.find("response=" + httpStatusDescription(http)), std::string::npos) << text;
    // One brace closes UserInfo, the other the whole description.
    EXPECT_EQ(text.substr(text.size() - 2), "}}");
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(ErrorFactory, TransferFailuresMapToTheNetworkConditions) {
    // The last column says whether findNetworkError must recognise the mapped code. A malformed
    // URL, a cancelled transfer and a failed write get codes too, but do not count as network
    // trouble.
    struct Case {
        CURLcode curl;
        int64_t code;
        bool network;
    };
    const Case cases[] = {
        {CURLE_OPERATION_TIMEDOUT, -1001, true}, {CURLE_COULDNT_CONNECT, -1004, true},
        {CURLE_RECV_ERROR, -1005, true},         {CURLE_SEND_ERROR, -1005, true},
        {CURLE_GOT_NOTHING, -1005, true},        {CURLE_COULDNT_RESOLVE_HOST, -1009, true},
        {CURLE_SSL_CONNECT_ERROR, -1200, true},  {CURLE_PEER_FAILED_VERIFICATION, -1202, true},
        {CURLE_URL_MALFORMAT, -1000, false},     {CURLE_ABORTED_BY_CALLBACK, -999, false},
        {CURLE_WRITE_ERROR, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(curl_easy_strerror(c.curl));
        const Error e = networkErrorFromCurl(c.curl);
        EXPECT_EQ(e.domain, kURLErrorDomain);
        EXPECT_EQ(e.code, c.code);
        // A message for the user exists even when no text was passed in.
        EXPECT_FALSE(alertMessage(e).empty());
        EXPECT_EQ(findNetworkError(e) != nullptr, c.network);
    }
    EXPECT_EQ(networkErrorFromCurl(CURLE_COULDNT_CONNECT, "refused").failureReason(), "refused");

    // Socket failures share the codes of the matching curl failures, so a refused connection is
    // -1004 from either source, and an unknown one falls back to -1.
    EXPECT_EQ(urlErrorCodeFromSocketError(QAbstractSocket::RemoteHostClosedError), -1005);
    EXPECT_EQ(urlErrorCodeFromSocketError(QAbstractSocket::ConnectionRefusedError), -1004);
    EXPECT_EQ(urlErrorCodeFromSocketError(QAbstractSocket::HostNotFoundError), -1009);
    EXPECT_EQ(urlErrorCodeFromSocketError(QAbstractSocket::SocketTimeoutError), -1001);
    EXPECT_EQ(urlErrorCodeFromSocketError(QAbstractSocket::SslHandshakeFailedError), -1200);
    EXPECT_EQ(urlErrorCodeFromSocketError(QAbstractSocket::UnknownSocketError), -1);
}

}  // namespace
}  // namespace sx
