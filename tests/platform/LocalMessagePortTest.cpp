// The local message port: messages reach the listener on the main thread and
// are acknowledged; a socket left behind is taken over, a live one is not; a
// peer of another user is refused on both sides; bounds and time-outs hold,
// and every refusal is logged.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "platform/LocalMessagePort.h"
#include "platform/MainLoop.h"
#include "platform/MessageFrame.h"
#include "tests/platform/ChildProcess.h"
#include "tests/support/HostileClient.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using namespace std::chrono_literals;

// The text's bytes with no terminating zero, so "" gives an empty message rather than one of a
// single byte.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// What the kernel would say of a peer of another user.
std::optional<PeerCredentials> otherUser(int) {
    // The user id is one more than that of whoever runs the tests, so it differs from theirs on
    // any machine. The descriptor is ignored: installed as the `credentials` option, this gives
    // the same answer for each connection asked about.
    return PeerCredentials{4242, currentUserId() + 1, 0};
}

// Runs the blocking client on its own thread, so that this thread's loop
// can serve it, and waits for its answer.
LocalMessageResult sendWhileServing(const std::filesystem::path& path, const Bytes& message,
                                    LocalMessagePortOptions options = {},
                                    double timeoutSeconds = 5) {
    // The launch policy matters: a deferred task would run inside get() on this thread and block
    // the loop that the listener needs to answer. Capturing by value gives the task its own copies
    // of the path, message and options.
    auto result = std::async(std::launch::async, [=] {
        return sendLocalMessage(path, message, timeoutSeconds, options);
    });
    // wait_for(0s) only asks whether the answer is there, so the loop keeps turning between
    // checks. The wait lasts 5 seconds longer than the sender's own limit, 10 for the default of
    // 5, so that a sender that times out reports it itself.
    EXPECT_TRUE(waitUntil([&] { return result.wait_for(0s) == std::future_status::ready; },
                          timeoutSeconds + 5));
    return result.get();
}

