#include "removal/remove_entry.hpp"

namespace removal {

void remove_entry(platform::EntryPath target, const progress::ProgressHandle& progress)
{
  const platform::Probe probe = platform::probe_existence(target);
  if (probe.presence != platform::Presence::failed) {
    // An absent path still gets its one attempt, which fails and is discarded like the rest.
    if (probe.directory) {
      (void)platform::remove_tree(target);
    } else {
      (void)platform::delete_file(target);
    }
  }
  progress.advance(1);
}

}  // namespace removal
