/*
 * Carries out one run from argument check to closing time line. Every argument is checked and
 * scanned into two shared lists before any removal starts, then the lists go to the level-wise
 * removal. The first argument gets a final sweep if it still exists, and the elapsed time is
 * printed last.
 */
#include "driver/run.hpp"

#include "driver/messages.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "progress/progress_bar.hpp"
#include "removal/final_sweep.hpp"
#include "removal/levels.hpp"
#include "scan/scan.hpp"
#include "support/string_arena.hpp"

namespace driver {

// Depth 0 marks the whole path as the user's own.
bool path_exists(const std::string& path) { return platform::read_attributes({path, 0}).exists; }

float elapsed_seconds(std::uint64_t start_seconds, std::uint32_t start_nanos,
                      std::uint64_t end_seconds, std::uint32_t end_nanos)
{
  // Unsigned subtraction would wrap to a huge value here, so a backward reading counts as zero.
  if (end_seconds < start_seconds || (end_seconds == start_seconds && end_nanos < start_nanos)) {
    return 0.0f;
  }
  std::uint64_t seconds = end_seconds - start_seconds;
  std::uint32_t nanos = 0;
  if (end_nanos >= start_nanos) {
    nanos = end_nanos - start_nanos;
  } else {
    --seconds;
    // Borrows one second: from 1 s 900000000 ns to 3 s 100000000 ns, seconds drops from 2 to 1 and
    // nanos is 200000000, giving 1.2.
    nanos = 1000000000u - start_nanos + end_nanos;
  }
  return static_cast<float>(seconds) + static_cast<float>(nanos) / 1000000000.0f;
}

namespace {

// Moves a scan's entries behind the earlier ones; the first list is taken over whole, so that
// a single path's entries are never held twice.
void append(scan::EntryList& list, scan::EntryList found)
{
  if (list.empty()) {
    list = std::move(found);
    return;
  }
  for (scan::ScanEntry& entry : found) {
    list.push_back(std::move(entry));
  }
}

}  // namespace

int run(int argc, char** argv)
{
  const platform::Instant start = platform::monotonic_now();
  platform::init_process();
  removal::DepthBuckets buckets;
  platform::Arguments arguments = platform::command_line_arguments(argc, argv);
  if (arguments.invalid) {
    exit_with_error("Argument " + std::to_string(*arguments.invalid) +
                    " is not valid Unicode text (it holds an unpaired UTF-16 surrogate)");
  }
  if (arguments.list.empty()) {
    exit_missing_input();
  }
  const std::string root = arguments.list.front();
  // Every scanned path's bytes, until the end of the run.
  support::StringArena paths;
  scan::EntryList directories;
  scan::EntryList files;
  for (const std::string& argument : arguments.list) {
    // A missing path ends the run here, before anything is removed, even when earlier arguments
    // were found and scanned.
    if (!path_exists(argument)) {
      exit_missing_path(argument);
    }
    scan::ScanResult found = scan::scan_path(argument, paths);
    append(directories, std::move(found.directories));
    append(files, std::move(found.files));
  }

  // The count must be read before the next statement moves the list away.
  progress::ProgressHandle progress(directories.size());
  std::unique_ptr<removal::RemovalPool> pool =
      removal::remove_levels(std::move(directories), std::move(files), buckets, progress);

  if (path_exists(root)) {
    // An empty result means success; an error text ends the run with status 1, without the time
    // line.
    if (std::optional<std::string> error = removal::final_sweep(root)) {
      exit_with_error(*error);
    }
  }

  // Taken after the sweep, so the printed time includes it but not the release of the pool below.
  const platform::Instant end = platform::monotonic_now();
  progress.print_line(
      seconds_text(elapsed_seconds(start.seconds, start.nanoseconds, end.seconds, end.nanoseconds)));
  pool.reset();
  progress.release();
  return 0;
}

}  // namespace driver
