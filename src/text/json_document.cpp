#include "text/json_document.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

#include "text/encoding.h"

namespace mofa {

using U16 = std::u16string;
using U16View = std::u16string_view;

// ---- Node memory ---------------------------------------------------------------------------
//
// A parse makes one node per value and one text or child list for many of them: hundreds of
// thousands of small blocks for an answer of a few megabytes. While a parse (or a deep copy)
// runs on a thread, its blocks are carved in order from 64 KB slabs instead of coming from
// malloc one by one; a slab counts its live blocks and is freed when the last one goes, so a
// document parsed once and freed once costs a few mallocs. Blocks made at other times, and
// large ones, come from malloc. Every block starts with the slab it came from (null for
// malloc), which is how freeing tells the two apart.

struct Slab {
  // Blocks not freed yet, plus a reserve while a parse still carves from the slab: instead
  // of counting each block as it is carved, the parse takes kReserve counts up front and
  // gives back the ones it did not use when it moves on (see SlabHold).
  std::atomic<long> live;
  std::size_t used = 0;
  explicit Slab(long initial) : live(initial) {}
};

// Under AddressSanitizer every block comes from malloc, so that the sanitizer (and the
// fuzzers built with it) see each one on its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUseSlabs = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUseSlabs = false;
#else
constexpr bool kUseSlabs = true;
#endif
#else
constexpr bool kUseSlabs = true;
#endif

constexpr std::size_t kSlabBytes = 64 * 1024;
constexpr std::size_t kSlabBlockLimit = 2 * 1024;  // larger blocks come from malloc
constexpr std::size_t kBlockHeader = sizeof(Slab*);
constexpr long kReserve = static_cast<long>(kSlabBytes / kBlockHeader);  // more than fit
static_assert(sizeof(Slab) % 8 == 0 && alignof(JsonNodeRef::Node*) <= 8, "blocks stay 8-byte aligned");

// Subtracts n from the slab's count, freeing it when nothing is left.
// Emptied slabs wait here for the next parse, up to kSpareLimit of them (64 MB): the editor
// reads answers again and again, and a slab handed back to the system costs its page faults
// again on the next read. The list is never destroyed, so documents that outlive the end of
// main (in static objects) can still give their slabs back.
constexpr std::size_t kSpareLimit = 1024;
struct SpareSlabs {
  std::mutex mutex;
  std::vector<void*> slabs;
};
SpareSlabs& spareSlabs() {
  static SpareSlabs* spares = new SpareSlabs;
  return *spares;
}

void* takeSpareSlab() {
  SpareSlabs& spares = spareSlabs();
  std::lock_guard<std::mutex> lock(spares.mutex);
  if (spares.slabs.empty()) return std::malloc(sizeof(Slab) + kSlabBytes);
  void* memory = spares.slabs.back();
  spares.slabs.pop_back();
  return memory;
}

void dropFromSlab(Slab* slab, long n) {
  if (slab->live.fetch_sub(n, std::memory_order_acq_rel) != n) return;
  slab->~Slab();
  SpareSlabs& spares = spareSlabs();
  {
    std::lock_guard<std::mutex> lock(spares.mutex);
    if (spares.slabs.size() < kSpareLimit) {
      try {
        spares.slabs.push_back(slab);
        return;
      } catch (const std::bad_alloc&) {
        // no room in the list: the slab goes back to the system
      }
    }
  }
  std::free(slab);
}

// The slab the running parse (or deep copy) on this thread carves from.
struct SlabHold {
  int scopes = 0;  // > 0 while a parse or deep copy runs
  Slab* slab = nullptr;
  long carved = 0;  // blocks carved from slab so far

  void release() {
    if (slab) dropFromSlab(std::exchange(slab, nullptr), kReserve - carved);
    carved = 0;
  }
};
thread_local SlabHold tlHold;

// Marks the extent of a parse or deep copy on this thread; nested scopes share one slab.
class SlabScope {
 public:
  SlabScope() { ++tlHold.scopes; }
  ~SlabScope() {
    if (--tlHold.scopes == 0) tlHold.release();
  }
  SlabScope(const SlabScope&) = delete;
  SlabScope& operator=(const SlabScope&) = delete;
};

// A block of n bytes, aligned for any node field; null when memory runs out.
void* allocBlock(std::size_t n) noexcept {
  const std::size_t total = (kBlockHeader + n + 7) & ~std::size_t{7};
  char* p = nullptr;
  Slab* owner = nullptr;
  SlabHold& hold = tlHold;
  if (kUseSlabs && hold.scopes > 0 && total <= kSlabBlockLimit) {
    if (!hold.slab || hold.slab->used + total > kSlabBytes) {
      if (void* memory = takeSpareSlab()) {
        hold.release();
        hold.slab = new (memory) Slab(kReserve);
      }
    }
    if (hold.slab && hold.slab->used + total <= kSlabBytes) {
      owner = hold.slab;
      p = reinterpret_cast<char*>(owner + 1) + owner->used;
      owner->used += total;
      ++hold.carved;
    }
  }
  if (!p) p = static_cast<char*>(std::malloc(total));
  if (!p) return nullptr;
  std::memcpy(p, &owner, sizeof owner);
  return p + kBlockHeader;
}

void* allocBlockOrThrow(std::size_t n) {
  void* p = allocBlock(n);
  if (!p) throw std::bad_alloc();
  return p;
}

// Frees blocks, gathering the counts of consecutive blocks of one slab into one update:
// freeing a tree meets its blocks mostly in the order they were carved.
class BlockFreer {
 public:
  BlockFreer() = default;
  ~BlockFreer() { flush(); }
  BlockFreer(const BlockFreer&) = delete;
  BlockFreer& operator=(const BlockFreer&) = delete;

  void free(void* block) noexcept {
    if (!block) return;
    char* p = static_cast<char*>(block) - kBlockHeader;
    Slab* owner;
    std::memcpy(&owner, p, sizeof owner);
    if (!owner) {
      std::free(p);
      return;
    }
    if (owner != slab_) {
      flush();
      slab_ = owner;
    }
    ++pending_;
  }
  void flush() noexcept {
    if (slab_ && pending_) dropFromSlab(slab_, pending_);
    slab_ = nullptr;
    pending_ = 0;
  }

 private:
  Slab* slab_ = nullptr;
  long pending_ = 0;
};

void freeBlock(void* block) noexcept {
  BlockFreer freer;
  freer.free(block);
}

// Text held in a node: up to six UTF-16 units inside it (keys such as "id" or "dst", short
// numbers), longer texts in an exact-size heap copy. Plain data: its node frees it.
struct NodeText {
  static constexpr std::uint32_t kInline = 6;
  std::uint32_t size;
  char16_t store[kInline];  // the units, or (size > kInline) a pointer to them

