#include "platform/terminal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

namespace platform {
namespace {

// Puts the given handles in place of the standard ones for the life of the object.
class StdHandles {
 public:
  StdHandles(HANDLE in, HANDLE out, HANDLE err)
      : m_in(GetStdHandle(STD_INPUT_HANDLE)),
        m_out(GetStdHandle(STD_OUTPUT_HANDLE)),
        m_err(GetStdHandle(STD_ERROR_HANDLE))
  {
    SetStdHandle(STD_INPUT_HANDLE, in);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    SetStdHandle(STD_ERROR_HANDLE, err);
  }
  ~StdHandles()
  {
    SetStdHandle(STD_INPUT_HANDLE, m_in);
    SetStdHandle(STD_OUTPUT_HANDLE, m_out);
    SetStdHandle(STD_ERROR_HANDLE, m_err);
  }
  StdHandles(const StdHandles&) = delete;
  StdHandles& operator=(const StdHandles&) = delete;

 private:
  HANDLE m_in, m_out, m_err;
};

// A named pipe made by the test: the server end and a client end opened on it.
struct Pipe {
  explicit Pipe(const std::wstring& name)
  {
    const std::wstring full = L"\\\\.\\pipe\\" + name;
    server = CreateNamedPipeW(full.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                              65536, 65536, 0, nullptr);
    client = CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         0, nullptr);
  }
  ~Pipe()
  {
    CloseHandle(client);
    CloseHandle(server);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool ok() const { return server != INVALID_HANDLE_VALUE && client != INVALID_HANDLE_VALUE; }

  HANDLE server = INVALID_HANDLE_VALUE;
  HANDLE client = INVALID_HANDLE_VALUE;
};

HANDLE open_nul()
{
  return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

std::wstring unique(const wchar_t* pattern)
{
  wchar_t name[200];
  swprintf(name, 200, pattern, static_cast<unsigned>(GetCurrentProcessId()));
  return name;
}

TEST(TerminalProbe, KnowsAnMsysOrCygwinPtyPipeByItsName)
{
  struct Case {
    const char* name;
    const wchar_t* pipe;  // %u: this process's id, so that parallel runs do not collide
    TerminalKind kind;
  };
  const Case cases[] = {
      {"MSYS pty", L"msys-%u-pty0-to-master", TerminalKind::ansi},
      {"Cygwin pty", L"cygwin-%u-pty3-to-master", TerminalKind::ansi},
      {"MSYS pipe that is no pty", L"msys-%u-pipe-0x1", TerminalKind::none},
      {"a pipe of another program", L"dunwick-test-%u", TerminalKind::none},
  };
  const HANDLE nul = open_nul();
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe(unique(c.pipe));
    ASSERT_TRUE(pipe.ok()) << GetLastError();
    StdHandles swap(nul, nul, pipe.client);
    EXPECT_EQ(probe_stderr_terminal(), c.kind);
    // A pipe has no console window to measure.
    EXPECT_EQ(terminal_columns(), std::nullopt);
  }
  CloseHandle(nul);
}

TEST(TerminalProbe, AConsoleOnStandardOutputRulesThePtyOut)
{
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     0, nullptr);
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
    GTEST_SKIP() << "this process has no console";
  }
  const HANDLE nul = open_nul();
  Pipe pipe(unique(L"msys-%u-pty1-to-master"));
  ASSERT_TRUE(pipe.ok()) << GetLastError();
  {
    StdHandles swap(nul, console, pipe.client);
    EXPECT_EQ(probe_stderr_terminal(), TerminalKind::none);
  }
  CloseHandle(nul);
  CloseHandle(console);
}

