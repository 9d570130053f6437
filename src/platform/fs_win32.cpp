#include "platform/fs.hpp"

#include <windows.h>
#include <winternl.h>

#include <memory>
#include <vector>

#include "platform/wide_win32.hpp"
#include "support/wtf8.hpp"

namespace platform {

struct Directory::State {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW first{};  // FindFirstFileExW hands out the first entry with the open
  bool has_first = false;
};

namespace win32 {

std::wstring wide_from_wtf8(std::string_view text)
{
  const std::u16string units = support::utf16_from_wtf8(text);
  return std::wstring(units.begin(), units.end());
}

std::string wtf8_from_wide(std::wstring_view text)
{
  const std::u16string units(text.begin(), text.end());
  return support::wtf8_from_utf16(units);
}

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Below the legacy limit of 260 with room for the "\*" of a listing and the 8.3 name that
// directory creation reserves (248).
constexpr std::size_t k_legacy_path_units = 248;

}  // namespace

bool is_fully_qualified(std::wstring_view path)
{
  if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' && is_separator(path[2])) {
    return true;
  }
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

std::wstring extended_form(std::wstring_view full_path)
{
  if (full_path.substr(0, 4) == L"\\\\?\\" || full_path.substr(0, 4) == L"\\\\.\\") {
    return std::wstring(full_path);
  }
  if (full_path.size() >= 2 && full_path[0] == L'\\' && full_path[1] == L'\\') {
    return L"\\\\?\\UNC\\" + std::wstring(full_path.substr(2));
  }
  return L"\\\\?\\" + std::wstring(full_path);
}

std::wstring system_path(std::string_view path)
{
  std::wstring wide = wide_from_wtf8(path);
  if (wide.substr(0, 4) == L"\\\\?\\" || wide.substr(0, 4) == L"\\\\.\\") {
    return wide;
  }
  if (is_fully_qualified(wide) && wide.size() < k_legacy_path_units) {
    return wide;
  }
  if (wide.empty()) {
    return wide;
  }
  std::wstring full(wide.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(),
                                     nullptr);
    if (n == 0) {
      // Left to the call that uses it to report what is wrong with the path.
      return wide;
    }
    if (n < full.size()) {
      full.resize(n);
      return extended_form(full);
    }
    full.resize(n);
  }
}

}  // namespace win32

namespace {

using win32::is_link;
using win32::system_path;

constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The extended disposition's class; mingw-w64's enumeration misnumbers its neighbours and
// leaves it out.
constexpr auto k_file_disposition_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD k_disposition_flags = FILE_DISPOSITION_FLAG_DELETE |
                                      FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                                      FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE;

constexpr NTSTATUS k_status_delete_pending = static_cast<NTSTATUS>(0xC0000056);
constexpr NTSTATUS k_status_not_a_directory = static_cast<NTSTATUS>(0xC0000103);

// A directory that another deleter still holds an entry of refuses deletion until that handle
// closes; it is listed and tried again this many times.
constexpr unsigned k_not_empty_retries = 3;

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : m_handle(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(Handle&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
  Handle& operator=(Handle&& other) noexcept
  {
    if (this != &other) {
      close();
      m_handle = other.m_handle;
      other.m_handle = nullptr;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }

  bool valid() const { return m_handle != nullptr; }
  HANDLE get() const { return m_handle; }

 private:
  void close()
  {
    if (m_handle != nullptr) {
      CloseHandle(m_handle);
      m_handle = nullptr;
    }
  }
  HANDLE m_handle = nullptr;
};

struct RawAttributes {
  DWORD attributes = 0;
  DWORD tag = 0;  // the reparse tag, when the reparse-point attribute is set
};

bool raw_is_link(const RawAttributes& a) { return is_link(a.attributes, a.tag); }

Handle open_for_query(const std::wstring& path, DWORD extra_flags)
{
  return Handle(CreateFileW(path.c_str(), 0, k_share_all, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | extra_flags, nullptr));
}

DWORD handle_attributes(HANDLE handle, RawAttributes& out)
{
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    return GetLastError();
  }
  out.attributes = info.dwFileAttributes;
  out.tag = 0;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
      out.tag = tag.ReparseTag;
    }
  }
  return 0;
}

