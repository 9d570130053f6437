#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace progress {

struct Bar;

// A handle to the run's one progress bar on standard error. Copying a handle clones it: all
// clones share one bar, which lives until the last handle is released; releasing the last one
// finishes the bar and erases it. Thread-safe; `advance` takes no lock unless it draws.
// Nothing at all is drawn when standard error is not a terminal.
class ProgressHandle {
 public:
  // A bar of `length`; nothing is drawn yet.
  explicit ProgressHandle(std::uint64_t length);
  ProgressHandle(const ProgressHandle&) = default;
  ProgressHandle& operator=(const ProgressHandle&) = default;
  ProgressHandle(ProgressHandle&&) noexcept = default;
  ProgressHandle& operator=(ProgressHandle&&) noexcept = default;
  ~ProgressHandle();

  ProgressHandle clone() const { return *this; }

  // Adds `count` to the position and may redraw, as the limiters allow.
  void advance(std::uint64_t count) const;

  // Writes `text` as lines above the bar and redraws the bar at once.
  void print_line(std::string_view text) const;

  // Gives up this handle (what the destructor does); releasing the last one erases the bar.
  void release();

  std::uint64_t position() const;

  explicit ProgressHandle(std::shared_ptr<Bar> bar) : m_bar(std::move(bar)) {}

 private:
  std::shared_ptr<Bar> m_bar;
};

}  // namespace progress
