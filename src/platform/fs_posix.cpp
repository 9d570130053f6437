#include "platform/fs.hpp"
#include "platform/fs_posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

struct Directory::State {
  int fd = -1;
};

namespace {

constexpr int k_dir_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int k_path_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// openat2 arrived with Linux 5.6; older kernels (or a sandbox that forbids it) answer ENOSYS
// or EPERM, and then the component-by-component fallback runs.
std::atomic<bool> g_openat2_missing{false};

}  // namespace

void use_openat2(bool use) { g_openat2_missing.store(!use); }

namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(Fd&& other) noexcept : m_fd(other.release()) {}
  Fd& operator=(Fd&& other) noexcept
  {
    reset(other.release());
    return *this;
  }
  ~Fd() { reset(-1); }
  int get() const { return m_fd; }
  int release()
  {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  void reset(int fd)
  {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
    m_fd = fd;
  }

 private:
  int m_fd = -1;
};

int sys_openat2(int dirfd, const char* path, int flags, std::uint64_t resolve)
{
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = resolve;
  return static_cast<int>(::syscall(SYS_openat2, dirfd, path, &how, sizeof how));
}

// Opens `relative` (one or more components) below `dirfd`, following no link and crossing no
// mount point on the way. Returns the descriptor or -errno. EXDEV marks a mount point.
int open_beneath(int dirfd, const char* relative, int flags)
{
  if (!g_openat2_missing.load(std::memory_order_relaxed)) {
    const int fd = sys_openat2(dirfd, relative, flags,
                               RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_BENEATH);
    if (fd >= 0) {
      return fd;
    }
    if (errno != ENOSYS && errno != EPERM) {
      return -errno;
    }
    g_openat2_missing.store(true, std::memory_order_relaxed);
  }
  struct stat top{};
  if (::fstat(dirfd, &top) != 0) {
    return -errno;
  }
  Fd current;
  int at = dirfd;
  std::string_view rest(relative);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string component(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    const int next_flags = rest.empty() ? flags | O_NOFOLLOW : k_path_flags;
    const int fd = ::openat(at, component.c_str(), next_flags);
    if (fd < 0) {
      return -errno;
    }
    Fd opened(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
      return -errno;
    }
    if (st.st_dev != top.st_dev) {
      return -EXDEV;
    }
    current = std::move(opened);
    at = current.get();
  }
  return current.release();
}

// An entry's parent directory and its own name. The parent of a depth-0 path is the current
// directory with the whole path as name, so the user's components are followed as usual.
// `name` points into the entry's own path string, so it needs no copy.
struct Parent {
  int fd = AT_FDCWD;
  const char* name = "";
  Fd owned;
};

// The pieces of an entry's path: the walked path, the components between it and the entry,
// and the entry's name. Components are joined by single separators, as the walker builds them.
struct Split {
  std::string_view root;
  std::string_view middle;
  std::size_t name_offset = 0;
};

Split split_entry(EntryPath target)
{
  const std::string_view path = target.path;
  const std::size_t last = path.rfind('/');
  Split split;
  split.name_offset = last + 1;
  std::size_t root_end = last;
  for (std::size_t i = 1; i < target.depth && root_end != std::string_view::npos && root_end > 0;
       ++i) {
    root_end = path.rfind('/', root_end - 1);
  }
  if (root_end == std::string_view::npos) {
    root_end = 0;
  }
  // A walked path of "/" leaves nothing before its children's separator.
  const bool absolute = !path.empty() && path.front() == '/';
  split.root = path.substr(0, root_end == 0 ? (absolute ? 1 : 0) : root_end);
  if (split.root.empty()) {
    split.root = ".";
  }
  if (root_end < last) {
    split.middle = path.substr(root_end + 1, last - root_end - 1);
  }
  return split;
}

// Opens `text` (not NUL-terminated) below `dirfd` through a reusable buffer.
int open_view_beneath(int dirfd, std::string_view text, int flags)
{
  thread_local std::string buffer;
  buffer.assign(text);
  return open_beneath(dirfd, buffer.c_str(), flags);
}

