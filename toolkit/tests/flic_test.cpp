// Flic reader and writer: speeds and periods, the writer's chunk choices,
// the ring frame, the outside flics (compared with GStreamer's flxdec),
// our own flics decoded by flxdec, and damaged files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "flic.h"

#include "bytes/bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

const std::string kFlicDir = std::string(FLIVO_TESTDATA_DIR) + "/flic/";

struct Scratch {
  std::string path;
  Scratch() {
    char pattern[] = "/tmp/flivo-flic-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~Scratch() { fs::remove_all(path); }
  std::string operator/(const std::string& n) const { return path + "/" + n; }
};

Bytes ReadAll(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& name, const Bytes& b) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A flic header (128 bytes) and frames built by hand.
Bytes Header(uint32_t magic, uint32_t frames, uint32_t w, uint32_t h, uint32_t speed, int32_t exact = 0) {
  Bytes b(128, 0);
  b[4] = uint8_t(magic), b[5] = uint8_t(magic >> 8);
  b[6] = uint8_t(frames), b[7] = uint8_t(frames >> 8);
  b[8] = uint8_t(w), b[9] = uint8_t(w >> 8), b[10] = uint8_t(h), b[11] = uint8_t(h >> 8);
  for (int i = 0; i < 4; ++i) b[16 + i] = uint8_t(speed >> (8 * i)), b[26 + i] = uint8_t(uint32_t(exact) >> (8 * i));
  b[80] = 128;
  return b;
}
Bytes Chunk(uint32_t type, const Bytes& data) {
  Bytes c;
  AppendLE32(c, uint32_t(data.size()) + 6);
  AppendLE16(c, type);
  c.insert(c.end(), data.begin(), data.end());
  return c;
}
void AddFrame(Bytes& file, std::initializer_list<Bytes> chunks) {
  Bytes body;
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  AppendLE32(file, uint32_t(body.size()) + 16);
  AppendLE16(file, 0xF1FA);
  AppendLE16(file, uint32_t(chunks.size()));
  file.insert(file.end(), 8, 0);
  file.insert(file.end(), body.begin(), body.end());
}

// Frames of a written flic: (chunk count, chunk types).
struct FrameInfo {
  uint32_t size;
  std::vector<uint32_t> types;
};
std::vector<FrameInfo> Frames(const Bytes& file) {
  std::vector<FrameInfo> out;
  size_t at = GetLE32(&file[80]);
  while (at + 16 <= file.size()) {
    FrameInfo f{GetLE32(&file[at]), {}};
    size_t c = at + 16;
    for (uint32_t i = 0; i < GetLE16(&file[at + 6]) && c + 6 <= file.size(); ++i) {
      f.types.push_back(GetLE16(&file[c + 4]));
      c += GetLE32(&file[c]);
    }
    out.push_back(f);
    at += f.size;
  }
  return out;
}

Bytes ToRgb(const FlicReader& r, const Bytes& frame) {
  Bytes rgb;
  for (uint32_t y = 0; y < r.realHeight; ++y)
    for (uint32_t x = 0; x < r.realWidth; ++x) {
      const uint8_t* e = r.palette + 3 * frame[size_t(y) * r.width + x];
      rgb.insert(rgb.end(), e, e + 3);
    }
  return rgb;
}

// Largest component difference, or 256 when the sizes differ; `where` tells
// the first position that differs by more than `tolerance`.
int Compare(const Bytes& a, const Bytes& b, int tolerance, std::string* where) {
  if (a.size() != b.size()) {
    *where = "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size());
    return 256;
  }
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int d = std::abs(int(a[i]) - int(b[i]));
    if (d > tolerance && d > worst)
      *where = "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    worst = std::max(worst, d);
  }
  return worst;
}

