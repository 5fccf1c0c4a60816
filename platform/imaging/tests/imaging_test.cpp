// Reading and writing every image format, checked against ImageMagick's own
// decoding of the same files and against giflib's and libtiff's tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

#include "imagemagick.h"

#include "bytes/bytes.h"

using namespace imagetest;

namespace {

constexpr uint32_t kW = 37, kH = 23;

struct Format {
  const char* name;
  InfoCall info;
  LoadCall load;
};
const Format kFormats[] = {{"bmp", bmpinfo, loadbmp}, {"gif", gifinfo, loadgif}, {"tif", tiffinfo, loadtif},
                           {"pcx", pcxinfo, loadpcx}, {"tga", tgainfo, loadtga}, {"jpg", jpeginfo, loadjpg}};

const Format& FormatOf(const std::string& file) {
  std::string ext = file.substr(file.rfind('.') + 1);
  for (const Format& f : kFormats)
    if (ext == f.name) return f;
  return kFormats[0];
}

// A 37 x 23 picture with smooth ramps and some noise, as a binary PPM.
Bytes SourcePpm() {
  std::string head = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
  Bytes ppm(head.begin(), head.end());
  std::mt19937 rng(7);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      ppm.push_back(uint8_t(x * 6 + rng() % 8));
      ppm.push_back(uint8_t(y * 10 + rng() % 8));
      ppm.push_back(uint8_t((x * y) % 256));
    }
  return ppm;
}

// Every fixture is made once per test program by ImageMagick.
class Fixtures : public ::testing::Environment {
 public:
  static ScratchDir* dir;
  void SetUp() override {
    dir = new ScratchDir;
    WriteFile(*dir / "src.ppm", SourcePpm());
  }
  void TearDown() override { delete dir; }
};
ScratchDir* Fixtures::dir = nullptr;
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Fixtures);

std::string Make(const std::string& file, const std::string& args) {
  std::string path = *Fixtures::dir / file;
  EXPECT_EQ(Run("convert " + (*Fixtures::dir / "src.ppm") + " -depth 8 " + args + path), 0) << file;
  return path;
}

struct MagickCase {
  const char* file;
  const char* args;    // ends with the output coder prefix or a blank
  uint32_t bits;       // what info must report
  int tolerance;       // largest difference per component from ImageMagick's decode
                       // (16-bit TIFF colour maps are taken >> 8, ImageMagick rounds)
};

const MagickCase kMagickCases[] = {
    {"rle8.bmp", "-colors 200 -type Palette BMP3:", 8, 0},
    {"raw8.bmp", "-colors 200 -type Palette -compress None BMP3:", 8, 0},
    {"raw4.bmp", "-colors 16 -type Palette BMP3:", 4, 0},
    {"mono.bmp", "-monochrome BMP3:", 1, 0},
    {"core24.bmp", "BMP2:", 24, 0},
    {"core8.bmp", "-colors 100 BMP2:", 8, 0},
    {"v5.bmp", "-type TrueColor BMP:", 24, 0},
    {"rgb565.bmp", "-define bmp:subtype=RGB565 BMP:", 16, 0},
    {"rgb555.bmp", "-define bmp:subtype=RGB555 BMP:", 16, 0},
    {"argb.bmp", "-alpha set BMP:", 32, 0},
    {"plain.gif", "-colors 200 ", 8, 0},
    {"interlaced.gif", "-colors 200 -interlace GIF ", 8, 0},
    {"pal.pcx", "-colors 200 ", 8, 0},
    {"rgb.pcx", "-type TrueColor ", 24, 0},
    {"t1.tga", "-colors 200 -type Palette -compress None ", 8, 0},
    {"t9.tga", "-colors 200 -type Palette -compress RLE ", 8, 0},
    {"t2.tga", "-type TrueColor -compress None ", 24, 0},
    {"t10.tga", "-type TrueColor -compress RLE ", 24, 0},
    {"t3.tga", "-type Grayscale -compress None ", 8, 0},
    {"t11.tga", "-type Grayscale -compress RLE ", 8, 0},
    // Every image origin, raw and run-length (the ones above are bottom-left).
    {"t1_top_left.tga", "-colors 200 -type Palette -compress None -orient TopLeft ", 8, 0},
    {"t1_top_right.tga", "-colors 200 -type Palette -compress None -orient TopRight ", 8, 0},
    {"t1_bottom_right.tga", "-colors 200 -type Palette -compress None -orient BottomRight ", 8, 0},
    {"t9_top_left.tga", "-colors 200 -type Palette -compress RLE -orient TopLeft ", 8, 0},
    {"t9_top_right.tga", "-colors 200 -type Palette -compress RLE -orient TopRight ", 8, 0},
    {"t9_bottom_right.tga", "-colors 200 -type Palette -compress RLE -orient BottomRight ", 8, 0},
    {"t10_top_right.tga", "-type TrueColor -compress RLE -orient TopRight ", 24, 0},
    {"none.tif", "-colors 200 -type Palette -compress None ", 8, 1},
    {"lzw.tif", "-colors 200 -type Palette -compress LZW ", 8, 1},
    {"packbits.tif", "-colors 200 -type Palette -compress RLE ", 8, 1},
    {"rgb.tif", "-type TrueColor ", 24, 0},
    {"grey.tif", "-type Grayscale ", 8, 0},
    {"mono.tif", "-monochrome -depth 1 ", 1, 0},
    {"colour.jpg", "-quality 90 ", 24, 3},
    {"grey.jpg", "-colorspace Gray ", 8, 3},
    {"progressive.jpg", "-quality 90 -interlace Plane ", 24, 3},
    {"progrey.jpg", "-colorspace Gray -interlace Plane ", 8, 3},
};

int LargestDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

class MagickFiles : public ::testing::TestWithParam<MagickCase> {};

TEST_P(MagickFiles, DecodeMatchesImageMagickAndOnlyItsOwnInfoAccepts) {
  const MagickCase& c = GetParam();
  std::string path = Make(c.file, c.args);
  const Format& own = FormatOf(c.file);
  for (const Format& f : kFormats) {
    ImageInfo info;
    int r = f.info(path.c_str(), &info);
    if (&f != &own) {
      EXPECT_NE(r, 0) << f.name << " info accepted " << c.file;
      continue;
    }
    ASSERT_EQ(r, 0);
    EXPECT_EQ(info.width, kW);
    EXPECT_EQ(info.height, kH);
    EXPECT_EQ(info.bits, c.bits);
  }
  Bytes ours = OurRgb(own.info, own.load, path);
  Bytes theirs = MagickRgb(path);
  ASSERT_EQ(theirs.size(), size_t(kW) * kH * 3);
  EXPECT_LE(LargestDifference(ours, theirs), c.tolerance) << c.file;
  if (std::string(own.name) == "tga") {
    // The same file with a TGA 2.0 footer (no extension area) reads alike.
    Bytes file = ReadFile(path);
    const std::string footer("\0\0\0\0\0\0\0\0TRUEVISION-XFILE.\0", 26);
    file.insert(file.end(), footer.begin(), footer.end());
    WriteFile(path + ".footer.tga", file);
    EXPECT_EQ(OurRgb(own.info, own.load, path + ".footer.tga"), ours) << c.file;
  }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, MagickFiles, ::testing::ValuesIn(kMagickCases),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           std::replace(n.begin(), n.end(), '.', '_');
                           return n;
                         });

// --- Hand-made variants ImageMagick does not write, checked with its reader.

