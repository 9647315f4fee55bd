#pragma once
// The commands a board's context menu offers. A chosen item carries its
// command, never its title: a localized title changes with the language and
// can contain another item's title, so it cannot name a command.

#include <cstdint>

namespace sx {

enum class BoardMenuCommand {
    BackToMainToolbar,
    HideToolbar,
    EnableCursor,
    EnablePencil,
    PenVeryThin,
    PenThin,
    PenNormal,
    PenThick,
    PenVeryThick,
    Eraser,
    Line,
    Circle,
    Rectangle,
    Arrow,
    DoubleArrow,
    TextRectangle,
    ClearScreen,
    Undo,
    CloseWhiteBoard,
    CloseBlackBoard,
    CloseDiscussionBoard,
    CloudBoard,
    DiscussionBoard,
    WhiteBoard,
    BlackBoard,
    Lazer,
    Screenshots,
    Magnifier,
    OpenWebcam,
    WebcamSettings,
    ScreenRecordSetting,
    StartOrStopRecording,
    PauseOrResumeRecording,
    Settings,
    // One of the pen colours; penColor holds its index.
    PenColor,
};

struct BoardMenuChoice {
    BoardMenuCommand command = BoardMenuCommand::EnableCursor;
    uint64_t penColor = 0;  // PenColor only
};

}  // namespace sx
