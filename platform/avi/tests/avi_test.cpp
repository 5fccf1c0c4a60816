// AVI reader: files made by GStreamer's avimux compared with GStreamer's own
// decoding, and hand-made files for palettes, RLE, missing indexes and damage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "avi/avi.h"
#include "avi_fixture.h"
#include "bytes/bytes.h"

using namespace avitest;

namespace {


// The directory is made on the first call and kept for the rest of the process, so a file written
// by one test can be found by another. mkdtemp fills in the X characters in place, which is why
// the template is a writable array.
std::string Scratch() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/avi_test_XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

bool HaveGstreamer() { return std::system("gst-launch-1.0 --version >/dev/null 2>&1") == 0; }

// The pipeline text goes through the shell unquoted, and only exit status 0 counts as success.
// Output is thrown away, so a failed pipeline shows up only through the caller's check.
bool Gst(const std::string& pipeline) { return std::system(("gst-launch-1.0 -q " + pipeline + " >/dev/null 2>&1").c_str()) == 0; }

// A macro, not a function: GTEST_SKIP returns from the function it stands in, so it has to expand
// inside the test body itself.
#define NEED_GSTREAMER()                                                           \
  if (!HaveGstreamer()) GTEST_SKIP() << "gst-launch-1.0 is not installed (tools/setup.sh installs it)"

// A view into a packed DIB (header, colour table, pixels in one block). It owns nothing, so pixels
// needed after the stream is released must be copied out first.
struct Frame {
  const AviBitmapHeader* header;
  const uint8_t* table;
  const uint8_t* pixels;
  uint64_t stride;
};

Frame Unpack(const uint8_t* dib) {
  Frame f{};
  f.header = reinterpret_cast<const AviBitmapHeader*>(dib);
  f.table = dib + f.header->biSize;
  // Up to 8 bits a colour count of 0 means a full table, so 8-bit pictures have 256 entries and
  // the pixels start 1024 bytes after the header. Deeper pictures are taken to have no table.
  uint32_t colours = f.header->biBitCount <= 8 ? (f.header->biClrUsed ? f.header->biClrUsed : 1u << f.header->biBitCount) : 0;
  f.pixels = f.table + 4 * colours;
  // Rows are padded to 4 bytes: 5 pixels of 8 bits give (40 + 31) / 32 = 2 words, 8 bytes; 320
  // pixels of 24 bits give exactly 960.
  f.stride = ((uint64_t(f.header->biWidth) * f.header->biBitCount + 31) / 32) * 4;
  return f;
}

// Compares every frame with GStreamer's top-down decode (rows of `decStride`).
void CompareFrames(AviStream* s, const Bytes& decoded, uint32_t frames, uint32_t width, uint32_t height,
                   uint32_t bytesPerPixel, uint64_t decStride, int tolerance) {
  // Checked first because the loops index the decoded bytes without further tests. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_GE(decoded.size(), decStride * height * frames);
  for (uint32_t i = 0; i < frames; ++i) {
    const uint8_t* dib = AviStreamGetFrame(s, AviStreamStart(s) + i);
    ASSERT_NE(dib, nullptr) << i;
    Frame f = Unpack(dib);
    ASSERT_EQ(f.header->biWidth, int32_t(width));
    ASSERT_EQ(f.header->biHeight, int32_t(height));
    int worst = 0;
    for (uint32_t y = 0; y < height; ++y) {
      // DIB rows are stored bottom-up, so the top row y = 0 of a 240-row picture is stored row
      // 239.
      const uint8_t* ours = f.pixels + (height - 1 - y) * f.stride;
      const uint8_t* theirs = decoded.data() + (uint64_t(i) * height + y) * decStride;
      // Only pixel bytes are compared, never the row padding, and the largest difference in the
      // whole frame is kept for one check below.
      for (uint32_t x = 0; x < width * bytesPerPixel; ++x) worst = std::max(worst, std::abs(int(ours[x]) - int(theirs[x])));
    }
    ASSERT_LE(worst, tolerance) << "frame " << i;
  }
}

TEST(AviGstreamer, UncompressedBgrAndGreyMatchGstreamerDecode) {
  NEED_GSTREAMER();
  struct Case {
    const char* format;
    const char* codec;
    uint32_t bytesPerPixel, bits;
  } cases[] = {{"BGR", "BGR", 3, 24}, {"GRAY8", "GRAY8", 1, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::string avi = Scratch() + "/" + c.format + ".avi", raw = Scratch() + "/" + c.format + ".raw";
    ASSERT_TRUE(Gst(std::string("videotestsrc num-buffers=30 pattern=smpte ! video/x-raw,format=") + c.format +
                    ",width=320,height=240,framerate=15/1 ! avimux ! filesink location=" + avi));
    // The reference is headerless raw video, frames back to back, so a frame can be found by its
    // size alone. At width 320 both formats have rows that are already multiples of 4 bytes.
    ASSERT_TRUE(Gst("filesrc location=" + avi + " ! avidemux ! videoconvert ! video/x-raw,format=" + c.codec +
                    " ! filesink location=" + raw));
    int error = 1;
    AviStream* s = AviStreamOpen(avi.c_str(), kAviVideo, 0, &error);
    ASSERT_NE(s, nullptr) << error;
    AviStreamInfo info;
    ASSERT_TRUE(AviStreamGetInfo(s, &info));
    EXPECT_EQ(info.scale, 1u);
    EXPECT_EQ(info.rate, 15u);
    EXPECT_EQ(info.length, 30u);
    EXPECT_EQ(info.right, 320);
    EXPECT_EQ(info.bottom, 240);
    ASSERT_TRUE(AviStreamGetFrameOpen(s));
    uint32_t bytes = 0, got = 0;
    // Without a buffer the read only reports sizes: one BGR frame is 320 * 240 * 3 = 230400 bytes.
    EXPECT_EQ(AviStreamRead(s, 3, 1, nullptr, 0, &bytes, &got), kAviOk);
    EXPECT_EQ(bytes, 320u * 240 * c.bytesPerPixel);
    EXPECT_EQ(got, 1u);
    Frame f = Unpack(AviStreamGetFrame(s, 0));
    EXPECT_EQ(f.header->biBitCount, c.bits);
    if (c.bits == 8) {
      // Grey pictures need a table that maps each index to itself: entry 200 is 0xC8 in blue,
      // green and red, with the fourth byte 0.
      EXPECT_EQ(GetLE32(f.table + 4 * 200), 0x00C8C8C8u) << "grey ramp";
    }
    // Nothing here is lossy, so the tolerance is 0.
    CompareFrames(s, ReadFile(raw), 30, 320, 240, c.bytesPerPixel, 320 * c.bytesPerPixel, 0);
    // Backwards and repeated access give the same pictures.
    CompareFrames(s, ReadFile(raw), 1, 320, 240, c.bytesPerPixel, 320 * c.bytesPerPixel, 0);
    AviStreamRelease(s);
  }
}

// Two tests share this file, and whichever runs first makes it. Both streams last 2 seconds: 30
// frames at 15 a second, and 20 * 2205 = 44100 samples at 22050 a second.
std::string MjpegFile() {
  std::string avi = Scratch() + "/mjpeg.avi";
  if (!std::filesystem::exists(avi))
    Gst("avimux name=mux ! filesink location=" + avi +
        " videotestsrc num-buffers=30 pattern=ball ! video/x-raw,width=320,height=240,framerate=15/1 ! jpegenc "
        "quality=85 ! mux. audiotestsrc num-buffers=20 samplesperbuffer=2205 wave=sine freq=440 ! "
        "audio/x-raw,format=S16LE,rate=22050,channels=2,layout=interleaved ! mux.");
  return avi;
}

TEST(AviGstreamer, MotionJpegAndPcmMatchGstreamerDecode) {
  NEED_GSTREAMER();
  std::string avi = MjpegFile(), raw = Scratch() + "/mjpeg.raw", pcm = Scratch() + "/mjpeg.pcm";
  ASSERT_TRUE(Gst("filesrc location=" + avi + " ! avidemux ! jpegdec ! videoconvert ! video/x-raw,format=BGR ! filesink location=" + raw));
  ASSERT_TRUE(Gst("filesrc location=" + avi + " ! avidemux ! audio/x-raw ! filesink location=" + pcm));
  AviStream* v = AviStreamOpen(avi.c_str(), kAviVideo, 0);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(AviStreamGetFrameOpen(v));
  EXPECT_EQ(AviStreamLength(v), 30u);
  // JPEG decoders may round differently, so each byte may be off by up to 6. The stride is 320 * 3
  // = 960.
  CompareFrames(v, ReadFile(raw), 30, 320, 240, 3, 960, 6);
  AviStreamRelease(v);

  AviStream* a = AviStreamOpen(avi.c_str(), kAviAudio, 0);
  ASSERT_NE(a, nullptr);
  uint8_t format[64];
  // Goes in as the room in the buffer and comes back as the size of the format.
  uint32_t size = sizeof format;
  ASSERT_EQ(AviStreamReadFormat(a, AviStreamStart(a), format, &size), kAviOk);
  ASSERT_EQ(size, 16u);
  // The bytes are a wave format: tag 1 (PCM) at 0, channels at 2, sample rate at 4 and bits per
  // sample at 14.
  EXPECT_EQ(format[0] | format[1] << 8, 1);
  EXPECT_EQ(format[2], 2);
  EXPECT_EQ(GetLE32(format + 4), 22050u);
  EXPECT_EQ(format[14], 16);
  // Audio length counts sample frames, both channels together, not bytes.
  EXPECT_EQ(AviStreamLength(a), 44100u);
  EXPECT_FALSE(AviStreamGetFrameOpen(a));
  // Read in odd-sized blocks that cross chunk boundaries.
  Bytes all, buf(4 * 1000 + 3);
  // One position is 4 bytes (two 16-bit channels). The buffer holds 1000 of them plus 3 spare
  // bytes, which must never be filled with part of a sample.
  uint32_t pos = AviStreamStart(a), bytes = 0, got = 0;
  while (AviStreamRead(a, pos, 1000, buf.data(), uint32_t(buf.size()), &bytes, &got) == kAviOk && got) {
    ASSERT_EQ(bytes, got * 4);
    all.insert(all.end(), buf.begin(), buf.begin() + bytes);
    // Moves on by what was delivered, which may be less than the 1000 asked for. After the loop
    // pos is just past the last sample, the position the next read must refuse.
    pos += got;
  }
  EXPECT_EQ(all, ReadFile(pcm));
  EXPECT_EQ(AviStreamRead(a, pos, 1, buf.data(), 4, &bytes, &got), kAviBadPosition);
  AviStreamRelease(a);
  // Stream numbers count within one type from 0, and the file has a single audio stream.
  EXPECT_EQ(AviStreamOpen(avi.c_str(), kAviAudio, 1), nullptr);
}

TEST(AviGstreamer, MotionJpegFramesWithoutHuffmanTablesUseTheStandardOnes) {
  NEED_GSTREAMER();
  std::string avi = MjpegFile();
  AviStream* s = AviStreamOpen(avi.c_str(), kAviVideo, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(AviStreamGetFrameOpen(s));
  uint32_t bytes = 0;
  // The first read learns the size, the second fetches the compressed bytes.
  ASSERT_EQ(AviStreamRead(s, 0, 1, nullptr, 0, &bytes, nullptr), kAviOk);
  Bytes jpeg(bytes);
  ASSERT_EQ(AviStreamRead(s, 0, 1, jpeg.data(), bytes, &bytes, nullptr), kAviOk);
  Frame f = Unpack(AviStreamGetFrame(s, 0));
  // Copied before the release, because f only points into the delivered picture. This is what the
  // stripped file must reproduce.
  Bytes expected(f.pixels, f.pixels + f.stride * 240);
  AviStreamRelease(s);
  // Take out every DHT segment (jpegenc writes the standard tables).
  Bytes stripped(jpeg.begin(), jpeg.begin() + 2);
  // The two bytes of the start marker are already copied, so the walk begins at the first segment.
  size_t i = 2;
  int removed = 0;
  // Stops at the start-of-scan marker 0xDA: what follows its header is entropy-coded data, which
  // cannot be walked by segment lengths.
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) {
    // The length is big-endian and counts its own two bytes but not the marker's, hence the extra
    // 2: a field of 0x001F makes a segment of 33 bytes.
    size_t len = 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    if (jpeg[i + 1] == 0xC4) ++removed;
    else stripped.insert(stripped.end(), jpeg.begin() + i, jpeg.begin() + i + len);
    i += len;
  }
  // Without this the test would pass with nothing taken out and prove nothing.
  ASSERT_GT(removed, 0);
  stripped.insert(stripped.end(), jpeg.begin() + i, jpeg.end());
  VideoFixture fx;
  fx.width = 320;
  fx.height = 240;
  fx.bits = 24;
  fx.compression = AviFourCC('M', 'J', 'P', 'G');
  fx.frames = {stripped};
  std::string name = Scratch() + "/nodht.avi";
  WriteFile(name, MakeAvi(fx));
  s = AviStreamOpen(name.c_str(), kAviVideo, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(AviStreamGetFrameOpen(s));
  f = Unpack(AviStreamGetFrame(s, 0));
  // The same decoder ran on the same coefficients, so the match must be exact, not within a
  // tolerance.
  EXPECT_EQ(Bytes(f.pixels, f.pixels + f.stride * 240), expected);
  AviStreamRelease(s);
}

// ---- hand-made files ----

AviStream* OpenFixture(const VideoFixture& fx, const char* name) {
  std::string path = Scratch() + "/" + name;
  WriteFile(path, MakeAvi(fx));
  AviStream* s = AviStreamOpen(path.c_str(), kAviVideo, 0);
  // A refusal by the frame decoder is folded into the same null result as a failed open, with the
  // stream released here. Otherwise the caller owns the stream and releases it.
  if (s && !AviStreamGetFrameOpen(s)) {
    AviStreamRelease(s);
    return nullptr;
  }
  return s;
}

// Bottom-up rows of the delivered 8-bit picture as top-down text rows.
std::vector<Bytes> Rows(const uint8_t* dib) {
  Frame f = Unpack(dib);
  std::vector<Bytes> rows;
  // Counts down from the last stored row, the top one, and takes only biWidth bytes, so padding
  // never reaches the comparison.
  for (int32_t y = f.header->biHeight - 1; y >= 0; --y)
    rows.emplace_back(f.pixels + y * f.stride, f.pixels + y * f.stride + f.header->biWidth);
  return rows;
}

TEST(AviFixture, PalettisedPicturesWithAndWithoutIndex) {
  // 5 x 2 pixels, rows padded to 8 bytes, bottom row first.
  Bytes frame0 = {1, 2, 3, 4, 5, 0, 0, 0, 6, 7, 8, 9, 10, 0, 0, 0};
  Bytes frame1 = {9, 9, 9, 9, 9, 0, 0, 0, 8, 8, 8, 8, 8, 0, 0, 0};
  struct Layout {
    const char* name;
    bool index, absolute, records;
  } layouts[] = {{"rel", true, false, false}, {"abs", true, true, false}, {"scan", false, false, true}, {"scanplain", false, false, false}};
  // The same frames and checks run over every layout: how a frame is located must not change what
  // is delivered.
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    VideoFixture fx;
    fx.width = 5;
    fx.bits = 8;
    fx.palette = {0x000000, 0x112233, 0x445566};
    // Frames are numbered from the stream's start, so the three are 2, 3 and 4, while 1 and 5 lie
    // just outside.
    fx.start = 2;
    fx.frames = {frame0, {}, frame1};
    fx.index = l.index;
    fx.absoluteIndex = l.absolute;
    fx.recordLists = l.records;
    AviStream* s = OpenFixture(fx, (std::string(l.name) + ".avi").c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AviStreamStart(s), 2u);
    EXPECT_EQ(AviStreamLength(s), 3u);
    const uint8_t* dib = AviStreamGetFrame(s, 2);
    ASSERT_NE(dib, nullptr);
    Frame f = Unpack(dib);
    EXPECT_EQ(f.header->biBitCount, 8);
    EXPECT_EQ(GetLE32(f.table + 4), 0x112233u);
    EXPECT_EQ(GetLE32(f.table + 8), 0x445566u);
    EXPECT_EQ(Rows(dib), (std::vector<Bytes>{{6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}}));
    // Preset to a wrong value, so the 0 expected below must have been written by the read.
    uint32_t bytes = 9;
    EXPECT_EQ(AviStreamRead(s, 3, 1, nullptr, 0, &bytes, nullptr), kAviOk);
    EXPECT_EQ(bytes, 0u);
    // Frame 4 is fetched before 3, so the repeat in 3 cannot simply be the picture delivered last.
    EXPECT_EQ(Rows(AviStreamGetFrame(s, 4)), (std::vector<Bytes>{{8, 8, 8, 8, 8}, {9, 9, 9, 9, 9}}));
    // The empty chunk repeats the picture before it, also when reached out of order.
    EXPECT_EQ(Rows(AviStreamGetFrame(s, 3)), (std::vector<Bytes>{{6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}}));
    EXPECT_EQ(AviStreamGetFrame(s, 1), nullptr);
    EXPECT_EQ(AviStreamGetFrame(s, 5), nullptr);
    AviStreamRelease(s);
  }
}

TEST(AviFixture, PaletteChangesApplyFromTheirFrameOn) {
  for (bool index : {true, false}) {
    SCOPED_TRACE(index);
    VideoFixture fx;
    fx.palette = {0x000000, 0x112233, 0x445566};
    fx.frames = {Bytes(8, 1), Bytes(8, 1), Bytes(8, 2)};
    // Entry 1 becomes red, green 0x80, blue 0xFF from frame 1 on; a damaged
    // change (first entry 255, four entries claimed) touches only entry 255.
    fx.paletteChanges = {{1, {1, 1, 0, 0, 0x10, 0x80, 0xFF, 0}}, {2, {255, 4, 0, 0, 1, 2, 3, 0}}};
    fx.index = index;
    AviStream* s = OpenFixture(fx, index ? "pc.avi" : "pc_scan.avi");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AviStreamLength(s), 3u);
    // Each call fetches its frame again, so the order of the checks below is also the order of
    // access: forward to frame 2, then back to 0.
    auto entry = [&](uint32_t frame, uint32_t i) { return GetLE32(Unpack(AviStreamGetFrame(s, frame)).table + 4 * i); };
    EXPECT_EQ(entry(0, 1), 0x112233u);
    // The change lists red, green, blue, while a table entry is stored blue first; read as a
    // little-endian number it becomes 0x1080FF.
    EXPECT_EQ(entry(1, 1), 0x1080FFu);
    EXPECT_EQ(entry(2, 1), 0x1080FFu);
    EXPECT_EQ(entry(2, 255), 0x010203u);
    // Had the four claimed entries wrapped from 255 round to 0, 1 and 2, this one would have
    // changed.
    EXPECT_EQ(entry(2, 2), 0x445566u);
    EXPECT_EQ(entry(0, 1), 0x112233u) << "going back restores the earlier table";
    EXPECT_EQ(entry(0, 255), 0u);
    AviStreamRelease(s);
  }
}

TEST(AviFixture, OneAndFourBitPicturesComeOutAsEightBit) {
  VideoFixture fx;
  fx.width = 9;
  fx.height = 1;
  fx.bits = 1;
  fx.palette = {0x000000, 0xFFFFFF};
  // The leftmost pixel is the highest bit: 0xA5 is 10100101, the top bit of 0x80 is the ninth
  // pixel, and two bytes pad the row to 4.
  fx.frames = {{0xA5, 0x80, 0, 0}};
  AviStream* s = OpenFixture(fx, "one.avi");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Rows(AviStreamGetFrame(s, 0)), (std::vector<Bytes>{{1, 0, 1, 0, 0, 1, 0, 1, 1}}));
  EXPECT_EQ(Unpack(AviStreamGetFrame(s, 0)).header->biBitCount, 8);
  AviStreamRelease(s);
  fx.bits = 4;
  fx.width = 3;
  fx.palette.assign(16, 0x010203);
  // The high nibble comes first: 1, 15, then 7. The last low nibble is unused.
  fx.frames = {{0x1F, 0x70, 0, 0}};
  s = OpenFixture(fx, "four.avi");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Rows(AviStreamGetFrame(s, 0)), (std::vector<Bytes>{{1, 15, 7}}));
  AviStreamRelease(s);
}

