/*
 * Composes the driver's messages as strings and, apart from that, prints them and ends the
 * process, so each text can be compared byte for byte without exiting.
 */
#include "driver/messages.hpp"

#include "platform/console.hpp"
#include "platform/process.hpp"
#include "support/float_text.hpp"

namespace driver {

namespace {

// The three exit functions promise not to return and end in this call, so platform::exit_process
// must not come back: returning from a [[noreturn]] function is undefined behaviour.
[[noreturn]] void write_and_exit(const std::string& message, int status)
{
  platform::write_stderr(message);
  platform::exit_process(status);
}

}  // namespace

std::string highlight(std::string_view text)
{
  return "\x1b[93m" + std::string(text) + "\x1b[39m";
}

std::string missing_input_message()
{
  return std::string(k_error_badge) + " " + highlight("Missing input path") + "\n\n";
}

std::string missing_path_message(std::string_view argument)
{
  // An empty argument still gives a full line, ending right after the colon and space.
  return std::string(k_error_badge) + " No such dir or file: " + std::string(argument) + "\n";
}

std::string error_line(std::string_view error_text)
{
  return std::string(k_error_badge) + " " + std::string(error_text) + "\n";
}

std::string seconds_text(float seconds) { return support::plain_decimal(seconds); }

void exit_missing_input() { write_and_exit(missing_input_message(), 1); }

void exit_missing_path(std::string_view argument)
{
  write_and_exit(missing_path_message(argument), 0);
}

void exit_with_error(std::string_view error_text) { write_and_exit(error_line(error_text), 1); }

}  // namespace driver
