/*
 * Checks the bar's text and its drawing rules without a terminal or real waiting. The bar_line
 * tests compare finished strings and widths. The handle tests build a bar on a recording target
 * and, except for the threaded one, on a clock or moment the test controls, then read the recorded
 * frames. An advance that passes both limiters reaches the target as a frame, and the row count
 * the target returns comes back as the next frame's clear_rows. Each test keeps its own reference
 * to the target, so the frame drawn by the last release can still be inspected.
 */
#include "progress/progress_bar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal.hpp"

namespace progress {
namespace {

std::string repeat(std::string_view piece, std::size_t n)
{
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += piece;
  }
  return s;
}

const std::string k_full = "\u2588";
const std::string k_light = "\u2591";

// Owns its text: the views passed to draw need not outlive that call, while the frames are read
// after the bar is gone.
struct Frame {
  unsigned clear_rows = 0;
  std::string above;
  std::string bottom;
};

// Records frames instead of writing them; rows are counted as a deferred-wrap terminal does.
class RecordingTarget final : public DrawTarget {
 public:
  RecordingTarget(bool terminal, unsigned columns) : m_terminal(terminal), m_columns(columns) {}

  bool is_terminal() const override { return m_terminal; }
  unsigned columns() override { return m_columns; }
  unsigned draw(unsigned clear_rows, std::string_view above, std::string_view bottom,
                unsigned columns) override
  {
    frames.push_back({clear_rows, std::string(above), std::string(bottom)});
    // The bar hands this count back as the next clear_rows, so it must be the real row count for
    // the clearing tests to mean anything.
    return platform::rows_of_line(bottom, columns);
  }

  // Has no lock of its own: draw runs only under the bar's lock, and the threaded test reads the
  // frames after joining its threads.
  std::vector<Frame> frames;

 private:
  const bool m_terminal;
  const unsigned m_columns;
};

// A clock that moves only when the test says so.
class FakeClock {
 public:
  Clock clock() const
  {
    // Captures the shared counter by value, so every copy of the returned function sees later
    // calls of forward, even after this object is gone.
    return [now = m_now] { return now->load(); };
  }
  void forward(std::uint64_t ms) { *m_now += ms; }

