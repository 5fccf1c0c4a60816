// Library memory: 16-byte aligned blocks and the allocator the library is bound to.
//
// The player and the script player leave the library on AlignedAllocQuiet
// (null when memory is short, no message); the converting tools bind it to
// the framework's allocator, which reports "Error: ran out of memory!" first.
#pragma once
#include <cstdint>

using FlivoAllocator = void* (*)(uint32_t size);

// Size 0 or 0xFFFFFFFF gives null; otherwise a block of at least size bytes
// whose address is a multiple of 16, or null. The byte just below the block
// holds the distance (1..16) back to the underlying allocation.
void* AlignedAllocQuiet(uint32_t size);
// Releases a block from AlignedAllocQuiet (or any bound allocator built on
// it); null is ignored.
void AlignedFree(void* block);

// Binds the library's allocations (null restores AlignedAllocQuiet).
void FlivoBindAllocator(FlivoAllocator allocator);
// Allocates through the bound allocator.
void* FlivoAlloc(uint32_t size);
