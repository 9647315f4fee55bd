#pragma once
// The five board kinds. They differ in the board's background and in a few
// particulars: the screen-annotation board draws over the live desktop and
// takes no drops; the discussion board takes pictures; the temporary
// whiteboard is one board for the whole program.

#include <memory>
#include <vector>

#include "app/canvas/ScreenWindowController/ScreenWindowController.h"

namespace sx {

class SXGeneralScreenWindowController : public ScreenWindowController {
public:
    SXGeneralScreenWindowController();
};

class WhiteboardScreenWindowController : public ScreenWindowController {
public:
    WhiteboardScreenWindowController();
};

class BlackboardScreenWindowController : public ScreenWindowController {
public:
    // A note's ink is drawn in this colour on the blackboard.
    static constexpr uint64_t kNoteInkColor = 19;
    BlackboardScreenWindowController();
};

class DiscussionBoardWindowController : public ScreenWindowController {
public:
    DiscussionBoardWindowController();
    void insertImages(const std::vector<QImage>& images) override;
};

class SXTempWhiteboardScreenWindowController : public ScreenWindowController {
public:
    // Made on first use; it goes when the program quits.
    static SXTempWhiteboardScreenWindowController& sharedWindowController();
    // Lets the shared board go now (tests, and the end of the program).
    static void releaseSharedWindowController();

    SXTempWhiteboardScreenWindowController();
};

}  // namespace sx
