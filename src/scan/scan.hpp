#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "support/string_arena.hpp"

namespace scan {

// One entry a walk found: its full path and its depth below the walked path (0 for the
// walked path itself). Whether it is a directory is told by the list that holds it. The path's
// bytes live in the string arena the scan was given, which must outlive the entry.
struct ScanEntry {
  std::string_view path;
  std::size_t depth = 0;
};
// Chunked, not one block: a list that doubles its block holds up to three times its entries
// while it grows, and every entry of a run is held at once.
using EntryList = std::deque<ScanEntry>;

struct ScanResult {
  EntryList directories;
  EntryList files;  // everything else: files, links to files, dangling links, unreadable
};

// Walks `path` and splits what it finds by is_directory, the paths stored in `paths`. Error
// items are dropped silently.
ScanResult scan_path(const std::string& path, support::StringArena& paths);

// The file entries below `path` (is_file), in walk order, or the text of the walk's first
// error, in which case the caller ends the run with that error line.
struct FileScan {
  EntryList files;
  std::optional<std::string> error;
};
FileScan scan_files(const std::string& path, support::StringArena& paths);

// Attribute queries, links followed: a directory (and not a link); neither a directory nor a
// link. Both are false when the attributes cannot be read.
bool is_directory(platform::EntryPath target);
bool is_file(platform::EntryPath target);

}  // namespace scan
