// The hand-off from a capture thread to the main thread: the latest frame
// wins, a backlog never reaches the main thread, and nothing arrives once
// the hand-off is closed.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/capture/FrameHandOff.h"

namespace sx {
namespace {

constexpr double kWait = 5;

// Frames told apart by their width.
QImage frameOfWidth(int width) {
    return QImage(width, 2, QImage::Format_RGB32);
}

// Offers the widths from a thread of its own and waits for it: the main
// loop does not turn meanwhile, as with a main thread busy elsewhere.
void offerFromThread(FrameHandOff& handOff, const std::vector<int>& widths) {
    std::thread capture([&] {
        for (int w : widths) handOff.offer(frameOfWidth(w));
    });
    capture.join();
}

TEST(FrameHandOff, BusyMainThreadGetsOnlyTheLatestFrameOnItsOwnThread) {
    std::vector<int> seen;
    bool onMain = true;
    FrameHandOff handOff([&](const QImage& frame) {
        seen.push_back(frame.width());
        onMain = onMain && isMainThread();
    });
    offerFromThread(handOff, {10, 20, 30, 40});
    EXPECT_EQ(handOff.replaced(), 3u);

    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }, kWait));
    // A later turn would show a second delivery of the backlog.
    bool turned = false;
    runLater([&] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }, kWait));
    EXPECT_EQ(seen, std::vector<int>{40});
    EXPECT_TRUE(onMain);

    // Once taken, the next frame is delivered in its turn.
    offerFromThread(handOff, {50});
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }, kWait));
    EXPECT_EQ(seen.back(), 50);
    EXPECT_EQ(handOff.offered(), 5u);
    EXPECT_EQ(handOff.delivered(), 2u);
    EXPECT_EQ(handOff.replaced(), 3u);
}

TEST(FrameHandOff, DroppedOrClosedFramesAreNeverDelivered) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "dropped");
        int delivered = 0;
        FrameHandOff handOff([&](const QImage&) { ++delivered; });
        offerFromThread(handOff, {10});
        if (close)
            handOff.close();
        else
            handOff.drop();
        bool turned = false;
        runLater([&] { turned = true; });
        ASSERT_TRUE(waitUntil([&] { return turned; }, kWait));
        EXPECT_EQ(delivered, 0);
        offerFromThread(handOff, {20});
        turned = false;
        runLater([&] { turned = true; });
        ASSERT_TRUE(waitUntil([&] { return turned; }, kWait));
        // A dropped frame leaves the hand-off working; a closed one stays shut.
        EXPECT_EQ(delivered, close ? 0 : 1);
    }
}

}  // namespace
}  // namespace sx
