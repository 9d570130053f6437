/*
 * Checks plain_decimal against fixed texts and by reading its output back with strtof.
 */
#include "support/float_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(PlainDecimal, ShortestRoundTripDigitsWithoutExponent)
{
  struct Case { float value; const char* text; };
  const Case cases[] = {
    {2.0f, "2"},        {1.5f, "1.5"},          {0.1f, "0.1"},
    {0.25f, "0.25"},    {0.0f, "0"},            {10.0f, "10"},
    {1200.0f, "1200"},  {1.5e-5f, "0.000015"},  {123.456f, "123.456"},
    {16777216.0f, "16777216"}, {3e10f, "30000000000"}, {0.3f + 0.6f, "0.90000004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(support::plain_decimal(c.value), c.text);
  }
}

TEST(PlainDecimal, ReadsBackAsTheSameFloat)
{
  // Grows by about a third per step, covering values from 0.0001 to 5000 with varied digits; the
  // added constant matters mainly for the small ones.
  for (float v = 0.0001f; v < 5000.0f; v = v * 1.37f + 0.0003f) {
    const std::string text = support::plain_decimal(v);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
    EXPECT_EQ(text.find('e'), std::string::npos) << text;
  }
}
