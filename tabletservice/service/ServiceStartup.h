#pragma once
// The service's start-up steps that talk to the system, each with its
// failure rule: real-time scheduling is asked for and a refusal is printed
// and logged while start-up goes on; the indicator is started from its one
// fixed installed path, never from a path taken from anywhere else, and a
// failure to start it is logged while the service runs on.

#include <filesystem>
#include <functional>

#include "tabletservice/service/ServiceDiagnostics.h"

namespace sx {

inline constexpr int kServiceRealtimePriority = 58;

// Puts the calling thread under round-robin real-time scheduling at
// `priority`: 0, or -1 after printing "Failed to change priority.".
int SetRealtimePriority(const ServiceDiagnostics& diagnostics, int priority);

// Starts a program with no arguments and no shell; true when it started.
using ProgramStarter = std::function<bool(const std::filesystem::path& program)>;
bool startDetachedProgram(const std::filesystem::path& program);

// Starts the status indicator from the install layout's place for it.
bool LaunchGlimmerbar(const ProgramStarter& start = startDetachedProgram);

}  // namespace sx
