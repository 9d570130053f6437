/*
 * Turns a Win32 error code, or a native status wrapped as one, into the system's message followed
 * by the code. Failed lookups and malformed text get a fallback message with the same tail.
 */
#include "platform/error.hpp"

#include <windows.h>

#include <cwctype>

#include "platform/wide_win32.hpp"
#include "support/wtf8.hpp"

namespace platform {

namespace {

constexpr DWORD k_nt_facility_bit = 0x10000000;
constexpr DWORD k_message_units = 2048;

}  // namespace

std::string system_error_text(SysError error)
{
  const auto code = static_cast<DWORD>(error.code);
  // No insert arguments are passed, so placeholders in a message must stay unexpanded.
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD lookup = code;
  HMODULE module = nullptr;
  if ((code & k_nt_facility_bit) != 0) {
    // A native status wrapped as an error: its text lives in ntdll's table, not the system's.
    lookup = code & ~k_nt_facility_bit;
    module = GetModuleHandleW(L"ntdll.dll");
    if (module != nullptr) {
      flags |= FORMAT_MESSAGE_FROM_HMODULE;
    }
  }
  wchar_t buffer[k_message_units];
  const DWORD length =
      FormatMessageW(flags, module, lookup, 0, buffer, k_message_units, nullptr);
  const std::string number = std::to_string(error.code);
  std::string message;
  if (length == 0) {
    message = "OS Error " + number + " (FormatMessageW() returned error " +
              std::to_string(static_cast<int>(GetLastError())) + ")";
  } else {
    std::wstring_view text(buffer, length);
    // System messages usually end in a line break, which would split the text from its tail.
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back()))) {
      text.remove_suffix(1);
    }
    const std::u16string units(text.begin(), text.end());
    if (support::has_unpaired_surrogate(units)) {
      message = "OS Error " + number + " (FormatMessageW() returned invalid UTF-16)";
    } else {
      message = support::wtf8_from_utf16(units);
    }
  }
  return message + " (os error " + number + ")";
}

}  // namespace platform
