#pragma once

#include <filesystem>
#include <string>
#include <vector>

// UTF-8 text of a path and back (on Windows the native form is UTF-16).
std::string utf8(const std::filesystem::path& path);
std::filesystem::path from_utf8(const std::string& text);
// `path` relative to `base`, '/'-separated, as UTF-8.
std::string relative_utf8(const std::string& path, const std::filesystem::path& base);

// A temporary folder for one test, built from short specs ("a/b/" a directory, "a/f" a file)
// and removed with everything in it afterwards.
class TestTree {
 public:
  explicit TestTree(const std::vector<std::string>& layout = {});
  ~TestTree();
  TestTree(const TestTree&) = delete;
  TestTree& operator=(const TestTree&) = delete;

  const std::filesystem::path& root() const { return m_root; }
  std::string path(const std::string& relative) const;
  void add(const std::vector<std::string>& layout) const;

 private:
  std::filesystem::path m_root;
};