TEST(TerminalDraw, APtyPipeGetsTheEscapeSequencesByteForByte)
{
  const HANDLE nul = open_nul();
  Pipe pipe(unique(L"msys-%u-pty2-to-master"));
  ASSERT_TRUE(pipe.ok()) << GetLastError();
  const std::string bar = "\xe2\x96\x88\xe2\x96\x91 1/2";
  unsigned rows = 0;
  {
    StdHandles swap(nul, nul, pipe.client);
    rows = draw_frame(TerminalKind::ansi, 1, "0.5\n", bar, 6);
  }
  EXPECT_EQ(rows, 1u);
  const std::string expected = "\r\x1b[2K0.5\n" + bar;
  std::string got(expected.size() + 16, '\0');
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(pipe.server, got.data(), static_cast<DWORD>(expected.size()), &read,
                       nullptr));
  got.resize(read);
  EXPECT_EQ(got, expected);
  CloseHandle(nul);
}

// The rows of the console from `top`, each as text with trailing blanks dropped.
std::vector<std::wstring> console_rows(HANDLE console, SHORT top, SHORT count, SHORT width)
{
  std::vector<std::wstring> rows;
  for (SHORT y = top; y < top + count; ++y) {
    std::wstring row(static_cast<std::size_t>(width), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(width), COORD{0, y},
                                &read);
    row.resize(read);
    while (!row.empty() && row.back() == L' ') {
      row.pop_back();
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(TerminalDraw, AConsoleIsRedrawnInPlaceAndErasedWithTheConsoleFunctions)
{
  // Made only when this process has no console yet; it goes away with the process.
  AllocConsole();
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) {
    GTEST_SKIP() << "no console can be had here";
  }
  const HANDLE nul = open_nul();
  {
    StdHandles swap(nul, nul, console);
    ASSERT_EQ(probe_stderr_terminal(), TerminalKind::console);
    // Start on a fresh row near the top, away from anything else on the screen.
    SetConsoleCursorPosition(console, COORD{0, 0});
    DWORD filled = 0;
    FillConsoleOutputCharacterW(console, L' ', static_cast<DWORD>(info.dwSize.X) * 8,
                                COORD{0, 0}, &filled);
    const SHORT width = info.dwSize.X;
    enable_colour_once();
    unsigned rows = draw_frame(TerminalKind::console, 0, "", "\xe2\x96\x91\xe2\x96\x91 0/2", 80);
    EXPECT_EQ(rows, 1u);
    rows = draw_frame(TerminalKind::console, rows, "", "\xe2\x96\x88 1/2", 80);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(console_rows(console, 0, 2, width),
              (std::vector<std::wstring>{L"\u2588 1/2", L""}));
    rows = draw_frame(TerminalKind::console, rows, "0.5\n", "\u2588\u2588 2/2", 80);
    EXPECT_EQ(console_rows(console, 0, 2, width),
              (std::vector<std::wstring>{L"0.5", L"\u2588\u2588 2/2"}));
    rows = draw_frame(TerminalKind::console, rows, "", "", 80);
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(console_rows(console, 0, 3, width),
              (std::vector<std::wstring>{L"0.5", L"", L""}));
    CONSOLE_SCREEN_BUFFER_INFO after{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &after));
    EXPECT_EQ(after.dwCursorPosition.X, 0);
    EXPECT_EQ(after.dwCursorPosition.Y, 1);
    // A line exactly as wide as the console, whether the console then wraps at once or
    // defers it: the next frame still starts on the line's own row, and erasing leaves
    // nothing of it.
    SetConsoleCursorPosition(console, COORD{0, 4});
    const std::string full(static_cast<std::size_t>(width), 'x');
    rows = draw_frame(TerminalKind::console, 0, "", full, 80);
    rows = draw_frame(TerminalKind::console, rows, "", "y 1/2", 80);
    EXPECT_EQ(console_rows(console, 4, 2, width), (std::vector<std::wstring>{L"y 1/2", L""}));
    rows = draw_frame(TerminalKind::console, rows, "", "", 80);
    EXPECT_EQ(console_rows(console, 4, 2, width), (std::vector<std::wstring>{L"", L""}));
    ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &after));
    EXPECT_EQ(after.dwCursorPosition.Y, 4);
    // The first frame switched on virtual-terminal processing, for coloured error lines.
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(console, &mode));
    EXPECT_NE(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
  }
  CloseHandle(nul);
  CloseHandle(console);
}

}  // namespace
}  // namespace platform
