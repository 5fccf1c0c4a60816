// The run walk over a frame's block decisions, shared by the counting pass
// and the writing pass so that both see exactly the same chunks.
#pragma once
#include <cstdint>

#include "encoder.h"

enum ChunkType : uint32_t { kChunkTwoColour = 0, kChunkFull = 1, kChunkSkip = 2, kChunkSolid = 3 };

// Calls visit(type, run index, first block, length) for every chunk, in
// stream order: at each place a run of full blocks, a run of solid blocks of
// one colour, a run of skips and a run of two-colour blocks (each possibly
// empty), every run cut into chunks of 2048, 1024, 512, 256, 128 or 59
// blocks and a last chunk shorter than 59.
template <typename Visit>
void WalkChunks(const uint32_t* ids, uint32_t blocks, Visit&& visit) {
  auto low = [&](uint32_t i) { return ids[i] & 0xFFFF; };
  auto emit = [&](uint32_t type, uint32_t first, uint32_t end) {
    while (first < end) {
      const uint32_t index = FirstChunkIndex(end - first);
      const uint32_t len = RunLengths[index];
      visit(type, index, first, len);
      first += len;
    }
  };
  uint32_t i = 0;
  while (i < blocks) {
    const uint32_t start = i;
    uint32_t j = i;
    while (j < blocks && low(j) == 0) ++j;
    emit(kChunkFull, i, j);
    i = j;
    if (i < blocks && (low(i) & 0xFF00) == kIdSolid) {
      const uint32_t v = low(i);
      while (j < blocks && low(j) == v) ++j;
      emit(kChunkSolid, i, j);
      i = j;
    }
    while (j < blocks && low(j) == kIdSkip) ++j;
    emit(kChunkSkip, i, j);
    i = j;
    while (j < blocks && low(j) >= 1 && low(j) <= 0x7FFF) ++j;
    emit(kChunkTwoColour, i, j);
    i = j;
    if (i == start) {  // no kind fits (a damaged record): keep the walk finite
      emit(kChunkFull, i, i + 1);
      ++i;
    }
  }
}
