// Graphics input: list and series grammar, every kind of input delivering
// known frames, frame range and copy rectangle, and the inputs that must not open.
#include <unistd.h>

#include <filesystem>

#include "avi_fixture.h"
#include "flic.h"
#include "graphicsinput_support.h"
#include "support/fvo_writer.h"

using namespace gfxtest;

namespace {

// A bare input record for driving NextSeriesName directly.
struct SeriesDriver {
  // The record is filled by hand and not by GraphicsOpen, so the names in these tests need no
  // files behind them.
  GraphicsInput in;
  explicit SeriesDriver(const std::string& name, const std::string& list = "") {
    std::strcpy(in.Name, name.c_str());
    in.Progress = Record;
    if (!list.empty()) {
      in.ListFile = new BufFile(512);
      // EXPECT is used because the ASSERT macros return from the function, which a constructor
      // does not allow.
      EXPECT_TRUE(in.ListFile->Open(list.c_str()));
    }
  }
  // The driver owns the list file. Without a list the pointer is expected to be null, and deleting
  // null does nothing.
  ~SeriesDriver() { delete in.ListFile; }
  // The names up to the end marker (an empty name), as "name:first:last" for
  // plain members and "=name" for series members.
  std::vector<std::string> Run(size_t limit = 1000) {
    std::vector<std::string> out;
    char name[kGraphicsNameChars];
    int32_t first, last;
    // The limit is needed because a plain name given without a list comes back forever.
    // NextSeriesName keeps its position in the record, so another Run goes on from where this one
    // stopped.
    while (out.size() < limit) {
      bool series = NextSeriesName(&in, name, &first, &last);
      if (!name[0]) break;
      out.push_back(series ? "=" + std::string(name)
                           : std::string(name) + ":" + std::to_string(first) + ":" + std::to_string(last));
    }
    return out;
  }
};

TEST(GraphicsSeries, NamesOfSeriesGivenDirectly) {
  struct Case {
    const char* name;
    std::vector<std::string> expected;
  } cases[] = {
      {"Exam???.BMP*7", {"=Exam007.BMP"}},
      {"a??.bmp", {"=a00.bmp"}},
      {"a?.bmp*9-11", {"=a9.bmp", "=a10.bmp", "=a11.bmp"}},
      {"f?.tga*5-3", {"=f5.tga"}},  // the first name always comes
      {"p%s?.bmp*1-2", {"=p%s1.bmp", "=p%s2.bmp"}},  // a name is never a format
      {"plain.flc", {"plain.flc:0:0", "plain.flc:0:0"}},  // a plain name has no end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeriesDriver d(c.name);
    // A series gets one call more than it has members, so a surplus member would show up as a
    // mismatch. A plain name has no end marker to reach and gets exactly the expected number of
    // calls.
    EXPECT_EQ(d.Run(c.expected.size() + (c.expected[0][0] == '=' ? 1 : 0)), c.expected);
  }
  // 149 members, then the end, then the same series again from its start.
  SeriesDriver d("Exam???.BMP*1-149");
  std::vector<std::string> names = d.Run();
  ASSERT_EQ(names.size(), 149u);
  EXPECT_EQ(names.front(), "=Exam001.BMP");
  EXPECT_EQ(names.back(), "=Exam149.BMP");
  EXPECT_EQ(d.Run().size(), 149u);
}

TEST(GraphicsSeries, ListFileLines) {
  TempDir dir;
  std::string list = dir.File("a.lst");
  WriteAll(list,
           "# a comment line\n"
           "\n"
           "  clip.flc /s10 /E20  \n"
           "sub\\dir\\pic.bmp\r\n"
           "/e4 numbered??.tga /S2\n"
           "  # indented comment /s5\n"
           "one?.pcx*3\n"
           "rose??.gif*1-12 /e6\n"
           "last.avi /S7");
  SeriesDriver d("a.lst", list);
  // A series with "*" and its own range is one member that the range cuts.
  std::vector<std::string> expected = {"clip.flc:10:20",  "sub/dir/pic.bmp:0:0", "=numbered02.tga",
                                       "=numbered03.tga", "=numbered04.tga",     "=one3.pcx",
                                       "rose??.gif*1-12:0:6", "last.avi:7:0"};
  EXPECT_EQ(d.Run(), expected);
  EXPECT_EQ(d.Run(), expected) << "the end rewinds the list";

  // A line longer than any path is refused, not split into members.
  WriteAll(list, "first.flc\n" + std::string(kGraphicsNameChars, 'x') + ".flc\nnext.flc\n");
  // The refused line makes NextSeriesName return the empty name, so the run stops after first.flc
  // and does not reach next.flc.
  SeriesDriver l("a.lst", list);
  EXPECT_EQ(l.Run(), std::vector<std::string>{"first.flc:0:0"});
  // Failed is what tells this stop from the normal end of a list, since both give an empty name.
  EXPECT_TRUE(l.in.Failed);
  EXPECT_FALSE(g_messages.Of(ProgressError).empty());
}

// ---- kinds ----

Bytes GreyPalette() {
  // Entry i is the grey with all three components i, so a delivered colour shows which index it
  // came from.
  Bytes p(768);
  for (int i = 0; i < 256; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = uint8_t(i);
  return p;
}

TEST(GraphicsKinds, RawFramesArePitchedAndEndAtTheEndOfTheFile) {
  TempDir dir;
  // Width 5: records hold 5-byte rows; the delivered rows are pitched.
  Bytes palette = GreyPalette();
  // Byte 3 is the red of entry 1. Changing it marks this palette, so the checks below can tell it
  // from a plain grey one.
  palette[3] = 200;
  Bytes f1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, f2 = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  // The first record alone carries a palette; the two after it have to go on using it.
  WriteBytes(dir.File("m.raw"), RawFile(3, 5, 2, 4000, {{palette, f1}, {{}, f2}, {{}, f1}}));
  GraphicsInput* in = Open(dir.File("m"));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Kind, kGraphicsRaw);
  // The period of the header comes out negated. A negative rate counts units of 10 microseconds
  // and a positive one milliseconds, so -4000 is 40 ms a frame.
  EXPECT_EQ(in->FrameRate, -4000);
  // Rows of 5 pixels are padded to 8 bytes. Code that walks Pixels must step by Pitch, as
  // ReadAllFrames does, and not by Width.
  EXPECT_EQ(in->Pitch, 8u);
  std::vector<Delivered> frames = ReadAllFrames(in);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].pixels, f1);
  EXPECT_EQ(frames[1].pixels, f2);
  EXPECT_EQ(frames[0].palette[3], 200);
  // The last frame read has no palette in its record, which leaves its 5 x 2 pixels.
  EXPECT_EQ(in->FrameBytes, 10u);
  GraphicsRewind(in);
  // The second pass must find the palette of the first record again, not just the pixels.
  std::vector<Delivered> again = ReadAllFrames(in);
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[1].pixels, f2);
  EXPECT_EQ(again[0].palette, frames[0].palette);
  GraphicsClose(in);

  // /T1 sends even 8-bit frames through the halftone filter into true colour.
  OpenArgs t;
  t.halftone = 1;
  t.system = 2;
  in = Open(dir.File("m.raw"), t);
  ASSERT_NE(in, nullptr);
  // Bits is the depth after the filter has been chosen, SourceBits the depth in the file.
  EXPECT_EQ(in->Bits, 24u);
  EXPECT_EQ(in->SourceBits, 8u);
  frames = ReadAllFrames(in);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(in->FrameBits, 24u);
  // Pixel (1,1) is byte 1 * 5 + 1 = 6 of f1, which holds 7. Six bits a component leave steps of 4,
  // so 7 lies between 4 and 8 and the filter may pick either.
  const uint32_t grey = frames[0].Colour(1, 1, 5);  // index 7: grey 7, quantised at 6 bits a component
  EXPECT_TRUE(grey == 0x040404u || grey == 0x080808u) << std::hex << grey;
  GraphicsClose(in);

  // A file that claims more frames than it holds gives the frames it holds
  // (nothing made up after its last record); /S skips records (with their
  // palettes).
  WriteBytes(dir.File("short.raw"), RawFile(50, 5, 2, 4000, {{palette, f1}, {{}, f2}}));
  OpenArgs a;
  a.first = 2;
  in = Open(dir.File("short.raw"), a);
  ASSERT_NE(in, nullptr);
  // The header claims 50 frames, but the file holds 2. Starting at frame 2 leaves 2 - 2 + 1 = 1.
  EXPECT_EQ(in->FrameCount, 1u);
  frames = ReadAllFrames(in);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].pixels, f2);
  // The palette sits in the record that was skipped, yet it must apply to the frame after it.
  EXPECT_EQ(frames[0].palette[3], 200);
  GraphicsClose(in);

  // Headers that cannot be used.
  for (auto bad : {RawFile(0, 5, 2, 4000, {}), RawFile(1, 5, 2, 0, {{{}, f1}}), RawFile(1, 0, 2, 1, {}),
                   RawFile(1, 100000, 100000, 1, {})}) {
    // The four headers have no frames, a period of 0, a width of 0, and a picture of 10^10 pixels,
    // which is more than 32 bits can count.
    WriteBytes(dir.File("bad.raw"), bad);
    // The messages are shared by all tests and pile up. Clearing them lets the check below demand
    // exactly one error for this file.
    g_messages = {};
    EXPECT_EQ(Open(dir.File("bad.raw")), nullptr);
    EXPECT_EQ(g_messages.Of(ProgressError), std::vector<std::string>{"Error opening: " + dir.File("bad.raw") + "\r\nNot a format or codec this tool reads, or a damaged file."});
  }
}

