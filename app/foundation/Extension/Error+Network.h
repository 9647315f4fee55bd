#pragma once
// The transfer layers' failures as URL-domain errors. Every network client
// maps its failures here, so that findNetworkError tells a lost connection
// the same way whichever layer failed. Kept apart from Error+Scribbix.h so
// that only network code sees the curl and socket headers.

#include <curl/curl.h>
#include <QAbstractSocket>

#include <cstdint>
#include <string_view>

#include "app/foundation/Extension/Error+Scribbix.h"

namespace sx {

int64_t urlErrorCodeFromCurl(CURLcode code);
// A kURLErrorDomain error; the reason is `detail` when given, else curl's text.
Error networkErrorFromCurl(CURLcode code, std::string_view detail = {});

int64_t urlErrorCodeFromSocketError(QAbstractSocket::SocketError error);
Error networkErrorFromSocketError(QAbstractSocket::SocketError error, std::string_view detail = {});

}  // namespace sx
