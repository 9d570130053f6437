/*
 * Fills an arena past several blocks, then checks each view against a separate copy of its text.
 */
#include "support/string_arena.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(StringArena, KeepsEveryStringWholeAndNulEndedAcrossBlocks)
{
  support::StringArena arena;
  std::vector<std::string> originals;
  std::vector<std::string_view> views;
  // These strings take about 1.07 million bytes with their NULs, more than four blocks of 256 KiB.
  // Checking waits until all are added, so damage by later additions would show.
  for (int i = 0; i < 20000; ++i) {
    originals.push_back(std::string(static_cast<std::size_t>(i % 97), char('a' + i % 26)) +
                        std::to_string(i));
    views.push_back(arena.add(originals.back()));
  }
  originals.push_back(std::string(600 * 1024, 'x'));  // larger than a block
  views.push_back(arena.add(originals.back()));
  views.push_back(arena.add(""));
  originals.emplace_back();
  for (std::size_t i = 0; i < views.size(); ++i) {
    ASSERT_EQ(views[i], originals[i]);
    ASSERT_EQ(views[i].data()[views[i].size()], '\0');
  }
}
