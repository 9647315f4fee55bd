#include "platform/ThreadPriority.h"

#include <sched.h>

#include <cerrno>
#include <cstring>

namespace sx {

bool setCurrentThreadRealtime(int priority, std::string* why) {
    sched_param param{};
    param.sched_priority = priority;
    // Programs the thread starts (hot cells open other programs) must not
    // inherit the real-time policy: the kernel resets it in every child.
    // For sched_setscheduler, 0 is the calling thread alone.
    if (::sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) return true;
    if (why) *why = std::strerror(errno);
    return false;
}

}  // namespace sx
