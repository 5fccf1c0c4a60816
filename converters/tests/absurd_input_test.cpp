// Inputs that are well formed but claim absurd things (frame periods of
// hours, frames of 2^30 pixels, garbage track formats, WAVs of 65535
// channels), a frame rate switch of the same kind, and a run under a memory
// limit: every tool gives the same verdict, ends at once with an error, and
// leaves nothing behind.
#include <gtest/gtest.h>

#include "flic.h"
#include "flivo.h"
#include "support/fvo_writer.h"
#include "tool_run.h"

namespace convtest {
namespace {

class AbsurdInput : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    Shell("sox -n -r 11025 -b 8 -c 1 '" + P("tone.wav") + "' synth 0.5 sine 440 2>&1");
    good_ = fvotest::WriteMovie(fvotest::BuildPlan(fvotest::MixedMovie(32, 24, 2, -6667, 5))).bytes;
    WriteAll(P("good.fvo"), good_);
    // The good movie with one header word changed.
    Patched("rate80.fvo", 16, 0x80000000u);
    Patched("rate7f.fvo", 16, 0x7FFFFFFFu);
    Patched("ms.fvo", 16, 60001);  // a minute and a millisecond per frame
    Patched("huge.fvo", 4, 32768, 8, 32768);
    Patched("tall.fvo", 4, 4, 8, 1073741820);
    Patched("track.fvo", 72 + 4 * 2, 0xCF00AC44u);  // bits 24-27 set
    WriteAll(P("ch65535.wav"), Wav(65535, 11025));
    WriteAll(P("rateffff.wav"), Wav(1, 0xFFFFFFFFu));
    // A raw frame file claiming one frame of 16384 x 16384.
    Bytes raw = {'R', 'A', 'W', 'B'};
    for (uint32_t v : {1u, 16384u, 16384u, 100u}) raw.insert(raw.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    raw.resize(raw.size() + 256);
    WriteAll(P("big.raw"), raw);
  }

  void Patched(const std::string& name, uint32_t at, uint32_t value, uint32_t at2 = 0, uint32_t value2 = 0) {
    Bytes b = good_;
    PutLE32(&b[at], value);
    if (at2) PutLE32(&b[at2], value2);
    WriteAll(P(name), b);
  }

  static Bytes Wav(uint32_t channels, uint32_t rate) {
    Bytes b(44 + 400, 0x80);
    auto put32 = [&](size_t at, uint32_t v) { PutLE32(&b[at], v); };
    std::memcpy(&b[0], "RIFF", 4);
    put32(4, uint32_t(b.size() - 8));
    std::memcpy(&b[8], "WAVEfmt ", 8);
    put32(16, 16);
    b[20] = 1, b[21] = 0;
    b[22] = uint8_t(channels), b[23] = uint8_t(channels >> 8);
    put32(24, rate);
    put32(28, rate * channels);
    b[32] = uint8_t(channels), b[33] = uint8_t(channels >> 8);
    b[34] = 8, b[35] = 0;
    std::memcpy(&b[36], "data", 4);
    put32(40, 400);
    return b;
  }