TEST(GraphicsKinds, WavIsASoundOnlyPicture) {
  TempDir dir;
  // 16400 bytes at 8000 a second last 2.05 seconds. At 100 ms a frame that makes 20.5 frames, and
  // the half frame counts as a whole one: 21.
  WriteBytes(dir.File("s.wav"), WavFile(8000, 1, 8, 16400));  // 2.05 seconds
  GraphicsInput* in = Open(dir.File("s.wav"));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Kind, kGraphicsWav);
  EXPECT_EQ(in->FrameCount, 21u);
  EXPECT_EQ(in->FrameRate, 100);
  std::vector<Delivered> frames = ReadAllFrames(in);
  ASSERT_EQ(frames.size(), 21u);
  // The picture that goes with the sound has 16 pixels, all of index 0.
  EXPECT_EQ(frames[20].pixels, Bytes(16, 0));
  GraphicsClose(in);
  WriteBytes(dir.File("z.wav"), WavFile(8000, 0, 8, 100));  // no bytes per second
  // No channels make the byte rate 0, so no playing time can be worked out from the data size.
  EXPECT_EQ(Open(dir.File("z.wav")), nullptr);
}

TEST(GraphicsKinds, FlicsFromOutsideMatchTheFlicReader) {
  std::string name = std::string(FLIVO_TESTDATA_DIR) + "/flic/2422.flc";
  FlicReader reader;
  ASSERT_TRUE(FlicOpen(reader, name.c_str()));
  std::vector<Bytes> expected;
  // One buffer serves all reads because a flic frame may store just the changes to the one before.
  // The vector gets a copy of each finished state.
  Bytes frame(size_t(reader.width) * reader.height);
  for (uint32_t i = 0; i < reader.frameCount; ++i) {
    ASSERT_NE(FlicReadFrame(reader, frame.data()), 0);
    expected.push_back(frame);
  }
  // The width is kept for the rectangle check further down, since the reader is closed on the next
  // line.
  uint32_t width = reader.width;
  FlicEndRead(reader);
  OpenArgs a;
  a.first = 5;
  a.last = 9;
  GraphicsInput* in = Open(name, a);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Kind, kGraphicsFlic);
  EXPECT_EQ(in->FrameCount, 5u);
  // The second pass follows a rewind, which has to restart the decoding from the first frame for
  // the changes to add up again.
  for (int pass = 0; pass < 2; ++pass) {
    g_messages = {};
    std::vector<Delivered> frames = ReadAllFrames(in);
    ASSERT_EQ(frames.size(), 5u);
    // Frames count from 1 and the vector from 0, so frame 5 is expected[4].
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(frames[i].pixels, expected[4 + i]) << i;
    // Frames 1 to 4 are not delivered, but the later ones build on them, so they are read and
    // reported as skipped. As the messages are cleared in every pass, this also holds after the
    // rewind.
    EXPECT_EQ(g_messages.Of(ProgressNow).at(0), "Skipping frame 1...");
    GraphicsRewind(in);
  }
  GraphicsClose(in);
  // A rectangle cut from the first frame.
  a = {};
  a.x = 10;
  a.y = 20;
  a.width = 7;
  a.height = 3;
  // One frame is enough here, because the check is about the rectangle.
  a.last = 1;
  in = Open(name, a);
  ASSERT_NE(in, nullptr);
  std::vector<Delivered> frames = ReadAllFrames(in);
  ASSERT_EQ(frames.size(), 1u);
  // Delivered rows are 7 pixels wide and the full frame's rows are width pixels wide. Delivered
  // pixel (0,0) is pixel (10,20) of the frame.
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 7; ++x) EXPECT_EQ(frames[0].pixels[y * 7 + x], expected[0][(20 + y) * width + 10 + x]);
  GraphicsClose(in);
  // Under a .gif name, a file that is not a GIF is still tried as a flic.
  TempDir dir;
  std::filesystem::copy_file(name, dir.File("flic.gif"));
  in = Open(dir.File("flic.gif"));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Kind, kGraphicsFlic);
  // Two frames suffice: the second one is right only if the first was decoded before it.
  frames = ReadAllFrames(in, 2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].pixels, expected[1]);
  GraphicsClose(in);
}