int open_root(std::string_view root)
{
  thread_local std::string buffer;
  buffer.assign(root);
  const int fd = ::open(buffer.c_str(), k_path_flags);
  return fd >= 0 ? fd : -errno;
}

// Each pool thread keeps the walked path and the last few parents it opened, and their
// failures too: the entries of one level come in walk order, so siblings follow one another
// and share one open (a level lists its directories before its files, so each parent comes
// round twice), and once a parent has gone (a shallower level took its tree) its remaining
// entries cost no request at all. The tree only shrinks while it is removed.
struct ParentCache {
  struct Slot {
    std::string middle;
    Fd fd;
    int error = 0;
    bool valid = false;
  };
  static constexpr std::size_t k_slots = 8;

  std::string root;
  Fd root_fd;
  int root_error = 0;
  bool root_valid = false;
  Slot slots[k_slots];
  std::size_t next_victim = 0;
};
thread_local ParentCache t_parent_cache;

SysError resolve_parent_cached(const Split& split, int& fd)
{
  ParentCache& c = t_parent_cache;
  if (!c.root_valid || c.root != split.root) {
    c.root.assign(split.root);
    const int root = open_root(split.root);
    c.root_fd.reset(root >= 0 ? root : -1);
    c.root_error = root >= 0 ? 0 : -root;
    c.root_valid = true;
    for (ParentCache::Slot& slot : c.slots) {
      slot.valid = false;
      slot.fd.reset(-1);
    }
  }
  if (c.root_error != 0) {
    return {c.root_error};
  }
  if (split.middle.empty()) {
    fd = c.root_fd.get();
    return {};
  }
  ParentCache::Slot* found = nullptr;
  for (ParentCache::Slot& slot : c.slots) {
    if (slot.valid && slot.middle == split.middle) {
      found = &slot;
      break;
    }
  }
  if (found == nullptr) {
    found = &c.slots[c.next_victim];
    c.next_victim = (c.next_victim + 1) % ParentCache::k_slots;
    found->middle.assign(split.middle);
    const int parent = open_view_beneath(c.root_fd.get(), split.middle, k_path_flags);
    found->fd.reset(parent >= 0 ? parent : -1);
    found->error = parent >= 0 ? 0 : -parent;
    found->valid = true;
  }
  if (found->error != 0) {
    return {found->error};
  }
  fd = found->fd.get();
  return {};
}

SysError resolve_parent(EntryPath target, Parent& out, bool use_cache)
{
  if (target.depth == 0) {
    out.fd = AT_FDCWD;
    out.name = target.path.data();
    return {};
  }
  const Split split = split_entry(target);
  out.name = target.path.data() + split.name_offset;
  if (use_cache) {
    return resolve_parent_cached(split, out.fd);
  }
  const int root = open_root(split.root);
  if (root < 0) {
    return {-root};
  }
  out.owned.reset(root);
  out.fd = root;
  if (!split.middle.empty()) {
    const int parent = open_view_beneath(root, split.middle, k_path_flags);
    if (parent < 0) {
      return {-parent};
    }
    out.owned.reset(parent);
    out.fd = parent;
  }
  return {};
}

// Adds owner read, write and search to a directory of ours that refuses listing it or deleting
// in it (a Go module cache is r-x throughout). `fd` may be an O_PATH descriptor. Returns true
// when the mode was changed.
bool make_directory_ours(int fd)
{
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & S_IRWXU) == S_IRWXU) {
    return false;
  }
  const mode_t mode = (st.st_mode & 07777) | S_IRWXU;
  if (::fchmod(fd, mode) == 0) {
    return true;
  }
  // An O_PATH descriptor cannot be changed directly; its /proc name reaches the same inode,
  // never a link.
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return ::chmod(proc.c_str(), mode) == 0;
}

bool vanished(int err) { return err == ENOENT; }