  Bytes good_;
};

// Each crafted header is refused as damaged by the mixer and the compressor
// with the library's error, as the library refuses it.
TEST_F(AbsurdInput, CraftedHeadersAreRefusedAlikeByEveryTool) {
  // The library's error, alike in every tool.
  auto damaged = [](const char* name) { return std::string("Error: the Flivoer file ") + name + " is damaged."; };
  RunTable(FLIVOMIW, {
      {{"good.fvo", "tone.wav", "o.fvo"}, 0, {"o.fvo"}, "Successfully mixed."},
      {{"rate80.fvo", "tone.wav", "o.fvo"}, 1, {}, damaged("rate80.fvo")},
      {{"rate7f.fvo", "tone.wav", "o.fvo"}, 1, {}, damaged("rate7f.fvo")},
      {{"ms.fvo", "tone.wav", "o.fvo"}, 1, {}, damaged("ms.fvo")},
      {{"huge.fvo", "tone.wav", "o.fvo"}, 1, {}, damaged("huge.fvo")},
      {{"tall.fvo", "tone.wav", "o.fvo"}, 1, {}, damaged("tall.fvo")},
      {{"track.fvo", "tone.wav", "o.fvo"}, 1, {}, damaged("track.fvo")},
      {{"good.fvo", "tone.wav", "o.fvo", "/F-2000000000"}, 1, {}, "longer than a minute"},
      {{"good.fvo", "ch65535.wav", "o.fvo"}, 1, {}, "Error opening the sound file."},
      {{"good.fvo", "rateffff.wav", "o.fvo"}, 1, {}, "Error opening the sound file."},
  });
  RunTable(FLIVOCW, {
      {{"good.fvo", "o.fvo"}, 0, {"o.fvo"}, ""},
      {{"rate80.fvo", "o.fvo"}, 1, {}, damaged("rate80.fvo")},
      {{"rate7f.fvo", "o.fvo"}, 1, {}, damaged("rate7f.fvo")},
      {{"ms.fvo", "o.fvo"}, 1, {}, damaged("ms.fvo")},
      {{"huge.fvo", "o.fvo"}, 1, {}, damaged("huge.fvo")},
      {{"tall.fvo", "o.fvo"}, 1, {}, damaged("tall.fvo")},
      {{"track.fvo", "o.fvo"}, 1, {}, damaged("track.fvo")},
      {{"ch65535.wav", "o.fvo"}, 1, {}, "Error opening: ch65535.wav"},
      {{"rateffff.wav", "o.fvo"}, 1, {}, "Error opening: rateffff.wav"},
      {{"big.raw", "o.fvo"}, 1, {}, "Error opening: big.raw"},  // one frame more than the file holds
      {{"good.fvo", "o.fvo", "/F-2000000000"}, 2, {}, "Switch /F-2000000000 is out of range."},
  });
  RunTable(WAVTOOLW, {
      {{"ch65535.wav", "o.wav"}, 1, {}, ""},
      {{"rateffff.wav", "o.wav"}, 1, {}, ""},
  });
}

// Where a picture's or a sound's size fields lie in a file made by an
// outside tool, and how wide each is.
struct SizeField {
  size_t at;
  int bytes;         // 2 or 4
  bool bigEndian;
};

void PutField(Bytes& b, SizeField f, uint32_t v) {
  for (int i = 0; i < f.bytes; ++i) b[f.at + size_t(f.bigEndian ? f.bytes - 1 - i : i)] = uint8_t(v >> (8 * i));
}

// The image descriptor's width and height of a GIF file (after the colour
// table and any extension blocks).
std::pair<SizeField, SizeField> GifImageSize(const Bytes& b) {
  size_t p = 13 + ((b[10] & 0x80) ? 3 * (size_t(2) << (b[10] & 7)) : 0);
  while (p < b.size() && b[p] == 0x21) {
    p += 2;
    while (p < b.size() && b[p]) p += size_t(b[p]) + 1;
    ++p;
  }
  return {{p + 5, 2, false}, {p + 7, 2, false}};
}

// The height and width of a JPEG file's start-of-frame segment.
std::pair<SizeField, SizeField> JpegSize(const Bytes& b) {
  for (size_t p = 2; p + 9 < b.size(); ++p)
    if (b[p] == 0xFF && (b[p + 1] == 0xC0 || b[p + 1] == 0xC2)) return {{p + 7, 2, true}, {p + 5, 2, true}};
  ADD_FAILURE() << "no start of frame";
  return {{0, 2, true}, {0, 2, true}};
}

// The result of one tool run on a patched file, as the sweeps judge it: the
// run ends (no crash, no hang), a failure says why, memory that ran out is
// said as such, and an output the run reports as written is one its readers
// take back (a movie the library opens, a flic the flic reader opens).
void ExpectClearVerdict(const std::string& file, const std::string& out, const RunResult& r, const std::string& dir) {
  EXPECT_TRUE(r.code == 0 || r.code == 1) << file << " exit " << r.code << "\n" << r.err;
  if (r.code == 1) {
    EXPECT_FALSE(r.err.empty()) << file;
  }
  if (r.err.find("memory") != std::string::npos) {
    EXPECT_NE(r.err.find("ran out of memory"), std::string::npos) << file << "\n" << r.err;
  }
  if (r.code != 0) return;
  const std::string path = dir + "/" + out;
  if (out.ends_with(".fvo")) {
    FlivoMovie* m = FlivoOpen(path.c_str(), 0, -1);
    EXPECT_NE(m, nullptr) << file << ": the library refuses the movie written";
    FlivoClose(m);
  } else if (out.ends_with(".flc")) {
    FlicReader reader;
    EXPECT_TRUE(FlicOpen(reader, path.c_str())) << file << ": the flic written is refused";
  }
}

// Every picture, movie and sound reader given its size, count, scale and
// period fields at their extremes and the sizes in between, in small files
// made by ImageMagick, GStreamer and sox (and a flic from outside): under a
// 400 MB memory limit each run ends with the file read, or refused with an
// error that names the cause ("ran out of memory" where that is it), and
// never with an output that its readers refuse. The compressor runs on the
// movies and on the pictures whose frames their few bytes can fill.
TEST_F(AbsurdInput, SizeFieldExtremesAreRefusedWithinAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "memory limits need a build without the address sanitizer";
#endif
  struct Picture {
    const char* file;
    const char* args;
  };
  const Picture pictures[] = {{"rle.bmp", "-colors 60 -type Palette BMP3:"}, {"raw.bmp", "-type TrueColor BMP3:"},
                              {"p.gif", "-colors 60 "},  {"p.pcx", "-colors 60 "},
                              {"p.tga", "-colors 60 -type Palette -compress RLE "},
                              {"p.jpg", ""}, {"none.tif", "-compress None "}, {"lzw.tif", "-compress LZW "}};
  const std::vector<uint32_t> values16 = {0, 1, 4096, 8192, 12000, 16383, 0x7FFF, 0x8000, 32769, 0xFFFF};
  std::vector<uint32_t> values32 = values16;
  values32.insert(values32.end(), {0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu});
  struct Queued {
    std::string file;
    const char* tool;
  };
  std::vector<Queued> runs;
  int made = 0;
  using SizePairs = std::vector<std::pair<SizeField, SizeField>>;
  // base with every width/height pair set to v (which: width, height, both),
  // written under a new name with extension ext and run by each tool.
  auto patched = [&](const Bytes& base, const SizePairs& pairs, uint32_t v, int which, const std::string& ext,
                     std::initializer_list<const char*> tools) {
    Bytes b = base;
    for (const auto& [width, height] : pairs) {
      if (which != 1) PutField(b, width, v);
      if (which != 0) PutField(b, height, v);
    }
    const std::string name = "x" + std::to_string(made++) + ext;
    WriteAll(P(name), b);
    for (const char* tool : tools) runs.push_back({name, tool});
  };
  auto sweep = [&](const Bytes& base, const SizePairs& pairs, const std::vector<uint32_t>& values,
                   const std::string& ext, std::initializer_list<const char*> tools = {PIXTOOLW}) {
    for (uint32_t v : values)
      for (int which = 0; which < 3; ++which) patched(base, pairs, v, which, ext, tools);
  };
  // One field (a count, a scale, a period) set to each value.
  auto sweepField = [&](const Bytes& base, SizeField field, const std::vector<uint32_t>& values, const std::string& ext,
                        std::initializer_list<const char*> tools) {
    for (uint32_t v : values) patched(base, {{field, field}}, v, 0, ext, tools);
  };
  for (const Picture& pic : pictures) {
    ASSERT_EQ(Shell("convert -size 40x30 plasma:fractal " + std::string(pic.args) + "'" + P(pic.file) + "' 2>&1"), "");
    const std::string ext = std::string(pic.file).substr(std::string(pic.file).find('.'));
    const Bytes whole = ReadAll(P(pic.file));
    SizePairs fields;
    if (ext == ".bmp") fields = {{{18, 4, false}, {22, 4, false}}};
    if (ext == ".gif") fields = {{{6, 2, false}, {8, 2, false}}, GifImageSize(whole)};
    if (ext == ".pcx") fields = {{{8, 2, false}, {10, 2, false}}};
    if (ext == ".tga") fields = {{{12, 2, false}, {14, 2, false}}};
    if (ext == ".jpg") fields = {JpegSize(whole)};
    if (ext == ".bmp") {
      sweep(whole, fields, values32, ext);
      sweepField(whole, {46, 4, false}, values32, ext, {PIXTOOLW});  // colours used
    } else if (ext != ".tif") {
      sweep(whole, fields, values16, ext);  // a GIF's screen and image together
    } else {
      for (uint32_t v : values16)
        for (int which = 0; which < 3; ++which) {  // width, height, both
          const std::string name = "x" + std::to_string(made++) + ext;
          WriteAll(P(name), whole);
          const std::string w = which != 1 ? " -s 256 " + std::to_string(v) : "";
          const std::string h = which != 0 ? " -s 257 " + std::to_string(v) : "";
          // tiffset refuses some values (0): the file then keeps its size.
          for (const std::string& set : {w, h})
            if (!set.empty()) {
              EXPECT_GE(std::system(("tiffset" + set + " '" + P(name) + "' >/dev/null 2>&1").c_str()), 0);
            }
          runs.push_back({name, PIXTOOLW});
        }
    }
    // The GIF's screen and image patched apart, too: a large screen around
    // the small image is a picture its bytes fill, so the compressor runs too.
    if (ext == ".gif")
      for (const auto& pair : fields)
        for (uint32_t v : {0x2000u, 0x7FFFu}) patched(whole, {pair}, v, 2, ext, {PIXTOOLW, FLIVOCW});
    if (ext == ".tga") sweepField(whole, {5, 2, false}, values16, ext, {PIXTOOLW});  // colour map length
  }
  // An AVI file made by GStreamer: the frame size of its stream format, and
  // the counts, scales and periods of its headers.
  if (std::system("command -v gst-launch-1.0 >/dev/null 2>&1") == 0) {
    Shell("gst-launch-1.0 -q videotestsrc num-buffers=3 ! video/x-raw,format=BGR,width=40,height=30,framerate=10/1 ! "
          "avimux ! filesink location='" + P("v.avi") + "' 2>&1");
    const Bytes avi = ReadAll(P("v.avi"));
    const std::string text(avi.begin(), avi.end());
    const size_t strf = text.find("strf"), strh = text.find("strh"), avih = text.find("avih");
    ASSERT_NE(strf, std::string::npos);
    ASSERT_NE(strh, std::string::npos);
    ASSERT_NE(avih, std::string::npos);
    sweep(avi, {{{strf + 12, 4, false}, {strf + 16, 4, false}}}, values32, ".avi", {PIXTOOLW, FLIVOCW});
    // The main header's period, frame count and stream count; the stream's
    // scale, rate, start and length.
    for (size_t at : {avih + 8, avih + 24, avih + 32, strh + 36, strh + 40})
      sweepField(avi, {at, 4, false}, values32, ".avi", {PIXTOOLW});
    for (size_t at : {strh + 28, strh + 32}) sweepField(avi, {at, 4, false}, values32, ".avi", {PIXTOOLW, FLIVOCW});
  }
  // A Flivoer movie: its frame size, frame count, rate code and the largest
  // sound chunk of a track.
  sweep(good_, {{{4, 4, false}, {8, 4, false}}}, values32, ".fvo");
  for (size_t at : {12u, 16u, 24u}) sweepField(good_, {at, 4, false}, values32, ".fvo", {PIXTOOLW, WAVTOOLW, FLIVOCW});
  // A flic from outside (Pillow's test images): its frame size, frame count
  // and speed.
  const Bytes flic = ReadAll(std::string(FLIVO_TESTDATA_DIR) + "/flic/2422.flc");
  ASSERT_GT(flic.size(), 128u);
  sweep(flic, {{{8, 2, false}, {10, 2, false}}}, values16, ".flc");
  sweepField(flic, {6, 2, false}, values16, ".flc", {PIXTOOLW});
  sweepField(flic, {16, 4, false}, values32, ".flc", {PIXTOOLW, FLIVOCW});
  Bytes fli = ReadAll(std::string(FLIVO_TESTDATA_DIR) + "/flic/hopper.fli");
  ASSERT_GT(fli.size(), 128u);
  sweep(fli, {{{8, 2, false}, {10, 2, false}}}, {0x7FFF, 0x8000, 32769, 0xFFFF}, ".fli", {PIXTOOLW, FLIVOCW});
  sweepField(fli, {16, 4, false}, values32, ".fli", {PIXTOOLW, FLIVOCW});
  // Raw frame files (frame size, count and period) and WAV files (channels,
  // rate and data size).
  for (uint32_t v : values32) {
    for (int field = 0; field < 3; ++field) {
      Bytes raw = {'R', 'A', 'W', 'B'};
      const uint32_t words[] = {field == 1 ? v : 1u, field == 0 ? v : 40u, field == 0 ? v : 30u, field == 2 ? v : 100u};
      for (uint32_t f : words) raw.insert(raw.end(), {uint8_t(f), uint8_t(f >> 8), uint8_t(f >> 16), uint8_t(f >> 24)});
      raw.resize(raw.size() + 4 + 40 * 30);
      const std::string name = "x" + std::to_string(made++) + ".raw";
      WriteAll(P(name), raw);
      runs.push_back({name, PIXTOOLW});
      if (field != 0) runs.push_back({name, FLIVOCW});
    }
    for (SizeField f : {SizeField{22, 2, false}, SizeField{24, 4, false}, SizeField{40, 4, false}}) {
      Bytes wav = ReadAll(P("tone.wav"));
      PutField(wav, f, f.bytes == 2 ? v & 0xFFFF : v);
      const std::string w = "x" + std::to_string(made++) + ".wav";
      WriteAll(P(w), wav);
      runs.push_back({w, WAVTOOLW});
    }
  }
  // Four runs at a time, each under its own limit with its own output,
  // stderr and exit status (a hang ends after two minutes, exit 124).
  std::string script;
  auto outOf = [&](size_t i) {
    const std::string t = runs[i].tool;
    return "o" + std::to_string(i) + (t == WAVTOOLW ? ".wav" : t == FLIVOCW ? ".fvo" : ".flc");
  };
  for (size_t i = 0; i < runs.size(); ++i)
    script += "ulimit -v 400000; timeout 120 " + std::string(runs[i].tool) + " " + runs[i].file + " " + outOf(i) +
              " /O 2>e" + std::to_string(i) + " >/dev/null; echo $? >c" + std::to_string(i) + "\n";
  WriteText(P("runs"), script);
  Shell("cd '" + P("") + "' && env -u FLIVO_TEST_ANSWERS FLIVO_HEADLESS=1 xargs -P 4 -d '\\n' -n 1 sh -c <runs");
  for (size_t i = 0; i < runs.size(); ++i) {
    const Bytes code = ReadAll(P("c" + std::to_string(i))), err = ReadAll(P("e" + std::to_string(i)));
    RunResult r;
    r.code = code.empty() ? -1 : std::stoi(std::string(code.begin(), code.end()));
    r.err.assign(err.begin(), err.end());
    ExpectClearVerdict(runs[i].file + " (" + fs::path(runs[i].tool).filename().string() + ")", outOf(i), r, P(""));
    fs::remove(P(outOf(i)));
  }
}

// Frames, periods and pictures past what a movie can hold: each is refused
// at once with its cause, memory that runs out is said as such (not as a
// damaged file or a frame that could not be read), and what is written
// opens in the library. Before, a flic side of 65535 gave a movie nothing
// opened, an AVI period of 2^31 wrapped past the one-minute check, a few
// bytes of GIF took a quarter gigabyte, and out of memory was blamed on
// the input.
TEST_F(AbsurdInput, OversizedInputsAreRefusedWithTheirCause) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "memory limits need a build without the address sanitizer";
#endif
  const std::string data = FLIVO_TESTDATA_DIR;
  auto patch = [&](const std::string& from, const std::string& to, std::vector<SizeField> at, uint32_t v) {
    Bytes b = ReadAll(from);
    ASSERT_GT(b.size(), 128u) << from;
    for (SizeField f : at) PutField(b, f, v);
    WriteAll(P(to), b);
  };
  patch(data + "/flic/2422.flc", "w65535.flc", {{8, 2, false}}, 0xFFFF);
  patch(data + "/flic/a.fli", "w65535.fli", {{8, 2, false}}, 0xFFFF);
  patch(data + "/flic/hopper.fli", "h65535.flc", {{10, 2, false}}, 0xFFFF);
  patch(data + "/flic/a.fli", "slow.fli", {{16, 4, false}}, 0xFFFFFFFFu);
  patch(data + "/flic/2422.flc", "s8192.flc", {{8, 2, false}, {10, 2, false}}, 8192);
  ASSERT_EQ(Shell("convert -size 150x150 plasma:fractal -colors 200 '" + P("i.gif") + "' 2>&1"), "");
  const Bytes gif = ReadAll(P("i.gif"));
  const auto [imageWidth, imageHeight] = GifImageSize(gif);
  patch(P("i.gif"), "i15849.gif", {{6, 2, false}, {8, 2, false}, imageWidth, imageHeight}, 15849);
  patch(P("i.gif"), "s8192.gif", {{6, 2, false}, {8, 2, false}}, 8192);
  ASSERT_EQ(Shell("convert -size 40x30 plasma:fractal -colors 60 -type Palette BMP3:'" + P("rle.bmp") + "' 2>&1"), "");
  patch(P("rle.bmp"), "r8192.bmp", {{18, 4, false}, {22, 4, false}}, 8192);
  patch(P("rle.bmp"), "r16385.bmp", {{18, 4, false}}, 16385);
  patch(P("r16385.bmp"), "r16385.bmp", {{22, 4, false}}, 16381);  // fits, but not once rounded to blocks
  // Run-length pictures that end at once: as wide, and as tall, as a side
  // may be, but not both in one frame.
  patch(P("rle.bmp"), "wide.bmp", {{18, 4, false}}, 32764);
  patch(P("wide.bmp"), "wide.bmp", {{22, 4, false}}, 4);
  patch(P("rle.bmp"), "tall.bmp", {{18, 4, false}}, 4);
  patch(P("tall.bmp"), "tall.bmp", {{22, 4, false}}, 32764);
  WriteText(P("both.lst"), "wide.bmp\ntall.bmp\n");
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    int limitKb;      // ulimit -v; 0 none
    int code;
    std::string says, never;
  };
  const std::string tooLarge = "larger than the tools handle", minute = "longer than a minute";
  std::vector<Case> cases = {
      {FLIVOCW, {"w65535.flc", "o.fvo"}, 0, 1, tooLarge, ""},
      {PIXTOOLW, {"w65535.flc", "o.flc"}, 0, 1, tooLarge, ""},
      {FLIVOCW, {"w65535.fli", "o.fvo"}, 0, 1, tooLarge, ""},
      {FLIVOCW, {"h65535.flc", "o.fvo"}, 0, 1, tooLarge, ""},
      {FLIVOCW, {"slow.fli", "o.fvo"}, 0, 1, minute, ""},
      {FLIVOCW, {"slow.fli", "o.fvo", "/F10", "/E2"}, 0, 0, "", ""},
      {FLIVOCW, {"r16385.bmp", "o.fvo"}, 0, 1, tooLarge, ""},
      {PIXTOOLW, {"both.lst", "o.flc"}, 0, 1, tooLarge, ""},
      {PIXTOOLW, {"rle.bmp", "o.flc", "/W32767", "/H32767"}, 0, 1, tooLarge, ""},
      // Refused before any memory is taken for its pixels.
      {PIXTOOLW, {"i15849.gif", "o.flc"}, 100000, 1, "Error opening: i15849.gif", "memory"},
      {FLIVOCW, {"r8192.bmp", "o.fvo"}, 200000, 1, "Error: ran out of memory!", "Not a format"},
      {FLIVOCW, {"s8192.gif", "o.fvo"}, 200000, 1, "Error: ran out of memory!", "Not a format"},
      {FLIVOCW, {"s8192.flc", "o.fvo"}, 200000, 1, "Error: ran out of memory!", "Error reading a frame"},
      {PIXTOOLW, {"s8192.flc", "o.flc"}, 100000, 1, "Error: ran out of memory!", "Error reading"},
      // 2.5 s of sound at 8 MHz: the first of 15-second frames would hold
      // all 20 MB of it, more than a track's chunks may.
      {FLIVOCW, {"fast.wav", "o.fvo", "/F-1500"}, 0, 1, "more than a Flivoer track can hold", ""},
      {FLIVOCW, {"fast.wav", "o.fvo", "/F-100"}, 0, 0, "", ""},
  };
  Shell("sox -n -r 8000000 -b 8 -c 1 '" + P("fast.wav") + "' synth 2.5 sine 440 2>&1");
  if (std::system("command -v gst-launch-1.0 >/dev/null 2>&1") == 0) {
    Shell("gst-launch-1.0 -q videotestsrc num-buffers=10 ! video/x-raw,format=BGR,width=40,height=30,"
          "framerate=10/1 ! avimux ! filesink location='" + P("v.avi") + "' 2>&1");
    const Bytes avi = ReadAll(P("v.avi"));
    const size_t strh = std::string(avi.begin(), avi.end()).find("strh");
    ASSERT_NE(strh, std::string::npos);
    patch(P("v.avi"), "s7f.avi", {{strh + 28, 4, false}}, 0x7FFFFFFF);
    patch(P("v.avi"), "s80.avi", {{strh + 28, 4, false}}, 0x80000000u);
    cases.push_back({FLIVOCW, {"s7f.avi", "o.fvo"}, 400000, 1, minute, ""});
    cases.push_back({FLIVOCW, {"s80.avi", "o.fvo"}, 400000, 1, minute, ""});
    cases.push_back({FLIVOCW, {"s80.avi", "o.fvo", "/F15"}, 400000, 0, "", ""});
  }
  for (const Case& c : cases) {
    std::string line = c.limitKb ? "ulimit -v " + std::to_string(c.limitKb) + "; " : "";
    line += "exec " + std::string(c.tool);
    for (const std::string& a : c.args) line += " " + a;
    const RunResult r = Run("/bin/sh", {"-c", line + " /O"});
    EXPECT_EQ(r.code, c.code) << line << "\n" << r.err;
    if (!c.says.empty()) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << line << "\n" << r.err;
    }
    if (!c.never.empty()) {
      EXPECT_EQ(r.err.find(c.never), std::string::npos) << line << "\n" << r.err;
    }
    const std::string out = P(c.args[1]);
    if (c.code == 0 && out.ends_with(".fvo")) {
      FlivoMovie* m = FlivoOpen(out.c_str(), 0, -1);
      EXPECT_NE(m, nullptr) << line;
      FlivoClose(m);
    } else if (c.code != 0) {
      EXPECT_FALSE(fs::exists(out)) << line;
    }
    fs::remove(out);
  }
}