TEST(GraphicsKinds, FlicWithoutFramesDoesNotOpen) {
  TempDir dir;
  Bytes header(128, 0);
  // Flic headers store their numbers low byte first.
  auto put16 = [&](size_t at, uint32_t v) { header[at] = uint8_t(v), header[at + 1] = uint8_t(v >> 8); };
  put16(0, 128);
  // 0xAF12 is the type number of an FLC file. The size of 128, the 8 x 8 picture and the depth of
  // 8 make an otherwise usable header, so the frame count of 0 is what the open has to refuse.
  put16(4, 0xAF12);
  put16(6, 0);  // frames
  put16(8, 8);
  put16(10, 8);
  put16(12, 8);
  put16(16, 50);
  put16(80, 128);
  WriteBytes(dir.File("empty.flc"), header);
  g_messages = {};
  EXPECT_EQ(Open(dir.File("empty.flc")), nullptr);
  EXPECT_EQ(g_messages.Of(ProgressError), std::vector<std::string>{"Error opening: " + dir.File("empty.flc") + "\r\nNot a format or codec this tool reads, or a damaged file."});
}

TEST(GraphicsKinds, FlivoerFilesThroughTheLibrary) {
  TempDir dir;
  fvotest::SimpleMovie m;
  m.width = 8;
  m.height = 4;
  m.frameRateCode = 66;
  for (int i = 0; i < 3; ++i) {
    fvotest::Image im(8, 4);
    // Indices run from 1 to 5 and the pattern shifts from picture to picture: pixel 0 is 1, 4 and
    // 2 in the three of them. A frame that was repeated or left out would not match.
    for (uint32_t k = 0; k < im.px.size(); ++k) im.px[k] = uint8_t((k * 7 + i * 3) % 5 + 1);
    m.pictures.push_back(im);
    fvotest::Palette6 p{};
    // Palette components in this format have 6 bits, hence the remainder of 64. The input delivers
    // 8 bits, so the comparison below widens them first.
    for (int e = 0; e < 768; ++e) p[e] = uint8_t((e + i * 11) % 64);
    m.palettes.push_back(p);
  }
  fvotest::WrittenMovie w = fvotest::WriteMovie(fvotest::BuildPlan(m));
  WriteBytes(dir.File("clip.fvo"), w.bytes);
  GraphicsInput* in = Open(dir.File("clip"));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Kind, kGraphicsFlivoer);
  EXPECT_EQ(in->FrameRate, 66);
  // The input was opened without an extension, and Name then holds the file that was found.
  EXPECT_EQ(std::string(in->Name), dir.File("clip.fvo"));
  std::vector<Delivered> frames = ReadAllFrames(in);
  ASSERT_EQ(frames.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(frames[i].pixels, m.pictures[i].px) << i;
    fvotest::Palette8 p = fvotest::Widen(m.palettes[i]);
    EXPECT_EQ(frames[i].palette, Bytes(p.begin(), p.end())) << i;
  }
  // Going back must restore the first picture and its palette, although the third one was the last
  // in use.
  GraphicsRewind(in);
  std::vector<Delivered> again = ReadAllFrames(in);
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[0].pixels, m.pictures[0].px);
  EXPECT_EQ(again[2].palette, frames[2].palette);
  GraphicsClose(in);
}

