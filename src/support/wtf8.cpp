/*
 * Converts between UTF-16 and a UTF-8 form that also carries lone surrogates. Going out, surrogate
 * pairs are joined before encoding, and a unit without a partner is encoded by itself. Coming
 * back, both the conversion and the display text step through the bytes with one shared decoder,
 * which moves the index past what it consumed.
 */
#include "support/wtf8.hpp"

namespace support {

namespace {

void append_code_point(std::string& out, char32_t cp)
{
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes one code point at `i`; malformed bytes come out as U+FFFD, one byte at a time.
char32_t decode(std::string_view text, std::size_t& i)
{
  const auto b0 = static_cast<unsigned char>(text[i]);
  // Gives the six payload bits of the byte k places on, or -1 when the text ends first or the byte
  // is no continuation.
  auto cont = [&](std::size_t k) -> int {
    if (i + k >= text.size()) {
      return -1;
    }
    const auto b = static_cast<unsigned char>(text[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  if ((b0 & 0xE0) == 0xC0) {
    const int c1 = cont(1);
    if (c1 >= 0) {
      i += 2;
      return (char32_t(b0 & 0x1F) << 6) | char32_t(c1);
    }
  } else if ((b0 & 0xF0) == 0xE0) {
    const int c1 = cont(1);
    const int c2 = c1 >= 0 ? cont(2) : -1;
    if (c2 >= 0) {
      i += 3;
      return (char32_t(b0 & 0x0F) << 12) | (char32_t(c1) << 6) | char32_t(c2);
    }
  } else if ((b0 & 0xF8) == 0xF0) {
    const int c1 = cont(1);
    const int c2 = c1 >= 0 ? cont(2) : -1;
    const int c3 = c2 >= 0 ? cont(3) : -1;
    if (c3 >= 0) {
      i += 4;
      return (char32_t(b0 & 0x07) << 18) | (char32_t(c1) << 12) | (char32_t(c2) << 6) |
             char32_t(c3);
    }
  }
  // Only the lead byte is consumed, so the bytes after it get their own chance: E6 41 gives U+FFFD
  // and then 'A'. Advancing here also keeps the callers' loops from standing still.
  ++i;
  return 0xFFFD;
}

}  // namespace

std::string wtf8_from_utf16(std::u16string_view text)
{
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (is_high(u) && i + 1 < text.size() && is_low(text[i + 1])) {
      // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      append_code_point(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      // A lone surrogate takes the three-byte form, D800 becoming ED A0 80.
      append_code_point(out, u);
    }
  }
  return out;
}

std::u16string utf16_from_wtf8(std::string_view text)
{
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = decode(text, i);
    if (cp >= 0x10000) {
      // The reverse of the joining above: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
      // give D83D and lower ten bits 0x200 give DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

bool has_unpaired_surrogate(std::u16string_view text)
{
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_high(text[i]) && i + 1 < text.size() && is_low(text[i + 1])) {
      // Steps over the low half, which would otherwise be taken for unpaired on the next round.
      ++i;
    } else if (is_high(text[i]) || is_low(text[i])) {
      return true;
    }
  }
  return false;
}

std::string display_text(std::string_view wtf8)
{
  std::string out;
  out.reserve(wtf8.size());
  for (std::size_t i = 0; i < wtf8.size();) {
    const std::size_t start = i;
    const char32_t cp = decode(wtf8, i);
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      out += "\xEF\xBF\xBD";
    } else {
      // Copies the source bytes instead of encoding the code point again, so malformed bytes,
      // decoded as U+FFFD, stay unchanged.
      out.append(wtf8.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace support