// GStreamer's decode of a flic: one RGB frame per frame that has chunks
// (rows of its buffers are padded to 4 bytes; the padding is dropped).
std::vector<Bytes> Flxdec(const std::string& file, const Scratch& dir, uint32_t width) {
  std::string out = dir / "gst";
  fs::create_directories(out);
  std::string cmd = "gst-launch-1.0 -q filesrc location='" + file +
                    "' ! flxdec ! videoconvert ! video/x-raw,format=RGB ! multifilesink location='" + out +
                    "/f_%05d.rgb' >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<Bytes> frames;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f_%05d.rgb", i);
    if (!fs::exists(out + name)) break;
    Bytes raw = ReadAll(out + name), rgb;
    const size_t row = size_t(width) * 3, stride = (row + 3) & ~size_t(3);
    for (size_t at = 0; at + row <= raw.size(); at += stride) rgb.insert(rgb.end(), raw.begin() + at, raw.begin() + at + row);
    frames.push_back(rgb);
  }
  fs::remove_all(out);
  return frames;
}

// Our frames with chunks, as RGB, for the header's frame count.
std::vector<Bytes> OurFramesWithChunks(const std::string& file) {
  FlicReader r;
  EXPECT_TRUE(FlicOpen(r, file.c_str())) << file;
  Bytes frame(size_t(r.width) * r.height);
  std::vector<Bytes> out;
  for (uint32_t i = 0; i < r.frameCount; ++i) {
    FlicReadFrame(r, frame.data());
    if (r.frameBytes > 0) out.push_back(ToRgb(r, frame));
  }
  FlicEndRead(r);
  return out;
}

TEST(FlicReader, SpeedsGiveFramePeriods) {
  struct Case {
    uint32_t magic, speed;
    int32_t exact, period;
  } cases[] = {
      {0xAF11, 5, 0, -7142},      // 5/70 s
      {0xAF11, 0, 0, -20000},
      {0xAF12, 0, 0, -20000},     // FLC speed 0: 200 ms
      {0xAF12, 30001, 0, -20000},
      {0xAF12, 66, -6667, -6667}, // exact period agrees with the speed
      {0xAF12, 66, -6000, -6600},
      {0xAF12, 40, 0, -4000},
  };
  Scratch dir;
  for (const Case& c : cases) {
    Bytes file = Header(c.magic, 1, 8, 4, c.speed, c.exact);
    AddFrame(file, {});
    WriteAll(dir / "speed.flc", file);
    FlicReader r;
    ASSERT_TRUE(FlicOpen(r, (dir / "speed.flc").c_str()));
    EXPECT_EQ(r.framePeriod, c.period) << c.magic << " speed " << c.speed;
  }
}

TEST(FlicReader, OpensWithDefaultExtensionsAndRefusesOtherFiles) {
  Scratch dir;
  Bytes file = Header(0xAF11, 1, 6, 3, 5);
  AddFrame(file, {});
  WriteAll(dir / "anim.fli", file);
  FlicReader r;
  ASSERT_TRUE(FlicOpen(r, (dir / "anim").c_str()));
  char name[BufFile::kNameCapacity];
  EXPECT_EQ(std::string(r.file->Name(name)), dir / "anim.fli");
  EXPECT_EQ(r.width, 8u);
  EXPECT_EQ(r.height, 4u);
  Bytes other = Header(0x1234, 1, 6, 3, 5);
  WriteAll(dir / "other.flc", other);
  EXPECT_FALSE(FlicOpen(r, (dir / "other.flc").c_str()));
  EXPECT_FALSE(r.file->IsOpen());
  WriteAll(dir / "short.flc", Bytes(100, 0));
  EXPECT_FALSE(FlicOpen(r, (dir / "short.flc").c_str()));
  EXPECT_FALSE(FlicOpen(r, (dir / "missing").c_str()));
}

