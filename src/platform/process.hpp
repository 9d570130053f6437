#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The command-line arguments after the program's own name, in order. On Windows the UTF-16
// command line is split by the platform's rules and each argument turned into UTF-8; an
// argument holding an unpaired surrogate cannot be, and `invalid` names its 1-based position.
struct Arguments {
  std::vector<std::string> list;
  std::optional<std::size_t> invalid;
};
Arguments command_line_arguments(int argc, char** argv);

// A reading of the monotonic high-resolution clock.
struct Instant {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};
Instant monotonic_now();

// Milliseconds of the monotonic clock, for rate limiting. Thread-safe, no lock.
std::uint64_t monotonic_millis();

// The number of logical processors the system reports; at least 1.
unsigned logical_processors();

// Names the calling thread for debuggers and tools; nothing in the program reads it.
void set_current_thread_name(const std::string& name);

// Ends the process at once with `status`: nothing is released, no destructor runs.
[[noreturn]] void exit_process(int status);

// One-time process set-up before anything else runs (descriptor limits and the like).
void init_process();

}  // namespace platform
