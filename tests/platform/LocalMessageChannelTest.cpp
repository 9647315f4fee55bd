// Lasting channels: messages cross both ways in order on the main thread; a
// peer that stops reading overflows its bounded queue and is closed without
// the sender ever waiting; a peer that writes without pause does not hold
// the others up; a paused channel holds its messages until resumed; the
// socket is private to the user; a peer of another user never becomes a
// channel.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/LocalMessageChannel.h"
#include "platform/MainLoop.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

class LocalMessageChannelTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path path = dir / "channel.sock";
    std::vector<std::unique_ptr<LocalMessageChannel>> accepted;

    std::vector<Bytes> atServer;

    // Every accepted channel echoes what it receives.
    std::unique_ptr<LocalMessageListener> listen(LocalMessageChannelOptions options = {}) {
        return LocalMessageListener::listen(
            path,
            [this](std::unique_ptr<LocalMessageChannel> c) {
                LocalMessageChannel* raw = c.get();
                raw->setMessageHandler([this, raw](const Bytes& m) {
                    atServer.push_back(m);
                    EXPECT_TRUE(isMainThread());
                    (void)raw->send(m);
                });
                accepted.push_back(std::move(c));
            },
            options);
    }
};

TEST_F(LocalMessageChannelTest, MessagesCrossBothWaysInOrder) {
    auto listener = listen();
    ASSERT_TRUE(listener);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the socket must be the user's alone";

    auto client = LocalMessageChannel::connect(path);
    ASSERT_TRUE(client);
    std::vector<Bytes> atClient;
    client->setMessageHandler([&](const Bytes& m) { atClient.push_back(m); });
    for (const char* text : {"one", "", "three"})
        ASSERT_EQ(client->send(bytesOf(text)), LocalMessageChannel::SendResult::Sent);
    ASSERT_TRUE(waitUntil([&] { return atClient.size() == 3; }, 5));
    EXPECT_EQ(atServer, (std::vector<Bytes>{bytesOf("one"), {}, bytesOf("three")}));
    EXPECT_EQ(atClient, atServer);
    ASSERT_TRUE(accepted[0]->peer());
    EXPECT_EQ(accepted[0]->peer()->uid, currentUserId());

    // The peer leaving is heard once, on a later turn.
    std::vector<std::string> closes;
    accepted[0]->setClosedHandler([&](const std::string& why) { closes.push_back(why); });
    client.reset();
    ASSERT_TRUE(waitUntil([&] { return !closes.empty(); }, 5));
    EXPECT_EQ(closes, (std::vector<std::string>{"the peer left"}));
    EXPECT_FALSE(accepted[0]->isOpen());
}

