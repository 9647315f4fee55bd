#pragma once
// The user's texts for failed cloud-board calls. The receiver is an error of
// the request controller, which nests the REST client's error under
// kErrorCustomKeyObject; the server's reply text sits in that nested
// error's recovery suggestion and the failed address under its failing-URL
// key.
//
// Rules: every function answers for any error (a plain one included);
// statusCode is kNoStatus whenever the reply text is not a JSON object with a
// whole number "ErrorStatus". The texts come from the string table.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Error.h"

namespace sx {

// The nested error, when the receiver holds one.
const Error* nestedError(const Error& error);
// The failed request's address (without query), empty when none.
std::string apiURL(const Error& error);
// The server's "ErrorStatus"; VXRestClient::kNoStatus when there is none.
int64_t statusCode(const Error& error);
// The endpoint's API code for an address; the Leave path gives -11 with
// `inviter`. 0 for every other address.
int64_t errorCodeForURLString(const std::string& url, bool inviter = false);
// "MLS_UnknowNetworkError" and "(<statusCode>)".
std::string networkErrorMessage(const Error& error);
// "MLS_UnknowErrorPlzContactClientService" filled with the API code, and
// "(<statusCode>)".
std::string commonErrorMessageForInviter(const Error& error, bool inviter);
// The program's own sentence for a failure on the way to the server (not
// found, no answer in time, refused, an untrusted certificate, ...), found
// anywhere in the error's nesting; none when the server answered or the
// failure is not of the way there. The transfer library's own text stays
// in the log.
std::optional<std::string> transportFailureMessage(const Error& error);
// The text a window shows for the failure.
std::string errorMessageForInviter(const Error& error, bool inviter);
std::string errorMessage(const Error& error);

}  // namespace sx
