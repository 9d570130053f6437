/*
 * Compares system_error_text with what FormatMessageW itself answers on the running system, so the
 * checks do not depend on its language. One test takes ordinary Win32 codes, the other wrapped
 * native statuses and a code meant to have no message.
 */
#include "platform/error.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>

#include "platform/wide_win32.hpp"

namespace {

// What the system's own lookup says for a code, trimmed, or the failure it reports: the
// expectation is taken from FormatMessageW itself, since every system words it differently.
std::string expected_text(DWORD code, DWORD lookup, DWORD flags, HMODULE module)
{
  wchar_t buffer[2048];
  // `lookup` selects the message while `code` goes into the text; they differ for wrapped
  // statuses, whose marker bit is absent from the lookup.
  const DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_IGNORE_INSERTS, module, lookup, 0, buffer,
                                 2048, nullptr);
  const std::string number = std::to_string(static_cast<int>(code));
  if (n == 0) {
    return "OS Error " + number + " (FormatMessageW() returned error " +
           std::to_string(GetLastError()) + ") (os error " + number + ")";
  }
  std::wstring text(buffer, n);
  while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back()))) {
    text.pop_back();
  }
  return platform::win32::wtf8_from_wide(text) + " (os error " + number + ")";
}

TEST(SystemErrorText, IsTheSystemMessageTrimmedWithTheCode)
{
  for (DWORD code : {2u, 5u, 32u, 145u, 267u}) {
    SCOPED_TRACE(code);
    const std::string text = platform::system_error_text({static_cast<int>(code)});
    // Here both numbers are the same, as these codes lack the native status bit.
    EXPECT_EQ(text, expected_text(code, code, FORMAT_MESSAGE_FROM_SYSTEM, nullptr));
    // A message proper, not the fallback, and no line break before the tail.
    EXPECT_EQ(text.find("OS Error"), std::string::npos);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  }
}

TEST(SystemErrorText, NativeStatusesAndUnknownCodesGetTheirLookupOrTheFallback)
{
  struct Case {
    const char* name;
    DWORD code;
    DWORD lookup;
    DWORD flags;
    HMODULE module;
  };
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Without the module handle the native cases could not be looked up in its table, so the test
  // stops here.
  ASSERT_NE(ntdll, nullptr);
  // Each wrapped code is the status with bit 0x10000000 added: 0xC0000056 becomes 0xD0000056,
  // printed as -805306282.
  const Case cases[] = {
      {"sharing violation status", 0x10000000u | 0xC0000043u, 0xC0000043u,
       FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE, ntdll},
      {"delete pending status", 0x10000000u | 0xC0000056u, 0xC0000056u,
       FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE, ntdll},
      {"no such system message", 0xFFFF, 0xFFFF, FORMAT_MESSAGE_FROM_SYSTEM, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = platform::system_error_text({static_cast<int>(c.code)});
    // Holds whether or not the system knows the code, since expected_text builds the fallback too.
    EXPECT_EQ(text, expected_text(c.code, c.lookup, c.flags, c.module));
    const std::string tail = " (os error " + std::to_string(static_cast<int>(c.code)) + ")";
    // Must stop the test on failure: a shorter text would make the unsigned subtraction below
    // wrap, and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
}

}  // namespace
