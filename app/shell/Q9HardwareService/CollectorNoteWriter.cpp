/*
 * Passes each pen point of note writing straight on to the shared drawing service, and keeps no
 * points or state of its own.
 */
#include "app/shell/Q9HardwareService/CollectorNoteWriter.h"

#include "app/notes/PostItNoteDrawingService/PostItNoteDrawingService.h"

namespace sx {

namespace {
// Asked for anew at each point, so this writer holds no reference to the service between calls.
PostItNoteDrawingService& collector() {
    return PostItNoteDrawingService::sharedPostItNoteDrawingService();
}
}  // namespace

CollectorNoteWriter& CollectorNoteWriter::shared() {
    static CollectorNoteWriter writer;
    return writer;
}

void CollectorNoteWriter::addMouseDownPoint(Point boardPoint, int pressure) {
    collector().addMouseDownPoint(boardPoint, pressure);
}

void CollectorNoteWriter::addMouseMovePoint(Point boardPoint, int pressure) {
    collector().addMouseMovePoint(boardPoint, pressure);
}

void CollectorNoteWriter::addMouseUpPoint(Point boardPoint, int pressure) {
    collector().addMouseUpPoint(boardPoint, pressure);
}

}  // namespace sx
