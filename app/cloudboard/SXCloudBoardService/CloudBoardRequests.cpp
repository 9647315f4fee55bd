/*
 * Gives each request a default that sends nothing: all of them pass through one template, which
 * logs the request's name and completes with an error on the caller's thread before the call
 * returns. The parameters are unnamed because they are not used. The error builder here also
 * serves other cloud board code.
 */
#include "app/cloudboard/SXCloudBoardService/CloudBoardRequests.h"

#include <QtGlobal>

#include "app/foundation/Extension/Error+Scribbix.h"

namespace sx {

namespace {
constexpr const char* kDomain = "CloudBoardRequests";

// T is deduced from the completion, so one body serves text, bool and struct answers.
template <class T>
void refuse(const char* request, const CloudBoardCompletion<T>& completion) {
    qWarning("cloud board: no request controller; %s is not sent", request);
    // Calling an empty std::function would throw, so a caller may pass none. The line number in
    // the error is the same for every request; only the log tells which one it was.
    if (completion)
        completion(CloudBoardResult<T>::failure(operationFailedError(kDomain, __LINE__)));
}
}  // namespace

// The code and text are fixed; domain and line tell where the failure arose, so callers pass their
// own __LINE__.
Error operationFailedError(const std::string& domain, uint64_t line) {
    return errorWithDomain(domain, kCloudBoardOperationFailed, line, "Operation Failed");
}

void CloudBoardRequests::version(CloudBoardCompletion<std::string> completion) {
    refuse("getVersion", completion);
}

void CloudBoardRequests::createRoom(const std::string&, const std::string&,
                                    CloudBoardCompletion<CloudBoardCreatedRoom> completion) {
    refuse("Create", completion);
}

void CloudBoardRequests::loginToken(const std::string&, const std::string&,
                                    CloudBoardCompletion<CloudBoardLoginToken> completion) {
    refuse("GetLoginToken", completion);
}

void CloudBoardRequests::password(const std::string&,
                                  CloudBoardCompletion<std::string> completion) {
    refuse("GetPassword", completion);
}

void CloudBoardRequests::verifyRoom(const std::string&,
                                    CloudBoardCompletion<CloudBoardVerifiedRoom> completion) {
    refuse("Vertify", completion);
}

void CloudBoardRequests::joinRoom(const CloudBoardJoinRoom&,
                                  CloudBoardCompletion<CloudBoardRoomPage> completion) {
    refuse("Join", completion);
}

void CloudBoardRequests::enterRoom(const CloudBoardEnterRoom&,
                                   CloudBoardCompletion<CloudBoardRoomPage> completion) {
    refuse("Enter", completion);
}

// With this default, the handler in changePassword receives an error and leaves the stored
// password unchanged.
void CloudBoardRequests::setPassword(const std::string&, const std::optional<std::string>&, bool,
                                     CloudBoardCompletion<bool> completion) {
    refuse("SetPassword", completion);
}

void CloudBoardRequests::insertPhoto(const std::string&, const std::string&, const std::string&,
                                     CloudBoardCompletion<bool> completion) {
    refuse("InsertPhoto", completion);
}

// No server is asked here, so there is never a status to report.
int64_t CloudBoardRequests::statusCode(const Error&) const {
    return 0;
}

std::string CloudBoardRequests::errorMessage(const Error& error) const {
    return alertMessage(error);
}

}  // namespace sx
