#include "progress/progress_bar.hpp"

#include <atomic>

namespace progress {

// Counting only; the drawing arrives with the terminal layer.
struct Bar {
  std::atomic<std::uint64_t> position{0};
  std::uint64_t length = 0;
};

ProgressHandle::ProgressHandle(std::uint64_t length) : m_bar(std::make_shared<Bar>())
{
  m_bar->length = length;
}

ProgressHandle::~ProgressHandle() { release(); }

void ProgressHandle::advance(std::uint64_t count) const
{
  m_bar->position.fetch_add(count, std::memory_order_seq_cst);
}

void ProgressHandle::print_line(std::string_view) const {}

void ProgressHandle::release() { m_bar.reset(); }

std::uint64_t ProgressHandle::position() const { return m_bar ? m_bar->position.load() : 0; }

}  // namespace progress