TEST(GraphicsKinds, AviInputsAndTheHalftoneDecision) {
  TempDir dir;
  avitest::VideoFixture fx;
  fx.width = 5;
  fx.height = 2;
  fx.palette = {0x000000, 0x102030, 0x405060};
  fx.scale = 1;
  fx.rate = 8;
  // Rows are stored bottom first and padded from 5 to 8 bytes, so the 16 bytes start with the
  // lower row. The second frame has no data at all.
  fx.frames = {{1, 2, 1, 2, 1, 0, 0, 0, 2, 2, 2, 2, 2, 0, 0, 0}, {}};
  // The outer 1 is the frame, counted from 0. The bytes are the first entry, the number of
  // entries, two of flags, and then red, green, blue and flags of the new colour.
  fx.paletteChanges = {{1, {1, 1, 0, 0, 0xFF, 0, 0, 0}}};  // entry 1 turns red at frame 2
  avitest::WriteFile(dir.File("p.avi"), avitest::MakeAvi(fx));
  GraphicsInput* in = Open(dir.File("p"));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Kind, kGraphicsAvi);
  // 8 frames a second last 125 ms each, which is 12500 units of 10 microseconds.
  EXPECT_EQ(in->FrameRate, -12500);
  EXPECT_EQ(in->Bits, 8u);
  std::vector<Delivered> frames = ReadAllFrames(in);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].pixels, (Bytes{2, 2, 2, 2, 2, 1, 2, 1, 2, 1}));  // top row first
  EXPECT_EQ(frames[0].Colour(0, 1, 5), 0x102030u);
  EXPECT_EQ(frames[1].pixels, frames[0].pixels);  // an empty chunk repeats the frame
  // The pixels repeat, but the palette does not. A caller that sees unchanged pixels must still
  // look at the palette.
  EXPECT_EQ(frames[1].Colour(0, 1, 5), 0xFF0000u);
  GraphicsClose(in);
  fx.paletteChanges.clear();

  // True colour: 9 frames are not halftoned with /T0, 10 are.
  fx.bits = 24;
  fx.palette.clear();
  for (int n : {9, 10}) {
    // A row of 5 pixels takes 15 bytes, padded to 16, so two rows make 32.
    fx.frames.assign(size_t(n), Bytes(32, 0x80));
    avitest::WriteFile(dir.File("t.avi"), avitest::MakeAvi(fx));
    in = Open(dir.File("t.avi"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->SourceBits, 24u);
    // The buffer exists just when frames go through the halftone filter, so it shows the decision:
    // from 10 frames on with the default setting.
    EXPECT_EQ(in->HalftoneBuffer != nullptr, n == 10);
    GraphicsClose(in);
  }
  // No frames, or a rate of 0: the input does not open.
  fx.frames.clear();
  avitest::WriteFile(dir.File("e.avi"), avitest::MakeAvi(fx));
  EXPECT_EQ(Open(dir.File("e.avi")), nullptr);
  fx.frames = {Bytes(32, 0)};
  // A rate of 0 gives no time for a frame.
  fx.rate = 0;
  avitest::WriteFile(dir.File("r.avi"), avitest::MakeAvi(fx));
  EXPECT_EQ(Open(dir.File("r.avi")), nullptr);
}

