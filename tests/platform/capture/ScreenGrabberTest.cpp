// The screen grabber without an X server: it says so once and answers
// nothing, instead of a picture of nothing.

#include <gtest/gtest.h>

#include "platform/capture/ScreenGrabber.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

TEST(ScreenGrabberWithoutDisplay, SaysSoAndAnswersNothing) {
    // A display no server holds.
    test::ScopedEnv display("DISPLAY", ":57913");
    test::WarningCapture warnings;
    X11ScreenGrabber grabber;
    EXPECT_FALSE(grabber.isOpen());
    EXPECT_EQ(warnings.count("cannot open the display"), 1u);
    EXPECT_FALSE(grabber.canRecordScreen());
    EXPECT_TRUE(grabber.windows().empty());
    EXPECT_TRUE(grabber.grab(Rect{0, 0, 100, 100}).isNull());
}

}  // namespace
}  // namespace sx
