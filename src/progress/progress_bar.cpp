#include "progress/progress_bar.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/process.hpp"
#include "platform/terminal.hpp"

namespace progress {

namespace {

constexpr std::string_view k_filled = "\u2588";  // █
constexpr std::string_view k_empty = "\u2591";   // ░

// The attempt limiter: a burst of 10, then one per millisecond.
constexpr std::uint32_t k_attempt_capacity = 10;
constexpr std::uint64_t k_attempt_period_ms = 1;
// The redraw limiter: a burst of 20, then 20 per second.
constexpr std::uint32_t k_redraw_capacity = 20;
constexpr std::uint64_t k_redraw_period_ms = 50;

// A token bucket over clock readings. One token comes back per full period since `last`;
// `last` moves on by whole periods only, so the part of a period not yet earned is carried.
struct TokenBucket {
  std::uint64_t last = 0;
  std::uint32_t tokens = 0;
};

// Refills `bucket` up to `capacity` for the time until `now` and takes one token; false, and
// the bucket unchanged, when there is none.
bool take_token(TokenBucket& bucket, std::uint64_t now, std::uint32_t capacity,
                std::uint64_t period)
{
  const std::uint64_t elapsed = now > bucket.last ? now - bucket.last : 0;
  const std::uint64_t earned = elapsed / period;
  const std::uint64_t tokens = std::min<std::uint64_t>(capacity, bucket.tokens + earned);
  if (tokens == 0) {
    return false;
  }
  bucket.last += earned * period;
  bucket.tokens = static_cast<std::uint32_t>(tokens - 1);
  return true;
}

// The attempt limiter works without a lock: the bucket lives in one atomic word, the time
// since the bar's creation above the low 8 bits and the tokens in them.
class AttemptLimiter {
 public:
  explicit AttemptLimiter(std::uint64_t origin)
      : m_origin(origin), m_word(pack({0, k_attempt_capacity}))
  {
  }

  bool try_take(std::uint64_t now)
  {
    const std::uint64_t since = now > m_origin ? now - m_origin : 0;
    std::uint64_t word = m_word.load(std::memory_order_relaxed);
    for (;;) {
      TokenBucket bucket = unpack(word);
      if (!take_token(bucket, since, k_attempt_capacity, k_attempt_period_ms)) {
        return false;
      }
      if (m_word.compare_exchange_weak(word, pack(bucket), std::memory_order_relaxed)) {
        return true;
      }
    }
  }

 private:
  static std::uint64_t pack(TokenBucket b) { return (b.last << 8) | b.tokens; }
  static TokenBucket unpack(std::uint64_t w)
  {
    return {w >> 8, static_cast<std::uint32_t>(w & 0xFF)};
  }

  const std::uint64_t m_origin;
  std::atomic<std::uint64_t> m_word;
};

class StderrTarget final : public DrawTarget {
 public:
  StderrTarget() : m_kind(platform::probe_stderr_terminal()) {}

  bool is_terminal() const override { return m_kind != platform::TerminalKind::none; }

  unsigned columns() override
  {
    return platform::terminal_columns().value_or(k_default_columns);
  }

  unsigned draw(unsigned clear_rows, std::string_view above, std::string_view bottom,
                unsigned columns) override
  {
    // The first frame is where colour gets switched on, so that an error line written after
    // the bar shows its badge in colour.
    platform::enable_colour_once();
    return platform::draw_frame(m_kind, clear_rows, above, bottom, columns);
  }

 private:
  const platform::TerminalKind m_kind;
};

enum class Status { in_progress, finished_hidden };

}  // namespace

struct Bar {
  Bar(std::uint64_t length_, std::shared_ptr<DrawTarget> target_, Clock clock_)
      : target(std::move(target_)),
        terminal(target->is_terminal()),
        clock(std::move(clock_)),
        attempts(clock()),
        length(length_),
        redraws{clock(), k_redraw_capacity}
  {
  }

