#include "platform/process.hpp"

#include <windows.h>
#include <shellapi.h>

#include "platform/wide_win32.hpp"
#include "support/wtf8.hpp"

namespace platform {

namespace {

struct Counter {
  std::uint64_t ticks = 0;
  std::uint64_t frequency = 1;
};

Counter read_counter()
{
  // The frequency is fixed at boot; reading it once saves a call per reading.
  static const std::uint64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? static_cast<std::uint64_t>(f.QuadPart) : std::uint64_t{1};
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return {static_cast<std::uint64_t>(now.QuadPart), frequency};
}

// ticks * scale / frequency without the overflow of the plain product: the whole seconds
// and the remainder are scaled apart, and the remainder's product is widened.
std::uint64_t scale_ticks(const Counter& c, std::uint64_t scale, std::uint64_t& remainder)
{
  const std::uint64_t whole = c.ticks / c.frequency;
  const auto part =
      static_cast<unsigned __int128>(c.ticks % c.frequency) * scale / c.frequency;
  remainder = static_cast<std::uint64_t>(part);
  return whole;
}

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFn thread_description_function()
{
  // Windows 10 1607 and later only, and not in every Wine: looked up, never linked.
  static const SetThreadDescriptionFn function = [] {
    for (const wchar_t* module_name : {L"kernel32.dll", L"kernelbase.dll"}) {
      const HMODULE module = GetModuleHandleW(module_name);
      if (module == nullptr) {
        continue;
      }
      if (const FARPROC proc = GetProcAddress(module, "SetThreadDescription")) {
        // Through void(*)(), the one function type that converts to any other silently.
        return reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void (*)()>(proc));
      }
    }
    return SetThreadDescriptionFn{nullptr};
  }();
  return function;
}

}  // namespace

Arguments command_line_arguments(int, char**)
{
  // The C runtime's argv went through the ANSI code page; the UTF-16 command line did not.
  Arguments args;
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (list == nullptr) {
    return args;
  }
  for (int i = 1; i < count; ++i) {
    const std::wstring_view wide(list[i]);
    const std::u16string units(wide.begin(), wide.end());
    if (!args.invalid && support::has_unpaired_surrogate(units)) {
      args.invalid = static_cast<std::size_t>(i);
    }
    args.list.push_back(support::wtf8_from_utf16(units));
  }
  LocalFree(list);
  return args;
}

Instant monotonic_now()
{
  std::uint64_t nanos = 0;
  const std::uint64_t seconds = scale_ticks(read_counter(), 1000000000u, nanos);
  return {seconds, static_cast<std::uint32_t>(nanos)};
}

std::uint64_t monotonic_millis()
{
  std::uint64_t millis = 0;
  const std::uint64_t seconds = scale_ticks(read_counter(), 1000u, millis);
  return seconds * 1000 + millis;
}

unsigned logical_processors()
{
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1;
}

void set_current_thread_name(const std::string& name)
{
  if (const SetThreadDescriptionFn function = thread_description_function()) {
    const std::wstring wide = win32::wide_from_wtf8(name);
    function(GetCurrentThread(), wide.c_str());
  }
}

void exit_process(int status)
{
  // TerminateProcess runs no DLL detach and no atexit handler, so no static object is torn
  // down under threads that are still working.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}

void init_process()
{
  // A drive without its medium would otherwise stop the run with a dialog box.
  SetErrorMode(SEM_FAILCRITICALERRORS);
}

}  // namespace platform