// Under a memory limit an allocation that fails is the tool's out-of-memory
// error with exit 1 (no abort), and no temporary file stays: a movie whose
// frames (of 16384 x 16384 pixels) its few bytes can fill, as runs of
// blocks.
TEST_F(AbsurdInput, OutOfMemoryIsAnErrorNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer reserves terabytes of address space, so no
  // ulimit -v lets it start, and its operator new aborts instead of throwing.
  GTEST_SKIP() << "memory limits need a build without the address sanitizer";
#endif
  // The limit stops the first frame buffer (a quarter gigabyte): a higher
  // one lets the tools fill two of them first, which takes the better part
  // of a minute on a loaded machine and proves nothing more.
  const std::string limited = "ulimit -v 200000; exec ";
  Patched("big.fvo", 4, 16384, 8, 16384);
  RunTable("/bin/sh", {
      {{"-c", limited + FLIVOCW + " big.fvo o.fvo"}, 1, {}, "Error: ran out of memory!"},
      {{"-c", limited + PIXTOOLW + " big.fvo o.flc"}, 1, {}, "ran out of memory"},
  });
}

}  // namespace
}  // namespace convtest

namespace convtest {
namespace {

// SIGTERM at points spread over a run that ends by replacing an output: the
// exit status always tells what happened, 0 with the new file in place or 3
// (cancelled) with the old bytes kept, and no temporary file stays.
TEST_F(AbsurdInput, ASignalNearTheEndTellsWhetherTheOutputWasReplaced) {
  Shell("sox -n -r 44100 -b 16 -c 2 '" + P("long.wav") + "' synth 20 sine 440 2>&1");
  const Bytes old = {'o', 'l', 'd'};
  int replaced = 0, kept = 0;
  for (int delayMs = 0; delayMs <= 600; delayMs += 40) {
    WriteAll(P("o.wav"), old);
    const pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stderr) || chdir(dir_.c_str()) != 0) _exit(126);
      setenv("FLIVO_HEADLESS", "1", 1);
      execl(WAVTOOLW, WAVTOOLW, "long.wav", "o.wav", "/O", static_cast<char*>(nullptr));
      _exit(127);
    }
    usleep(useconds_t(delayMs) * 1000);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const bool isOld = ReadAll(P("o.wav")) == old;
    if (WIFSIGNALED(status)) {  // ended by the signal before its work began
      EXPECT_EQ(WTERMSIG(status), SIGTERM) << delayMs;
      EXPECT_TRUE(isOld) << delayMs;
    } else if (WEXITSTATUS(status) == 0) {
      EXPECT_FALSE(isOld) << delayMs;
      ++replaced;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 3) << delayMs;
      EXPECT_TRUE(isOld) << delayMs;
      ++kept;
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"big.raw", "ch65535.wav", "good.fvo", "huge.fvo", "long.wav", "ms.fvo",
                                                 "o.wav", "rate7f.fvo", "rate80.fvo", "rateffff.wav", "tall.fvo",
                                                 "tone.wav", "track.fvo"}))
        << delayMs;
  }
  RecordProperty("replaced", replaced);
  RecordProperty("kept", kept);
}

}  // namespace
}  // namespace convtest
