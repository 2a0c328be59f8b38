// The writer: a tree as JSON text, compact or one member a line, with or without escapes,
// in the editor's GBK or in UTF-16.
#include <string>
#include <string_view>
#include <vector>

#include "text/encoding.h"
#include "text/json_document_internal.h"

namespace mofa::json_detail {
namespace {

// Output in the document's GBK form (std::string) or wide form (U16).
void appendAscii(std::string& out, std::string_view s) { out.append(s); }
void appendAscii(U16& out, std::string_view s) {
  for (const char c : s) out.push_back(static_cast<char16_t>(c));
}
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
        case u'\\':
          esc = "\\\\";
          break;
        case u'/':
          esc = "\\/";
          break;
        case u'"':
          esc = "\\\"";
          break;
        case u'\b':
          esc = "\\b";
          break;
        case u'\t':
          esc = "\\t";
          break;
        case u'\n':
          esc = "\\n";
          break;
        case u'\r':
          esc = "\\r";
          break;
        case u'\f':
          esc = "\\f";
          break;
        default:
          continue;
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
    case JsonKind::Null:
      appendAscii(out, "null");
      break;
    case JsonKind::Bool:
      appendAscii(out, n->v.b ? "true" : "false");
      break;
    case JsonKind::Float:
    case JsonKind::Integer:
      if (n->p.text.size == 0)
        appendAscii(out, "0");  // emptied by emptyAt: still a number for whoever reads it back
      else
        appendText(out, textOf(n));
      break;
    case JsonKind::String:
      appendQuoted(out, textOf(n), escape);
      break;
    default:
      break;
  }
}

template <typename Out>
void writeTabs(Out& out, int level) {
  for (int k = 0; k < level; ++k) out.push_back('\t');
}

// Iterative, so the deepest document a parse can give is written without deep recursion.
// Flattened: every bracket, comma and quote is a push_back onto out, which GCC would otherwise
// leave as a call of its own here; folded in, writing a large answer takes a sixth fewer
// instructions.
template <typename Out>
[[gnu::flatten]] void writeNode(Out& out, const Node* root, bool pretty, bool escape) {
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

}  // namespace

void writeJson(std::string& out, const Node* root, bool pretty, bool escape) { writeNode(out, root, pretty, escape); }

void writeJson(U16& out, const Node* root, bool pretty, bool escape) { writeNode(out, root, pretty, escape); }

}  // namespace mofa::json_detail
