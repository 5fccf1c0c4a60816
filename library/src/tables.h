// Layout of the decoder tables' fixed part, shared by the tree builder, the
// frame decoder and the colour translation.
#pragma once
#include <cstdint>
#include <cstring>

namespace flivo {

constexpr int kTreeCount = 4;
constexpr unsigned kLookupWidth[kTreeCount] = {11, 10, 12, 8};
constexpr uint32_t kSizesOffset = 0;
constexpr uint32_t kLookupOffset[kTreeCount] = {16, 16 + 2048 * 4, 16 + (2048 + 1024) * 4,
                                               16 + (2048 + 1024 + 4096) * 4};
constexpr uint32_t kMarkerOffset = 16 + (2048 + 1024 + 4096 + 256) * 4;  // 29712
constexpr uint32_t kRecordsOffset = kMarkerOffset + 4;                   // 4 records of 16 bytes
constexpr uint32_t kAreasOffset = 29800;
static_assert(kRecordsOffset + 4 * 16 <= kAreasOffset, "fixed part overflows");

// A tree record: the reset word and the byte positions of the three slot words.
struct TreeRecord {
  uint32_t reset;
  uint32_t slot[3];
};

inline uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline TreeRecord* Records(uint8_t* tables) {
  return reinterpret_cast<TreeRecord*>(tables + kRecordsOffset);
}
inline const uint32_t* Lookup(const uint8_t* tables, int tree) {
  return reinterpret_cast<const uint32_t*>(tables + kLookupOffset[tree]);
}
inline uint32_t AreaOffset(const uint8_t* tables, int tree) {
  uint32_t off = kAreasOffset;
  for (int t = 0; t < tree; ++t) off += LoadU32(tables + kSizesOffset + 4 * t);
  return off;
}
inline uint32_t AreaSize(const uint8_t* tables, int tree) {
  return LoadU32(tables + kSizesOffset + 4 * tree);
}

}  // namespace flivo
