/*
 * Each constructor only hands the base controller a style: type number, background and whether the
 * board draws over the desktop. Beyond that, just two kinds act differently: one passes inserted
 * images on to its view model, and one lives in a function-local static pointer that is filled on
 * first use and emptied on request or when the application quits.
 */
#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"

#include <QCoreApplication>

namespace sx {

namespace {

ScreenWindowController::BoardStyle whiteBoard(uint64_t type) {
    return {type, QColor(Qt::white), false};
}

std::unique_ptr<SXTempWhiteboardScreenWindowController>& sharedTemporaryBoard() {
    static std::unique_ptr<SXTempWhiteboardScreenWindowController> board;
    return board;
}

}  // namespace

// Black at one percent opacity lets the desktop show through while the background is still not
// fully transparent.
SXGeneralScreenWindowController::SXGeneralScreenWindowController()
    : ScreenWindowController({kScreenAnnotation, QColor::fromRgbF(0, 0, 0, 0.01f), true}) {}

WhiteboardScreenWindowController::WhiteboardScreenWindowController()
    : ScreenWindowController(whiteBoard(kWhiteboard)) {}

BlackboardScreenWindowController::BlackboardScreenWindowController()
    : ScreenWindowController({kBlackboard, QColor(Qt::black), false}) {}

DiscussionBoardWindowController::DiscussionBoardWindowController()
    : ScreenWindowController(whiteBoard(kDiscussionBoard)) {}

void DiscussionBoardWindowController::insertImages(const std::vector<QImage>& images) {
    screenWindowViewModel().addShapeLayersForImages(images);
}

SXTempWhiteboardScreenWindowController::SXTempWhiteboardScreenWindowController()
    : ScreenWindowController(whiteBoard(kTemporaryWhiteboard)) {}

SXTempWhiteboardScreenWindowController&
SXTempWhiteboardScreenWindowController::sharedWindowController() {
    // A reference to the static pointer itself, so filling it here and resetting it on release act
    // on the same board. A call after a release makes a new board and connects to aboutToQuit
    // again; the extra reset then finds an empty pointer and does nothing.
    auto& board = sharedTemporaryBoard();
    if (!board) {
        board = std::make_unique<SXTempWhiteboardScreenWindowController>();
        // Windows must go before the application does.
        if (auto* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit,
                             [] { releaseSharedWindowController(); });
        }
    }
    return *board;
}

void SXTempWhiteboardScreenWindowController::releaseSharedWindowController() {
    sharedTemporaryBoard().reset();
}

}  // namespace sx