TEST(GraphicsKinds, ImagesAndImageSeriesFromImageMagick) {
  // Without the program the test is skipped and not failed, because the pictures are made while it
  // runs.
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed (tools/setup.sh installs it)";
  TempDir dir;
  const char* colours[] = {"red", "lime", "blue"};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(Shell("convert -size 6x4 xc:" + std::string(colours[i]) + " -fill white -draw 'point 1,2' -type palette BMP3:" +
                      dir.File("Exam00" + std::to_string(i + 1) + ".BMP")));
  GraphicsInput* in = Open(dir.File("Exam???.BMP*1-3"));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Kind, kGraphicsList);
  EXPECT_EQ(in->FrameCount, 3u);
  std::vector<Delivered> frames = ReadAllFrames(in);
  ASSERT_EQ(frames.size(), 3u);
  // The background colour tells which member a frame came from, and the white point at column 1,
  // row 2 shows that rows and columns are not swapped or turned over.
  const uint32_t expected[] = {0xFF0000, 0x00FF00, 0x0000FF};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(frames[i].Colour(0, 0, 6), expected[i]);
    EXPECT_EQ(frames[i].Colour(1, 2, 6), 0xFFFFFFu);
  }
  GraphicsClose(in);
  in = Open(dir.File("Exam???.BMP*2"));
  ASSERT_NE(in, nullptr);
  // One number after the "*" means that single member, not a series that starts there.
  EXPECT_EQ(in->FrameCount, 1u);
  GraphicsClose(in);

  // 1- and 4-bit pictures come as 8-bit frames, also with an odd /X.
  ASSERT_TRUE(Shell("convert -size 9x3 xc:white -fill black -draw 'point 1,0' -draw 'point 4,1' -draw 'point 8,2' "
                    "-type bilevel BMP3:" + dir.File("b1.bmp")));
  ASSERT_TRUE(Shell("convert -size 9x3 xc:white -fill black -draw 'point 1,0' -draw 'point 4,1' -draw 'point 8,2' "
                    "-colors 16 -depth 4 -type palette BMP3:" + dir.File("b4.bmp")));
  ASSERT_TRUE(Shell("convert -size 9x3 xc:white -fill black -draw 'point 1,0' -draw 'point 4,1' -draw 'point 8,2' "
                    "-type bilevel GIF:" + dir.File("b1.gif")));
  for (const char* name : {"b1.bmp", "b4.bmp", "b1.gif"}) {
    SCOPED_TRACE(name);
    OpenArgs a;
    // Column 1 lies inside a packed byte for both 1 and 4 bits a pixel, so the copy cannot start
    // on a byte boundary unless the pixels are unpacked first.
    a.x = 1;
    a.width = 8;
    in = Open(dir.File(name), a);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->Bits, 8u);
    frames = ReadAllFrames(in);
    ASSERT_EQ(frames.size(), 1u);
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        // The points were drawn at columns 1, 4 and 8 of the source. Adding 1 to x undoes the
        // offset of the rectangle.
        bool black = (x + 1 == 1 && y == 0) || (x + 1 == 4 && y == 1) || (x + 1 == 8 && y == 2);
        // Colours are compared instead of indices, since the order of the palette entries is up to
        // the program that wrote the file.
        EXPECT_EQ(frames[0].Colour(x, y, 8), black ? 0u : 0xFFFFFFu) << x << "," << y;
      }
    GraphicsClose(in);
  }
}

