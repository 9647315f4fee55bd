// The hostile client as a program of its own:
//     sx_tablet_flooder <port socket> <seconds>
// floods the service for that long and prints its counts on one line.

#include <cstdio>
#include <cstdlib>

#include "tests/support/ServiceFlooder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <port socket> <seconds>\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    if (!(seconds > 0 && seconds < 600)) {
        std::fprintf(stderr, "%s: the time must lie between 0 and 600 s\n", argv[0]);
        return 2;
    }
    const auto counts = sx::test::floodTabletService(argv[1], seconds);
    std::printf("%s\n", counts.text().c_str());
    return 0;
}
