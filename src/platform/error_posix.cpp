#include "platform/error.hpp"

#include <cstring>

namespace platform {

namespace {

// strerror_r comes in two shapes; overloads pick whichever this C library has.
[[maybe_unused]] const char* message_of(int result, const char* buffer)
{
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* message_of(const char* result, const char*) { return result; }

}  // namespace

std::string system_error_text(SysError error)
{
  char buffer[256] = {};
  const char* message = message_of(strerror_r(error.code, buffer, sizeof buffer), buffer);
  std::string text = message ? message : "Unknown error " + std::to_string(error.code);
  return text + " (os error " + std::to_string(error.code) + ")";
}

}  // namespace platform
