#pragma once

#include "platform/fs.hpp"
#include "progress/progress_bar.hpp"

namespace removal {

// Removes one scanned path by one attempt: probed first (nothing is tried when the probe
// fails), then a directory goes with its whole tree and anything else by a single deletion.
// Every outcome is ignored; the bar advances by one in every case. Thread-safe.
void remove_entry(platform::EntryPath target, const progress::ProgressHandle& progress);

}  // namespace removal
