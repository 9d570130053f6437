#include "platform/console.hpp"

#include <windows.h>

#include <string>

#include "support/wtf8.hpp"

namespace platform {

namespace {

// WriteConsoleW refuses very large buffers on older consoles (about 64 KiB in all).
constexpr std::size_t k_console_chunk_units = 8192;

void write_console(HANDLE console, std::string_view text)
{
  const std::u16string units = support::utf16_from_wtf8(text);
  std::size_t pos = 0;
  while (pos < units.size()) {
    std::size_t count = std::min(k_console_chunk_units, units.size() - pos);
    // A chunk never ends between the halves of a surrogate pair.
    const char16_t last = units[pos + count - 1];
    if (pos + count < units.size() && count > 1 && last >= 0xD800 && last <= 0xDBFF) {
      --count;
    }
    const std::wstring chunk(units.begin() + static_cast<std::ptrdiff_t>(pos),
                             units.begin() + static_cast<std::ptrdiff_t>(pos + count));
    DWORD written = 0;
    if (!WriteConsoleW(console, chunk.data(), static_cast<DWORD>(chunk.size()), &written,
                       nullptr) ||
        written == 0) {
      return;
    }
    pos += written;
  }
}

void write_bytes(HANDLE handle, std::string_view text)
{
  // WriteFile, never the C runtime: its text mode would turn every "\n" into "\r\n".
  while (!text.empty()) {
    const auto size = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), size, &written, nullptr) || written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

}  // namespace

std::mutex& stderr_lock()
{
  static std::mutex* lock = new std::mutex;  // never destroyed: threads may outlive main
  return *lock;
}

void write_stderr_locked(std::string_view text)
{
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) {
    return;
  }
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    write_console(handle, text);
  } else {
    write_bytes(handle, text);
  }
}

void write_stderr(std::string_view text)
{
  std::lock_guard<std::mutex> hold(stderr_lock());
  write_stderr_locked(text);
}

}  // namespace platform
