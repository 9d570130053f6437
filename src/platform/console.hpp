#pragma once

#include <mutex>
#include <string_view>

namespace platform {

// The process-wide lock on standard error: every message and every progress frame is written
// while holding it, so no other output of the process comes in between.
std::mutex& stderr_lock();

// Writes UTF-8 text on standard error, unbuffered, as one unit. On a Windows console the text
// goes out as UTF-16 through the console's wide output; elsewhere the bytes are written as
// they are. Errors are ignored. The caller holds stderr_lock().
void write_stderr_locked(std::string_view text);

// Takes stderr_lock() and writes.
void write_stderr(std::string_view text);

}  // namespace platform
