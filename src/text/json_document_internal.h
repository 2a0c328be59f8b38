// What the files of JsonDocument share and no caller sees: the layout of a node, the node
// operations (json_node_storage.cpp) and the entry points of the paths (json_path.cpp), the
// reader (json_reader.cpp), the writer (json_writer.cpp) and the sort (json_sort.cpp), which
// json_document.cpp puts together into the public API.
//
// The operations a parse or a write runs for every value (making a node, setting its text,
// adding it to its container, finding a member) are inline here, so that the compiler can
// fold them into the reader, the writer and the paths that run them; the rest are in
// json_node_storage.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "text/json_document.h"
#include "text/json_slab_arena.h"

namespace mofa::json_detail {

using U16 = std::u16string;
using U16View = std::u16string_view;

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

}  // namespace mofa::json_detail

namespace mofa {

// One node of a tree: 72 bytes, since an answer of a few megabytes has hundreds of thousands.
struct JsonNodeRef::Node {
  std::atomic<std::int32_t> refs{1};
  JsonKind kind = JsonKind::Null;
  std::uint32_t keyHash = 0;
  std::uint32_t bucketCount = 0;  // objects: size of the hash table (0 while it has none)
  Node* parent = nullptr;         // the container holding this node, if any
  Node* nextInBucket = nullptr;   // chain of the parent object's hash bucket
  json_detail::NodeText key{};    // when a member of an object
  union {
    double f;
    std::int64_t i;
    bool b;
    Node** buckets;  // objects: the hash table (made when the members outgrow a plain scan)
  } v{};
  union {
    json_detail::NodeText text;  // strings: the value; numbers: the literal
    json_detail::NodeList list;  // arrays and objects
  } p{};
};

}  // namespace mofa

