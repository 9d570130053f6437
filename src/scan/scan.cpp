/*
 * Walks a tree on the shared pool and sorts the entries into lists, copying each path into the
 * caller's arena. scan_path skips walk errors and keeps everything else; scan_files gives up at
 * the first error and keeps only files. An entry whose attributes cannot be read therefore lands
 * in the files of scan_path but is left out by scan_files.
 */
#include "scan/scan.hpp"

#include "support/walker.hpp"
#include "support/work_stealing_pool.hpp"

namespace scan {

namespace {

platform::EntryPath entry_path(const ScanEntry& entry) { return {entry.path, entry.depth}; }

}  // namespace

bool is_directory(platform::EntryPath target)
{
  const platform::Attributes attributes = platform::read_attributes(target);
  return attributes.exists && attributes.directory;
}

bool is_file(platform::EntryPath target)
{
  const platform::Attributes attributes = platform::read_attributes(target);
  return attributes.exists && !attributes.directory;
}

ScanResult scan_path(const std::string& path, support::StringArena& paths)
{
  auto& pool = support::WorkStealingPool::shared();
  support::Walk walk(path, pool);
  walk.start();
  ScanResult result;
  // The listing's own type answers is_directory for everything but links and entries of
  // unknown type: only those cost a query, and those queries run in parallel at the end.
  EntryList unsure;
  support::WalkItem item;
  while (walk.next(item)) {
    if (item.is_error) {
      continue;
    }
    ScanEntry entry{paths.add(item.path), item.depth};
    switch (item.kind) {
      case platform::EntryKind::directory: result.directories.push_back(std::move(entry)); break;
      case platform::EntryKind::other: result.files.push_back(std::move(entry)); break;
      default: unsure.push_back(std::move(entry)); break;
    }
  }
  // One char per entry, not vector<bool>: the parallel tasks write neighbouring elements, and
  // packed bits would make those writes race.
  std::vector<char> directory(unsure.size());
  pool.for_each_index(unsure.size(),
                      [&](std::size_t i) { directory[i] = is_directory(entry_path(unsure[i])); });
  // These entries go behind the ones already sorted, so the lists are not strictly in walk order.
  for (std::size_t i = 0; i < unsure.size(); ++i) {
    (directory[i] ? result.directories : result.files).push_back(std::move(unsure[i]));
  }
  return result;
}

FileScan scan_files(const std::string& path, support::StringArena& paths)
{
  support::Walk walk(path, support::WorkStealingPool::shared());
  walk.start();
  FileScan scan;
  support::WalkItem item;
  while (walk.next(item)) {
    if (item.is_error) {
      // Drops the files found so far, so an error never comes with a partial list.
      scan.files.clear();
      scan.error = item.error_text();
      return scan;
    }
    // The order of the tests saves queries: only links and unknown entries reach is_file, here one
    // at a time during the walk.
    const bool file = item.kind == platform::EntryKind::other ||
                      ((item.kind == platform::EntryKind::link ||
                        item.kind == platform::EntryKind::unknown) &&
                       is_file({item.path, item.depth}));
    if (file) {
      scan.files.push_back({paths.add(item.path), item.depth});
    }
  }
  return scan;
}

}  // namespace scan
