// The editor's own JSON tree: the translation client's language table, its settings file and
// every answer of the translation service are JsonDocuments.
//
// A JsonDocument is a handle on a tree of reference-counted nodes; it holds one reference to
// its root node, or none when it is empty. Copying a document shares the root. Operations
// that give a document for a node inside another tree (memberAt, nodeAt, children, ...) share
// that node, so writing through either handle changes both. Operations that put another
// document's root into a tree (putMember, append, ...) put a deep copy of it.
//
// Traits the rest of the editor relies on:
//   - object members keep the order in which they were first inserted; that order is the
//     iteration and output order (setting an existing key keeps its place);
//   - numbers keep the exact text they were read from (007, 1.50, 1e5), which is what the
//     writer writes back; a number set through an operation gets its shortest decimal text;
//   - the reader is lenient: single quotes, unquoted keys and empty array values are accepted;
//   - reading a missing path never fails, it gives an empty or zero value;
//   - writing a path creates what is missing and converts what is in the way.
//
// Paths. A path names a node by steps from the root: "." ends a key step, "[" ends a key step
// and starts an index, "]" ends the index (decimal digits; anything else reads as 0). Empty
// key steps are dropped, so a[1]b is a[1].b. A backslash before ".", "[", "]" or "\" puts that
// character into the key; before any other character it stays in the key. The empty path (or
// one without steps) names the root. An index counts from 0: on an array it takes that
// element, on an object the member at that position of the member order.
//   Reading follows the steps and finds nothing when a key is not a member of an object (a key
//   step on any other kind finds nothing) or an index is out of range.
//   Writing follows the steps and creates: a key step on a node that is not an object turns it
//   into an empty object (releasing what it held) and adds a missing member as null; an index
//   step on a node that is not an array turns it into an empty array and appends nulls until
//   the index exists. A negative index cannot be created and makes the write fail. Writing
//   into an empty document first gives it an object root.
//
// Texts. Inside the tree all text is UTF-16. Every operation that takes or gives text exists
// twice: with GBK texts (std::string_view in, Text out) and with UTF-16 texts
// (std::u16string_view in, std::u16string out). GBK here is the editor's GBK extended to
// GB18030, so no character is lost in either direction.
//
// Threads. Only the reference counts are atomic: documents that share nodes may be released
// on different threads, but one tree must be used by one thread at a time.
//
// Memory. A parse or deep copy carves its nodes and texts from 64 KB slabs; a slab is free
// again when its last node goes, and up to 64 MB of free slabs are kept for later parses.
//
// Running out of memory shows as a failed write or parse, never as an exception; only the
// reads that give a text may throw std::bad_alloc while building it, like any string.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace mofa {

// Kind codes of the nodes; Missing is what kindAt() gives for a path that finds nothing.
enum class JsonKind : int {
  Missing = -1,
  Null = 0,
  Float = 1,
  Integer = 2,
  Bool = 3,
  String = 4,
  Array = 5,
  Object = 6,
};

// Error codes of parse(), with the position (UTF-16 units from 0) where each is found.
enum JsonParseCode : int {
  kJsonOk = 0,
  kJsonEmptyText = -2,             // the text is empty
  kJsonValueNodeFailed = -3,       // a value node could not be made (out of memory)
  kJsonBadKey = -4,                // an empty key, or something other than ":" after a quoted key
  kJsonUnclosed = -5,              // the text ends inside a container or a quoted text
  kJsonBadValue = -6,              // a value that is none of the kinds, or a key without a value
  kJsonMisplacedContainer = 252,   // "{" or "[" where no value may stand
  kJsonContainerNodeFailed = 253,  // a container node could not be made (out of memory)
};

struct JsonParseError {
  int code = kJsonOk;
  int position = 0;
};

// A counted reference to one node, for handing a root from one document to another without
// copying (rootNode, attachRoot). Empty when default-constructed.
class JsonNodeRef {
 public:
  JsonNodeRef() = default;
  ~JsonNodeRef();
  JsonNodeRef(const JsonNodeRef&);
  JsonNodeRef& operator=(const JsonNodeRef&);
  JsonNodeRef(JsonNodeRef&&) noexcept;
  JsonNodeRef& operator=(JsonNodeRef&&) noexcept;
  bool empty() const { return node_ == nullptr; }
  bool operator==(const JsonNodeRef& o) const { return node_ == o.node_; }

