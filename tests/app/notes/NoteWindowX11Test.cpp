// The note window on the test display, driven by synthesized X input: the
// pointer over it gives the hover look on screen, and its close button,
// with the close query off, deletes the note's folder and ends the note.

#include <gtest/gtest.h>

#include <QWidget>

#include "app/foundation/PreferenceController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "platform/MainLoop.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/app/notes/NoteWindowFixture.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

namespace fs = std::filesystem;

class NoteWindowX11Test : public NoteWindowFixture {
protected:
    void SetUp() override {
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        NoteWindowFixture::SetUp();
    }
};

// The centre of a child widget of the window, in screen space.
Point centreOf(QWidget* child) {
    const Rect window = windowFrameInScreenSpace(child->window());
    const QRect r = child->geometry();
    return {window.origin.x + r.center().x(),
            window.origin.y + window.size.height - r.center().y()};
}

TEST_F(NoteWindowX11Test, HoverShowsOnScreenAndCloseDeletesTheNote) {
    ASSERT_TRUE(PreferenceController::setQueryBeforeClosePostItNote(false));
    X11Driver x;
    ASSERT_TRUE(x.isOpen()) << x.error();
    auto note = makeNote(kPostItNoteTypePostIt, "Post-it notes");
    note->setDelegate(&delegate);
    note->setFrame(Rect(300, 300, 200, 180));
    ASSERT_TRUE(x.movePointer({50, 50}));
    ASSERT_TRUE(showAndWaitExposed(note->window()));
    const Rect frame = note->frame();
    // A point of the title bar left of the label: the bar's own colour.
    const Point bar{frame.origin.x + 1, frame.origin.y + frame.size.height - 16};

    const QColor normal("#6C8B85"), hover("#82A8A1");
    ASSERT_TRUE(
        waitUntil([&] { return X11Driver::colorAt(x.grabRootWindow(), bar) == normal; }, kTimeout));
    ASSERT_TRUE(x.movePointer({frame.origin.x + 60, frame.origin.y + 60}));
    ASSERT_TRUE(
        waitUntil([&] { return X11Driver::colorAt(x.grabRootWindow(), bar) == hover; }, kTimeout))
        << X11Driver::colorAt(x.grabRootWindow(), bar).name().toStdString();
    EXPECT_EQ(delegate.entered, 1);
    if (const char* dir = std::getenv("SX_SCREENSHOT_DIR"); dir && *dir)
        x.grabRootWindow().save(QString::fromLocal8Bit(dir) + "/note-window-hover-x11.png");

    ASSERT_TRUE(x.movePointer({20, 20}));
    ASSERT_TRUE(
        waitUntil([&] { return X11Driver::colorAt(x.grabRootWindow(), bar) == normal; }, kTimeout));
    EXPECT_EQ(delegate.left, 1);

    const fs::path folder = noteFolder(*note);
    ASSERT_TRUE(fs::exists(folder));
    ASSERT_TRUE(x.click(centreOf(note->exitButton())));
    ASSERT_TRUE(waitUntil([&] { return delegate.closed == 1; }, kTimeout));
    ASSERT_TRUE(note->storage().waitUntilIdle(kTimeout));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(note->isVisible());
}

}  // namespace
}  // namespace sx::test
