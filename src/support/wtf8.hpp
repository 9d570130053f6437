#pragma once

#include <string>
#include <string_view>

// UTF-16 text to and from UTF-8, generalised (WTF-8) so that an unpaired surrogate survives
// the round trip. Windows names are not guaranteed to be valid UTF-16; paths must still work.
namespace support {

std::string wtf8_from_utf16(std::u16string_view text);
std::u16string utf16_from_wtf8(std::string_view text);

// True when the UTF-16 text holds a surrogate without its partner.
bool has_unpaired_surrogate(std::u16string_view text);

// The text for display: every encoded unpaired surrogate becomes U+FFFD.
std::string display_text(std::string_view wtf8);

}  // namespace support
