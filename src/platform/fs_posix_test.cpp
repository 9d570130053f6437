/*
 * Runs the platform file calls against real temporary trees and then inspects the disk, so that a
 * call which reports success but touches the wrong entry still fails. An error result converts to
 * true, so EXPECT_FALSE around a call means it succeeded. The number beside each path counts the
 * trailing components that lie inside the walked tree: those are not followed through links, while
 * the ones before them are. Cases with mounts need root, and path resolution is exercised in both
 * modes through a switch that outlives a single test.
 */
#include "platform/fs.hpp"
#include "platform/fs_posix.hpp"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "testing/test_tree.hpp"

namespace fs = std::filesystem;

namespace {

// Uses lstat, so a link would report its own mode and not its target's. The mask drops the file
// type and keeps the permission, set-id and sticky bits. If lstat fails, the zeroed struct makes
// the result 0, which matches none of the modes expected here.
mode_t mode_of(const std::string& path)
{
  struct stat st{};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST(RemoveTreePosix, DeletesEverythingButWhatLinksPointTo)
{
  struct Case {
    const char* name;
    std::vector<std::string> layout;
    std::vector<std::pair<std::string, std::string>> links;  // name in victim, target
  };
  const Case cases[] = {
    {"deep chain", {"victim/a/b/c/d/e/f.txt"}, {}},
    {"read-only files and r-x directories", {"victim/ro", "victim/rx/inner"}, {}},
    {"links out of the tree", {"victim/x"},
     {{"victim/out", "../keep"}, {"victim/x2", "../keep/precious"}, {"victim/dangling", "none"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTree t(c.layout);
    t.add({"keep/precious", "keep/sub/deep"});
    // Targets resolve from the link's own directory, so "../keep" in victim is the sibling keep,
    // and "none" leads nowhere.
    for (const auto& [name, target] : c.links) {
      fs::create_symlink(target, t.path(name));
    }
    // Only the second layout has these entries. Without write permission on rx, an ordinary user
    // cannot unlink inner, so removal has to deal with the directory's mode first; root would pass
    // regardless.
    if (fs::exists(t.path("victim/ro"))) {
      ::chmod(t.path("victim/ro").c_str(), 0444);
      ::chmod(t.path("victim/rx").c_str(), 0555);
    }
    ::chmod(t.path("keep").c_str(), 0750);
    EXPECT_FALSE(platform::remove_tree({t.path("victim"), 0}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(t.path("victim"))));
    EXPECT_TRUE(fs::exists(t.path("keep/precious")));
    EXPECT_TRUE(fs::exists(t.path("keep/sub/deep")));
    // victim/out points at keep, so a mode change made through the link would show up here.
    EXPECT_EQ(mode_of(t.path("keep")), 0750u);
  }
}

TEST(RemoveTreePosix, RefusesWhatIsNoDirectoryAndRemovesALinkAsALink)
{
  TestTree t({"file", "target/inside"});
  fs::create_directory_symlink("target", t.path("link"));
  EXPECT_EQ(platform::remove_tree({t.path("file"), 0}).code, ENOTDIR);
  EXPECT_TRUE(fs::exists(t.path("file")));
  EXPECT_EQ(platform::remove_tree({t.path("missing"), 0}).code, ENOENT);
  EXPECT_FALSE(platform::remove_tree({t.path("link"), 0}));
  // symlink_status looks at the link itself; a plain exists would follow it and also report false
  // for a link left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.path("link"))));
  EXPECT_TRUE(fs::exists(t.path("target/inside")));
}

TEST(RemoveTreePosix, NeverEntersAMountPoint)
{
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting needs root";
  }
  TestTree t({"d/mnt/", "d/a/f"});
  ASSERT_EQ(::mount("dunwick-unit", t.path("d/mnt").c_str(), "tmpfs", 0, nullptr), 0);
  { std::ofstream(t.path("d/mnt/kept")) << "x"; }
  // Results are stored and checked only after the unmount, so a failed expectation cannot leave
  // the tmpfs mounted under the tree. The first call meets the mount while descending from d, the
  // second is given the mount point itself.
  const platform::SysError inside = platform::remove_tree({t.path("d"), 0});
  const platform::SysError entry = platform::remove_tree({t.path("d/mnt"), 1});
  const bool kept = fs::exists(t.path("d/mnt/kept"));
  ::umount2(t.path("d/mnt").c_str(), MNT_DETACH);
  EXPECT_EQ(inside.code, EBUSY);
  EXPECT_EQ(entry.code, EBUSY);
  EXPECT_TRUE(kept);
}

namespace {
void no_component_inside_the_tree_is_followed();
void mount_points_are_never_entered();
}  // namespace

TEST(EntryPathPosix, NoComponentInsideTheTreeIsFollowedWithOrWithoutOpenat2)
{
  for (bool openat2 : {true, false}) {
    SCOPED_TRACE(openat2 ? "openat2" : "component by component");
    platform::use_openat2(openat2);
    no_component_inside_the_tree_is_followed();
    // A plain condition instead of a skip, so the link checks still count when run without root.
    if (::geteuid() == 0) {
      mount_points_are_never_entered();
    }
  }
  // Later tests in the same process would otherwise keep the component-by-component mode.
  platform::use_openat2(true);
}

namespace {

void no_component_inside_the_tree_is_followed()
{
  TestTree t({"t/a/f", "t/a/sub/g", "v/f", "v/sub/g"});
  // The scan saw t/a as a directory; someone has since swapped it for a link.
  fs::rename(t.path("t/a"), t.path("t/a.away"));
  fs::create_directory_symlink("../v", t.path("t/a"));

  // With a count of 2, both a and f are inside the tree. Following a would reach v/f, which
  // exists, so anything but present shows the link was not crossed; absent and failed are equally
  // acceptable.
  EXPECT_NE(platform::probe_existence({t.path("t/a/f"), 2}).presence, platform::Presence::present);
  EXPECT_TRUE(platform::delete_file({t.path("t/a/f"), 2}));
  EXPECT_TRUE(platform::remove_tree({t.path("t/a/sub"), 2}));
  EXPECT_TRUE(platform::clear_readonly({t.path("t/a/f"), 2}));
  EXPECT_FALSE(platform::read_attributes({t.path("t/a/f"), 2}).exists);
  EXPECT_TRUE(fs::exists(t.path("v/f")));
  EXPECT_TRUE(fs::exists(t.path("v/sub/g")));

  // The link itself, at the end of the path, is removed as a link.
  EXPECT_FALSE(platform::remove_tree({t.path("t/a"), 1}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.path("t/a"))));
  EXPECT_TRUE(fs::exists(t.path("v/sub/g")));

  // The walked path's own parents are the user's and are followed.
  fs::create_directory_symlink(t.root(), t.path("via"));
  // The count of 2 covers a.away and f, leaving via and t as parents, so the link via may be
  // crossed.
  EXPECT_EQ(platform::probe_existence({t.path("via/t/a.away/f"), 2}).presence,
            platform::Presence::present);
  EXPECT_FALSE(platform::delete_file({t.path("via/t/a.away/f"), 2}));
  EXPECT_FALSE(fs::exists(t.path("t/a.away/f")));
}

void mount_points_are_never_entered()
{
  TestTree t({"d/mnt/", "d/sub/mnt2/", "d/a/f"});
  ASSERT_EQ(::mount("dunwick-unit", t.path("d/sub/mnt2").c_str(), "tmpfs", 0, nullptr), 0);
  { std::ofstream(t.path("d/sub/mnt2/kept")) << "x"; }
  // A count of 3 puts sub, mnt2 and kept inside the tree, so the mount is crossed midway through
  // the path, not at its end.
  const platform::Probe probe = platform::probe_existence({t.path("d/sub/mnt2/kept"), 3});
  const platform::SysError entry = platform::remove_tree({t.path("d/sub/mnt2"), 2});
  const platform::SysError file = platform::delete_file({t.path("d/sub/mnt2/kept"), 3});
  const bool kept = fs::exists(t.path("d/sub/mnt2/kept"));
  ::umount2(t.path("d/sub/mnt2").c_str(), MNT_DETACH);
  EXPECT_NE(probe.presence, platform::Presence::present);
  EXPECT_EQ(entry.code, EBUSY);
  EXPECT_TRUE(file);
  EXPECT_TRUE(kept);
}

}  // namespace

// Links are followed for the directory answer, so dirlink counts as a directory. A path that runs
// through a regular file, as d/f/below does, is absent and not a failure.
TEST(ProbePosix, TellsPresenceAndDirectoryFromOneQuery)
{
  TestTree t({"d/f", "d/sub/"});
  fs::create_directory_symlink("sub", t.path("d/dirlink"));
  struct Case {
    const char* name;
    platform::Presence presence;
    bool directory;
  };
  const Case cases[] = {
    {"d/f", platform::Presence::present, false},
    {"d/sub", platform::Presence::present, true},
    {"d/dirlink", platform::Presence::present, true},
    {"d/none", platform::Presence::absent, false},
    {"d/f/below", platform::Presence::absent, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::Probe probe = platform::probe_existence({t.path(c.name), 1});
    EXPECT_EQ(probe.presence, c.presence);
    EXPECT_EQ(probe.directory, c.directory);
  }
}

TEST(ClearReadonlyPosix, AddsOwnerWriteAndLeavesLinkTargetsAlone)
{
  TestTree t({"d/ro", "d/rw", "outside"});
  ::chmod(t.path("d/ro").c_str(), 0444);
  ::chmod(t.path("d/rw").c_str(), 0640);
  ::chmod(t.path("outside").c_str(), 0444);
  fs::create_symlink("../outside", t.path("d/link"));
  EXPECT_FALSE(platform::clear_readonly({t.path("d/ro"), 1}));
  EXPECT_FALSE(platform::clear_readonly({t.path("d/rw"), 1}));
  EXPECT_FALSE(platform::clear_readonly({t.path("d/link"), 1}));
  // Only the owner's write bit is added: 0444 | 0200 = 0644, with group and others still
  // read-only. 0640 already has that bit and stays the same.
  EXPECT_EQ(mode_of(t.path("d/ro")), 0644u);
  EXPECT_EQ(mode_of(t.path("d/rw")), 0640u);
  EXPECT_EQ(mode_of(t.path("outside")), 0444u);
}

TEST(PathTextPosix, JoinsAndNamesRootsLikeTheWalkerNeeds)
{
  EXPECT_EQ(platform::join_path("a", "b"), "a/b");
  EXPECT_EQ(platform::join_path("/", "b"), "/b");
  EXPECT_EQ(platform::join_path("a/", "b"), "a/b");
  struct Case { const char* given; const char* entry; };
  // Trailing slashes and a final "/." are dropped because they name the same entry. "a/.." stays
  // whole, since cutting it to "a" would name a different directory, and "/", "." and the empty
  // path have nothing shorter to become.
  const Case cases[] = {
    {"a", "a"}, {"a/", "a"}, {"a//", "a"}, {"a/b/.", "a/b"}, {"/", "/"}, {".", "."},
    {"..", ".."}, {"a/..", "a/.."}, {"./a/", "./a"}, {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::root_entry_path(c.given), c.entry) << c.given;
  }
}
