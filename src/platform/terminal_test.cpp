/*
 * Table tests for the platform-independent terminal helpers, which compute on their arguments
 * alone and so need no real terminal. Each test walks its cases in one loop and traces the case
 * name, so a failure tells which row broke. Expectations do not stop the loop, so the remaining
 * cases still run.
 */
#include "platform/terminal.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(AnsiFrame, ErasesUpwardsThenWritesInPlace)
{
  struct Case {
    const char* name;
    unsigned clear_rows;
    const char* above;
    const char* bottom;
    const char* expected;
  };
  // N cleared rows take N erases but N - 1 moves up, because the cursor already stands on the
  // lowest row; three rows give two moves.
  const Case cases[] = {
      {"first frame", 0, "", "bar", "bar"},
      {"redraw over one row", 1, "", "bar", "\r\x1b[2Kbar"},
      {"a line above the bar", 1, "0.5\n", "bar", "\r\x1b[2K0.5\nbar"},
      {"a bar that wrapped onto two rows", 2, "", "bar",
       "\r\x1b[2K\x1b[1A\r\x1b[2Kbar"},
      {"three rows", 3, "", "b", "\r\x1b[2K\x1b[1A\r\x1b[2K\x1b[1A\r\x1b[2Kb"},
      {"erase only: the cursor stays at the start of the row", 1, "", "", "\r\x1b[2K"},
      {"nothing to clear, a line and no bar", 0, "\n", "", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ansi_frame(c.clear_rows, c.above, c.bottom), c.expected);
  }
}

TEST(RowsOfLine, CountsCodePointsAgainstTheColumns)
{
  struct Case {
    const char* name;
    const char* line;
    unsigned columns;
    unsigned rows;
  };
  // Rounding up gives (5 + 4) / 5 = 1 row for five characters and (6 + 4) / 5 = 2 for six. The
  // block characters take three bytes each, so counting bytes would turn five of them into 3 rows.
  const Case cases[] = {
      {"empty", "", 80, 0},
      {"short", "abc", 80, 1},
      {"exactly the width: the wrap is deferred", "abcde", 5, 1},
      {"one past the width", "abcdef", 5, 2},
      {"twice the width", "abcdefghij", 5, 2},
      {"multi-byte cells count once", "\u2588\u2588\u2588\u2591\u2591", 5, 1},
      {"multi-byte, one past", "\u2588\u2588\u2588\u2591\u2591\u2591", 5, 2},
      {"no columns known", "abc", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows_of_line(c.line, c.columns), c.rows);
  }
}

TEST(PtyPipeName, NeedsTheEmulatorAndThePty)
{
  struct Case {
    const char* name;
    bool pty;
  };
  // Either half of the name alone is refused, and the last case shows that the match may start
  // anywhere, not just at the front.
  const Case cases[] = {
      {"\\msys-1234-pty0-to-master", true},
      {"\\cygwin-e022582115c10879-pty3-from-master", true},
      {"\\msys-1234-pipe", false},
      {"\\pty0-to-master", false},
      {"\\mingw-1234-pty0", false},
      {"", false},
      {"\\Device\\NamedPipe\\msys-dd50a72ab4668b33-pty2-to-master", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_pty_pipe_name(c.name), c.pty);
  }
}

}  // namespace
}  // namespace platform
