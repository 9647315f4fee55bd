/*
 * Turns the folder paths that SystemPaths gives into plain strings; nothing is cached here, so
 * each call asks SystemPaths again, and no folder is created or checked at this level.
 */
#include "app/foundation/VXPathController/VXPathController.h"

#include "platform/SystemPaths.h"

namespace sx {

std::string VXPathController::documentsDirectory() {
    return SystemPaths::documents().string();
}
std::string VXPathController::libraryDirectory() {
    return SystemPaths::library().string();
}
std::string VXPathController::cachesDirectory() {
    return SystemPaths::caches().string();
}
std::string VXPathController::homeDirectory() {
    return SystemPaths::home().string();
}
std::string VXPathController::tempDirectory() {
    return SystemPaths::temporary().string();
}

}  // namespace sx
