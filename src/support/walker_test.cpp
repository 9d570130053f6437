/*
 * Checks the order, depths and errors of a Walk. The order is compared with a plain recursive
 * listing made by the standard library, and must be the same however many threads read ahead. The
 * other tests cover a root that does not exist and a pool too busy to begin reading.
 */
#include "support/walker.hpp"

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/test_tree.hpp"

namespace fs = std::filesystem;

namespace {

struct Seen {
  std::string path;
  std::size_t depth;
  bool operator==(const Seen&) const = default;
};

// Calls start before the first next, as a directory walk must: without a reading job that has
// started, next gives a pool_busy error.
std::vector<Seen> walk_all(const std::string& root, support::WorkStealingPool& pool)
{
  support::Walk walk(root, pool);
  walk.start();
  std::vector<Seen> seen;
  support::WalkItem item;
  while (walk.next(item)) {
    EXPECT_FALSE(item.is_error) << item.error_text();
    seen.push_back({item.path, item.depth});
  }
  return seen;
}

// The order a depth-first walk must give, from the system's own listing of each directory.
void expected_order(const std::string& path, std::size_t depth, std::vector<Seen>& out)
{
  out.push_back({path, depth});
  // symlink_status looks at the entry itself, so the reference does not descend into links, just
  // as the walk does not.
  if (fs::is_directory(fs::symlink_status(from_utf8(path)))) {
    for (const auto& entry : fs::directory_iterator(from_utf8(path))) {
      expected_order(platform::join_path(path, utf8(entry.path().filename())), depth + 1,
                     out);
    }
  }
}

}  // namespace

TEST(Walk, YieldsDepthFirstInListingOrderSkippingNothing)
{
  TestTree t({"w/a/x/deep", "w/a/y", "w/b", "w/c/", "w/.hidden/z", "w/d/e/f/g", "w/a/x/more",
              "w/.dotfile"});
  for (int i = 0; i < 40; ++i) {
    t.add({"w/many/f" + std::to_string(i), "w/many/d" + std::to_string(i) + "/inner"});
  }
  std::vector<Seen> expected;
  expected_order(t.path("w"), 0, expected);
  // One thread and four must give the same sequence, since reading ahead may change the timing but
  // not the order.
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    support::WorkStealingPool pool(threads);
    EXPECT_EQ(walk_all(t.path("w"), pool), expected);
  }
  // "many" gives 121: itself, 40 files, 40 directories and their 40 inner files. The other 15 are
  // w and what the first layout puts in it.
  EXPECT_EQ(expected.size(), 136u);  // the reference walk saw the whole tree
}

TEST(Walk, ReportsAnUnreadableRootAsItsOnlyItem)
{
  TestTree t;
  const std::string missing = t.path("missing");
  support::Walk walk(missing, support::WorkStealingPool::shared());
  walk.start();
  support::WalkItem item;
  ASSERT_TRUE(walk.next(item));
  EXPECT_TRUE(item.is_error);
  EXPECT_EQ(item.error_kind, support::WalkErrorKind::path_io);
  EXPECT_EQ(item.error_text(), "IO error for operation on " + missing + ": " +
                                   platform::system_error_text(item.error));
  EXPECT_EQ(item.error.code, 2);  // not found, on both platforms
  EXPECT_FALSE(walk.next(item));
}

TEST(Walk, ABusyPoolAbortsADirectoryWalkButNotAFile)
{
  TestTree t({"dir/f", "file"});
  support::WorkStealingPool pool(1);
  std::atomic<bool> release{false};
  std::atomic<bool> blocking{false};
  // Occupies the pool's only thread until `release` is set, so no other task can begin.
  pool.spawn([&] {
    blocking = true;
    while (!release.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Without this wait the walk's start job might run before the blocker, and the walk would not
  // find the pool busy.
  while (!blocking.load()) {
    std::this_thread::yield();
  }
  support::WalkItem item;
  {
    support::Walk walk(t.path("dir"), pool);
    // The start job cannot run, so start gives up after 20 ms and the walk counts as having no
    // reader.
    walk.start(std::chrono::milliseconds(20));
    ASSERT_TRUE(walk.next(item));
    EXPECT_TRUE(item.is_error);
    EXPECT_EQ(item.error_kind, support::WalkErrorKind::pool_busy);
    EXPECT_NE(item.error_text().find("deadlock"), std::string::npos);
    EXPECT_FALSE(walk.next(item));
  }
  {
    // The kind of the root is read on the calling thread, and a file has no listing to read, so
    // the blocked pool does not matter.
    support::Walk walk(t.path("file"), pool);
    walk.start(std::chrono::milliseconds(20));
    ASSERT_TRUE(walk.next(item));
    EXPECT_FALSE(item.is_error);
    EXPECT_EQ(item.path, t.path("file"));
    EXPECT_FALSE(walk.next(item));
  }
  release = true;
}
