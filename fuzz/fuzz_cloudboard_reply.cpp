// The cloud-board server's replies from outside bytes: every reply object
// and the error texts read them; decoding must end in an object or an error,
// never in a crash, and an accepted reply must be what its checks promise.

#include <cstdlib>
#include <string>

#include "app/cloudboard/SXRestClient/Error+CloudBoard.h"
#include "app/cloudboard/SXRestClient/SXRestValueObjects.h"
#include "app/cloudboard/SXRestClientController/SXRestClientController.h"
#include "app/foundation/Extension/Error+Scribbix.h"

namespace {

template <class T>
void decode(const std::string& text) {
    T reply;
    sx::Error error;
    if (reply.setJsonString(text, &error)) {
        // What was taken reads back as a JSON object of the class's keys.
        if (reply.jsonString().empty() || reply.mappedKeyCount() < 0) std::abort();
        (void)reply.isComplete();
        (void)reply.description();
    } else if (error.domain != reply.className() || (error.code != 1 && error.code != 2)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    decode<sx::SXCreateRoomInfo>(text);
    decode<sx::SXLoginToken>(text);
    decode<sx::SXVerifyRoomInfo>(text);
    decode<sx::SXEnterRoomInfo>(text);
    decode<sx::SXJoinRoomInfo>(text);
    decode<sx::SXRoomInfo>(text);

    // A failed call whose reply text is these bytes, as the controller wraps it.
    sx::Error rest(sx::kHTTPStatusErrorDomain, -1011, "Request failed");
    rest.userInfo["NSLocalizedRecoverySuggestion"] = text;
    rest.userInfo["NSErrorFailingURLKey"] = std::string("https://h/api/Room/Join");
    const std::string domain = sx::SXRestClientController::errorDomainMessageForError(rest);
    const sx::Error wrapped =
        sx::errorWithDomain(domain, rest.code, __LINE__, "Request failed", rest);
    (void)sx::statusCode(wrapped);
    (void)sx::errorCodeForURLString(text, size % 2 == 0);
    return 0;
}
