/*
 * Tests how scanned paths are sorted into depth buckets, then runs a whole removal on a real
 * directory tree. The second test scans the tree, passes the lists to remove_levels and checks the
 * disk, the bar and the returned pool.
 */
#include "removal/levels.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "testing/test_tree.hpp"

namespace {
// The scanned paths of every test in this file; they live until the tests end.
support::StringArena arena;
}  // namespace

TEST(DepthBuckets, HoldDirectoriesFirstThenFilesByDepth)
{
  // "d/a/x" is listed twice on purpose: the buckets keep duplicates and list order.
  scan::EntryList directories{{"d", 0}, {"d/a", 1}, {"e", 0}, {"d/a/b", 2}};
  scan::EntryList files{{"d/a/x", 2}, {"d/f", 1}, {"e/g", 1}, {"d/a/x", 2}};
  removal::DepthBuckets buckets;
  removal::fill_buckets(std::move(directories), std::move(files), buckets);
  const removal::DepthBuckets expected{
    {0, {"d", "e"}},
    {1, {"d/a", "d/f", "e/g"}},
    {2, {"d/a/b", "d/a/x", "d/a/x"}},
  };
  EXPECT_EQ(buckets, expected);
}

TEST(RemoveLevels, RemovesEveryLevelAndCountsEveryPath)
{
  TestTree t({"keep/f"});
  std::string chain = "t";
  for (int i = 0; i < 70; ++i) {  // deeper than twice the processors: some levels queue
    chain += "/d" + std::to_string(i);
    t.add({chain + "/f", chain + "/g/"});
  }
  const scan::ScanResult found = scan::scan_path(t.path("t"), arena);
  const std::size_t total = found.directories.size() + found.files.size();
  // The length counts directories only, while every path advances the bar, so the position ends
  // past the length.
  progress::ProgressHandle bar(found.directories.size());
  removal::DepthBuckets buckets;
  auto pool = removal::remove_levels(found.directories, found.files, buckets, bar);
  EXPECT_TRUE(buckets.empty());
  // Paths already gone with a parent's tree are counted too.
  EXPECT_EQ(bar.position(), total);
  EXPECT_FALSE(std::filesystem::exists(t.path("t")));
  EXPECT_TRUE(std::filesystem::exists(t.path("keep/f")));

  removal::DepthBuckets none;
  auto idle = removal::remove_levels({}, {}, none, bar);
  EXPECT_EQ(idle->thread_count(), 0u);  // nothing submitted, no thread started
}
