#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace progress {

struct Bar;

// Milliseconds of a monotonic clock; the limiters of a bar read it. Thread-safe.
using Clock = std::function<std::uint64_t()>;

// Where a bar's frames go. The real one is standard error; tests put a recorder in its place.
// Called only under the bar's lock.
class DrawTarget {
 public:
  virtual ~DrawTarget() = default;

  // The terminal test's answer, fixed when the target was made. False: nothing is ever drawn.
  virtual bool is_terminal() const = 0;

  // The terminal's visible columns now; 79 when they cannot be read.
  virtual unsigned columns() = 0;

  // Writes one frame as one unit: erases the `clear_rows` rows that end at the cursor's row,
  // writes `above` (whole lines, each ended by '\n') and then `bottom`, the cursor left at its
  // end. Returns the rows `bottom` now takes, the next frame's `clear_rows`.
  virtual unsigned draw(unsigned clear_rows, std::string_view above, std::string_view bottom,
                        unsigned columns) = 0;
};

// Standard error, with the terminal test made now.
std::shared_ptr<DrawTarget> stderr_target();

// The columns assumed when the terminal's cannot be read.
inline constexpr unsigned k_default_columns = 79;

// The bar line of "{wide_bar} {pos}/{len}" for a terminal of `columns`: the bar's cells
// ("█" filled, "░" empty) take what the text " pos/len" leaves, filled by pos/len (clamped
// to 0..1, 1 for length 0); the line is padded with blanks to `columns`.
std::string bar_line(std::uint64_t position, std::uint64_t length, unsigned columns);

// A handle to the run's one progress bar. Copying a handle clones it: all clones share one
// bar, which lives until the last handle is released; releasing the last one finishes the
// bar and erases it. Thread-safe; `advance` takes no lock unless it draws.
// Nothing at all is drawn when the draw target is not a terminal.
class ProgressHandle {
 public:
  // A bar of `length` on standard error, timed by the monotonic clock; nothing drawn yet.
  explicit ProgressHandle(std::uint64_t length);
  // The same on another target and clock (tests).
  ProgressHandle(std::uint64_t length, std::shared_ptr<DrawTarget> target, Clock clock);
  ProgressHandle(const ProgressHandle&) = default;
  ProgressHandle& operator=(const ProgressHandle&) = default;
  ProgressHandle(ProgressHandle&&) noexcept = default;
  ProgressHandle& operator=(ProgressHandle&&) noexcept = default;
  ~ProgressHandle();

  ProgressHandle clone() const { return *this; }

  // Adds `count` to the position and may redraw, as the two limiters allow: at most 10
  // attempts at once and then one per millisecond; of those, at most 20 frames at once and
  // then one per 50 ms.
  void advance(std::uint64_t count) const;

  // Writes `text` as lines above the bar (a final '\n' ends the last line; an empty text is
  // one empty line) and redraws the bar at once, whatever the limiters say.
  void print_line(std::string_view text) const;

  // Gives up this handle (what the destructor does); releasing the last one erases the bar
  // and leaves the cursor at the start of its row. Lines from print_line stay.
  void release();

  std::uint64_t position() const;

 private:
  std::shared_ptr<Bar> m_bar;
};

}  // namespace progress
