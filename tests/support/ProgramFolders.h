#pragma once
// Folders of its own for the program run by a test: settings, data, cache,
// documents and the runtime folder (its single-instance socket), all under
// one folder of the test's, so that nothing of the user's is read or
// written and two runs on the same folder see each other's settings.

#include <QProcessEnvironment>

#include <filesystem>

namespace sx::test {

struct ProgramFolders {
    // This process's environment with the folders in place, for xcb.
    QProcessEnvironment environment;
    // Where the program keeps its settings.
    std::filesystem::path settingsFile;
};

// Makes the folders under `dir` (the runtime folder private to the user).
ProgramFolders programFoldersIn(const std::filesystem::path& dir);

}  // namespace sx::test