TEST(GraphicsKinds, EveryImageFormat) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed (tools/setup.sh installs it)";
  TempDir dir;
  struct Case {
    const char* file;
    const char* options;
    // kind and bits are what the open must report. tolerance is the largest allowed difference in
    // one colour component: 0 for palette pictures, 8 for true colour, which is delivered as
    // indices into a palette, and 24 for JPEG, which also loses detail in its own coding.
    uint32_t kind, bits;
    int tolerance;
    uint32_t fg = 0xF0E010, bg = 0x2050A0;  // rectangle at the top left, background
    bool rows = true;                        // check where the rectangle lies
  } cases[] = {
      {"p.bmp", "-type palette BMP3:", kGraphicsBmp, 8, 0},
      {"t.bmp", "-type truecolor BMP3:", kGraphicsBmp, 24, 8},
      {"p.gif", "GIF:", kGraphicsGif, 8, 0},
      {"p.tif", "-type palette TIFF:", kGraphicsTiff, 8, 0},
      {"d2.tif", "-fill '#AAFFFF' -draw 'point 6,0' -type palette -depth 2 TIFF:", kGraphicsTiff, 8, 0, 0xFFAA00, 0x0055AA},
      {"t.tif", "-type truecolor TIFF:", kGraphicsTiff, 24, 8},
      {"p.pcx", "-type palette PCX:", kGraphicsPcx, 8, 0},
      // ImageMagick's TGA files disagree with the imaging library about the
      // row order, so only the colours are checked there.
      {"t.tga", "-type truecolor TGA:", kGraphicsTga, 24, 8, 0xF0E010, 0x2050A0, false},
      {"p.tga", "-type palette TGA:", kGraphicsTga, 8, 0, 0xF0E010, 0x2050A0, false},
      {"j.jpg", "-quality 95 JPEG:", kGraphicsJpeg, 24, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    char command[256];
    // The rectangle covers columns 0 to 2 and rows 0 and 1 of a 7 x 5 picture. Lying in one
    // corner, it shows a picture that is turned over.
    std::snprintf(command, sizeof command, "convert -size 7x5 xc:'#%06X' -fill '#%06X' -draw 'rectangle 0,0 2,1' ", c.bg, c.fg);
    ASSERT_TRUE(Shell(command + std::string(c.options) + dir.File(c.file)));
    GraphicsInput* in = Open(dir.File(c.file));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->Kind, c.kind);
    EXPECT_EQ(in->Bits, c.bits);
    EXPECT_EQ(in->FrameCount, 1u);
    EXPECT_EQ(in->FrameRate, 100);
    std::vector<Delivered> frames = ReadAllFrames(in);
    ASSERT_EQ(frames.size(), 1u);
    // The three components are compared one by one; a difference of the whole numbers would let a
    // small change in red outweigh everything else.
    auto near = [&](uint32_t a, uint32_t b) {
      for (int sh = 0; sh < 24; sh += 8)
        if (std::abs(int((a >> sh) & 255) - int((b >> sh) & 255)) > c.tolerance) return false;
      return true;
    };
    const Delivered& f = frames[0];
    if (c.rows) {
      EXPECT_TRUE(near(f.Colour(1, 1, 7), c.fg)) << std::hex << f.Colour(1, 1, 7);
      EXPECT_TRUE(near(f.Colour(5, 4, 7), c.bg)) << std::hex << f.Colour(5, 4, 7);
    } else {
      // Turned over, the rectangle would lie in rows 3 and 4, so either row 1 or row 4 must show
      // it. Column 5 of the middle row is background both ways.
      EXPECT_TRUE(near(f.Colour(1, 1, 7), c.fg) || near(f.Colour(1, 4, 7), c.fg));
      EXPECT_TRUE(near(f.Colour(5, 2, 7), c.bg));
    }
    // For a single picture the bytes of the frame are those of its whole file.
    EXPECT_EQ(in->FrameBytes, std::filesystem::file_size(dir.File(c.file)));
    GraphicsClose(in);
  }
}

TEST(GraphicsKinds, GstreamerMotionJpegWithSound) {
  if (!Shell("gst-launch-1.0 --version")) GTEST_SKIP() << "gst-launch-1.0 is not installed (tools/setup.sh installs it)";
  TempDir dir;
  std::string avi = dir.File("mjpeg.avi");
  ASSERT_TRUE(Shell("gst-launch-1.0 -q avimux name=mux ! filesink location=" + avi +
                    " videotestsrc num-buffers=30 pattern=ball ! video/x-raw,width=320,height=240,framerate=15/1 ! "
                    "jpegenc quality=85 ! mux. audiotestsrc num-buffers=20 samplesperbuffer=2205 wave=sine freq=440 ! "
                    "audio/x-raw,format=S16LE,rate=22050,channels=2,layout=interleaved ! mux."));
  OpenArgs a;
  // The file has 30 frames and the range picks 3, so the values below show which of them follow
  // the file and which the range.
  a.last = 3;
  GraphicsInput* in = Open(avi, a);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Kind, kGraphicsAvi);
  // 15 frames a second last 66.666 ms each, cut to 6666 units of 10 microseconds.
  EXPECT_EQ(in->FrameRate, -6666);
  EXPECT_EQ(in->SourceBits, 24u);
  // 20 buffers of 2205 samples make 44100 samples, with 4 bytes for two 16-bit channels. Shared
  // among the 30 frames of the file, not the 3 chosen, that is 5880 bytes.
  EXPECT_EQ(in->AudioBytesPerFrame, 44100u * 4 / 30);
  EXPECT_EQ(in->HalftoneBuffer, nullptr);  // 3 frames
  std::vector<Delivered> frames = ReadAllFrames(in);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_GT(in->FrameBytes, in->AudioBytesPerFrame);
  GraphicsClose(in);
}

