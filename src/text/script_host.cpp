#include "text/script_host.h"

#include <duktape.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "text/encoding.h"

namespace mofa {
namespace {

// Each block the engine allocates carries this header: its size, for the memory cap, and
// links to every other live block, so that a heap the engine gave up on (a fatal error) can
// still be freed block by block without asking the engine.
struct alignas(std::max_align_t) BlockHeader {
  BlockHeader* prev;
  BlockHeader* next;
  std::size_t size;
};

// One call's engine state. Its members are plain data: the fatal-error path leaves the
// engine's frames with longjmp, which must not skip any destructor.
struct Session {
  std::size_t limit = 0;
  std::size_t used = 0;
  BlockHeader list{nullptr, nullptr, 0};  // sentinel of the live blocks
  std::jmp_buf fatal;

  // Inputs in the engine's encoding and the result read back, owned by the caller.
  const std::string* code = nullptr;
  const std::string* functionName = nullptr;
  const std::string* args[3] = {nullptr, nullptr, nullptr};
  std::string* result = nullptr;
  bool haveResult = false;

  void link(BlockHeader* b) {
    b->prev = &list;
    b->next = list.next;
    if (list.next) list.next->prev = b;
    list.next = b;
  }
  static void unlink(BlockHeader* b) {
    b->prev->next = b->next;
    if (b->next) b->next->prev = b->prev;
  }
  void freeAll() {
    for (BlockHeader* b = list.next; b;) {
      BlockHeader* next = b->next;
      std::free(b);
      b = next;
    }
    list.next = nullptr;
    used = 0;
  }
};

void* engineAlloc(void* udata, duk_size_t size) {
  auto* s = static_cast<Session*>(udata);
  if (size == 0) return nullptr;
  if (size > s->limit - s->used) return nullptr;  // the engine collects garbage and retries
  auto* b = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (!b) return nullptr;
  b->size = size;
  s->link(b);
  s->used += size;
  return b + 1;
}

void engineFree(void* udata, void* ptr) {
  if (!ptr) return;
  auto* s = static_cast<Session*>(udata);
  BlockHeader* b = static_cast<BlockHeader*>(ptr) - 1;
  Session::unlink(b);
  s->used -= b->size;
  std::free(b);
}

void* engineRealloc(void* udata, void* ptr, duk_size_t size) {
  if (!ptr) return engineAlloc(udata, size);
  if (size == 0) {
    engineFree(udata, ptr);
    return nullptr;
  }
  auto* s = static_cast<Session*>(udata);
  BlockHeader* b = static_cast<BlockHeader*>(ptr) - 1;
  const std::size_t old = b->size;
  if (size > old && size - old > s->limit - s->used) return nullptr;
  Session::unlink(b);
  auto* nb = static_cast<BlockHeader*>(std::realloc(b, sizeof(BlockHeader) + size));
  if (!nb) {
    s->link(b);  // realloc failed: the old block is untouched
    return nullptr;
  }
  nb->size = size;
  s->link(nb);
  s->used = s->used - old + size;
  return nb + 1;
}

// Called for an error outside any protected call. The engine must not be used again; the
// call ends with the empty text and its blocks are freed through the session's list.
[[noreturn]] void engineFatal(void* udata, const char*) { std::longjmp(static_cast<Session*>(udata)->fatal, 1); }

// UTF-16 units as the engine stores strings: each unit, surrogates included, as its own
// one- to three-byte sequence (CESU-8).
std::string toEngine(std::string_view gbk) {
  const std::u16string u = gbkToU16(gbk);
  std::string out;
  out.reserve(u.size() * 3);
  for (char16_t c : u) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The engine's bytes back to GBK. Strings made by scripts are CESU-8; a four-byte UTF-8
// sequence is accepted too, and any byte that starts no valid sequence becomes "?".
Text fromEngine(std::string_view bytes) {
  std::u16string u;
  u.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  auto cont = [&](std::size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
  for (std::size_t i = 0; i < n;) {
    const unsigned c = p[i];
    if (c < 0x80) {
      u.push_back(static_cast<char16_t>(c));
      ++i;
    } else if (c >= 0xC2 && c < 0xE0 && cont(i + 1)) {
      u.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (p[i + 1] & 0x3F)));
      i += 2;
    } else if (c >= 0xE0 && c < 0xF0 && cont(i + 1) && cont(i + 2)) {
      const unsigned v = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      u.push_back(v >= 0x800 ? static_cast<char16_t>(v) : u'?');
      i += 3;
    } else if (c >= 0xF0 && c < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      const unsigned v = ((c & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
      if (v >= 0x10000 && v <= 0x10FFFF) {
        u.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
        u.push_back(static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF)));
      } else {
        u.push_back(u'?');
      }
      i += 4;
    } else {
      u.push_back(u'?');
      ++i;
    }
  }
  return u16ToGbk(u);
}

// Globals a Duktape heap adds to the language: engine introspection and control (Duktape),
// binary and encoding helpers (Buffer, CBOR, TextEncoder, TextDecoder) and a clock.
constexpr const char* kNonLanguageGlobals[] = {"Duktape",     "Buffer",      "CBOR",
                                               "TextEncoder", "TextDecoder", "performance"};

// Runs inside duk_safe_call: every error the engine throws here ends the call as a failure.
duk_ret_t runProtected(duk_context* ctx, void* udata) {
  auto* s = static_cast<Session*>(udata);
  duk_push_global_object(ctx);
  for (const char* name : kNonLanguageGlobals) duk_del_prop_string(ctx, -1, name);
  duk_pop(ctx);

  duk_compile_lstring(ctx, 0, s->code->data(), s->code->size());
  duk_call(ctx, 0);
  duk_pop(ctx);

  duk_get_global_lstring(ctx, s->functionName->data(), s->functionName->size());
  if (!duk_is_function(ctx, -1)) return DUK_RET_TYPE_ERROR;
  for (const std::string* a : s->args) duk_push_lstring(ctx, a->data(), a->size());
  duk_call(ctx, 3);

  if (duk_is_undefined(ctx, -1) || duk_is_null(ctx, -1)) {
    s->haveResult = true;
    return 0;
  }
  duk_size_t len = 0;
  const char* str = duk_to_lstring(ctx, -1, &len);  // may run a script's toString
  try {
    s->result->assign(str, len);
  } catch (const std::bad_alloc&) {
    return DUK_RET_RANGE_ERROR;
  }
  s->haveResult = true;
  return 0;
}

// Creates the engine, runs the call and destroys the engine. Kept free of objects with
// destructors: a fatal error comes back here through longjmp.
bool runInEngine(Session* s) {
  if (setjmp(s->fatal) != 0) {
    s->freeAll();
    return false;
  }
  duk_context* ctx = duk_create_heap(engineAlloc, engineRealloc, engineFree, s, engineFatal);
  if (!ctx) {
    s->freeAll();
    return false;
  }
  const duk_int_t rc = duk_safe_call(ctx, runProtected, s, 0, 1);
  duk_destroy_heap(ctx);
  s->freeAll();  // nothing is left after a clean destroy; this only guards the cap's books
  return rc == DUK_EXEC_SUCCESS && s->haveResult;
}

}  // namespace

Text ScriptHost::run(std::string_view code, std::string_view functionName, std::string_view arg1, std::string_view arg2,
                     std::string_view arg3) const {
  try {
    const std::string engineCode = toEngine(code);
    const std::string engineName = toEngine(functionName);
    const std::string a1 = toEngine(arg1), a2 = toEngine(arg2), a3 = toEngine(arg3);
    std::string result;
    auto session = std::make_unique<Session>();
    session->limit = memoryLimit_;
    session->code = &engineCode;
    session->functionName = &engineName;
    session->args[0] = &a1;
    session->args[1] = &a2;
    session->args[2] = &a3;
    session->result = &result;
    if (!runInEngine(session.get())) return {};
    return fromEngine(result);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace mofa
