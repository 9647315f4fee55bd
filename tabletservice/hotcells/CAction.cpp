/*
 * Stores, reloads and performs the actions attached to hot cells. CreateAction picks the class
 * from a stored Type, Load then fills its fields, and Run does the work when the cell is
 * triggered. Each subclass's Save and Load call the CAction version first and then handle their
 * own keys. Run reaches the outside through HotCellHost; program paths and addresses from the
 * settings must first pass a check that returns a reason for refusal, where an empty string means
 * accepted.
 */
#include "tabletservice/hotcells/CAction.h"

#include <QUrl>
#include <QtGlobal>

#include <array>
#include <utility>

#include "platform/ProgramLauncher.h"
#include "tabletservice/device/CTabletDevice.h"
#include "tabletservice/hotcells/CHotCell.h"

namespace {

// An unset string leaves no key behind, while one that is set but empty is still written, so the
// two stay distinct in the stored form.
void saveString(PlistDictionary& dict, const char* key, const std::optional<std::string>& value) {
    if (value) dict[key] = sx::PropertyValue(*value);
}

// Modifier bits and the key code posted for each, in posting order. Both
// command bits post the same key: the stored form has one command key code.
constexpr std::array<std::pair<int32_t, int32_t>, 8> kModifierKeys = {{
    {0x2, 56},
    {0x200, 60},
    {0x4, 59},
    {0x400, 62},
    {0x8, 58},
    {0x800, 61},
    {0x10, 55},
    {0x1000, 55},
}};

}  // namespace

void CAction::Save(PlistDictionary& dict) const {
    SetIntValue(dict, "Type", Type);
    saveString(dict, "Description", Description);
}

// Type is overwritten with the stored value. This lets a plain CAction made for an unknown type
// write the same number back on the next Save.
void CAction::Load(const PlistDictionary& dict) {
    Type = GetIntValue(dict, "Type", 0);
    Description = CopyStringValue(dict, "Description");
}

// A plain action does nothing in any state, so a cell may hold one without harm to the actions
// that run after it.
void CAction::Run(CHotCell&, int32_t, HotCellHost&) {}

void CLaunchAction::Save(PlistDictionary& dict) const {
    CAction::Save(dict);
    saveString(dict, "FileURL", FileURL);
    saveString(dict, "Path", Path);
    saveString(dict, "Parameter", Parameter);
}

void CLaunchAction::Load(const PlistDictionary& dict) {
    CAction::Load(dict);
    FileURL = CopyStringValue(dict, "FileURL");
    Path = CopyStringValue(dict, "Path");
    Parameter = CopyStringValue(dict, "Parameter");
}

// Press and click both launch, and release is ignored so that a press and release pair starts the
// program once. Only Path is passed on; FileURL and Parameter take no part in running. An unset
// Path is checked as an empty string.
void CLaunchAction::Run(CHotCell&, int32_t state, HotCellHost& host) {
    if (state == kRunRelease) return;
    const std::string path = Path.value_or(std::string());
    const std::string refusal = sx::programRefusal(path);
    if (!refusal.empty()) {
        qWarning("Hot cell launch refused for \"%s\": %s", path.c_str(), refusal.c_str());
        return;
    }
    host.launchProgram(path);
}

void CHotKeyAction::Save(PlistDictionary& dict) const {
    CAction::Save(dict);
    SetIntValue(dict, "HotKey", HotKey);
    SetIntValue(dict, "Modifier", Modifier);
}

// A missing HotKey reads as 0, which Run treats as a real key code; only -1 stands for no key.
void CHotKeyAction::Load(const PlistDictionary& dict) {
    CAction::Load(dict);
    HotKey = GetIntValue(dict, "HotKey", 0);
    Modifier = GetIntValue(dict, "Modifier", 0);
}

// Press and release are two halves of one keystroke: whatever a press puts down stays down until
// the release arrives. Modifiers go down before the key and come up after it, so the key is
// pressed and lifted while they are held. With HotKey -1 only the modifiers are posted.
void CHotKeyAction::Run(CHotCell& cell, int32_t state, HotCellHost& host) {
    if (!cell.tablet) return;  // a cell outside any tablet's lists posts nothing
    CTabletDevice& tablet = *cell.tablet;
    const bool hasKey = HotKey != -1;
    switch (state) {
        case kRunPress:
            PostModifiers(tablet, Modifier, true, host);
            if (hasKey) host.postKey(tablet, HotKey, true);
            break;
        case kRunRelease:
            if (hasKey) host.postKey(tablet, HotKey, false);
            PostModifiers(tablet, Modifier, false, host);
            break;
        // A click has no later release, so it posts the whole keystroke here, both down and up.
        default:
            PostModifiers(tablet, Modifier, true, host);
            if (hasKey) {
                host.postKey(tablet, HotKey, true);
                host.postKey(tablet, HotKey, false);
            }
            PostModifiers(tablet, Modifier, false, host);
            break;
    }
}

void CInternetAction::Save(PlistDictionary& dict) const {
    CAction::Save(dict);
    saveString(dict, "URL", URL);
}

