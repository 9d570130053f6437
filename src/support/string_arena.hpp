#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace support {

// Strings stored back to back in large blocks, each followed by a NUL, so that a view of one
// can be handed to the system as it is. A string per entry would cost its header and the
// allocator's rounding on top of its bytes; here it costs its bytes. What `add` returns stays
// valid until the arena is destroyed. Not thread-safe.
class StringArena {
 public:
  StringArena() = default;
  StringArena(StringArena&&) noexcept = default;
  StringArena& operator=(StringArena&&) noexcept = default;
  StringArena(const StringArena&) = delete;
  StringArena& operator=(const StringArena&) = delete;

  std::string_view add(std::string_view text);

 private:
  static constexpr std::size_t k_block = 256 * 1024;
  std::vector<std::unique_ptr<char[]>> m_blocks;
  char* m_free = nullptr;
  std::size_t m_left = 0;
};

}  // namespace support