TEST(AviFixture, RleFramesBuildOnTheKeyFrame) {
  VideoFixture fx;
  fx.width = 6;
  fx.height = 3;
  fx.compression = 1;
  fx.palette = {0, 0x0000FF};
  // Key: bottom row 4 x 7 then absolute 3 values; middle row run of 6; top row delta down and end.
  fx.frames = {
      {4, 7, 0, 3, 1, 2, 3, 0, 0, 0, 6, 5, 0, 0, 2, 9, 0, 1},
      // Delta: skip two columns of the bottom row, write 2 x 0x20, then jump up to the top row.
      {0, 2, 2, 0, 2, 0x20, 0, 2, 0, 2, 1, 0x30, 0, 1},
      {0, 1},
  };
  fx.keys = {true, false, false};
  AviStream* s = OpenFixture(fx, "rle8.avi");
  ASSERT_NE(s, nullptr);
  using R = std::vector<Bytes>;
  // The run of four and the three literal values make seven pixels for a row of six, so the final
  // 3 is dropped. Pixels no code reaches stay 0.
  R key = {{9, 9, 0, 0, 0, 0}, {5, 5, 5, 5, 5, 5}, {7, 7, 7, 7, 1, 2}};
  // The second skip moves up two rows and keeps column 4, where 0x30 lands. All else comes from
  // the key frame.
  R delta = {{9, 9, 0, 0, 0x30, 0}, {5, 5, 5, 5, 5, 5}, {7, 7, 0x20, 0x20, 1, 2}};
  // Asking for frame 2 first makes the decoder start at the key frame and apply frame 1 on the
  // way; frame 2 holds only the end code.
  EXPECT_EQ(Rows(AviStreamGetFrame(s, 2)), delta);
  EXPECT_EQ(Rows(AviStreamGetFrame(s, 0)), key);
  EXPECT_EQ(Rows(AviStreamGetFrame(s, 1)), delta);
  AviStreamRelease(s);

  // RLE4: runs alternate nibbles; absolute runs are nibbles padded to words.
  fx.compression = 2;
  fx.bits = 4;
  fx.height = 1;
  fx.frames = {{3, 0x12, 0, 3, 0xAB, 0xC0, 0, 1}};
  fx.keys = {};
  s = OpenFixture(fx, "rle4.avi");
  ASSERT_NE(s, nullptr);
  // The run of 3 with 0x12 gives 1, 2, 1; the literal A, B, C takes two bytes, its last nibble
  // being padding.
  EXPECT_EQ(Rows(AviStreamGetFrame(s, 0)), (R{{1, 2, 1, 0xA, 0xB, 0xC}}));
  AviStreamRelease(s);
}

