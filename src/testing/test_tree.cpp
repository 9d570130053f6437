/*
 * Builds throwaway directory trees for tests and converts their paths to and from UTF-8. The
 * constructor makes a root under the temporary directory and fills it from the specs; more can be
 * added later. The destructor restores owner access before deleting.
 */
#include "testing/test_tree.hpp"

#include <atomic>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {
std::atomic<unsigned> g_counter{0};
}

std::string utf8(const fs::path& path)
{
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

fs::path from_utf8(const std::string& text)
{
  // Going through char8_t makes the path read the bytes as UTF-8; plain char would use the native
  // narrow encoding, which on Windows may differ.
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string relative_utf8(const std::string& path, const fs::path& base)
{
  // Purely textual, so it also works for paths that no longer exist.
  const std::u8string text = from_utf8(path).lexically_relative(base).generic_u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

TestTree::TestTree(const std::vector<std::string>& layout)
{
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // The counter separates trees made by one process within the same clock tick.
  m_root = fs::temp_directory_path() /
           ("dunwick-unit-" + std::to_string(stamp) + "-" + std::to_string(g_counter++));
  fs::create_directories(m_root);
  add(layout);
}

TestTree::~TestTree()
{
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(m_root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Access is added before the iterator moves on into a directory, so locked ones can be entered
    // and emptied. A failure here does not end the loop, as the increment sets the error code
    // afresh.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(m_root, ec);
}

std::string TestTree::path(const std::string& relative) const
{
  return utf8((m_root / from_utf8(relative)).make_preferred());
}

void TestTree::add(const std::vector<std::string>& layout) const
{
  for (const std::string& spec : layout) {
    const fs::path p = from_utf8(path(spec));
    if (!spec.empty() && spec.back() == '/') {
      fs::create_directories(p);
    } else {
      fs::create_directories(p.parent_path());
      std::ofstream(p) << "data";
    }
  }
}

