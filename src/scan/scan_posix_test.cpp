/*
 * Exercises scan_path and scan_files on what a POSIX file system can hold: links, nesting beyond
 * the path limit, a mount point and a directory closed to the current user. The tests build a real
 * tree, scan one folder of it and compare the resulting names, made relative to the tree's root.
 * The mount and permission tests need root and are skipped without it.
 */
#include "scan/scan.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "testing/test_tree.hpp"

namespace {
// The scanned paths of every test in this file; they live until the tests end.
support::StringArena arena;
}  // namespace

namespace fs = std::filesystem;

namespace {

// Drops the root's own path, which differs from run to run, and sorts, so that expectations do not
// depend on listing order.
std::vector<std::string> names(const scan::EntryList& list, const TestTree& t)
{
  std::vector<std::string> out;
  for (const auto& e : list) {
    out.push_back(fs::path(std::string(e.path)).lexically_relative(t.root()).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(ScanPathPosix, NeverEntersLinks)
{
  TestTree t({"d/a/x", "target/inside", "target/more/deep"});
  // A relative link target is resolved from the folder that holds the link, so "../target" in d
  // means the target beside d.
  fs::create_directory_symlink("../target", t.path("d/dirlink"));
  fs::create_symlink("../target/inside", t.path("d/filelink"));
  fs::create_symlink("nowhere", t.path("d/dangling"));
  fs::create_directory_symlink("target", t.path("rootlink"));

  const scan::ScanResult r = scan::scan_path(t.path("d"), arena);
  // A link to a directory is listed among the directories, but nothing from target appears beneath
  // it.
  EXPECT_EQ(names(r.directories, t), (Names{"d", "d/a", "d/dirlink"}));
  EXPECT_EQ(names(r.files, t), (Names{"d/a/x", "d/dangling", "d/filelink"}));

  // The rule also holds when the scanned path is itself a link: it is listed, and the target's
  // contents are not.
  const scan::ScanResult link = scan::scan_path(t.path("rootlink"), arena);
  EXPECT_EQ(names(link.directories, t), (Names{"rootlink"}));
  EXPECT_TRUE(link.files.empty());

  // The sweep's walk takes the file link (is_file follows it) and passes the dangling one over.
  const scan::FileScan files = scan::scan_files(t.path("d"), arena);
  ASSERT_FALSE(files.error);
  EXPECT_EQ(names(files.files, t), (Names{"d/a/x", "d/filelink"}));
}

TEST(ScanPathPosix, TwoThousandNestedDirectoriesAreWalkedCompletely)
{
  TestTree t({"deep/"});
  // Far past the system's path limit: built through descriptors.
  int fd = ::open(t.path("deep").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 2000; ++i) {
    // Pads the number to 50 characters: 7 becomes "7" and 49 times 'n'. With its separator a level
    // adds 51 bytes, about 102000 over 2000 levels.
    const std::string name = std::to_string(i) + std::string(50 - std::to_string(i).size(), 'n');
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    // The child is opened relative to its parent, which is closed right after, so the loop does
    // not pile up 2000 open descriptors.
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
  }
  ::close(::openat(fd, "leaf", O_CREAT | O_WRONLY, 0644));
  ::close(fd);
  const scan::ScanResult r = scan::scan_path(t.path("deep"), arena);
  // The 2000 nested directories and "deep" itself. With "deep" at depth 0 the innermost directory
  // is at 2000, and the leaf in it at 2001.
  EXPECT_EQ(r.directories.size(), 2001u);
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].depth, 2001u);
  EXPECT_GT(r.files[0].path.size(), 100000u);
  ::system(("rm -rf '" + t.path("deep") + "'").c_str());
}

TEST(ScanPathPosix, AMountPointIsAnEntryOfItsOwn)
{
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting needs root";
  }
  TestTree t({"d/mnt/", "d/f"});
  ASSERT_EQ(::mount("dunwick-unit", t.path("d/mnt").c_str(), "tmpfs", 0, nullptr), 0);
  { std::ofstream(t.path("d/mnt/hidden-below")) << "x"; }
  fs::create_directory(t.path("d/mnt/sub"));
  // Both scans run while the tmpfs is mounted; the checks wait until after the unmount, so a
  // failed ASSERT cannot leave it behind.
  const scan::ScanResult r = scan::scan_path(t.path("d"), arena);
  const scan::FileScan files = scan::scan_files(t.path("d"), arena);
  ::umount2(t.path("d/mnt").c_str(), MNT_DETACH);
  EXPECT_EQ(names(r.directories, t), (Names{"d", "d/mnt"}));
  EXPECT_EQ(names(r.files, t), (Names{"d/f"}));
  ASSERT_FALSE(files.error);
  EXPECT_EQ(names(files.files, t), (Names{"d/f"}));
}

TEST(ScanPathPosix, AnUnlistableDirectoryHasNoContentsAndNoError)
{
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to make a directory the unprivileged user cannot list";
  }
  TestTree t({"d/locked/secret", "d/open/f"});
  ::chmod(t.root().c_str(), 0755);
  ::chmod(t.path("d/locked").c_str(), 0700);  // root's, closed to others
  // Root lists everything: the scan runs in a fresh process that has become nobody.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto scan_as_nobody = [&] {
        // The group goes first: once the user is no longer root, the process may not change its
        // group. Exit code 2 tells a failed switch from a wrong scan result, which gives 1.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
          ::_exit(2);
        }
        const scan::ScanResult r = scan::scan_path(t.path("d"), arena);
        const scan::FileScan files = scan::scan_files(t.path("d"), arena);
        const bool ok = names(r.directories, t) == Names{"d", "d/locked", "d/open"} &&
                        names(r.files, t) == Names{"d/open/f"} && !files.error &&
                        names(files.files, t) == Names{"d/open/f"};
        ::_exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(scan_as_nobody(), ::testing::ExitedWithCode(0), "");
}