// The entry for `path` in its parent's listing: what can be read of an object that refuses
// every open (a file in use by the paging system, for one).
DWORD find_attributes(const std::wstring& path, RawAttributes& out)
{
  // A wildcard would match other names; no such name can exist.
  const std::size_t from = path.substr(0, 4) == L"\\\\?\\" ? 4 : 0;
  if (path.find_first_of(L"*?", from) != std::wstring::npos) {
    return ERROR_INVALID_NAME;
  }
  WIN32_FIND_DATAW data{};
  const HANDLE find =
      FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    return GetLastError();
  }
  FindClose(find);
  out.attributes = data.dwFileAttributes;
  out.tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
  return 0;
}

// What the attribute query does after its links-followed open failed with `error`.
DWORD attributes_after_open_failure(const std::wstring& path, DWORD error, RawAttributes& out)
{
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
    return find_attributes(path, out);
  }
  if (error == ERROR_CANT_ACCESS_FILE) {
    // A reparse point that no filter here can follow: the object itself still has attributes.
    const Handle own = open_for_query(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!own.valid()) {
      return GetLastError();
    }
    return handle_attributes(own.get(), out);
  }
  return error;
}

// The attributes of the object a path leads to, links followed. A result that is itself a
// link comes only from the fallbacks and counts as not there.
DWORD followed_attributes(const std::wstring& path, RawAttributes& out)
{
  const Handle handle = open_for_query(path, 0);
  if (!handle.valid()) {
    return attributes_after_open_failure(path, GetLastError(), out);
  }
  return handle_attributes(handle.get(), out);
}

Attributes to_attributes(DWORD error, const RawAttributes& raw)
{
  Attributes attributes;
  if (error != 0 || raw_is_link(raw)) {
    return attributes;
  }
  attributes.exists = true;
  attributes.directory = (raw.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  attributes.word = raw.attributes;
  return attributes;
}

EntryKind kind_of(const RawAttributes& raw)
{
  if (raw_is_link(raw)) {
    return EntryKind::link;
  }
  return (raw.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::directory
                                                          : EntryKind::other;
}

bool is_dot_name(const wchar_t* name, std::size_t length)
{
  return (length == 1 && name[0] == L'.') || (length == 2 && name[0] == L'.' && name[1] == L'.');
}

// ---- tree removal ----

struct Listed {
  std::wstring name;
  DWORD attributes = 0;
  DWORD tag = 0;
};

struct Frame {
  Handle handle;
  std::vector<Listed> entries;
  std::size_t next = 0;
  unsigned retries = 0;
};

// Reads the whole listing of an open directory before anything in it is deleted: deleting
// while a listing is read can make a file system skip names.
DWORD read_listing(HANDLE directory, std::vector<Listed>& out, bool restart)
{
  alignas(8) static thread_local unsigned char buffer[64 * 1024];
  FILE_INFO_BY_HANDLE_CLASS info_class =
      restart ? FileFullDirectoryRestartInfo : FileFullDirectoryInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(directory, info_class, buffer, sizeof buffer)) {
      const DWORD error = GetLastError();
      return error == ERROR_NO_MORE_FILES ? 0 : error;
    }
    info_class = FileFullDirectoryInfo;
    std::size_t offset = 0;
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer + offset);
      const std::size_t length = info->FileNameLength / sizeof(wchar_t);
      if (!is_dot_name(info->FileName, length)) {
        Listed entry;
        entry.name.assign(info->FileName, length);
        entry.attributes = info->FileAttributes;
        // For a reparse point the listing puts the tag where the extended-attribute size goes.
        entry.tag = (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info->EaSize : 0;
        out.push_back(std::move(entry));
      }
      if (info->NextEntryOffset == 0) {
        break;
      }
      offset += info->NextEntryOffset;
    }
  }
}