TEST(GraphicsKinds, NameWithoutExtensionTriesTheKindsInOrder) {
  TempDir dir;
  Bytes palette = GreyPalette();
  // The files pile up under one base name and the newest must win: .raw is found when alone, then
  // .avi is taken before it, then .fli before both.
  WriteBytes(dir.File("x.raw"), RawFile(1, 4, 4, 100, {{palette, Bytes(16, 3)}}));
  GraphicsInput* in = Open(dir.File("x"));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Kind, kGraphicsRaw);
  GraphicsClose(in);
  avitest::VideoFixture fx;
  fx.frames = {Bytes(8, 1)};
  avitest::WriteFile(dir.File("x.avi"), avitest::MakeAvi(fx));
  in = Open(dir.File("x"));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Kind, kGraphicsAvi);
  EXPECT_EQ(std::string(in->Name), dir.File("x.avi"));
  GraphicsClose(in);
  std::filesystem::copy_file(std::string(FLIVO_TESTDATA_DIR) + "/flic/hopper.fli", dir.File("x.fli"));
  in = Open(dir.File("x"));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Kind, kGraphicsFlic);
  EXPECT_EQ(std::string(in->Name), dir.File("x.fli"));
  GraphicsClose(in);
  g_messages = {};
  EXPECT_EQ(Open(dir.File("nothing")), nullptr);
  // When no kind is found, there is one error with the name as it was given, not one for every
  // extension tried.
  EXPECT_EQ(g_messages.Of(ProgressError), std::vector<std::string>{"Error opening: " + dir.File("nothing") + "\r\nNo such file or directory"});
}

// ---- frame range and rectangle ----

