// The slab arena JsonDocument's nodes and texts are carved from. Private to the JSON files
// of src/text; it knows nothing of nodes, only of blocks.
//
// A parse makes one node per value and one text or child list for many of them: hundreds of
// thousands of small blocks for an answer of a few megabytes. While a parse (or a deep copy)
// runs on a thread, its blocks are carved in order from 64 KB slabs instead of coming from
// malloc one by one; a slab counts its live blocks and is freed when the last one goes, so a
// document parsed once and freed once costs a few mallocs. Blocks made at other times, and
// large ones, come from malloc. Every block starts with the slab it came from (null for
// malloc), which is how freeing tells the two apart.
//
// Carving and freeing a block run for every value a parse reads and every node a document
// frees, so they are inline here; only taking a new slab and giving an empty one back are in
// json_slab_arena.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace mofa::json_detail {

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
static_assert(sizeof(Slab) % 8 == 0 && alignof(void*) <= 8, "blocks stay 8-byte aligned");

// The memory for one slab (its header and kSlabBytes), from the spare slabs when there is
// one; null when memory runs out.
void* takeSpareSlab();

// Subtracts n from the slab's count, freeing it when nothing is left (into the spare slabs
// while they hold fewer than 64 MB).
void dropFromSlab(Slab* slab, long n);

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
inline thread_local SlabHold tlHold;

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
inline void* allocBlock(std::size_t n) noexcept {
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

inline void* allocBlockOrThrow(std::size_t n) {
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

inline void freeBlock(void* block) noexcept {
  BlockFreer freer;
  freer.free(block);
}

}  // namespace mofa::json_detail
