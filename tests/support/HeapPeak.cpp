#include "tests/support/HeapPeak.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define SX_HEAP_HOOKS 1
// The sanitizer runtime's allocator interface; GCC ships the functions but
// not their header.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#endif

namespace sx::test {
namespace {

#if defined(SX_HEAP_HOOKS)

// Signed: blocks handed out before the hooks were set are taken back
// uncounted, so the figure may fall below where it started.
std::atomic<int64_t> held{0};
std::atomic<int64_t> highest{0};

void onMalloc(const volatile void*, size_t size) {
    const auto bytes = static_cast<int64_t>(size);
    const int64_t now = held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t top = highest.load(std::memory_order_relaxed);
    while (now > top && !highest.compare_exchange_weak(top, now, std::memory_order_relaxed)) {
    }
}

void onFree(const volatile void* block) {
    held.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(block)),
                   std::memory_order_relaxed);
}

int64_t heldNow() {
    // The hooks cannot be taken out again, so they are set once.
    static const bool installed = [] {
        return __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    }();
    (void)installed;
    return held.load(std::memory_order_relaxed);
}

int64_t restart() {
    const int64_t now = heldNow();
    highest.store(now, std::memory_order_relaxed);
    return now;
}

int64_t peak() {
    return highest.load(std::memory_order_relaxed);
}

#else

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS").
int64_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) << 10;
    return 0;
}

int64_t restart() {
    // Resets the peak resident size to the present one.
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusBytes("VmRSS");
}

int64_t peak() {
    return statusBytes("VmHWM");
}

#endif

}  // namespace

HeapPeak::HeapPeak() : start_(restart()) {}

size_t HeapPeak::peakAboveStart() const {
    const int64_t top = peak();
    return top > start_ ? static_cast<size_t>(top - start_) : 0;
}

const char* HeapPeak::method() {
#if defined(SX_HEAP_HOOKS)
    return "the sanitizer's allocation hooks";
#else
    return "the peak resident size";
#endif
}

}  // namespace sx::test
