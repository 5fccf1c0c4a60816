// How often the graphics and sound inputs open and look up each input file.
// This program stands in for the C library's open and stat (every call of
// the modules linked into it comes here first, then goes on to the real
// function) and counts the calls by name: a series of pictures must be
// opened once per pass over it, and a picture file must not be probed as a
// flic, a Flivoer file or a sound file by opening it again.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdarg>
#include <map>
#include <string>

#include "graphicsinput.h"
#include "imaging/imaging.h"
#include "palette.h"
#include "soundinput.h"
#include "../test_files.h"

namespace {

std::map<std::string, int>& Opens() {
  static std::map<std::string, int> counts;
  return counts;
}
std::map<std::string, int>& Stats() {
  static std::map<std::string, int> counts;
  return counts;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// open64 is the same function here (a 64-bit system), under the name the
// headers choose when files are built for large offsets.
extern "C" int open(const char* path, int flags, ...) {
  using OpenFunction = int (*)(const char*, int, ...);
  static const OpenFunction real = Next<OpenFunction>("open");
  ++Opens()[path];
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = mode_t(va_arg(args, int));
    va_end(args);
  }
  return real(path, flags, mode);
}
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));

extern "C" int stat(const char* path, struct stat* st) __THROW {
  using StatFunction = int (*)(const char*, struct stat*);
  static const StatFunction real = Next<StatFunction>("stat");
  ++Stats()[path];
  return real(path, st);
}

namespace {

using Saver = int (*)(const char*, const ImageDesc*);

// Three pictures f1 to f3 with the extension (8 x 8 unless asked), each in other colours.
void WriteSeries(const TempDir& dir, const std::string& ext, Saver save, uint32_t width = 8, uint32_t height = 8) {
  for (int n = 1; n <= 3; ++n) {
    ImageDesc image;
    ASSERT_EQ(allocimage(&image, width, height, 8), kImageOk);
    for (uint64_t i = 0; i < uint64_t(height) * image.buffwidth; ++i) image.ibuff[i] = uint8_t((i / 8 + n) % 4);
    for (int c = 0; c < 4; ++c) {
      image.palette[4 * c] = uint8_t(60 * c);
      image.palette[4 * c + 1] = uint8_t(40 * n);
      image.palette[4 * c + 2] = uint8_t(255 - 60 * c);
    }
    ASSERT_EQ(save(dir.File("f" + std::to_string(n) + ext).c_str(), &image), kImageOk);
    freeimage(&image);
  }
}

// Opens and stats of f1 to f3 since the counts were cleared, as "opens/stats"
// each. Every open of an input is preceded by one stat, the look at the
// file's kind that refuses a FIFO or a device without opening it (an open
// would wake a process waiting at a FIFO's other end).
std::string CountsOf(const TempDir& dir, const std::string& ext) {
  std::string out;
  for (int n = 1; n <= 3; ++n) {
    const std::string name = dir.File("f" + std::to_string(n) + ext);
    out += (n > 1 ? " " : "") + std::to_string(Opens()[name]) + "/" + std::to_string(Stats()[name]);
  }
  Opens().clear();
  Stats().clear();
  return out;
}

struct Format {
  const char* ext;
  Saver save;
  const char* perPass;  // opens and stats of each file in one pass
};
int SaveBmp(const char* name, const ImageDesc* image) { return savebmp(name, image, 0); }
int SaveJpg(const char* name, const ImageDesc* image) { return savejpg(name, image, 100); }
int SaveTga(const char* name, const ImageDesc* image) { return savetga(name, image, 1); }
int SaveTif(const char* name, const ImageDesc* image) { return savetif(name, image, 1); }
// A true-colour series (the JPEG frames) is read twice in a pass: the
// palette is built from all frames of the range first, by a second input on
// the same series (which opens every file to learn its frames, then reads
// it), before the first frame is delivered.
const Format kFormats[] = {{".bmp", SaveBmp, "1/1 1/1 1/1"}, {".gif", savegif, "1/1 1/1 1/1"},
                           {".tif", SaveTif, "1/1 1/1 1/1"}, {".pcx", savepcx, "1/1 1/1 1/1"},
                           {".tga", SaveTga, "1/1 1/1 1/1"}, {".jpg", SaveJpg, "3/3 3/3 3/3"}};

void ReadPass(GraphicsInput* in) {
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(GraphicsNextFrame(in)) << "frame " << n + 1;
  EXPECT_TRUE(in->LastFrame);
}

TEST(InputOpens, APictureSeriesIsOpenedOncePerPass) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.ext);
    TempDir dir;
    // The BMP frames are larger than what is read at once (6 MB each): their
    // first bytes are looked at before they are read, through the same open.
    if (f.save == SaveBmp) WriteSeries(dir, f.ext, f.save, 3000, 2000);
    else WriteSeries(dir, f.ext, f.save);
    uint64_t bytes = 0;
    for (int n = 1; n <= 3; ++n) bytes += std::filesystem::file_size(dir.File("f" + std::to_string(n) + f.ext));
    CountsOf(dir, f.ext);

    const std::string series = dir.File(std::string("f?") + f.ext + "*1-3");
    GraphicsInput* in = GraphicsOpen(nullptr, nullptr, nullptr, 2, 0, 256, 0, 0, 0, 0, 0, 0, 0, 0, 0, series.c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->FrameCount, 3u);
    EXPECT_EQ(in->FileSize, bytes);  // the sizes come from the bytes read, not from a look-up each
    EXPECT_EQ(CountsOf(dir, f.ext), "1/1 1/1 1/1") << "opening the series";
    ReadPass(in);
    EXPECT_EQ(CountsOf(dir, f.ext), f.perPass) << "the first pass";
    GraphicsRewind(in);
    ReadPass(in);
    EXPECT_EQ(CountsOf(dir, f.ext), f.perPass) << "the second pass";
    GraphicsClose(in);

    // The compressor asks the same series for its sound: one look at each
    // file tells that it is no sound file.
    EXPECT_EQ(SoundOpen(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, series.c_str()), nullptr);
    EXPECT_EQ(CountsOf(dir, f.ext), "1/1 1/1 1/1") << "the sound input";
  }
}

}  // namespace
