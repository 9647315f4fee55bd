/*
 * Turns a scribbix URL into a request to open a room, with the user's consent in between: the
 * identifier is extracted, an alert asks, and only a yes reaches the opener. A list of arguments
 * goes through the same path one by one, so one question is over before the next is put.
 */
#include "app/shell/AppDelegate/ScribbixUrlHandler.h"

#include <QtGlobal>

#include <cassert>

#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/AppDelegate/CloudBoardRoomOpener.h"
#include "app/shell/AppDelegate/ScribbixUrl.h"
#include "platform/MainLoop.h"

namespace sx {
namespace {

// Replaces the first "%@" only; a format without one comes back unchanged.
std::string withRoom(std::string format, const std::string& roomId) {
    if (const size_t at = format.find("%@"); at != std::string::npos) format.replace(at, 2, roomId);
    return format;
}

}  // namespace

bool ScribbixUrlHandler::handleURL(const std::string& text) {
    assert(isMainThread());
    const auto roomId = ScribbixUrl::roomIdFromUrl(text);
    if (!roomId) return false;
    const auto join = AlertController::askConfirmAlert(
        localized("MLS_JoinCloudBoardRoom"), localized("MLS_Cancel"),
        withRoom(localized("MLS_AskJoinCloudBoardRoom"), *roomId));
    if (!join) {
        // The program is ending, or the question's window was closed: only
        // the user's yes puts them in a room.
        qInfo(
            "ScribbixUrlHandler: the question to join ended without the user's answer; room %s "
            "is not joined",
            roomId->c_str());
        return false;
    }
    // The answer has two levels: an empty join means that no choice was made, a held false that
    // the user declined. Testing join alone would take a refusal for a yes.
    if (!*join) {
        qInfo("ScribbixUrlHandler: the user did not join room %s", roomId->c_str());
        return false;
    }
    // Read only now, so what counts is the opener set when the answer comes, not when the URL
    // came.
    if (!opener_) {
        qWarning("ScribbixUrlHandler: no cloud board to open room %s", roomId->c_str());
        return false;
    }
    opener_->requestOpenCloudBoardFlowWithRoomID(*roomId);
    return true;
}

int ScribbixUrlHandler::handleArguments(const std::vector<std::string>& arguments) {
    int opened = 0;
    for (const auto& argument : arguments) {
        if (!ScribbixUrl::isScribbixUrl(argument)) {
            qWarning("ScribbixUrlHandler: ignored an argument of %zu bytes that is no scribbix URL",
                     argument.size());
            continue;
        }
        // A URL that opens nothing does not end the loop; those after it still get their turn.
        if (handleURL(argument)) ++opened;
    }
    return opened;
}

}  // namespace sx
