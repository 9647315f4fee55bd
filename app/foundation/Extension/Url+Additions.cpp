#include "app/foundation/Extension/Url+Additions.h"

namespace sx {

std::string mp4FilePath(const QUrl& url) {
    std::string path = url.path(QUrl::FullyDecoded).toStdString();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || path == "/") return {};
    size_t nameStart = path.rfind('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    // A leading dot names a hidden file, not an extension.
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > nameStart) path.erase(dot);
    return path + ".mp4";
}

}  // namespace sx
