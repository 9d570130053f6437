/*
 * Pins down the conversions with plain text, surrogate pairs and lone halves, comparing exact
 * bytes where a round trip alone could hide matching mistakes in both directions.
 */
#include "support/wtf8.hpp"

#include <gtest/gtest.h>

TEST(Wtf8, RoundTripsEveryUtf16IncludingLoneSurrogates)
{
  const std::u16string cases[] = {
    u"plain", u"\u00e9\u6f22", u"\U0001F600 emoji", std::u16string(1, char16_t(0xD800)),
    std::u16string{u'a', char16_t(0xDC00), u'b'}, u"",
  };
  for (const auto& text : cases) {
    EXPECT_EQ(support::utf16_from_wtf8(support::wtf8_from_utf16(text)), text);
  }
  EXPECT_EQ(support::wtf8_from_utf16(u"\u00e9\u6f22"), "\xC3\xA9\xE6\xBC\xA2");
}

TEST(Wtf8, FindsUnpairedSurrogatesAndShowsThemAsReplacement)
{
  const std::u16string lone_high{u'x', char16_t(0xD83D)};
  const std::u16string lone_low{char16_t(0xDE00), u'x'};
  EXPECT_TRUE(support::has_unpaired_surrogate(lone_high));
  EXPECT_TRUE(support::has_unpaired_surrogate(lone_low));
  EXPECT_FALSE(support::has_unpaired_surrogate(u"\U0001F600"));
  // The lone D83D is stored as ED A0 BD, and those three bytes are replaced together by a single
  // U+FFFD.
  EXPECT_EQ(support::display_text(support::wtf8_from_utf16(lone_high)), "x\xEF\xBF\xBD");
  // Bytes that are not UTF-8 at all stay as they are.
  EXPECT_EQ(support::display_text("a\xFF" "b"), "a\xFF" "b");
}
