/*
 * Holds a tree of keys, each with its subkeys and values in maps under folded names. Every key or
 * value operation takes the mutex, passes enter, which counts it and waits out a stall, and then
 * admit, which answers for simulated faults and malformed paths. Only after that does it walk the
 * tree. The switches for faults, stalls and notices take the same mutex but skip enter, so they
 * still work while operations are stalled.
 */
#include "platform/memory/memory_registry.h"

#include <algorithm>
#include <utility>

namespace marivelle::platform {
namespace {

// Names compare by their ASCII-lowercased bytes, taken as unsigned: the order SQLite's
// NOCASE gives, so both stores list subkeys identically.
std::string fold(std::string_view name) {
  // Only A to Z change; bytes outside ASCII stay as they are, so accented capitals and small
  // letters remain different names.
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// Hands each part of the path to f until f returns false: "a\b" gives "a", then "b". An empty path
// gives no part at all, which is how it comes to mean the root.
template <typename F>
void forEachComponent(std::string_view path, F&& f) {
  while (!path.empty()) {
    const std::size_t cut = path.find('\\');
    if (!f(path.substr(0, cut))) return;
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
  }
}

}  // namespace

// A node owns its children, so erasing one from its parent's map frees the whole subtree. The maps
// are keyed by folded name, while the name fields keep the spelling first used.
struct MemoryRegistry::Node {
  struct Value {
    std::uint64_t sequence = 0;  // first write, for listing in that order
    RegValue value;
  };
  std::string name;
  std::map<std::string, std::unique_ptr<Node>> children;  // by folded name
  std::map<std::string, Value> values;                     // by folded name
};

MemoryRegistry::MemoryRegistry() : root_(std::make_unique<Node>()) {}
// Defined here because destroying root_ needs the complete Node type, which the header only
// declares.
MemoryRegistry::~MemoryRegistry() = default;

void MemoryRegistry::addNotice(RegistryNotice notice) {
  std::lock_guard lock(mutex_);
  notices_.push_back(std::move(notice));
}

std::vector<RegistryNotice> MemoryRegistry::takeNotices() {
  std::lock_guard lock(mutex_);
  // Leaves the list empty, so each notice is handed out once.
  return std::exchange(notices_, {});
}

void MemoryRegistry::setUnavailable(bool unavailable) {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

void MemoryRegistry::setWritesFail(bool fail) {
  std::lock_guard lock(mutex_);
  writesFail_ = fail;
}

void MemoryRegistry::setFault(RegistryFault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
}

void MemoryRegistry::setStalled(bool stalled) {
  {
    std::lock_guard lock(mutex_);
    stalled_ = stalled;
  }
  // Notifies after the lock is released, so woken operations need not wait for this thread to let
  // go of the mutex.
  stallLifted_.notify_all();
}

int MemoryRegistry::stalledCalls() const {
  std::lock_guard lock(mutex_);
  return stalledCalls_;
}

int MemoryRegistry::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Waiting releases the mutex, which lets setStalled in to lift the stall. Callers run this before
// admit, so a fault set during the wait still applies to them. stalledCalls_ does not go down when
// a wait ends.
void MemoryRegistry::enter(std::unique_lock<std::mutex>& lock) {
  ++calls_;
  if (!stalled_) return;
  ++stalledCalls_;
  stallLifted_.wait(lock, [this] { return !stalled_; });
}

std::string MemoryRegistry::fileProblem() {
  std::lock_guard lock(mutex_);
  switch (fault_) {
    case RegistryFault::NotAFile:
      return "is not a regular file";
    case RegistryFault::Unreadable:
      return "cannot be opened: permission denied";
    default:
      return {};
  }
}

// Expects the mutex to be held. The order decides which answer wins: an unavailable store first,
// then the fault, then a bad path, and writesFail_ last.
RegStatus MemoryRegistry::admit(std::string_view path, bool writes) const {
  if (unavailable_) return kRegCantOpen;
  switch (fault_) {
    case RegistryFault::None:
      break;
    case RegistryFault::Busy:
      return kRegBusy;
    case RegistryFault::Full:
      if (writes) return kRegDiskFull;
      break;
    case RegistryFault::IoError:
      return writes ? kRegCantWrite : kRegCantRead;
    case RegistryFault::ReadOnly:
      if (writes) return kRegWriteProtect;
      break;
    case RegistryFault::NotAFile:
    case RegistryFault::Unreadable:
      return kRegCantOpen;
  }
  // A path that normalizing would alter is refused and not repaired, so find can rely on clean
  // components.
  if (normalizeKeyPath(path) != path) return kRegBadPathName;
  if (writes && writesFail_) return kRegCantWrite;
  return kRegOk;
}

// Covers just the faults that let reads through; admit has already answered for the others,
// whether or not the call writes.
RegStatus MemoryRegistry::writeRefusal() const {
  switch (fault_) {
    case RegistryFault::Full:
      return kRegDiskFull;
    case RegistryFault::ReadOnly:
      return kRegWriteProtect;
    default:
      return writesFail_ ? kRegCantWrite : kRegOk;
  }
}

// Returns the root for an empty path and null as soon as a component is missing. The pointer is
// good only while the mutex is held, since deleteKey may free the node.
MemoryRegistry::Node* MemoryRegistry::find(std::string_view path) const {
  Node* node = root_.get();
  forEachComponent(path, [&](std::string_view name) {
    auto it = node->children.find(fold(name));
    node = it == node->children.end() ? nullptr : it->second.get();
    return node != nullptr;
  });
  return node;
}

RegStatus MemoryRegistry::createKey(std::string_view path) {
  std::unique_lock lock(mutex_);
  enter(lock);
  // Admitted as a read, because creating a key that exists changes nothing: on a full or read-only
  // store it still answers kRegOk. Only a missing key goes on to writeRefusal.
  if (RegStatus s = admit(path, false); s != kRegOk) return s;
  if (find(path)) return kRegOk;
  if (RegStatus refused = writeRefusal(); refused != kRegOk) return refused;
  Node* node = root_.get();
  forEachComponent(path, [&](std::string_view name) {
    // Creates missing parents on the way down; keys already there keep their first spelling.
    auto& child = node->children[fold(name)];
    if (!child) {
      child = std::make_unique<Node>();
      child->name = std::string(name);
    }
    node = child.get();
    return true;
  });
  return kRegOk;
}

RegStatus MemoryRegistry::keyExists(std::string_view path) {
  std::unique_lock lock(mutex_);
  enter(lock);
  if (RegStatus s = admit(path, false); s != kRegOk) return s;
  return find(path) ? kRegOk : kRegFileNotFound;
}

// A missing key answers kRegKeyDeleted, a missing value kRegFileNotFound. With a null out the call
// just tests for the value.
RegStatus MemoryRegistry::getValue(std::string_view path, std::string_view name, RegValue* out) {
  std::unique_lock lock(mutex_);
  enter(lock);
  if (RegStatus s = admit(path, false); s != kRegOk) return s;
  if (!isValidValueName(name)) return kRegInvalidParameter;
  const Node* node = find(path);
  if (!node) return kRegKeyDeleted;
  auto it = node->values.find(fold(name));
  if (it == node->values.end()) return kRegFileNotFound;
  if (out) *out = it->second.value;
  return kRegOk;
}

RegStatus MemoryRegistry::setValue(std::string_view path, std::string_view name, RegType type,
                                   std::span<const std::uint8_t> data) {
  std::unique_lock lock(mutex_);
  enter(lock);
  if (RegStatus s = admit(path, true); s != kRegOk) return s;
  if (!isValidValueName(name) || data.size() > kMaxValueSize) return kRegInvalidParameter;
  Node* node = find(path);
  if (!node) return kRegKeyDeleted;
  auto [it, added] = node->values.try_emplace(fold(name));
  Node::Value& slot = it->second;
  // Overwriting keeps the place and spelling of the first write: "Color" set again as "COLOR" is
  // still listed as "Color". A value deleted and written again moves to the end.
  if (added) {
    slot.sequence = nextSequence_++;
    slot.value.name = std::string(name);
  }
  slot.value.type = type;
  slot.value.data.assign(data.begin(), data.end());
  return kRegOk;
}

RegStatus MemoryRegistry::deleteValue(std::string_view path, std::string_view name) {
  std::unique_lock lock(mutex_);
  enter(lock);
  if (RegStatus s = admit(path, true); s != kRegOk) return s;
  if (!isValidValueName(name)) return kRegInvalidParameter;
  Node* node = find(path);
  if (!node) return kRegKeyDeleted;
  return node->values.erase(fold(name)) ? kRegOk : kRegFileNotFound;
}

// Removes the key with everything below it; the root itself is refused.
RegStatus MemoryRegistry::deleteKey(std::string_view path) {
  std::unique_lock lock(mutex_);
  enter(lock);
  if (RegStatus s = admit(path, true); s != kRegOk) return s;
  if (path.empty()) return kRegAccessDenied;
  // Splits "a\b\c" into the parent "a\b" and the leaf "c"; without a backslash the parent is the
  // root.
  const std::size_t cut = path.rfind('\\');
  Node* parent = cut == std::string_view::npos ? root_.get() : find(path.substr(0, cut));
  if (!parent) return kRegFileNotFound;
  const std::string_view leaf = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return parent->children.erase(fold(leaf)) ? kRegOk : kRegFileNotFound;
}

RegStatus MemoryRegistry::listValues(std::string_view path, std::vector<RegValue>* out) {
  std::unique_lock lock(mutex_);
  enter(lock);
  if (RegStatus s = admit(path, false); s != kRegOk) return s;
  const Node* node = find(path);
  if (!node) return kRegKeyDeleted;
  // The map is ordered by folded name, so pointers to its values are sorted by sequence instead.
  // They stay good because the mutex is held throughout.
  std::vector<const Node::Value*> order;
  order.reserve(node->values.size());
  for (const auto& [folded, value] : node->values) order.push_back(&value);
  std::sort(order.begin(), order.end(),
            [](const Node::Value* a, const Node::Value* b) { return a->sequence < b->sequence; });
  if (out) {
    out->clear();
    for (const Node::Value* v : order) out->push_back(v->value);
  }
  return kRegOk;
}

RegStatus MemoryRegistry::listSubKeys(std::string_view path, std::vector<std::string>* out) {
  std::unique_lock lock(mutex_);
  enter(lock);
  if (RegStatus s = admit(path, false); s != kRegOk) return s;
  const Node* node = find(path);
  if (!node) return kRegKeyDeleted;
  if (out) {
    out->clear();
    // The map's order is already the listing order; the names go out as first spelled.
    for (const auto& [folded, child] : node->children) out->push_back(child->name);
  }
  return kRegOk;
}

}  // namespace marivelle::platform
