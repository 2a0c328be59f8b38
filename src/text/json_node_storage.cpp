// Node storage: freeing and emptying nodes, the child lists of containers, the hash table
// of objects, and deep copies of trees. The operations a parse runs for every value are
// inline in json_document_internal.h; these are the ones it meets once per container or
// never, and those of the editing operations.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "text/json_document_internal.h"

namespace mofa::json_detail {
namespace {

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

void unlinkFromBucket(Node* obj, Node* member) {
  if (!obj->v.buckets) {
    member->nextInBucket = nullptr;
    return;
  }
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

}  // namespace

// ---- Nodes ----------------------------------------------------------------------------------

void freeTree(Node* n) {
  BlockFreer freer;
  // Depth first, in the order a parse made the nodes (and so mostly in the order of their
  // addresses), and a few children ahead fetched while the current one is freed: a large tree
  // is cold, and its walk waits on memory rather than on the work per node. The walk needs no
  // memory of its own, which a deeply nested tree would otherwise ask for on every free: a
  // container being freed keeps in its own keyHash the place to go on from, and the way back
  // up is its parent, both no longer needed by a node about to go.
  constexpr std::uint32_t kAhead = 4;
  Node* cur = n;
  std::uint32_t k = 0;
  while (true) {
    const std::uint32_t e = count(cur);
    Node* const* items = e ? cur->p.list.items : nullptr;
    Node* deeper = nullptr;
    while (k < e) {
      if (k + kAhead < e) __builtin_prefetch(items[k + kAhead]);
      Node* c = items[k++];
      if (!dropReference(c)) {
        // Held by a document elsewhere: it lives on without its container.
        c->parent = nullptr;
        c->nextInBucket = nullptr;
        continue;
      }
      if (count(c) == 0) {
        destroyNode(c, freer);
        continue;
      }
      deeper = c;
      break;
    }
    if (deeper) {
      cur->keyHash = k;
      deeper->parent = cur;
      cur = deeper;
      k = 0;
      continue;
    }
    Node* const up = cur == n ? nullptr : cur->parent;
    destroyNode(cur, freer);
    if (!up) return;
    cur = up;
    k = cur->keyHash;
  }
}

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

void growList(Node* n) {
  NodeList& l = n->p.list;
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
    if (container->v.buckets) {
      Node** link = &container->v.buckets[bucketOf(old->keyHash, container->bucketCount)];
      while (*link && *link != old) link = &(*link)->nextInBucket;
      if (*link) *link = child;
      child->nextInBucket = old->nextInBucket;
    }
  }
  container->p.list.items[pos] = child;
  child->parent = container;
  old->parent = nullptr;
  old->nextInBucket = nullptr;
  release(old);
}

void removeChild(Node* container, Node* child) {
  if (container->kind == JsonKind::Object) unlinkFromBucket(container, child);
  const std::size_t pos = positionIn(container, child);
  if (pos < count(container)) eraseItem(container, pos);
  child->parent = nullptr;
  release(child);
}

// ---- Copies ---------------------------------------------------------------------------------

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

}  // namespace mofa::json_detail
