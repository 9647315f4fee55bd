#pragma once
// Real-time scheduling for a thread whose work must not wait behind others
// (pen input): the round-robin real-time policy at a given priority. The
// kernel may refuse it (no CAP_SYS_NICE, no RLIMIT_RTPRIO allowance, a
// container); the caller is told why and decides whether to go on.

#include <string>

namespace sx {

// Puts the calling thread under round-robin real-time scheduling at
// `priority` (1 to 99); processes it starts run at normal priority. False,
// with the kernel's reason in *why, when refused.
[[nodiscard]] bool setCurrentThreadRealtime(int priority, std::string* why = nullptr);

}  // namespace sx
