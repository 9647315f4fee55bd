#pragma once
// The REST base: object managers bound to one base address, the descriptors
// that say which value object a request sends and a reply becomes, and one
// request family per HTTP method over the platform's HTTP transport.
//
// Rules:
// - Addresses: paths are absolute ("/api/..."), so they replace any path of
//   the base address. The base must pass isAllowedHttpAddress (https, or
//   http to loopback): make() gives nothing for any other.
// - Requests run on worker threads of this client, one thread per request;
//   their success and failure blocks run there too (the "callback queue").
//   Exactly one of the two runs for every request that was started; a
//   request that cannot be made returns nullptr and runs neither.
// - Object requests accept a status of 200 to 299 with a JSON or form
//   content type; anything else fails with an error of the HTTP-status
//   domain (code -1011) whose user info holds the reply text under
//   kRecoverySuggestionKey, the address without its query under
//   kFailingURLKey and the status under kStatusCodeKey. Transport failures
//   are URL-domain errors (findNetworkError knows them).
// - Bodies of POST, PUT, DELETE (and PATCH when asked) lose their null
//   members (dictionaryRemovingNulls).
// - cancellAllRestOperation() stops every request of this client's queues;
//   their failure blocks run with the URL domain's cancelled code (-999).
//   waitAllRestOperaitonAreFinished() blocks until none is left; never call
//   it from a block of this client.
// - Descriptor registration is idempotent and thread-safe.
// - Nothing here logs a header, a body or a query.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cloudboard/VXRestClient/VXRestObject.h"
#include "platform/Error.h"
#include "platform/http/HttpTransport.h"

namespace sx {

using RestJson = nlohmann::ordered_json;

// Flags of the methods a descriptor or request carries.
enum RestRequestMethod : int {
    kRestMethodGET = 1,
    kRestMethodPOST = 2,
    kRestMethodPUT = 4,
    kRestMethodDELETE = 8,
    kRestMethodPATCH = 32,
    kRestMethodAny = 127,
};
const char* restMethodName(RestRequestMethod method);

// 0 JSON, 1 URL-encoded forms, any other value the image manager.
enum ObjectManagerType : int {
    kObjectManagerJSON = 0,
    kObjectManagerURLEncoded = 1,
    kObjectManagerImage = 2,
};

struct VXRequestDescriptor {
    std::string className;
    std::vector<std::string> mapping;
    std::string rootKeyPath;
    int method = kRestMethodAny;
    friend bool operator==(const VXRequestDescriptor&, const VXRequestDescriptor&) = default;
};

struct VXResponseDescriptor {
    std::string className;
    std::vector<std::string> mapping;
    int method = kRestMethodAny;
    std::string pathPattern;
    std::string keyPath;
    int firstStatus = 200;                                // inclusive
    int lastStatus = 299;                                 // inclusive
    std::function<std::unique_ptr<VXRestObject>()> make;  // not compared
    bool operator==(const VXResponseDescriptor& o) const;
};

// One base address with its default headers and descriptors.
class VXObjectManager {
public:
    VXObjectManager(std::string baseURL, std::string accept, std::string requestMIMEType);
    const std::string& baseURL() const { return baseURL_; }
    const std::string& accept() const { return accept_; }  // empty: none sent
    const std::string& requestMIMEType() const { return requestMIMEType_; }
    // Base address joined with an absolute path (the base's own path goes).
    std::string urlForPath(const std::string& path) const;

