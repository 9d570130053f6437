#pragma once

// Private to the Windows backend: shared by the *_win32.cpp files and their tests only.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::win32 {

constexpr std::uint32_t k_attribute_readonly = 0x1;
constexpr std::uint32_t k_attribute_directory = 0x10;
constexpr std::uint32_t k_attribute_reparse_point = 0x400;
constexpr std::uint32_t k_tag_name_surrogate = 0x20000000;

// A symbolic link or a junction: a reparse point whose tag names another object. Other
// reparse points (deduplicated files, cloud placeholders) are ordinary entries.
constexpr bool is_link(std::uint32_t attributes, std::uint32_t reparse_tag)
{
  return (attributes & k_attribute_reparse_point) != 0 &&
         (reparse_tag & k_tag_name_surrogate) != 0;
}

// WTF-8 paths to and from the system's UTF-16; unpaired surrogates survive both ways.
std::wstring wide_from_wtf8(std::string_view text);
std::string wtf8_from_wide(std::wstring_view text);

// True for "C:\..." (either separator) and for UNC and device paths ("\\server\share",
// "\\?\...", "\\.\..."): paths that do not depend on a current directory or drive.
bool is_fully_qualified(std::wstring_view path);

// The extended-length form of a full path: "\\?\C:\x", "\\?\UNC\server\share\x"; a path
// already in a "\\?\" or "\\.\" form is kept. The system does not normalise such a path, so
// it must already be full and use backslashes (GetFullPathNameW's output does).
std::wstring extended_form(std::wstring_view full_path);

// The path to hand to the system: a relative path, or one too long for the legacy limit, made
// absolute with GetFullPathNameW and given in the extended-length form; any other path as is.
std::wstring system_path(std::string_view path);

}  // namespace platform::win32
