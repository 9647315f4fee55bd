/*
 * Builds HTTP requests from objects and parameters, runs each on a thread of its own and turns the
 * reply into a mapped object or an error. The object calls go through objectRequest or
 * requestMethod into start, whose worker performs the request and passes the reply to
 * deliverObjectReply; rawRequest shares start but hands back the body unmapped. The response
 * descriptors present when the reply arrives decide which class it is mapped to. workersMutex_
 * guards the worker list, descriptorMutex_ and each manager's own mutex guard the descriptors.
 * Completions run on the worker's thread, not the caller's.
 */
#include "app/cloudboard/VXRestClient/VXRestClient.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/foundation/Extension/Error+Network.h"
#include "app/foundation/Extension/Error+Scribbix.h"

namespace sx {

namespace {

constexpr const char* kJsonContentType = "application/json; charset=utf-8";
constexpr const char* kFormContentType = "application/x-www-form-urlencoded; charset=utf-8";

// Header names are compared without regard to case, as HTTP defines them: "content-type" and
// "Content-Type" are one header.
bool sameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Sets a header, replacing one of the same name in any letter case.
void setHeader(HttpRequest& request, const std::string& name, const std::string& value) {
    auto& headers = request.headers;
    headers.erase(std::remove_if(headers.begin(), headers.end(),
                                 [&](const auto& h) { return sameName(h.first, name); }),
                  headers.end());
    headers.emplace_back(name, value);
}

// Cuts the query and fragment so a request path can be compared with a descriptor's pattern:
// "/room?id=5" gives "/room". Without either mark find_first_of returns npos and the whole path
// stays.
std::string pathOnly(const std::string& path) {
    return path.substr(0, path.find_first_of("?#"));
}

// A prefix test, so parameters after the type are accepted: "Application/JSON; charset=utf-8"
// passes, "text/html" and an empty type do not.
bool hasAcceptedContentType(const std::string& contentType) {
    const QString type = QString::fromStdString(contentType).trimmed().toLower();
    return type.startsWith(QLatin1String("application/json")) ||
           type.startsWith(QLatin1String("application/x-www-form-urlencoded"));
}

// Strings are taken as they are, since dump() would put quotes around them. Null becomes an empty
// text; numbers, booleans and nested values use their JSON form, so 5 gives "5" and true gives
// "true".
std::string parameterText(const RestJson& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

}  // namespace

// One request in flight. `queued` marks those that cancellAllRestOperation and
// waitAllRestOperaitonAreFinished act on; rawRequest leaves it false. `done` is written and read
// under workersMutex_ and means that the completion has returned and the thread may be joined.
struct VXRestClient::Worker {
    std::thread thread;
    bool queued = false;
    bool done = false;
    VXRestOperationPtr operation;
};

// Descriptors are matched by testing methods as bits, but a request needs exactly one of them: a
// value that is none of these cases, such as a combination, is sent as GET.
const char* restMethodName(RestRequestMethod method) {
    switch (method) {
        case kRestMethodGET:
            return "GET";
        case kRestMethodPOST:
            return "POST";
        case kRestMethodPUT:
            return "PUT";
        case kRestMethodDELETE:
            return "DELETE";
        case kRestMethodPATCH:
            return "PATCH";
        default:
            return "GET";
    }
}

// Compares everything but `make`, as a std::function cannot be compared. Two descriptors that
// differ only in their factory therefore count as duplicates, and addResponseDescriptor keeps the
// first.
bool VXResponseDescriptor::operator==(const VXResponseDescriptor& o) const {
    return className == o.className && mapping == o.mapping && method == o.method &&
           pathPattern == o.pathPattern && keyPath == o.keyPath && firstStatus == o.firstStatus &&
           lastStatus == o.lastStatus;
}

// ---- Managers ----------------------------------------------------------------

VXObjectManager::VXObjectManager(std::string baseURL, std::string accept,
                                 std::string requestMIMEType)
    : baseURL_(std::move(baseURL)),
      accept_(std::move(accept)),
      requestMIMEType_(std::move(requestMIMEType)) {}

std::string VXObjectManager::urlForPath(const std::string& path) const {
    // Absolute paths replace the base's own path (RFC 3986).
    const QUrl base(QString::fromStdString(baseURL_));
    return base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
               .toString(QUrl::FullyEncoded)
               .toStdString() +
           path;
}

// Returns a copy, so a caller can go through the list without holding the mutex while other
// threads add descriptors.
std::vector<VXRequestDescriptor> VXObjectManager::requestDescriptors() const {
    std::lock_guard lock(mutex_);
    return requestDescriptors_;
}

// A copy here too: deliverObjectReply searches it on a worker thread while descriptors may be
// added or removed elsewhere.
std::vector<VXResponseDescriptor> VXObjectManager::responseDescriptors() const {
    std::lock_guard lock(mutex_);
    return responseDescriptors_;
}

// ---- Client ------------------------------------------------------------------

std::unique_ptr<VXRestClient> VXRestClient::make(const std::string& baseURL,
                                                 std::shared_ptr<HttpTransport> transport) {
    // The address is checked here and not in the constructor, so a refused one yields null instead
    // of a client.
    if (!isAllowedHttpAddress(baseURL)) return nullptr;
    return std::make_unique<VXRestClient>(baseURL, std::move(transport));
}

namespace {

// A request's block may hold the last reference to its client, which then
// ends on that request's thread, after the block: that thread cannot wait
// for itself, and has nothing left to do but return.
void joinWorkerThread(std::thread& thread) {
    // A thread that was never started or was already joined has nothing to wait for, and joining
    // it would throw.
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

}  // namespace

// A null transport falls back to the one from httpTransport(). The image manager has an empty
// accept text, which makes the request builders leave out the Accept header.
VXRestClient::VXRestClient(const std::string& baseURL, std::shared_ptr<HttpTransport> transport)
    : baseURL_(baseURL),
      transport_(transport ? std::move(transport) : httpTransport()),
      jsonObjectManager_(
          std::make_unique<VXObjectManager>(baseURL, "application/json", "application/json")),
      urlEncodedObjectManager_(std::make_unique<VXObjectManager>(
          baseURL, "application/json", "application/x-www-form-urlencoded")),
      imageObjectManager_(std::make_unique<VXObjectManager>(baseURL, "", "application/json")) {}

// Cancels every request, queued or not, and blocks until their completions have returned, because
// the workers use the client's members until then. A completion must therefore not destroy the
// client while it is still running, or it would wait for itself; dropping the last reference
// through the completion's own captures is fine, as they are released after `done` is set.
VXRestClient::~VXRestClient() {
    std::vector<std::shared_ptr<Worker>> workers;
    {
        std::unique_lock lock(workersMutex_);
        for (auto& w : workers_) w->operation->cancel();
        // The wait releases the mutex, which each worker needs in order to set its `done`.
        workersIdle_.wait(lock, [this] {
            return std::all_of(workers_.begin(), workers_.end(),
                               [](const auto& w) { return w->done; });
        });
        // The list is moved out so that the joins below run without the mutex held.
        workers.swap(workers_);
    }
    // Each thread must be joined or detached before its Worker goes, since destroying a joinable
    // std::thread ends the program.
    for (auto& w : workers) joinWorkerThread(w->thread);
}

// Any value other than the JSON and URL-encoded types gives the image manager, so the result is
// not null. The client keeps ownership.
VXObjectManager* VXRestClient::objectManagerForType(int type) {
    if (type == kObjectManagerJSON) return jsonObjectManager_.get();
    if (type == kObjectManagerURLEncoded) return urlEncodedObjectManager_.get();
    return imageObjectManager_.get();
}

// A negative number stands for "no date yet"; every value from 0 up is returned as seconds since
// 1970.
std::optional<double> VXRestClient::lastOperationDate() const {
    const double date = lastOperationDate_.load();
    if (date < 0) return std::nullopt;
    return date;
}

void VXRestClient::setLastOperationDate(double secondsSince1970) {
    lastOperationDate_.store(secondsSince1970);
}

// ---- Descriptors -------------------------------------------------------------

bool VXRestClient::addRequestDescriptor(const VXRestObject& prototype, VXObjectManager* manager,
                                        const std::string& rootKeyPath, int method) {
    if (!manager) return false;
    auto copy = prototype.copy();
    VXRequestDescriptor descriptor{prototype.className(), copy->mappingKeys(), rootKeyPath, method};
    // The client's mutex is taken before the manager's, the same order as in the two methods
    // below. Taking them the other way round in one place could deadlock.
    std::lock_guard lock(descriptorMutex_);
    std::lock_guard managerLock(manager->mutex_);
    auto& list = manager->requestDescriptors_;
    // Adding an equal descriptor again changes nothing and still returns true; false is kept for a
    // missing manager.
    if (std::find(list.begin(), list.end(), descriptor) == list.end()) list.push_back(descriptor);
    return true;
}

bool VXRestClient::addResponseDescriptor(VXRestObject& prototype,
                                         std::function<std::unique_ptr<VXRestObject>()> make,
                                         VXObjectManager* manager, int method,
                                         const std::string& pathPattern, const std::string& keyPath,
                                         int firstStatus, int lastStatus) {
    // Without a pattern the descriptor could not match a request path, and without a factory there
    // would be no object to fill, so both are refused along with a null manager.
    if (!manager || pathPattern.empty() || !make) return false;
    VXResponseDescriptor descriptor{prototype.className(),
                                    prototype.mappingKeys(),
                                    method,
                                    pathPattern,
                                    keyPath,
                                    firstStatus,
                                    lastStatus,
                                    std::move(make)};
    std::lock_guard lock(descriptorMutex_);
    std::lock_guard managerLock(manager->mutex_);
    auto& list = manager->responseDescriptors_;
    // Order matters: deliverObjectReply uses the first descriptor that fits, so an earlier, wider
    // one hides later ones for the same path.
    if (std::find(list.begin(), list.end(), descriptor) == list.end()) list.push_back(descriptor);
    return true;
}

bool VXRestClient::removeResponseDescriptor(const std::string& className, VXObjectManager* manager,
                                            int method, const std::string& pathPattern,
                                            const std::string& keyPath, int firstStatus,
                                            int lastStatus) {
    if (!manager) return false;
    std::lock_guard lock(descriptorMutex_);
    std::lock_guard managerLock(manager->mutex_);
    auto& list = manager->responseDescriptors_;
    // The mapping is not compared, so a descriptor can be removed without a prototype at hand. One
    // call removes one entry, the first that matches; with no match it returns false.
    auto it = std::find_if(list.begin(), list.end(), [&](const VXResponseDescriptor& d) {
        return d.className == className && d.method == method && d.pathPattern == pathPattern &&
               d.keyPath == keyPath && d.firstStatus == firstStatus && d.lastStatus == lastStatus;
    });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// ---- Running requests ---------------------------------------------------------

VXRestOperationPtr VXRestClient::start(
    HttpRequest request, bool queued,
    std::function<void(const HttpResponse&, VXRestOperation&)> done) {
    // The operation holds the redacted URL, and the errors take their failing URL from it, so the
    // full query need not show up in logs. The request itself keeps the real URL.
    auto operation = std::make_shared<VXRestOperation>(redactedURL(request.url));
    auto worker = std::make_shared<Worker>();
    worker->queued = queued;
    worker->operation = operation;
    // Held until the thread object has been stored in the worker. A very fast request blocks at
    // endLock until then, so reap cannot see `done` beside a thread that is not yet assigned.
    std::lock_guard lock(workersMutex_);
    // Ended threads are collected whenever a new request starts, which keeps the list from growing
    // without a thread of its own for cleaning up.
    reap();
    workers_.push_back(worker);
    worker->thread =
        std::thread([this, worker, request = std::move(request), done = std::move(done)] {
            VXRestOperation& op = *worker->operation;
            const HttpResponse response = transport_->perform(request, op.cancelled_);
            // The status is stored before the completion runs, so the completion can read it;
            // finished_ is set after it, so "finished" includes the completion.
            op.status_.store(response.status);
            done(response, op);
            op.finished_.store(true);
            std::lock_guard endLock(workersMutex_);
            // Must come last and under the mutex: once it is seen, the destructor may go on and
            // the client's members may be gone.
            worker->done = true;
            workersIdle_.notify_all();
        });
    return operation;
}

// Joins the threads whose requests have ended. Called with workersMutex_ held.
void VXRestClient::reap() {
    // Seeing `done` with the mutex held means that the worker has already released it, so the join
    // only waits for the thread to drop its captures and return.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if ((*it)->done) {
            joinWorkerThread((*it)->thread);
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

// Sends the cancel and returns without waiting; each request still ends through its own
// completion. Follow it with waitAllRestOperaitonAreFinished when they must be over.
void VXRestClient::cancellAllRestOperation() {
    std::lock_guard lock(workersMutex_);
    for (auto& w : workers_)
        if (w->queued) w->operation->cancel();
}

// Raw requests are ignored, so they may still be running afterwards. Must not be called from the
// completion of a queued request, whose `done` is set only after it returns.
void VXRestClient::waitAllRestOperaitonAreFinished() {
    std::unique_lock lock(workersMutex_);
    workersIdle_.wait(lock, [this] {
        return std::all_of(workers_.begin(), workers_.end(),
                           [](const auto& w) { return !w->queued || w->done; });
    });
    reap();
}

namespace {

// Covers the failures without a usable reply. A refused address and a cancel have codes of the
// transport's own, not libcurl's, so they are sorted out before the rest is cast to CURLcode.
Error transportError(const HttpResponse& response, const std::string& url) {
    Error error;
    if (response.transportCode == HttpTransport::kRefusedAddress)
        error = Error(kURLErrorDomain, kURLErrorUnsupportedURL, response.transportError);
    else if (response.transportCode == HttpTransport::kCancelled)
        error = Error(kURLErrorDomain, kURLErrorCancelled, "cancelled");
    else
        error = networkErrorFromCurl(static_cast<CURLcode>(response.transportCode),
                                     response.transportError);
    error.userInfo[VXRestClient::kFailingURLKey] = url;
    return error;
}

// For a reply that arrived but is not acceptable. The server's body is kept whole in the user
// info, so that callers can read its explanation.
Error replyError(const HttpResponse& response, const std::string& url, const std::string& why) {
    Error error(kHTTPStatusErrorDomain, VXRestClient::kBadServerResponse, why);
    error.userInfo[VXRestClient::kRecoverySuggestionKey] = response.body;
    error.userInfo[VXRestClient::kFailingURLKey] = url;
    // The cast fixes the stored type: responseStatusFromNetworkingError reads it with
    // any_cast<int64_t>, which finds nothing if a plain long was stored where the two types
    // differ.
    error.userInfo[VXRestClient::kStatusCodeKey] = static_cast<int64_t>(response.status);
    return error;
}

bool successStatus(long status) {
    return status >= 200 && status <= 299;
}

}  // namespace

// Calls exactly one of the two completions. The checks go from the outside in: transport, status,
// content type, descriptor, then the JSON itself. Success with a null object means that the server
// agreed but nothing was mapped, so callers must test for it.
void VXRestClient::deliverObjectReply(const HttpResponse& response, VXRestOperation& operation,
                                      VXObjectManager* manager, RestRequestMethod method,
                                      const std::string& path, const RestObjectSuccess& success,
                                      const RestFailure& failure) {
    const std::string& url = operation.url();
    if (!response.ok) return failure(operation, transportError(response, url));
    if (!successStatus(response.status))
        return failure(
            operation,
            replyError(response, url, "Request failed: status " + std::to_string(response.status)));
    if (!hasAcceptedContentType(response.contentType))
        return failure(operation, replyError(response, url,
                                             "Request failed: unacceptable content type \"" +
                                                 response.contentType + "\""));
    const std::string bare = pathOnly(path);
    std::function<std::unique_ptr<VXRestObject>()> make;
    // A descriptor fits when its method bits include the request's, its pattern equals the bare
    // path and the status lies in its range, both ends included: 201 fits 200 to 299. The factory
    // is copied out because the list is a temporary.
    for (const auto& d : manager->responseDescriptors())
        if ((d.method & method) && d.pathPattern == bare && response.status >= d.firstStatus &&
            response.status <= d.lastStatus) {
            make = d.make;
            break;
        }
    // No descriptor, or a reply that fills no field: nothing was mapped.
    if (!make || response.body.empty()) return success(operation, nullptr);
    auto object = make();
    Error error;
    if (!object->setJsonString(response.body, &error)) {
        error.userInfo[kFailingURLKey] = url;
        return failure(operation, error);
    }
    // The JSON was valid but held none of the class's keys. A class that maps no keys at all is
    // not held to this and gets its object.
    if (object->mappedKeyCount() == 0 && !object->mappingKeys().empty())
        return success(operation, nullptr);
    success(operation, std::move(object));
}

// Common path of the get, post, put, delete and patch calls. A missing manager, path or completion
// returns null and calls neither completion, so callers must check the result.
VXRestOperationPtr VXRestClient::objectRequest(RestRequestMethod method, const VXRestObject* object,
                                               VXObjectManager* manager, const std::string& path,
                                               const RestJson& parameters,
                                               const HttpHeaders& headers, bool stripNulls,
                                               RestObjectSuccess success, RestFailure failure) {
    if (!manager || path.empty() || !success || !failure) return nullptr;
    HttpRequest request;
    request.method = restMethodName(method);
    request.url = manager->urlForPath(path);
    request.timeoutSeconds = timeOutInterval();
    if (!manager->accept().empty()) setHeader(request, "Accept", manager->accept());

    // GET carries its parameters in the URL and ignores the object. A path that already has a
    // query is extended: "/room?id=5" with {"a":1} becomes "/room?id=5&a=1".
    if (method == kRestMethodGET) {
        if (parameters.is_object() && !parameters.empty())
            request.url +=
                (path.find('?') == std::string::npos ? "?" : "&") + queryString(parameters);
    } else {
        RestJson body = RestJson::object();
        if (object) body = RestJson::parse(object->jsonString());
        // Parameters win over the object's fields of the same name: {"a":1,"b":2} updated with
        // {"b":3} gives {"a":1,"b":3}.
        if (parameters.is_object()) body.update(parameters);
        // With neither an object nor parameters, no body and no Content-Type are set. An object
        // without fields still sends "{}".
        if (object || (parameters.is_object() && !parameters.empty())) {
            if (manager->requestMIMEType() == "application/x-www-form-urlencoded") {
                // The form branch does not strip nulls; queryString writes them as "key=".
                request.body = queryString(body);
                setHeader(request, "Content-Type", kFormContentType);
            } else {
                if (stripNulls && !body.empty()) {
                    auto cleaned = dictionaryRemovingNulls(body);
                    body = cleaned ? *cleaned : RestJson::object();
                }
                request.body = body.dump();
                setHeader(request, "Content-Type", kJsonContentType);
            }
        }
    }
    // The caller's headers come last and so replace the Accept and Content-Type set above.
    for (const auto& [name, value] : headers) setHeader(request, name, value);

    return start(
        std::move(request), true,
        [this, manager, method, path, success = std::move(success), failure = std::move(failure)](
            const HttpResponse& response, VXRestOperation& operation) {
            deliverObjectReply(response, operation, manager, method, path, success, failure);
        });
}

VXRestOperationPtr VXRestClient::getObject(const VXRestObject* object, VXObjectManager* manager,
                                           const std::string& path, const RestJson& parameters,
                                           const HttpHeaders& headers, RestObjectSuccess success,
                                           RestFailure failure) {
    return objectRequest(kRestMethodGET, object, manager, path, parameters, headers, false,
                         std::move(success), std::move(failure));
}

VXRestOperationPtr VXRestClient::postObject(const VXRestObject* object, VXObjectManager* manager,
                                            const std::string& path, const RestJson& parameters,
                                            const HttpHeaders& headers, RestObjectSuccess success,
                                            RestFailure failure) {
    return objectRequest(kRestMethodPOST, object, manager, path, parameters, headers, true,
                         std::move(success), std::move(failure));
}

VXRestOperationPtr VXRestClient::putObject(const VXRestObject* object, VXObjectManager* manager,
                                           const std::string& path, const RestJson& parameters,
                                           const HttpHeaders& headers, RestObjectSuccess success,
                                           RestFailure failure) {
    return objectRequest(kRestMethodPUT, object, manager, path, parameters, headers, true,
                         std::move(success), std::move(failure));
}

VXRestOperationPtr VXRestClient::deleteObject(const VXRestObject* object, VXObjectManager* manager,
                                              const std::string& path, const RestJson& parameters,
                                              const HttpHeaders& headers, RestObjectSuccess success,
                                              RestFailure failure) {
    return objectRequest(kRestMethodDELETE, object, manager, path, parameters, headers, true,
                         std::move(success), std::move(failure));
}

// Unlike the other calls, the caller chooses about nulls here, because in a patch a null can mean
// "clear this field" while a missing key leaves it alone.
VXRestOperationPtr VXRestClient::patchObject(const VXRestObject* object, VXObjectManager* manager,
                                             const std::string& path, const RestJson& parameters,
                                             const HttpHeaders& headers, bool removeNullsInBody,
                                             RestObjectSuccess success, RestFailure failure) {
    return objectRequest(kRestMethodPATCH, object, manager, path, parameters, headers,
                         removeNullsInBody, std::move(success), std::move(failure));
}

// Sends a ready-made body as it is, without objects or null stripping; the reply is mapped just as
// for objectRequest.
VXRestOperationPtr VXRestClient::requestMethod(RestRequestMethod method, const std::string& path,
                                               VXObjectManager* manager,
                                               const std::string& httpBody,
                                               const HttpHeaders& headers,
                                               RestObjectSuccess success, RestFailure failure) {
    if (!manager || path.empty() || !success || !failure) return nullptr;
    HttpRequest request;
    request.method = restMethodName(method);
    request.url = manager->urlForPath(path);
    request.timeoutSeconds = timeOutInterval();
    if (!manager->accept().empty()) setHeader(request, "Accept", manager->accept());
    for (const auto& [name, value] : headers) setHeader(request, name, value);
    // Set after the caller's headers, the reverse of objectRequest, so the JSON type stands
    // whatever they say.
    setHeader(request, "Content-Type", kJsonContentType);
    request.body = httpBody;
    return start(
        std::move(request), true,
        [this, manager, method, path, success = std::move(success), failure = std::move(failure)](
            const HttpResponse& response, VXRestOperation& operation) {
            deliverObjectReply(response, operation, manager, method, path, success, failure);
        });
}

VXRestOperationPtr VXRestClient::postWithPath(const std::string& path, VXObjectManager* manager,
                                              const RestJson& parameterArray,
                                              const HttpHeaders& headers, RestObjectSuccess success,
                                              RestFailure failure) {
    // Anything but a filled array sends an empty body; the request still goes out.
    const std::string body = parameterArray.is_array() && !parameterArray.empty()
                                 ? parameterArray.dump(4)
                                 : std::string();
    return requestMethod(kRestMethodPOST, path, manager, body, headers, std::move(success),
                         std::move(failure));
}

// Works on any base URL, outside the client's managers: no Accept header is added, and neither the
// content type nor the JSON of the reply is checked.
VXRestOperationPtr VXRestClient::rawRequest(RestRequestMethod method, const std::string& baseURL,
                                            const std::string& path, const RestJson& parameters,
                                            bool formEncoding, const HttpHeaders& headers,
                                            double timeoutSeconds, RestDataSuccess success,
                                            RestFailure failure) {
    if (path.empty() || !success || !failure) return nullptr;
    HttpRequest request;
    request.method = restMethodName(method);
    request.url = VXObjectManager(baseURL, "", "").urlForPath(path);
    request.timeoutSeconds = timeoutSeconds;
    for (const auto& [name, value] : headers) setHeader(request, name, value);
    const bool hasParameters = parameters.is_object() && !parameters.empty();
    // With formEncoding the parameters go into the query even for POST, and the body stays empty.
    if (hasParameters && (method == kRestMethodGET || formEncoding)) {
        request.url += (path.find('?') == std::string::npos ? "?" : "&") + queryString(parameters);
    } else if (hasParameters) {
        request.body = parameters.dump();
        setHeader(request, "Content-Type", kJsonContentType);
    }
    // Not queued, so cancelling or waiting for all requests passes it by; the destructor still
    // cancels it.
    return start(std::move(request), false,
                 [success = std::move(success), failure = std::move(failure)](
                     const HttpResponse& response, VXRestOperation& operation) {
                     const std::string& url = operation.url();
                     if (!response.ok) return failure(operation, transportError(response, url));
                     if (!successStatus(response.status))
                         return failure(operation, replyError(response, url,
                                                              "Request failed: status " +
                                                                  std::to_string(response.status)));
                     success(operation, response.body);
                 });
}

// ---- Utilities ---------------------------------------------------------------

std::optional<RestJson> VXRestClient::dictionaryRemovingNulls(const RestJson& dictionary) {
    // An empty optional means there was nothing to work on, as opposed to a dictionary whose
    // entries were all null, which gives an empty object.
    if (!dictionary.is_object() || dictionary.empty()) return std::nullopt;
    // The loop reads the original and edits this copy, so erasing a key does not disturb the
    // iterator.
    RestJson cleaned = dictionary;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        const RestJson& value = it.value();
        if (value.is_null()) {
            cleaned.erase(it.key());
        } else if (value.is_object()) {
            auto inner = dictionaryRemovingNulls(value);
            if (inner && !inner->empty()) cleaned[it.key()] = *inner;
        } else if (value.is_array()) {
            // Arrays are rebuilt without nulls and without objects that end up empty: [1, null,
            // {"a": null}] becomes [1]. Arrays inside arrays are kept unexamined.
            RestJson kept = RestJson::array();
            for (const auto& element : value) {
                if (element.is_null()) continue;
                if (element.is_object()) {
                    auto inner = dictionaryRemovingNulls(element);
                    if (inner && !inner->empty()) kept.push_back(*inner);
                } else {
                    kept.push_back(element);
                }
            }
            if (!kept.empty()) cleaned[it.key()] = kept;
        }
    }
    return cleaned;
}

std::vector<std::string> VXRestClient::ipAddresses() {
    return interfaceAddressTexts();
}

std::string VXRestClient::ipAddress() {
    return ipAddressFromTexts(ipAddresses());
}

std::string VXRestClient::ipAddressFromTexts(std::vector<std::string> addresses) {
    std::sort(addresses.begin(), addresses.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) <
               0;
    });
    std::string joined;
    for (const auto& text : addresses) {
        if (text == "127.0.0.1") continue;
        bool numeric = true;
        for (const QString& part : QString::fromStdString(text).split('.')) {
            bool ok = false;
            part.toLongLong(&ok);
            numeric = numeric && ok;
        }
        if (!numeric) continue;
        if (!joined.empty()) joined += "    ";
        joined += text;
    }
    return joined.empty() ? "?.?.?.?" : joined;
}

namespace {

// The innermost error: the first nested error of the user info, depth first.
const Error* innermost(const Error* error) {
    if (!error) return nullptr;
    for (const auto& [key, value] : error->userInfo) {
        if (auto e = std::any_cast<Error>(&value)) return innermost(e);
        // A null pointer in the user info is passed over and the search goes on with the next
        // entry.
        if (auto p = std::any_cast<ErrorPtr>(&value); p && *p) return innermost(p->get());
    }
    return error;
}

}  // namespace

std::optional<long> VXRestClient::responseStatusFromNetworkingError(const Error* error) {
    const Error* inner = innermost(error);
    if (!inner) return std::nullopt;
    auto it = inner->userInfo.find(kStatusCodeKey);
    if (it == inner->userInfo.end()) return std::nullopt;
    if (auto v = std::any_cast<int64_t>(&it->second)) return static_cast<long>(*v);
    return std::nullopt;
}

// An error without user info answers with its own code. One with user info answers with the stored
// HTTP status: a 404 from replyError gives 404, not kBadServerResponse, and a transport error,
// which holds just a URL, gives kNoStatus.
int64_t VXRestClient::statusCodeFromNetworkingError(const Error* error) {
    const Error* inner = innermost(error);
    if (!inner) return kNoStatus;
    if (inner->userInfo.empty()) return inner->code;
    auto status = responseStatusFromNetworkingError(inner);
    return status ? *status : kNoStatus;
}

std::optional<std::string> VXRestClient::domainFromNetworkingError(const Error* error) {
    const Error* inner = innermost(error);
    if (!inner) return std::nullopt;
    return inner->domain;
}

// Encodes the UTF-8 bytes of everything but letters, digits and "-._~", so "a b&c" becomes
// "a%20b%26c" and cannot split a query.
std::string VXRestClient::percentEncoded(const std::string& text) {
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

// Serves both URL queries and form bodies, so it adds no leading "?": {"id":5,"name":"a b"} gives
// "id=5&name=a%20b". Anything but an object gives an empty text.
std::string VXRestClient::queryString(const RestJson& parameters) {
    std::string query;
    if (!parameters.is_object()) return query;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        if (!query.empty()) query += '&';
        query += percentEncoded(it.key()) + "=" + percentEncoded(parameterText(it.value()));
    }
    return query;
}

}  // namespace sx
