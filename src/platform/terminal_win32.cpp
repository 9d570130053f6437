#include "platform/terminal.hpp"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/console.hpp"

namespace platform {

namespace {

HANDLE stderr_handle() { return GetStdHandle(STD_ERROR_HANDLE); }

bool is_console(HANDLE handle)
{
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The name behind the handle, as FileNameInfo gives it ("\msys-1234-pty0-to-master" for
// the pipe of an MSYS pty); only its ASCII matters to the test, so others become '?'.
bool handle_is_pty_pipe(HANDLE handle)
{
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  // FILE_NAME_INFO is a length followed by the name; 32 KiB holds any name the system makes.
  std::vector<DWORD> buffer((sizeof(FILE_NAME_INFO) + 32768 * sizeof(WCHAR)) / sizeof(DWORD));
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, info,
                                    static_cast<DWORD>(buffer.size() * sizeof(DWORD)))) {
    return false;
  }
  std::string name;
  const std::size_t length = info->FileNameLength / sizeof(WCHAR);
  name.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const WCHAR c = info->FileName[i];
    name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return is_pty_pipe_name(name);
}

// A console frame. The console functions move the cursor and erase rows on every console
// host; escape sequences do not: Wine's console accepts virtual-terminal processing in the
// mode and reads it back, but shows ESC as text. So a console is always drawn this way,
// whatever its mode says. The rows are counted from where the console left the cursor,
// since a console that wraps eagerly at the right edge puts it on a fresh row after a line
// of exactly its width.
unsigned draw_console_frame(HANDLE handle, unsigned clear_rows, std::string_view above,
                            std::string_view bottom)
{
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handle, &info)) {
    write_stderr_locked(std::string(above) + std::string(bottom));
    return rows_of_line(bottom, 79);
  }
  const unsigned buffer_columns = info.dwSize.X > 0 ? static_cast<unsigned>(info.dwSize.X) : 1;
  if (clear_rows > 0) {
    const int top = std::max(0, static_cast<int>(info.dwCursorPosition.Y) -
                                    static_cast<int>(clear_rows - 1));
    const COORD start{0, static_cast<SHORT>(top)};
    DWORD filled = 0;
    FillConsoleOutputCharacterW(handle, L' ', clear_rows * buffer_columns, start, &filled);
    SetConsoleCursorPosition(handle, start);
  }
  std::string text;
  text.reserve(above.size() + bottom.size());
  text += above;
  text += bottom;
  write_stderr_locked(text);
  if (bottom.empty()) {
    return 0;
  }
  unsigned rows = rows_of_line(bottom, buffer_columns);
  if (GetConsoleScreenBufferInfo(handle, &info) && info.dwCursorPosition.X == 0) {
    ++rows;
  }
  return rows;
}

}  // namespace

TerminalKind probe_stderr_terminal()
{
  const HANDLE err = stderr_handle();
  if (is_console(err)) {
    return TerminalKind::console;
  }
  if (is_console(GetStdHandle(STD_INPUT_HANDLE)) || is_console(GetStdHandle(STD_OUTPUT_HANDLE))) {
    return TerminalKind::none;
  }
  return handle_is_pty_pipe(err) ? TerminalKind::ansi : TerminalKind::none;
}

std::optional<unsigned> terminal_columns()
{
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(stderr_handle(), &info)) {
    return std::nullopt;
  }
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (columns <= 0) {
    return std::nullopt;
  }
  return static_cast<unsigned>(columns);
}

void enable_colour_once()
{
  static std::once_flag once;
  std::call_once(once, [] {
    const HANDLE err = stderr_handle();
    DWORD mode = 0;
    if (GetConsoleMode(err, &mode)) {
      SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
  });
}

unsigned draw_frame(TerminalKind kind, unsigned clear_rows, std::string_view above,
                    std::string_view bottom, unsigned columns)
{
  if (kind == TerminalKind::none) {
    return 0;
  }
  std::lock_guard<std::mutex> hold(stderr_lock());
  const HANDLE err = stderr_handle();
  if (kind == TerminalKind::console) {
    return draw_console_frame(err, clear_rows, above, bottom);
  }
  write_stderr_locked(ansi_frame(clear_rows, above, bottom));
  return rows_of_line(bottom, columns);
}

}  // namespace platform