namespace mofa::json_detail {

using Node = JsonNodeRef::Node;

// ---- Nodes ----------------------------------------------------------------------------------

// See JsonDocument::failNodeCreationAfterForTesting.
inline thread_local long gFailNodeCreationAfter = -1;

inline bool isContainer(const Node* n) { return n->kind == JsonKind::Array || n->kind == JsonKind::Object; }
inline bool hasText(const Node* n) {
  return n->kind == JsonKind::String || n->kind == JsonKind::Float || n->kind == JsonKind::Integer;
}

inline void freeText(NodeText& t) {
  if (t.size > NodeText::kInline) freeBlock(t.heap());
  t.size = 0;
}

// Replaces t with v, which may be a view of t itself. Throws std::bad_alloc, leaving t as it was.
inline void assignText(NodeText& t, U16View v) {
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

inline U16View keyOf(const Node* n) { return n->key.view(); }
inline U16View textOf(const Node* n) { return hasText(n) ? n->p.text.view() : U16View(); }

inline std::uint32_t count(const Node* n) { return isContainer(n) ? n->p.list.size : 0; }
inline Node* itemAt(const Node* n, std::size_t k) { return n->p.list.items[k]; }

// The child at index of a container; null when index is out of range (or n has no children).
inline Node* childAtIndex(const Node* n, long index) {
  if (index < 0 || static_cast<std::size_t>(index) >= count(n)) return nullptr;
  return itemAt(n, static_cast<std::size_t>(index));
}

// A new node of the kind, holding one reference, without value, key or parent; null when
// memory runs out.
inline Node* newNode(JsonKind kind) {
  if (gFailNodeCreationAfter == 0) return nullptr;
  if (gFailNodeCreationAfter > 0) --gFailNodeCreationAfter;
  void* block = allocBlock(sizeof(Node));
  if (!block) return nullptr;
  Node* n = new (block) Node;
  n->kind = kind;
  return n;
}

inline void retain(Node* n) {
  if (n) n->refs.fetch_add(1, std::memory_order_relaxed);
}

// Drops one reference to n, true when it was the last one. The count may be read first:
// whoever holds the last reference is the only one who could add another, so a count of 1
// stays 1 and the atomic update can be skipped.
inline bool dropReference(Node* n) {
  return n->refs.load(std::memory_order_acquire) == 1 || n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// Frees a node whose last reference went, with its subtree; children still referenced
// elsewhere (by a document) lose their parent and live on. Iterative, so a tree of any depth
// is freed without deep recursion.
void freeTree(Node* n);

// Drops one reference; the last one frees the node's subtree (see freeTree).
inline void release(Node* n) {
  if (n && dropReference(n)) freeTree(n);
}

// Takes all children out of a container (which becomes empty), handing its references to
// them to the caller.
std::vector<Node*> takeChildren(Node* n);

// Releases what the node holds, keeping its kind (and its place in its parent).
void emptyNode(Node* n);

// Empties the node and gives it another kind.
void setKind(Node* n, JsonKind kind);

// ---- Child lists ----------------------------------------------------------------------------

// Grows the full child list of n: 8 places at first, then twice the capacity plus one.
// Throws std::bad_alloc, leaving the list as it was.
void growList(Node* n);

// Room for one more child. Throws std::bad_alloc.
inline void reserveOneMore(Node* n) {
  if (n->p.list.size < n->p.list.capacity) return;
  growList(n);
}

// Puts child at pos (0 to count) of the list, without setting its parent. Throws std::bad_alloc.
void insertItem(Node* n, std::size_t pos, Node* child);
// Takes the child at pos out of the list, leaving its reference and parent alone.
void eraseItem(Node* n, std::size_t pos);

// ---- Object table ---------------------------------------------------------------------------

// The hash of a key: over the bytes of its UTF-16LE form, last byte first, hash * 31 + byte.
inline std::uint32_t keyHash(U16View key) {
  std::uint32_t h = 0;
  for (std::size_t k = key.size(); k-- > 0;) {
    h = h * 31 + static_cast<std::uint32_t>(key[k] >> 8);
    h = h * 31 + static_cast<std::uint32_t>(key[k] & 0xFF);
  }
  return h;
}

// Most objects of an answer have a handful of members: up to kScannedMembers they are found
// by comparing hashes in member order, and only a larger object gets a table, which a parse
// would otherwise allocate, fill and free for every small object.
constexpr std::uint32_t kScannedMembers = 8;
constexpr std::uint32_t kInitialBuckets = 23;

inline std::uint32_t growthThreshold(std::uint32_t buckets) { return static_cast<std::uint32_t>(buckets * 0.75); }

inline std::uint32_t bucketOf(std::uint32_t hash, std::uint32_t buckets) { return (hash & 0x7FFFFFFFu) % buckets; }

// The member key (whose hash is given) of obj; null when obj is not an object or has none.
inline Node* findMember(const Node* obj, U16View key, std::uint32_t hash) {
  if (obj->kind != JsonKind::Object) return nullptr;
  if (!obj->v.buckets) {
    for (std::uint32_t k = 0; k < obj->p.list.size; ++k) {
      Node* m = obj->p.list.items[k];
      if (m->keyHash == hash && keyOf(m) == key) return m;
    }
    return nullptr;
  }
  for (Node* m = obj->v.buckets[bucketOf(hash, obj->bucketCount)]; m; m = m->nextInBucket)
    if (m->keyHash == hash && keyOf(m) == key) return m;
  return nullptr;
}

inline Node* findMember(const Node* obj, U16View key) { return findMember(obj, key, keyHash(key)); }

// Rebuilds the hash table of obj with the number of buckets. Throws std::bad_alloc, leaving
// the table as it was.
void rehash(Node* obj, std::uint32_t buckets);

// Adds child (whose key and keyHash are set, and which is not a member yet) at the end of
// the member order, taking over the caller's reference. Throws std::bad_alloc, leaving the
// object as it was.
inline void addMember(Node* obj, Node* child) {
  if (obj->v.buckets) {
    if (obj->p.list.size >= growthThreshold(obj->bucketCount)) rehash(obj, obj->bucketCount * 2 + 1);
  } else if (obj->p.list.size >= kScannedMembers) {
    rehash(obj, kInitialBuckets);
  }
  reserveOneMore(obj);
  obj->p.list.items[obj->p.list.size++] = child;
  if (obj->v.buckets) {
    Node*& head = obj->v.buckets[bucketOf(child->keyHash, obj->bucketCount)];
    child->nextInBucket = head;
    head = child;
  }
  child->parent = obj;
}

// Puts child in old's place in the container (member order and hash chain alike) and
// releases the container's reference to old. Takes over the caller's reference to child.
// Throws std::bad_alloc (child released, the container as it was).
void replaceChild(Node* container, Node* old, Node* child);

// Takes child out of its container and releases the container's reference to it.
void removeChild(Node* container, Node* child);

// Sets a member: replaces an existing one in its place, or adds child at the end. Takes over
// the caller's reference to child either way (releasing it when memory runs out).
inline void putMemberNode(Node* obj, U16View key, Node* child) {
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
inline void appendElement(Node* arr, Node* child) {
  try {
    reserveOneMore(arr);
  } catch (const std::bad_alloc&) {
    release(child);
    throw;
  }
  arr->p.list.items[arr->p.list.size++] = child;
  child->parent = arr;
}

// ---- Copies ---------------------------------------------------------------------------------

// A new tree equal to src's (without src's key); null when memory runs out. Iterative.
Node* deepCopy(const Node* src);

// ---- Paths (json_path.cpp) ------------------------------------------------------------------

// The node path names below root (see the header of JsonDocument); null when a step finds
// nothing or root is null.
Node* findPath(Node* root, U16View path);

// The node path names below root, creating what is missing and converting what is in the
// way (root itself is made an object when null). Null when the path has a negative index or
// one that would grow an array beyond kMaxGrownIndex, both checked before anything changes,
// or when memory runs out.
Node* makePath(Node*& root, U16View path);

// The highest index a write may create by growing an array with null elements. An index
// beyond it (a mistyped a[100000000]) would fill memory with nulls before failing, so such a
// write fails before it changes anything.
inline constexpr long kMaxGrownIndex = (1L << 24) - 1;

// What a write at path would find there, worked out without changing the tree: the number
// of children of the container of kind it would write into (0 when the path is missing or
// the node there is of another kind, as the write would create or empty it), or -1 when
// making the path would fail (a negative index, or one beyond kMaxGrownIndex).
long writableCount(const Node* root, U16View path, JsonKind kind);

// ---- Reader (json_reader.cpp) ---------------------------------------------------------------

// Empties root and reads text into it, as JsonDocument::parse describes. On failure root is
// left emptied and error, when given, receives the code and the position in UTF-16 units.
bool readJson(Node* root, const char* text, std::size_t size, bool decodeUnicode, JsonParseError* error);
bool readJson(Node* root, const char16_t* text, std::size_t size, bool decodeUnicode, JsonParseError* error);

// ---- Writer (json_writer.cpp) ---------------------------------------------------------------

// Appends root as JSON text, as JsonDocument::toText describes: in GBK or in UTF-16. Throws
// std::bad_alloc when out grows beyond what memory allows.
void writeJson(std::string& out, const Node* root, bool pretty, bool escape);
void writeJson(U16& out, const Node* root, bool pretty, bool escape);

// ---- Sort (json_sort.cpp) -------------------------------------------------------------------

// Reorders the members of an object by key (see JsonDocument::sortByKey). False, the order
// unchanged, when memory runs out.
bool sortMembersByKey(Node* obj, bool descending);

// Reorders the documents with compare (see JsonDocument::sortWith). Throws std::bad_alloc
// and whatever compare throws.
void sortDocuments(std::vector<JsonDocument>& entries, const JsonDocument::Compare& compare);

}  // namespace mofa::json_detail
