/*
 * Loads, saves and changes a tablet's settings by layering three sources: computed defaults, an
 * entry in the system file and an entry in the user's domain. LoadSettings applies them in that
 * order, so a later source wins key by key. SaveSettings writes the complete current state,
 * including values that came from the defaults or the system file. ApplySettings checks a client's
 * dictionary before it merges and saves it.
 */
#include "tabletservice/settings/TabletSettingsStore.h"

#include <QtGlobal>

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "platform/BinaryPropertyList.h"
#include "platform/SettingsDomain.h"
#include "tabletservice/device/CTabletDevice.h"
#include "tabletservice/device/TabletMapping.h"
#include "tabletservice/settings/TabletSettings.h"

namespace fs = std::filesystem;

TabletSettingsStore::TabletSettingsStore(fs::path systemFile, sx::SettingsDomain& user)
    : systemFile_(std::move(systemFile)), user_(user) {}

// The pointer returned leads into system_ and holds until the next call, which clears it. Clearing
// first also keeps entries of an earlier load from surviving when the file has since gone or
// become unusable.
const PlistDictionary* TabletSettingsStore::systemEntries() {
    system_.clear();
    std::error_code ec;
    const auto status = fs::status(systemFile_, ec);
    if (ec || status.type() == fs::file_type::not_found) return nullptr;
    const char* problem = nullptr;
    std::string reason;
    if (status.type() != fs::file_type::regular) {
        // On failure file_size returns the largest value of its type, so a file that cannot be
        // measured also ends up in this branch.
        problem = "it is not a regular file";
    } else if (fs::file_size(systemFile_, ec) > kMaxSystemFileBytes || ec) {
        problem = "it is too large or cannot be measured";
    } else {
        std::ifstream in(systemFile_, std::ios::binary);
        const sx::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file that could not be opened sets the fail bit without the end-of-file bit and is
        // caught here, before its empty contents reach the decoder.
        if (!in.good() && !in.eof()) {
            problem = "it cannot be read";
        } else if (auto value = sx::decodeBinaryPropertyList(bytes, {}, &reason);
                   !value || !value->asDictionary()) {
            problem = "it is not a property list holding a dictionary";
        } else {
            system_ = std::move(*value->asDictionary());
            return &system_;
        }
    }
    qWarning("System tablet settings %s are ignored: %s%s%s", systemFile_.c_str(), problem,
             reason.empty() ? "" : ": ", reason.c_str());
    return nullptr;
}

// Expects the device parameters to be filled in, since both the defaults and the key come from
// them.
void TabletSettingsStore::LoadSettings(CTabletDevice& tablet) {
    BuildDefaultLayout(tablet);
    // Gives the tablet usable rectangles and a curve even when neither source has an entry for
    // this key.
    ValidateSettings(tablet);
    const std::string key = MakeSettingsKey(tablet);
    auto readEntry = [&](const sx::PropertyValue* entry, const char* where) {
        if (!entry) return;
        if (const PlistDictionary* dict = entry->asDictionary()) {
            ReadSettings(tablet, *dict);
            ValidateSettings(tablet);
        } else {
            qWarning("%s tablet settings %s are not a dictionary; ignored", where, key.c_str());
        }
    };
    if (const PlistDictionary* system = systemEntries()) {
        const auto it = system->find(key);
        readEntry(it == system->end() ? nullptr : &it->second, "System");
    }
    // The local keeps the value alive while readEntry works through a pointer to it.
    const auto user = user_.value(key);
    readEntry(user ? &*user : nullptr, "User");
    UpdateMappingRect(tablet);
    // Set last, because the ValidateSettings calls above derive the rectangles only while this is
    // 0.
    tablet.Constructed = 1;
}

bool TabletSettingsStore::SaveSettings(const CTabletDevice& tablet) {
    PlistDictionary dict;
    WriteSettings(tablet, dict);
    const std::string key = MakeSettingsKey(tablet);
    sx::Error error;
    if (user_.set(key, sx::PropertyValue(std::move(dict)), &error)) return true;
    qWarning("Tablet settings %s were not saved: %s", key.c_str(),
             error.localizedDescription().c_str());
    return false;
}

TabletSettingsStore::ApplyOutcome TabletSettingsStore::ApplySettings(CTabletDevice& tablet,
                                                                     const PlistDictionary& dict,
                                                                     std::string* why) {
    // The whole dictionary is judged before the first value is taken, so a refusal leaves no
    // half-applied change.
    const std::string refusal = SettingsRefusal(tablet, dict);
    if (!refusal.empty()) {
        qWarning("Tablet settings sent for %s are refused: %s", MakeSettingsKey(tablet).c_str(),
                 refusal.c_str());
        if (why) *why = refusal;
        return ApplyOutcome::Refused;
    }
    // ValidateSettings is not called after this read; the curve and rectangle rules were already
    // enforced by the check above.
    ReadSettings(tablet, dict);
    const bool saved = SaveSettings(tablet);
    UpdateMappingRect(tablet);
    if (saved) return ApplyOutcome::Applied;
    if (why) *why = "the settings file was not written";
    return ApplyOutcome::SaveFailed;
}
