#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

// Paths are std::string throughout: bytes on POSIX; on Windows UTF-8, generalised to carry an
// unpaired UTF-16 surrogate (WTF-8), so that every name the system lists round-trips.
namespace platform {

// A path as text for a message: unchanged on POSIX; on Windows an unpaired surrogate shows
// as U+FFFD.
std::string display_path(std::string_view path);

// Joins a directory path and one entry name into `out` (its buffer reused) with the platform's
// separator, unless the directory path already ends in one (a root) or is empty.
void join_path_to(std::string& out, std::string_view directory, std::string_view name);
inline std::string join_path(std::string_view directory, std::string_view name)
{
  std::string out;
  out.reserve(directory.size() + 1 + name.size());
  join_path_to(out, directory, name);
  return out;
}

// The path under which a walk yields its own root: trailing separators dropped; a path that
// ends in no name ("/", "C:\", ".", "..") is kept unchanged.
std::string root_entry_path(std::string_view path);

// The attributes of the object a path leads to, links followed to the end. On Windows:
// CreateFileW with no access and backup semantics, with the listing fallback for errors 5
// and 32 and the no-follow fallback for 1920. On POSIX: stat.
struct Attributes {
  bool exists = false;     // the attributes could be read, and it is not a link
  bool directory = false;  // the directory bit is set
  std::uint32_t word = 0;  // the attribute word (Windows) or the mode (POSIX)
};
// A path a walk found, with its depth below the walked path. On POSIX the last `depth`
// components lie inside the tree: operations on an EntryPath never follow them as links, and
// never cross a mount point among them; the components before are the user's and are followed.
// The byte after `path` is a NUL (a std::string's, or a string arena's), so that the path can
// go to the system without a copy.
struct EntryPath {
  std::string_view path;
  std::size_t depth = 0;
};

Attributes read_attributes(EntryPath target);

// Clears the read-only bit of one file. Windows: the attribute word read through the path
// (links followed) is written back with SetFileAttributesW, bit 0x1 cleared, every other bit
// unchanged. POSIX: the owner's write permission is added; a link is left alone, so nothing
// it points to is changed.
SysError clear_readonly(EntryPath target);

// Whether a path can still be reached before it is removed.
enum class Presence : std::uint8_t { present, absent, failed };

// The probe of a path before its removal, with the directory test's answer (links followed,
// false unless the path is a directory). Windows: CreateFileW with no access (present on
// success or errors 32 and 1920, absent on 2, 3, 15, 53 and 67, failed otherwise), then the
// attribute query. POSIX: one stat relative to the entry's parent (ENOENT and ENOTDIR absent).
struct Probe {
  Presence presence = Presence::failed;
  bool directory = false;
};
Probe probe_existence(EntryPath target);

// Deletes one non-directory; a link is deleted itself. Fails on a read-only file (Windows).
SysError delete_file(EntryPath target);

// Removes the directory at the path with everything below it, following no link: a path that
// is a link is removed as a link; anything else that is not a directory fails (267 on
// Windows, ENOTDIR on POSIX) and nothing is deleted. Entries that vanish meanwhile are passed
// over; the first other error stops it and is returned. Thread-safe; trees may be removed
// from many threads at once.
SysError remove_tree(EntryPath target);

// Kinds a listing reports. `other` is anything that is neither a directory nor a link;
// `unknown` means the listing could not tell and the walker must ask.
enum class EntryKind : std::uint8_t { directory, other, link, unknown };

// A directory opened for listing. Move-only; closed on destruction.
class Directory {
 public:
  struct State;
  Directory() = default;
  Directory(Directory&& other) noexcept : m_state(other.m_state) { other.m_state = nullptr; }
  Directory& operator=(Directory&& other) noexcept
  {
    if (this != &other) {
      reset(other.m_state);
      other.m_state = nullptr;
    }
    return *this;
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory() { reset(nullptr); }

  bool is_open() const { return m_state != nullptr; }
  State* state() const { return m_state; }
  // Closes what is held (per platform) and takes `state`.
  void reset(State* state);

 private:
  State* m_state = nullptr;
};

// The kind of the object at `path` itself, a link not followed.
SysError entry_kind(const std::string& path, EntryKind& kind);

// Opens the directory at `path` for listing, the last component not followed.
SysError open_directory(const std::string& path, Directory& out);

// Opens the subdirectory `name` of an open directory (whose full path is `full_path`) for
// listing, relative to the parent where the platform allows, never through a link and, on
// POSIX, never across a mount point.
SysError open_subdirectory(const Directory& parent, std::string_view name,
                           const std::string& full_path, Directory& out);

// The kind of entry `name` of an open directory, a link not followed; `full_path` is its path.
EntryKind subentry_kind(const Directory& parent, std::string_view name,
                        const std::string& full_path);

// Lists an open directory: `visit` gets every entry but "." and "..", in listing order.
// Returns the error that stopped the listing, if any.
SysError list_directory(Directory& directory,
                        const std::function<void(std::string_view name, EntryKind kind)>& visit);

}  // namespace platform
