#pragma once
// File URL helpers.

#include <QUrl>

#include <string>

namespace sx {

// The path of the same file with the extension "mp4": "/r/x.mov" gives
// "/r/x.mp4", "/r/x" gives "/r/x.mp4". Only the last component's extension
// changes, whatever the folders are called. Empty for a URL without a path.
std::string mp4FilePath(const QUrl& url);

}  // namespace sx
