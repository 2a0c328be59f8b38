// The public API of JsonDocument: documents as handles on shared nodes, and each reading,
// writing and editing operation in its GBK and its UTF-16 form. The machinery behind them is
// in the files named in json_document_internal.h.
#include "text/json_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/encoding.h"
#include "text/json_document_internal.h"

namespace mofa {

// The node operations and machinery the API is built from (json_document_internal.h).
using json_detail::appendElement;
using json_detail::assignText;
using json_detail::childAtIndex;
using json_detail::count;
using json_detail::deepCopy;
using json_detail::emptyNode;
using json_detail::findMember;
using json_detail::findPath;
using json_detail::gFailNodeCreationAfter;
using json_detail::insertItem;
using json_detail::isContainer;
using json_detail::itemAt;
using json_detail::keyOf;
using json_detail::kMaxGrownIndex;
using json_detail::makePath;
using json_detail::newNode;
using json_detail::putMemberNode;
using json_detail::readJson;
using json_detail::release;
using json_detail::removeChild;
using json_detail::replaceChild;
using json_detail::retain;
using json_detail::setKind;
using json_detail::sortDocuments;
using json_detail::sortMembersByKey;
using json_detail::takeChildren;
using json_detail::textOf;
using json_detail::U16;
using json_detail::U16View;
using json_detail::writableCount;
using json_detail::writeJson;

namespace {

// ---- Numbers and texts ------------------------------------------------------------------

U16 asciiToU16(std::string_view s) { return U16(s.begin(), s.end()); }

// std::to_chars with no format or precision gives the shortest text that reads back as the same
// double, for example 0.1 gives "0.1" and 1e21 gives "1e+21". Its output is ASCII, so each char is
// widened to one UTF-16 unit. Callers pass only finite values.
U16 shortestText(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return asciiToU16(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// 32 bytes hold the longest int64 text, "-9223372036854775808", which is 20 characters.
U16 integerText(std::int64_t value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return asciiToU16(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

U16 toU16(std::string_view gbk) { return gbkToU16(gbk); }

// appendU16AsGbk runs here with keepLoneSurrogates left false, so a lone surrogate unit in u comes
// out as "?". Every GBK getter below goes through this.
Text toGbk(U16View u) {
  Text out;
  appendU16AsGbk(out, u);
  return out;
}

}  // namespace

// ---- JsonNodeRef --------------------------------------------------------------------------

JsonNodeRef::~JsonNodeRef() { release(node_); }
// The copy shares the same node, and retain adds the reference this handle gives up in its
// destructor.
JsonNodeRef::JsonNodeRef(const JsonNodeRef& o) : node_(o.node_) { retain(node_); }
// Retain comes before release so that assigning a handle to the same node never lets the count
// drop to zero in between.
JsonNodeRef& JsonNodeRef::operator=(const JsonNodeRef& o) {
  if (this != &o) {
    retain(o.node_);
    release(node_);
    node_ = o.node_;
  }
  return *this;
}
// The source is left null, so its destructor releases nothing and the one reference moves over.
JsonNodeRef::JsonNodeRef(JsonNodeRef&& o) noexcept : node_(std::exchange(o.node_, nullptr)) {}
// Our old node is released before the source's node is taken; the source ends null.
JsonNodeRef& JsonNodeRef::operator=(JsonNodeRef&& o) noexcept {
  if (this != &o) {
    release(node_);
    node_ = std::exchange(o.node_, nullptr);
  }
  return *this;
}

// ---- JsonDocument: lifetime and root --------------------------------------------------------

JsonDocument::~JsonDocument() { release(root_); }
// Copies share the root: a write through either document is seen through the other.
JsonDocument::JsonDocument(const JsonDocument& o) : root_(o.root_) { retain(root_); }
// As for JsonNodeRef, the retain comes first so that two documents holding one root can be
// assigned without freeing it.
JsonDocument& JsonDocument::operator=(const JsonDocument& o) {
  if (this != &o) {
    retain(o.root_);
    release(root_);
    root_ = o.root_;
  }
  return *this;
}
// The moved-from document is left with no root. The read methods then report Missing or empty
// values, and parseImpl gives it a new root.
JsonDocument::JsonDocument(JsonDocument&& o) noexcept : root_(std::exchange(o.root_, nullptr)) {}
JsonDocument& JsonDocument::operator=(JsonDocument&& o) noexcept {
  if (this != &o) {
    release(root_);
    root_ = std::exchange(o.root_, nullptr);
  }
  return *this;
}

// gFailNodeCreationAfter is one value for the whole program, so setting it reaches every document,
// not just this one.
void JsonDocument::failNodeCreationAfterForTesting(long n) { gFailNodeCreationAfter = n; }

// root_ is nulled before release runs, so the document holds no pointer to a node that may already
// be freed.
void JsonDocument::clear() { release(std::exchange(root_, nullptr)); }

// The retain is the reference the returned handle owns and gives back in its destructor.
JsonNodeRef JsonDocument::rootNode() const {
  retain(root_);
  return JsonNodeRef(root_);
}

// node is retained before root_ is released, so attaching the node that is already the root keeps
// it alive.
void JsonDocument::attachRoot(const JsonNodeRef& node) {
  retain(node.node_);
  release(root_);
  root_ = node.node_;
}

// Only a root that has a parent is detached: a document got from memberAt, elementAt, nodeAt and
// the like shares a node inside another tree. An empty document or a top-level root gives false.
bool JsonDocument::detach() {
  if (!root_ || !root_->parent) return false;
  removeChild(root_->parent, root_);  // drops the container's reference; ours remains
  return true;
}

// Any earlier tree is dropped, and the document always gets a fresh empty object root. With
// parseNow false that empty object is the result and error is cleared. Otherwise parse fills the
// root in place.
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

// This is the UTF-16 twin of the function above, with the same steps.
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

// When newNode gives null, the document returned has no root. Callers can see this as a failed
// allocation.
JsonDocument JsonDocument::newObject() { return JsonDocument(newNode(JsonKind::Object)); }
JsonDocument JsonDocument::newArray() { return JsonDocument(newNode(JsonKind::Array)); }
JsonDocument JsonDocument::newNull() { return JsonDocument(newNode(JsonKind::Null)); }

// The flag is set only on a node that was actually made.
JsonDocument JsonDocument::newBool(bool value) {
  Node* n = newNode(JsonKind::Bool);
  if (n) n->v.b = value;
  return JsonDocument(n);
}

// The UTF-16 temporary made by toU16 lives until the end of the full expression, so the view
// passed on stays valid for the whole call.
JsonDocument JsonDocument::newString(std::string_view value) { return newString(U16View(toU16(value))); }

JsonDocument JsonDocument::newString(std::u16string_view value) {
  JsonDocument d(newNode(JsonKind::String));
  // If setString fails, the new node is dropped, so the caller gets an empty document rather than
  // a half-set one.
  if (d.root_ && !d.setString(u"", value)) d.clear();
  return d;
}

JsonDocument JsonDocument::newNumber(double value) {
  // The node starts as Null so that setNumber, which leaves a NaN or infinity as null, has nothing
  // else to change for such values.
  JsonDocument d(newNode(JsonKind::Null));
  if (d.root_) d.setNumber(u"", value);
  return d;
}

JsonDocument JsonDocument::newInteger(std::int64_t value) {
  // setInteger sets the kind, the value and the text.
  JsonDocument d(newNode(JsonKind::Null));
  if (d.root_) d.setInteger(u"", value);
  return d;
}

// ---- Parsing and writing ------------------------------------------------------------------

template <typename Ch>
bool JsonDocument::parseImpl(const Ch* text, std::size_t size, bool decodeUnicode, JsonParseError* error) {
  // A default-made, cleared or moved-from document gets an object root before reading. readJson
  // then fills that root in place.
  if (!root_) root_ = newNode(JsonKind::Object);
  if (!root_) {
    if (error) *error = {kJsonContainerNodeFailed, 0};
    return false;
  }
  return readJson(root_, text, size, decodeUnicode, error);
}

bool JsonDocument::parse(std::string_view text, bool decodeUnicode, JsonParseError* error) {
  return parseImpl(text.data(), text.size(), decodeUnicode, error);
}

bool JsonDocument::parse(std::u16string_view text, bool decodeUnicode, JsonParseError* error) {
  return parseImpl(text.data(), text.size(), decodeUnicode, error);
}

// The result is empty both when the path does not resolve and when memory runs out while writing.
// A zero or negative initialRoom reserves 1024 bytes.
Text JsonDocument::toText(std::string_view path, bool pretty, bool escape, int initialRoom) const {
  const Node* n = resolve(toU16(path));
  if (!n) return {};
  Text out;
  try {
    out.reserve(initialRoom > 0 ? static_cast<std::size_t>(initialRoom) : 1024);
    writeJson(out, n, pretty, escape);
  } catch (const std::bad_alloc&) {
    return {};
  }
  return out;
}

// This is the UTF-16 twin of the function above, with the same empty results on a missing path or
// a failed allocation.
std::u16string JsonDocument::toText(std::u16string_view path, bool pretty, bool escape, int initialRoom) const {
  const Node* n = resolve(path);
  if (!n) return {};
  U16 out;
  try {
    out.reserve(initialRoom > 0 ? static_cast<std::size_t>(initialRoom) : 1024);
    writeJson(out, n, pretty, escape);
  } catch (const std::bad_alloc&) {
    return {};
  }
  return out;
}

// ---- Paths --------------------------------------------------------------------------------

JsonDocument::Node* JsonDocument::resolve(std::u16string_view path) const { return findPath(root_, path); }

// Unlike resolve, this goes through makePath. Every setter below treats a null result as failure
// and returns false.
JsonDocument::Node* JsonDocument::resolveForWrite(std::u16string_view path) { return makePath(root_, path); }

// ---- Reading ------------------------------------------------------------------------------

JsonKind JsonDocument::kindAt(std::string_view path) const { return kindAt(U16View(toU16(path))); }
// A path that does not resolve reports JsonKind::Missing.
JsonKind JsonDocument::kindAt(std::u16string_view path) const {
  const Node* n = resolve(path);
  return n ? n->kind : JsonKind::Missing;
}

// An empty path always gives false, whatever resolve would find for it.
bool JsonDocument::exists(std::string_view path) const { return !path.empty() && resolve(toU16(path)); }
bool JsonDocument::exists(std::u16string_view path) const { return !path.empty() && resolve(path); }

int JsonDocument::memberCount(std::string_view path) const { return memberCount(U16View(toU16(path))); }
// Missing nodes give 0, and the unsigned count is narrowed to int.
int JsonDocument::memberCount(std::u16string_view path) const {
  const Node* n = resolve(path);
  return n ? static_cast<int>(count(n)) : 0;
}

Text JsonDocument::getString(std::string_view path) const { return toGbk(getString(U16View(toU16(path)))); }
// Only String nodes give their text. A missing node or one of any other kind gives the same empty
// result as an empty string value.
std::u16string JsonDocument::getString(std::u16string_view path) const {
  const Node* n = resolve(path);
  return n && n->kind == JsonKind::String ? U16(textOf(n)) : U16();
}

// Null and container nodes give empty text, while literalAt would give "null" for Null. For
// example, Integer 42 gives "42". Each case converts and resolves the path a second time inside
// getString or literalAt.
Text JsonDocument::scalarText(std::string_view path) const {
  switch (kindAt(path)) {
    case JsonKind::String:
      return getString(path);
    case JsonKind::Integer:
    case JsonKind::Float:
    case JsonKind::Bool:
      return literalAt(path);
    default:
      return {};
  }
}

Text JsonDocument::literalAt(std::string_view path) const { return toGbk(literalAt(U16View(toU16(path)))); }
// Numbers give their stored text: the text parsed from the file, or the text setNumber and
// setInteger write. Strings and containers give empty.
std::u16string JsonDocument::literalAt(std::u16string_view path) const {
  const Node* n = resolve(path);
  if (!n) return {};
  switch (n->kind) {
    case JsonKind::Null:
      return u"null";
    case JsonKind::Bool:
      return n->v.b ? u"true" : u"false";
    case JsonKind::Float:
    case JsonKind::Integer:
      return U16(textOf(n));
    default:
      return {};
  }
}

bool JsonDocument::getBool(std::string_view path) const { return getBool(U16View(toU16(path))); }
// Only a Bool node that holds true gives true. Numbers and strings are not converted.
bool JsonDocument::getBool(std::u16string_view path) const {
  const Node* n = resolve(path);
  return n && n->kind == JsonKind::Bool && n->v.b;
}

double JsonDocument::getNumber(std::string_view path) const { return getNumber(U16View(toU16(path))); }
// An Integer node is widened to double, which can round values past 2^53. Non-number nodes give 0.
double JsonDocument::getNumber(std::u16string_view path) const {
  const Node* n = resolve(path);
  if (!n) return 0;
  if (n->kind == JsonKind::Float) return n->v.f;
  if (n->kind == JsonKind::Integer) return static_cast<double>(n->v.i);
  return 0;
}

std::int64_t JsonDocument::getInteger(std::string_view path) const { return getInteger(U16View(toU16(path))); }
// A Float node is truncated toward zero and clamped to the int64 range. For example, -2.7 gives
// -2, 1e19 gives the int64 maximum, and NaN gives 0.
std::int64_t JsonDocument::getInteger(std::u16string_view path) const {
  const Node* n = resolve(path);
  if (!n) return 0;
  if (n->kind == JsonKind::Integer) return n->v.i;
  if (n->kind != JsonKind::Float) return 0;
  const double f = n->v.f;
  if (std::isnan(f)) return 0;
  // 9223372036854775808.0 is 2^63, the first double past the int64 maximum, so anything from it
  // upward clamps to the maximum.
  if (f >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  // -2^63 itself fails this test and converts exactly to the minimum. Only values below it are
  // clamped.
  if (f < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

Text JsonDocument::keyAt(std::string_view path) const { return toGbk(keyAt(U16View(toU16(path)))); }
// A key exists only for a member of an object. The root and array elements give empty.
std::u16string JsonDocument::keyAt(std::u16string_view path) const {
  const Node* n = resolve(path);
  return n && n->parent && n->parent->kind == JsonKind::Object ? U16(keyOf(n)) : U16();
}

// names is cleared only when the path holds an object. Any other result returns 0 and leaves names
// as they were. An empty object also returns 0, but with names cleared.
int JsonDocument::memberNames(std::string_view path, TextList& names) const {
  const Node* n = resolve(toU16(path));
  if (!n || n->kind != JsonKind::Object) return 0;
  names.clear();
  for (std::uint32_t k = 0; k < count(n); ++k) names.push_back(toGbk(keyOf(itemAt(n, k))));
  return static_cast<int>(names.size());
}

// This is the UTF-16 twin, with the same rule about when names is cleared.
int JsonDocument::memberNames(std::u16string_view path, std::vector<std::u16string>& names) const {
  const Node* n = resolve(path);
  if (!n || n->kind != JsonKind::Object) return 0;
  names.clear();
  for (std::uint32_t k = 0; k < count(n); ++k) names.emplace_back(keyOf(itemAt(n, k)));
  return static_cast<int>(names.size());
}

// ---- Sub-documents ------------------------------------------------------------------------

namespace {
// This adds the reference that the JsonDocument built from the pointer owns. The node stays shared
// with the tree it sits in.
JsonDocument::Node* shared(JsonDocument::Node* n) {
  retain(n);
  return n;
}
}  // namespace

JsonDocument JsonDocument::memberAt(std::string_view path, std::string_view key) const {
  return memberAt(U16View(toU16(path)), U16View(toU16(key)));
}
// The document returned shares the member's node, so a write through it changes this tree.
JsonDocument JsonDocument::memberAt(std::u16string_view path, std::u16string_view key) const {
  const Node* n = resolve(path);
  return JsonDocument(n ? shared(findMember(n, key)) : nullptr);
}

JsonDocument JsonDocument::elementAt(std::string_view path, int index) const {
  return elementAt(U16View(toU16(path)), index);
}
// The element is shared, not copied, just as with memberAt.
JsonDocument JsonDocument::elementAt(std::u16string_view path, int index) const {
  const Node* n = resolve(path);
  return JsonDocument(n ? shared(childAtIndex(n, index)) : nullptr);
}

JsonDocument JsonDocument::parentAt(std::string_view path) const { return parentAt(U16View(toU16(path))); }
// A root node gives an empty document, since it has no parent.
JsonDocument JsonDocument::parentAt(std::u16string_view path) const {
  const Node* n = resolve(path);
  return JsonDocument(n ? shared(n->parent) : nullptr);
}

std::vector<JsonDocument> JsonDocument::children(std::string_view path) const { return children(U16View(toU16(path))); }
// The result has one shared handle for each child, in the container's order. A missing path gives
// an empty vector.
std::vector<JsonDocument> JsonDocument::children(std::u16string_view path) const {
  std::vector<JsonDocument> out;
  const Node* n = resolve(path);
  if (!n) return out;
  out.reserve(count(n));
  for (std::uint32_t k = 0; k < count(n); ++k) out.push_back(JsonDocument(shared(itemAt(n, k))));
  return out;
}

JsonDocument JsonDocument::nodeAt(std::string_view path) { return nodeAt(U16View(toU16(path))); }
// This goes through resolveForWrite, not resolve, which is why it is not const. The node is
// shared, not copied.
JsonDocument JsonDocument::nodeAt(std::u16string_view path) { return JsonDocument(shared(resolveForWrite(path))); }

JsonDocument JsonDocument::copyAt(std::string_view path) { return copyAt(U16View(toU16(path))); }
// deepCopy gives a tree of its own, so later writes to either side do not reach the other.
JsonDocument JsonDocument::copyAt(std::u16string_view path) {
  const Node* n = resolveForWrite(path);
  return JsonDocument(n ? deepCopy(n) : nullptr);
}

// ---- Writing ------------------------------------------------------------------------------

bool JsonDocument::setString(std::string_view path, std::string_view value) {
  return setString(U16View(toU16(path)), U16View(toU16(value)));
}
// The try covers the copy of value as well as assignText. setKind runs before the text is
// assigned, so a node of any kind ends up a String.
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
// The kind is set before the flag so that the payload lands in a node that is already a Bool.
bool JsonDocument::setBool(std::u16string_view path, bool value) {
  Node* n = resolveForWrite(path);
  if (!n) return false;
  setKind(n, JsonKind::Bool);
  n->v.b = value;
  return true;
}

bool JsonDocument::setNumber(std::string_view path, double value) { return setNumber(U16View(toU16(path)), value); }
// A Float keeps both the double, read by getNumber, and its shortest text, read by literalAt. For
// example, 0.1 stores v.f = 0.1 and the text "0.1".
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
// For example, -5 stores v.i = -5 and the text "-5". getNumber and literalAt read the two parts
// separately.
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
// These are the five ways putChild places a value. The first two write into an object by key, and
// the other three write into an array.
enum PutMode { kPutMember, kInsertMember, kAppend, kInsert, kPutElement };
}  // namespace

// The order of steps is: check the position, deep-copy the value, make the path, convert the
// target's kind, then place the copy. The copy is released on every failure before it reaches the
// tree.
bool JsonDocument::putChild(std::u16string_view path, int mode, std::u16string_view key, int index,
                            const JsonDocument& value) {
  if (!value.root_) return false;
  const bool toObject = mode == kPutMember || mode == kInsertMember;
  const JsonKind kind = toObject ? JsonKind::Object : JsonKind::Array;
  // A write that fails changes nothing: the position is checked against the container as
  // the write would find it (a missing node or one of another kind counts as empty) before
  // the path is made or the node converted.
  try {
    // A negative result means the path cannot be written. Otherwise it is the count the container
    // would have when the write reaches it.
    const long have = writableCount(root_, path, kind);
    if (have < 0) return false;
    // Insert positions run from 0 to have, inclusive. With have = 3, index 3 means the end.
    if ((mode == kInsertMember || mode == kInsert) && (index < 0 || index > have)) return false;
    // Writing past the end is allowed only up to kMaxGrownIndex, since every gap is filled with a
    // null element.
    if (mode == kPutElement && (index < 0 || (index >= have && index > kMaxGrownIndex))) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Copy first: value may be this document, or a node inside the container written to.
  Node* copy = deepCopy(value.root_);
  if (!copy) return false;
  try {
    Node* target = resolveForWrite(path);
    if (!target) {
      release(copy);
      return false;
    }
    // A target of another kind is converted to the container kind the mode needs.
    if (target->kind != kind) setKind(target, kind);
    switch (mode) {
      case kPutMember:
        putMemberNode(target, key, copy);  // from here on copy belongs to the tree
        return true;
      case kInsertMember: {
        // The position counts the members as they are; when the key is among them and
        // goes to the end, the end is one place nearer once it is taken out.
        if (Node* old = findMember(target, key)) removeChild(target, old);
        // For example, with members a,b,c, inserting x at 1 appends x to get a,b,c,x, and the
        // rotate below gives a,x,b,c. Inserting b at 3 takes b out (leaving a,c), clamps the index
        // to 2 and appends b, so the rotate has nothing to move.
        index = std::min<int>(index, static_cast<int>(count(target)));
        putMemberNode(target, key, copy);
        // It went last; move it to its place in the member order.
        Node** items = target->p.list.items;
        // This moves the last item, the one just put, to position index and shifts the items from
        // index onward one place later.
        std::rotate(items + index, items + count(target) - 1, items + count(target));
        return true;
      }
      case kAppend:
        appendElement(target, copy);
        return true;
      case kInsert: {
        // The position is checked again, against the count the resolved container really has.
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
        // The parent link is set only after the insert has succeeded.
        copy->parent = target;
        return true;
      }
      case kPutElement: {
        if (index < 0) {
          release(copy);
          return false;
        }
        // For example, with 2 elements and index 5, nulls are appended at 2, 3 and 4, and the copy
        // then goes in at 5.
        while (count(target) < static_cast<std::size_t>(index)) {
          Node* filler = newNode(JsonKind::Null);
          if (!filler) {
            release(copy);
            return false;
          }
          appendElement(target, filler);
        }
        // An index equal to the count appends. A smaller index replaces the element already there.
        if (static_cast<std::size_t>(index) == count(target))
          appendElement(target, copy);
        else
          replaceChild(target, itemAt(target, static_cast<std::size_t>(index)), copy);
        return true;
      }
    }
    // Only an unknown mode gets here.
    release(copy);
    return false;
  } catch (const std::bad_alloc&) {
    // Every step that throws has already released copy or handed it to the tree.
    return false;
  }
}

bool JsonDocument::putMember(std::string_view path, std::string_view key, const JsonDocument& value) {
  // key and index are ignored in the modes that do not use them. The toU16 temporaries live until
  // putChild returns.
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
// A node of another kind is made an object first. The result is true whether or not the key was
// there.
bool JsonDocument::removeMember(std::u16string_view path, std::u16string_view key) {
  Node* n = resolveForWrite(path);
  if (!n) return false;
  if (n->kind != JsonKind::Object) setKind(n, JsonKind::Object);
  if (Node* m = findMember(n, key)) removeChild(n, m);
  return true;
}

bool JsonDocument::removeElement(std::string_view path, int index) {
  return removeElement(U16View(toU16(path)), index);
}
// A node of another kind is made an array first. The result is true even when the index names no
// element.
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
// Each member of the source is put into the target with putMemberNode under its own key. The
// copy's root, emptied by takeChildren, is freed when copy goes out of scope.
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
      // The slot is nulled before the member is handed over, so the catch releases only members
      // that the target does not own yet.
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
// The elements are taken from a private copy and appended in order. Nulling each slot before the
// append leaves the catch only the elements not yet handed over.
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

// The text is parsed into a separate document, so a parse error returns false before this document
// is touched.
bool JsonDocument::mergeText(std::string_view path, std::string_view text, bool addMissing, bool decodeUnicode) {
  JsonDocument parsed;
  if (!parsed.parse(text, decodeUnicode)) return false;
  return mergeTextImpl(toU16(path), parsed, addMissing);
}

bool JsonDocument::mergeText(std::u16string_view path, std::u16string_view text, bool addMissing, bool decodeUnicode) {
  JsonDocument parsed;
  if (!parsed.parse(text, decodeUnicode)) return false;
  return mergeTextImpl(path, parsed, addMissing);
}

// The path must already exist, because resolve is used and not resolveForWrite. Two objects merge
// member by member: nested object pairs are queued, and other members replace the existing ones,
// or are added only when addMissing is set. For example, merging {"a":{"x":5},"c":4} into
// {"a":{"x":1,"y":2}} changes only a.x unless addMissing is set. Any other pair replaces the
// target only when the target is a member of an object.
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
          // The source member's stored keyHash is passed along with its key.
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
// Only an object at an existing path is sorted; anything else gives false.
bool JsonDocument::sortByKey(std::u16string_view path, bool descending) {
  Node* n = resolve(path);
  if (!n || n->kind != JsonKind::Object) return false;
  return sortMembersByKey(n, descending);
}

bool JsonDocument::sortWith(std::string_view path, const Compare& compare) {
  return sortWith(U16View(toU16(path)), compare);
}
bool JsonDocument::sortWith(std::u16string_view path, const Compare& compare) {
  Node* n = resolve(path);
  if (!n || !isContainer(n) || !compare) return false;
  // keep holds a reference, so n stays alive even if compare takes the container out of the tree.
  JsonDocument keep(shared(n));
  try {
    // Sort handles to the children, not the container itself: compare may write through the
    // documents it gets. The order is applied only when the container still holds exactly
    // the same children afterwards.
    std::vector<JsonDocument> entries = children(path);
    sortDocuments(entries, compare);
    // If compare added or removed children, or moved one elsewhere, the result is false and the
    // container's order is left unchanged.
    if (entries.size() != count(n)) return false;
    for (const JsonDocument& e : entries)
      if (e.root_->parent != n) return false;
    // Only the pointers are put back in the new order. The set of children is unchanged, so the
    // container's references stay as they were, and each handle in entries gives back its own
    // reference when entries is destroyed.
    for (std::size_t k = 0; k < entries.size(); ++k) n->p.list.items[k] = entries[k].root_;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace mofa
