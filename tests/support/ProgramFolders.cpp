/*
 * Makes a home and a runtime folder under the given one and points the XDG variables of a copied
 * environment at them, so that a program started with it resolves its paths there. The calling
 * process's own environment is left as it is.
 */
#include "tests/support/ProgramFolders.h"

namespace sx::test {

ProgramFolders programFoldersIn(const std::filesystem::path& dir) {
    const std::filesystem::path home = dir / "home";
    const std::filesystem::path runtime = dir / "runtime";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    // The XDG rules want a runtime folder that only its owner can enter.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const auto text = [](const std::filesystem::path& path) {
        return QString::fromStdString(path.string());
    };
    ProgramFolders folders;
    folders.environment = QProcessEnvironment::systemEnvironment();
    folders.environment.insert("XDG_CONFIG_HOME", text(home / ".config"));
    folders.environment.insert("XDG_DATA_HOME", text(home / ".local"));
    folders.environment.insert("XDG_CACHE_HOME", text(home / ".cache"));
    folders.environment.insert("XDG_DOCUMENTS_DIR", text(home / "Documents"));
    folders.environment.insert("XDG_RUNTIME_DIR", text(runtime));
    folders.environment.insert("QT_QPA_PLATFORM", "xcb");
    folders.settingsFile = home / ".config" / "com.vantorix.Scribbix.plist";
    return folders;
}

}  // namespace sx::test
