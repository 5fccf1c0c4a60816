/*
 * Makes movies, files and buffers for decoding tests and works out what a decoded frame should
 * look like. MakeSample and DecodeFuzzTemplate fill a SimpleMovie from a seeded generator, turn it
 * into a plan and write that to bytes, which OpenBytes hands to the library through a TempFile. A
 * Target receives the decoder's output: Render predicts its whole contents, spare bytes included,
 * while ReadBack takes out just the picture. Both use the same row mapping, so a change to it
 * moves expected and read rows alike.
 */
#include "support/movie_util.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace fvotest {

TempFile::TempFile(const Bytes& data, size_t prefix, size_t suffix) {
  const char* dir = std::getenv("TMPDIR");
  std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/flivo-test-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  // mkstemp replaces the X characters in place, so it needs a writable copy of the name that ends
  // in a null byte.
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  path_ = name.data();
  Bytes all(prefix, 0);
  all.insert(all.end(), data.begin(), data.end());
  all.insert(all.end(), suffix, 0);
  size_t done = 0;
  // One write may take fewer bytes than asked, so the loop goes on from where the last one
  // stopped.
  while (done < all.size()) {
    ssize_t n = write(fd, all.data() + done, all.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  if (done != all.size()) throw std::runtime_error("cannot write a temporary file");
}

TempFile::~TempFile() { unlink(path_.c_str()); }

MoviePtr OpenBytes(const Bytes& data, uint32_t flags, int32_t extra) {
  // The name is unlinked when f goes at the return; a file still open then stays readable through
  // its descriptor.
  TempFile f(data);
  return MoviePtr(FlivoOpen(f.path(), flags, extra));
}

Target Target::For(uint32_t width, uint32_t shownHeight, uint32_t left, uint32_t top, uint32_t margin,
                   bool bottomUp) {
  Target t;
  t.left = left, t.top = top;
  // With width 64, left 8 and margin 4 the pitch is 76; shown height 32 and top 4 give 38 rows,
  // two of them spare below the frame, so that a write just past its end hits canary bytes.
  t.pitch = int32_t(left + width + margin);
  t.height = top + shownHeight + 2;
  t.bottomUp = bottomUp;
  t.mem.assign(size_t(t.pitch) * t.height, kCanary);
  return t;
}

bool Target::Attach(FlivoMovie* m) {
  return FlivoToBuffer(m, left, top, pitch, height, mem.data(), bottomUp ? 1 : 0) != 0;
}

namespace {
// Physical row of logical (top-down) target row r.
size_t PhysicalRow(const Target& t, uint32_t r) { return t.bottomUp ? t.height - 1 - r : r; }
}  // namespace

Bytes Render(const Target& t, const Bytes& base, const Image& coded, YMode mode) {
  Bytes out = base;
  for (uint32_t y = 0; y < coded.height; ++y) {
    uint32_t rows[2] = {t.top + y, t.top + y};
    int n = 1;
    // For y = 3 and top 4, interlaced output goes to row 10 and leaves row 11 as it was in base;
    // doubled output fills both.
    if (mode == YMode::Interlace) rows[0] = t.top + 2 * y;
    if (mode == YMode::Double) rows[0] = t.top + 2 * y, rows[1] = t.top + 2 * y + 1, n = 2;
    for (int k = 0; k < n; ++k)
      std::memcpy(&out[PhysicalRow(t, rows[k]) * size_t(t.pitch) + t.left], &coded.px[size_t(y) * coded.width],
                  coded.width);
  }
  return out;
}

Image ReadBack(const Target& t, uint32_t width, uint32_t codedHeight, YMode mode) {
  Image im(width, codedHeight);
  for (uint32_t y = 0; y < codedHeight; ++y) {
    uint32_t r = mode == YMode::Normal ? t.top + y : t.top + 2 * y;
    std::memcpy(&im.px[size_t(y) * width], &t.mem[PhysicalRow(t, r) * size_t(t.pitch) + t.left], width);
  }
  return im;
}

Palette8 MoviePalette(const FlivoMovie* m) {
  Palette8 p;
  std::memcpy(p.data(), m->Palette, p.size());
  return p;
}

std::string FirstDifference(const Image& expected, const Image& actual) {
  if (expected.width != actual.width || expected.height != actual.height) return "sizes differ";
  for (uint32_t y = 0; y < expected.height; ++y)
    for (uint32_t x = 0; x < expected.width; ++x)
      if (expected.at(x, y) != actual.at(x, y)) {
        std::ostringstream s;
        s << "pixel (" << x << ", " << y << ") block (" << x / 4 << ", " << y / 4 << "): expected "
          << int(expected.at(x, y)) << ", got " << int(actual.at(x, y));
        return s.str();
      }
  return {};
}

// The same arguments give the same movie. Adding or moving a draw from rng changes the pictures
// and palettes made after it.
SampleMovie MakeSample(uint32_t width, uint32_t height, uint32_t frames, bool ring, uint64_t seed,
                       unsigned changePercent, bool escapeLeaves) {
  SampleMovie s;
  Rng rng(seed);
  SimpleMovie& sm = s.simple;
  sm.width = width, sm.height = height, sm.ring = ring, sm.escapeLeaves = escapeLeaves;
  sm.frameRateCode = 50;
  sm.pictures.push_back(MixedPicture(width, height, rng));
  sm.palettes.push_back(RandomPalette(rng));
  for (uint32_t i = 1; i < frames; ++i) {
    sm.pictures.push_back(ChangedPicture(sm.pictures.back(), rng, changePercent));
    Palette6 p = sm.palettes.back();
    if (i % 3 == 1)  // every third frame changes a few entries
      for (int k = 0; k < 8; ++k) p[rng.Below(768)] = uint8_t(rng.Below(64));
    sm.palettes.push_back(p);
  }
  s.plan = BuildPlan(sm);
  s.written = WriteMovie(s.plan);
  return s;
}

const SampleMovie& DecodeFuzzTemplate() {
  // Few colours and masks keep the trees small, so opening the template
  // costs little next to decoding the fuzzer's frame.
  static const SampleMovie movie = [] {
    SampleMovie s;
    Rng rng(7);
    SimpleMovie& sm = s.simple;
    sm.width = 64, sm.height = 32, sm.ring = true, sm.escapeLeaves = true;
    // Bit 4 * y + x of a mask picks the colour of a pixel: 0x00FF gives colour b to the upper two
    // rows of a block, 0x3333 to the left two columns.
    const uint16_t masks[4] = {0x00FF, 0x3333, 0x8421, 0x0FF0};
    for (int f = 0; f < 3; ++f) {
      Image im = f ? sm.pictures.back() : Image(64, 32);
      for (uint32_t by = 0; by < 8; ++by)
        for (uint32_t bx = 0; bx < 16; ++bx) {
          if (f && rng.Below(3)) continue;  // later frames keep two thirds of their blocks
          uint32_t kind = rng.Below(3);
          // The ranges 0 to 3 and 4 to 7 do not meet, so a masked block really has two colours.
          uint8_t a = uint8_t(rng.Below(4)), b = uint8_t(4 + rng.Below(4));
          uint16_t mask = masks[rng.Below(4)];
          for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
              im.at(bx * 4 + x, by * 4 + y) = kind == 0   ? a
                                              : kind == 1 ? ((mask >> (4 * y + x)) & 1 ? b : a)
                                                          : uint8_t(rng.Below(4));
        }
      sm.pictures.push_back(im);
    }
    s.plan = BuildPlan(sm);
    s.written = WriteMovie(s.plan);
    return s;
  }();
  return movie;
}

}  // namespace fvotest
