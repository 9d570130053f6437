/*
 * Drives the Windows file-system layer through its public calls and compares what it reports with
 * what the system itself says. The path and link-rule tests work on text and numbers alone, apart
 * from one that reads the current directory. The others build a real tree in a Scratch folder,
 * call the function under test, then look at the disk through on_disk and attributes_of, so the
 * layer's own answer is not its only witness. Both sides share system_path for turning UTF-8 names
 * into wide ones, so a mistake there would show up in its own test first. Handles a test opens
 * must be closed before its Scratch goes, because the destructor deletes the folder.
 */
#include "platform/fs.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/wide_win32.hpp"
#include "support/wtf8.hpp"

namespace {

using platform::win32::system_path;

// A fresh folder below the temporary directory, built from short specs: "a/b/" a directory,
// "a/f" a file, "f:readonly" and "f:hidden" with that attribute. Everything is made through
// the system's own calls, in the extended-length form, so that deep trees can be built.
class Scratch {
 public:
  // The process id keeps test programs running side by side apart, and the counter keeps the
  // Scratch objects of one process apart: the third one made by process 4120 ends in "4120-2".
  Scratch()
  {
    wchar_t temp[MAX_PATH + 1] = {};
    // The system returns this path with a backslash at its end, which is why the folder name is
    // appended without a separator.
    GetTempPathW(MAX_PATH, temp);
    static std::atomic<unsigned> counter{0};
    m_root = platform::win32::wtf8_from_wide(temp) + "dunwick-fs-" +
             std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
    // An ASSERT macro returns from the function and cannot be used in a constructor, so a failure
    // here is recorded and the test goes on.
    EXPECT_TRUE(CreateDirectoryW(system_path(m_root).c_str(), nullptr));
  }
  ~Scratch()
  {
    // Whatever a failed test left: read-only bits cleared, then removed bottom-up.
    clean(m_root);
  }
  // A copy would name the same folder, and whichever object died first would delete it under the
  // other.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& root() const { return m_root; }

  // Turns a spec path into a full one: "a/b/" becomes root, "\a\b\", with the trailing separator
  // kept. An empty string gives the root itself with no separator added; the attribute test relies
  // on that.
  std::string path(const std::string& relative) const
  {
    std::string out = m_root;
    if (!relative.empty()) {
      out += '\\';
    }
    for (char c : relative) {
      out += c == '/' ? '\\' : c;
    }
    return out;
  }

  // Handles the specs in order, making the missing parents first, then the object, and setting the
  // attribute last. An unknown flag sets nothing, and naming an existing file again empties and
  // rewrites it.
  void add(const std::vector<std::string>& layout) const
  {
    for (const std::string& spec : layout) {
      // Without a colon this is npos, and substr(0, npos) then yields the whole spec as the name.
      const std::size_t colon = spec.find(':');
      const std::string name = spec.substr(0, colon);
      const std::string flag = colon == std::string::npos ? "" : spec.substr(colon + 1);
      make_parents(name);
      const std::string full = path(name);
      if (!name.empty() && name.back() == '/') {
        // The result is ignored, so a directory that an earlier spec already made as a parent is
        // accepted.
        CreateDirectoryW(system_path(full).c_str(), nullptr);
      } else {
        const HANDLE h = CreateFileW(system_path(full).c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << full;
        DWORD written = 0;
        WriteFile(h, "0123456789", 10, &written, nullptr);
        CloseHandle(h);
      }
      DWORD extra = 0;
      if (flag == "readonly") {
        extra = FILE_ATTRIBUTE_READONLY;
      } else if (flag == "hidden") {
        extra = FILE_ATTRIBUTE_HIDDEN;
      }
      if (extra != 0) {
        const std::wstring wide = system_path(full);
        // The flag is added to the attributes the file already has, since the call replaces the
        // whole word.
        SetFileAttributesW(wide.c_str(), GetFileAttributesW(wide.c_str()) | extra);
      }
    }
  }

 private:
  // For "victim/a/b/f" this makes victim, victim/a and victim/a/b, from the top down because
  // CreateDirectoryW makes one level at a time. Those already there just fail, unnoticed.
  void make_parents(const std::string& name) const
  {
    // The size test stops at a trailing slash: for "a/b/" only "a" is made here, and add makes "b"
    // itself.
    for (std::size_t slash = name.find('/'); slash != std::string::npos && slash + 1 < name.size();
         slash = name.find('/', slash + 1)) {
      CreateDirectoryW(system_path(path(name.substr(0, slash))).c_str(), nullptr);
    }
  }

  // Empties the directory by calling itself for each subdirectory, then removes it, as
  // RemoveDirectoryW takes only empty ones. Failures are passed over, so one stuck entry does not
  // keep its siblings from being deleted.
  static void clean(const std::string& dir)
  {
    const std::wstring wide = system_path(dir);
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileW((wide + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") {
          continue;
        }
        const std::string child = dir + "\\" + platform::win32::wtf8_from_wide(name);
        const std::wstring child_wide = system_path(child);
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          clean(child);
        } else {
          // DeleteFileW refuses a read-only file, so the attributes are reset first.
          SetFileAttributesW(child_wide.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(child_wide.c_str());
        }
      } while (FindNextFileW(find, &data));
      // The search holds the directory open, so it has to end before the directory can really go.
      FindClose(find);
    }
    RemoveDirectoryW(wide.c_str());
  }

