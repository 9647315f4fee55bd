// A local process of the same user that is unkind to a message port, for the
// tests of the ports' listeners:
//
//   sx_hostile_port_client <socket> idle <count>
//       holds <count> connections open and sends nothing; each one the
//       listener closes is opened again at once. Prints "holding <count>"
//       once they are all connected.
//   sx_hostile_port_client <socket> stream
//       sends well-formed messages (the argument list "hostile") back to
//       back without end and never reads; a connection the listener closes
//       is opened again at once. Prints "streaming" once the first message
//       is out.
//
// It runs until it is killed, and ends by itself when its parent goes or
// after two minutes, so that it never outlives a test that died.

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr auto kLifetime = std::chrono::minutes(2);

int connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
        if (errno != EINTR && errno != EAGAIN) return -1;
    }
}

bool expired(std::chrono::steady_clock::time_point start) {
    return std::chrono::steady_clock::now() - start > kLifetime || ::getppid() == 1;
}

int holdIdle(const std::string& path, size_t count) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<pollfd> held;
    for (size_t i = 0; i < count; ++i) {
        const int fd = connectTo(path);
        if (fd < 0) {
            std::perror("connect");
            return 1;
        }
        held.push_back({fd, POLLIN, 0});
    }
    std::printf("holding %zu\n", count);
    std::fflush(stdout);
    while (!expired(start)) {
        if (::poll(held.data(), held.size(), 100) <= 0) continue;
        for (auto& p : held) {
            if (p.revents == 0) continue;
            // Closed by the listener (or it wrote, which it should not):
            // taken again at once.
            ::close(p.fd);
            p.fd = connectTo(path);
            if (p.fd < 0) return 1;
            p.revents = 0;
        }
    }
    return 0;
}

int stream(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    // The argument list "hostile", framed: a 4-byte big-endian length first.
    const std::string list("hostile\0", 8);
    std::string frames;
    for (int i = 0; i < 512; ++i) {
        frames += std::string("\0\0\0", 3) + char(list.size());
        frames += list;
    }
    bool announced = false;
    int fd = -1;
    while (!expired(start)) {
        if (fd < 0 && (fd = connectTo(path)) < 0) return 1;
        if (::send(fd, frames.data(), frames.size(), MSG_NOSIGNAL) < 0) {
            ::close(fd);
            fd = -1;
            continue;
        }
        if (!announced) {
            std::printf("streaming\n");
            std::fflush(stdout);
            announced = true;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::signal(SIGPIPE, SIG_IGN);
    const std::string mode = argc > 2 ? argv[2] : "";
    if (mode == "idle" && argc == 4) return holdIdle(argv[1], std::strtoul(argv[3], nullptr, 10));
    if (mode == "stream" && argc == 3) return stream(argv[1]);
    std::fprintf(stderr, "usage: %s <socket> idle <count> | stream\n", argv[0]);
    return 2;
}
