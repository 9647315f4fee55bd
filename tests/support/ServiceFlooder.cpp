/*
 * Loads the tablet service over its Unix socket from several threads until one shared deadline.
 * One thread registers new client names in batches on a connection it keeps as long as it can; the
 * others connect, send one small frame and start over. Each thread counts into a
 * ServiceFloodCounts of its own, and floodTabletService adds these up once the threads have been
 * joined, so nothing is locked.
 */
#include "tests/support/ServiceFlooder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Descriptor.h"
#include "platform/MessageFrame.h"
#include "tabletservice/service/ServiceProtocol.h"

namespace sx::test {
namespace {

using Clock = std::chrono::steady_clock;

// A blocking connect that gives up after a tenth of a second, so that a full
// backlog never keeps a thread past its deadline.
Descriptor connectTo(const std::filesystem::path& port) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = port.native();
    // The path must be shorter than sun_path, so that the zeroed structure still ends it with a
    // null byte. Callers count a longer one as a refused connect.
    if (text.size() >= sizeof address.sun_path) return Descriptor();
    std::memcpy(address.sun_path, text.data(), text.size());
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fd;
    const timeval limit{0, 100'000};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Descriptor();
    return fd;
}

Bytes requestFrame(int32_t id, uint32_t sequence, Bytes payload) {
    return encodeMessageFrame(
        encodeServiceMessage({ServiceMessageKind::Request, id, sequence, std::move(payload)}));
}

// Reads and drops whatever is there; false when the service closed.
bool drain(int fd) {
    uint8_t buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) continue;
        // An empty socket or an interrupted call means the connection still stands. A result of 0,
        // the peer's orderly close, falls through to false, as do other errors.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        return false;
    }
}

// Registers on one connection until the deadline, in batches written as
// fast as the socket takes them.
void registerWithoutEnd(const std::filesystem::path& port, Clock::time_point deadline,
                        ServiceFloodCounts& counts) {
    // Runs on across batches and reconnects, so no name repeats: the first batch holds Flood.1 to
    // Flood.32, and the next starts at Flood.33 even on a new connection.
    uint32_t sequence = 0;
    while (Clock::now() < deadline) {
        Descriptor fd = connectTo(port);
        if (!fd) {
            // Tries again at once; the loop condition still ends it at the deadline.
            ++counts.refusedConnects;
            continue;
        }
        bool open = true;
        while (open && Clock::now() < deadline) {
            Bytes batch;
            size_t frames = 0;
            for (; frames < 32; ++frames) {
                const std::string name = "Flood." + std::to_string(++sequence);
                const Bytes frame =
                    requestFrame(kMsgRegisterClient, sequence, Bytes(name.begin(), name.end()));
                batch.insert(batch.end(), frame.begin(), frame.end());
            }
            // A send may take only part of the batch. The offset resumes inside a frame where the
            // last send stopped, which keeps the frame stream intact.
            size_t sent = 0;
            while (open && sent < batch.size() && Clock::now() < deadline) {
                const ssize_t n = ::send(fd.get(), batch.data() + sent, batch.size() - sent,
                                         MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) {
                    sent += size_t(n);
                } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                    // The socket is full. Waits for room or for replies to read, but at most 10
                    // ms, so that the deadline is checked again soon.
                    pollfd p{fd.get(), POLLIN | POLLOUT, 0};
                    ::poll(&p, 1, 10);
                } else {
                    open = false;
                }
                // Drains after each attempt, whether or not it wrote, since unread replies could
                // keep the service from reading more.
                open = open && drain(fd.get());
            }
            // Adds 32 once the whole batch is written. A batch cut short by a close or the
            // deadline adds nothing, though some of its frames may have gone out.
            if (sent == batch.size()) counts.registrations += frames;
        }
        // Running into the deadline leaves open true and is not counted.
        if (!open) ++counts.reconnects;
    }
}

// Connect, one tiny request of an id the service does not have, leave.
void handOverWithoutEnd(const std::filesystem::path& port, Clock::time_point deadline,
                        ServiceFloodCounts& counts) {
    // Encoded once, because each round sends the same bytes.
    const Bytes frame = requestFrame(5, 1, Bytes{1});
    while (Clock::now() < deadline) {
        Descriptor fd = connectTo(port);
        if (!fd) {
            ++counts.refusedConnects;
            continue;
        }
        if (::send(fd.get(), frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
            ssize_t(frame.size()))
            ++counts.handOvers;
    }
}

}  // namespace

std::string ServiceFloodCounts::text() const {
    return "registrations=" + std::to_string(registrations) +
           " hand-overs=" + std::to_string(handOvers) +
           " reconnects=" + std::to_string(reconnects) +
           " refused-connects=" + std::to_string(refusedConnects);
}

ServiceFloodCounts floodTabletService(const std::filesystem::path& port, double seconds,
                                      int handOverThreads) {
    // Fractions below a millisecond are cut off: 0.0015 s becomes 1 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
    ServiceFloodCounts registering;
    // Sized before the threads start and never resized, because each thread holds a reference to
    // its own element. A negative count is taken as 0, which leaves the registering thread alone.
    std::vector<ServiceFloodCounts> handing(size_t(std::max(handOverThreads, 0)));
    std::vector<std::thread> threads;
    threads.emplace_back([&] { registerWithoutEnd(port, deadline, registering); });
    for (auto& counts : handing)
        threads.emplace_back(
            [&port, deadline, &counts] { handOverWithoutEnd(port, deadline, counts); });
    for (auto& t : threads) t.join();
    ServiceFloodCounts all = registering;
    for (const auto& c : handing) {
        // The hand-over threads raise just these two counters; the other two come from the
        // registering thread's copy.
        all.handOvers += c.handOvers;
        all.refusedConnects += c.refusedConnects;
    }
    return all;
}

}  // namespace sx::test