NTSTATUS open_relative(HANDLE directory, const std::wstring& name, ACCESS_MASK access,
                       ULONG options, Handle& out)
{
  UNICODE_STRING unicode_name;
  unicode_name.Buffer = const_cast<PWSTR>(name.c_str());
  unicode_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  unicode_name.MaximumLength = unicode_name.Length;
  OBJECT_ATTRIBUTES object{};
  InitializeObjectAttributes(&object, &unicode_name, 0, directory, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status = NtOpenFile(&handle, access, &object, &io, k_share_all,
                                     options | FILE_OPEN_REPARSE_POINT |
                                         FILE_OPEN_FOR_BACKUP_INTENT |
                                         FILE_SYNCHRONOUS_IO_NONALERT);
  if (NT_SUCCESS(status)) {
    out = Handle(handle);
  }
  return status;
}

bool vanished_code(DWORD error)
{
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

// Marks an open entry for deletion; it goes when the handle closes. The extended disposition
// also takes read-only entries and unlinks at once; a file system that lacks it gets the plain
// one, and `extended_rejected` remembers that for the rest of the tree (one volume: mount
// points are links and never entered).
DWORD mark_for_deletion(HANDLE handle, bool& extended_rejected)
{
  if (!extended_rejected) {
    FILE_DISPOSITION_INFO_EX extended{k_disposition_flags};
    if (SetFileInformationByHandle(handle, k_file_disposition_info_ex, &extended,
                                   sizeof extended)) {
      return 0;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED &&
        error != ERROR_INVALID_PARAMETER) {
      return error;
    }
    extended_rejected = true;
  }
  FILE_DISPOSITION_INFO plain{TRUE};
  if (SetFileInformationByHandle(handle, FileDispositionInfo, &plain, sizeof plain)) {
    return 0;
  }
  return GetLastError();
}

// Deletes one entry that is not entered (a file, a link, a junction). 0 also when it is gone.
DWORD delete_leaf(HANDLE directory, const std::wstring& name, bool& extended_rejected)
{
  Handle leaf;
  const NTSTATUS status = open_relative(directory, name, DELETE | SYNCHRONIZE, 0, leaf);
  if (!NT_SUCCESS(status)) {
    const DWORD error = RtlNtStatusToDosError(status);
    return status == k_status_delete_pending || vanished_code(error) ? 0 : error;
  }
  return mark_for_deletion(leaf.get(), extended_rejected);
}

SysError remove_opened_tree(Handle root, bool& extended_rejected)
{
  // Iterative: a chain of any depth costs heap, not stack.
  std::vector<Frame> stack;
  stack.emplace_back();
  stack.back().handle = std::move(root);
  if (const DWORD error = read_listing(stack.back().handle.get(), stack.back().entries, false)) {
    return {static_cast<int>(error)};
  }
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      const DWORD error = mark_for_deletion(frame.handle.get(), extended_rejected);
      if (error == ERROR_DIR_NOT_EMPTY && frame.retries < k_not_empty_retries) {
        // An entry another deleter holds open is still there; give it a moment to close.
        ++frame.retries;
        Sleep(1);
        frame.entries.clear();
        frame.next = 0;
        if (const DWORD relist = read_listing(frame.handle.get(), frame.entries, true)) {
          return {static_cast<int>(relist)};
        }
        continue;
      }
      if (error != 0) {
        return {static_cast<int>(error)};
      }
      stack.pop_back();  // closing the handle deletes the directory
      continue;
    }
    const Listed& entry = frame.entries[frame.next++];
    const HANDLE directory = frame.handle.get();
    if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        !is_link(entry.attributes, entry.tag)) {
      Handle sub;
      const NTSTATUS status = open_relative(directory, entry.name,
                                            FILE_LIST_DIRECTORY | DELETE | SYNCHRONIZE,
                                            FILE_DIRECTORY_FILE, sub);
      if (NT_SUCCESS(status)) {
        Frame next;
        next.handle = std::move(sub);
        if (const DWORD error = read_listing(next.handle.get(), next.entries, false)) {
          return {static_cast<int>(error)};
        }
        stack.push_back(std::move(next));
        continue;
      }
      if (status != k_status_not_a_directory) {
        const DWORD error = RtlNtStatusToDosError(status);
        if (status == k_status_delete_pending || vanished_code(error)) {
          continue;
        }
        return {static_cast<int>(error)};
      }
      // Replaced by a file since it was listed: deleted as one.
    }
    if (const DWORD error = delete_leaf(directory, entry.name, extended_rejected)) {
      return {static_cast<int>(error)};
    }
  }
  return {};
}

}  // namespace