TEST_F(LocalMessageChannelTest, APeerThatStopsReadingOverflowsAndIsClosedWithoutAWait) {
    test::WarningCapture warnings;
    LocalMessageChannelOptions options;
    options.maxQueuedBytes = 64 * 1024;
    auto listener = listen(options);
    ASSERT_TRUE(listener);
    // A peer that connects and never reads.
    const int raw = connectToLocalMessagePath(path, {}, nullptr);
    ASSERT_GE(raw, 0);
    ASSERT_TRUE(waitUntil([&] { return accepted.size() == 1; }, 5));
    LocalMessageChannel& toStalled = *accepted[0];
    bool closedHeard = false;
    toStalled.setClosedHandler([&](const std::string&) { closedHeard = true; });

    const Bytes chunk(4096, 0x5a);
    LocalMessageChannel::SendResult last = LocalMessageChannel::SendResult::Sent;
    int sent = 0;
    const auto start = std::chrono::steady_clock::now();
    while (last == LocalMessageChannel::SendResult::Sent && sent < 10000) {
        last = toStalled.send(chunk);
        ++sent;
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(last, LocalMessageChannel::SendResult::Overflow);
    EXPECT_LT(spent, std::chrono::milliseconds(500)) << "sending must never wait for the peer";
    EXPECT_FALSE(toStalled.isOpen());
    EXPECT_EQ(toStalled.send(chunk), LocalMessageChannel::SendResult::Closed);
    EXPECT_TRUE(warnings.contains("the peer does not read"));
    EXPECT_FALSE(closedHeard) << "the closed handler must not run inside send()";
    EXPECT_TRUE(waitUntil([&] { return closedHeard; }, 5));
    ::close(raw);
}

TEST_F(LocalMessageChannelTest, APeerWritingWithoutPauseDoesNotHoldTheOthersUp) {
    auto listener = listen();
    ASSERT_TRUE(listener);
    const int flood = connectToLocalMessagePath(path, {}, nullptr);
    ASSERT_GE(flood, 0);
    ASSERT_TRUE(waitUntil([&] { return accepted.size() == 1; }, 5));
    // Each message costs its handler a little, as answering a request does,
    // so that the flood comes faster than it is handled.
    size_t flooded = 0;
    accepted[0]->setMessageHandler([&](const Bytes&) {
        ++flooded;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) {
        }
    });
    auto other = LocalMessageChannel::connect(path);
    ASSERT_TRUE(other);
    ASSERT_TRUE(waitUntil([&] { return accepted.size() == 2; }, 5));

    // Tiny frames, written from a thread as fast as the socket takes them,
    // for ten seconds or until the other peer was heard.
    std::atomic<bool> writing{true}, stop{false};
    std::thread writer([&] {
        Bytes chunk;
        for (int i = 0; i < 256; ++i) {
            const Bytes frame = encodeMessageFrame(bytesOf("tiny"));
            chunk.insert(chunk.end(), frame.begin(), frame.end());
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        size_t at = 0;
        while (!stop && std::chrono::steady_clock::now() < end) {
            const ssize_t n = ::send(flood, chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL);
            if (n > 0) {
                at = (at + size_t(n)) % chunk.size();
            } else {
                pollfd p{flood, POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
        }
        writing = false;
    });
    bool heardDuringFlood = false, heard = false;
    accepted[1]->setMessageHandler([&](const Bytes&) {
        heard = true;
        heardDuringFlood = writing;
        stop = true;
    });
    EXPECT_TRUE(waitUntil([&] { return flooded > 1000; }, 5));
    ASSERT_EQ(other->send(bytesOf("hello")), LocalMessageChannel::SendResult::Sent);
    EXPECT_TRUE(waitUntil([&] { return heard; }, 12));
    stop = true;
    writer.join();
    ::close(flood);
    EXPECT_TRUE(heardDuringFlood) << "the other peer was heard only once the flood ended";
    EXPECT_TRUE(accepted[0]->isOpen()) << "the flood was not read as a stream of frames";
}

TEST_F(LocalMessageChannelTest, APausedChannelHoldsItsMessagesUntilResumed) {
    auto listener = listen();
    ASSERT_TRUE(listener);
    auto client = LocalMessageChannel::connect(path);
    ASSERT_TRUE(client);
    ASSERT_TRUE(waitUntil([&] { return accepted.size() == 1; }, 5));
    LocalMessageChannel& server = *accepted[0];
    // The first message pauses the channel from inside its handler: the two
    // that came in the same read wait.
    std::vector<Bytes> got;
    server.setMessageHandler([&](const Bytes& m) {
        got.push_back(m);
        if (got.size() == 1) server.pauseReading();
    });
    for (const char* text : {"a", "b", "c"})
        ASSERT_EQ(client->send(bytesOf(text)), LocalMessageChannel::SendResult::Sent);
    ASSERT_TRUE(waitUntil([&] { return !got.empty(); }, 5));
    ASSERT_EQ(client->send(bytesOf("d")), LocalMessageChannel::SendResult::Sent);
    // Nothing to await: what must not happen is given some turns to happen.
    waitKeepingLoop(0.2);
    EXPECT_EQ(got, (std::vector<Bytes>{bytesOf("a")}));
    EXPECT_TRUE(server.isReadingPaused());

    server.resumeReading();
    ASSERT_TRUE(waitUntil([&] { return got.size() == 4; }, 5));
    EXPECT_EQ(got, (std::vector<Bytes>{bytesOf("a"), bytesOf("b"), bytesOf("c"), bytesOf("d")}));
}

TEST_F(LocalMessageChannelTest, RefusesPeersOfAnotherUserAndOversizeFrames) {
    test::WarningCapture warnings;
    LocalMessageChannelOptions options;
    options.port.credentials = [](int) {
        return std::optional<PeerCredentials>(PeerCredentials{4242, currentUserId() + 1, 0});
    };
    {
        auto listener = listen(options);
        ASSERT_TRUE(listener);
        auto client = LocalMessageChannel::connect(path);  // the client trusts the listener
        ASSERT_TRUE(client);
        EXPECT_TRUE(waitUntil([&] { return warnings.contains("refused a peer of user"); }, 5));
        EXPECT_TRUE(accepted.empty());
    }

    LocalMessageChannelOptions small;
    small.port.maxMessageBytes = 16;
    auto listener = listen(small);
    ASSERT_TRUE(listener);
    auto client = LocalMessageChannel::connect(path);
    ASSERT_TRUE(client);
    ASSERT_TRUE(waitUntil([&] { return accepted.size() == 1; }, 5));
    ASSERT_EQ(client->send(Bytes(17, 1)), LocalMessageChannel::SendResult::Sent);
    EXPECT_TRUE(waitUntil([&] { return !accepted[0]->isOpen(); }, 5));
    EXPECT_TRUE(atServer.empty());
    EXPECT_TRUE(warnings.contains("refused a message of 17 bytes"));
}

}  // namespace
}  // namespace sx
