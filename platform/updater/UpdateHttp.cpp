/*
 * Fetches one URL with a libcurl easy handle and passes the body to the caller's sink block by
 * block. A Transfer on the calling thread's stack carries the bound, the cancel flag and the sink
 * into the C callbacks, and brings back why a block was refused. updateHttpGet blocks in
 * curl_easy_perform, then turns those flags, curl's code and the HTTP status into one result.
 */
#include "platform/updater/UpdateHttp.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/updater/UpdateFeed.h"

namespace sx {
namespace {

struct Transfer {
    uint64_t maxBytes = 0;
    uint64_t received = 0;
    bool tooLong = false;
    bool sinkFailed = false;
    const std::atomic<bool>* cancel = nullptr;
    const UpdateHttpSink* sink = nullptr;
};

// A return value other than `bytes` makes curl stop with a write error. The bound is tested before
// the sink runs: with maxBytes 64 and 60 received, a block of 4 passes, while a block of 5 is
// refused whole.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t->received + bytes > t->maxBytes) {
        t->tooLong = true;
        return 0;
    }
    t->received += bytes;
    if (!(*t->sink)(data, bytes)) {
        t->sinkFailed = true;
        return 0;
    }
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->cancel->load() ? 1 : 0;
}

struct EasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

}  // namespace

UpdateHttpResult updateHttpGet(const std::string& url, uint64_t maxBytes,
                               const UpdateHttpLimits& limits, const std::atomic<bool>& cancel,
                               const UpdateHttpSink& sink) {
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    UpdateHttpResult result;
    const std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) {
        result.error = "cannot start an HTTP transfer";
        return result;
    }
    Transfer transfer;
    transfer.maxBytes = maxBytes;
    transfer.cancel = &cancel;
    transfer.sink = &sink;
    char errorText[CURL_ERROR_SIZE] = {};

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its time-outs, which would disturb a process with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, limits.totalSeconds);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    // Progress calls are off by default; without this line onProgress would not run and `cancel`
    // would go unseen.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);

    // The sink gets the body of a 404 or a redirect too, because the status is tested only
    // afterwards; callers must discard what they stored unless `ok` is set.
    const CURLcode code = curl_easy_perform(e);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    result.tooLong = transfer.tooLong;
    // Both refusals in onBody reach us as the same curl write error, so the flags are tested
    // before the general code.
    if (transfer.tooLong) {
        result.error = "the answer from " + updateURLForLog(url) + " is longer than " +
                       std::to_string(maxBytes) + " bytes";
    } else if (code == CURLE_ABORTED_BY_CALLBACK && cancel.load()) {
        result.error = "the transfer from " + updateURLForLog(url) + " was cancelled";
    } else if (transfer.sinkFailed) {
        result.error = "the body from " + updateURLForLog(url) + " could not be stored";
    } else if (code != CURLE_OK) {
        result.error = "cannot fetch " + updateURLForLog(url) + ": " +
                       (errorText[0] ? errorText : curl_easy_strerror(code));
    } else if (status != 200) {
        result.error = "fetching " + updateURLForLog(url) + " answered " + std::to_string(status);
    } else {
        result.ok = true;
    }
    return result;
}

}  // namespace sx
