#include "support/walker.hpp"

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace support {

namespace {

struct Node;

// An entry of a listing, its name kept in the listing's one name buffer: a walk holds many
// listings ahead of its consumer, and a string per name would double what they cost.
struct Child {
  std::uint32_t name_offset = 0;
  std::uint32_t name_size = 0;
  platform::EntryKind kind = platform::EntryKind::other;
  std::unique_ptr<Node> node;  // set for a directory whose listing is being read
};

// One directory whose listing is read by a pool task; `ready` is set once `children` and
// `list_error` are final.
struct Node {
  std::string path;
  std::size_t name_offset = 0;  // where its own name starts in `path`
  std::size_t depth = 0;
  std::vector<Child> children;
  std::string names;
  platform::SysError list_error;
  std::atomic<bool> ready{false};
};

// A directory being consumed: how far its children have been handed out.
struct Cursor {
  std::unique_ptr<Node> node;
  std::size_t next = 0;
  bool error_reported = false;
};

}  // namespace

struct Walk::State {
  std::string root;
  WorkStealingPool* pool = nullptr;
  std::atomic<bool> cancelled{false};
  bool reader = false;  // the reading job started in time
  bool root_done = false;
  std::vector<Cursor> stack;

  void finish(Node* node)
  {
    node->ready.store(true, std::memory_order_release);
    pool->notify_waiters();
  }

  // Reads one directory, spawns the reading of all its subdirectories but the last, and goes
  // on with that last one itself: a chain of single subdirectories then costs no hand-over
  // between threads per level.
  void read(Node* node, platform::Directory directory, const std::shared_ptr<State>& self)
  {
    for (;;) {
      auto dir = std::make_shared<platform::Directory>(std::move(directory));
      std::vector<Node*> subdirectories;
      if (!cancelled.load(std::memory_order_relaxed)) {
        node->list_error = platform::list_directory(
            *dir, [&](std::string_view name, platform::EntryKind kind) {
              if (kind == platform::EntryKind::unknown) {
                kind = platform::subentry_kind(*dir, name, platform::join_path(node->path, name));
              }
              Child child{static_cast<std::uint32_t>(node->names.size()),
                          static_cast<std::uint32_t>(name.size()), kind, nullptr};
              node->names.append(name);
              if (kind == platform::EntryKind::directory) {
                child.node = std::make_unique<Node>();
                child.node->path = platform::join_path(node->path, name);
                child.node->name_offset = child.node->path.size() - name.size();
                child.node->depth = node->depth + 1;
                subdirectories.push_back(child.node.get());
              }
              node->children.push_back(std::move(child));
            });
      }
      // Once `ready` is set the consumer may free this node: only the local list is used
      // after.
      finish(node);
      if (subdirectories.empty()) {
        return;
      }
      for (std::size_t i = 0; i + 1 < subdirectories.size(); ++i) {
        pool->spawn([self, dir, sub = subdirectories[i]] {
          platform::Directory opened;
          if (self->open(*dir, sub, opened)) {
            self->read(sub, std::move(opened), self);
          }
        });
      }
      Node* last = subdirectories.back();
      if (!open(*dir, last, directory)) {
        return;
      }
      node = last;
    }
  }

  // Opens a subdirectory for reading; on failure (or a cancelled walk) it is finished empty.
  bool open(const platform::Directory& parent, Node* sub, platform::Directory& opened)
  {
    const std::string_view name = std::string_view(sub->path).substr(sub->name_offset);
    if (cancelled.load(std::memory_order_relaxed) ||
        platform::open_subdirectory(parent, name, sub->path, opened)) {
      finish(sub);
      return false;
    }
    return true;
  }
};

std::string WalkItem::error_text() const
{
  switch (error_kind) {
    case WalkErrorKind::path_io:
      return "IO error for operation on " + platform::display_path(path) + ": " +
             platform::system_error_text(error);
    case WalkErrorKind::io:
      return platform::system_error_text(error);
    case WalkErrorKind::pool_busy:
      break;
  }
  return "The thread pool is too busy or a dependency loop was detected: the directory walk "
         "was aborted before a deadlock could occur";
}

Walk::Walk(std::string root, WorkStealingPool& pool) : m_state(std::make_shared<State>())
{
  m_state->root = std::move(root);
  m_state->pool = &pool;
}

Walk::~Walk() { m_state->cancelled.store(true); }

void Walk::start(std::chrono::milliseconds timeout)
{
  struct Signal {
    std::mutex lock;
    std::condition_variable cv;
    bool started = false;
  };
  auto signal = std::make_shared<Signal>();
  m_state->pool->spawn([signal] {
    std::lock_guard<std::mutex> hold(signal->lock);
    signal->started = true;
    signal->cv.notify_all();
  });
  std::unique_lock<std::mutex> hold(signal->lock);
  m_state->reader = signal->cv.wait_for(hold, timeout, [&] { return signal->started; });
}

bool Walk::next(WalkItem& item)
{
  State& s = *m_state;
  // The item's path buffer is kept from call to call: no allocation per entry.
  item.is_error = false;
  item.depth = 0;
  item.kind = platform::EntryKind::other;
  item.error_kind = WalkErrorKind::io;
  item.error = {};
  item.path.clear();
  if (!s.root_done) {
    s.root_done = true;
    // The walked path is read and opened under its entry's path: with a trailing separator
    // the system would follow a link that the path names.
    const std::string own = platform::root_entry_path(s.root);
    platform::EntryKind kind{};
    if (platform::SysError e = platform::entry_kind(own, kind)) {
      item.is_error = true;
      item.error_kind = WalkErrorKind::path_io;
      item.path = s.root;
      item.error = e;
      return true;
    }
    if (kind == platform::EntryKind::directory && !s.reader) {
      item.is_error = true;
      item.error_kind = WalkErrorKind::pool_busy;
      return true;
    }
    item.path = own;
    item.kind = kind;
    if (kind == platform::EntryKind::directory) {
      platform::Directory directory;
      if (!platform::open_directory(own, directory)) {
        auto node = std::make_unique<Node>();
        node->path = item.path;
        Node* raw = node.get();
        s.stack.push_back(Cursor{std::move(node)});
        s.pool->spawn([self = m_state, raw, dir = std::make_shared<platform::Directory>(
                                                std::move(directory))]() mutable {
          self->read(raw, std::move(*dir), self);
        });
      }
    }
    return true;
  }
  while (!s.stack.empty()) {
    Cursor& top = s.stack.back();
    Node* node = top.node.get();
    if (!node->ready.load(std::memory_order_acquire)) {
      s.pool->wait_until([node] { return node->ready.load(std::memory_order_acquire); });
    }
    if (top.next < node->children.size()) {
      Child& child = node->children[top.next++];
      if (child.node) {
        item.path.assign(child.node->path);  // joined already when its reading was set up
      } else {
        platform::join_path_to(
            item.path, node->path,
            std::string_view(node->names).substr(child.name_offset, child.name_size));
      }
      item.depth = node->depth + 1;
      item.kind = child.kind;
      if (child.node) {
        s.stack.push_back(Cursor{std::move(child.node)});
      }
      return true;
    }
    if (node->list_error && !top.error_reported) {
      top.error_reported = true;
      item.is_error = true;
      item.error_kind = WalkErrorKind::io;
      item.error = node->list_error;
      item.depth = node->depth + 1;
      return true;
    }
    s.stack.pop_back();
  }
  return false;
}

}  // namespace support
