/*
 * Replaces the plain and array forms of global operator new and delete so each block adds its
 * malloc_usable_size to a shared total on allocation and removes it on release, while a peak
 * tracks the highest total; the mofa::test functions read both and restart the peak at the current
 * total.
 */
#include "allocation_meter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> held{0};
std::atomic<size_t> peak{0};

void* take(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  const size_t now = held.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  size_t seen = peak.load();
  // Raises peak only while now is larger; a failed exchange reloads seen, so a higher value stored
  // by another thread stops the loop.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

void give(void* p) noexcept {
  if (!p) return;
  held.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(size_t size) { return take(size); }
void* operator new[](size_t size) { return take(size); }
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, size_t) noexcept { give(p); }
void operator delete[](void* p, size_t) noexcept { give(p); }

namespace mofa::test {

void resetAllocationPeak() { peak.store(held.load()); }
size_t allocationPeak() { return peak.load(); }
size_t allocationNow() { return held.load(); }

}  // namespace mofa::test
