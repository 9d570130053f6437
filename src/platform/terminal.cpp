// The parts of the terminal layer that are the same on every platform: the escape-sequence
// form of a frame and the arithmetic of rows.
#include "platform/terminal.hpp"

namespace platform {

bool is_pty_pipe_name(std::string_view name)
{
  const bool emulator = name.find("msys-") != std::string_view::npos ||
                        name.find("cygwin-") != std::string_view::npos;
  return emulator && name.find("-pty") != std::string_view::npos;
}

std::size_t code_points(std::string_view text)
{
  std::size_t n = 0;
  for (const char c : text) {
    // Every byte but a continuation byte (10xxxxxx) starts a code point.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++n;
    }
  }
  return n;
}

unsigned rows_of_line(std::string_view line, unsigned columns)
{
  const std::size_t width = code_points(line);
  if (width == 0) {
    return 0;
  }
  if (columns == 0) {
    return 1;
  }
  return static_cast<unsigned>((width + columns - 1) / columns);
}

std::string ansi_frame(unsigned clear_rows, std::string_view above, std::string_view bottom)
{
  std::string frame;
  frame.reserve(clear_rows * 10 + above.size() + bottom.size());
  // The cursor stands on the last row of the previous bottom text: erase upwards, so that it
  // ends at the start of the first row, where the new text goes.
  for (unsigned i = 0; i < clear_rows; ++i) {
    if (i > 0) {
      frame += "\x1b[1A";
    }
    frame += "\r\x1b[2K";
  }
  frame += above;
  frame += bottom;
  return frame;
}

}  // namespace platform