std::string display_path(std::string_view path) { return support::display_text(path); }

void join_path_to(std::string& out, std::string_view directory, std::string_view name)
{
  out.assign(directory);
  // "C:" names the drive's current directory: "C:x" is inside it, "C:\x" is not.
  const bool bare_drive = directory.size() == 2 && directory[1] == ':' &&
                          ((directory[0] >= 'A' && directory[0] <= 'Z') ||
                           (directory[0] >= 'a' && directory[0] <= 'z'));
  if (!out.empty() && out.back() != '\\' && out.back() != '/' && !bare_drive) {
    out += '\\';
  }
  out.append(name);
}

std::string root_entry_path(std::string_view path)
{
  auto is_sep = [](char c) { return c == '\\' || c == '/'; };
  // The prefix that names a root and never a component: "C:", "\\server\share",
  // "\\?\C:", "\\?\UNC\server\share".
  std::size_t prefix = 0;
  if (path.size() >= 2 && is_sep(path[0]) && is_sep(path[1])) {
    std::size_t pos = 2;
    std::size_t parts = 2;
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && is_sep(path[3])) {
      pos = 4;
      parts = path.substr(4, 4) == "UNC\\" ? 3 : 1;
    }
    for (std::size_t i = 0; i < parts && pos <= path.size(); ++i) {
      while (pos < path.size() && !is_sep(path[pos])) {
        ++pos;
      }
      if (i + 1 < parts && pos < path.size()) {
        ++pos;
      }
    }
    prefix = std::min(pos, path.size());
  } else if (path.size() >= 2 && path[1] == ':') {
    prefix = 2;
  }
  std::string_view p = path;
  for (;;) {
    while (p.size() > prefix && is_sep(p.back())) {
      p.remove_suffix(1);
    }
    // "a\." names a; a lone "." names nothing and stays as given.
    if (p.size() >= prefix + 3 && p.back() == '.' && is_sep(p[p.size() - 2])) {
      p.remove_suffix(2);
      continue;
    }
    break;
  }
  std::size_t start = prefix;
  for (std::size_t i = p.size(); i > prefix; --i) {
    if (is_sep(p[i - 1])) {
      start = i;
      break;
    }
  }
  const std::string_view last = p.substr(std::min(start, p.size()));
  if (last.empty() || last == "." || last == "..") {
    return std::string(path);
  }
  return std::string(p);
}

Attributes read_attributes(EntryPath target)
{
  RawAttributes raw;
  const DWORD error = followed_attributes(system_path(target.path), raw);
  return to_attributes(error, raw);
}

SysError clear_readonly(EntryPath target)
{
  const std::wstring path = system_path(target.path);
  RawAttributes raw;
  if (const DWORD error = followed_attributes(path, raw)) {
    return {static_cast<int>(error)};
  }
  if (raw_is_link(raw)) {
    // What the existence test would call absent.
    return {ERROR_FILE_NOT_FOUND};
  }
  // The whole word goes back, also when the bit was clear: every other bit stays as read.
  if (!SetFileAttributesW(path.c_str(), raw.attributes & ~win32::k_attribute_readonly)) {
    return {static_cast<int>(GetLastError())};
  }
  return {};
}

Probe probe_existence(EntryPath target)
{
  const std::wstring path = system_path(target.path);
  Probe probe;
  const Handle handle = open_for_query(path, 0);
  if (handle.valid()) {
    probe.presence = Presence::present;
    // The open that proved presence answers the directory test too.
    RawAttributes raw;
    const DWORD error = handle_attributes(handle.get(), raw);
    probe.directory = to_attributes(error, raw).directory;
    return probe;
  }
  const DWORD error = GetLastError();
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_CANT_ACCESS_FILE: {
      probe.presence = Presence::present;
      RawAttributes raw;
      const DWORD query = attributes_after_open_failure(path, error, raw);
      probe.directory = to_attributes(query, raw).directory;
      return probe;
    }
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      probe.presence = Presence::absent;
      return probe;
    default:
      probe.presence = Presence::failed;
      return probe;
  }
}

