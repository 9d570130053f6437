/*
 * Checks the splitting of a tree into directories and files by scan_path, and the plain file list
 * of scan_files, on layouts that do not depend on the platform. Results are compared as pairs of
 * relative path and depth, where the scanned path itself has depth 0. The second test also looks
 * at the order of the list and at the error for a path that does not exist.
 */
#include "scan/scan.hpp"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "testing/test_tree.hpp"

namespace {
// The scanned paths of every test in this file; they live until the tests end.
support::StringArena arena;
}  // namespace

namespace {

using Listed = std::vector<std::pair<std::string, std::size_t>>;

// Paths relative to the test folder with '/' separators, and depths, sorted: list order is
// not defined.
Listed relative(const scan::EntryList& list, const TestTree& t)
{
  Listed out;
  for (const auto& e : list) {
    out.emplace_back(relative_utf8(std::string(e.path), t.root()),
                     e.depth);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(ScanPath, SplitsWhatItFindsIntoDirectoriesAndFiles)
{
  // One layout and the scan expected from it. `argument` and the expected paths are relative to
  // the test folder, and both lists must be written in sorted order.
  struct Case {
    const char* name;
    std::vector<std::string> layout;
    std::string argument;
    Listed directories;
    Listed files;
  };
  const Case cases[] = {
    {"a file", {"f"}, "f", {}, {{"f", 0}}},
    {"an empty directory", {"d/"}, "d", {{"d", 0}}, {}},
    {"nested", {"d/a/x", "d/b"}, "d", {{"d", 0}, {"d/a", 1}}, {{"d/a/x", 2}, {"d/b", 1}}},
    {"hidden entries", {"d/.git/HEAD", "d/.env"}, "d", {{"d", 0}, {"d/.git", 1}},
     {{"d/.env", 1}, {"d/.git/HEAD", 2}}},
    {"a trailing separator", {"d/x"}, "d/", {{"d", 0}}, {{"d/x", 1}}},
    {"non-ASCII names", {"d/\xC3\xA9t\xC3\xA9/\xE6\xBC\xA2"}, "d",
     {{"d", 0}, {"d/\xC3\xA9t\xC3\xA9", 1}}, {{"d/\xC3\xA9t\xC3\xA9/\xE6\xBC\xA2", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTree t(c.layout);
    std::string argument = t.path(c.argument);
    // The separator at the end is what that case is about, so it is put back, in the platform's
    // form, if t.path has dropped it.
    if (c.argument.back() == '/' && argument.back() != '/' && argument.back() != '\\') {
      argument += std::filesystem::path::preferred_separator;
    }
    const scan::ScanResult r = scan::scan_path(argument, arena);
    EXPECT_EQ(relative(r.directories, t), c.directories);
    EXPECT_EQ(relative(r.files, t), c.files);
  }
}

TEST(ScanFiles, ListsFilesOnlyInWalkOrderOrReportsTheFirstError)
{
  TestTree t({"d/a/x", "d/a/y/z", "d/b", "d/c/"});
  const scan::FileScan scan = scan::scan_files(t.path("d"), arena);
  ASSERT_FALSE(scan.error);
  // Keeps the order of the scan, which `relative` would lose by sorting.
  Listed got;
  for (const auto& e : scan.files) {
    got.emplace_back(relative_utf8(std::string(e.path), t.root()),
                     e.depth);
  }
  // Walk order keeps a directory's contents together: z comes right after or before x, never
  // with b in between.
  Listed sorted = got;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (Listed{{"d/a/x", 2}, {"d/a/y/z", 3}, {"d/b", 1}}));
  const auto b = std::find(got.begin(), got.end(), std::pair<std::string, std::size_t>{"d/b", 1});
  EXPECT_TRUE(b == got.begin() || b == got.end() - 1);

  const scan::FileScan missing = scan::scan_files(t.path("gone"), arena);
  ASSERT_TRUE(missing.error);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // system's own wording after it open.
  EXPECT_EQ(missing.error->rfind("IO error for operation on " + t.path("gone") + ": ", 0), 0u);
  EXPECT_TRUE(missing.files.empty());
}