  char16_t* heap() const {
    char16_t* p;
    std::memcpy(&p, store, sizeof p);
    return p;
  }
  const char16_t* data() const { return size <= kInline ? store : heap(); }
  U16View view() const { return U16View(data(), size); }
};
static_assert(sizeof(NodeText) == 16, "a node text is four words");

// The children of a container: array elements, or object members in member order.
struct NodeList {
  JsonNodeRef::Node** items;
  std::uint32_t size;
  std::uint32_t capacity;
};

// One node of a tree: 72 bytes, since an answer of a few megabytes has hundreds of thousands.
struct JsonNodeRef::Node {
  std::atomic<std::int32_t> refs{1};
  JsonKind kind = JsonKind::Null;
  std::uint32_t keyHash = 0;
  std::uint32_t bucketCount = 0;  // objects: size of the hash table
  Node* parent = nullptr;         // the container holding this node, if any
  Node* nextInBucket = nullptr;   // chain of the parent object's hash bucket
  NodeText key{};                 // when a member of an object
  union {
    double f;
    std::int64_t i;
    bool b;
    Node** buckets;  // objects: the hash table (allocated with the first member)
  } v{};
  union {
    NodeText text;  // strings: the value; numbers: the literal
    NodeList list;  // arrays and objects
  } p{};
};

namespace {

using Node = JsonNodeRef::Node;

thread_local long gFailNodeCreationAfter = -1;

bool isContainer(const Node* n) { return n->kind == JsonKind::Array || n->kind == JsonKind::Object; }
bool hasText(const Node* n) {
  return n->kind == JsonKind::String || n->kind == JsonKind::Float || n->kind == JsonKind::Integer;
}

void freeText(NodeText& t) {
  if (t.size > NodeText::kInline) freeBlock(t.heap());
  t.size = 0;
}

// Replaces t with v, which may be a view of t itself. Throws std::bad_alloc, leaving t as it was.
void assignText(NodeText& t, U16View v) {
  char16_t* fresh = nullptr;
  if (v.size() > NodeText::kInline) {
    fresh = static_cast<char16_t*>(allocBlockOrThrow(v.size() * sizeof(char16_t)));
    std::memcpy(fresh, v.data(), v.size() * sizeof(char16_t));
  }
  char16_t small[NodeText::kInline];
  if (!fresh && !v.empty()) std::memcpy(small, v.data(), v.size() * sizeof(char16_t));
  freeText(t);
  t.size = static_cast<std::uint32_t>(v.size());
  if (fresh)
    std::memcpy(t.store, &fresh, sizeof fresh);
  else if (!v.empty())
    std::memcpy(t.store, small, v.size() * sizeof(char16_t));
}

U16View keyOf(const Node* n) { return n->key.view(); }
U16View textOf(const Node* n) { return hasText(n) ? n->p.text.view() : U16View(); }

std::uint32_t count(const Node* n) { return isContainer(n) ? n->p.list.size : 0; }
Node* itemAt(const Node* n, std::size_t k) { return n->p.list.items[k]; }

Node* newNode(JsonKind kind) {
  if (gFailNodeCreationAfter == 0) return nullptr;
  if (gFailNodeCreationAfter > 0) --gFailNodeCreationAfter;
  void* block = allocBlock(sizeof(Node));
  if (!block) return nullptr;
  Node* n = new (block) Node;
  n->kind = kind;
  return n;
}

// Frees the node's own memory; its children must have been dealt with.
void destroyNode(Node* n, BlockFreer& freer) {
  if (n->key.size > NodeText::kInline) freer.free(n->key.heap());
  if (hasText(n)) {
    if (n->p.text.size > NodeText::kInline) freer.free(n->p.text.heap());
  } else if (isContainer(n)) {
    freer.free(n->p.list.items);
    if (n->kind == JsonKind::Object) freer.free(n->v.buckets);
  }
  n->~Node();
  freer.free(n);
}

void retain(Node* n) {
  if (n) n->refs.fetch_add(1, std::memory_order_relaxed);
}

// Drops one reference. A node whose last reference goes frees its subtree; children still
// referenced elsewhere (by a document) lose their parent and live on. Iterative, so a tree of
// any depth is freed without deep recursion.
void release(Node* n) {
  // The count may be read first: whoever holds the last reference is the only one who
  // could add another, so a count of 1 stays 1 and the atomic update can be skipped.
  auto lastReference = [](Node* node) {
    return node->refs.load(std::memory_order_acquire) == 1 ||
           node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
  };
  if (!n || !lastReference(n)) return;
  BlockFreer freer;
  if (count(n) == 0) {
    destroyNode(n, freer);
    return;
  }
  std::vector<Node*> pending{n};
  while (!pending.empty()) {
    Node* cur = pending.back();
    pending.pop_back();
    for (std::uint32_t k = 0, e = count(cur); k < e; ++k) {
      Node* c = itemAt(cur, k);
      c->parent = nullptr;
      c->nextInBucket = nullptr;
      if (!lastReference(c)) continue;
      if (count(c) == 0)
        destroyNode(c, freer);
      else
        pending.push_back(c);
    }
    destroyNode(cur, freer);
  }
}

// Takes all children out of a container (which becomes empty), handing its references to
// them to the caller.
std::vector<Node*> takeChildren(Node* n) {
  std::vector<Node*> children;
  if (!isContainer(n)) return children;
  NodeList list = n->p.list;
  Node** buckets = n->kind == JsonKind::Object ? n->v.buckets : nullptr;
  n->p.list = NodeList{nullptr, 0, 0};
  n->v.buckets = nullptr;
  n->bucketCount = 0;
  children.assign(list.items, list.items + list.size);
  freeBlock(list.items);
  freeBlock(buckets);
  for (Node* c : children) {
    c->parent = nullptr;
    c->nextInBucket = nullptr;
  }
  return children;
}

// Releases what the node holds, keeping its kind (and its place in its parent).
void emptyNode(Node* n) {
  if (isContainer(n)) {
    NodeList list = n->p.list;
    Node** buckets = n->kind == JsonKind::Object ? n->v.buckets : nullptr;
    n->p.list = NodeList{nullptr, 0, 0};
    n->v.buckets = nullptr;
    n->bucketCount = 0;
    for (std::uint32_t k = 0; k < list.size; ++k) {
      list.items[k]->parent = nullptr;
      list.items[k]->nextInBucket = nullptr;
      release(list.items[k]);
    }
    freeBlock(list.items);
    freeBlock(buckets);
  } else if (hasText(n)) {
    freeText(n->p.text);
  }
  n->v.i = 0;
}

void setKind(Node* n, JsonKind kind) {
  emptyNode(n);
  n->kind = kind;
  std::memset(static_cast<void*>(&n->p), 0, sizeof n->p);
}

// ---- Child lists ----------------------------------------------------------------------------

// Room for one more child: 8 at first, then twice the capacity plus one. Throws std::bad_alloc.
void reserveOneMore(Node* n) {
  NodeList& l = n->p.list;
  if (l.size < l.capacity) return;
  const std::uint32_t capacity = l.capacity == 0 ? 8 : l.capacity * 2 + 1;
  auto** items = static_cast<Node**>(allocBlockOrThrow(capacity * sizeof(Node*)));
  if (l.size) std::memcpy(items, l.items, l.size * sizeof(Node*));
  freeBlock(l.items);
  l.items = items;
  l.capacity = capacity;
}

void insertItem(Node* n, std::size_t pos, Node* child) {
  reserveOneMore(n);
  NodeList& l = n->p.list;
  std::memmove(l.items + pos + 1, l.items + pos, (l.size - pos) * sizeof(Node*));
  l.items[pos] = child;
  ++l.size;
}

void eraseItem(Node* n, std::size_t pos) {
  NodeList& l = n->p.list;
  std::memmove(l.items + pos, l.items + pos + 1, (l.size - pos - 1) * sizeof(Node*));
  --l.size;
}

// ---- Object table ---------------------------------------------------------------------------

// The hash of a key: over the bytes of its UTF-16LE form, last byte first, hash * 31 + byte.
std::uint32_t keyHash(U16View key) {
  std::uint32_t h = 0;
  for (std::size_t k = key.size(); k-- > 0;) {
    h = h * 31 + static_cast<std::uint32_t>(key[k] >> 8);
    h = h * 31 + static_cast<std::uint32_t>(key[k] & 0xFF);
  }
  return h;
}

constexpr std::uint32_t kInitialBuckets = 11;

std::uint32_t growthThreshold(std::uint32_t buckets) { return static_cast<std::uint32_t>(buckets * 0.75); }

std::uint32_t bucketOf(std::uint32_t hash, std::uint32_t buckets) { return (hash & 0x7FFFFFFFu) % buckets; }

Node* findMember(const Node* obj, U16View key, std::uint32_t hash) {
  if (obj->kind != JsonKind::Object || !obj->v.buckets) return nullptr;
  for (Node* m = obj->v.buckets[bucketOf(hash, obj->bucketCount)]; m; m = m->nextInBucket)
    if (m->keyHash == hash && keyOf(m) == key) return m;
  return nullptr;
}

Node* findMember(const Node* obj, U16View key) { return findMember(obj, key, keyHash(key)); }

void rehash(Node* obj, std::uint32_t buckets) {
  auto** table = static_cast<Node**>(allocBlockOrThrow(buckets * sizeof(Node*)));
  std::fill(table, table + buckets, nullptr);
  for (std::uint32_t k = 0; k < obj->p.list.size; ++k) {
    Node* m = obj->p.list.items[k];
    Node*& head = table[bucketOf(m->keyHash, buckets)];
    m->nextInBucket = head;
    head = m;
  }
  freeBlock(obj->v.buckets);
  obj->v.buckets = table;
  obj->bucketCount = buckets;
}

// Adds child (whose key and keyHash are set, and which is not a member yet) at the end of
// the member order, taking over the caller's reference. Throws std::bad_alloc, leaving the
// object as it was.
void addMember(Node* obj, Node* child) {
  if (!obj->v.buckets)
    rehash(obj, kInitialBuckets);
  else if (obj->p.list.size >= growthThreshold(obj->bucketCount))
    rehash(obj, obj->bucketCount * 2 + 1);
  reserveOneMore(obj);
  obj->p.list.items[obj->p.list.size++] = child;
  Node*& head = obj->v.buckets[bucketOf(child->keyHash, obj->bucketCount)];
  child->nextInBucket = head;
  head = child;
  child->parent = obj;
}

void unlinkFromBucket(Node* obj, Node* member) {
  Node** link = &obj->v.buckets[bucketOf(member->keyHash, obj->bucketCount)];
  while (*link && *link != member) link = &(*link)->nextInBucket;
  if (*link) *link = member->nextInBucket;
  member->nextInBucket = nullptr;
}

std::size_t positionIn(const Node* container, const Node* child) {
  const std::uint32_t n = count(container);
  for (std::uint32_t k = 0; k < n; ++k)
    if (itemAt(container, k) == child) return k;
  return n;
}

// Puts child in old's place in the container (member order and hash chain alike) and
// releases the container's reference to old. Takes over the caller's reference to child.
void replaceChild(Node* container, Node* old, Node* child) {
  const std::size_t pos = positionIn(container, old);
  if (container->kind == JsonKind::Object) {
    try {
      assignText(child->key, keyOf(old));
    } catch (const std::bad_alloc&) {
      release(child);
      throw;
    }
    child->keyHash = old->keyHash;
    Node** link = &container->v.buckets[bucketOf(old->keyHash, container->bucketCount)];
    while (*link && *link != old) link = &(*link)->nextInBucket;
    if (*link) *link = child;
    child->nextInBucket = old->nextInBucket;
  }
  container->p.list.items[pos] = child;
  child->parent = container;
  old->parent = nullptr;
  old->nextInBucket = nullptr;
  release(old);
}

// Takes child out of its container and releases the container's reference to it.
void removeChild(Node* container, Node* child) {
  if (container->kind == JsonKind::Object) unlinkFromBucket(container, child);
  const std::size_t pos = positionIn(container, child);
  if (pos < count(container)) eraseItem(container, pos);
  child->parent = nullptr;
  release(child);
}

// Sets a member: replaces an existing one in its place, or adds child at the end. Takes over
// the caller's reference to child either way (releasing it when memory runs out).
void putMemberNode(Node* obj, U16View key, Node* child) {
  try {
    const std::uint32_t hash = keyHash(key);
    Node* old = findMember(obj, key, hash);
    if (old) {
      replaceChild(obj, old, child);
      return;
    }
    assignText(child->key, key);
    child->keyHash = hash;
    addMember(obj, child);
  } catch (const std::bad_alloc&) {
    release(child);
    throw;
  }
}

// Appends child to an array, taking over the caller's reference (releasing it when memory
// runs out).
void appendElement(Node* arr, Node* child) {
  try {
    reserveOneMore(arr);
  } catch (const std::bad_alloc&) {
    release(child);
    throw;
  }
  arr->p.list.items[arr->p.list.size++] = child;
  child->parent = arr;
}

// ---- Copies -----------------------------------------------------------------------------

// A node of src's kind and value, without children or key; null when memory runs out.
Node* cloneShallow(const Node* src) {
  Node* d = newNode(src->kind);
  if (!d) return nullptr;
  if (isContainer(src)) return d;
  d->v = src->v;
  if (hasText(src)) {
    try {
      assignText(d->p.text, textOf(src));
    } catch (const std::bad_alloc&) {
      release(d);
      return nullptr;
    }
  }
  return d;
}

// A new tree equal to src's (without src's key); null when memory runs out. Iterative.
Node* deepCopy(const Node* src) {
  SlabScope slabs;
  Node* top = cloneShallow(src);
  if (!top || !isContainer(src)) return top;
  try {
    std::vector<std::pair<const Node*, Node*>> pending{{src, top}};
    while (!pending.empty()) {
      auto [s, d] = pending.back();
      pending.pop_back();
      for (std::uint32_t k = 0, e = count(s); k < e; ++k) {
        const Node* c = itemAt(s, k);
        Node* cc = cloneShallow(c);
        if (!cc) throw std::bad_alloc();
        if (d->kind == JsonKind::Object) {
          try {
            assignText(cc->key, keyOf(c));
          } catch (const std::bad_alloc&) {
            release(cc);
            throw;
          }
          cc->keyHash = c->keyHash;
          try {
            addMember(d, cc);
          } catch (const std::bad_alloc&) {
            release(cc);
            throw;
          }
        } else {
          appendElement(d, cc);
        }
        if (isContainer(c)) pending.emplace_back(c, cc);
      }
    }
  } catch (const std::bad_alloc&) {
    release(top);
    return nullptr;
  }
  return top;
}

// ---- Numbers ----------------------------------------------------------------------------

U16 asciiToU16(std::string_view s) { return U16(s.begin(), s.end()); }

U16 shortestText(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return asciiToU16(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

U16 integerText(std::int64_t value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return asciiToU16(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// Sets the node's value from a number literal that passed the reader's checks (ASCII, at
// least one digit).
void convertNumber(Node* n, std::string_view lit) {
  const char* b = lit.data();
  const char* e = b + lit.size();
  if (b < e && *b == '+') ++b;
  if (n->kind == JsonKind::Integer) {
    std::int64_t value = 0;
    auto r = std::from_chars(b, e, value);
    if (r.ec == std::errc::result_out_of_range)
      value = (*b == '-') ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    n->v.i = value;
  } else {
    double value = 0;
    auto r = std::from_chars(b, e, value);
    if (r.ec == std::errc::result_out_of_range) {
      const std::size_t ex = lit.find_first_of("eE");
      const bool tiny = ex != std::string::npos && ex + 1 < lit.size() && lit[ex + 1] == '-';
      value = tiny ? 0.0 : HUGE_VAL;
      if (*b == '-') value = -value;
    } else if (r.ec != std::errc()) {
      value = 0;
    }
    n->v.f = value;
  }
}

// ---- Paths ------------------------------------------------------------------------------

struct PathStep {
  bool isIndex = false;
  U16 key;
  long index = 0;
};

long indexValue(U16View digits) {
  std::size_t k = 0;
  bool negative = false;
  if (k < digits.size() && (digits[k] == u'-' || digits[k] == u'+')) negative = digits[k++] == u'-';
  long value = 0;
  for (; k < digits.size() && digits[k] >= u'0' && digits[k] <= u'9'; ++k) {
    if (value > (std::numeric_limits<long>::max() - 9) / 10) break;  // far beyond any container
    value = value * 10 + (digits[k] - u'0');
  }
  return negative ? -value : value;
}

std::vector<PathStep> parsePath(U16View path) {
  std::vector<PathStep> steps;
  U16 current;
  bool inIndex = false;
  auto endKey = [&] {
    if (!current.empty()) steps.push_back(PathStep{false, std::move(current), 0});
    current.clear();
  };
  for (std::size_t k = 0; k < path.size(); ++k) {
    const char16_t c = path[k];
    if (c == u'\\' && k + 1 < path.size() &&
        (path[k + 1] == u'.' || path[k + 1] == u'[' || path[k + 1] == u']' || path[k + 1] == u'\\')) {
      current.push_back(path[++k]);
      continue;
    }
    if (inIndex) {
      if (c == u']') {
        steps.push_back(PathStep{true, {}, indexValue(current)});
        current.clear();
        inIndex = false;
      } else {
        current.push_back(c);
      }
      continue;
    }
    if (c == u'.' || c == u']') {
      endKey();
    } else if (c == u'[') {
      endKey();
      inIndex = true;
    } else {
      current.push_back(c);
    }
  }
  if (inIndex)
    steps.push_back(PathStep{true, {}, indexValue(current)});
  else
    endKey();
  return steps;
}

Node* childAtIndex(const Node* n, long index) {
  if (index < 0 || static_cast<std::size_t>(index) >= count(n)) return nullptr;
  return itemAt(n, static_cast<std::size_t>(index));
}

U16 toU16(std::string_view gbk) { return gbkToU16(gbk); }

Text toGbk(U16View u) {
  Text out;
  appendU16AsGbk(out, u);
  return out;
}

// ---- Writer -----------------------------------------------------------------------------

// Output in the document's GBK form (std::string) or wide form (U16).
void appendAscii(std::string& out, std::string_view s) { out.append(s); }
void appendAscii(U16& out, std::string_view s) { out.append(s.begin(), s.end()); }
void appendText(std::string& out, U16View u) { appendU16AsGbk(out, u); }
void appendText(U16& out, U16View u) { out.append(u); }

template <typename Out>
void appendQuoted(Out& out, U16View s, bool escape) {
  out.push_back('"');
  if (!escape) {
    appendText(out, s);
  } else {
    std::size_t run = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
      const char* esc = nullptr;
      switch (s[k]) {
        case u'\\': esc = "\\\\"; break;
        case u'/': esc = "\\/"; break;
        case u'"': esc = "\\\""; break;
        case u'\b': esc = "\\b"; break;
        case u'\t': esc = "\\t"; break;
        case u'\n': esc = "\\n"; break;
        case u'\r': esc = "\\r"; break;
        case u'\f': esc = "\\f"; break;
        default: continue;
      }
      appendText(out, s.substr(run, k - run));
      appendAscii(out, esc);
      run = k + 1;
    }
    appendText(out, s.substr(run));
  }
  out.push_back('"');
}

template <typename Out>
void appendScalar(Out& out, const Node* n, bool escape) {
  switch (n->kind) {
    case JsonKind::Null: appendAscii(out, "null"); break;
    case JsonKind::Bool: appendAscii(out, n->v.b ? "true" : "false"); break;
    case JsonKind::Float:
    case JsonKind::Integer:
      if (n->p.text.size == 0)
        appendAscii(out, "0");  // emptied by emptyAt: still a number for whoever reads it back
      else
        appendText(out, textOf(n));
      break;
    case JsonKind::String: appendQuoted(out, textOf(n), escape); break;
    default: break;
  }
}

template <typename Out>
void writeTabs(Out& out, int level) {
  for (int k = 0; k < level; ++k) out.push_back('\t');
}

// Iterative, so the deepest document a parse can give is written without deep recursion.
template <typename Out>
void writeNode(Out& out, const Node* root, bool pretty, bool escape) {
  struct Frame {
    const Node* node;
    std::size_t next;
    int level;
  };
  std::vector<Frame> stack;
  auto open = [&](const Node* n, int level) {
    if (n->kind == JsonKind::Array) {
      out.push_back('[');
      stack.push_back({n, 0, level});
    } else if (n->kind == JsonKind::Object) {
      out.push_back('{');
      if (pretty) appendAscii(out, "\r\n");
      stack.push_back({n, 0, level});
    } else {
      appendScalar(out, n, escape);
    }
  };
  open(root, 0);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const Node* n = f.node;
    if (f.next == count(n)) {
      if (n->kind == JsonKind::Array) {
        out.push_back(']');
      } else {
        if (pretty) {
          if (count(n) != 0) appendAscii(out, "\r\n");
          writeTabs(out, f.level);
        }
        out.push_back('}');
      }
      stack.pop_back();
      continue;
    }
    const Node* child = itemAt(n, f.next);
    const bool first = f.next == 0;
    ++f.next;
    const int childLevel = f.level + 1;
    if (n->kind == JsonKind::Array) {
      if (!first) out.push_back(',');
    } else {
      if (!first) appendAscii(out, pretty ? ",\r\n" : ",");
      if (pretty) writeTabs(out, childLevel);
      appendQuoted(out, keyOf(child), escape);
      out.push_back(':');
    }
    open(child, childLevel);  // may invalidate f
  }
}

// ---- Reader -----------------------------------------------------------------------------

// Characters of the text being read: GBK bytes (a character is one, two or four bytes, and
// a trail byte may look like "\" or "[") or UTF-16 units (each unit is taken on its own).
template <typename Ch>
struct Chars;

template <>
struct Chars<char> {
  static unsigned at(const char* p, std::size_t i) { return static_cast<unsigned char>(p[i]); }
  static std::size_t length(const char* p, std::size_t i, std::size_t n) {
    return static_cast<unsigned char>(p[i]) < 0x80 ? 1 : gbkCharLength(std::string_view(p, n), i);
  }
  static void append(U16& out, const char* p, std::size_t from, std::size_t to) {
    appendGbkAsU16(out, std::string_view(p + from, to - from));
  }
  static int units(const char* p, std::size_t bytes) {
    return static_cast<int>(gbkToU16(std::string_view(p, bytes)).size());
  }
  // False when no byte of p[from, to) is a backslash; a true may come from a trail byte.
  static bool mayHoldBackslash(const char* p, std::size_t from, std::size_t to) {
    return std::memchr(p + from, '\\', to - from) != nullptr;
  }
  // The index of the first byte from i that is the quote or a backslash, or n. Quote bytes are never
  // trail bytes, so only a backslash byte calls for the careful walk.
  static std::size_t findQuoteOrBackslash(const char* p, std::size_t i, std::size_t n, unsigned quote) {
    for (; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(p[i]);
      if (c == quote || c == '\\') return i;
    }
    return n;
  }
};

template <>
struct Chars<char16_t> {
  static unsigned at(const char16_t* p, std::size_t i) { return p[i]; }
  static std::size_t length(const char16_t*, std::size_t, std::size_t) { return 1; }
  static void append(U16& out, const char16_t* p, std::size_t from, std::size_t to) { out.append(p + from, to - from); }
  static int units(const char16_t*, std::size_t n) { return static_cast<int>(n); }
  static bool mayHoldBackslash(const char16_t* p, std::size_t from, std::size_t to) {
    return std::find(p + from, p + to, u'\\') != p + to;
  }
  static std::size_t findQuoteOrBackslash(const char16_t* p, std::size_t i, std::size_t n, unsigned quote) {
    for (; i < n; ++i)
      if (p[i] == quote || p[i] == u'\\') return i;
    return n;
  }
};

bool isHexDigit(unsigned c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
unsigned hexDigit(unsigned c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Resolves the escapes of p[from, to) into out (see the header). startAsLine: a \n with
// nothing before it gives LF alone (the start of a key).
template <typename Ch>
void resolveEscapes(U16& out, const Ch* p, std::size_t from, std::size_t to, bool decodeUnicode, bool startAsLine) {
  using C = Chars<Ch>;
  if (!C::mayHoldBackslash(p, from, to)) {
    C::append(out, p, from, to);  // most texts have no escapes at all
    return;
  }
  const std::size_t base = out.size();
  std::size_t run = from;
  std::size_t i = from;
  while (i < to) {
    if (C::at(p, i) != '\\' || i + 1 >= to) {
      i += C::length(p, i, to);
      continue;
    }
    C::append(out, p, run, i);
    const unsigned d = C::at(p, i + 1);
    std::size_t next = i + 2;
    switch (d) {
      case '\\': case '/': case '"': out.push_back(static_cast<char16_t>(d)); break;
      case 'b': out.push_back(u'\b'); break;
      case 't': out.push_back(u'\t'); break;
      case 'r': out.push_back(u'\r'); break;
      case 'f': out.push_back(u'\f'); break;
      case 'n': {
        const bool afterCr = out.size() > base && out.back() == u'\r';
        const bool atStart = out.size() == base && startAsLine;
        if (!afterCr && !atStart) out.push_back(u'\r');
        out.push_back(u'\n');
        break;
      }
      case 'u':
        if (i + 6 <= to && isHexDigit(C::at(p, i + 2)) && isHexDigit(C::at(p, i + 3)) && isHexDigit(C::at(p, i + 4)) &&
            isHexDigit(C::at(p, i + 5))) {
          next = i + 6;
          if (decodeUnicode) {
            unsigned v = 0;
            for (std::size_t k = i + 2; k < i + 6; ++k) v = v * 16 + hexDigit(C::at(p, k));
            out.push_back(static_cast<char16_t>(v));
          } else {
            C::append(out, p, i, next);
          }
          break;
        }
        [[fallthrough]];
      default:
        // Any other pair stays as it is: the backslash now, the character with the next run.
        out.push_back(u'\\');
        next = i + 1;
        break;
    }
    i = next;
    run = next;
  }
  C::append(out, p, run, to);
}

bool isGapChar(unsigned c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

template <typename Ch>
class Reader {
  using C = Chars<Ch>;

 public:
  Reader(const Ch* p, std::size_t n, bool decodeUnicode) : p_(p), n_(n), decode_(decodeUnicode) {}

  // Fills root (already emptied). Returns kJsonOk or an error code with errorAt_ set.
  int read(Node* root) {
    if (n_ == 0) return fail(kJsonEmptyText, 0);
    std::size_t i = skipGap(0);
    if (i < n_ && (at(i) == '{' || at(i) == '[')) {
      setKind(root, at(i) == '{' ? JsonKind::Object : JsonKind::Array);
      stack_.reserve(1024);
      stack_.push_back({root, root->kind == JsonKind::Object ? kExpectKey : kExpectValue});
      return readContainers(i + 1);
    }
    // Any other text is one value that becomes the root.
    Value v;
    if (int rc = scanValue(i, 0, v); rc != kJsonOk) return rc;
    if (v.first == kNone) return fail(kJsonBadValue, n_);
    Node* made = makeValue(v, n_);
    if (!made) return code_;
    setKind(root, made->kind);
    root->v = made->v;
    try {
      if (hasText(made)) assignText(root->p.text, textOf(made));
    } catch (const std::bad_alloc&) {
      release(made);
      return fail(kJsonValueNodeFailed, n_);
    }
    release(made);
    return kJsonOk;
  }

  std::size_t errorAt() const { return errorAt_; }

 private:
  enum State : unsigned char { kExpectKey, kExpectValue, kAfterContainer };
  struct Frame {
    Node* node;
    State state;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // A value's extent: its characters run from first to last (end), and gap says whether
  // spaces outside quotes stand between them and must be taken out.
  struct Value {
    std::size_t first = kNone;
    std::size_t end = 0;
    bool gap = false;
  };

  unsigned at(std::size_t i) const { return C::at(p_, i); }
  std::size_t len(std::size_t i) const { return C::length(p_, i, n_); }

  int fail(int code, std::size_t at) {
    code_ = code;
    errorAt_ = at;
    return code;
  }

  std::size_t skipGap(std::size_t i) const {
    while (i < n_ && isGapChar(at(i))) ++i;
    return i;
  }

  // From i, the end of a quoted text opened by the quote at i (the index after its closing
  // quote), or kNone when the text ends first.
  std::size_t skipQuoted(std::size_t i) const {
    const unsigned quote = at(i);
    ++i;
    // Straight to the closing quote when no backslash byte comes before it.
    const std::size_t stop = C::findQuoteOrBackslash(p_, i, n_, quote);
    if (stop < n_ && at(stop) == quote) return stop + 1;
    while (i < n_) {
      const unsigned c = at(i);
      if (c == quote) return i + 1;
      if (c == '\\') {
        ++i;
        if (i >= n_) break;
      }
      i += len(i);
    }
    return kNone;
  }

  // Reads a value from i up to "," or closer outside quotes (closer 0: to the end of the
  // text). On success v holds its extent and end_ the index of the terminator.
  int scanValue(std::size_t i, unsigned closer, Value& v) {
    bool pendingGap = false;
    while (i < n_) {
      const unsigned c = at(i);
      if (closer != 0 && (c == ',' || c == closer)) break;
      if (c <= ' ') {
        if (v.first != kNone) pendingGap = true;
        ++i;
        continue;
      }
      if (c == '{' || c == '[') return fail(v.first == kNone ? kJsonMisplacedContainer : kJsonBadValue, i);
      if (pendingGap) v.gap = true;
      pendingGap = false;
      if (v.first == kNone) v.first = i;
      if (c == '"' || c == '\'') {
        const std::size_t e = skipQuoted(i);
        if (e == kNone) return fail(kJsonUnclosed, n_);
        i = e;
      } else {
        i += len(i);
      }
      v.end = i;
    }
    if (closer != 0 && i >= n_) return fail(kJsonUnclosed, n_);
    end_ = i;
    return kJsonOk;
  }

  // The value's characters without the spaces outside quotes.
  std::basic_string<Ch> compact(const Value& v) const {
    std::basic_string<Ch> out;
    std::size_t i = v.first;
    while (i < v.end) {
      const unsigned c = at(i);
      if (c <= ' ') {
        ++i;
        continue;
      }
      std::size_t e = (c == '"' || c == '\'') ? skipQuoted(i) : i + len(i);
      out.append(p_ + i, e - i);
      i = e;
    }
    return out;
  }

  // A node for the value's text (see the classification in the header); null with code_ set.
  Node* makeValue(const Value& v, std::size_t errorPos) {
    if (!v.gap) return classify(p_, v.first, v.end, errorPos);
    const std::basic_string<Ch> text = compact(v);
    return classify(text.data(), 0, text.size(), errorPos);
  }

  Node* classify(const Ch* s, std::size_t from, std::size_t to, std::size_t errorPos) {
    using CC = Chars<Ch>;
    const std::size_t n = to - from;
    const unsigned c0 = CC::at(s, from);
    if (c0 == '"' || c0 == '\'') {
      if (n < 2 || CC::at(s, to - 1) != c0) return failNode(kJsonBadValue, errorPos);
      buffer_.clear();
      resolveEscapes(buffer_, s, from + 1, to - 1, decode_, false);
      return textNode(JsonKind::String, errorPos);
    }
    auto is = [&](const char* word) {
      const std::size_t wl = std::strlen(word);
      if (n != wl) return false;
      for (std::size_t k = 0; k < wl; ++k)
        if (CC::at(s, from + k) != static_cast<unsigned char>(word[k])) return false;
      return true;
    };
    if (is("null") || is("true") || is("false")) {
      Node* node = newNode(c0 == 'n' ? JsonKind::Null : JsonKind::Bool);
      if (!node) return failNode(kJsonValueNodeFailed, errorPos);
      node->v.b = c0 == 't';
      return node;
    }
    if (!(c0 == '+' || c0 == '-' || c0 == '.' || (c0 >= '0' && c0 <= '9'))) return failNode(kJsonBadValue, errorPos);
    int digits = (c0 >= '0' && c0 <= '9') ? 1 : 0, dots = c0 == '.' ? 1 : 0, exponents = 0, signs = 0;
    for (std::size_t k = from + 1; k < to; ++k) {
      const unsigned c = CC::at(s, k);
      if (c >= '0' && c <= '9') {
        ++digits;
      } else if (c == '.') {
        if (++dots > 1) return failNode(kJsonBadValue, errorPos);
      } else if (c == 'e' || c == 'E') {
        if (++exponents > 1) return failNode(kJsonBadValue, errorPos);
      } else if (c == '+' || c == '-') {
        if (++signs > 1) return failNode(kJsonBadValue, errorPos);
      } else {
        return failNode(kJsonBadValue, errorPos);
      }
    }
    if (digits == 0) return failNode(kJsonBadValue, errorPos);
    literal_.resize(n);
    buffer_.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      literal_[k] = static_cast<char>(CC::at(s, from + k));
      buffer_[k] = static_cast<char16_t>(literal_[k]);
    }
    Node* node = textNode((dots || exponents || signs) ? JsonKind::Float : JsonKind::Integer, errorPos);
    if (node) convertNumber(node, literal_);
    return node;
  }

  // A node of the kind holding buffer_ as its text; null with code_ set.
  Node* textNode(JsonKind kind, std::size_t errorPos) {
    Node* node = newNode(kind);
    if (!node) return failNode(kJsonValueNodeFailed, errorPos);
    try {
      assignText(node->p.text, buffer_);
    } catch (const std::bad_alloc&) {
      release(node);
      return failNode(kJsonValueNodeFailed, errorPos);
    }
    return node;
  }

  Node* failNode(int code, std::size_t at) {
    fail(code, at);
    return nullptr;
  }

  // Stores child in the container of the top frame: appended to an array, or under key_
  // in an object (a repeated key keeps its first place and takes the new value). False (the
  // child released) when memory runs out.
  bool store(Node* child) {
    Node* container = stack_.back().node;
    try {
      if (container->kind == JsonKind::Array)
        appendElement(container, child);
      else
        putMemberNode(container, key_, child);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // Reads a key at i (not a gap) into key_; returns the index after its ":".
  int readKey(std::size_t i, std::size_t& next) {
    key_.clear();
    const unsigned c = at(i);
    if (c == '"' || c == '\'') {
      const std::size_t e = skipQuoted(i);
      if (e == kNone) return fail(kJsonUnclosed, n_);
      if (e - i == 2) return fail(kJsonBadKey, e - 1);
      resolveEscapes(key_, p_, i + 1, e - 1, decode_, true);
      const std::size_t k = skipGap(e);
      if (k >= n_) return fail(kJsonUnclosed, n_);
      if (at(k) != ':') return fail(kJsonBadKey, k);
      next = k + 1;
      return kJsonOk;
    }
    // Unquoted: the non-space characters up to ":".
    std::basic_string<Ch> raw;
    std::size_t k = i;
    while (k < n_) {
      const unsigned d = at(k);
      if (d == ':') break;
      if (d == '{' || d == '[') return fail(kJsonMisplacedContainer, k);
      if (d == '}' || d == ',') return fail(kJsonBadValue, k);
      const std::size_t l = len(k);
      if (d > ' ') raw.append(p_ + k, l);
      k += l;
    }
    if (k >= n_) return fail(kJsonUnclosed, n_);
    if (raw.empty()) return fail(kJsonBadKey, k);  // only control characters before the ":"
    resolveEscapes(key_, raw.data(), 0, raw.size(), decode_, true);
    next = k + 1;
    return kJsonOk;
  }

  int readContainers(std::size_t i) {
    while (true) {
      i = skipGap(i);
      if (i >= n_) return fail(kJsonUnclosed, n_);
      Frame& f = stack_.back();
      const bool isObject = f.node->kind == JsonKind::Object;
      const unsigned closer = isObject ? '}' : ']';
      const unsigned c = at(i);

      if (c == closer && (f.state != kExpectValue || !isObject)) {
        // Closes the container: also after a comma (a trailing comma is skipped).
        stack_.pop_back();
        ++i;
        if (stack_.empty()) {
          i = skipGap(i);
          if (i < n_) return fail(kJsonBadValue, i);
          return kJsonOk;
        }
        continue;
      }

      if (f.state == kAfterContainer) {
        if (c == ',') {
          f.state = isObject ? kExpectKey : kExpectValue;
          ++i;
          continue;
        }
        return fail(c == '{' || c == '[' ? kJsonMisplacedContainer : kJsonBadValue, i);
      }

      if (f.state == kExpectKey) {
        if (c == '{' || c == '[') return fail(kJsonMisplacedContainer, i);
        if (c == ',' || c == ':') return fail(kJsonBadKey, i);
        std::size_t next = 0;
        if (int rc = readKey(i, next); rc != kJsonOk) return rc;
        f.state = kExpectValue;
        i = next;
        continue;
      }

      // Expecting a value.
      if (c == '{' || c == '[') {
        const JsonKind kind = c == '{' ? JsonKind::Object : JsonKind::Array;
        Node* child = newNode(kind);
        if (!child) return fail(kJsonContainerNodeFailed, i);
        if (!store(child)) return fail(kJsonContainerNodeFailed, i);
        f.state = kAfterContainer;
        stack_.push_back({child, kind == JsonKind::Object ? kExpectKey : kExpectValue});
        ++i;
        continue;
      }
      if (c == ',' || c == closer) {
        if (isObject) return fail(kJsonBadValue, i);  // a key without a value
        ++i;                                          // an empty array value is skipped
        continue;
      }
      Value v;
      if (int rc = scanValue(i, closer, v); rc != kJsonOk) return rc;
      if (v.first == kNone) {
        if (isObject) return fail(kJsonBadValue, end_);
        i = end_;
        continue;
      }
      const std::size_t terminator = end_;
      Node* node = makeValue(v, terminator);
      if (!node) return code_;
      if (!store(node)) return fail(kJsonValueNodeFailed, terminator);
      f.state = isObject ? kExpectKey : kExpectValue;
      // Past a comma; a closing bracket is handled at the top of the loop.
      i = at(terminator) == ',' ? terminator + 1 : terminator;
    }
  }

  const Ch* p_;
  std::size_t n_;
  bool decode_;
  std::vector<Frame> stack_;
  U16 key_;
  U16 buffer_;           // the text of the value being made
  std::string literal_;  // the same for a number, as ASCII
  std::size_t end_ = 0;
  int code_ = kJsonOk;
  std::size_t errorAt_ = 0;
};

// ---- Sorting ----------------------------------------------------------------------------

// Quicksort with the median of the first, middle and last entries as pivot. Bounds are
// checked on every step, so a compare that contradicts itself gives some order, not a crash.
template <typename T, typename Less3>
void quicksort(std::vector<T>& a, Less3 cmp) {
  std::vector<std::pair<long, long>> ranges;
  if (a.size() > 1) ranges.emplace_back(0, static_cast<long>(a.size()) - 1);
  while (!ranges.empty()) {
    auto [lo, hi] = ranges.back();
    ranges.pop_back();
    while (hi > lo) {
      const long mid = lo + (hi - lo) / 2;
      if (cmp(a[mid], a[lo]) < 0) std::swap(a[mid], a[lo]);
      if (cmp(a[hi], a[lo]) < 0) std::swap(a[hi], a[lo]);
      if (cmp(a[hi], a[mid]) < 0) std::swap(a[hi], a[mid]);
      if (hi - lo < 3) break;  // three entries are in order now
      const T pivot = a[mid];
      long i = lo, j = hi;
      while (i <= j) {
        while (i <= hi && cmp(a[i], pivot) < 0) ++i;
        while (j >= lo && cmp(a[j], pivot) > 0) --j;
        if (i <= j) {
          std::swap(a[i], a[j]);
          ++i;
          --j;
        }
      }
      if (j >= hi || i <= lo) break;  // no progress: only an inconsistent compare gets here
      // Go on with the smaller side and keep the larger for later, so the list of waiting
      // ranges stays as short as the logarithm of the count.
      if (j - lo < hi - i) {
        ranges.emplace_back(i, hi);
        hi = j;
      } else {
        ranges.emplace_back(lo, j);
        lo = i;
      }
    }
  }
}

// The word-sort key of a member key: its GBK bytes with ASCII letters in lower case.
std::string collationKey(U16View key) {
  std::string gbk;
  appendU16AsGbk(gbk, key);
  for (std::size_t k = 0; k < gbk.size(); k += gbkCharLength(gbk, k))
    if (gbk[k] >= 'A' && gbk[k] <= 'Z') gbk[k] = static_cast<char>(gbk[k] + 32);
  return gbk;
}

int compareKeys(const std::string& ka, U16View a, const std::string& kb, U16View b) {
  if (int c = mofa::compare(ka, kb); c != 0) return c;
  // The same word: lower case first at the first letter that differs in case.
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
    if (a[k] == b[k]) continue;
    const bool la = a[k] >= u'a' && a[k] <= u'z';
    const bool lb = b[k] >= u'a' && b[k] <= u'z';
    if (la != lb) return la ? -1 : 1;
    return a[k] < b[k] ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

// ---- JsonNodeRef --------------------------------------------------------------------------

JsonNodeRef::~JsonNodeRef() { release(node_); }
JsonNodeRef::JsonNodeRef(const JsonNodeRef& o) : node_(o.node_) { retain(node_); }
JsonNodeRef& JsonNodeRef::operator=(const JsonNodeRef& o) {
  if (this != &o) {
    retain(o.node_);
    release(node_);
    node_ = o.node_;
  }
  return *this;
}
JsonNodeRef::JsonNodeRef(JsonNodeRef&& o) noexcept : node_(std::exchange(o.node_, nullptr)) {}
JsonNodeRef& JsonNodeRef::operator=(JsonNodeRef&& o) noexcept {
  if (this != &o) {
    release(node_);
    node_ = std::exchange(o.node_, nullptr);
  }
  return *this;
}

// ---- JsonDocument: lifetime and root --------------------------------------------------------

JsonDocument::~JsonDocument() { release(root_); }
JsonDocument::JsonDocument(const JsonDocument& o) : root_(o.root_) { retain(root_); }
JsonDocument& JsonDocument::operator=(const JsonDocument& o) {
  if (this != &o) {
    retain(o.root_);
    release(root_);
    root_ = o.root_;
  }
  return *this;
}
JsonDocument::JsonDocument(JsonDocument&& o) noexcept : root_(std::exchange(o.root_, nullptr)) {}
JsonDocument& JsonDocument::operator=(JsonDocument&& o) noexcept {
  if (this != &o) {
    release(root_);
    root_ = std::exchange(o.root_, nullptr);
  }
  return *this;
}

void JsonDocument::failNodeCreationAfterForTesting(long n) { gFailNodeCreationAfter = n; }

void JsonDocument::clear() { release(std::exchange(root_, nullptr)); }

JsonNodeRef JsonDocument::rootNode() const {
  retain(root_);
  return JsonNodeRef(root_);
}

void JsonDocument::attachRoot(const JsonNodeRef& node) {
  retain(node.node_);
  release(root_);
  root_ = node.node_;
}

bool JsonDocument::detach() {
  if (!root_ || !root_->parent) return false;
  removeChild(root_->parent, root_);  // drops the container's reference; ours remains
  return true;
}

bool JsonDocument::resetAndParse(std::string_view text, bool parseNow, bool decodeUnicode, JsonParseError* error) {
  clear();
  root_ = newNode(JsonKind::Object);
  if (!root_) {
    if (error) *error = {kJsonContainerNodeFailed, 0};
    return false;
  }
  if (!parseNow) {
    if (error) *error = {};
    return true;
  }
  return parse(text, decodeUnicode, error);
}

bool JsonDocument::resetAndParse(std::u16string_view text, bool parseNow, bool decodeUnicode, JsonParseError* error) {
  clear();
  root_ = newNode(JsonKind::Object);
  if (!root_) {
    if (error) *error = {kJsonContainerNodeFailed, 0};
    return false;
  }
  if (!parseNow) {
    if (error) *error = {};
    return true;
  }
  return parse(text, decodeUnicode, error);
}

JsonDocument JsonDocument::newObject() { return JsonDocument(newNode(JsonKind::Object)); }
JsonDocument JsonDocument::newArray() { return JsonDocument(newNode(JsonKind::Array)); }
JsonDocument JsonDocument::newNull() { return JsonDocument(newNode(JsonKind::Null)); }

JsonDocument JsonDocument::newBool(bool value) {
  Node* n = newNode(JsonKind::Bool);
  if (n) n->v.b = value;
  return JsonDocument(n);
}

JsonDocument JsonDocument::newString(std::string_view value) { return newString(U16View(toU16(value))); }

JsonDocument JsonDocument::newString(std::u16string_view value) {
  JsonDocument d(newNode(JsonKind::String));
  if (d.root_ && !d.setString(u"", value)) d.clear();
  return d;
}

JsonDocument JsonDocument::newNumber(double value) {
  JsonDocument d(newNode(JsonKind::Null));
  if (d.root_) d.setNumber(u"", value);
  return d;
}

JsonDocument JsonDocument::newInteger(std::int64_t value) {
  JsonDocument d(newNode(JsonKind::Null));
  if (d.root_) d.setInteger(u"", value);
  return d;
}

// ---- Parsing and writing ------------------------------------------------------------------

template <typename Ch>
bool JsonDocument::parseImpl(const Ch* text, std::size_t size, bool decodeUnicode, JsonParseError* error) {
  if (!root_) root_ = newNode(JsonKind::Object);
  if (!root_) {
    if (error) *error = {kJsonContainerNodeFailed, 0};
    return false;
  }
  emptyNode(root_);
  SlabScope slabs;
  Reader<Ch> reader(text, size, decodeUnicode);
  int code = kJsonOk;
  try {
    code = reader.read(root_);
  } catch (const std::bad_alloc&) {
    code = kJsonValueNodeFailed;
  }
  if (code != kJsonOk) {
    emptyNode(root_);
    if (error) *error = {code, Chars<Ch>::units(text, std::min(reader.errorAt(), size))};
    return false;
  }
  if (error) *error = {};
  return true;
}

bool JsonDocument::parse(std::string_view text, bool decodeUnicode, JsonParseError* error) {
  return parseImpl(text.data(), text.size(), decodeUnicode, error);
}

bool JsonDocument::parse(std::u16string_view text, bool decodeUnicode, JsonParseError* error) {
  return parseImpl(text.data(), text.size(), decodeUnicode, error);
}

Text JsonDocument::toText(std::string_view path, bool pretty, bool escape, int initialRoom) const {
  const Node* n = resolve(toU16(path));
  if (!n) return {};
  Text out;
  try {
    out.reserve(initialRoom > 0 ? static_cast<std::size_t>(initialRoom) : 1024);
    writeNode(out, n, pretty, escape);
  } catch (const std::bad_alloc&) {
    return {};
  }
  return out;
}

std::u16string JsonDocument::toText(std::u16string_view path, bool pretty, bool escape, int initialRoom) const {
  const Node* n = resolve(path);
  if (!n) return {};
  U16 out;
  try {
    out.reserve(initialRoom > 0 ? static_cast<std::size_t>(initialRoom) : 1024);
    writeNode(out, n, pretty, escape);
  } catch (const std::bad_alloc&) {
    return {};
  }
  return out;
}

// ---- Paths --------------------------------------------------------------------------------

JsonDocument::Node* JsonDocument::resolve(std::u16string_view path) const {
  Node* n = root_;
  if (!n) return nullptr;
  for (const PathStep& s : parsePath(path)) {
    n = s.isIndex ? childAtIndex(n, s.index) : findMember(n, s.key);
    if (!n) return nullptr;
  }
  return n;
}

JsonDocument::Node* JsonDocument::resolveForWrite(std::u16string_view path) {
  try {
    const std::vector<PathStep> steps = parsePath(path);
    // A negative index can never be created: fail before changing anything on the way.
    for (const PathStep& s : steps)
      if (s.isIndex && s.index < 0) return nullptr;
    if (!root_) root_ = newNode(JsonKind::Object);
    Node* n = root_;
    if (!n) return nullptr;
    for (const PathStep& s : steps) {
      if (s.isIndex) {
        if (n->kind != JsonKind::Array) setKind(n, JsonKind::Array);
        while (count(n) <= static_cast<std::size_t>(s.index)) {
          Node* filler = newNode(JsonKind::Null);
          if (!filler) return nullptr;
          appendElement(n, filler);
        }
        n = itemAt(n, static_cast<std::size_t>(s.index));
      } else {
        if (n->kind != JsonKind::Object) setKind(n, JsonKind::Object);
        Node* m = findMember(n, s.key);
        if (!m) {
          m = newNode(JsonKind::Null);
          if (!m) return nullptr;
          putMemberNode(n, s.key, m);
        }
        n = m;
      }
    }
    return n;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- Reading ------------------------------------------------------------------------------

JsonKind JsonDocument::kindAt(std::string_view path) const { return kindAt(U16View(toU16(path))); }
JsonKind JsonDocument::kindAt(std::u16string_view path) const {
  const Node* n = resolve(path);
  return n ? n->kind : JsonKind::Missing;
}

bool JsonDocument::exists(std::string_view path) const { return !path.empty() && resolve(toU16(path)); }
bool JsonDocument::exists(std::u16string_view path) const { return !path.empty() && resolve(path); }

int JsonDocument::memberCount(std::string_view path) const { return memberCount(U16View(toU16(path))); }
int JsonDocument::memberCount(std::u16string_view path) const {
  const Node* n = resolve(path);
  return n ? static_cast<int>(count(n)) : 0;
}

Text JsonDocument::getString(std::string_view path) const { return toGbk(getString(U16View(toU16(path)))); }
std::u16string JsonDocument::getString(std::u16string_view path) const {
  const Node* n = resolve(path);
  return n && n->kind == JsonKind::String ? U16(textOf(n)) : U16();
}

Text JsonDocument::literalAt(std::string_view path) const { return toGbk(literalAt(U16View(toU16(path)))); }
std::u16string JsonDocument::literalAt(std::u16string_view path) const {
  const Node* n = resolve(path);
  if (!n) return {};
  switch (n->kind) {
    case JsonKind::Null: return u"null";
    case JsonKind::Bool: return n->v.b ? u"true" : u"false";
    case JsonKind::Float:
    case JsonKind::Integer: return U16(textOf(n));
    default: return {};
  }
}

bool JsonDocument::getBool(std::string_view path) const { return getBool(U16View(toU16(path))); }
bool JsonDocument::getBool(std::u16string_view path) const {
  const Node* n = resolve(path);
  return n && n->kind == JsonKind::Bool && n->v.b;
}

double JsonDocument::getNumber(std::string_view path) const { return getNumber(U16View(toU16(path))); }
double JsonDocument::getNumber(std::u16string_view path) const {
  const Node* n = resolve(path);
  if (!n) return 0;
  if (n->kind == JsonKind::Float) return n->v.f;
  if (n->kind == JsonKind::Integer) return static_cast<double>(n->v.i);
  return 0;
}

std::int64_t JsonDocument::getInteger(std::string_view path) const { return getInteger(U16View(toU16(path))); }
std::int64_t JsonDocument::getInteger(std::u16string_view path) const {
  const Node* n = resolve(path);
  if (!n) return 0;
  if (n->kind == JsonKind::Integer) return n->v.i;
  if (n->kind != JsonKind::Float) return 0;
  const double f = n->v.f;
  if (std::isnan(f)) return 0;
  if (f >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (f < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

Text JsonDocument::keyAt(std::string_view path) const { return toGbk(keyAt(U16View(toU16(path)))); }
std::u16string JsonDocument::keyAt(std::u16string_view path) const {
  const Node* n = resolve(path);
  return n && n->parent && n->parent->kind == JsonKind::Object ? U16(keyOf(n)) : U16();
}

int JsonDocument::memberNames(std::string_view path, TextList& names) const {
  const Node* n = resolve(toU16(path));
  if (!n || n->kind != JsonKind::Object) return 0;
  names.clear();
  for (std::uint32_t k = 0; k < count(n); ++k) names.push_back(toGbk(keyOf(itemAt(n, k))));
  return static_cast<int>(names.size());
}

int JsonDocument::memberNames(std::u16string_view path, std::vector<std::u16string>& names) const {
  const Node* n = resolve(path);
  if (!n || n->kind != JsonKind::Object) return 0;
  names.clear();
  for (std::uint32_t k = 0; k < count(n); ++k) names.emplace_back(keyOf(itemAt(n, k)));
  return static_cast<int>(names.size());
}

// ---- Sub-documents ------------------------------------------------------------------------

namespace {
JsonDocument::Node* shared(JsonDocument::Node* n) {
  retain(n);
  return n;
}
}  // namespace

JsonDocument JsonDocument::memberAt(std::string_view path, std::string_view key) const {
  return memberAt(U16View(toU16(path)), U16View(toU16(key)));
}
JsonDocument JsonDocument::memberAt(std::u16string_view path, std::u16string_view key) const {
  const Node* n = resolve(path);
  return JsonDocument(n ? shared(findMember(n, key)) : nullptr);
}

JsonDocument JsonDocument::elementAt(std::string_view path, int index) const {
  return elementAt(U16View(toU16(path)), index);
}
JsonDocument JsonDocument::elementAt(std::u16string_view path, int index) const {
  const Node* n = resolve(path);
  return JsonDocument(n ? shared(childAtIndex(n, index)) : nullptr);
}

JsonDocument JsonDocument::parentAt(std::string_view path) const { return parentAt(U16View(toU16(path))); }
JsonDocument JsonDocument::parentAt(std::u16string_view path) const {
  const Node* n = resolve(path);
  return JsonDocument(n ? shared(n->parent) : nullptr);
}

std::vector<JsonDocument> JsonDocument::children(std::string_view path) const {
  return children(U16View(toU16(path)));
}
std::vector<JsonDocument> JsonDocument::children(std::u16string_view path) const {
  std::vector<JsonDocument> out;
  const Node* n = resolve(path);
  if (!n) return out;
  out.reserve(count(n));
  for (std::uint32_t k = 0; k < count(n); ++k) out.push_back(JsonDocument(shared(itemAt(n, k))));
  return out;
}

JsonDocument JsonDocument::nodeAt(std::string_view path) { return nodeAt(U16View(toU16(path))); }
JsonDocument JsonDocument::nodeAt(std::u16string_view path) { return JsonDocument(shared(resolveForWrite(path))); }

JsonDocument JsonDocument::copyAt(std::string_view path) { return copyAt(U16View(toU16(path))); }
JsonDocument JsonDocument::copyAt(std::u16string_view path) {
  const Node* n = resolveForWrite(path);
  return JsonDocument(n ? deepCopy(n) : nullptr);
}

// ---- Writing ------------------------------------------------------------------------------

bool JsonDocument::setString(std::string_view path, std::string_view value) {
  return setString(U16View(toU16(path)), U16View(toU16(value)));
}
bool JsonDocument::setString(std::u16string_view path, std::u16string_view value) {
  try {
    U16 copy(value);  // value may be a view of a text inside this tree
    Node* n = resolveForWrite(path);
    if (!n) return false;
    setKind(n, JsonKind::String);
    assignText(n->p.text, copy);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool JsonDocument::setNull(std::string_view path) { return setNull(U16View(toU16(path))); }
bool JsonDocument::setNull(std::u16string_view path) {
  Node* n = resolveForWrite(path);
  if (!n) return false;
  setKind(n, JsonKind::Null);
  return true;
}

bool JsonDocument::setBool(std::string_view path, bool value) { return setBool(U16View(toU16(path)), value); }
bool JsonDocument::setBool(std::u16string_view path, bool value) {
  Node* n = resolveForWrite(path);
  if (!n) return false;
  setKind(n, JsonKind::Bool);
  n->v.b = value;
  return true;
}

bool JsonDocument::setNumber(std::string_view path, double value) { return setNumber(U16View(toU16(path)), value); }
bool JsonDocument::setNumber(std::u16string_view path, double value) {
  Node* n = resolveForWrite(path);
  if (!n) return false;
  if (!std::isfinite(value)) {
    // JSON has no text for these; null is what readers of the settings file can take back.
    setKind(n, JsonKind::Null);
    return true;
  }
  setKind(n, JsonKind::Float);
  n->v.f = value;
  try {
    assignText(n->p.text, shortestText(value));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool JsonDocument::setInteger(std::string_view path, std::int64_t value) {
  return setInteger(U16View(toU16(path)), value);
}
bool JsonDocument::setInteger(std::u16string_view path, std::int64_t value) {
  Node* n = resolveForWrite(path);
  if (!n) return false;
  setKind(n, JsonKind::Integer);
  n->v.i = value;
  try {
    assignText(n->p.text, integerText(value));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool JsonDocument::emptyAt(std::string_view path) { return emptyAt(U16View(toU16(path))); }
bool JsonDocument::emptyAt(std::u16string_view path) {
  Node* n = resolveForWrite(path);
  if (!n) return false;
  emptyNode(n);
  return true;
}

namespace {
enum PutMode { kPutMember, kInsertMember, kAppend, kInsert, kPutElement };
}  // namespace

bool JsonDocument::putChild(std::u16string_view path, int mode, std::u16string_view key, int index,
                            const JsonDocument& value) {
  if (!value.root_) return false;
  // Copy first: value may be this document, or a node inside the container written to.
  Node* copy = deepCopy(value.root_);
  if (!copy) return false;
  try {
    Node* target = resolveForWrite(path);
    if (!target) {
      release(copy);
      return false;
    }
    const bool toObject = mode == kPutMember || mode == kInsertMember;
    const JsonKind kind = toObject ? JsonKind::Object : JsonKind::Array;
    if (target->kind != kind) setKind(target, kind);
    switch (mode) {
      case kPutMember:
        putMemberNode(target, key, copy);  // from here on copy belongs to the tree
        return true;
      case kInsertMember: {
        if (Node* old = findMember(target, key)) removeChild(target, old);
        if (index < 0 || static_cast<std::size_t>(index) > count(target)) {
          release(copy);
          return false;
        }
        putMemberNode(target, key, copy);
        // It went last; move it to its place in the member order.
        Node** items = target->p.list.items;
        std::rotate(items + index, items + count(target) - 1, items + count(target));
        return true;
      }
      case kAppend:
        appendElement(target, copy);
        return true;
      case kInsert: {
        if (index < 0 || static_cast<std::size_t>(index) > count(target)) {
          release(copy);
          return false;
        }
        try {
          insertItem(target, static_cast<std::size_t>(index), copy);
        } catch (const std::bad_alloc&) {
          release(copy);
          return false;
        }
        copy->parent = target;
        return true;
      }
      case kPutElement: {
        if (index < 0) {
          release(copy);
          return false;
        }
        while (count(target) < static_cast<std::size_t>(index)) {
          Node* filler = newNode(JsonKind::Null);
          if (!filler) {
            release(copy);
            return false;
          }
          appendElement(target, filler);
        }
        if (static_cast<std::size_t>(index) == count(target))
          appendElement(target, copy);
        else
          replaceChild(target, itemAt(target, static_cast<std::size_t>(index)), copy);
        return true;
      }
    }
    release(copy);
    return false;
  } catch (const std::bad_alloc&) {
    // Every step that throws has already released copy or handed it to the tree.
    return false;
  }
}

bool JsonDocument::putMember(std::string_view path, std::string_view key, const JsonDocument& value) {
  return putChild(toU16(path), kPutMember, toU16(key), 0, value);
}
bool JsonDocument::putMember(std::u16string_view path, std::u16string_view key, const JsonDocument& value) {
  return putChild(path, kPutMember, key, 0, value);
}
bool JsonDocument::insertMember(std::string_view path, std::string_view key, int position, const JsonDocument& value) {
  return putChild(toU16(path), kInsertMember, toU16(key), position, value);
}
bool JsonDocument::insertMember(std::u16string_view path, std::u16string_view key, int position,
                                const JsonDocument& value) {
  return putChild(path, kInsertMember, key, position, value);
}
bool JsonDocument::append(std::string_view path, const JsonDocument& value) {
  return putChild(toU16(path), kAppend, {}, 0, value);
}
bool JsonDocument::append(std::u16string_view path, const JsonDocument& value) {
  return putChild(path, kAppend, {}, 0, value);
}
bool JsonDocument::insert(std::string_view path, int index, const JsonDocument& value) {
  return putChild(toU16(path), kInsert, {}, index, value);
}
bool JsonDocument::insert(std::u16string_view path, int index, const JsonDocument& value) {
  return putChild(path, kInsert, {}, index, value);
}
bool JsonDocument::putElement(std::string_view path, int index, const JsonDocument& value) {
  return putChild(toU16(path), kPutElement, {}, index, value);
}
bool JsonDocument::putElement(std::u16string_view path, int index, const JsonDocument& value) {
  return putChild(path, kPutElement, {}, index, value);
}

bool JsonDocument::removeMember(std::string_view path, std::string_view key) {
  return removeMember(U16View(toU16(path)), U16View(toU16(key)));
}
bool JsonDocument::removeMember(std::u16string_view path, std::u16string_view key) {
  Node* n = resolveForWrite(path);
  if (!n) return false;
  if (n->kind != JsonKind::Object) setKind(n, JsonKind::Object);
  if (Node* m = findMember(n, key)) removeChild(n, m);
  return true;
}

bool JsonDocument::removeElement(std::string_view path, int index) { return removeElement(U16View(toU16(path)), index); }
bool JsonDocument::removeElement(std::u16string_view path, int index) {
  Node* n = resolveForWrite(path);
  if (!n) return false;
  if (n->kind != JsonKind::Array) setKind(n, JsonKind::Array);
  if (Node* e = childAtIndex(n, index)) removeChild(n, e);
  return true;
}

bool JsonDocument::mergeObject(std::string_view path, const JsonDocument& source) {
  return mergeObject(U16View(toU16(path)), source);
}
bool JsonDocument::mergeObject(std::u16string_view path, const JsonDocument& source) {
  if (!source.root_ || source.root_->kind != JsonKind::Object) return false;
  // Copy first: the source may be the target itself or lie inside it.
  JsonDocument copy(deepCopy(source.root_));
  if (!copy.root_) return false;
  std::vector<Node*> members;
  try {
    Node* target = resolveForWrite(path);
    if (!target) return false;
    if (target->kind != JsonKind::Object) setKind(target, JsonKind::Object);
    members = takeChildren(copy.root_);
    for (std::size_t k = 0; k < members.size(); ++k) {
      Node* m = std::exchange(members[k], nullptr);
      putMemberNode(target, keyOf(m), m);
    }
    return true;
  } catch (const std::bad_alloc&) {
    for (Node* m : members) release(m);  // those not handed over yet
    return false;
  }
}

bool JsonDocument::appendAll(std::string_view path, const JsonDocument& source) {
  return appendAll(U16View(toU16(path)), source);
}
bool JsonDocument::appendAll(std::u16string_view path, const JsonDocument& source) {
  if (!source.root_ || source.root_->kind != JsonKind::Array) return false;
  JsonDocument copy(deepCopy(source.root_));
  if (!copy.root_) return false;
  std::vector<Node*> elements;
  try {
    Node* target = resolveForWrite(path);
    if (!target) return false;
    if (target->kind != JsonKind::Array) setKind(target, JsonKind::Array);
    elements = takeChildren(copy.root_);
    for (std::size_t k = 0; k < elements.size(); ++k) appendElement(target, std::exchange(elements[k], nullptr));
    return true;
  } catch (const std::bad_alloc&) {
    for (Node* e : elements) release(e);
    return false;
  }
}

bool JsonDocument::mergeText(std::string_view path, std::string_view text, bool addMissing, bool decodeUnicode) {
  JsonDocument parsed;
  if (!parsed.parse(text, decodeUnicode)) return false;
  return mergeTextImpl(toU16(path), parsed, addMissing);
}

bool JsonDocument::mergeText(std::u16string_view path, std::u16string_view text, bool addMissing,
                             bool decodeUnicode) {
  JsonDocument parsed;
  if (!parsed.parse(text, decodeUnicode)) return false;
  return mergeTextImpl(path, parsed, addMissing);
}

bool JsonDocument::mergeTextImpl(std::u16string_view path, const JsonDocument& parsed, bool addMissing) {
  Node* target = resolve(path);
  Node* src = parsed.root_;
  if (!target || !src) return false;
  try {
    if (target->kind == JsonKind::Object && src->kind == JsonKind::Object) {
      // Iterative, pair by pair: the parsed text may nest as deep as the reader allows.
      std::vector<std::pair<Node*, Node*>> pending{{target, src}};
      while (!pending.empty()) {
        auto [t, s] = pending.back();
        pending.pop_back();
        for (std::uint32_t k = 0; k < count(s); ++k) {
          Node* m = itemAt(s, k);
          Node* existing = findMember(t, keyOf(m), m->keyHash);
          if (existing && existing->kind == JsonKind::Object && m->kind == JsonKind::Object) {
            pending.emplace_back(existing, m);
            continue;
          }
          if (!existing && !addMissing) continue;
          Node* copy = deepCopy(m);
          if (!copy) return false;
          putMemberNode(t, keyOf(m), copy);
        }
      }
      return true;
    }
    if (target->parent && target->parent->kind == JsonKind::Object) {
      Node* copy = deepCopy(src);
      if (!copy) return false;
      replaceChild(target->parent, target, copy);
      return true;
    }
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// ---- Ordering -----------------------------------------------------------------------------

bool JsonDocument::sortByKey(std::string_view path, bool descending) {
  return sortByKey(U16View(toU16(path)), descending);
}
bool JsonDocument::sortByKey(std::u16string_view path, bool descending) {
  Node* n = resolve(path);
  if (!n || n->kind != JsonKind::Object) return false;
  try {
    struct Entry {
      std::string collation;
      Node* node;
    };
    std::vector<Entry> entries;
    entries.reserve(count(n));
    for (std::uint32_t k = 0; k < count(n); ++k) entries.push_back({collationKey(keyOf(itemAt(n, k))), itemAt(n, k)});
    quicksort(entries, [&](const Entry& a, const Entry& b) {
      const int c = compareKeys(a.collation, keyOf(a.node), b.collation, keyOf(b.node));
      return descending ? -c : c;
    });
    for (std::size_t k = 0; k < entries.size(); ++k) n->p.list.items[k] = entries[k].node;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool JsonDocument::sortWith(std::string_view path, const Compare& compare) {
  return sortWith(U16View(toU16(path)), compare);
}
bool JsonDocument::sortWith(std::u16string_view path, const Compare& compare) {
  Node* n = resolve(path);
  if (!n || !isContainer(n) || !compare) return false;
  JsonDocument keep(shared(n));
  try {
    // Sort handles to the children, not the container itself: compare may write through the
    // documents it gets. The order is applied only when the container still holds exactly
    // the same children afterwards.
    std::vector<JsonDocument> entries = children(path);
    quicksort(entries, [&](const JsonDocument& a, const JsonDocument& b) { return compare(a, b); });
    if (entries.size() != count(n)) return false;
    for (const JsonDocument& e : entries)
      if (e.root_->parent != n) return false;
    for (std::size_t k = 0; k < entries.size(); ++k) n->p.list.items[k] = entries[k].root_;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace mofa