  struct Node;  // opaque outside the JSON files of src/text (json_document_internal.h)

 private:
  friend class JsonDocument;
  explicit JsonNodeRef(Node* adopted) : node_(adopted) {}
  Node* node_ = nullptr;
};

class JsonDocument {
 public:
  using Node = JsonNodeRef::Node;

  JsonDocument() = default;
  ~JsonDocument();
  JsonDocument(const JsonDocument& other);  // shares the root
  JsonDocument& operator=(const JsonDocument& other);
  JsonDocument(JsonDocument&& other) noexcept;
  JsonDocument& operator=(JsonDocument&& other) noexcept;

  bool empty() const { return root_ == nullptr; }

  // ---- Root handling -------------------------------------------------------------------

  // Gives the document a new empty object root in place of the old one (documents sharing
  // the old root keep it), then parses text into it when parseNow is set. Results as parse().
  bool resetAndParse(std::string_view text, bool parseNow, bool decodeUnicode, JsonParseError* error = nullptr);
  bool resetAndParse(std::u16string_view text, bool parseNow, bool decodeUnicode, JsonParseError* error = nullptr);

  // Releases the root; the document becomes empty.
  void clear();

  // The root node (empty when the document is).
  JsonNodeRef rootNode() const;
  // Makes node the root (one more reference to it; the old root is released). An empty ref
  // empties the document.
  void attachRoot(const JsonNodeRef& node);
  // Removes the root from the container that holds it (when it is a member or element of
  // another tree); the document keeps it. False when it has no container.
  bool detach();

  // ---- Factories: a new document whose root is a new node ---------------------------------

  static JsonDocument newObject();
  static JsonDocument newArray();
  static JsonDocument newNull();
  static JsonDocument newBool(bool value);
  static JsonDocument newString(std::string_view value);
  static JsonDocument newString(std::u16string_view value);
  static JsonDocument newNumber(double value);
  static JsonDocument newInteger(std::int64_t value);

  // ---- Reading and writing text ----------------------------------------------------------

  // Parses text into the root, which is created as an object when the document has none and
  // emptied first. A text whose first non-space character is "{" or "[" fills the root as that
  // container; any other text is read as one value that becomes the root. True on success.
  // On failure the root is left emptied (keeping its kind) and error, when given, receives
  // the code and position. With decodeUnicode, \uXXXX escapes become the unit they name;
  // without it they stay as six characters. The reader:
  //   - skips NUL, tab, LF, CR and space between items;
  //   - reads keys quoted with " or ', or unquoted (their non-space characters), up to ":";
  //   - reads a value up to the next "," or closing bracket outside quotes, leaving out the
  //     control characters and spaces outside quotes; a backslash inside quotes takes the next
  //     character with it;
  //   - skips empty array values and a comma before a closing bracket;
  //   - takes a quoted value as a string (it must end with its opening quote), null, true and
  //     false in lower case, and numbers: a sign, digit or "." first, then digits with at most
  //     one ".", one exponent letter and one more sign, and at least one digit in all; a "."
  //     an exponent or an inner sign makes it floating, else integer;
  //   - keeps the first place and the last value of a key that occurs twice;
  //   - accepts nothing but spaces after the root container closes.
  // Escapes in keys and strings: \\ \/ \" give the character, \b \t \r \f their control
  // character, \n gives CR LF (LF alone after a CR, and at the very start of a key), \uXXXX
  // as above; any other backslash pair stays as it is.
  bool parse(std::string_view text, bool decodeUnicode, JsonParseError* error = nullptr);
  bool parse(std::u16string_view text, bool decodeUnicode, JsonParseError* error = nullptr);

  // The node at path as JSON text; empty when the path finds nothing. Arrays and objects are
  // written without spaces. With escape, strings and keys get \\ \/ \" \b \t \n \r \f escapes
  // and every other character is written as it is. With pretty, each object member stands on a
  // line of its own (CR LF), indented by one tab per enclosing array or object, and "}" is
  // indented as deep as its object; arrays stay on one line. initialRoom is how many bytes to
  // reserve (<= 0 means 1024). A number emptied by emptyAt() is written as 0.
  Text toText(std::string_view path = {}, bool pretty = false, bool escape = true, int initialRoom = 1024) const;
  std::u16string toText(std::u16string_view path, bool pretty = false, bool escape = true,
                        int initialRoom = 1024) const;

