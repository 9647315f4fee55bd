#pragma once
// The user's standard folders, as SystemPaths places them on this system.
// Each is the folder's path as UTF-8, empty when the system has none.

#include <string>

namespace sx {

class VXPathController {
public:
    VXPathController() = delete;

    static std::string documentsDirectory();  // ~/Documents or $XDG_DOCUMENTS_DIR
    static std::string libraryDirectory();    // the user's data folder (~/.local/share)
    static std::string cachesDirectory();     // ~/.cache
    static std::string homeDirectory();
    static std::string tempDirectory();  // the program's private temporary folder
};

}  // namespace sx