  ~Bar()
  {
    if (!terminal) {
      return;
    }
    std::lock_guard<std::mutex> hold(lock);
    if (status == Status::in_progress) {
      status = Status::finished_hidden;
      draw_locked({});
    }
  }

  // One frame: the text lines `above`, then the bar line unless the bar is hidden.
  void draw_locked(std::string_view above)
  {
    const unsigned width = target->columns();
    std::string bottom;
    if (status == Status::in_progress) {
      bottom = bar_line(position.load(std::memory_order_seq_cst), length, width);
    }
    if (above.empty() && bottom.empty() && bar_rows == 0) {
      return;
    }
    bar_rows = target->draw(bar_rows, above, bottom, width);
  }

  const std::shared_ptr<DrawTarget> target;
  const bool terminal;
  const Clock clock;

  std::atomic<std::uint64_t> position{0};
  AttemptLimiter attempts;

  std::mutex lock;
  // Under the lock:
  const std::uint64_t length;
  Status status = Status::in_progress;
  TokenBucket redraws;
  unsigned bar_rows = 0;  // the rows the bar line took at the last frame
};

std::shared_ptr<DrawTarget> stderr_target() { return std::make_shared<StderrTarget>(); }

std::string bar_line(std::uint64_t position, std::uint64_t length, unsigned columns)
{
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on `" " + std::string`.
  std::string text(1, ' ');
  text += std::to_string(position);
  text += '/';
  text += std::to_string(length);
  const std::size_t text_width = text.size();  // digits, '/' and a blank: one column each
  const std::size_t cells = columns > text_width ? columns - text_width : 0;
  float fraction = 0.0f;
  if (length == 0) {
    fraction = 1.0f;
  } else if (position != 0) {
    fraction = std::clamp(static_cast<float>(position) / static_cast<float>(length), 0.0f, 1.0f);
  }
  const auto filled = std::min(
      cells, static_cast<std::size_t>(std::floor(fraction * static_cast<float>(cells))));
  std::string line;
  line.reserve(cells * 3 + text.size());
  for (std::size_t i = 0; i < filled; ++i) {
    line += k_filled;
  }
  for (std::size_t i = filled; i < cells; ++i) {
    line += k_empty;
  }
  line += text;
  for (std::size_t width = cells + text_width; width < columns; ++width) {
    line += ' ';
  }
  return line;
}

ProgressHandle::ProgressHandle(std::uint64_t length)
    : ProgressHandle(length, stderr_target(), platform::monotonic_millis)
{
}

ProgressHandle::ProgressHandle(std::uint64_t length, std::shared_ptr<DrawTarget> target,
                               Clock clock)
    : m_bar(std::make_shared<Bar>(length, std::move(target), std::move(clock)))
{
}

ProgressHandle::~ProgressHandle() { release(); }

void ProgressHandle::advance(std::uint64_t count) const
{
  Bar& bar = *m_bar;
  bar.position.fetch_add(count, std::memory_order_seq_cst);
  // Off a terminal no frame would ever be drawn: skip the clock and the limiters.
  if (!bar.terminal) {
    return;
  }
  const std::uint64_t now = bar.clock();
  if (!bar.attempts.try_take(now)) {
    return;
  }
  std::lock_guard<std::mutex> hold(bar.lock);
  if (bar.status != Status::in_progress ||
      !take_token(bar.redraws, now, k_redraw_capacity, k_redraw_period_ms)) {
    return;
  }
  bar.draw_locked({});
}

void ProgressHandle::print_line(std::string_view text) const
{
  Bar& bar = *m_bar;
  if (!bar.terminal) {
    return;
  }
  std::string above(text);
  if (above.empty() || above.back() != '\n') {
    above += '\n';
  }
  std::lock_guard<std::mutex> hold(bar.lock);
  bar.draw_locked(above);
}

void ProgressHandle::release() { m_bar.reset(); }

std::uint64_t ProgressHandle::position() const
{
  return m_bar ? m_bar->position.load(std::memory_order_seq_cst) : 0;
}

}  // namespace progress