SysError delete_file(EntryPath target)
{
  const std::wstring path = system_path(target.path);
  if (!DeleteFileW(path.c_str())) {
    return {static_cast<int>(GetLastError())};
  }
  return {};
}

SysError remove_tree(EntryPath target)
{
  const std::wstring path = system_path(target.path);
  Handle root(CreateFileW(path.c_str(),
                          FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | DELETE | SYNCHRONIZE,
                          k_share_all, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!root.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
      // A file may refuse the rights a directory needs; that it is no directory comes first.
      const Handle own = open_for_query(path, FILE_FLAG_OPEN_REPARSE_POINT);
      RawAttributes raw;
      if (own.valid() && handle_attributes(own.get(), raw) == 0 &&
          (raw.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return {ERROR_DIRECTORY};
      }
    }
    return {static_cast<int>(error)};
  }
  RawAttributes raw;
  if (const DWORD error = handle_attributes(root.get(), raw)) {
    return {static_cast<int>(error)};
  }
  if ((raw.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return {ERROR_DIRECTORY};
  }
  bool extended_rejected = false;
  if (raw_is_link(raw)) {
    // A junction or directory link is removed itself; what it names is never entered.
    if (const DWORD error = mark_for_deletion(root.get(), extended_rejected)) {
      return {static_cast<int>(error)};
    }
    return {};
  }
  return remove_opened_tree(std::move(root), extended_rejected);
}

void Directory::reset(State* state)
{
  if (m_state) {
    if (m_state->find != INVALID_HANDLE_VALUE) {
      FindClose(m_state->find);
    }
    delete m_state;
  }
  m_state = state;
}

SysError entry_kind(const std::string& path, EntryKind& kind)
{
  const std::wstring wide = system_path(path);
  RawAttributes raw;
  DWORD error = 0;
  const Handle own = open_for_query(wide, FILE_FLAG_OPEN_REPARSE_POINT);
  if (own.valid()) {
    error = handle_attributes(own.get(), raw);
  } else {
    error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
      error = find_attributes(wide, raw);
    }
  }
  if (error != 0) {
    return {static_cast<int>(error)};
  }
  kind = kind_of(raw);
  return {};
}

SysError open_directory(const std::string& path, Directory& out)
{
  std::wstring pattern = system_path(path);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') {
    pattern += L'\\';
  }
  pattern += L'*';
  auto state = std::make_unique<Directory::State>();
  // The large fetch asks for bigger batches per request; the basic level skips the 8.3 names.
  state->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state->first,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (state->find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A drive root has no "." and "..": an empty one has no first entry at all.
    if (error != ERROR_FILE_NOT_FOUND) {
      return {static_cast<int>(error)};
    }
  } else {
    state->has_first = true;
  }
  out.reset(state.release());
  return {};
}

SysError open_subdirectory(const Directory&, std::string_view, const std::string& full_path,
                           Directory& out)
{
  // Find handles cannot be opened relative to another; the full path serves.
  return open_directory(full_path, out);
}

EntryKind subentry_kind(const Directory&, std::string_view, const std::string& full_path)
{
  EntryKind kind = EntryKind::other;
  if (entry_kind(full_path, kind)) {
    return EntryKind::other;
  }
  return kind;
}

SysError list_directory(Directory& directory,
                        const std::function<void(std::string_view, EntryKind)>& visit)
{
  Directory::State& state = *directory.state();
  if (!state.has_first) {
    return {};
  }
  WIN32_FIND_DATAW& data = state.first;
  std::string name;
  for (;;) {
    const std::size_t length = wcslen(data.cFileName);
    if (!is_dot_name(data.cFileName, length)) {
      RawAttributes raw;
      raw.attributes = data.dwFileAttributes;
      raw.tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
      name = win32::wtf8_from_wide(std::wstring_view(data.cFileName, length));
      visit(name, kind_of(raw));
    }
    if (!FindNextFileW(state.find, &data)) {
      const DWORD error = GetLastError();
      state.has_first = false;
      return error == ERROR_NO_MORE_FILES ? SysError{} : SysError{static_cast<int>(error)};
    }
  }
}

}  // namespace platform
