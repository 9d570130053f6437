/*
 * Copies strings into heap blocks that do not move, so earlier views survive later additions.
 */
#include "support/string_arena.hpp"

#include <cstring>

namespace support {

std::string_view StringArena::add(std::string_view text)
{
  const std::size_t need = text.size() + 1;
  if (need > m_left) {
    // A text too long for a normal block gets one of exactly its size; what was left of the
    // previous block stays unused.
    const std::size_t size = need > k_block ? need : k_block;
    m_blocks.emplace_back(new char[size]);
    m_free = m_blocks.back().get();
    m_left = size;
  }
  char* at = m_free;
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  m_free += need;
  m_left -= need;
  return {at, text.size()};
}

}  // namespace support