  // ---- Reading: never fails --------------------------------------------------------------

  JsonKind kindAt(std::string_view path = {}) const;
  JsonKind kindAt(std::u16string_view path) const;

  // True when path is not empty and every step of it finds a node.
  bool exists(std::string_view path) const;
  bool exists(std::u16string_view path) const;

  // Members of an object or elements of an array at path; 0 for anything else.
  int memberCount(std::string_view path = {}) const;
  int memberCount(std::u16string_view path) const;

  // The value of a string node; empty for every other kind and for a missing path.
  Text getString(std::string_view path) const;
  std::u16string getString(std::u16string_view path) const;

  // The literal text of a number, boolean or null node ("1.50", "true", "null"); empty for
  // other kinds and missing paths.
  Text literalAt(std::string_view path) const;
  std::u16string literalAt(std::u16string_view path) const;

  // A scalar member as text: a string's value, a number's or boolean's literal; empty for
  // null, containers and missing paths.
  Text scalarText(std::string_view path) const;

  // True only for a boolean node holding true.
  bool getBool(std::string_view path) const;
  bool getBool(std::u16string_view path) const;

  // A floating node's value, an integer node's value converted; 0 otherwise.
  double getNumber(std::string_view path) const;
  double getNumber(std::u16string_view path) const;

  // An integer node's value; a floating node's value truncated toward zero and held to the
  // 64-bit range (NaN gives 0); 0 otherwise.
  std::int64_t getInteger(std::string_view path) const;
  std::int64_t getInteger(std::u16string_view path) const;

  // The key under which the node at path is a member of an object; empty otherwise.
  Text keyAt(std::string_view path) const;
  std::u16string keyAt(std::u16string_view path) const;

  // Replaces names with the keys of the object at path in member order and returns their
  // number; for other kinds and missing paths returns 0 and leaves names as it was.
  int memberNames(std::string_view path, TextList& names) const;
  int memberNames(std::u16string_view path, std::vector<std::u16string>& names) const;

  // ---- Sub-documents ---------------------------------------------------------------------

  // Documents sharing: the member key of the object at path; the element (or, on an object,
  // the member) at index of the container at path; the parent of the node at path; each child
  // of the container at path, in order. Empty documents (or no children) when nothing is found.
  JsonDocument memberAt(std::string_view path, std::string_view key) const;
  JsonDocument memberAt(std::u16string_view path, std::u16string_view key) const;
  JsonDocument elementAt(std::string_view path, int index) const;
  JsonDocument elementAt(std::u16string_view path, int index) const;
  JsonDocument parentAt(std::string_view path) const;
  JsonDocument parentAt(std::u16string_view path) const;
  std::vector<JsonDocument> children(std::string_view path = {}) const;
  std::vector<JsonDocument> children(std::u16string_view path) const;

  // A document sharing the node at path, which is created (as null) when missing.
  JsonDocument nodeAt(std::string_view path);
  JsonDocument nodeAt(std::u16string_view path);
  // A document holding a deep copy of the node at path, which is created when missing.
  JsonDocument copyAt(std::string_view path);
  JsonDocument copyAt(std::u16string_view path);

  // ---- Writing: create the path, then overwrite the node there ------------------------------
  // Each returns true on success, false when the path cannot be created (a negative index)
  // or a node cannot be made.

  bool setString(std::string_view path, std::string_view value);
  bool setString(std::u16string_view path, std::u16string_view value);
  bool setNull(std::string_view path);
  bool setNull(std::u16string_view path);
  bool setBool(std::string_view path, bool value);
  bool setBool(std::u16string_view path, bool value);
  bool setNumber(std::string_view path, double value);  // NaN and infinities are written null
  bool setNumber(std::u16string_view path, double value);
  bool setInteger(std::string_view path, std::int64_t value);
  bool setInteger(std::u16string_view path, std::int64_t value);

  // Empties the node at path (created when missing), keeping its kind: an object loses its
  // members, an array its elements, a string its text, a number its value and literal, a
  // boolean becomes false.
  bool emptyAt(std::string_view path);
  bool emptyAt(std::u16string_view path);

