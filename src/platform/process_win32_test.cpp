/*
 * Checks the Windows process and console functions against the system itself. Clock readings are
 * bracketed by one another, and the processor count is compared with the standard library's. The
 * thread name and the standard error bytes go in through the platform layer and come back through
 * direct system calls.
 */
#include "platform/process.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/console.hpp"
#include "platform/wide_win32.hpp"

namespace {

TEST(Clock, MonotonicReadingsAgreeAndNeverGoBack)
{
  platform::Instant previous = platform::monotonic_now();
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t millis_before = platform::monotonic_millis();
    const platform::Instant now = platform::monotonic_now();
    const std::uint64_t millis_after = platform::monotonic_millis();
    ASSERT_LT(now.nanoseconds, 1000000000u);
    ASSERT_TRUE(now.seconds > previous.seconds ||
                (now.seconds == previous.seconds && now.nanoseconds >= previous.nanoseconds));
    // Both clocks round down from the same counter, so the bounds need no tolerance: 2 s and
    // 345999999 ns give 2345, as monotonic_millis would.
    const std::uint64_t now_millis = now.seconds * 1000 + now.nanoseconds / 1000000;
    ASSERT_LE(millis_before, now_millis);
    ASSERT_LE(now_millis, millis_after);
    previous = now;
  }
  Sleep(20);
  const platform::Instant later = platform::monotonic_now();
  // Converted before subtracting, since the nanoseconds may drop across a second: 5.99 s to 6.01 s
  // is 1 + (0.01 - 0.99) = 0.02.
  const double elapsed = double(later.seconds - previous.seconds) +
                         (double(later.nanoseconds) - double(previous.nanoseconds)) / 1e9;
  // Sleep can wake slightly before its 20 ms are over, hence the slack.
  EXPECT_GE(elapsed, 0.015);
}

TEST(Processors, MatchTheStandardLibrarysCount)
{
  const unsigned n = platform::logical_processors();
  EXPECT_GE(n, 1u);
  // Zero means that the library cannot tell the count.
  if (const unsigned hardware = std::thread::hardware_concurrency(); hardware != 0) {
    EXPECT_EQ(n, hardware);
  }
}

TEST(ThreadName, IsWhatTheSystemReadsBackWhereItKeepsNames)
{
  using GetFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const FARPROC proc =
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription");
  std::wstring read_back;
  bool readable = false;
  std::thread worker([&] {
    platform::set_current_thread_name("dunwick_pool_1_thread_\xC3\xA9");
    if (proc != nullptr) {
      const auto get = reinterpret_cast<GetFn>(reinterpret_cast<void (*)()>(proc));
      PWSTR name = nullptr;
      if (SUCCEEDED(get(GetCurrentThread(), &name)) && name != nullptr) {
        read_back = name;
        readable = true;
        LocalFree(name);
      }
    }
  });
  // The join orders the worker's writes to read_back and readable before the reads below.
  worker.join();
  if (!readable) {
    GTEST_SKIP() << "this system keeps no thread names";
  }
  EXPECT_EQ(read_back, L"dunwick_pool_1_thread_\u00e9");
}

TEST(Console, RedirectedStandardErrorGetsTheExactBytes)
{
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring file = std::wstring(temp) + L"dunwick-stderr-" +
                            std::to_wstring(GetCurrentProcessId()) + L".txt";
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, handle);
  // The escape, bare line feeds and two-byte characters would expose any newline or code page
  // conversion.
  const std::string text = "\x1b[30m line\nnext d\xC3\xA9j\xC3\xA0\n\n";
  platform::write_stderr(text);
  // Restored before any further assertion, so that a failure message does not land in the file.
  SetStdHandle(STD_ERROR_HANDLE, saved);

  // Writing moved the file pointer that this same handle reads from.
  SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
  char buffer[256] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(handle, buffer, sizeof buffer, &read, nullptr));
  CloseHandle(handle);
  EXPECT_EQ(std::string(buffer, read), text);
}

}  // namespace
