#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "progress/progress_bar.hpp"
#include "scan/scan.hpp"
#include "support/thread_pool.hpp"

namespace removal {

// Every scanned path by its depth below its walked path; the paths of all walked paths share
// the buckets. Within a bucket: directories first, then files, each in list order.
// The paths are views of the scan's string arena.
using DepthBuckets = std::map<std::size_t, std::vector<std::string_view>>;

using RemovalPool = support::ThreadPool;
using JobHandle = support::JoinHandle;

// The removal of one depth: it owns its bucket's paths and a clone of the bar.
struct LevelJob {
  std::vector<std::string_view> paths;
  std::size_t depth = 0;  // keeps removals from following links inside the tree
  progress::ProgressHandle progress;

  // Runs remove_entry on every path, in parallel on the shared pool, then releases the paths
  // and the bar clone.
  void run();
};

// Appends every entry's path to the bucket of its depth, directories first; both lists are
// consumed.
void fill_buckets(scan::EntryList directories, scan::EntryList files, DepthBuckets& buckets);

// The pool of the level jobs: core size the processor count, twice that at most, 60 s keep-alive.
std::unique_ptr<RemovalPool> make_removal_pool();

// Fills the buckets, submits one LevelJob per depth to a new RemovalPool, deepest first, and
// waits for each in that order. Returns the pool, which the caller releases.
std::unique_ptr<RemovalPool> remove_levels(scan::EntryList directories, scan::EntryList files,
                                           DepthBuckets& buckets,
                                           const progress::ProgressHandle& progress);

}  // namespace removal