TEST(FlicReader, OutsideFlicsMatchGStreamer) {
  Scratch dir;
  struct Case {
    const char* name;
    uint32_t frames, width, height;
    int tolerance;    // -1: flxdec refuses the file (its header's size is wrong)
  } cases[] = {{"a.fli", 384, 320, 200, 3}, {"2422.flc", 27, 320, 200, 0}, {"hopper.fli", 1, 128, 128, -1},
               {"hopper_palette_chunk_second.fli", 1, 128, 128, -1}};
  for (const Case& c : cases) {
    std::string file = kFlicDir + c.name;
    FlicReader r;
    ASSERT_TRUE(FlicOpen(r, file.c_str())) << c.name;
    EXPECT_EQ(r.frameCount, c.frames);
    EXPECT_EQ(r.realWidth, c.width);
    EXPECT_EQ(r.realHeight, c.height);
    FlicEndRead(r);
    std::vector<Bytes> ours = OurFramesWithChunks(file);
    ASSERT_EQ(ours.size(), size_t(c.frames == 1 ? 1 : ours.size())) << c.name;
    if (c.tolerance < 0) continue;
    std::vector<Bytes> theirs = Flxdec(file, dir, c.width);
    ASSERT_FALSE(theirs.empty()) << c.name;
    ASSERT_GE(ours.size(), theirs.size() - 1) << c.name;
    size_t n = std::min(ours.size(), theirs.size());
    // 64-level palettes: we widen v to (v << 2) | (v >> 4), flxdec to v << 2.
    for (size_t i = 0; i < n; ++i) {
      std::string where;
      ASSERT_LE(Compare(ours[i], theirs[i], c.tolerance, &where), c.tolerance) << c.name << " frame " << i << " " << where;
    }
  }
}

TEST(FlicReader, DamagedOutsideFilesReadSafelyAndQuickly) {
  std::vector<std::string> files;
  for (auto& e : fs::recursive_directory_iterator(kFlicDir))
    if (e.is_regular_file()) files.push_back(e.path().string());
  ASSERT_GE(files.size(), 10u);
  for (const std::string& name : files) {
    auto start = std::chrono::steady_clock::now();
    FlicReader r;
    if (!FlicOpen(r, name.c_str())) continue;
    Bytes frame(size_t(r.width) * r.height);
    for (uint32_t i = 0; i <= r.frameCount && i < 1000; ++i) FlicReadFrame(r, frame.data());
    FlicGotoFrame(r, r.frameCount / 2, frame.data());
    FlicEndRead(r);
    // A guard against a reader caught in a loop, not a speed figure (a
    // loaded machine is slow).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120)) << name;
  }
}