void CInternetAction::Load(const PlistDictionary& dict) {
    CAction::Load(dict);
    URL = CopyStringValue(dict, "URL");
}

void CInternetAction::Run(CHotCell&, int32_t state, HotCellHost& host) {
    if (state == kRunRelease) return;
    const std::string url = URL.value_or(std::string());
    // This check must stay ahead of openUrl, because the address is whatever the settings held.
    const std::string refusal = UrlRefusal(url);
    if (!refusal.empty()) {
        // The address may carry a query with private words; only its scheme
        // and host are worth a log line.
        const QUrl parsed(QString::fromStdString(url));
        qWarning("Hot cell address refused (%s://%s): %s", qPrintable(parsed.scheme()),
                 qPrintable(parsed.host()), refusal.c_str());
        return;
    }
    host.openUrl(url);
}

void CSpecialAction::Save(PlistDictionary& dict) const {
    CAction::Save(dict);
    SetIntValue(dict, "SpecID", SpecID);
}

void CSpecialAction::Load(const PlistDictionary& dict) {
    CAction::Load(dict);
    SpecID = GetIntValue(dict, "SpecID", 0);
}

// These numbers are what SpecID keeps in the settings, so renumbering a case changes what existing
// cells open. 1, 2 and 7 are found by URL scheme, 3 to 6 by content type; SpecID 3, for example,
// asks for the application for video/mpeg.
std::optional<DefaultApplicationTarget> CSpecialAction::targetFor(int32_t specID) {
    using K = DefaultApplicationTarget::Kind;
    switch (specID) {
        case 1:
            return DefaultApplicationTarget{K::Url, "http://"};
        case 2:
            return DefaultApplicationTarget{K::Url, "mailto:"};
        case 3:
            return DefaultApplicationTarget{K::ContentType, "video/mpeg"};
        case 4:
            return DefaultApplicationTarget{K::ContentType, "audio/mpeg"};
        case 5:
            return DefaultApplicationTarget{K::ContentType, "text/plain"};
        case 6:
            return DefaultApplicationTarget{K::ContentType, "image/jpeg"};
        case 7:
            return DefaultApplicationTarget{K::Url, "file:///"};
        default:
            return std::nullopt;
    }
}

void CSpecialAction::Run(CHotCell&, int32_t state, HotCellHost& host) {
    if (state == kRunRelease) return;
    const auto target = targetFor(SpecID);
    if (!target) {
        qWarning("Hot cell special action %d names no application; nothing opened", SpecID);
        return;
    }
    host.openDefaultApplication(*target);
}

void CMouseWheel::Save(PlistDictionary& dict) const {
    CAction::Save(dict);
    SetIntValue(dict, "HTick", HTick);
}

void CMouseWheel::Load(const PlistDictionary& dict) {
    CAction::Load(dict);
    HTick = GetIntValue(dict, "HTick", 0);
}

// Scrolls once by HTick for a press or a click. The host needs a tablet to scroll for, so a cell
// without one does nothing.
void CMouseWheel::Run(CHotCell& cell, int32_t state, HotCellHost& host) {
    if (state == kRunRelease) return;
    if (cell.tablet) host.scrollWheel(*cell.tablet, HTick);
}

// A new action type needs a case here as well as a class. Without it the entry loads as a plain
// CAction, which keeps only Type and Description, and its other keys are gone after the next save.
std::unique_ptr<CAction> CreateAction(int32_t type) {
    switch (type) {
        case kActionLaunch:
            return std::make_unique<CLaunchAction>();
        case kActionHotKey:
            return std::make_unique<CHotKeyAction>();
        case kActionInternet:
            return std::make_unique<CInternetAction>();
        case kActionSpecial:
            return std::make_unique<CSpecialAction>();
        case kActionMouseWheel:
            return std::make_unique<CMouseWheel>();
        default:
            return std::make_unique<CAction>();
    }
}

// Bits without a table entry are ignored. Bits 0x6 post key 56 and then 59, in the same order
// going down and coming up; with both command bits set, key 55 is posted twice.
void PostModifiers(CTabletDevice& tablet, int32_t bits, bool down, HotCellHost& host) {
    if (bits == 0) return;
    for (const auto& [bit, key] : kModifierKeys)
        if (bits & bit) host.postKey(tablet, key, down);
}

std::string UrlRefusal(const std::string& url) {
    if (url.empty()) return "no address is set";
    // Strict mode rejects malformed text instead of repairing it, so what is checked is what was
    // stored.
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid()) return "the address is not a valid URL";
    const QString scheme = parsed.scheme().toLower();
    // A mail address opens the mail program on a new message; it names no host.
    if (scheme == QLatin1String("mailto"))
        return parsed.path().contains(QLatin1Char('@')) ? std::string()
                                                        : "the mail address names nobody";
    // Text without a scheme, such as a bare host name, is refused here too, since its scheme is
    // empty.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return "only http, https and mailto addresses are opened";
    if (parsed.host().isEmpty()) return "the address names no host";
    return {};
}