// 8 x 4 picture of 16 colours: index = (x + 2y) mod 16.
uint8_t SmallIndex(uint32_t x, uint32_t y) { return uint8_t((x + 2 * y) % 16); }
const uint8_t kEga[16][3] = {{0, 0, 0},     {0, 0, 170},   {0, 170, 0},   {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
                             {170, 85, 0},  {170, 170, 170}, {85, 85, 85}, {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
                             {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

Bytes SmallRgb() {
  Bytes rgb;
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x) rgb.insert(rgb.end(), kEga[SmallIndex(x, y)], kEga[SmallIndex(x, y)] + 3);
  return rgb;
}


Bytes BmpHeader(int32_t height, uint32_t bits, uint32_t compression, const Bytes& pixels, int32_t width = 8) {
  Bytes b = {'B', 'M'};
  AppendLE32(b, 14 + 40 + 64 + uint32_t(pixels.size()));
  AppendLE32(b, 0);
  AppendLE32(b, 14 + 40 + 64);
  AppendLE32(b, 40);
  AppendLE32(b, uint32_t(width));
  AppendLE32(b, uint32_t(height));
  AppendLE16(b, 1);
  AppendLE16(b, bits);
  AppendLE32(b, compression);
  AppendLE32(b, uint32_t(pixels.size()));
  AppendLE32(b, 0);
  AppendLE32(b, 0);
  AppendLE32(b, 16);
  AppendLE32(b, 0);
  for (auto& e : kEga) b.insert(b.end(), {e[2], e[1], e[0], 0});
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST(HandMadeFiles, Rle4TopDownBmpAndFourPlanePcxMatchImageMagick) {
  ScratchDir dir;
  // RLE4, bottom-up: each row as one absolute run of 8 pixels, a delta
  // escape skipping nothing, then end of line; end of bitmap at the end.
  Bytes rle;
  for (int y = 3; y >= 0; --y) {
    rle.insert(rle.end(), {0, 8});
    for (uint32_t x = 0; x < 8; x += 2) rle.push_back(uint8_t(SmallIndex(x, y) << 4 | SmallIndex(x + 1, y)));
    rle.insert(rle.end(), {0, 0});
  }
  rle.insert(rle.end(), {0, 1});
  WriteFile(dir / "rle4.bmp", BmpHeader(4, 4, 2, rle));
  // Uncompressed 8-bit with a negative height: rows top-down.
  Bytes top;
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x) top.push_back(SmallIndex(x, y));
  WriteFile(dir / "topdown.bmp", BmpHeader(-4, 8, 0, top));
  // PCX with four 1-bit planes (EGA) and the 16-colour header palette.
  Bytes pcx(128, 0);
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 1, pcx[8] = 7, pcx[10] = 3, pcx[65] = 4, pcx[66] = 2;
  for (int i = 0; i < 16; ++i) std::memcpy(&pcx[16 + 3 * i], kEga[i], 3);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t plane = 0; plane < 4; ++plane) {
      uint8_t bitsOfRow = 0;
      for (uint32_t x = 0; x < 8; ++x) bitsOfRow |= uint8_t(((SmallIndex(x, y) >> plane) & 1) << (7 - x));
      pcx.insert(pcx.end(), {0xC1, bitsOfRow, 0xC1, 0});  // each byte as a run of one, then the pad byte
    }
  WriteFile(dir / "ega.pcx", pcx);

  for (const char* name : {"rle4.bmp", "topdown.bmp", "ega.pcx"}) {
    const Format& f = FormatOf(name);
    ImageInfo info;
    Bytes ours = OurRgb(f.info, f.load, dir / name, &info);
    EXPECT_EQ(ours, SmallRgb()) << name;
    EXPECT_EQ(MagickRgb(dir / name), SmallRgb()) << name;
  }
}

TEST(HandMadeFiles, TgaColourMapOriginAndRightTopOrigin) {
  ScratchDir dir;
  // Colour-mapped, map entries 100..103 only, pixels 100..103; origin top right.
  Bytes tga = {0, 1, 1, 100, 0, 4, 0, 24, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0x30};
  const uint8_t map[4][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};  // blue, green, red
  for (auto& e : map) tga.insert(tga.end(), e, e + 3);
  tga.insert(tga.end(), {100, 101, 102, 103});
  WriteFile(dir / "origin.tga", tga);
  ImageInfo info;
  ASSERT_EQ(tgainfo((dir / "origin.tga").c_str(), &info), 0);
  EXPECT_EQ(info.colors, 104u);
  ImageDesc image;
  ASSERT_EQ(allocimage(&image, 2, 2, 8), 0);
  ASSERT_EQ(loadtga((dir / "origin.tga").c_str(), &image), 0);
  // Stored rows run top-down, right to left; memory rows are bottom-up.
  EXPECT_EQ(image.ibuff[image.buffwidth + 0], 101);  // top left
  EXPECT_EQ(image.ibuff[image.buffwidth + 1], 100);
  EXPECT_EQ(image.ibuff[0], 103);
  EXPECT_EQ(image.ibuff[1], 102);
  EXPECT_EQ(image.palette[4 * 101 + 0], 40);  // blue
  EXPECT_EQ(image.palette[4 * 101 + 2], 60);  // red
  EXPECT_EQ(image.palette[4 * 99 + 2], 0);
  freeimage(&image);
}

// --- Our writers, checked by the outside tools and by reading back.

struct Saver {
  const char* file;
  int (*save)(const char*, const ImageDesc*);
  bool exact;
};

int SaveBmp(const char* n, const ImageDesc* i) { return savebmp(n, i, 0); }
int SaveJpg(const char* n, const ImageDesc* i) { return savejpg(n, i, 100); }
int SaveTgaRle(const char* n, const ImageDesc* i) { return savetga(n, i, 1); }
int SaveTgaRaw(const char* n, const ImageDesc* i) { return savetga(n, i, 0); }
int SaveTifLzw(const char* n, const ImageDesc* i) { return savetif(n, i, 1); }
int SaveTifPackBits(const char* n, const ImageDesc* i) { return savetif(n, i, 2); }
int SaveTifNone(const char* n, const ImageDesc* i) { return savetif(n, i, 0); }
int SavePcx(const char* n, const ImageDesc* i) { return savepcx(n, i); }
int SaveGif(const char* n, const ImageDesc* i) { return savegif(n, i); }

const Saver kSavers[] = {{"out.bmp", SaveBmp, true},       {"out.tga", SaveTgaRle, true},
                         {"raw.tga", SaveTgaRaw, true},    {"out.tif", SaveTifLzw, true},
                         {"pb.tif", SaveTifPackBits, true}, {"none.tif", SaveTifNone, true},
                         {"out.pcx", SavePcx, true},       {"out.gif", SaveGif, true},
                         {"out.jpg", SaveJpg, false}};

// An 8-bit 37 x 23 picture using all 256 entries of a shuffled palette.
void MakePalettePicture(ImageDesc& image) {
  ASSERT_EQ(allocimage(&image, kW, kH, 8), 0);
  std::vector<int> order(256);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  for (int i = 0; i < 256; ++i) {
    image.palette[4 * i] = uint8_t(order[i]);
    image.palette[4 * i + 1] = uint8_t(255 - order[i]);
    image.palette[4 * i + 2] = uint8_t(order[i] * 7);
  }
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) image.ibuff[y * image.buffwidth + x] = uint8_t((x * 7 + y * 37) % 256);
  image.colors = 256;
}

TEST(Writers, PalettePicturesKeepIndexesAndAllEntriesAndOutsideToolsAgree) {
  ScratchDir dir;
  ImageDesc image;
  MakePalettePicture(image);
  Bytes expected = RenderRgb(image);
  for (const Saver& s : kSavers) {
    std::string path = dir / s.file;
    ASSERT_EQ(s.save(path.c_str(), &image), 0) << s.file;
    Bytes theirs = MagickRgb(path);
    EXPECT_LE(LargestDifference(theirs, expected), s.exact ? 0 : 8) << s.file;
    if (!s.exact) continue;
    EXPECT_EQ(Capture("identify -format '%[type]' " + path), "Palette") << s.file;
    const Format& f = FormatOf(s.file);
    ImageInfo info;
    ASSERT_EQ(f.info(path.c_str(), &info), 0) << s.file;
    EXPECT_EQ(info.bits, 8u);
    ImageDesc back;
    ASSERT_EQ(allocimage(&back, kW, kH, 8), 0);
    ASSERT_EQ(f.load(path.c_str(), &back), 0) << s.file;
    EXPECT_EQ(std::memcmp(back.palette, image.palette, 1024), 0) << s.file;
    EXPECT_EQ(std::memcmp(back.ibuff, image.ibuff, size_t(back.buffwidth) * kH), 0) << s.file;
    freeimage(&back);
  }
  std::string tiff = Capture("tiffinfo " + (dir / "out.tif") + " 2>&1");
  EXPECT_NE(tiff.find("palette color"), std::string::npos) << tiff;
  EXPECT_NE(tiff.find("LZW"), std::string::npos) << tiff;
  EXPECT_NE(Capture("tiffinfo " + (dir / "pb.tif") + " 2>&1").find("PackBits"), std::string::npos);
  std::string gif = Capture("giftext " + (dir / "out.gif") + " 2>&1");
  EXPECT_NE(gif.find("Global Color Map"), std::string::npos) << gif;
  EXPECT_NE(gif.find("BitsPerPixel = 8"), std::string::npos) << gif;
  EXPECT_EQ(Capture("identify -format '%[compression]' " + (dir / "out.tga")), "RLE");
  freeimage(&image);
}

TEST(Writers, TrueColourPicturesRoundTripAndGifRefusesThem) {
  ScratchDir dir;
  ImageDesc image;
  ASSERT_EQ(allocimage(&image, kW, kH, 24), 0);
  std::mt19937 rng(5);
  for (uint32_t i = 0; i < image.buffwidth * kH; ++i) image.ibuff[i] = uint8_t(rng());
  Bytes expected = RenderRgb(image);
  for (const char* name : {"t.bmp", "t.tga", "t.tif", "t.pcx", "t.jpg"}) {
    std::string path = dir / name;
    const Saver* s = nullptr;
    for (const Saver& candidate : kSavers)
      if (FormatOf(candidate.file).name == FormatOf(name).name) s = &candidate;
    ASSERT_EQ(s->save(path.c_str(), &image), 0) << name;
    bool jpeg = FormatOf(name).name == std::string("jpg");
    if (!jpeg) {
      EXPECT_EQ(Capture("identify -format '%[type]' " + path), "TrueColor") << name;
      EXPECT_EQ(MagickRgb(path), expected) << name;
    }
    const Format& f = FormatOf(name);
    EXPECT_EQ(OurRgb(f.info, f.load, path), MagickRgb(path)) << name;
  }
  // GIF holds palette pictures only: the call fails and an old file stays.
  std::string gif = dir / "keep.gif";
  WriteFile(gif, {'o', 'l', 'd'});
  EXPECT_NE(savegif(gif.c_str(), &image), 0);
  EXPECT_EQ(ReadFile(gif), (Bytes{'o', 'l', 'd'}));
  freeimage(&image);
}

TEST(Writers, UnwritableTargetFailsAndLeavesNoTemporaryFile) {
  ScratchDir dir;
  ImageDesc image;
  MakePalettePicture(image);
  EXPECT_NE(savebmp((dir / "missing/dir.bmp").c_str(), &image, 0), 0);
  EXPECT_NE(savepcx("/proc/self/forbidden.pcx", &image), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  freeimage(&image);
}

// --- Descriptors, depths and conversions.

TEST(Descriptors, AllocationLimitsAndRowLayout) {
  ImageDesc image;
  EXPECT_EQ(allocimage(&image, 0, 10, 8), kImageBadData);
  EXPECT_EQ(allocimage(&image, 40000, 10, 8), kImageTooBig);
  EXPECT_EQ(allocimage(&image, 30000, 30000, 8), kImageTooBig);
  EXPECT_EQ(allocimage(&image, 10, 10, 7), kImageBadDepth);
  EXPECT_EQ(image.ibuff, nullptr);
  struct { uint32_t width, bits, pitch; } rows[] = {{5, 1, 4}, {33, 1, 8}, {9, 4, 8}, {5, 8, 8}, {5, 24, 16}, {3, 32, 12}};
  for (auto r : rows) {
    ASSERT_EQ(allocimage(&image, r.width, 3, r.bits), 0);
    EXPECT_EQ(image.buffwidth, r.pitch) << r.width << "x" << r.bits;
    EXPECT_EQ(image.colors, r.bits <= 8 ? 1 << r.bits : 0);
    freeimage(&image);
    EXPECT_EQ(image.ibuff, nullptr);
  }
}

TEST(Descriptors, LoadsIntoOtherDepthsAndWiderDescriptors) {
  std::string mono = Make("depth_mono.bmp", "-monochrome BMP3:");
  std::string pal = Make("depth_pal.gif", "-colors 200 ");
  std::string rgb = Make("depth_rgb.tga", "-type TrueColor ");
  Bytes monoRgb = MagickRgb(mono);
  // A 1-bit picture loads into 1, 4, 8, 24 and 32-bit descriptors alike.
  for (uint32_t bits : {1u, 4u, 8u, 24u, 32u}) {
    ImageDesc image;
    ASSERT_EQ(allocimage(&image, kW, kH, bits), 0);
    ASSERT_EQ(loadbmp(mono.c_str(), &image), 0) << bits;
    EXPECT_EQ(RenderRgb(image), monoRgb) << bits;
    freeimage(&image);
  }
  ImageDesc image;
  // 200 colours do not fit 4 bits; true colour does not fit 8.
  ASSERT_EQ(allocimage(&image, kW, kH, 4), 0);
  EXPECT_EQ(loadgif(pal.c_str(), &image), kImageBadDepth);
  freeimage(&image);
  ASSERT_EQ(allocimage(&image, kW, kH, 8), 0);
  EXPECT_EQ(loadtga(rgb.c_str(), &image), kImageBadDepth);
  freeimage(&image);
  ASSERT_EQ(allocimage(&image, kW, kH + 1, 8), 0);
  EXPECT_EQ(loadgif(pal.c_str(), &image), kImageBadArgument);
  freeimage(&image);
  // One column wider than the picture, as the graphics input allocates.
  ASSERT_EQ(allocimage(&image, kW + 1, kH, 24), 0);
  ASSERT_EQ(loadtga(rgb.c_str(), &image), 0);
  Bytes wide = RenderRgb(image), expected = MagickRgb(rgb);
  for (uint32_t y = 0; y < kH; ++y)
    EXPECT_TRUE(std::equal(expected.begin() + y * kW * 3, expected.begin() + (y + 1) * kW * 3,
                           wide.begin() + y * (kW + 1) * 3));
  freeimage(&image);
}

TEST(Descriptors, ConversionsBetweenPaletteAndTrueColour) {
  ImageDesc pal, rgb, back;
  MakePalettePicture(pal);
  ASSERT_EQ(allocimage(&rgb, kW, kH, 24), 0);
  ASSERT_EQ(convertpaltorgb(&pal, &rgb), 0);
  EXPECT_EQ(RenderRgb(rgb), RenderRgb(pal));
  ASSERT_EQ(allocimage(&back, kW, kH, 8), 0);
  ASSERT_EQ(convertrgbtopal(236, &rgb, &back), 0);
  EXPECT_LE(back.colors, 236);
  Bytes a = RenderRgb(rgb), b = RenderRgb(back);
  EXPECT_LE(LargestDifference(a, b), 26);  // half a step of a 6-level cube
  EXPECT_NE(convertrgbtopal(236, &pal, &back), 0);
  EXPECT_NE(convertpaltorgb(&rgb, &back), 0);
  freeimage(&pal);
  freeimage(&rgb);
  freeimage(&back);
}

// --- Damaged and foreign input.

TEST(BadInput, TruncatedAndCorruptedFilesFailCleanly) {
  ScratchDir dir;
  std::mt19937 rng(11);
  for (const MagickCase& c : kMagickCases) {
    Bytes whole = ReadFile(Make(c.file, c.args));
    const Format& f = FormatOf(c.file);
    for (size_t cut : {size_t(0), size_t(1), size_t(17), whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
      Bytes part(whole.begin(), whole.begin() + std::min(cut, whole.size()));
      std::string path = dir / (std::string("cut.") + f.name);
      WriteFile(path, part);
      OurRgb(f.info, f.load, path);  // must not crash or read out of bounds
    }
    for (int round = 0; round < 20; ++round) {
      Bytes bad = whole;
      for (int k = 0; k < 4; ++k) bad[rng() % bad.size()] = uint8_t(rng());
      std::string path = dir / (std::string("bad.") + f.name);
      WriteFile(path, bad);
      OurRgb(f.info, f.load, path);
    }
  }
}

// A file that ends before its picture's data does is refused, whatever
// the format and wherever the cut (palette, pixels, run-length codes).
TEST(BadInput, PicturesCutShortAreRefused) {
  ScratchDir dir;
  for (const MagickCase& c : kMagickCases) {
    const Bytes whole = ReadFile(Make(c.file, c.args));
    const Format& f = FormatOf(c.file);
    for (size_t cut : {size_t(40), whole.size() / 3, whole.size() / 2, whole.size() * 9 / 10}) {
      const std::string path = dir / (std::string("cut.") + f.name);
      WriteFile(path, Bytes(whole.begin(), whole.begin() + std::min(cut, whole.size())));
      EXPECT_TRUE(OurRgb(f.info, f.load, path).empty()) << c.file << " cut at " << cut << " of " << whole.size();
    }
  }
}

// A progressive JPEG cut anywhere is refused, also between two of its
// scans (libjpeg then only warns that the data ended and makes up the
// coefficients the missing scans hold); one that lacks only its end marker
// is read as the whole file is.
TEST(BadInput, ProgressiveJpegCutBetweenOrInsideScansIsRefused) {
  ScratchDir dir;
  for (const char* file : {"progressive.jpg", "progrey.jpg"}) {
    const MagickCase& c = *std::find_if(std::begin(kMagickCases), std::end(kMagickCases),
                                        [&](const MagickCase& m) { return std::string(m.file) == file; });
    const Bytes whole = ReadFile(Make(c.file, c.args));
    std::vector<size_t> scans;  // where each scan starts, and the end marker
    for (size_t i = 2; i + 1 < whole.size(); ++i)
      if (whole[i] == 0xFF && whole[i + 1] == 0xDA) scans.push_back(i);
    ASSERT_GE(scans.size(), 3u) << file << " is not progressive";
    scans.push_back(whole.size() - 2);
    std::vector<size_t> cuts;  // before each scan after the first, and inside each scan
    for (size_t i = 0; i + 1 < scans.size(); ++i) {
      if (i > 0) cuts.push_back(scans[i]);
      cuts.push_back((scans[i] + scans[i + 1]) / 2);
    }
    const Bytes all = OurRgb(jpeginfo, loadjpg, Make(c.file, c.args));
    ASSERT_FALSE(all.empty());
    for (size_t cut : cuts) {
      WriteFile(dir / "cut.jpg", Bytes(whole.begin(), whole.begin() + cut));
      EXPECT_TRUE(OurRgb(jpeginfo, loadjpg, dir / "cut.jpg").empty()) << file << " cut at " << cut << " of " << whole.size();
    }
    WriteFile(dir / "noend.jpg", Bytes(whole.begin(), whole.end() - 2));
    EXPECT_EQ(OurRgb(jpeginfo, loadjpg, dir / "noend.jpg"), all) << file;
  }
}

// A header read of a run-length bitmap reads its header only: the stream's
// end is checked by the load that decodes it, in the same walk.
TEST(BadInput, RunLengthBitmapEndIsCheckedByTheLoadAlone) {
  ScratchDir dir;
  Bytes rle;  // two rows of 8 pixels, then the data ends without an end code
  for (int y = 0; y < 2; ++y) rle.insert(rle.end(), {8, 3, 0, 0});
  WriteFile(dir / "cut.bmp", BmpHeader(4, 8, 1, rle));
  ImageInfo info;
  EXPECT_EQ(bmpinfo((dir / "cut.bmp").c_str(), &info), 0);
  EXPECT_EQ(info.height, 4u);
  ImageDesc image;
  ASSERT_EQ(allocimage(&image, 8, 4, 8), 0);
  EXPECT_EQ(loadbmp((dir / "cut.bmp").c_str(), &image), kImageBadData);
  rle.insert(rle.end(), {0, 1});  // the end code: the rows above it are background
  WriteFile(dir / "whole.bmp", BmpHeader(4, 8, 1, rle));
  EXPECT_EQ(loadbmp((dir / "whole.bmp").c_str(), &image), 0);
  freeimage(&image);
}

// Valid files whose data is small for the size they claim are read: a
// JPEG that lacks only its end marker, a run-length bitmap whose end code
// comes after a few rows (the rest is background), and an animation whose
// first frame is small on a large screen.
TEST(BadInput, ValidFilesSmallForTheirSizeAreRead) {
  ScratchDir dir;
  struct Case {
    std::string file;
    uint32_t width, height;
    size_t x, y;           // a pixel the data codes
    uint8_t r, g, b;       // and its colour
  };
  const Bytes jpeg = ReadFile(Make("noend.jpg", "-quality 90 "));
  ASSERT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  WriteFile(dir / "noend.jpg", Bytes(jpeg.begin(), jpeg.end() - 2));
  Bytes rle;  // ten rows of 640 pixels of colour 12, then the end code
  for (int y = 0; y < 10; ++y) {
    for (int i = 0; i < 5; ++i) rle.insert(rle.end(), {128, 12});
    rle.insert(rle.end(), {0, 0});
  }
  rle.insert(rle.end(), {0, 1});
  WriteFile(dir / "tenrows.bmp", BmpHeader(480, 8, 1, rle, 640));
  ASSERT_EQ(imagetest::Run("convert -size 100x100 xc:red -repage 2000x2000+50+60 " + (dir / "screen.gif")), 0);
  const Bytes whole = OurRgb(jpeginfo, loadjpg, *Fixtures::dir / "noend.jpg");
  ASSERT_FALSE(whole.empty());
  const Case cases[] = {{"noend.jpg", kW, kH, 3, 4, whole[(4 * kW + 3) * 3], whole[(4 * kW + 3) * 3 + 1],
                         whole[(4 * kW + 3) * 3 + 2]},
                        {"tenrows.bmp", 640, 480, 639, 479, 255, 85, 85},
                        {"screen.gif", 2000, 2000, 50, 60, 255, 0, 0}};
  for (const Case& c : cases) {
    const Format& f = FormatOf(c.file);
    ImageInfo info;
    const Bytes rgb = OurRgb(f.info, f.load, dir / c.file, &info);
    EXPECT_EQ(rgb.size(), size_t(c.width) * c.height * 3) << c.file;
    if (rgb.size() != size_t(c.width) * c.height * 3) continue;
    EXPECT_EQ(info.width, c.width) << c.file;
    const uint8_t* px = rgb.data() + (c.y * c.width + c.x) * 3;
    EXPECT_EQ(Bytes(px, px + 3), (Bytes{c.r, c.g, c.b})) << c.file;
  }
  EXPECT_EQ(OurRgb(jpeginfo, loadjpg, dir / "noend.jpg"), whole);
  // The bitmap's rows above its end code are background (index 0), as
  // gdk-pixbuf reads them (transparent there: flattened on black).
  // ImageMagick refuses such a bitmap as too short.
  ASSERT_EQ(imagetest::Run("gdk-pixbuf-thumbnailer -s 640 " + (dir / "tenrows.bmp") + " " + (dir / "theirs.png")), 0);
  const std::string theirs = Capture("convert " + (dir / "theirs.png") + " -background black -flatten -depth 8 rgb:-");
  EXPECT_EQ(OurRgb(bmpinfo, loadbmp, dir / "tenrows.bmp"), Bytes(theirs.begin(), theirs.end()));
}

TEST(BadInput, TextFileIsNoPictureOfAnyFormat) {
  ScratchDir dir;
  std::string path = dir / "notes.bmp";
  std::string text = "These are some notes, not a picture at all.\nSecond line of text here.\n";
  WriteFile(path, Bytes(text.begin(), text.end()));
  for (const Format& f : kFormats) {
    ImageInfo info;
    EXPECT_NE(f.info(path.c_str(), &info), 0) << f.name;
  }
  ImageInfo info;
  EXPECT_EQ(bmpinfo((dir / "absent.bmp").c_str(), &info), kImageOpen);
}

}  // namespace