// One directory being emptied: its descriptor and the part of its listing read so far. The
// listing is read a piece at a time while its entries are deleted: entries that other threads
// removed meanwhile never come back from the system, and are never tried.
struct Frame {
  static constexpr std::size_t k_buffer = 8192;
  Fd fd;
  std::string name;  // its name in the parent frame
  std::unique_ptr<char[]> buffer{new char[k_buffer]};
  long filled = 0;
  long pos = 0;
  bool made_ours = false;
  int rereads = 0;
  static constexpr int k_rereads = 2;

  // The next entry but "." and "..", or nullptr at the end; `error` set if reading failed.
  const struct dirent64* next(SysError& error)
  {
    for (;;) {
      while (pos < filled) {
        const auto* d = reinterpret_cast<const struct dirent64*>(buffer.get() + pos);
        pos += d->d_reclen;
        const char* n = d->d_name;
        if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))) {
          return d;
        }
      }
      const long got = ::syscall(SYS_getdents64, fd.get(), buffer.get(), k_buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        error = {got < 0 ? errno : 0};
        return nullptr;
      }
      filled = got;
      pos = 0;
    }
  }
};

// Opens directory `name` below `dirfd` for emptying: beneath it when `beneath`, else as the
// user gave it. A mount point gives -EXDEV; a directory of ours whose mode refuses listing is
// given owner permissions first. Returns the descriptor or -errno.
int open_for_removal(int dirfd, const char* name, bool beneath)
{
  auto open_as = [&](int flags) {
    if (beneath) {
      return open_beneath(dirfd, name, flags);
    }
    const int fd = ::open(name, flags);
    return fd >= 0 ? fd : -errno;
  };
  int fd = open_as(k_dir_flags);
  if (fd == -EACCES || fd == -EPERM) {
    const int path_fd = open_as(k_path_flags);
    if (path_fd >= 0) {
      Fd hold(path_fd);
      if (make_directory_ours(path_fd)) {
        fd = open_as(k_dir_flags);
      }
    }
  }
  return fd;
}

// Deletes `name` inside the directory `frame`, giving the directory owner permissions once if
// it refuses.
int unlink_in(Frame& frame, const char* name, int flags)
{
  if (::unlinkat(frame.fd.get(), name, flags) == 0) {
    return 0;
  }
  int err = errno;
  if ((err == EACCES || err == EPERM) && !frame.made_ours) {
    frame.made_ours = true;
    if (make_directory_ours(frame.fd.get())) {
      if (::unlinkat(frame.fd.get(), name, flags) == 0) {
        return 0;
      }
      err = errno;
    }
  }
  return err;
}

