// Pictures of the note window to look at: one sheet with every kind (rows)
// in every look (columns), the last row a long title while a board is in
// use. Runs only when SX_SCREENSHOT_DIR names a folder to write to.

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "tests/app/notes/NoteWindowFixture.h"

namespace sx::test {
namespace {

class NoteWindowScreenshotsTest : public NoteWindowFixture {};

TEST_F(NoteWindowScreenshotsTest, EveryKindInEveryLook) {
    const char* dir = std::getenv("SX_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "set SX_SCREENSHOT_DIR to write the screenshots";
    QDir().mkpath(QString::fromLocal8Bit(dir));
    const char* states[] = {"-Normal", "-Highlighted", "-Selected"};
    constexpr int kCell = 210;
    QImage sheet(3 * kCell + 10, 6 * 190 + 10, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor("#E8E8E8"));
    QPainter painter(&sheet);
    for (int row = 0; row < 6; ++row) {
        const PostItNoteType type = row < 5 ? row : 0;
        ASSERT_TRUE(PreferenceController::setNowUseBoardType(row == 5 ? 1 : 0));
        auto note = makeNote(type, localizedTitleForPostItNoteType(type));
        if (row == 5)
            note->setDisplayWindowTitle("A post-it note with a title far too long to fit 123");
        for (int col = 0; col < 3; ++col) {
            note->setImageState(states[col]);
            note->window()->render(&painter, QPoint(10 + col * kCell, 10 + row * 190), QRegion(),
                                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }
    painter.end();
    ASSERT_TRUE(sheet.save(QString::fromLocal8Bit(dir) + "/note-windows.png"));
}

}  // namespace
}  // namespace sx::test