    std::vector<VXRequestDescriptor> requestDescriptors() const;
    std::vector<VXResponseDescriptor> responseDescriptors() const;

private:
    friend class VXRestClient;
    std::string baseURL_;
    std::string accept_;
    std::string requestMIMEType_;
    mutable std::mutex mutex_;
    std::vector<VXRequestDescriptor> requestDescriptors_;
    std::vector<VXResponseDescriptor> responseDescriptors_;
};

// One started request: its address (without query) and status, and a way to
// stop it.
class VXRestOperation {
public:
    explicit VXRestOperation(std::string url) : url_(std::move(url)) {}
    const std::string& url() const { return url_; }
    long statusCode() const { return status_.load(); }
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    bool isFinished() const { return finished_.load(); }

private:
    friend class VXRestClient;
    std::string url_;
    std::atomic<long> status_{0};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
};
using VXRestOperationPtr = std::shared_ptr<VXRestOperation>;

using HttpHeaders = std::map<std::string, std::string>;
using RestObjectSuccess =
    std::function<void(const VXRestOperation& operation, std::unique_ptr<VXRestObject> mapped)>;
using RestDataSuccess =
    std::function<void(const VXRestOperation& operation, const std::string& data)>;
using RestFailure = std::function<void(const VXRestOperation& operation, const Error& error)>;

class VXRestClient {
public:
    // User-info keys of the errors a failed request reports.
    static constexpr const char* kRecoverySuggestionKey = "NSLocalizedRecoverySuggestion";
    static constexpr const char* kFailingURLKey = "NSErrorFailingURLKey";
    static constexpr const char* kStatusCodeKey = "SXHTTPStatusCode";
    static constexpr int64_t kBadServerResponse = -1011;
    static constexpr int64_t kNoStatus = std::numeric_limits<int64_t>::max();

    // Nothing for a base address isAllowedHttpAddress refuses.
    static std::unique_ptr<VXRestClient> make(const std::string& baseURL,
                                              std::shared_ptr<HttpTransport> transport = {});
    explicit VXRestClient(const std::string& baseURL, std::shared_ptr<HttpTransport> transport);
    virtual ~VXRestClient();
    VXRestClient(const VXRestClient&) = delete;
    VXRestClient& operator=(const VXRestClient&) = delete;

    // The manager of the type; every type other than 0 and 1 gives the image one.
    VXObjectManager* objectManagerForType(int type);
    const std::string& baseURL() const { return baseURL_; }

    double timeOutInterval() const { return timeOutInterval_.load(); }
    void setTimeOutInterval(double seconds) { timeOutInterval_.store(seconds); }
    // Seconds since 1970 of the last successful endpoint call; none at first.
    std::optional<double> lastOperationDate() const;
    void setLastOperationDate(double secondsSince1970);

    // --- Descriptors (true when registered, now or before) ---
    bool addRequestDescriptor(const VXRestObject& prototype, VXObjectManager* manager,
                              const std::string& rootKeyPath = {}, int method = kRestMethodAny);
    template <class T>
    bool addResponseDescriptor(VXObjectManager* manager, int method, const std::string& pathPattern,
                               const std::string& keyPath = {}, int firstStatus = 200,
                               int lastStatus = 299) {
        T prototype;
        return addResponseDescriptor(
            prototype, [] { return std::make_unique<T>(); }, manager, method, pathPattern, keyPath,
            firstStatus, lastStatus);
    }
    bool addResponseDescriptor(VXRestObject& prototype,
                               std::function<std::unique_ptr<VXRestObject>()> make,
                               VXObjectManager* manager, int method, const std::string& pathPattern,
                               const std::string& keyPath, int firstStatus, int lastStatus);
    bool removeResponseDescriptor(const std::string& className, VXObjectManager* manager,
                                  int method, const std::string& pathPattern,
                                  const std::string& keyPath = {}, int firstStatus = 200,
                                  int lastStatus = 299);

    // --- Object requests: GET puts the parameters into the query; the others
    // send the object's fields and the parameters as the manager's body type.
    VXRestOperationPtr getObject(const VXRestObject* object, VXObjectManager* manager,
                                 const std::string& path, const RestJson& parameters,
                                 const HttpHeaders& headers, RestObjectSuccess success,
                                 RestFailure failure);
    VXRestOperationPtr postObject(const VXRestObject* object, VXObjectManager* manager,
                                  const std::string& path, const RestJson& parameters,
                                  const HttpHeaders& headers, RestObjectSuccess success,
                                  RestFailure failure);
    VXRestOperationPtr putObject(const VXRestObject* object, VXObjectManager* manager,
                                 const std::string& path, const RestJson& parameters,
                                 const HttpHeaders& headers, RestObjectSuccess success,
                                 RestFailure failure);
    VXRestOperationPtr deleteObject(const VXRestObject* object, VXObjectManager* manager,
                                    const std::string& path, const RestJson& parameters,
                                    const HttpHeaders& headers, RestObjectSuccess success,
                                    RestFailure failure);
    VXRestOperationPtr patchObject(const VXRestObject* object, VXObjectManager* manager,
                                   const std::string& path, const RestJson& parameters,
                                   const HttpHeaders& headers, bool removeNullsInBody,
                                   RestObjectSuccess success, RestFailure failure);

