#pragma once
// The most the heap held at once while a piece of a test ran, above what it
// held when the piece began, for tests that bound what a road may cost.
//
// Under AddressSanitizer every block the allocator hands out or takes back
// is counted through the sanitizer's hooks, from any thread, so the figure
// is exact and leaves out what the sanitizer itself keeps (shadow memory,
// freed blocks held in quarantine). Without it the kernel's peak resident
// size of the process is used, reset when the measurement starts, which also
// counts the code and the stacks that pages touched meanwhile.
//
// One measurement at a time.

#include <cstddef>
#include <cstdint>

namespace sx::test {

class HeapPeak {
public:
    HeapPeak();  // starts measuring
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;

    // Bytes above the start at the highest point so far.
    size_t peakAboveStart() const;
    // How the figure is taken, for messages.
    static const char* method();

private:
    int64_t start_ = 0;
};

}  // namespace sx::test
