#pragma once
// A hostile client of the tablet service, run by a program of the same user
// (so it passes the peer check): for the given time it registers without
// end on one connection, reading and dropping whatever comes back so that
// it is never dropped for not reading, and connecting again whenever the
// service closes it; meanwhile other threads make tiny hand-overs: connect,
// send one small request the service does not know, leave. It uses plain
// sockets and no main loop, so that it runs flat out; tests and the
// benchmark start it in a process of its own (ServiceFlooderMain.cpp, or the
// benchmark's --flood mode).

#include <cstdint>
#include <filesystem>
#include <string>

namespace sx::test {

struct ServiceFloodCounts {
    uint64_t registrations = 0;  // registration requests written
    uint64_t handOvers = 0;      // tiny hand-overs whose request was written
    uint64_t reconnects = 0;     // times the registering connection was made again
    uint64_t refusedConnects = 0;

    std::string text() const;
};

// Floods the service listening at `port` for `seconds`, with
// `handOverThreads` threads of hand-overs beside the registering one.
ServiceFloodCounts floodTabletService(const std::filesystem::path& port, double seconds,
                                      int handOverThreads = 2);

}  // namespace sx::test