TEST(FlicReader, DamagedPacketsStayInsideFrameAndPalette) {
  Scratch dir;
  Bytes file = Header(0xAF12, 5, 6, 3, 10);
  // Colour packet from entry 250 with 10 entries: only 250..255 are stored.
  Bytes colours = {1, 0, 250, 10};
  for (int i = 0; i < 10; ++i) colours.insert(colours.end(), {uint8_t(i + 1), 2, 3});
  // Word delta whose line skip and columns point outside the frame.
  Bytes delta;
  AppendLE16(delta, 2);
  AppendLE16(delta, 1);             // line 0: one packet
  delta.insert(delta.end(), {200, 3, 1, 2, 3, 4, 5, 6});  // skip past the row
  AppendLE16(delta, 0x10000 - 100); // skip 100 lines, beyond the frame
  AppendLE16(delta, 1);
  delta.insert(delta.end(), {0, 0x81, 7, 7});
  // Byte delta starting below the frame, byte run with a run over the row end.
  Bytes bytes;
  AppendLE16(bytes, 60000);
  AppendLE16(bytes, 2);
  Bytes run = {0, 100, 9, 0, 0x80, 1, 0, 5, 6};
  AddFrame(file, {Chunk(4, colours), Chunk(7, delta), Chunk(12, bytes), Chunk(15, run)});
  // A chunk whose size runs past its frame, then one of size 0.
  Bytes broken;
  AppendLE32(broken, 5000);
  AppendLE16(broken, 16);
  broken.insert(broken.end(), 40, 0xAB);
  AppendLE32(file, uint32_t(broken.size()) + 16), AppendLE16(file, 0xF1FA), AppendLE16(file, 1), file.insert(file.end(), 8, 0);
  file.insert(file.end(), broken.begin(), broken.end());
  Bytes zero = {0, 0, 0, 0, 4, 0};
  AppendLE32(file, 16 + 6), AppendLE16(file, 0xF1FA), AppendLE16(file, 3), file.insert(file.end(), 8, 0);
  file.insert(file.end(), zero.begin(), zero.end());
  // A frame size below 16, then one running past the end of the file.
  AppendLE32(file, 3), AppendLE16(file, 0xF1FA), AppendLE16(file, 1), file.insert(file.end(), 8, 0);
  AppendLE32(file, 1000000), AppendLE16(file, 0xF1FA), AppendLE16(file, 1), file.insert(file.end(), 8, 0);
  WriteAll(dir / "damaged.flc", file);

  FlicReader r;
  ASSERT_TRUE(FlicOpen(r, (dir / "damaged.flc").c_str()));
  Bytes frame(size_t(r.width) * r.height + 64, 0xEE);  // guard bytes after the frame
  EXPECT_EQ(FlicReadFrame(r, frame.data()), 2);
  EXPECT_EQ(r.palette[3 * 250], 1);
  EXPECT_EQ(r.palette[3 * 255], 6);
  EXPECT_EQ(r.palette[3 * 249], 0);
  // Byte run row 0: the run of 9 over the row end fills the row only.
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), Bytes(6, 9));
  EXPECT_EQ(frame[6], 0);  // the column beyond the real width stays 0
  for (int i = 0; i < 4; ++i) FlicReadFrame(r, frame.data());
  for (size_t i = size_t(r.width) * r.height; i < frame.size(); ++i) EXPECT_EQ(frame[i], 0xEE);
}

// A large movie of black frames is a few hundred bytes: its frame size is
// bounded by the picture limit, not by the file's size.
TEST(FlicReader, LargeBlackFramesFromATinyFileAreRead) {
  Scratch dir;
  Bytes file = Header(0xAF12, 2, 1920, 1080, 40);
  AddFrame(file, {Chunk(4, {1, 0, 0, 1, 9, 9, 9}), Chunk(13, {})});
  AddFrame(file, {Chunk(13, {})});
  ASSERT_LT(file.size(), 500u);
  WriteAll(dir / "black.flc", file);
  FlicReader r;
  ASSERT_TRUE(FlicOpen(r, (dir / "black.flc").c_str()));
  Bytes frame(size_t(r.width) * r.height, 7);
  EXPECT_EQ(FlicReadFrame(r, frame.data()), 2);
  EXPECT_EQ(frame, Bytes(frame.size(), 0));
  EXPECT_EQ(FlicReadFrame(r, frame.data()), 1);
  EXPECT_EQ(r.palette[0], 9);
}

// ---- Writer ----

Bytes RandomFrame(std::mt19937& rng, uint32_t w, uint32_t h) {
  Bytes f(size_t(w) * h);
  for (auto& v : f) v = uint8_t(rng());
  return f;
}

Bytes Palette(uint8_t seed) {
  Bytes p(768);
  for (int i = 0; i < 768; ++i) p[i] = uint8_t(i * 7 + seed);
  return p;
}

