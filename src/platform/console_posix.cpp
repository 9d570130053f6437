/*
 * Writes to standard error through the raw system call, with one mutex keeping whole messages
 * apart.
 */
#include "platform/console.hpp"

#include <cerrno>
#include <unistd.h>

namespace platform {

std::mutex& stderr_lock()
{
  static std::mutex* lock = new std::mutex;  // never destroyed: threads may outlive main
  return *lock;
}

void write_stderr_locked(std::string_view text)
{
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    // Interrupted by a signal before anything was written: try again.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    // write may take fewer bytes than asked, so the loop continues with the rest.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void write_stderr(std::string_view text)
{
  std::lock_guard<std::mutex> hold(stderr_lock());
  write_stderr_locked(text);
}

}  // namespace platform