TEST(GraphicsRange, FirstAndLastFrame) {
  TempDir dir;
  std::vector<RawRecord> records;
  // All pixels of frame i have the value i, so one pixel identifies a delivered frame.
  for (uint8_t i = 1; i <= 8; ++i) records.push_back({i == 1 ? GreyPalette() : Bytes{}, Bytes(4, i)});
  WriteBytes(dir.File("r.raw"), RawFile(8, 2, 2, 100, records));
  struct Case {
    int32_t first, last;
    // A bound of 0 is open. A last frame below the first leaves the first one alone (5 to 3 gives
    // 5), a start past the end falls back to the last frame (20 gives 8), and a last frame past
    // the end is cut (7 to 99 gives 7 and 8).
    Bytes frames;  // first pixel of each delivered frame
  } cases[] = {{0, 0, {1, 2, 3, 4, 5, 6, 7, 8}}, {5, 3, {5}}, {20, 0, {8}}, {3, 5, {3, 4, 5}}, {0, 2, {1, 2}}, {7, 99, {7, 8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
    OpenArgs a;
    a.first = c.first;
    a.last = c.last;
    GraphicsInput* in = Open(dir.File("r.raw"), a);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->FrameCount, c.frames.size());
    Bytes got;
    for (const Delivered& d : ReadAllFrames(in)) got.push_back(d.pixels[0]);
    EXPECT_EQ(got, c.frames);
    GraphicsClose(in);
  }
}

TEST(GraphicsRange, CopyRectangleInsideAndBeyondTheFrame) {
  TempDir dir;
  Bytes pixels(6 * 4);
  // Pixels are numbered from 1 to 24, so a 0 in the result can only come from the fill outside the
  // picture.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i + 1);
  WriteBytes(dir.File("r.raw"), RawFile(1, 6, 4, 100, {{GreyPalette(), pixels}}));
  struct Case {
    uint32_t x, y, w, h;
    // Copied and extra parts add up to the size asked for. With x 4 and width 5 in a picture 6
    // wide, 2 columns are copied and 3 are filled. An offset past the edge, as x 9, copies none
    // and is no error.
    uint32_t copyW, copyH, extraW, extraH;
  } cases[] = {{1, 1, 3, 2, 3, 2, 0, 0}, {4, 2, 5, 3, 2, 2, 3, 1}, {9, 0, 3, 2, 0, 2, 3, 0}, {0, 7, 2, 2, 2, 0, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    OpenArgs a;
    a.x = c.x;
    a.y = c.y;
    a.width = c.w;
    a.height = c.h;
    GraphicsInput* in = Open(dir.File("r.raw"), a);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->CopyWidth, c.copyW);
    EXPECT_EQ(in->CopyHeight, c.copyH);
    EXPECT_EQ(in->ExtraWidth, c.extraW);
    EXPECT_EQ(in->ExtraHeight, c.extraH);
    std::vector<Delivered> frames = ReadAllFrames(in);
    ASSERT_EQ(frames.size(), 1u);
    for (uint32_t y = 0; y < c.h; ++y)
      for (uint32_t x = 0; x < c.w; ++x) {
        uint8_t expected = (x < c.copyW && y < c.copyH) ? pixels[(c.y + y) * 6 + c.x + x] : 0;
        EXPECT_EQ(frames[0].pixels[y * c.w + x], expected) << x << "," << y;
      }
    GraphicsClose(in);
  }
}

// ---- lists ----

TEST(GraphicsLists, MembersRangesAndRefusals) {
  TempDir dir;
  // Writes a file whose frames count up from base, so the first pixel tells both the member and
  // the frame.
  auto rawOf = [&](const std::string& name, uint8_t base, uint32_t count) {
    std::vector<RawRecord> records;
    for (uint32_t i = 0; i < count; ++i) records.push_back({i == 0 ? GreyPalette() : Bytes{}, Bytes(4, uint8_t(base + i))});
    WriteBytes(dir.File(name), RawFile(count, 2, 2, 100, records));
  };
  rawOf("a.raw", 10, 5);  // 10..14
  std::filesystem::create_directory(dir.File("sub"));
  rawOf("sub/b1.raw", 20, 2);  // 20, 21
  rawOf("sub/b2.raw", 30, 2);  // 30, 31
  std::string list = dir.File("l.lst");
  // /s3 is a frame range, as a.raw is a single file, and leaves 12, 13 and 14. /S1 /e2 number the
  // members of the series, b1 and b2, which are read whole: 3 + 2 + 2 = 7 frames.
  WriteAll(list, "# clips\n" + dir.File("a.raw") + " /s3\n" + dir.File("sub") + "\\b?.raw /S1 /e2\n");
  GraphicsInput* in = Open(list);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Kind, kGraphicsList);
  EXPECT_EQ(in->FrameCount, 7u);
  auto firsts = [](const std::vector<Delivered>& frames) {
    Bytes out;
    for (const Delivered& d : frames) out.push_back(d.pixels[0]);
    return out;
  };
  EXPECT_EQ(firsts(ReadAllFrames(in)), (Bytes{12, 13, 14, 20, 21, 30, 31}));
  GraphicsRewind(in);
  EXPECT_EQ(firsts(ReadAllFrames(in)), (Bytes{12, 13, 14, 20, 21, 30, 31}));
  GraphicsClose(in);

  // A list-level /S inside a member that starts at its own /S 3.
  OpenArgs a;
  // This range counts the frames the list delivers, not those of a file. Frame 2 is therefore 13,
  // and frames 4 and 5 come from b1.raw.
  a.first = 2;
  a.last = 5;
  in = Open(list, a);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(firsts(ReadAllFrames(in)), (Bytes{13, 14, 20, 21}));
  GraphicsClose(in);

  // A series line's own /S and /E pick frames of the whole series, across
  // its members; a list-level /S may start inside it.
  WriteAll(list, dir.File("a.raw") + " /s3\n" + dir.File("sub") + "/b?.raw*1-2 /s2 /e3\n");
  // With "*1-2" in the name, /s2 /e3 count through 20, 21, 30 and 31 and keep 21 and 30. Together
  // with 12, 13 and 14 that makes 5 frames, so a start at 5 gives 30 alone.
  const struct {
    int32_t first;
    Bytes frames;
  } ranged[] = {{0, {12, 13, 14, 21, 30}}, {5, {30}}};
  for (const auto& c : ranged) {
    OpenArgs r;
    r.first = c.first;
    in = Open(list, r);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(firsts(ReadAllFrames(in)), c.frames) << c.first;
    GraphicsClose(in);
  }

  g_messages = {};
  WriteAll(list, "# only\n#comments\n\n");
  EXPECT_EQ(Open(list), nullptr);
  EXPECT_EQ(g_messages.Of(ProgressError), std::vector<std::string>{"No files in the list file."});
  // Lists never hold lists, nor themselves; a member that fails ends the open.
  WriteAll(dir.File("inner.lst"), dir.File("a.raw") + "\n");
  // The line under the error says why.
  const std::pair<std::string, std::string> refusals[] = {
      {dir.File("inner.lst"), "A list file cannot be a member of a list."},
      {list, "A list file cannot be a member of a list."},
      {dir.File("missing.raw"), "No such file or directory"}};
  for (const auto& [bad, cause] : refusals) {
    // The bad member comes second, so the open has already accepted a good one and must still give
    // up as a whole. On the second round the list names itself.
    WriteAll(list, dir.File("a.raw") + "\n" + bad + "\n");
    g_messages = {};
    EXPECT_EQ(Open(list), nullptr) << bad;
    // The single error names the member and not the list, so a user can tell which line to look
    // at.
    EXPECT_EQ(g_messages.Of(ProgressError), std::vector<std::string>{"Error opening: " + bad + "\r\n" + cause});
  }
}

}  // namespace
