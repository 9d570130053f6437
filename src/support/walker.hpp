#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "support/work_stealing_pool.hpp"

namespace support {

// What went wrong in place of an entry.
enum class WalkErrorKind : std::uint8_t {
  path_io,    // the walked path's own attributes could not be read
  io,         // reading the next name of a listing failed
  pool_busy,  // the reading job did not start within the start timeout
};

// One item of a walk: an entry, or an error in its place.
struct WalkItem {
  bool is_error = false;
  std::string path;  // the entry's path; for a path_io error, the walked path
  std::size_t depth = 0;
  platform::EntryKind kind = platform::EntryKind::other;  // as the listing reported it
  WalkErrorKind error_kind = WalkErrorKind::io;
  platform::SysError error;

  // The text a user sees for an error item.
  std::string error_text() const;
};

// A parallel directory walk. It never follows or enters a link, skips nothing (hidden names
// and names beginning with "." included), sorts nothing and reads every level. Items come
// depth first: the walked path at depth 0, then each directory's entry before its contents
// and its whole contents before the next entry of its parent, each directory in listing
// order. Listings are read on the pool, many at once, ahead of the consumer. A directory that
// cannot be opened is an entry with no contents and no error.
class Walk {
 public:
  Walk(std::string root, WorkStealingPool& pool);
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk();

  // Hands the reading job to the pool and waits for it to begin, at most `timeout`.
  void start(std::chrono::milliseconds timeout = std::chrono::seconds(1));

  // Takes the next item; false once the walk has ended. Called from one thread at a time.
  bool next(WalkItem& item);

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

}  // namespace support
