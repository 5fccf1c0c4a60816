// Test helper: writes small AVI files byte by byte (the layouts GStreamer
// cannot make: palettised and RLE pictures, missing indexes, record lists,
// empty chunks, damaged sizes).
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bytes/bytes.h"

namespace avitest {

using Bytes = std::vector<uint8_t>;

inline void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(id[i]));
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes Chunk(const char* id, const Bytes& data) {
  Bytes b;
  PutId(b, id);
  AppendLE32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
  return b;
}

inline Bytes List(const char* form, const Bytes& content) {
  Bytes data;
  PutId(data, form);
  data.insert(data.end(), content.begin(), content.end());
  return Chunk("LIST", data);
}

struct VideoFixture {
  int32_t width = 4;
  int32_t height = 2;
  uint16_t bits = 8;
  uint32_t compression = 0;     // 0 plain, 1 RLE8, 2 RLE4 or a four-character code
  std::vector<uint32_t> palette;  // 0x00RRGGBB entries written into strf
  uint32_t scale = 1, rate = 10, start = 0;
  std::vector<Bytes> frames;     // chunk data, one per frame
  std::vector<bool> keys;        // key flags in idx1 (default: all key)
  bool index = true;
  bool absoluteIndex = false;    // idx1 offsets from the start of the file
  bool recordLists = false;      // wrap each chunk into LIST "rec "
  std::vector<std::pair<size_t, Bytes>> paletteChanges;  // "00pc" chunks written before frame n
  // Optional PCM sound stream.
  std::vector<Bytes> sound;
  uint16_t channels = 1, soundBits = 8;
  uint32_t soundRate = 8000;
};

inline Bytes MakeAvi(const VideoFixture& f) {
  Bytes avih(56, 0);
  Bytes strh;
  PutId(strh, "vids");
  AppendLE32(strh, f.compression > 2 ? f.compression : 0);
  for (int i = 0; i < 3; ++i) AppendLE32(strh, 0);
  AppendLE32(strh, f.scale);
  AppendLE32(strh, f.rate);
  AppendLE32(strh, f.start);
  AppendLE32(strh, uint32_t(f.frames.size()));
  AppendLE32(strh, 0);
  AppendLE32(strh, 0);
  AppendLE32(strh, 0);
  for (int i = 0; i < 4; ++i) AppendLE16(strh, 0);
  Bytes strf;
  AppendLE32(strf, 40);
  AppendLE32(strf, uint32_t(f.width));
  AppendLE32(strf, uint32_t(f.height));
  AppendLE16(strf, 1);
  AppendLE16(strf, f.bits);
  AppendLE32(strf, f.compression);
  AppendLE32(strf, 0);  // size of the picture: left 0, as many writers do
  AppendLE32(strf, 0);
  AppendLE32(strf, 0);
  AppendLE32(strf, uint32_t(f.palette.size()));
  AppendLE32(strf, 0);
  for (uint32_t c : f.palette) AppendLE32(strf, c);
  Bytes streams = List("strl", Chunk("strh", strh) + Chunk("strf", strf));
  if (!f.sound.empty()) {
    Bytes ash, asf;
    PutId(ash, "auds");
    AppendLE32(ash, 0);
    for (int i = 0; i < 3; ++i) AppendLE32(ash, 0);
    uint32_t align = f.channels * f.soundBits / 8;
    AppendLE32(ash, align);
    AppendLE32(ash, f.soundRate * align);
    AppendLE32(ash, 0);
    AppendLE32(ash, 0);
    AppendLE32(ash, 0);
    AppendLE32(ash, 0);
    AppendLE32(ash, align);
    for (int i = 0; i < 4; ++i) AppendLE16(ash, 0);
    AppendLE16(asf, 1);
    AppendLE16(asf, f.channels);
    AppendLE32(asf, f.soundRate);
    AppendLE32(asf, f.soundRate * align);
    AppendLE16(asf, align);
    AppendLE16(asf, f.soundBits);
    AppendLE16(asf, 0);  // cbSize: an 18-byte format as many writers make it
    Bytes more = List("strl", Chunk("strh", ash) + Chunk("strf", asf));
    streams.insert(streams.end(), more.begin(), more.end());
  }
  Bytes hdrl = List("hdrl", Chunk("avih", avih) + streams);

  Bytes movi;
  PutId(movi, "movi");
  Bytes idx;
  auto add = [&](const char* id, const Bytes& data, bool key) {
    uint32_t at = uint32_t(movi.size());
    Bytes c = Chunk(id, data);
    if (f.recordLists) {
      Bytes content = c;
      c = List("rec ", content);
      at += 12;
    }
    movi.insert(movi.end(), c.begin(), c.end());
    PutId(idx, id);
    AppendLE32(idx, key ? 0x10 : 0);
    AppendLE32(idx, at);  // from the "movi" code; fixed below for absolute offsets
    AppendLE32(idx, uint32_t(data.size()));
  };
  size_t n = std::max(f.frames.size(), f.sound.size());
  for (size_t i = 0; i < n; ++i) {
    for (const auto& [before, data] : f.paletteChanges)
      if (before == i) add("00pc", data, false);
    if (i < f.frames.size()) add(f.compression == 0 ? "00db" : "00dc", f.frames[i], i >= f.keys.size() || f.keys[i]);
    if (i < f.sound.size()) add("01wb", f.sound[i], true);
  }
  Bytes body;
  PutId(body, "AVI ");
  body.insert(body.end(), hdrl.begin(), hdrl.end());
  uint32_t moviCode = uint32_t(12 + body.size() - 4 + 8);  // file offset of "movi"
  Bytes moviList = Chunk("LIST", movi);
  body.insert(body.end(), moviList.begin(), moviList.end());
  if (f.index) {
    if (f.absoluteIndex)
      for (size_t e = 0; e < idx.size(); e += 16) {
        uint32_t v = GetLE32(&idx[e + 8]) + moviCode;
        for (int k = 0; k < 4; ++k) idx[e + 8 + k] = uint8_t(v >> (8 * k));
      }
    Bytes c = Chunk("idx1", idx);
    body.insert(body.end(), c.begin(), c.end());
  }
  return Chunk("RIFF", body);
}

inline void WriteFile(const std::string& name, const Bytes& data) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline Bytes ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace avitest
