#pragma once
// The door of the cloud board: the toolbar's cloud-board button and the
// scribbix room links come through here before any room window opens.
//
// The gate (prepareToOpenCloudBoard) asks the server for its API version
// and refuses a server whose major version is newer than the one we
// support (with an offer to download a newer program); then, when a
// recording, the recording settings, the camera window, a board or a tool
// other than the cursor is active, it asks whether to stop them. Opening
// the start window (requestOpenCloudEntryWindowWithRoomID) checks the
// camera and microphone permissions, hides the toolbar and the notes and
// has the coordinator run the start window.
//
// Rules:
// - Main thread only. The version check waits for the server while the
//   main loop keeps turning (the version's answer is delivered there); the
//   wait is bounded by kVersionTimeout and a wait that runs out is error 1
//   whose nested error says the server did not answer in time, never a
//   hang. While it waits the user sees so and may cancel, which stops the
//   request and closes the gate without an alert.
// - Versions compare numerically: "10.0.0" is newer than "2.0.0". A reply
//   with no leading number is refused like a newer server.
// - The cloud board as the board in use (the toolbar marks it so before it
//   asks the gate) is not in the room's way; any other board is.
// - Every refusal reaches the user: the update question, a plain alert with
//   the error's text, or the permission check's own alert; and a log line.
// - The requests and the shell delegate are handed in (setRequests,
//   setShellDelegate); without them every request fails with error 1 and
//   every question to the shell answers no.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/cloudboard/SXCloudBoardService/CloudBoardRequests.h"
#include "app/cloudboard/SXCloudBoardService/SXCloudBoardShellDelegate.h"
#include "platform/Error.h"

namespace sx {

class SXCloudBoardService {
public:
    static constexpr double kVersionTimeout = 60.0;
    // The version the refusal names, whatever the preference holds.
    static constexpr const char* kSupportedVersionText = "2.0.0";
    static constexpr const char* kDownloadAddress = "https://www.vantorix.com/scribbix/download";
    static constexpr const char* kDownloadAddressChina =
        "https://www.vantorix.cn/scribbix/download";

    SXCloudBoardService();
    ~SXCloudBoardService();

    // The one service of the program, made on first use.
    static SXCloudBoardService& shareService();

    void setRequests(std::shared_ptr<CloudBoardRequests> requests);
    // Never null: the do-nothing requests when none were handed in.
    const std::shared_ptr<CloudBoardRequests>& requests() const { return requests_; }
    // Not owned; must outlive its use here. Null brings the defaults back.
    void setShellDelegate(SXCloudBoardShellDelegate* shell);
    SXCloudBoardShellDelegate& shell() const;

    // The gate: true when a room window may open.
    [[nodiscard]] bool prepareToOpenCloudBoard();
    // The version check alone; false with the error stored when the server
    // is not supported or did not answer.
    bool supportOpenCloudBoardVersionWithError(Error* error,
                                               double timeoutSeconds = kVersionTimeout);
    // The server's version against the supported one (their major numbers).
    static bool canOpenCloudBoardWithVersion(std::string_view version,
                                             std::string_view supportedVersion);
    // -1, 0 or 1, numerically component by component, a missing component
    // counting as 0 and a component without digits as 0.
    static int compareVersion(std::string_view a, std::string_view b);
    // Nothing is in the room's way.
    bool canOpenInvitedCloudBoardWindow() const;
    // Permissions, then the start window for the room (empty from the toolbar).
    void requestOpenCloudEntryWindowWithRoomID(const std::string& roomID);

    static std::string downloadAddressForLocale(int64_t locale);

private:
    void mainthreadOpenCloudEntryWindowWithRoomID(const std::string& roomID);

    std::shared_ptr<CloudBoardRequests> requests_;
    SXCloudBoardShellDelegate* shell_ = nullptr;  // not owned
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sx
