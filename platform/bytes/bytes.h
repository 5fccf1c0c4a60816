// Little-endian numbers in byte buffers: the file formats the tools read and
// write (RIFF, BMP, flics, Flivoer) and the notify frames all store them so.
// The readers take a pointer whose bytes the caller has checked are there.
#pragma once
#include <cstdint>
#include <vector>

inline uint32_t GetLE16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t GetLE32(const uint8_t* p) { return GetLE16(p) | GetLE16(p + 2) << 16; }
inline uint64_t GetLE64(const uint8_t* p) { return GetLE32(p) | uint64_t(GetLE32(p + 4)) << 32; }

inline void PutLE16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  PutLE16(p, v);
  PutLE16(p + 2, v >> 16);
}

// Appends the number to a growing buffer.
inline void AppendLE16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void AppendLE32(std::vector<uint8_t>& b, uint32_t v) {
  AppendLE16(b, v);
  AppendLE16(b, v >> 16);
}