// Removes `name` below `dirfd` with everything beneath it, iteratively, so that a chain of
// any depth costs heap, not stack. `top_beneath` says whether `name` itself is resolved
// beneath `dirfd` (an entry inside a tree) or as the user gave it (a walked path).
SysError remove_tree_at(int dirfd, const char* name, bool top_beneath)
{
  if (top_beneath && ::unlinkat(dirfd, name, AT_REMOVEDIR) == 0) {
    return {};  // emptied already by the deeper levels
  }
  const int top = open_for_removal(dirfd, name, top_beneath);
  if (top < 0) {
    const int err = -top;
    if (err == ELOOP || err == ENOTDIR) {
      // A link is removed as a link; anything else that is not a directory stays.
      struct stat st{};
      if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        if (::unlinkat(dirfd, name, 0) == 0) {
          return {};
        }
        return {errno};
      }
      return {ENOTDIR};
    }
    if (err == EXDEV) {
      // A mount point: it is never entered, and removing it fails as it must.
      if (::unlinkat(dirfd, name, AT_REMOVEDIR) == 0) {
        return {};
      }
      return {errno};
    }
    return {err};
  }

  std::vector<Frame> stack;
  stack.emplace_back();
  stack.back().fd.reset(top);
  stack.back().name = name;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    SysError read_error;
    const struct dirent64* d = frame.next(read_error);
    if (d == nullptr) {
      // A directory removed by another thread after it was opened lists as ENOENT.
      const bool gone = vanished(read_error.code);
      if (read_error && !(gone && stack.size() > 1)) {
        return read_error;
      }
      if (gone) {
        stack.pop_back();
        continue;
      }
      const bool top_frame = stack.size() == 1;
      const int err = top_frame ? (::unlinkat(dirfd, name, AT_REMOVEDIR) == 0 ? 0 : errno)
                                : unlink_in(stack[stack.size() - 2], frame.name.c_str(),
                                            AT_REMOVEDIR);
      if (err == ENOTEMPTY && frame.rereads < Frame::k_rereads) {
        // Not every file system returns every entry of a listing read while it shrinks:
        // read it once more from the start.
        ++frame.rereads;
        ::lseek(frame.fd.get(), 0, SEEK_SET);
        frame.filled = frame.pos = 0;
        continue;
      }
      stack.pop_back();
      if (err != 0 && !(vanished(err) && !top_frame)) {
        return {err};
      }
      continue;
    }
    const char* child = d->d_name;
    bool is_dir = d->d_type == DT_DIR;
    if (d->d_type == DT_UNKNOWN) {
      struct stat st{};
      if (::fstatat(frame.fd.get(), child, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (vanished(errno)) {
          continue;
        }
        return {errno};
      }
      is_dir = S_ISDIR(st.st_mode);
    }
    if (!is_dir) {
      const int err = unlink_in(frame, child, 0);
      if (err == EISDIR) {
        is_dir = true;  // the listing's type was stale: it became a directory
      } else if (err != 0 && !vanished(err)) {
        return {err};
      } else {
        continue;
      }
    }
    // The deeper levels run at the same time and have often emptied it already: then it goes
    // in one request instead of an open, a listing, a close and the removal.
    const int rm = ::unlinkat(frame.fd.get(), child, AT_REMOVEDIR);
    if (rm == 0 || vanished(errno)) {
      continue;
    }
    const int fd = open_for_removal(frame.fd.get(), child, true);
    if (fd < 0) {
      const int err = -fd;
      if (vanished(err)) {
        continue;
      }
      if (err == ELOOP || err == ENOTDIR) {
        // Swapped for a link or a file since it was listed: delete that, never follow it.
        const int unlink_err = unlink_in(frame, child, 0);
        if (unlink_err != 0 && !vanished(unlink_err)) {
          return {unlink_err};
        }
        continue;
      }
      if (err == EXDEV) {
        const int rm = unlink_in(frame, child, AT_REMOVEDIR);
        if (rm != 0) {
          return {rm};
        }
        continue;
      }
      return {err};
    }
    Frame next;
    next.fd.reset(fd);
    next.name = child;
    stack.push_back(std::move(next));
  }
  return {};
}

}  // namespace

std::string display_path(std::string_view path) { return std::string(path); }

void join_path_to(std::string& out, std::string_view directory, std::string_view name)
{
  out.assign(directory);
  if (!out.empty() && out.back() != '/') {
    out += '/';
  }
  out.append(name);
}

std::string root_entry_path(std::string_view path)
{
  std::string_view p = path;
  for (;;) {
    while (p.size() > 1 && p.back() == '/') {
      p.remove_suffix(1);
    }
    // "a/." names a; a lone "." or "/" names nothing and stays as given.
    if (p.size() > 2 && p.substr(p.size() - 2) == "/.") {
      p.remove_suffix(2);
      continue;
    }
    break;
  }
  const std::size_t slash = p.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") {
    return std::string(path);
  }
  return std::string(p);
}

Attributes read_attributes(EntryPath target)
{
  Attributes attributes;
  Parent parent;
  if (resolve_parent(target, parent, false)) {
    return attributes;
  }
  struct stat st{};
  if (::fstatat(parent.fd, parent.name, &st, 0) != 0) {
    return attributes;
  }
  attributes.exists = true;
  attributes.directory = S_ISDIR(st.st_mode);
  attributes.word = st.st_mode;
  return attributes;
}

