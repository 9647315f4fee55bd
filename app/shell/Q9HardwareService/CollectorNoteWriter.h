#pragma once
// The board reader's note writer for the program: hands the pen points of
// note writing, in board units, to the notes' collector
// (PostItNoteDrawingService::sharedPostItNoteDrawingService). The reader
// reports pressure as the board's raw integer; the collector keeps it as a
// number unchanged. Main thread only.

#include "app/shell/Q9HardwareService/DataHandler.h"

namespace sx {

class CollectorNoteWriter final : public Q9NoteWriter {
public:
    // The one the shared board service writes to.
    static CollectorNoteWriter& shared();

    void addMouseDownPoint(Point boardPoint, int pressure) override;
    void addMouseMovePoint(Point boardPoint, int pressure) override;
    void addMouseUpPoint(Point boardPoint, int pressure) override;
};

}  // namespace sx
