#include "removal/levels.hpp"

#include "platform/process.hpp"
#include "removal/remove_entry.hpp"
#include "support/work_stealing_pool.hpp"

namespace removal {

void LevelJob::run()
{
  support::WorkStealingPool::shared().for_each_index(paths.size(), [&](std::size_t i) {
    remove_entry({paths[i], depth}, progress);
  });
  std::vector<std::string_view>().swap(paths);
  progress.release();
}

void fill_buckets(scan::EntryList directories, scan::EntryList files, DepthBuckets& buckets)
{
  // Sized exactly up front: a bucket grown by doubling would hold up to twice its paths.
  std::map<std::size_t, std::size_t> sizes;
  for (const scan::EntryList* list : {&directories, &files}) {
    for (const scan::ScanEntry& entry : *list) {
      ++sizes[entry.depth];
    }
  }
  for (const auto& [depth, size] : sizes) {
    buckets[depth].reserve(buckets[depth].size() + size);
  }
  // Each entry is released as soon as its path is in its bucket.
  for (scan::EntryList* list : {&directories, &files}) {
    while (!list->empty()) {
      buckets[list->front().depth].push_back(list->front().path);
      list->pop_front();
    }
  }
}

std::unique_ptr<RemovalPool> make_removal_pool()
{
  const std::size_t n = platform::logical_processors();
  return std::make_unique<RemovalPool>(
      RemovalPool::Settings{n, 2 * n, std::chrono::seconds(60)});
}

std::unique_ptr<RemovalPool> remove_levels(scan::EntryList directories, scan::EntryList files,
                                           DepthBuckets& buckets,
                                           const progress::ProgressHandle& progress)
{
  fill_buckets(std::move(directories), std::move(files), buckets);
  auto pool = make_removal_pool();
  std::vector<JobHandle> handles;
  // Deepest first: the deep levels are the most numerous and start on threads at once.
  while (!buckets.empty()) {
    auto deepest = std::prev(buckets.end());
    auto job = std::make_shared<LevelJob>(
        LevelJob{std::move(deepest->second), deepest->first, progress.clone()});
    buckets.erase(deepest);
    handles.push_back(pool->submit([job]() mutable {
      job->run();
      job.reset();
    }));
  }
  for (JobHandle& handle : handles) {
    handle.wait();
  }
  return pool;
}

}  // namespace removal
