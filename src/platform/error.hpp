#pragma once

#include <string>

namespace platform {

// The system's code of a failed call: errno on POSIX, a Win32 error on Windows. 0 is success,
// so `if (SysError e = call())` reads "if the call failed".
struct SysError {
  int code = 0;
  explicit operator bool() const { return code != 0; }
  bool operator==(const SysError&) const = default;
};

// The system's message for the error, then " (os error N)". Thread-safe.
std::string system_error_text(SysError error);

}  // namespace platform