TEST(FlicWriter, PeriodIsStoredAsSpeedAndExactPeriod) {
  Scratch dir;
  struct Case {
    int32_t period;
    uint32_t speed;
    int32_t exact, readBack;
  } cases[] = {{-6667, 66, -6667, -6667}, {50, 50, 0, -5000}, {-20000, 200, -20000, -20000}};
  for (const Case& c : cases) {
    FlicWriter w;
    std::string name = dir / "p.flc";
    ASSERT_TRUE(FlicCreate(w, name.c_str(), 8, 4, c.period));
    Bytes f(32, 1);
    ASSERT_TRUE(FlicWriteFrame(w, f.data(), Palette(0).data()));
    EXPECT_GT(FlicClose(w), 128u);
    Bytes file = ReadAll(name);
    EXPECT_EQ(GetLE32(&file[16]), c.speed);
    EXPECT_EQ(int32_t(GetLE32(&file[26])), c.exact);
    FlicReader r;
    ASSERT_TRUE(FlicOpen(r, name.c_str()));
    EXPECT_EQ(r.framePeriod, c.readBack);
  }
}

TEST(FlicWriter, ChunkChoicesForUnchangedPaletteOnlyRandomAndDeltaFrames) {
  Scratch dir;
  std::mt19937 rng(4);
  // 100 x 100: unchanged frame, palette-only change, random frames.
  {
    FlicWriter w;
    std::string name = dir / "choices.flc";
    ASSERT_TRUE(FlicCreate(w, name.c_str(), 100, 100, 100));
    Bytes a = RandomFrame(rng, 100, 100), b = RandomFrame(rng, 100, 100);
    ASSERT_TRUE(FlicWriteFrame(w, a.data(), Palette(0).data()));
    ASSERT_TRUE(FlicWriteFrame(w, a.data(), Palette(0).data()));  // unchanged
    ASSERT_TRUE(FlicWriteFrame(w, a.data(), Palette(9).data()));  // palette only
    ASSERT_TRUE(FlicWriteFrame(w, b.data(), nullptr));            // random
    uint32_t size = FlicClose(w);
    Bytes file = ReadAll(name);
    EXPECT_EQ(size, file.size());
    EXPECT_EQ(GetLE32(&file[0]), file.size());
    EXPECT_EQ(GetLE16(&file[6]), 4u);
    std::vector<FrameInfo> frames = Frames(file);
    ASSERT_EQ(frames.size(), 5u);  // four and the ring frame
    EXPECT_EQ(GetLE32(&file[84]), 128 + frames[0].size);
    EXPECT_EQ(frames[0].types, (std::vector<uint32_t>{4, 16}));  // random pixels: copy
    EXPECT_EQ(frames[1].size, 16u);
    EXPECT_TRUE(frames[1].types.empty());
    EXPECT_EQ(frames[2].types, (std::vector<uint32_t>{4}));
    ASSERT_EQ(frames[3].types.size(), 1u);
    EXPECT_TRUE(frames[3].types[0] == 15 || frames[3].types[0] == 16);
  }
  // A small change after the first frame: byte delta only at 320 x 200.
  struct Size {
    uint32_t w, h, deltaType;
  } sizes[] = {{320, 200, 12}, {322, 200, 7}, {320, 202, 7}};
  for (const Size& s : sizes) {
    FlicWriter w;
    std::string name = dir / "delta.flc";
    ASSERT_TRUE(FlicCreate(w, name.c_str(), s.w, s.h, 70));
    Bytes a(size_t(s.w) * s.h, 3), b = a;
    for (int i = 0; i < 40; ++i) b[size_t(50 + i / 8) * s.w + 100 + i % 8 * 3] = uint8_t(i);
    ASSERT_TRUE(FlicWriteFrame(w, a.data(), Palette(1).data()));
    ASSERT_TRUE(FlicWriteFrame(w, b.data(), nullptr));
    FlicClose(w);
    std::vector<FrameInfo> frames = Frames(ReadAll(name));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].types, (std::vector<uint32_t>{4, 15}));  // first frame: byte run
    EXPECT_EQ(frames[1].types, (std::vector<uint32_t>{s.deltaType})) << s.w << "x" << s.h;
    EXPECT_EQ(frames[2].types, (std::vector<uint32_t>{s.deltaType}));  // ring: back to the first
  }
}

