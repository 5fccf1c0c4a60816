// Compressed sound chunks: delta-coded PCM with per-chunk 8-bit Huffman trees.
#pragma once
#include <cstddef>
#include <cstdint>

namespace flivo {

// Unpacks one compressed chunk into a ring buffer. source holds sourceSize
// bytes (the chunk after its two length words); exactly `length` bytes are
// written from writePos on, continuing at ringStart when ringEnd is reached
// (at most one ring's worth; a length that is not whole sample frames stops
// after the last whole frame). Bits past the source read as zero, so a
// damaged chunk never reads outside it. work is the shared 8 KB tree area.
// A chunk whose data-present bit is clear writes nothing.
void DecodeSoundChunk(const uint8_t* source, size_t sourceSize, uint32_t length, uint8_t* work,
                      uint8_t* ringStart, uint8_t* ringEnd, uint8_t* writePos);

constexpr uint32_t kSoundWorkSize = 8192;

}  // namespace flivo