  // Put a deep copy of value's root into the container at path (made an object or array as
  // needed). False when value is empty or the position is not one of those below; a write
  // that returns false leaves the document as it was.
  //   putMember: as member key, replacing an existing member in its place.
  //   insertMember: as member key at position (0 to member count) of the member order; an
  //     existing member of that key is taken out first. False for another position.
  //   append: at the end of the array.
  //   insert: before index (0 to element count); false for another index.
  //   putElement: at index, replacing what is there; nulls fill the array up to it. An
  //     index step or putElement index may grow an array to at most 16,777,216 elements.
  bool putMember(std::string_view path, std::string_view key, const JsonDocument& value);
  bool putMember(std::u16string_view path, std::u16string_view key, const JsonDocument& value);
  bool insertMember(std::string_view path, std::string_view key, int position, const JsonDocument& value);
  bool insertMember(std::u16string_view path, std::u16string_view key, int position, const JsonDocument& value);
  bool append(std::string_view path, const JsonDocument& value);
  bool append(std::u16string_view path, const JsonDocument& value);
  bool insert(std::string_view path, int index, const JsonDocument& value);
  bool insert(std::u16string_view path, int index, const JsonDocument& value);
  bool putElement(std::string_view path, int index, const JsonDocument& value);
  bool putElement(std::u16string_view path, int index, const JsonDocument& value);

  // Remove the member key of the object, or the element at index of the array, at path (the
  // path is created when missing, the node made an object or array). True when the container
  // could be reached, whether or not there was something to remove.
  bool removeMember(std::string_view path, std::string_view key);
  bool removeMember(std::u16string_view path, std::u16string_view key);
  bool removeElement(std::string_view path, int index);
  bool removeElement(std::u16string_view path, int index);

  // Deep copies of all members of source's root object into the object at path (same keys
  // replaced in place, new ones added at the end). False when source's root is not an object.
  bool mergeObject(std::string_view path, const JsonDocument& source);
  bool mergeObject(std::u16string_view path, const JsonDocument& source);
  // Deep copies of all elements of source's root array appended to the array at path. False
  // when source's root is not an array.
  bool appendAll(std::string_view path, const JsonDocument& source);
  bool appendAll(std::u16string_view path, const JsonDocument& source);

  // Parses text (as parse() does, into a new document) and merges it into the existing node
  // at path. When both are objects, members on both sides are merged recursively (two objects
  // merge, anything else takes the parsed value in place) and members only in the parsed text
  // are added when addMissing is set. Otherwise the parsed value replaces the node in its place
  // when the node is an object member. False when the text does not parse, the path finds
  // nothing, or the node is not an object member and not both sides are objects.
  bool mergeText(std::string_view path, std::string_view text, bool addMissing, bool decodeUnicode = false);
  bool mergeText(std::u16string_view path, std::u16string_view text, bool addMissing, bool decodeUnicode = false);

  // ---- Ordering --------------------------------------------------------------------------

  // Reorders the members of the object at path by key, ascending or descending. Keys compare
  // as words, the way the desktop sorts names: ASCII letters without regard to case first
  // (then lower case before upper case), Chinese characters in GBK order (which is pinyin order
  // for the common characters), then by code unit. False when the node is not an object.
  bool sortByKey(std::string_view path, bool descending = false);
  bool sortByKey(std::u16string_view path, bool descending = false);

  // Reorders the members of an object or the elements of an array at path with compare, which
  // gets two documents sharing the nodes and returns <0, 0 or >0. Quicksort (median of three):
  // equal entries may change places, and an inconsistent compare gives some order, never a
  // crash. False when the node is not a container.
  using Compare = std::function<int(const JsonDocument&, const JsonDocument&)>;
  bool sortWith(std::string_view path, const Compare& compare);
  bool sortWith(std::u16string_view path, const Compare& compare);

  // Test seam: the next n node creations succeed and the ones after fail, as when memory runs
  // out; a negative n (the default state) never fails. Applies to the calling thread only.
  static void failNodeCreationAfterForTesting(long n);

 private:
  explicit JsonDocument(Node* adopted) : root_(adopted) {}
  Node* resolve(std::u16string_view path) const;
  Node* resolveForWrite(std::u16string_view path);
  template <typename Ch>
  bool parseImpl(const Ch* text, std::size_t size, bool decodeUnicode, JsonParseError* error);
  bool putChild(std::u16string_view path, int mode, std::u16string_view key, int index, const JsonDocument& value);
  bool mergeTextImpl(std::u16string_view path, const JsonDocument& parsed, bool addMissing);

  Node* root_ = nullptr;
};

}  // namespace mofa