// The structure starts zeroed and strncpy fills at most all but the last byte of sun_path, so the
// path stays terminated. A longer path would be cut short without an error, so keep test paths
// short.
sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// What the peer at `fd` sends until it closes, or until `seconds` pass;
// `closed` says which.
Bytes readUntilClosed(int fd, double seconds, bool* closed) {
    Bytes bytes;
    *closed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Polling in steps of 50 ms keeps the deadline in view even when the peer is silent. Timeouts
    // and poll errors both go round again until the deadline.
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        uint8_t buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Zero from read() is the peer's orderly end and sets `closed`. An error ends the loop
        // too, but leaves `closed` false, as running out of time does.
        if (n <= 0) {
            *closed = n == 0;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

// A bound socket whose process "crashed": the file stays, nobody listens.
void leaveStaleSocket(const std::filesystem::path& path) {
    // bind() creates the file and close() does not remove it, which leaves a path that refuses
    // connections. The ASSERT returns from this helper alone, not from the test that called it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Each test gets a fresh folder, so nothing exists at `path` until the test puts it there. `path`
// is initialised from `dir` and has to be declared after it.
class LocalMessagePort : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path path = dir / "port.sock";
    std::vector<Bytes> received;
    std::vector<bool> onMain;

    // The handler keeps `this` and appends to `received` and `onMain` together, so entry i of one
    // belongs to entry i of the other. The servers are locals of the test bodies and so go before
    // the fixture does.
    LocalMessageServer::Handler recorder() {
        return [this](const Bytes& m) {
            received.push_back(m);
            onMain.push_back(isMainThread());
        };
    }
};

TEST_F(LocalMessagePort, DeliversOnTheMainThreadAndAcknowledges) {
    auto server = LocalMessageServer::listen(path, recorder());
    ASSERT_TRUE(server);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    EXPECT_EQ(sendWhileServing(path, bytesOf("first")), LocalMessageResult::Delivered);
    // An empty message is still a message: it is acknowledged and reaches the handler as zero
    // bytes.
    EXPECT_EQ(sendWhileServing(path, {}), LocalMessageResult::Delivered);
    EXPECT_EQ(received, (std::vector<Bytes>{bytesOf("first"), {}}));
    EXPECT_EQ(onMain, (std::vector<bool>{true, true}));

    // The connections are let go once their peers leave.
    EXPECT_TRUE(waitUntil([&] { return server->openConnections() == 0; }, 5));
    // Destroying the server removes its socket file. symlink_status looks at the entry itself, so
    // even a dangling link left at the path would count as existing.
    server.reset();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
}

// Two ways of having no listener are tried: no file at all, then a socket file that nobody serves.
// Both must give NoListener without a warning. No loop has to turn here, as there is no server to
// answer, so the sender is called directly.
TEST_F(LocalMessagePort, NobodyListeningIsAnAnswerNotAFailure) {
    test::WarningCapture warnings;
    EXPECT_EQ(sendLocalMessage(path, bytesOf("x"), 1), LocalMessageResult::NoListener);
    leaveStaleSocket(path);
    EXPECT_EQ(sendLocalMessage(path, bytesOf("x"), 1), LocalMessageResult::NoListener);
    EXPECT_TRUE(warnings.lines().empty());
}

TEST_F(LocalMessagePort, TakesOverASocketLeftBehindButNotALiveOne) {
    leaveStaleSocket(path);
    test::WarningCapture warnings;
    auto server = LocalMessageServer::listen(path, recorder());
    ASSERT_TRUE(server);
    EXPECT_TRUE(warnings.contains("left by a listener that is gone"));
    EXPECT_EQ(sendWhileServing(path, bytesOf("after")), LocalMessageResult::Delivered);

    // The second attempt comes from the same process and the same user, and is still turned away,
    // because the first listener answers. The sends before and after it account for the two
    // messages counted at the end.
    Error error;
    EXPECT_FALSE(LocalMessageServer::listen(path, recorder(), {}, &error));
    EXPECT_EQ(error.code, EADDRINUSE);
    EXPECT_TRUE(warnings.contains("another listener answers"));
    // The live one still works.
    EXPECT_EQ(sendWhileServing(path, bytesOf("still")), LocalMessageResult::Delivered);
    EXPECT_EQ(received.size(), 2u);
}

// An ordinary file at the path must survive: listening fails with an error in the port's own
// domain, and the file's content is compared afterwards to show that it was neither replaced nor
// written to.
TEST_F(LocalMessagePort, RefusesToListenOverSomethingElse) {
    test::writeFile(path, "not a socket");
    test::WarningCapture warnings;
    Error error;
    EXPECT_FALSE(LocalMessageServer::listen(path, recorder(), {}, &error));
    EXPECT_EQ(error.domain, kLocalMessagePortErrorDomain);
    EXPECT_TRUE(warnings.contains("something else is there"));
    EXPECT_EQ(test::readFile(path), "not a socket");
}

// The altered credentials go to the listener alone. The sender uses default options, so it accepts
// the listener and learns of the refusal as Failed, for want of an acknowledgement, and not as
// Untrusted.
TEST_F(LocalMessagePort, ListenerRefusesAPeerOfAnotherUser) {
    LocalMessagePortOptions suspicious;
    suspicious.credentials = otherUser;
    auto server = LocalMessageServer::listen(path, recorder(), suspicious);
    ASSERT_TRUE(server);
    test::WarningCapture warnings;
    EXPECT_EQ(sendWhileServing(path, bytesOf("secret")), LocalMessageResult::Failed);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(warnings.contains("refused a peer of user"));
}

TEST_F(LocalMessagePort, SenderNeverHandsAMessageToAnotherUsersListener) {
    auto server = LocalMessageServer::listen(path, recorder());
    ASSERT_TRUE(server);
    LocalMessagePortOptions suspicious;
    suspicious.credentials = otherUser;
    test::WarningCapture warnings;
    Error error;
    // This runs on the main thread, so the server's loop is not turning meanwhile. The sender must
    // reach its verdict from the connection's credentials, without any answer from the listener.
    EXPECT_EQ(sendLocalMessage(path, bytesOf("secret"), 2, suspicious, &error),
              LocalMessageResult::Untrusted);
    EXPECT_EQ(error.code, EPERM);
    EXPECT_TRUE(warnings.contains("not this user"));
    // Not a byte reached the listener.
    waitKeepingLoop(0.1);
    // The loop was given turns first. Without them the list would be empty merely because the
    // server had had no chance to read.
    EXPECT_TRUE(received.empty());
}

TEST_F(LocalMessagePort, AListenerOfAnotherUserIsReplacedNotTrusted) {
    auto theirs = LocalMessageServer::listen(path, recorder());
    ASSERT_TRUE(theirs);
    LocalMessagePortOptions suspicious;
    suspicious.credentials = otherUser;
    test::WarningCapture warnings;
    // The new listener judges the one already at the path by the substituted credentials, so it
    // takes the path over where a listener of the same user would have made it fail with
    // EADDRINUSE. It needs no real handler, as no message is sent to it.
    auto ours = LocalMessageServer::listen(path, {}, suspicious);
    ASSERT_TRUE(ours);
    EXPECT_TRUE(warnings.contains("is not this user's; replacing it"));
    // The old listener going away leaves the new socket in place.
    theirs.reset();
    // A server normally removes its socket file when destroyed, but by now the path belongs to
    // `ours`. Removing it here would leave the new listener out of reach.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
}

// The same with a real user of another name, which needs root to become.
TEST_F(LocalMessagePort, AProcessOfAnotherUserIsRefusedAndRefusesUs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    auto server = LocalMessageServer::listen(path, recorder());
    ASSERT_TRUE(server);
    // Let the other user reach the socket at all.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Connecting needs write permission on the socket and search permission on its folder. Both
    // are opened so that the refusals below come from the credential checks and not from file
    // modes.
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    test::WarningCapture warnings;
    // The child reports by string, and an empty one means success. It gives up root before
    // sending, so root's listener is a stranger to it and the sender must answer Untrusted. The
    // listener's own refusal of the child is awaited separately below.
    const auto child = test::runInChild([&]() -> std::string {
        if (!test::dropRootIfAny()) return "could not become another user";
        const auto result = sendLocalMessage(path, bytesOf("from nobody"), 2);
        return result == LocalMessageResult::Untrusted ? "" : "the sender trusted root's listener";
    });
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.report, "");
    EXPECT_TRUE(waitUntil([&] { return warnings.contains("refused a peer of user 65534"); }, 5))
        << testing::PrintToString(warnings.lines());
    EXPECT_TRUE(received.empty());
}

TEST_F(LocalMessagePort, BoundsHoldOnBothSides) {
    LocalMessagePortOptions small;
    // The bound is inclusive: with 8, a message of 9 bytes is refused and one of 8 is delivered,
    // as the last send shows.
    small.maxMessageBytes = 8;
    auto server = LocalMessageServer::listen(path, recorder(), small);
    ASSERT_TRUE(server);
    test::WarningCapture warnings;

    // The sender keeps to the bound it is given...
    EXPECT_EQ(sendLocalMessage(path, Bytes(9, 'x'), 2, small), LocalMessageResult::Failed);
    EXPECT_TRUE(warnings.contains("not sending a message of 9 bytes"));
    // ...and the listener refuses what a sender with a larger one sends.
    EXPECT_EQ(sendWhileServing(path, Bytes(9, 'x')), LocalMessageResult::Failed);
    EXPECT_TRUE(warnings.contains("refused a message of 9 bytes"));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(sendWhileServing(path, Bytes(8, 'x'), small), LocalMessageResult::Delivered);
}

TEST_F(LocalMessagePort, ListenerDropsAPeerThatStalls) {
    LocalMessagePortOptions quick;
    // The time-out is short so that the test is quick, while the wait for the warning allows 5
    // seconds for a slow machine.
    quick.connectionTimeoutSeconds = 0.2;
    auto server = LocalMessageServer::listen(path, recorder(), quick);
    ASSERT_TRUE(server);
    test::WarningCapture warnings;
    // Half a frame, then nothing.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const Bytes frame = encodeMessageFrame(bytesOf("hello"));
    // Six bytes start a frame without completing it. The socket then stays open, so the listener
    // sees neither a whole message nor an end, and its time-out alone can free the connection.
    ASSERT_EQ(::write(fd, frame.data(), 6), 6);
    EXPECT_TRUE(waitUntil([&] { return warnings.contains("no whole message in time"); }, 5));
    EXPECT_EQ(server->openConnections(), 0u);
    ::close(fd);
    EXPECT_TRUE(received.empty());
}

TEST_F(LocalMessagePort, SenderGivesUpWhenNoAcknowledgementComes) {
    // A listener that never accepts: the connection is made, nobody answers.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections into this queue without accept() being called, so
    // connecting succeeds and what is missing is the acknowledgement.
    ASSERT_EQ(::listen(fd, 4), 0);
    test::WarningCapture warnings;
    const auto start = std::chrono::steady_clock::now();
    Error error;
    EXPECT_EQ(sendLocalMessage(path, bytesOf("x"), 0.3, {}, &error), LocalMessageResult::Failed);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the sender really waited; it sits a little under the 300 ms asked
    // for to allow for timer granularity. The upper one leaves room for a loaded machine.
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 3s);
    EXPECT_EQ(error.code, ETIMEDOUT);
    EXPECT_TRUE(warnings.contains("no acknowledgement"));
    ::close(fd);
}

