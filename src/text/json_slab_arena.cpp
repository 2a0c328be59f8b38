// The slab arena's slow path: taking the memory for a new slab and giving back a slab whose
// last block went, through the list of spare slabs kept for the next parse.
#include "text/json_slab_arena.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace mofa::json_detail {
namespace {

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

}  // namespace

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

}  // namespace mofa::json_detail
