// Test-only packer of compressed sound chunks: delta coding with perfect
// 8-bit trees (every delta byte costs 8 bits, its path is its bits high bit
// first), in the chunk bit stream the library unpacks.
#pragma once
#include <cstdint>
#include <vector>

namespace fvotest {

// The chunk payload after the length word: the unpacked-length word and the
// bit stream, padded to a multiple of 4 bytes. pcm holds whole sample frames
// (8-bit unsigned or 16-bit little-endian, left then right).
std::vector<uint8_t> PackSoundChunk(const uint8_t* pcm, uint32_t bytes, bool wide, bool stereo);

}  // namespace fvotest
