#include "alloc.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<FlivoAllocator> g_allocator{nullptr};
}

void* AlignedAllocQuiet(uint32_t size) {
  if (size == 0 || size == 0xFFFFFFFFu) return nullptr;
  // 16 spare bytes: the block starts 1..16 bytes into the raw allocation so
  // that the byte below it can hold the distance back.
  auto* raw = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 16));
  if (!raw) return nullptr;
  uintptr_t addr = reinterpret_cast<uintptr_t>(raw);
  uint8_t distance = static_cast<uint8_t>(16 - (addr & 15));  // 1..16
  uint8_t* block = raw + distance;
  block[-1] = distance;
  return block;
}

void AlignedFree(void* block) {
  if (!block) return;
  auto* p = static_cast<uint8_t*>(block);
  std::free(p - p[-1]);
}

void FlivoBindAllocator(FlivoAllocator allocator) { g_allocator.store(allocator); }

void* FlivoAlloc(uint32_t size) {
  FlivoAllocator a = g_allocator.load();
  return a ? a(size) : AlignedAllocQuiet(size);
}
