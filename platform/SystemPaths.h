#pragma once
// Where the user's and the system's files live. Every place follows the
// environment, so tests move it with ScopedEnv:
//
//   documents   $XDG_DOCUMENTS_DIR, else ~/Documents
//   library     $XDG_DATA_HOME, else ~/.local/share
//   caches      $XDG_CACHE_HOME, else ~/.cache
//   config      $XDG_CONFIG_HOME, else ~/.config
//   home        $HOME, else the account's home folder
//   temporary   $XDG_RUNTIME_DIR/scribbix-tmp, else $TMPDIR (or /tmp)/scribbix-<uid>
//
// Like the XDG rules, an empty or relative variable counts as unset.

#include <filesystem>
#include <string_view>

namespace sx {

class SystemPaths {
public:
    SystemPaths() = delete;

    static std::filesystem::path documents();
    static std::filesystem::path library();
    static std::filesystem::path caches();
    static std::filesystem::path config();
    static std::filesystem::path home();

    // A private folder for this user, created with mode 0700 on first use.
    // Before use it must be a real directory (no symlink) owned by the user
    // with no group or other access; if not, a fresh private folder made with
    // mkdtemp takes its place (reused while the problem lasts) and a warning
    // says why. Empty when not even that could be made.
    static std::filesystem::path temporary();

    // Where a fixed absolute system path lies: under $SX_SYSTEM_ROOT when
    // set, else under "/" (the path itself).
    static std::filesystem::path systemPath(std::string_view fixedPath);

    // The tablet driver's install layout, one table for every program that
    // names it. The key is the fixed path the driver's design gives (of
    // another platform); the answer is its Linux place under the root of
    // systemPath (so tests move it with $SX_SYSTEM_ROOT), or for a key
    // starting "~/" its place in this user's folders. Installed programs
    // lie under the install prefix the build was configured with.
    //
    //   /Library/LaunchAgents/com.Stylorant.Service.plist
    //       <prefix>/lib/systemd/user/stylorant.service
    //   /Library/Preferences/Stylorant.Service.{688B...}.plist
    //       /etc/xdg/stylorant/Stylorant.Service.{688B...}.plist
    //   ~/Library/Preferences/Stylorant.Service.{688B...}.plist
    //       <config>/stylorant/Stylorant.Service.{688B...}.plist
    //   /Library/StylorantService                  <prefix>/lib/stylorant
    //   /Library/StylorantService/StylorantService <prefix>/lib/stylorant/StylorantService
    //   /Library/StylorantService/Glimmerbar.app/  <prefix>/lib/stylorant/Glimmerbar
    //   /Applications/StylorantSetting             <prefix>/lib/stylorant-setting
    //   /Applications/StylorantSetting/StylorantSetting.app/
    //       <prefix>/lib/stylorant-setting/StylorantSetting
    //
    // Empty, with a warning, for a path the table does not hold: nothing is
    // ever made up from a name the table does not know.
    static std::filesystem::path tabletInstallPath(std::string_view fixedPath);
    // The install prefix the build was configured with.
    static std::filesystem::path installPrefix();
};

}  // namespace sx
