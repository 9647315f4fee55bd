/*
 * Turns settings errors into plain alerts for the user. The object registers itself as the shared
 * settings controller's delegate while it lives; each callback builds its text from the error at
 * once and queues the alert for a later turn of the main loop. Only the finished string crosses
 * over to that turn, so the error need not outlive the callback.
 */
#include "app/shell/AlertController/SettingsProblemAlerts.h"

#include <any>
#include <initializer_list>

#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/AlertController/AlertController.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"

namespace sx {
namespace {

// The format with each "%@" replaced by the next argument.
std::string fill(std::string format, std::initializer_list<std::string> arguments) {
    // The search resumes after the inserted text, so a "%@" inside an argument stays as it is:
    // "%@: %@" with "a%@" and "b" gives "a%@: b". Arguments left over are dropped, and
    // placeholders left over stay in the text.
    size_t at = 0;
    for (const std::string& argument : arguments) {
        at = format.find("%@", at);
        if (at == std::string::npos) break;
        format.replace(at, 2, argument);
        at += argument.size();
    }
    return format;
}

std::string textFromUserInfo(const Error& error, const char* key) {
    auto it = error.userInfo.find(key);
    if (it == error.userInfo.end()) return {};
    // The pointer form of any_cast gives null for a value of another type instead of throwing, so
    // a missing key and a wrong type both end as an empty text.
    if (const auto* text = std::any_cast<std::string>(&it->second)) return *text;
    return {};
}

// Why, in the error's own words; its description when it gives no reason.
std::string reasonOf(const Error& error) {
    std::string reason = error.failureReason();
    return reason.empty() ? error.localizedDescription() : reason;
}

void showLater(std::string message) {
    runLater([message = std::move(message)] { AlertController::showAlertWithMessage(message); });
}

}  // namespace

SettingsProblemAlerts::SettingsProblemAlerts() {
    VXSettingsController::sharedInstance().setDelegate(this);
}

SettingsProblemAlerts::~SettingsProblemAlerts() {
    // The controller was given a plain pointer, which must not stay behind once this object is
    // gone.
    VXSettingsController::sharedInstance().setDelegate(nullptr);
}

std::string SettingsProblemAlerts::messageForUnsavedSettings(const Error& error) {
    return fill(localized("MLS_SettingsCannotBeSaved"), {reasonOf(error)});
}

std::string SettingsProblemAlerts::messageForUnusableFile(const Error& error) {
    // A path under this key selects the set-aside text, which names the new place; without one the
    // text names the file's own path.
    const std::string kept = textFromUserInfo(error, SettingsDomain::kKeptAsidePathKey);
    if (!kept.empty()) return fill(localized("MLS_SettingsFileSetAside"), {reasonOf(error), kept});
    return fill(localized("MLS_SettingsFileInTheWay"),
                {reasonOf(error), textFromUserInfo(error, "NSFilePath")});
}

void SettingsProblemAlerts::settingsCannotBeSaved(const Error& error) {
    showLater(messageForUnsavedSettings(error));
}

void SettingsProblemAlerts::settingRefused(const Error& error) {
    showLater(messageForUnsavedSettings(error));
}

void SettingsProblemAlerts::settingsFileUnusable(const Error& error) {
    showLater(messageForUnusableFile(error));
}

}  // namespace sx
