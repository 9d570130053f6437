/*
 * Pins the exact bytes of the driver's messages, colour codes included, and the text of the
 * closing time line.
 */
#include "driver/messages.hpp"

#include <gtest/gtest.h>

TEST(Messages, AreTheExactBytes)
{
  const std::string badge = "\x1b[30m\x1b[101m ERROR \x1b[49m\x1b[39m";
  // 5 + 6 bytes of colour codes, 7 for the label with its spaces, 5 + 5 for the resets.
  EXPECT_EQ(badge.size(), 28u);
  EXPECT_EQ(driver::k_error_badge, badge);

  const std::string missing_input = driver::missing_input_message();
  EXPECT_EQ(missing_input, badge + " \x1b[93mMissing input path\x1b[39m\n\n");
  // Badge 28, space 1, colour 5, text 18, reset 5, line feeds 2.
  EXPECT_EQ(missing_input.size(), 59u);

  struct Case { const char* argument; const char* tail; };
  // Empty, option-like and non-ASCII arguments must come through unchanged and unquoted.
  const Case cases[] = {
    {"gone", " No such dir or file: gone\n"},
    {"", " No such dir or file: \n"},
    {"-rf", " No such dir or file: -rf\n"},
    {"d\xC3\xA9j\xC3\xA0 vu", " No such dir or file: d\xC3\xA9j\xC3\xA0 vu\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(driver::missing_path_message(c.argument), badge + c.tail);
  }
  EXPECT_EQ(driver::error_line("Access denied. (os error 5)"),
            badge + " Access denied. (os error 5)\n");
}

TEST(Messages, SecondsTextOfTheClosingLine)
{
  EXPECT_EQ(driver::seconds_text(2.0f), "2");
  EXPECT_EQ(driver::seconds_text(1.5f), "1.5");
  // 0.1f is not exactly 0.1, so digits taken after widening to double would show its error.
  EXPECT_EQ(driver::seconds_text(0.1f), "0.1");
  EXPECT_EQ(driver::seconds_text(0.25f), "0.25");
  EXPECT_EQ(driver::seconds_text(0.0f), "0");
}
