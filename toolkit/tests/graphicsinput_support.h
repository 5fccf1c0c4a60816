// Helpers of the graphics input and palette tests: a recording progress
// callback, small file writers (raw frame files, WAV, lists) and reading every
// delivered frame of an input.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/bytes.h"
#include "graphicsinput.h"
#include "palette.h"
#include "test_files.h"

namespace gfxtest {

using Bytes = std::vector<uint8_t>;

struct Messages {
  std::vector<std::pair<int32_t, std::string>> all;
  std::string cancelOn;  // answer "cancel" to a text that starts with this
  std::vector<std::string> Of(int32_t type) const {
    std::vector<std::string> out;
    for (auto& m : all)
      if (m.first == type) out.push_back(m.second);
    return out;
  }
};
inline Messages g_messages;

inline bool Record(int32_t type, const char* text) {
  g_messages.all.emplace_back(type, text);
  return !g_messages.cancelOn.empty() && std::string(text).rfind(g_messages.cancelOn, 0) == 0;
}

// A raw frame file: records are {palette (768 bytes) or empty, pixels}.
struct RawRecord {
  Bytes palette;  // empty: none
  Bytes pixels;   // width x height, rows one after the other
};
inline Bytes RawFile(uint32_t count, uint32_t width, uint32_t height, uint32_t period, const std::vector<RawRecord>& records) {
  Bytes b = {'R', 'A', 'W', 'B'};
  AppendLE32(b, count);
  AppendLE32(b, width);
  AppendLE32(b, height);
  AppendLE32(b, period);
  for (const RawRecord& r : records) {
    if (!r.palette.empty()) {
      AppendLE32(b, 0);
      b.insert(b.end(), r.palette.begin(), r.palette.end());
    }
    AppendLE32(b, 1);
    b.insert(b.end(), r.pixels.begin(), r.pixels.end());
  }
  return b;
}

inline Bytes WavFile(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t dataBytes) {
  Bytes b = {'R', 'I', 'F', 'F'};
  AppendLE32(b, 36 + dataBytes);
  for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
  AppendLE32(b, 16);
  b.push_back(1), b.push_back(0);
  b.push_back(uint8_t(channels)), b.push_back(0);
  AppendLE32(b, rate);
  AppendLE32(b, rate * channels * bits / 8);
  b.push_back(uint8_t(channels * bits / 8)), b.push_back(0);
  b.push_back(uint8_t(bits)), b.push_back(0);
  for (char c : std::string("data")) b.push_back(uint8_t(c));
  AppendLE32(b, dataBytes);
  b.resize(b.size() + dataBytes, 128);
  return b;
}

inline void WriteBytes(const std::string& name, const Bytes& data) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Options of GraphicsOpen, defaulting to what a tool passes without switches.
struct OpenArgs {
  const char* label = nullptr;
  const char* paletteFile = nullptr;
  uint32_t halftone = 0, system = 0, colours = 256, start = 0, every = 65536, mode = 0;
  int32_t last = 0, first = 0;
  uint32_t height = 0, width = 0, y = 0, x = 0;
};

inline GraphicsInput* Open(const std::string& name, const OpenArgs& a = {}) {
  return GraphicsOpen(Record, a.label, a.paletteFile, a.halftone, a.system, a.colours, a.start, a.every, a.mode,
                      a.last, a.first, a.height, a.width, a.y, a.x, name.c_str());
}

// One delivered frame: the pixels (Width columns x Height rows) and palette.
struct Delivered {
  Bytes pixels;
  Bytes palette;
  // Colour of a delivered pixel as 0xRRGGBB.
  uint32_t Colour(uint32_t x, uint32_t y, uint32_t width) const {
    const uint8_t* p = &palette[3 * pixels[size_t(y) * width + x]];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

inline std::vector<Delivered> ReadAllFrames(GraphicsInput* in, uint32_t limit = 100000) {
  std::vector<Delivered> out;
  while (!in->LastFrame && out.size() < limit) {
    if (!GraphicsNextFrame(in)) break;
    Delivered d;
    for (uint32_t y = 0; y < in->Height; ++y)
      d.pixels.insert(d.pixels.end(), in->Pixels + size_t(y) * in->Pitch, in->Pixels + size_t(y) * in->Pitch + in->Width);
    d.palette.assign(in->Palette, in->Palette + 768);
    out.push_back(std::move(d));
  }
  return out;
}

inline bool HaveConvert() { return std::system("convert -version >/dev/null 2>&1") == 0; }
inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace gfxtest
