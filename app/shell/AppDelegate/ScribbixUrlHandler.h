#pragma once
// Answers scribbix URLs, whether the program was started with one or a later
// start handed one over (SingleInstance). A room is joined only after the
// user said yes in a confirm alert that names the room: a link clicked by
// mistake, or planted in a page, must not put the user in someone's room.
//
// Every URL that opens nothing leaves a log line: one without a room
// (ScribbixUrl), one the user declined, one whose question ended without an
// answer (the program quitting), and one that came while no cloud board was
// there to open it. Main thread only.

#include <string>
#include <vector>

namespace sx {

class CloudBoardRoomOpener;

class ScribbixUrlHandler {
public:
    // The opener is not owned and may be null (then nothing opens).
    explicit ScribbixUrlHandler(CloudBoardRoomOpener* opener = nullptr) : opener_(opener) {}

    void setOpener(CloudBoardRoomOpener* opener) { opener_ = opener; }

    // True when the user agreed and the room was asked to open.
    bool handleURL(const std::string& text);

    // Every argument that is a scribbix URL, in order; other arguments are
    // not ours and are logged as ignored. Answers how many rooms were asked
    // to open.
    int handleArguments(const std::vector<std::string>& arguments);

private:
    CloudBoardRoomOpener* opener_;  // not owned
};

}  // namespace sx
