#pragma once

#include <string>
#include <string_view>

namespace driver {

// The label that opens every error message: black on bright red, " ERROR ", both reset.
inline constexpr std::string_view k_error_badge = "\x1b[30m\x1b[101m ERROR \x1b[49m\x1b[39m";

// Bright-yellow text, background untouched.
std::string highlight(std::string_view text);

// The messages, byte for byte.
std::string missing_input_message();
std::string missing_path_message(std::string_view argument);
std::string error_line(std::string_view error_text);

// The closing time line: the seconds in shortest plain decimal, nothing else.
std::string seconds_text(float seconds);

// Each writes its message on standard error and ends the process; none returns.
[[noreturn]] void exit_missing_input();                            // status 1
[[noreturn]] void exit_missing_path(std::string_view argument);    // status 0
[[noreturn]] void exit_with_error(std::string_view error_text);    // status 1

}  // namespace driver