 private:
  // The count starts at 5000, not 0, so a limiter has to measure from the bar's creation; "t=0" in
  // the step names below is reading 5000.
  std::shared_ptr<std::atomic<std::uint64_t>> m_now =
      std::make_shared<std::atomic<std::uint64_t>>(5000);
};

TEST(BarLine, FillsTheCellsTheTextLeaves)
{
  struct Case {
    const char* name;
    unsigned columns;
    std::uint64_t position, length;
    std::size_t filled, empty;
    const char* text;
    std::size_t padding;
  };
  // On 80 columns " 37/100" takes 7, leaving 73 cells; 73 * 0.37 = 27.01 gives 27 filled and 46
  // empty. The fraction is cut, never rounded up: 99/100 gives 72.27, so one cell stays empty
  // until the end. The huge case has 42 columns of text and 18 cells, where a plain 64-bit
  // position * cells would overflow. Padding is 0 in every row because the cells take all the
  // width left.
  const Case cases[] = {
      {"37 of 100 on 80 columns", 80, 37, 100, 27, 46, " 37/100", 0},
      {"nothing done", 80, 0, 100, 0, 74, " 0/100", 0},
      {"almost done rounds down", 80, 99, 100, 72, 1, " 99/100", 0},
      {"all done", 80, 100, 100, 72, 0, " 100/100", 0},
      {"past the length", 80, 150, 100, 72, 0, " 150/100", 0},
      {"length 0 after one entry", 80, 1, 0, 76, 0, " 1/0", 0},
      {"length 0 before any entry", 80, 0, 0, 76, 0, " 0/0", 0},
      {"one cell left, not yet earned", 8, 37, 100, 0, 1, " 37/100", 0},
      {"text exactly as wide as the terminal", 7, 37, 100, 0, 0, " 37/100", 0},
      {"terminal narrower than the text", 5, 37, 100, 0, 0, " 37/100", 0},
      {"no columns at all", 0, 3, 4, 0, 0, " 3/4", 0},
      {"the default width", k_default_columns, 1, 2, 37, 38, " 1/2", 0},
      {"huge numbers", 60, 18446744073709551615ull, 18446744073709551615ull, 18, 0,
       " 18446744073709551615/18446744073709551615", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = repeat(k_full, c.filled) + repeat(k_light, c.empty) + c.text +
                                 std::string(c.padding, ' ');
    EXPECT_EQ(bar_line(c.position, c.length, c.columns), expected);
  }
}

TEST(BarLine, TakesTheWholeWidthOrJustTheText)
{
  for (unsigned columns : {8u, 20u, 80u, 200u}) {
    for (std::uint64_t position : {0ull, 1ull, 50ull, 99ull, 1000ull}) {
      SCOPED_TRACE(std::to_string(columns) + " columns, position " + std::to_string(position));
      // The 2 is the leading blank and the slash, the 3 the digits of the length 100.
      const std::size_t text = 2 + std::to_string(position).size() + 3;
      // Counts code points, since a bar cell is three bytes in UTF-8. The text is never cut:
      // position 1000 on 8 columns gives " 1000/100", 9 wide.
      EXPECT_EQ(platform::code_points(bar_line(position, 100, columns)),
                std::max<std::size_t>(columns, text));
    }
  }
}

TEST(ProgressBar, LimitsAttemptsAndRedraws)
{
  // Each step moves the clock, then advances `advances` times; `frames` is how many frames
  // those advances drew.
  struct Step {
    const char* name;
    std::uint64_t forward_ms;
    int advances;
    std::size_t frames;
  };
  // The steps build on each other, so their order matters. The burst spends all 10 attempts and 10
  // of the 20 redraw tokens; t=1 to t=10 spend the other 10. From then on a frame needs a full 50
  // ms: the 70 ms up to t=170 earn one token and keep 20 ms, which the next 30 ms complete. After
  // the long pause the attempt limit caps the burst at 10, leaving redraw tokens for the last
  // step.
  const Step steps[] = {
      {"a burst at the start: 10 attempts, each drawn", 0, 15, 10},
      {"no time has passed: refused", 0, 5, 0},
      {"one millisecond: one attempt", 1, 5, 1},
      {"t=2", 1, 3, 1},
      {"t=3", 1, 3, 1},
      {"t=4", 1, 3, 1},
      {"t=5", 1, 3, 1},
      {"t=6", 1, 3, 1},
      {"t=7", 1, 3, 1},
      {"t=8", 1, 3, 1},
      {"t=9", 1, 3, 1},
      {"t=10: the 20th frame", 1, 3, 1},
      {"t=11: attempts allowed, no redraw token left", 1, 3, 0},
      {"t=49: still none", 38, 1, 0},
      {"t=50: one redraw token came back", 1, 1, 1},
      {"t=51", 1, 1, 0},
      {"t=100", 49, 1, 1},
      {"t=170: one token, 20 ms carried", 70, 1, 1},
      {"t=200: the carried 20 ms make a full 50", 30, 1, 1},
      {"t=201", 1, 1, 0},
      {"a long pause refills both", 5000, 25, 10},
      {"and the redraw bucket still has tokens", 1, 2, 1},
  };
  auto target = std::make_shared<RecordingTarget>(true, 80);
  FakeClock clock;
  ProgressHandle bar(100000, target, clock.clock());
  std::uint64_t advanced = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    clock.forward(s.forward_ms);
    const std::size_t before = target->frames.size();
    const std::uint64_t start = advanced;
    for (int i = 0; i < s.advances; ++i) {
      bar.advance(1);
      ++advanced;
    }
    ASSERT_EQ(target->frames.size() - before, s.frames);
    if (s.frames > 0) {
      // The first advances of a step are the ones allowed, and each frame shows the position
      // of the moment it is drawn.
      const Frame& last = target->frames.back();
      EXPECT_EQ(last.above, "");
      // In the first step 15 advances draw 10 frames, so the last frame shows 10 although the
      // position ends at 15.
      EXPECT_EQ(last.bottom, bar_line(start + s.frames, 100000, 80));
    }
  }
  // Refused advances are still counted; the limiters hold back only the drawing.
  EXPECT_EQ(bar.position(), advanced);
}

TEST(ProgressBar, EachFrameClearsTheRowsOfTheLastBar)
{
  struct Case {
    const char* name;
    unsigned columns;
    unsigned rows;  // that the bar line takes
  };
  // At positions 1 and 2 the text " 1/100" is 6 wide and no cell fits: 5 columns wrap it to 2
  // rows, and 3 columns fill exactly 2. With deferred wrap the cursor stays on the second row, so
  // a count of 3 would erase a line above the bar.
  const Case cases[] = {
      {"the bar fits its row", 80, 1},
      {"the text wraps on a narrow terminal", 5, 2},
      {"the text is exactly two rows", 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = std::make_shared<RecordingTarget>(true, c.columns);
    FakeClock clock;
    {
      ProgressHandle bar(100, target, clock.clock());
      bar.advance(1);
      bar.advance(1);
      bar.print_line("done");
    }
    // Two advances, the printed line and the erasing frame from the handle's destructor, which is
    // why the bar sits in its own block.
    ASSERT_EQ(target->frames.size(), 4u);
    EXPECT_EQ(target->frames[0].clear_rows, 0u);
    for (std::size_t i = 1; i < 4; ++i) {
      EXPECT_EQ(target->frames[i].clear_rows, c.rows) << "frame " << i;
    }
  }
}

TEST(ProgressBar, PrintLineWritesLinesAboveTheBarAtOnce)
{
  struct Case {
    const char* name;
    const char* text;
    const char* above;
  };
  const Case cases[] = {
      {"empty text: one empty line", "", "\n"},
      {"the closing seconds", "0.25", "0.25\n"},
      {"two lines", "a\nb", "a\nb\n"},
      {"a final line feed ends the last line", "x\n", "x\n"},
      {"an empty line inside", "a\n\nb", "a\n\nb\n"},
      {"non-ASCII", "d\u00e9j\u00e0 \u6f22", "d\u00e9j\u00e0 \u6f22\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = std::make_shared<RecordingTarget>(true, 80);
    FakeClock clock;
    ProgressHandle bar(100, target, clock.clock());
    // Spend every redraw token: print_line must draw all the same.
    for (int i = 0; i < 40; ++i) {
      // One millisecond per advance lets each attempt through, but all 40 ms together are too
      // short to earn back a redraw token.
      clock.forward(1);
      bar.advance(1);
    }
    ASSERT_EQ(target->frames.size(), 20u);
    bar.print_line(c.text);
    ASSERT_EQ(target->frames.size(), 21u);
    EXPECT_EQ(target->frames.back().above, c.above);
    // The last frame before this showed 20; print_line draws the current position, 40.
    EXPECT_EQ(target->frames.back().bottom, bar_line(40, 100, 80));
    EXPECT_EQ(target->frames.back().clear_rows, 1u);
  }
}

TEST(ProgressBar, LastReleaseErasesTheBarButNotThePrintedLines)
{
  auto target = std::make_shared<RecordingTarget>(true, 80);
  FakeClock clock;
  ProgressHandle bar(2, target, clock.clock());
  ProgressHandle worker = bar.clone();
  worker.advance(1);
  // Takes the position to 3, past the length of 2; the text shows 3/2 while the bar stays full.
  worker.advance(2);
  worker.release();
  ASSERT_EQ(target->frames.size(), 2u) << "releasing a clone draws nothing";
  bar.print_line("1.5");
  bar.release();
  ASSERT_EQ(target->frames.size(), 4u);
  EXPECT_EQ(target->frames[1].bottom, bar_line(3, 2, 80));
  EXPECT_EQ(target->frames[2].above, "1.5\n");
  EXPECT_EQ(target->frames[2].bottom, bar_line(3, 2, 80));
  // The erasing frame clears the bar's one row only: the printed line is above it and stays.
  const Frame& last = target->frames[3];
  EXPECT_EQ(last.clear_rows, 1u);
  EXPECT_EQ(last.above, "");
  EXPECT_EQ(last.bottom, "");
}

TEST(ProgressBar, ReleaseOfABarNeverDrawnWritesNothing)
{
  auto target = std::make_shared<RecordingTarget>(true, 80);
  FakeClock clock;
  { ProgressHandle bar(10, target, clock.clock()); }
  // With no frame drawn there are no rows to erase, so even the last release must leave the target
  // untouched.
  EXPECT_TRUE(target->frames.empty());
}

TEST(ProgressBar, WritesNothingAtAllWhenNotATerminal)
{
  auto target = std::make_shared<RecordingTarget>(false, 80);
  FakeClock clock;
  {
    ProgressHandle bar(3, target, clock.clock());
    for (int i = 0; i < 100; ++i) {
      // Longer than the 50 ms a redraw token takes, so the limiters would allow each of these
      // frames; only the terminal test stops them.
      clock.forward(60);
      bar.advance(1);
    }
    bar.print_line("0.5");
    bar.print_line("");
    EXPECT_EQ(bar.position(), 100u);
  }
  EXPECT_TRUE(target->frames.empty());
}

TEST(ProgressBar, ConcurrentAdvancesAllCountAndFramesNeverGoBack)
{
  auto target = std::make_shared<RecordingTarget>(true, 80);
  // Declared outside the bar's block because the clock refers to it and must not outlive it.
  std::atomic<std::uint64_t> now{0};
  // Every reading moves the clock, so that frames keep being drawn while threads race.
  Clock clock = [&now] { return now.fetch_add(7); };
  constexpr int k_threads = 4;
  constexpr int k_each = 20000;
  {
    ProgressHandle bar(k_threads * k_each, target, clock);
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) {
      // Each thread owns a clone, as a worker would, so the count below covers advances made
      // through different handles of one bar.
      threads.emplace_back([handle = bar.clone()] {
        for (int i = 0; i < k_each; ++i) {
          handle.advance(1);
        }
      });
    }
    for (std::thread& t : threads) {
      t.join();
    }
    EXPECT_EQ(bar.position(), static_cast<std::uint64_t>(k_threads * k_each));
  }
  // More than the 20 frames allowed at once, which shows that tokens were earned back during the
  // race.
  ASSERT_GT(target->frames.size(), 20u);
  std::uint64_t previous = 0;
  for (const Frame& f : target->frames) {
    // The erasing frame has no position to read.
    if (f.bottom.empty()) {
      continue;
    }
    // The cells fill the width left over, so nothing is padded and the last blank is the one
    // before the position; stoull then stops at the slash.
    const std::size_t blank = f.bottom.rfind(' ');
    const std::uint64_t shown = std::stoull(f.bottom.substr(blank + 1));
    EXPECT_GE(shown, previous);
    previous = shown;
  }
  EXPECT_TRUE(target->frames.back().bottom.empty());
}

}  // namespace
}  // namespace progress
