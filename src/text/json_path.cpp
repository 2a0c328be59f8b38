// Paths: how a path text splits into key and index steps, and following those steps through
// a tree to read a node or to create it (see the header of JsonDocument for the syntax).
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "text/json_document_internal.h"

namespace mofa::json_detail {
namespace {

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

}  // namespace

Node* findPath(Node* root, U16View path) {
  Node* n = root;
  if (!n) return nullptr;
  for (const PathStep& s : parsePath(path)) {
    n = s.isIndex ? childAtIndex(n, s.index) : findMember(n, s.key);
    if (!n) return nullptr;
  }
  return n;
}

namespace {

// The node at the end of steps as a write would find it without creating anything (nullptr
// when it would have to be created), or false when some step could not be made: a negative
// index, or an index that would grow an array beyond kMaxGrownIndex.
bool walkForWrite(const Node* root, const std::vector<PathStep>& steps, const Node*& found) {
  const Node* n = root;
  for (const PathStep& s : steps) {
    if (s.isIndex) {
      if (s.index < 0) return false;
      const bool existing = n && n->kind == JsonKind::Array && static_cast<std::size_t>(s.index) < count(n);
      if (!existing && s.index > kMaxGrownIndex) return false;
      n = existing ? itemAt(n, static_cast<std::size_t>(s.index)) : nullptr;
    } else {
      n = n && n->kind == JsonKind::Object ? findMember(n, s.key) : nullptr;
    }
  }
  found = n;
  return true;
}

}  // namespace

long writableCount(const Node* root, U16View path, JsonKind kind) {
  const Node* n = nullptr;
  if (!walkForWrite(root, parsePath(path), n)) return -1;
  return n && n->kind == kind ? static_cast<long>(count(n)) : 0;
}

Node* makePath(Node*& root, U16View path) {
  try {
    const std::vector<PathStep> steps = parsePath(path);
    // A step that can never be made fails before anything on the way changes.
    const Node* found = nullptr;
    if (!walkForWrite(root, steps, found)) return nullptr;
    if (!root) root = newNode(JsonKind::Object);
    Node* n = root;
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

}  // namespace mofa::json_detail
