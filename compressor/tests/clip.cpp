/*
 * Builds repeatable synthetic clips, runs them through both encoder passes into a file, and
 * decodes that file again so the result can be compared frame by frame. A clip feeds the encoder
 * through ClipSource, which keeps only a reference, so the clip must outlive it. Encoding collects
 * the encoder's own reconstruction of each frame, and decoding collects the library's pictures and
 * palettes; Widened brings source palettes to the form the latter take.
 */
#include "clip.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace cliptest {

Clip MakeClip(uint32_t width, uint32_t height, uint32_t count, uint32_t paletteChangeAt, uint32_t seed) {
  Clip c;
  c.width = width;
  c.height = height;
  Bytes pal1(768), pal2(768);
  for (uint32_t i = 0; i < 256; ++i) {
    pal1[3 * i] = uint8_t(i);
    pal1[3 * i + 1] = uint8_t((i * 97) & 255);
    pal1[3 * i + 2] = uint8_t(255 - i);
    pal2[3 * i] = uint8_t(255 - i);
    pal2[3 * i + 1] = uint8_t((i * 57 + 11) & 255);
    pal2[3 * i + 2] = uint8_t(i);
  }
  // The noise depends on the seed alone, so equal arguments give identical clips.
  uint32_t rng = seed * 2654435761u + 1;
  auto next = [&] { return rng = rng * 1664525u + 1013904223u; };
  Bytes background(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) background[size_t(y) * width + x] = uint8_t(((x / 8) + (y / 8)) % 2 ? 20 : 200);
  for (uint32_t f = 0; f < count; ++f) {
    Bytes frame = background;
    // The square wraps before it would cross an edge: at width 64, frame 11 gives 55 % 52 = 3.
    // Sizes of 12 or less use modulus 1, which pins it at 0 and avoids unsigned underflow.
    const uint32_t sx = (f * 5) % (width > 12 ? width - 12 : 1), sy = (f * 3) % (height > 12 ? height - 12 : 1);
    for (uint32_t y = sy; y < sy + 12 && y < height; ++y)
      for (uint32_t x = sx; x < sx + 12 && x < width; ++x) frame[size_t(y) * width + x] = uint8_t(60 + (x - sx) / 4);
    // Drawn after the square, so noise wins where they overlap; the generator runs on across
    // frames, so the patch keeps changing.
    for (uint32_t y = height / 2; y < height / 2 + 8 && y < height; ++y)
      for (uint32_t x = 0; x < 8 && x < width; ++x) frame[size_t(y) * width + x] = uint8_t(next() >> 24);
    c.frames.push_back(frame);
    c.palettes.push_back(paletteChangeAt && f >= paletteChangeAt ? pal2 : pal1);
  }
  return c;
}

bool ClipSource::Next() {
  if (next_ >= clip_.frames.size()) return false;
  // cur_ moves only on success, so after the end Pixels and Palette still give the last frame.
  cur_ = next_++;
  ++reads;
  return true;
}

EncoderSettings SettingsFor(const Clip& clip, int32_t rateN, int32_t rateK) {
  EncoderSettings s;
  s.width = clip.width;
  s.codedHeight = clip.height;
  s.rowStep = clip.width;
  s.frames = uint32_t(clip.frames.size());
  s.rateCode = 100;
  s.rateN = rateN;
  s.rateK = rateK;
  std::snprintf(s.outputDir, sizeof s.outputDir, "%s", "/tmp/");
  return s;
}

Encoded EncodeClip(const Clip& clip, const EncoderSettings& s, const std::string& path,
                   const std::vector<int32_t>& rates, const std::vector<uint8_t>& marks) {
  Encoded e;
  ClipSource source(clip);
  CompressorRun run(&source, s, nullptr);
  if (!rates.empty()) run.frameRates = rates;
  if (!marks.empty()) run.keyFrameMarks = marks;
  const std::string blockName = path + ".blocks";
  BufFile blocks(-int32_t(kBlockStreamBuffer)), file(-int32_t(kOutputBuffer));
  if (!blocks.Create(blockName.c_str()) || !file.Create(path.c_str())) return e;
  run.blockStream = &blocks;
  run.file = &file;
  for (auto& t : run.trees) t = std::make_unique<HuffTree>(&file, false);
  // Runs during pass 1 and copies the picture out, since the next frame's decisions replace it.
  run.onFrame = [&](uint32_t, const CompressorRun& r) {
    Bytes frame(size_t(r.s.width) * r.s.codedHeight);
    BlocksToFrame(r, r.reconstructed.data(), frame.data());
    e.reconstructed.push_back(frame);
  };
  EncodeFrames(run);
  if (!CancelFlag) WriteVideoFile(run);
  e.ok = !CancelFlag && file.Close();
  blocks.Close();
  std::remove(blockName.c_str());
  e.keyMarks = run.keyFrameMarks;
  e.bytes = run.outputBytes;
  return e;
}

Decoded DecodeFile(const std::string& path) {
  Decoded d;
  FlivoMovie* m = FlivoOpen(path.c_str(), FlivoOpenNoScale, -1);
  if (!m) return d;
  d.header = *m;
  // Header flag bit 0 adds the ring frame, which FrameCount leaves out.
  const uint32_t n = m->FrameCount + (m->HeaderFlags & 1);
  Bytes target(size_t(m->FrameWidth) * m->FrameHeight);
  if (!FlivoToBuffer(m, 0, 0, int32_t(m->FrameWidth), m->FrameHeight, target.data(), 0)) {
    FlivoClose(m);
    return d;
  }
  for (uint32_t i = 0; i < n; ++i) {
    FlivoDoFrame(m);
    // target is reused for every frame, so it is copied before moving on.
    d.frames.push_back(target);
    d.palettes.emplace_back(m->Palette, m->Palette + 768);
    FlivoNextFrame(m);
  }
  FlivoClose(m);
  d.ok = true;
  return d;
}

Bytes Widened(const Bytes& palette) {
  Bytes w(palette.size());
  for (size_t i = 0; i < palette.size(); ++i) {
    const uint8_t v = palette[i] >> 2;
    // The top two bits refill the low ones: 200 becomes 50, then 200 | 3 = 203, and 255 stays 255.
    w[i] = uint8_t(v << 2 | v >> 4);
  }
  return w;
}

std::string TempPath(const std::string& name) {
  // The process id keeps test processes running at the same time from sharing files.
  return "/tmp/flivoc_test_" + std::to_string(getpid()) + "_" + name;
}

}  // namespace cliptest