    // --- Body requests: the caller's bytes (or the array as pretty JSON when
    // it has elements) as the body, "Content-Type" JSON with the UTF-8
    // charset replacing any the caller gave.
    VXRestOperationPtr requestMethod(RestRequestMethod method, const std::string& path,
                                     VXObjectManager* manager, const std::string& httpBody,
                                     const HttpHeaders& headers, RestObjectSuccess success,
                                     RestFailure failure);
    VXRestOperationPtr postWithPath(const std::string& path, VXObjectManager* manager,
                                    const RestJson& parameterArray, const HttpHeaders& headers,
                                    RestObjectSuccess success, RestFailure failure);

    // --- Raw requests: any 2xx status and any content type succeed; the
    // reply's bytes go to the success block. Not in this client's queues:
    // cancellAllRestOperation leaves them alone. `parameters` become the
    // query (GET, or `formEncoding`) or a JSON body.
    VXRestOperationPtr rawRequest(RestRequestMethod method, const std::string& baseURL,
                                  const std::string& path, const RestJson& parameters,
                                  bool formEncoding, const HttpHeaders& headers,
                                  double timeoutSeconds, RestDataSuccess success,
                                  RestFailure failure);

    // --- Maintenance ---
    void cancellAllRestOperation();
    void waitAllRestOperaitonAreFinished();

    // A copy without null members, nested objects and arrays cleaned as the
    // REST base's rule says; nothing for a missing or empty object.
    static std::optional<RestJson> dictionaryRemovingNulls(const RestJson& dictionary);

    // The device's addresses, and the one text logs show ("?.?.?.?" when no
    // IPv4 address other than loopback is up).
    static std::vector<std::string> ipAddresses();
    static std::string ipAddress();
    static std::string ipAddressFromTexts(std::vector<std::string> addresses);

    // Unwrapping a networking error (the innermost nested error answers).
    static std::optional<long> responseStatusFromNetworkingError(const Error* error);
    static int64_t statusCodeFromNetworkingError(const Error* error);
    static std::optional<std::string> domainFromNetworkingError(const Error* error);

    // Percent-encodes every byte but the unreserved ones (RFC 3986).
    static std::string percentEncoded(const std::string& text);
    // "a=1&b=2" from a JSON object, keys and values percent-encoded.
    static std::string queryString(const RestJson& parameters);

protected:
    std::shared_ptr<HttpTransport> transport() const { return transport_; }

private:
    struct Worker;
    VXRestOperationPtr start(HttpRequest request, bool queued,
                             std::function<void(const HttpResponse&, VXRestOperation&)> done);
    VXRestOperationPtr objectRequest(RestRequestMethod method, const VXRestObject* object,
                                     VXObjectManager* manager, const std::string& path,
                                     const RestJson& parameters, const HttpHeaders& headers,
                                     bool stripNulls, RestObjectSuccess success,
                                     RestFailure failure);
    void deliverObjectReply(const HttpResponse& response, VXRestOperation& operation,
                            VXObjectManager* manager, RestRequestMethod method,
                            const std::string& path, const RestObjectSuccess& success,
                            const RestFailure& failure);
    void reap();

    const std::string baseURL_;
    std::shared_ptr<HttpTransport> transport_;
    std::atomic<double> timeOutInterval_{60};
    std::atomic<double> lastOperationDate_{-1};
    std::unique_ptr<VXObjectManager> jsonObjectManager_;
    std::unique_ptr<VXObjectManager> urlEncodedObjectManager_;
    std::unique_ptr<VXObjectManager> imageObjectManager_;
    std::mutex descriptorMutex_;

    std::mutex workersMutex_;
    std::condition_variable workersIdle_;
    std::vector<std::shared_ptr<Worker>> workers_;
};

}  // namespace sx
