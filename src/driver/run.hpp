#pragma once

#include <cstdint>
#include <string>

namespace driver {

// The whole run: checks the paths, scans them all, removes everything found, sweeps the first
// path once more and ends with the elapsed seconds. Returns the exit status; the error exits
// end the process inside it.
int run(int argc, char** argv);

// True when the attributes of what the path leads to can be read, links followed.
bool path_exists(const std::string& path);

// Seconds between two clock readings, in single precision, 0 if `end` is earlier.
float elapsed_seconds(std::uint64_t start_seconds, std::uint32_t start_nanos,
                      std::uint64_t end_seconds, std::uint32_t end_nanos);

}  // namespace driver