TEST_F(LocalMessagePort, AConnectionCarriesOneMessage) {
    auto server = LocalMessageServer::listen(path, recorder());
    ASSERT_TRUE(server);
    test::WarningCapture warnings;
    // Two messages in one write: the first is taken and acknowledged, and
    // the connection ends there.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    Bytes frames = encodeMessageFrame(bytesOf("one"));
    const Bytes second = encodeMessageFrame(bytesOf("two"));
    frames.insert(frames.end(), second.begin(), second.end());
    ASSERT_EQ(::write(fd, frames.data(), frames.size()), ssize_t(frames.size()));
    // Both conditions are needed: the count of open connections is also zero before the listener
    // has accepted this one, so by itself it could end the wait too early.
    EXPECT_TRUE(waitUntil([&] { return server->openConnections() == 0 && !received.empty(); }, 5));
    EXPECT_EQ(received, std::vector<Bytes>{bytesOf("one")});
    EXPECT_TRUE(warnings.contains("sent more than one message"));
    bool closed = false;
    // The acknowledgement is itself a frame, holding "ack". Comparing everything read up to the
    // close shows that there was exactly one, and none for the second message.
    EXPECT_EQ(readUntilClosed(fd, 5, &closed), encodeMessageFrame(bytesOf("ack")));
    EXPECT_TRUE(closed);
    ::close(fd);
}

