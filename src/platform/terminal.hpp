#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// How standard error can show a progress display.
enum class TerminalKind {
  none,     // not a terminal: nothing may be drawn
  ansi,     // a terminal driven by escape sequences (a POSIX tty, an MSYS or Cygwin pty pipe)
  console,  // a Windows console, driven through the console's own functions
};

// The terminal test on standard error. POSIX: isatty. Windows: a readable console mode makes
// it a console; otherwise a console on standard input or output makes it no terminal;
// otherwise it is an escape-sequence terminal only when the file name behind its handle is
// that of an MSYS or Cygwin pty pipe. Thread-safe; asks the system each time.
TerminalKind probe_stderr_terminal();

// True for the name of an MSYS or Cygwin pty pipe: it holds "msys-" or "cygwin-", and "-pty".
bool is_pty_pipe_name(std::string_view name);

// The visible columns of the terminal window behind standard error; nullopt when they cannot
// be read. Thread-safe.
std::optional<unsigned> terminal_columns();

// Once per process, on the first call: makes colour escape sequences work where that takes a
// switch (virtual-terminal processing on a Windows console). Later calls do nothing.
void enable_colour_once();

// Writes one frame on standard error as one unit, holding stderr_lock(): erases the
// `clear_rows` rows that end at the cursor's row, then writes, from the start of the first
// erased row, `above` (whole lines, each ended by '\n', never erased later) and then
// `bottom` (no line feed), leaving the cursor at its end. Returns the rows that `bottom`
// now occupies, for the next frame's `clear_rows` (0 when it is empty). Write errors are
// ignored. `kind` is what probe_stderr_terminal() gave; nothing is written for `none`.
unsigned draw_frame(TerminalKind kind, unsigned clear_rows, std::string_view above,
                    std::string_view bottom, unsigned columns);

// The bytes of such a frame for an escape-sequence terminal: per erased row "\r\x1b[2K",
// with "\x1b[1A" between rows, the cursor ending at the top one; then the text.
std::string ansi_frame(unsigned clear_rows, std::string_view above, std::string_view bottom);

// The rows a line of UTF-8 text of one-column characters takes on a terminal of `columns`
// that defers the wrap at the right edge: 0 when empty, else its width divided by the
// columns, rounded up.
unsigned rows_of_line(std::string_view line, unsigned columns);

// The number of code points in UTF-8 text (the display width of text of one-column
// characters).
std::size_t code_points(std::string_view text);

}  // namespace platform