  std::string m_root;
};

// Whether the object at a path is there, as the system sees it; a link is not followed.
bool on_disk(const std::string& path)
{
  // Every failure of the query counts as absent, not only a missing name.
  return GetFileAttributesW(system_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Gives INVALID_FILE_ATTRIBUTES, all bits set, when the query fails, so the result is a usable
// word only for a path that exists.
DWORD attributes_of(const std::string& path)
{
  return GetFileAttributesW(system_path(path).c_str());
}

// Whether this volume takes the extended disposition (NTFS does, Wine rejects it): the
// read-only cases expect different outcomes on the two.
bool extended_disposition_supported(const Scratch& scratch)
{
  scratch.add({"probe-disposition"});
  // Setting a disposition needs a handle opened with DELETE access.
  const HANDLE h = CreateFileW(system_path(scratch.path("probe-disposition")).c_str(), DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  FILE_DISPOSITION_INFO_EX info{FILE_DISPOSITION_FLAG_DELETE |
                                FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
  const bool supported = SetFileInformationByHandle(
      h, static_cast<FILE_INFO_BY_HANDLE_CLASS>(21), &info, sizeof info);
  if (!supported) {
    FILE_DISPOSITION_INFO plain{TRUE};
    // The extended request was rejected and has marked nothing, so the plain one must take the
    // probe file away.
    SetFileInformationByHandle(h, FileDispositionInfo, &plain, sizeof plain);
  }
  // The plain disposition takes effect when the last handle closes, so the check for the file has
  // to come after this.
  CloseHandle(h);
  EXPECT_FALSE(on_disk(scratch.path("probe-disposition")));
  return supported;
}

TEST(LinkRule, OnlyNameSurrogateReparsePointsAreLinks)
{
  struct Case {
    const char* name;
    std::uint32_t attributes;
    std::uint32_t tag;
    bool link;
  };
  // A link needs both the reparse attribute 0x400 and the name-surrogate bit 0x20000000 in its
  // tag. 0xA0000003 has that bit; 0x80000013 and 0x9000601A do not. The Wine case has the
  // attribute but a zero tag, and the one after it has a surrogate tag but no attribute, so
  // neither half is enough alone.
  const Case cases[] = {
      {"file symbolic link", 0x400 | 0x20, 0xA000000C, true},
      {"directory symbolic link", 0x400 | 0x10, 0xA000000C, true},
      {"junction", 0x400 | 0x10, 0xA0000003, true},
      {"deduplicated file (no name surrogate)", 0x400 | 0x20, 0x80000013, false},
      {"cloud placeholder directory", 0x400 | 0x10, 0x9000601A, false},
      {"Unix link to a directory under Wine (tag 0)", 0x410, 0, false},
      {"surrogate tag without the reparse attribute", 0x10, 0xA0000003, false},
      {"plain file", 0x20, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::win32::is_link(c.attributes, c.tag), c.link);
  }
}

TEST(ExtendedPath, FullPathsGetThePrefixOfTheirKind)
{
  struct Case {
    std::wstring full;
    std::wstring extended;
  };
  const Case cases[] = {
      {L"C:\\x\\y", L"\\\\?\\C:\\x\\y"},
      {L"Z:\\", L"\\\\?\\Z:\\"},
      {L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
      {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
      {L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
      {L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::win32::wtf8_from_wide(c.full));
    EXPECT_EQ(platform::win32::extended_form(c.full), c.extended);
  }
}

TEST(ExtendedPath, RelativeAndLongPathsAreMadeFullShortFullOnesStay)
{
  wchar_t cwd[MAX_PATH + 1] = {};
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
  // Stops the test here because back() on an empty string is undefined.
  ASSERT_GT(n, 0u);
  std::wstring base(cwd, n);
  // Only a drive root such as "C:\" already ends in a backslash.
  if (base.back() != L'\\') {
    base += L'\\';
  }
  // At 305 characters this is well past MAX_PATH, which is 260.
  const std::string long_full = "C:\\" + std::string(300, 'x') + "\\y";
  struct Case {
    std::string path;
    std::wstring expected;
  };
  // Relative paths are made full and prefixed however short they are, with dots resolved:
  // "a/b\..\c" ends in "a\c". A short full path is returned as given, even with ".." in it, and so
  // is one already prefixed. For "." the expected value drops the base's last backslash, except
  // when the base is a three-character drive root, where the backslash belongs to the path.
  const Case cases[] = {
      {"rel", L"\\\\?\\" + base + L"rel"},
      {"a/b\\..\\c", L"\\\\?\\" + base + L"a\\c"},
      {".", L"\\\\?\\" + base.substr(0, base.size() - (base.size() > 3 ? 1 : 0))},
      {"C:\\short\\path", L"C:\\short\\path"},
      {"C:\\short\\..\\kept", L"C:\\short\\..\\kept"},
      {long_full, L"\\\\?\\" + platform::win32::wide_from_wtf8(long_full)},
      {"C:/" + std::string(300, 'z') + "/w", L"\\\\?\\C:\\" + std::wstring(300, L'z') + L"\\w"},
      {"\\\\?\\C:\\verbatim\\.", L"\\\\?\\C:\\verbatim\\."},
      {"d\xC3\xA9j\xC3\xA0", L"\\\\?\\" + base + L"d\u00e9j\u00e0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    EXPECT_EQ(system_path(c.path), c.expected);
  }
}

TEST(PathText, JoinsAndNamesWalkRootsByWindowsRules)
{
  struct JoinCase {
    const char* directory;
    const char* name;
    const char* joined;
  };
  // No separator is added after a backslash, a slash, a drive colon or an empty directory. "C:"
  // must give "C:y", since "C:\y" would mean the drive's root instead of its current directory.
  const JoinCase joins[] = {
      {"C:\\x", "y", "C:\\x\\y"},  {"C:\\", "y", "C:\\y"},     {"C:", "y", "C:y"},
      {"x/", "y", "x/y"},          {"", "y", "y"},             {"\\\\s\\sh", "y", "\\\\s\\sh\\y"},
      {"rel\\dir", "z", "rel\\dir\\z"},
  };
  for (const JoinCase& c : joins) {
    SCOPED_TRACE(std::string(c.directory) + " + " + c.name);
    EXPECT_EQ(platform::join_path(c.directory, c.name), c.joined);
  }
  struct RootCase {
    const char* path;
    const char* root;
  };
  // Trailing separators and a final "." are dropped, even a mixed run as in "dir\/\", but only
  // where the path keeps its meaning. "C:\" stays whole because "C:" is the drive's current
  // directory, share roots keep their backslash, and paths ending in a "." or ".." component
  // before the separator, such as "a\..\", are left alone.
  const RootCase roots[] = {
      {"dir", "dir"},
      {"dir\\", "dir"},
      {"dir/", "dir"},
      {"dir\\/\\", "dir"},
      {"a\\b\\", "a\\b"},
      {"a\\.", "a"},
      {"C:\\x\\", "C:\\x"},
      {"C:x\\", "C:x"},
      {"C:\\", "C:\\"},
      {"C:", "C:"},
      {"C:/", "C:/"},
      {"\\", "\\"},
      {".", "."},
      {"..", ".."},
      {".\\", ".\\"},
      {"a\\..\\", "a\\..\\"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
      {"\\\\server\\share\\d\\", "\\\\server\\share\\d"},
      {"\\\\?\\C:\\", "\\\\?\\C:\\"},
      {"\\\\?\\C:\\d\\", "\\\\?\\C:\\d"},
      {"\\\\?\\UNC\\server\\share\\", "\\\\?\\UNC\\server\\share\\"},
  };
  for (const RootCase& c : roots) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::root_entry_path(c.path), c.root);
  }
}

TEST(PathText, UnpairedSurrogatesShowAsReplacement)
{
  const std::string lone = support::wtf8_from_utf16(std::u16string{u'a', char16_t(0xD800), u'b'});
  // The literal is split before "b" because a hex escape takes every hex digit that follows, and
  // "b" is one.
  EXPECT_EQ(platform::display_path(lone), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(platform::display_path("d\xC3\xA9j\xC3\xA0"), "d\xC3\xA9j\xC3\xA0");
}

TEST(RemoveTree, RemovesTreesAndReportsWhatStopsIt)
{
  Scratch scratch;
  const bool extended = extended_disposition_supported(scratch);
  // The names add up to 477 characters below the root: 7 for "victim/", 70 for the ten one-digit
  // levels and 400 for the other fifty.
  const std::string chain = [] {
    std::string c = "victim/";
    for (int i = 0; i < 60; ++i) {
      c += "level" + std::to_string(i) + "/";
    }
    return c;
  }();
  struct Case {
    const char* name;
    std::vector<std::string> layout;
    std::string stays;  // an entry the removal cannot take, or ""
  };
  // All cases reuse the name "victim" in one folder, so each has to end with the tree gone or the
  // next would start from leftovers.
  const Case cases[] = {
      {"files, hidden entries and non-ASCII names",
       {"victim/a/b/f", "victim/.dot", "victim/h:hidden", "victim/d\xC3\xA9j\xC3\xA0/\xE6\xBC\xA2",
        "victim/empty/"},
       ""},
      {"a chain deeper than the legacy path limit", {chain + "leaf"}, ""},
      {"a read-only file", {"victim/x/ro:readonly", "victim/x/other", "victim/y/z"},
       extended ? "" : "victim/x/ro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch.add(c.layout);
    // Without this a layout that failed to appear would pass as a successful removal.
    ASSERT_TRUE(on_disk(scratch.path("victim")));
    const platform::SysError error = platform::remove_tree({scratch.path("victim"), 0});
    if (c.stays.empty()) {
      EXPECT_FALSE(error) << error.code;
      EXPECT_FALSE(on_disk(scratch.path("victim")));
      continue;
    }
    // The plain disposition refuses a read-only file; everything else may be gone.
    EXPECT_EQ(error.code, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(on_disk(scratch.path(c.stays)));
    EXPECT_TRUE(on_disk(scratch.path("victim")));
    // Once the bit is cleared, a second call must finish the half-removed tree, which shows that a
    // stopped removal can be resumed.
    ASSERT_FALSE(platform::clear_readonly({scratch.path(c.stays), 0}));
    EXPECT_FALSE(platform::remove_tree({scratch.path("victim"), 0}));
    EXPECT_FALSE(on_disk(scratch.path("victim")));
  }
}

TEST(RemoveTree, RefusesWhatIsNoDirectoryAndDeletesNothing)
{
  Scratch scratch;
  struct Case {
    const char* name;
    std::string spec;
    std::string path;
    int code;
  };
  // A missing last component and a missing parent give different codes, and both must come through
  // unchanged. The read-only file must be refused for not being a directory, not for its
  // attribute. An empty spec means that nothing is made.
  const Case cases[] = {
      {"a file", "file", "file", ERROR_DIRECTORY},
      {"a read-only file", "ro:readonly", "ro", ERROR_DIRECTORY},
      {"a missing path", "", "missing", ERROR_FILE_NOT_FOUND},
      {"below a missing path", "", "missing\\deeper", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.spec.empty()) {
      scratch.add({c.spec});
    }
    EXPECT_EQ(platform::remove_tree({scratch.path(c.path), 0}).code, c.code);
    // The object must still be there exactly when the case made one.
    EXPECT_EQ(on_disk(scratch.path(c.path)), !c.spec.empty());
  }
}

TEST(RemoveTree, StopsAtAFileHeldWithoutDeleteSharing)
{
  Scratch scratch;
  scratch.add({"victim/sub/held", "victim/sub/other", "victim/second/f"});
  // FILE_SHARE_DELETE is left out of the sharing mode, so any attempt to open this file for
  // deletion fails while the handle lives.
  const HANDLE held = CreateFileW(system_path(scratch.path("victim/sub/held")).c_str(),
                                  GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::remove_tree({scratch.path("victim"), 0}).code, ERROR_SHARING_VIOLATION);
  // Only the held file is checked, as its siblings may or may not have been removed before the
  // stop.
  EXPECT_TRUE(on_disk(scratch.path("victim/sub/held")));
  CloseHandle(held);
  EXPECT_FALSE(platform::remove_tree({scratch.path("victim"), 0}));
  EXPECT_FALSE(on_disk(scratch.path("victim")));
}

TEST(RemoveTree, PassesOverWhatOtherRemovalsTakeMeanwhile)
{
  // One removal of the whole tree while others take its subtrees, as the levels of a run do:
  // the whole-tree removal finds entries gone under it and must not count that as failure.
  Scratch scratch;
  constexpr int k_subtrees = 8;
  std::vector<std::string> layout;
  for (int d = 0; d < k_subtrees; ++d) {
    for (int f = 0; f < 12; ++f) {
      layout.push_back("victim/d" + std::to_string(d) + "/e/f" + std::to_string(f));
    }
  }
  scratch.add(layout);
  // A starting gate: the threads spin on it so that the nine removals begin together and overlap
  // as much as possible.
  std::atomic<bool> go{false};
  int whole = -1;
  // The -1 marks a result not yet written. Each thread writes only its own element and the main
  // thread reads after the joins, so no lock is needed.
  std::vector<int> parts(k_subtrees, -1);
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    while (!go.load()) {
    }
    whole = platform::remove_tree({scratch.path("victim"), 0}).code;
  });
  for (int d = 0; d < k_subtrees; ++d) {
    // The index is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, d] {
      while (!go.load()) {
      }
      parts[d] = platform::remove_tree({scratch.path("victim/d" + std::to_string(d)), 0}).code;
    });
  }
  // Gives the threads time to reach the gate. The expected results do not depend on it; a late
  // thread only overlaps less.
  Sleep(20);
  go = true;
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(whole, 0);
  for (int code : parts) {
    // A subtree's root may be gone, or (plain disposition) about to go, when its call opens it.
    EXPECT_TRUE(code == 0 || code == ERROR_FILE_NOT_FOUND || code == ERROR_ACCESS_DENIED)
        << code;
  }
  EXPECT_FALSE(on_disk(scratch.path("victim")));
}

TEST(ProbeExistence, TellsPresentAbsentAndDirectories)
{
  Scratch scratch;
  scratch.add({"file", "dir/", "ro:readonly"});
  // With a sharing mode of 0 nobody else can open the file for reading, writing or deletion, yet
  // the probe must still report it as present.
  const HANDLE exclusive = CreateFileW(system_path(scratch.path("file")).c_str(), GENERIC_READ,
                                       0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  struct Case {
    const char* path;
    platform::Presence presence;
    bool directory;
  };
  // A name below a missing directory or below a file counts as plainly absent, not as an error,
  // and a trailing backslash on a directory makes no difference.
  const Case cases[] = {
      {"file", platform::Presence::present, false},
      {"dir", platform::Presence::present, true},
      {"dir\\", platform::Presence::present, true},
      {"ro", platform::Presence::present, false},
      {"missing", platform::Presence::absent, false},
      {"missing\\below", platform::Presence::absent, false},
      {"file\\below", platform::Presence::absent, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const platform::Probe probe = platform::probe_existence({scratch.path(c.path), 0});
    EXPECT_EQ(probe.presence, c.presence);
    EXPECT_EQ(probe.directory, c.directory);
  }
  CloseHandle(exclusive);
}

TEST(Attributes, ReadFollowsLinksAndClearingKeepsEveryOtherBit)
{
  Scratch scratch;
  scratch.add({"plain", "ro:readonly", "hidden-ro:hidden", "dir/"});
  const std::wstring hidden_ro = system_path(scratch.path("hidden-ro"));
  // A spec carries one flag only, so the second attribute is added by hand. This file shows that
  // clearing read-only leaves hidden in place.
  SetFileAttributesW(hidden_ro.c_str(), GetFileAttributesW(hidden_ro.c_str()) |
                                            FILE_ATTRIBUTE_READONLY);
  struct Case {
    const char* path;
    bool exists;
    bool directory;
  };
  const Case cases[] = {
      {"plain", true, false}, {"ro", true, false},       {"hidden-ro", true, false},
      {"dir", true, true},    {"missing", false, false}, {"", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string path = scratch.path(c.path);
    const platform::Attributes a = platform::read_attributes({path, 0});
    EXPECT_EQ(a.exists, c.exists);
    EXPECT_EQ(a.directory, c.directory);
    if (!c.exists) {
      // Clearing the bit of a missing file must return an error, where reading its attributes just
      // says that it does not exist.
      EXPECT_TRUE(platform::clear_readonly({path, 0}));
      continue;
    }
    EXPECT_EQ(a.word, attributes_of(path));
    // The rest clears and deletes files; the directory cases include the scratch root itself.
    if (c.directory) {
      continue;
    }
    // Taken before the call, so the comparison covers the whole word. For "plain" the bit was
    // never set and nothing may change.
    const DWORD before = attributes_of(path);
    ASSERT_FALSE(platform::clear_readonly({path, 0}));
    EXPECT_EQ(attributes_of(path), before & ~DWORD{FILE_ATTRIBUTE_READONLY});
    // The file is deletable now, which is what the clearing is for.
    EXPECT_TRUE(DeleteFileW(system_path(path).c_str()));
  }
}

TEST(Listing, YieldsEveryNameButDotsWithItsKind)
{
  Scratch scratch;
  scratch.add({"d/file", "d/.dot", "d/h:hidden", "d/sub/", "d/\xE6\xBC\xA2\xC3\xA9", "d/sub/x"});
  platform::Directory directory;
  ASSERT_FALSE(platform::open_directory(scratch.path("d"), directory));
  // A set, because the system promises no particular order of names.
  std::set<std::pair<std::string, platform::EntryKind>> seen;
  ASSERT_FALSE(platform::list_directory(directory, [&](std::string_view name,
                                                        platform::EntryKind kind) {
    seen.emplace(std::string(name), kind);
  }));
  // Hidden and dot files are listed like others, and "x" is missing because a listing covers one
  // level and does not descend into "sub".
  const std::set<std::pair<std::string, platform::EntryKind>> expected = {
      {"file", platform::EntryKind::other},
      {".dot", platform::EntryKind::other},
      {"h", platform::EntryKind::other},
      {"sub", platform::EntryKind::directory},
      {"\xE6\xBC\xA2\xC3\xA9", platform::EntryKind::other},
  };
  EXPECT_EQ(seen, expected);

  platform::Directory sub;
  ASSERT_FALSE(platform::open_subdirectory(directory, "sub", scratch.path("d\\sub"), sub));
  std::vector<std::string> names;
  ASSERT_FALSE(platform::list_directory(
      sub, [&](std::string_view name, platform::EntryKind) { names.emplace_back(name); }));
  EXPECT_EQ(names, std::vector<std::string>{"x"});

  platform::Directory missing;
  EXPECT_TRUE(platform::open_directory(scratch.path("nothing"), missing));
  // A failed open must leave the object closed.
  EXPECT_FALSE(missing.is_open());
}

TEST(Listing, EntryKindReadsTheObjectItself)
{
  Scratch scratch;
  scratch.add({"file", "dir/"});
  struct Case {
    const char* path;
    int error;
    platform::EntryKind kind;
  };
  const Case cases[] = {
      {"file", 0, platform::EntryKind::other},
      {"dir", 0, platform::EntryKind::directory},
      {"missing", ERROR_FILE_NOT_FOUND, platform::EntryKind::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts as unknown, which is also what the missing path must leave behind along with its
    // error.
    platform::EntryKind kind = platform::EntryKind::unknown;
    EXPECT_EQ(platform::entry_kind(scratch.path(c.path), kind).code, c.error);
    EXPECT_EQ(kind, c.kind);
  }
}

TEST(FileDeletion, DeletesFilesButNotReadOnlyOnes)
{
  Scratch scratch;
  scratch.add({"plain", "ro:readonly"});
  EXPECT_FALSE(platform::delete_file({scratch.path("plain"), 0}));
  EXPECT_FALSE(on_disk(scratch.path("plain")));
  // Read-only files are refused here on every volume, while remove_tree takes them where the
  // extended disposition works.
  EXPECT_EQ(platform::delete_file({scratch.path("ro"), 0}).code, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(on_disk(scratch.path("ro")));
  EXPECT_EQ(platform::delete_file({scratch.path("plain"), 0}).code, ERROR_FILE_NOT_FOUND);
}

}  // namespace