// Other processes of the user, however many connections they hold or bytes
// they send, do not keep a sender's message out, and a crowd of them costs a
// few log lines, not one for each connection.
struct HostileCase {
    // Also becomes the last part of the test's name, where GoogleTest does not accept spaces or
    // punctuation.
    const char* name;
    test::HostileClient::Mode mode;
    size_t connections;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class LocalMessagePortHostile : public LocalMessagePort,
                                public ::testing::WithParamInterface<HostileCase> {};

TEST_P(LocalMessagePortHostile, ASenderStillGetsItsMessageTaken) {
    auto server = LocalMessageServer::listen(path, recorder());
    ASSERT_TRUE(server);
    test::WarningCapture warnings;
    test::HostileClient hostile(path, GetParam().mode, GetParam().connections);
    ASSERT_TRUE(hostile.atWork());
    // Let it do its worst for a moment.
    waitKeepingLoop(0.3);
    // The total is held to the bound for a single peer, so the whole crowd has to count as one
    // peer, however many connections it opens.
    EXPECT_LE(server->openConnections(), LocalMessagePortOptions{}.maxConnectionsPerPeer);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sendWhileServing(path, bytesOf("mine"), {}, 2), LocalMessageResult::Delivered);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // A search and not a comparison of the whole list, since the hostile client may have had
    // messages of its own taken.
    EXPECT_TRUE(std::find(received.begin(), received.end(), bytesOf("mine")) != received.end());
    // With forty connections, one line for each would make 40 and fail, as the count must stay
    // below that.
    EXPECT_LT(warnings.count("LocalMessagePort:"), 40u) << warnings.lines().size() << " lines";
    // Shows that the load was still there when the message was taken, so the delivery was not owed
    // to the client having quit.
    EXPECT_TRUE(hostile.running()) << "it should still be at it";
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, LocalMessagePortHostile,
    ::testing::Values(HostileCase{"SixteenIdle", test::HostileClient::Mode::Idle, 16},
                      HostileCase{"FortyIdle", test::HostileClient::Mode::Idle, 40},
                      HostileCase{"EndlessStream", test::HostileClient::Mode::Stream, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalMessagePort, AFullListenerMakesRoomForANewcomer) {
    LocalMessagePortOptions small;
    small.maxConnections = 3;
    // Each connection its own process, as far as the listener can tell.
    small.credentials = [](int fd) {
        // The process id is made from the descriptor, so connections open at the same time differ:
        // descriptors 7 and 8 give 1007 and 1008. The bound for one peer then stays out of the way
        // and maxConnections is what is reached. The user id stays this user's, so both sides
        // accept each other.
        return std::optional<PeerCredentials>(PeerCredentials{1000 + fd, currentUserId(), 0});
    };
    auto server = LocalMessageServer::listen(path, recorder(), small);
    ASSERT_TRUE(server);
    std::vector<int> idle;
    const sockaddr_un address = addressOf(path);
    for (int i = 0; i < 3; ++i) {
        idle.push_back(::socket(AF_UNIX, SOCK_STREAM, 0));
        ASSERT_EQ(
            ::connect(idle.back(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    // The three must have been accepted, not merely queued, before the sender comes; otherwise it
    // might not be the one that exceeds the limit.
    ASSERT_TRUE(waitUntil([&] { return server->openConnections() == 3; }, 5));
    test::WarningCapture warnings;
    EXPECT_EQ(sendWhileServing(path, bytesOf("late"), small), LocalMessageResult::Delivered);
    EXPECT_EQ(received, std::vector<Bytes>{bytesOf("late")});
    EXPECT_TRUE(warnings.contains("dropping the oldest"));
    // The first idle one made the room.
    bool closed = false;
    // The sockets connected in order, so the front one is the oldest. It gets no bytes, just the
    // end of the stream, and `closed` tells that apart from the 5 seconds running out.
    EXPECT_TRUE(readUntilClosed(idle.front(), 5, &closed).empty());
    EXPECT_TRUE(closed);
    for (int fd : idle) ::close(fd);
}

TEST_F(LocalMessagePort, APeerThatComesBackAtOnceWaits) {
    LocalMessagePortOptions paced;
    paced.secondsBetweenMessagesOfAPeer = 0.5;
    auto server = LocalMessageServer::listen(path, recorder(), paced);
    ASSERT_TRUE(server);
    test::WarningCapture warnings;
    EXPECT_EQ(sendWhileServing(path, bytesOf("first")), LocalMessageResult::Delivered);
    // Both sends come from this process, so the listener sees the same peer again within its 0.5
    // seconds. The message is refused, not held for later: "again" is missing from the final list.
    EXPECT_EQ(sendWhileServing(path, bytesOf("again")), LocalMessageResult::Failed);
    EXPECT_TRUE(warnings.contains("came back right after its message"));
    // 0.6 seconds outlasts the pause of 0.5, so the same peer is welcome again.
    waitKeepingLoop(0.6);
    EXPECT_EQ(sendWhileServing(path, bytesOf("later")), LocalMessageResult::Delivered);
    EXPECT_EQ(received, (std::vector<Bytes>{bytesOf("first"), bytesOf("later")}));
}

TEST_F(LocalMessagePort, SenderGivesUpWhenTheListenerTakesNoConnections) {
    // A listener whose queue is full and that takes nothing from it.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> queued;
    // Even a backlog of 0 admits some connections, so the loop goes on until one is refused. The
    // sockets are non-blocking because connect() would otherwise hang once the queue is full, and
    // those that got in stay open to keep their places.
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            break;
        }
        queued.push_back(fd);
    }
    test::WarningCapture warnings;
    // The sender runs on its own thread so that one stuck in connect() fails the test instead of
    // hanging it. Its limit is 0.3 seconds and the test allows it 3.
    auto result =
        std::async(std::launch::async, [&] { return sendLocalMessage(path, bytesOf("x"), 0.3); });
    const bool answered = result.wait_for(3s) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the sender still waits for room in the queue";
    // Closing the listener lets a sender that waits for ever go.
    ::close(listener);
    EXPECT_EQ(result.get(), LocalMessageResult::Failed);
    // The warning is expected just when the sender gave up by itself. If closing the listener was
    // what released it, the failure has another cause.
    if (answered) {
        EXPECT_TRUE(warnings.contains("took no connection"));
    }
    for (int fd : queued) ::close(fd);
}

TEST(LocalMessagePortPlace, NamesAreStrict) {
    for (const char* good : {"scribbix", "a", "Scribbix-1.2_x"})
        EXPECT_TRUE(isValidLocalMessagePortName(good)) << good;
    // The refused names cover the empty one, a leading dot, a slash, a space and excess length,
    // here 65 characters. The strictness matters because the name becomes a file name inside the
    // port folder.
    for (const std::string& bad :
         std::vector<std::string>{"", ".hidden", "a/b", "..", "a b", std::string(65, 'a')})
        EXPECT_FALSE(isValidLocalMessagePortName(bad)) << bad;
    test::WarningCapture warnings;
    // A refused name yields an empty path and a warning, so callers must check for an empty path
    // before using it.
    EXPECT_TRUE(localMessagePortPath("../up").empty());
    EXPECT_TRUE(warnings.contains("refused the port name"));
}

TEST(LocalMessagePortPlace, UsesAPrivateRuntimeFolderElseOneOfItsOwn) {
    test::TempDir home;
    // The cache is redirected into a temporary folder, so the fallback is created there and the
    // user's real cache is left alone.
    test::ScopedEnv caches("XDG_CACHE_HOME", (home / "cache").string());
    const auto fallback = home / "cache" / "scribbix" / "ports";
    {
        test::TempDir runtime;  // mkdtemp makes it 0700
        test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
        EXPECT_EQ(localMessagePortPath("scribbix"), runtime / "scribbix.sock");
        // Open to the group: not ours to trust.
        ::chmod(runtime.path().c_str(), 0770);
        test::WarningCapture warnings;
        // The same call gives another answer once the folder's mode has changed, so the folder
        // must be examined on each call and not remembered from the first.
        EXPECT_EQ(localMessagePortPath("scribbix"), fallback / "scribbix.sock");
        EXPECT_TRUE(warnings.contains("others may enter it"));
    }
    test::ScopedEnv unset("XDG_RUNTIME_DIR", "");
    EXPECT_EQ(localMessagePortFolder(), fallback);
    struct stat st {};
    ASSERT_EQ(::stat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A fallback folder someone opened up is closed again before use.
    ::chmod(fallback.c_str(), 0755);
    EXPECT_EQ(localMessagePortFolder(), fallback);
    ASSERT_EQ(::stat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(LocalMessagePortPlace, TheKernelNamesThisUserOnBothEnds) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const auto peer = peerCredentials(fds[0]);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->uid, currentUserId());
    // One process made both ends of the pair, so the peer's process id is this process's own.
    EXPECT_EQ(peer->pid, ::getpid());
    EXPECT_TRUE(isTrustedPeer(peer, currentUserId()));
    // The user id decides. Credentials that could not be had, as in the next check, count as a
    // stranger's.
    EXPECT_FALSE(isTrustedPeer(PeerCredentials{1, currentUserId() + 1, 0}, currentUserId()));
    EXPECT_FALSE(isTrustedPeer(std::nullopt, currentUserId()));
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace sx