SysError clear_readonly(EntryPath target)
{
  Parent parent;
  if (SysError e = resolve_parent(target, parent, false)) {
    return e;
  }
  // Opened as the object itself, never through a link: a link's target may lie outside.
  const int fd = target.depth == 0
                     ? ::open(parent.name, O_PATH | O_NOFOLLOW | O_CLOEXEC)
                     : ::openat(parent.fd, parent.name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return {errno};
  }
  Fd hold(fd);
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    return {errno};
  }
  if (S_ISLNK(st.st_mode)) {
    return {};
  }
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::chmod(proc.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
    return {errno};
  }
  return {};
}

Probe probe_existence(EntryPath target)
{
  Probe probe;
  Parent parent;
  if (SysError e = resolve_parent(target, parent, true)) {
    probe.presence = e.code == ENOENT || e.code == ENOTDIR ? Presence::absent : Presence::failed;
    return probe;
  }
  struct stat st{};
  if (::fstatat(parent.fd, parent.name, &st, 0) != 0) {
    probe.presence = errno == ENOENT || errno == ENOTDIR ? Presence::absent : Presence::failed;
    return probe;
  }
  probe.presence = Presence::present;
  probe.directory = S_ISDIR(st.st_mode);
  return probe;
}

SysError delete_file(EntryPath target)
{
  Parent parent;
  if (SysError e = resolve_parent(target, parent, true)) {
    return e;
  }
  if (::unlinkat(parent.fd, parent.name, 0) != 0) {
    return {errno};
  }
  return {};
}

SysError remove_tree(EntryPath target)
{
  Parent parent;
  if (SysError e = resolve_parent(target, parent, true)) {
    return e;
  }
  return remove_tree_at(parent.fd, parent.name, target.depth > 0);
}

void Directory::reset(State* state)
{
  if (m_state) {
    ::close(m_state->fd);
    delete m_state;
  }
  m_state = state;
}

SysError entry_kind(const std::string& path, EntryKind& kind)
{
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    return {errno};
  }
  kind = S_ISLNK(st.st_mode)   ? EntryKind::link
         : S_ISDIR(st.st_mode) ? EntryKind::directory
                               : EntryKind::other;
  return {};
}

SysError open_directory(const std::string& path, Directory& out)
{
  const int fd = ::open(path.c_str(), k_dir_flags);
  if (fd < 0) {
    return {errno};
  }
  out.reset(new Directory::State{fd});
  return {};
}

SysError open_subdirectory(const Directory& parent, std::string_view name, const std::string&,
                           Directory& out)
{
  const std::string child(name);
  const int fd = open_beneath(parent.state()->fd, child.c_str(), k_dir_flags);
  if (fd < 0) {
    return {-fd};
  }
  out.reset(new Directory::State{fd});
  return {};
}

EntryKind subentry_kind(const Directory& parent, std::string_view name, const std::string&)
{
  const std::string child(name);
  struct stat st{};
  if (::fstatat(parent.state()->fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryKind::other;
  }
  return S_ISLNK(st.st_mode)   ? EntryKind::link
         : S_ISDIR(st.st_mode) ? EntryKind::directory
                               : EntryKind::other;
}

SysError list_directory(Directory& directory,
                        const std::function<void(std::string_view, EntryKind)>& visit)
{
  alignas(8) static thread_local char buffer[32768];
  const int fd = directory.state()->fd;
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return {errno};
    }
    if (n == 0) {
      return {};
    }
    for (long pos = 0; pos < n;) {
      auto* d = reinterpret_cast<struct dirent64*>(buffer + pos);
      pos += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
        continue;
      }
      EntryKind kind = EntryKind::other;
      switch (d->d_type) {
        case DT_DIR: kind = EntryKind::directory; break;
        case DT_LNK: kind = EntryKind::link; break;
        case DT_UNKNOWN: kind = EntryKind::unknown; break;
        default: break;
      }
      visit(std::string_view(name, std::strlen(name)), kind);
    }
  }
}

}  // namespace platform
