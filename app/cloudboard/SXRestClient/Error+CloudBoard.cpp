/*
 * Turns the error of a failed cloud-board call into the text shown to the user. The nested error
 * supplies both the server's reply, from which the status is read, and the failed address, from
 * which the endpoint is recognised. errorMessageForInviter ties these together: without a status
 * it looks for a transport failure, and with one it tries a network error, then a sentence for the
 * endpoint, then the general text with API code and status.
 */
#include "app/cloudboard/SXRestClient/Error+CloudBoard.h"

#include <nlohmann/json.hpp>

#include <memory>

#include "app/cloudboard/SXRestClient/SXRestClient.h"
#include "app/foundation/Extension/Error+Scribbix.h"
#include "app/foundation/Extension/String+Additions.h"

namespace sx {

namespace {

// The server's reply object, when the nested error's text holds one.
std::optional<nlohmann::json> replyObject(const Error& error) {
    const Error* nested = nestedError(error);
    if (!nested) return std::nullopt;
    const std::string text = nested->stringValue(VXRestClient::kRecoverySuggestionKey);
    // The size is checked before parsing, so an oversized reply costs no parsing work and counts
    // as no reply object.
    if (text.empty() || text.size() > VXRestObject::kMaxReplyBytes) return std::nullopt;
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next line rejects together with arrays and bare values.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

std::string withStatus(std::string text, int64_t status) {
    return text + "(" + std::to_string(status) + ")";
}

}  // namespace

// Accepts the nested error stored by value or through an ErrorPtr; any_cast on a pointer gives
// null for another type instead of throwing. The result points into data held by the given error,
// so it must not be kept beyond it.
const Error* nestedError(const Error& error) {
    auto it = error.userInfo.find(kErrorCustomKeyObject);
    if (it == error.userInfo.end()) return nullptr;
    if (auto e = std::any_cast<Error>(&it->second)) return e;
    if (auto p = std::any_cast<ErrorPtr>(&it->second)) return p->get();
    return nullptr;
}

std::string apiURL(const Error& error) {
    const Error* nested = nestedError(error);
    return nested ? nested->stringValue(VXRestClient::kFailingURLKey) : std::string();
}

int64_t statusCode(const Error& error) {
    auto reply = replyObject(error);
    if (!reply) return VXRestClient::kNoStatus;
    auto it = reply->find("ErrorStatus");
    // Only a JSON integer counts: {"ErrorStatus": 404} gives 404, while "404" in quotes or 404.0
    // gives kNoStatus.
    if (it == reply->end() || !it->is_number_integer()) return VXRestClient::kNoStatus;
    return it->get<int64_t>();
}

int64_t errorCodeForURLString(const std::string& url, bool inviter) {
    namespace p = cloudboard_paths;
    const std::pair<const char*, int64_t> table[] = {
        {p::kGetVersion, kCloudBoardApiGetVersion},
        {p::kCreate, kCloudBoardApiCreate},
        {p::kGetLoginToken, kCloudBoardApiGetLoginToken},
        {p::kGetPassword, kCloudBoardApiGetPassword},
        {p::kSetPassword, kCloudBoardApiSetPassword},
        {p::kEnter, kCloudBoardApiEnter},
        {p::kVertify, kCloudBoardApiVertify},
        {p::kJoin, kCloudBoardApiJoin},
        {p::kLeave, inviter ? kCloudBoardApiLeaveInviter : kCloudBoardApiLeave},
        {p::kInsertPhoto, kCloudBoardApiInsertPhoto},
        {p::kUpdateConnectID, kCloudBoardApiUpdateConnectID},
    };
    // A path may stand anywhere in the address and the first row that matches wins, so a path that
    // contains another row's path must come before it.
    for (const auto& [path, code] : table)
        if (url.find(path) != std::string::npos) return code;
    return kCloudBoardApiNone;
}

std::string networkErrorMessage(const Error& error) {
    return withStatus(localized("MLS_UnknowNetworkError"), statusCode(error));
}

// For a Join address with status 500, the code of kCloudBoardApiJoin fills the sentence and
// "(500)" follows it. An address that is not in the table puts kCloudBoardApiNone there instead.
std::string commonErrorMessageForInviter(const Error& error, bool inviter) {
    const std::string code = std::to_string(errorCodeForURLString(apiURL(error), inviter));
    return withStatus(
        stringWithArguments(localized("MLS_UnknowErrorPlzContactClientService"), {code}),
        statusCode(error));
}

std::optional<std::string> transportFailureMessage(const Error& error) {
    static const std::pair<int64_t, const char*> sentences[] = {
        {kURLErrorNotConnectedToInternet, "MLS_CloudBoardServerNotFound"},
        {kURLErrorTimedOut, "MLS_CloudBoardServerNoAnswer"},
        {kURLErrorCannotConnectToHost, "MLS_CloudBoardServerRefused"},
        {kURLErrorServerCertificateUntrusted, "MLS_CloudBoardServerNotTrusted"},
        {kURLErrorSecureConnectionFailed, "MLS_CloudBoardServerNotSecure"},
        {kURLErrorNetworkConnectionLost, "MLS_CloudBoardServerConnectionLost"},
        {kURLErrorUnsupportedURL, "MLS_CloudBoardServerAddressRefused"},
    };
    // Built once, from the same table that is searched below, so a new row is both looked for and
    // given its sentence.
    static const ErrorConditions conditions = [] {
        ErrorConditions c;
        for (const auto& [code, key] : sentences) c[kURLErrorDomain].push_back(code);
        return c;
    }();
    const Error* failure = findErrorWithConditionDict(error, conditions);
    if (!failure) return std::nullopt;
    for (const auto& [code, key] : sentences)
        if (failure->code == code) return localized(key);
    return std::nullopt;
}

std::string errorMessageForInviter(const Error& error, bool inviter) {
    const int64_t status = statusCode(error);
    // No status means that no usable server reply was found, so the cause is sought on the way to
    // the server before the error's own alert text is used.
    if (status == VXRestClient::kNoStatus) {
        if (auto sentence = transportFailureMessage(error)) return *sentence;
        return alertMessage(error);
    }
    const Error* nested = nestedError(error);
    // This comes before the endpoint sentences: a nested network error gets the network text even
    // when the address is that of Join or Vertify.
    if (nested && findNetworkError(*nested)) return networkErrorMessage(error);

    namespace p = cloudboard_paths;
    const std::string url = apiURL(error);
    auto contains = [&url](const char* path) { return url.find(path) != std::string::npos; };
    std::string text;
    // The same status reads differently by endpoint: 401 means a wrong password only for Join, and
    // 404 an unknown room only for GetLoginToken and Vertify. A status without a sentence, such as
    // 500 on Join, leaves the text empty for the general message below.
    if (contains(p::kJoin)) {
        if (status == 403) text = localized("MLS_FullMeeting");
        if (status == 401) text = localized("MLS_PasswordNotCorrectAndPlzEnterAgain");
    } else if (contains(p::kGetLoginToken)) {
        if (status == 404) text = localized("MLS_CloudBoardIDIsntExistPlzCheckYourInput");
    } else if (contains(p::kVertify)) {
        if (status == 404) text = localized("MLS_CloudBoardIDIsntExistPlzCheckYourInput");
        if (status == 403) text = localized("MLS_FullMeeting");
    } else if (contains(p::kInsertPhoto)) {
        // A failed photo upload has one sentence for every status, with the number filled in.
        text = stringWithArguments(localized("MLS_ImageFailtoUploadPlzCheckNetwork"),
                                   {std::to_string(status)});
    }
    if (text.empty()) text = commonErrorMessageForInviter(error, inviter);
    if (text.empty()) text = alertMessage(error);
    return text;
}

std::string errorMessage(const Error& error) {
    return errorMessageForInviter(error, false);
}

}  // namespace sx
