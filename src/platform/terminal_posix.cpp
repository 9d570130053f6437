/*
 * Draws progress frames on a POSIX terminal by sending the shared escape-sequence form to standard
 * error in one locked write.
 */
#include "platform/terminal.hpp"

#include <mutex>

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console.hpp"

namespace platform {

TerminalKind probe_stderr_terminal()
{
  return isatty(STDERR_FILENO) == 1 ? TerminalKind::ansi : TerminalKind::none;
}

std::optional<unsigned> terminal_columns()
{
  winsize size{};
  // The call can succeed with a width of zero; that counts as unknown too.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  return size.ws_col;
}

// A tty shows colour escape sequences as they come: nothing to switch on.
void enable_colour_once() {}

unsigned draw_frame(TerminalKind kind, unsigned clear_rows, std::string_view above,
                    std::string_view bottom, unsigned columns)
{
  if (kind == TerminalKind::none) {
    return 0;
  }
  // Built before locking, so that other writers wait only for the write itself.
  const std::string frame = ansi_frame(clear_rows, above, bottom);
  {
    std::lock_guard<std::mutex> hold(stderr_lock());
    write_stderr_locked(frame);
  }
  // Only `bottom` counts, as `above` is never erased: 81 characters on 80 columns give 2.
  return rows_of_line(bottom, columns);
}

}  // namespace platform
