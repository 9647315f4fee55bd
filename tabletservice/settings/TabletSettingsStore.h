#pragma once
// Where tablet settings are kept: a system-wide file the service only reads,
// and the user's preferences domain it writes.
//
// Rules:
// - Load order: defaults from the parameters, then the system-wide entry,
//   then the user's entry; each read is validated, so a bad curve in either
//   file gives the identity curve and bad keys give way key by key to what
//   came before.
// - The system file is read, never written, moved or repaired: it belongs to
//   the administrator. A system file that is missing is normal; one that
//   cannot be used (not a regular file, too large, not a binary property
//   list holding a dictionary) is reported once per load and ignored.
// - Saving writes the user's entry through the settings domain, which writes
//   the whole file atomically. A save that fails is reported (a warning) and
//   returned; the change stays in memory and the domain writes it with its
//   next successful change.
// - ApplySettings is the one entry for settings a client sends: refused
//   settings change nothing and save nothing.
// - Main thread only; the domain outlives the store.

#include <filesystem>
#include <string>

#include "tabletservice/settings/PropertyListValues.h"

namespace sx {
class SettingsDomain;
}
struct CTabletDevice;

class TabletSettingsStore {
public:
    // The system file is larger than any settings file could be beyond this.
    static constexpr size_t kMaxSystemFileBytes = size_t{4} << 20;

    TabletSettingsStore(std::filesystem::path systemFile, sx::SettingsDomain& user);

    // Default layout, system-wide entry, user entry, each validated; then the
    // mapping rectangle is recomputed and the settings count as constructed.
    void LoadSettings(CTabletDevice& tablet);
    // Writes the tablet's entry into the user's domain; false when it was
    // not written (said in a warning).
    [[nodiscard]] bool SaveSettings(const CTabletDevice& tablet);

    enum class ApplyOutcome {
        Applied,    // read, saved, mapping recomputed
        Refused,    // nothing changed, nothing saved
        SaveFailed  // applied, but the file was not written
    };
    // `why` says what was refused or why the save failed.
    [[nodiscard]] ApplyOutcome ApplySettings(CTabletDevice& tablet, const PlistDictionary& dict,
                                             std::string* why = nullptr);

private:
    const PlistDictionary* systemEntries();

    std::filesystem::path systemFile_;
    sx::SettingsDomain& user_;
    PlistDictionary system_;  // the system file's dictionary, read at each load
};
