#include "removal/final_sweep.hpp"

#include "platform/fs.hpp"
#include "scan/scan.hpp"
#include "support/string_arena.hpp"
#include "support/work_stealing_pool.hpp"

namespace removal {

std::optional<std::string> final_sweep(const std::string& root)
{
  support::StringArena paths;
  scan::FileScan scan = scan::scan_files(root, paths);
  if (scan.error) {
    return scan.error;
  }
  // A file that cannot be cleared (gone meanwhile, or not ours) is passed over: the tree
  // removal below reports whatever really stops it.
  support::WorkStealingPool::shared().for_each(scan.files, [](const scan::ScanEntry& entry) {
    (void)platform::clear_readonly({entry.path, entry.depth});
  });
  scan::EntryList().swap(scan.files);
  // Removed under its entry's path, so that a trailing separator cannot make it follow a link.
  const std::string own = platform::root_entry_path(root);
  if (platform::SysError e = platform::remove_tree({own, 0})) {
    return platform::system_error_text(e);
  }
  return std::nullopt;
}

}  // namespace removal