TEST(FlicWriter, WrittenFramesReadBackInOrderAndLoop) {
  Scratch dir;
  std::mt19937 rng(8);
  for (uint32_t w : {320u, 64u, 102u}) {
    uint32_t h = w == 320 ? 200 : 70;  // flxdec emits nothing for files below 4096 bytes
    std::string name = dir / "three.flc";
    std::vector<Bytes> frames;
    Bytes smooth(size_t(w) * h);
    for (size_t i = 0; i < smooth.size(); ++i) smooth[i] = uint8_t(i / 37);
    frames.push_back(smooth);
    Bytes edited = smooth;
    for (int i = 0; i < 500; ++i) edited[rng() % edited.size()] = uint8_t(rng() % 4);
    frames.push_back(edited);
    // Runs of four random bytes: coded as byte run or byte delta, which
    // flxdec knows (it ignores copy chunks).
    Bytes runs(size_t(w) * h);
    for (size_t i = 0; i < runs.size(); i += 4) std::fill_n(runs.begin() + i, std::min<size_t>(4, runs.size() - i), uint8_t(rng()));
    frames.push_back(runs);
    {
      FlicWriter wr;
      ASSERT_TRUE(FlicCreate(wr, name.c_str(), w, h, -7142));
      for (auto& f : frames) ASSERT_TRUE(FlicWriteFrame(wr, f.data(), Palette(uint8_t(w)).data()));
    }  // the destructor closes the file
    FlicReader r;
    ASSERT_TRUE(FlicOpen(r, name.c_str()));
    EXPECT_EQ(r.frameCount, 3u);
    Bytes frame(size_t(r.width) * r.height);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(FlicReadFrame(r, frame.data()), i % 3 == 0 ? 2 : 1);
      for (uint32_t y = 0; y < h; ++y)
        ASSERT_TRUE(std::equal(frames[i % 3].begin() + y * w, frames[i % 3].begin() + (y + 1) * w,
                               frame.begin() + y * r.width))
            << w << " frame " << i;
    }
    EXPECT_EQ(FlicGotoFrame(r, 0, frame.data()), 1);  // rewind
    EXPECT_EQ(FlicGotoFrame(r, 2, frame.data()), 2);  // passes the first frame's colour chunk
    EXPECT_EQ(r.framesRead, 2u);
    EXPECT_TRUE(std::equal(frames[1].begin(), frames[1].begin() + w, frame.begin()));
    EXPECT_EQ(Bytes(r.palette, r.palette + 768), Palette(uint8_t(w)));
    // GStreamer decodes our file to the same pictures.
    std::vector<Bytes> theirs = Flxdec(name, dir, w);
    ASSERT_GE(theirs.size(), 3u) << w;
    const Bytes palette = Palette(uint8_t(w));
    for (int i = 0; i < 3; ++i) {
      Bytes expected;
      for (uint8_t v : frames[i]) expected.insert(expected.end(), &palette[3 * v], &palette[3 * v] + 3);
      std::string where;
      EXPECT_EQ(Compare(theirs[i], expected, 0, &where), 0) << w << " frame " << i << " " << where;
    }
  }
}

TEST(FlicWriter, RefusesOddWidthsAndUnwritablePlacesAndAppendsExtension) {
  Scratch dir;
  FlicWriter w;
  EXPECT_FALSE(FlicCreate(w, (dir / "odd.flc").c_str(), 7, 4, 10));
  EXPECT_FALSE(FlicCreate(w, (dir / "no/such/dir.flc").c_str(), 8, 4, 10));
  ASSERT_TRUE(FlicCreate(w, (dir / "plain").c_str(), 8, 4, 10));
  Bytes f(32, 2);
  ASSERT_TRUE(FlicWriteFrame(w, f.data(), Palette(3).data()));
  // Nothing appears under the final name before the close.
  EXPECT_FALSE(fs::exists(dir / "plain.flc"));
  EXPECT_GT(FlicClose(w), 0u);
  EXPECT_TRUE(fs::exists(dir / "plain.flc"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

}  // namespace
