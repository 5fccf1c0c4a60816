// Test support of the animation tests: outside flics compressed by flivocw,
// decoded by GStreamer's flxdec, and pictures compared with its frames.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool_run.h"

namespace animtest {

inline bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string Text(const std::string& path) {
  const convtest::Bytes bytes = convtest::ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

// The folder of the outside flics (FLIVO_TESTDATA_DIR in the environment
// points a checkout elsewhere at them).
inline std::string FlicDir() {
  const char* place = std::getenv("FLIVO_TESTDATA_DIR");
  return std::string(place ? place : FLIVO_TESTDATA_DIR) + "/flic/";
}

// flivocw at rate 0: every frame kept exactly.
inline bool CompressFlic(const std::string& flic, const std::string& fvo) {
  return std::system(("FLIVO_HEADLESS=1 FLIVO_STATUS=plain '" + std::string(FLIVOCW) + "' '" + flic + "' '" + fvo +
                      "' /N0 /K0 /O >/dev/null 2>&1")
                         .c_str()) == 0;
}

// The frames GStreamer's flxdec decodes from the flic, as RGB, one after
// the other (frames without chunks are left out by it).
inline std::vector<uint8_t> FlxdecFrames(const std::string& flic, const std::string& rgb) {
  const std::string command = "gst-launch-1.0 -q filesrc location='" + flic +
                              "' ! flxdec ! videoconvert ! video/x-raw,format=RGB ! filesink location='" + rgb + "'";
  if (std::system(command.c_str()) != 0) return {};
  return convtest::ReadAll(rgb);
}

// The frame count in the flic's header (the ring frame not counted).
inline uint32_t FlicFrames(const std::string& flic) {
  const convtest::Bytes d = convtest::ReadAll(flic);
  return d.size() < 128 ? 0 : uint32_t(d[6] | d[7] << 8);
}

// Index among flxdec's frames of the picture of the flic's frame (0-based):
// flxdec leaves out frames without chunks, which show the picture before.
inline size_t FlxdecIndex(const std::string& flic, uint32_t frame) {
  const convtest::Bytes d = convtest::ReadAll(flic);
  if (d.size() < 128) return 0;
  auto le16 = [&](size_t at) { return uint32_t(d[at] | d[at + 1] << 8); };
  auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
  size_t pos = le16(4) == 0xAF12 ? le32(80) : 128;
  size_t shown = 0, index = 0;
  for (uint32_t i = 0; i <= frame && pos + 16 <= d.size(); ++i) {
    if (le16(pos + 6) != 0) index = shown++;
    pos += std::max<uint32_t>(le32(pos), 16);
  }
  return index;
}

// Two RGB pictures of n pixels: PSNR in dB, and the number of components
// that differ in their top six bits (the flic's own precision: the two
// decoders widen six-bit colours to eight bits differently).
struct Likeness {
  double psnr = 0;
  size_t differing = 0;
};
inline Likeness CompareRgb(const uint8_t* got, const uint8_t* want, size_t n) {
  double sum = 0;
  Likeness l;
  for (size_t i = 0; i < 3 * n; ++i) {
    const double d = double(got[i]) - want[i];
    sum += d * d;
    if ((got[i] >> 2) != (want[i] >> 2)) ++l.differing;
  }
  const double mse = sum / (3.0 * double(n));
  l.psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  return l;
}

}  // namespace animtest
