#pragma once
// One way of making errors, so that every error of the program carries the
// reporting class as its domain, a code, the source line and a readable
// reason; the text an alert shows for an error; and searches through nested
// errors (network and storage failures).
//
// A nested error sits in the user info as an sx::Error or an sx::ErrorPtr;
// the searches look through both.

#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace sx {

inline constexpr const char* kErrorCustomKeyLineNumber = "NSErrorCustom_Key_LineNumber";
inline constexpr const char* kErrorCustomKeyObject = "NSErrorCustom_Key_Object";

// Network failures of the transfer layer, with the codes below.
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kCFNetworkErrorDomain = "kCFErrorDomainCFNetwork";
// Errors of the web-request layer for an unacceptable HTTP status; the body
// of the answer goes under the user-info key "data" as Bytes.
inline constexpr const char* kHTTPStatusErrorDomain = "com.vantorix.Scribbix.error.http-status";
inline constexpr const char* kHTTPStatusErrorDataKey = "data";
// The two storage failures that findStorageError looks for.
inline constexpr const char* kDatabaseErrorDomain = "com.vantorix.Scribbix.error.database";
inline constexpr int64_t kDatabaseErrorFull = 13;
inline constexpr const char* kStoreErrorDomain = "com.vantorix.Scribbix.error.store";
inline constexpr int64_t kStoreErrorOutOfSpace = 8001;
// System errors passed through from the file wrappers: the code is errno.
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

enum URLErrorCode : int64_t {
    kURLErrorUnknown = -1,
    kURLErrorCancelled = -999,
    kURLErrorBadURL = -1000,
    kURLErrorTimedOut = -1001,
    kURLErrorUnsupportedURL = -1002,
    kURLErrorCannotConnectToHost = -1004,
    kURLErrorNetworkConnectionLost = -1005,
    kURLErrorHTTPTooManyRedirects = -1007,
    kURLErrorNotConnectedToInternet = -1009,
    kURLErrorBadServerResponse = -1011,
    kURLErrorDataLengthExceedsMaximum = -1103,
    kURLErrorSecureConnectionFailed = -1200,
    // The peer's certificate is not one this machine trusts.
    kURLErrorServerCertificateUntrusted = -1202,
};

// Domain to the codes that count; used by findErrorWithConditionDict.
using ErrorConditions = std::map<std::string, std::vector<int64_t>>;

// The user info of the factory: the line as decimal text, the reason (empty
// when none is given) and, only when `object` holds a value, the object.
std::map<std::string, std::any> dictionaryWithLocalizedFailureReason(std::string_view reason,
                                                                     uint64_t line,
                                                                     std::any object = {});

// A new error with that user info. Call as
//   errorWithDomain("SXRoomAPI", 3, __LINE__, "no room", underlying)
Error errorWithDomain(std::string domain, int64_t code, uint64_t line, std::string_view reason = {},
                      std::any object = {});

// Stores a new error, its reason made from the printf-style format, into
// *slot and gives true. Gives false and stores nothing without a slot, or
// when checkHasError is set and the slot already holds an error.
// throwWhenDebug has no effect.
bool makeError(std::optional<Error>* slot, std::string domain, int64_t code, uint64_t line,
               std::any object, bool checkHasError, bool throwWhenDebug, const char* format, ...)
    __attribute__((format(printf, 8, 9)));

// "Error Domain=<domain> Code=<code> \"<localized description>\"" followed by
// " UserInfo={key=value, ...}" when there is user info.
std::string errorDescription(const Error& error);

// The text an alert shows: the failure reason, else the localized
// description, else the description. Never empty.
std::string alertMessage(const Error& error);

// Depth first: the error itself when its domain lists its code, else the
// first match among the errors in its user info. Pointers stay valid while
// `error` lives unchanged.
const Error* findErrorWithConditionDict(const Error& error, const ErrorConditions& conditions);

// A timed-out, refused, lost, offline or (URL domain only) TLS failure.
const Error* findNetworkError(const Error& error);
const Error* findStorageError(const Error& error);

// The body of an HTTP-status error as text:
// "Error Domain=%s Code=%ld UserInfo=\"<body>\""; the description otherwise.
std::string httpStatusDescription(const Error& error);

// "{Error Domain=%s Code=%ld \"<reason>\" UserInfo={Line=.., Reason=..,
// SubError=.., ...}}", on one line.
std::string detailDescription(const Error& error);

}  // namespace sx