TEST(AviFixture, DamagedAndUnsupportedFilesFailCleanly) {
  int error = 0;
  std::string path = Scratch() + "/bad.avi";
  // A sound RIFF header with the wrong form type, so the refusal must come from the type and not
  // from a short file.
  WriteFile(path, Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  EXPECT_EQ(AviStreamOpen(path.c_str(), kAviVideo, 0, &error), nullptr);
  EXPECT_EQ(error, kAviNotAvi);
  EXPECT_EQ(AviStreamOpen((Scratch() + "/missing.avi").c_str(), kAviVideo, 0, &error), nullptr);
  EXPECT_EQ(error, kAviNoFile);

  VideoFixture fx;
  fx.frames = {Bytes(8, 1)};
  fx.compression = AviFourCC('X', 'V', 'I', 'D');
  WriteFile(path, MakeAvi(fx));
  AviStream* s = AviStreamOpen(path.c_str(), kAviVideo, 0, &error);
  // An unknown codec does not stop the open; only the frame decoder refuses, and asking for a
  // frame afterwards gives null.
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(AviStreamGetFrameOpen(s, &error));
  EXPECT_EQ(error, kAviUnsupported);
  EXPECT_EQ(AviStreamGetFrame(s, 0), nullptr);
  AviStreamRelease(s);
  EXPECT_EQ(AviStreamOpen(path.c_str(), kAviAudio, 0, &error), nullptr);
  EXPECT_EQ(error, kAviNoStream);

  // Absurd picture sizes are refused, and so are sizes no frame of the
  // file can fill (raw rows need all their bytes); an empty stream has
  // length 0.
  fx.compression = 0;
  fx.width = 100000;
  EXPECT_EQ(OpenFixture(fx, "wide.avi"), nullptr);
  fx.width = 16384;
  fx.height = 16384;
  // Even at one bit a pixel this size needs 2048 * 16384 = 33554432 bytes, against the 8 in the
  // frame.
  EXPECT_EQ(OpenFixture(fx, "unfilled.avi"), nullptr);
  // Run-length frames of only the end code are a valid black picture,
  // however small for its size.
  fx.compression = 1;
  fx.width = 640;
  fx.height = 480;
  fx.frames = {{0, 1}, {0, 1}};
  s = OpenFixture(fx, "black.avi");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Rows(AviStreamGetFrame(s, 1)), std::vector<Bytes>(480, Bytes(640, 0)));
  AviStreamRelease(s);
  fx.compression = 0;
  fx.height = 2;
  fx.width = 4;
  fx.frames.clear();
  s = OpenFixture(fx, "empty.avi");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(AviStreamLength(s), 0u);
  EXPECT_EQ(AviStreamGetFrame(s, 0), nullptr);
  AviStreamRelease(s);

  // A file cut in the middle of its frames: what is there decodes, the rest
  // of a short frame keeps the earlier picture, nothing reads beyond the file.
  fx.frames = {Bytes(8, 3), Bytes(8, 4)};
  fx.index = false;
  Bytes whole = MakeAvi(fx);
  // Starts at 12, the length of the RIFF header with its form type, and tries every length short
  // of the whole file.
  for (size_t cut = 12; cut < whole.size(); ++cut) {
    WriteFile(path, Bytes(whole.begin(), whole.begin() + cut));
    s = AviStreamOpen(path.c_str(), kAviVideo, 0);
    // Refusing a file cut this early is a valid result. Once the stream and its decoder open,
    // though, every frame it counts must be delivered.
    if (!s) continue;
    if (AviStreamGetFrameOpen(s)) {
      for (uint32_t i = 0; i < AviStreamLength(s); ++i) ASSERT_NE(AviStreamGetFrame(s, i), nullptr);
    }
    AviStreamRelease(s);
  }
}

}  // namespace
