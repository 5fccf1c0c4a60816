// Inputs that are well formed but claim absurd things (frame periods of
// hours, frames of 2^30 pixels, garbage track formats, WAVs of 65535
// channels), a frame rate switch of the same kind, and a run under a memory
// limit: every tool gives the same verdict, ends at once with an error, and
// leaves nothing behind.
#include <gtest/gtest.h>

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

// Every picture and sound reader given size fields at their extremes in
// small files made by ImageMagick, GStreamer and sox (and a flic from
// outside): under a 400 MB memory limit each
// run ends with the file read or refused with a clear error, never with an
// out-of-memory message or a crash, and in no time (no memory is taken for
// what the file cannot fill).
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
  const uint32_t extremes16[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF};
  const uint32_t extremes32[] = {0, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
  std::vector<std::pair<std::string, std::string>> runs;  // file, tool
  int made = 0;
  using SizePairs = std::vector<std::pair<SizeField, SizeField>>;
  // base with every width/height pair set to v (which: width, height, both),
  // written under a new name with extension ext and run by pixtoolw.
  auto patched = [&](const Bytes& base, const SizePairs& pairs, uint32_t v, int which, const std::string& ext) {
    Bytes b = base;
    for (const auto& [width, height] : pairs) {
      if (which != 1) PutField(b, width, v);
      if (which != 0) PutField(b, height, v);
    }
    const std::string name = "x" + std::to_string(made++) + ext;
    WriteAll(P(name), b);
    runs.push_back({name, PIXTOOLW});
  };
  auto sweep = [&](const Bytes& base, const SizePairs& pairs, const auto& values, const std::string& ext) {
    for (uint32_t v : values)
      for (int which = 0; which < 3; ++which) patched(base, pairs, v, which, ext);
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
      sweep(whole, fields, extremes32, ext);
    } else if (ext != ".tif") {
      sweep(whole, fields, extremes16, ext);  // a GIF's screen and image together
    } else {
      for (uint32_t v : extremes16)
        for (int which = 0; which < 3; ++which) {  // width, height, both
          const std::string name = "x" + std::to_string(made++) + ext;
          WriteAll(P(name), whole);
          const std::string w = which != 1 ? " -s 256 " + std::to_string(v) : "";
          const std::string h = which != 0 ? " -s 257 " + std::to_string(v) : "";
          // tiffset refuses some values (0): the file then keeps its size.
          for (const std::string& set : {w, h})
            if (!set.empty()) EXPECT_GE(std::system(("tiffset" + set + " '" + P(name) + "' >/dev/null 2>&1").c_str()), 0);
          runs.push_back({name, PIXTOOLW});
        }
    }
    // The GIF's screen and image patched apart, too.
    if (ext == ".gif")
      for (const auto& pair : fields) patched(whole, {pair}, 0x7FFF, 2, ext);
  }
  // An AVI file made by GStreamer: the frame size of its stream format.
  if (std::system("command -v gst-launch-1.0 >/dev/null 2>&1") == 0) {
    Shell("gst-launch-1.0 -q videotestsrc num-buffers=3 ! video/x-raw,format=BGR,width=40,height=30,framerate=10/1 ! "
          "avimux ! filesink location='" + P("v.avi") + "' 2>&1");
    const Bytes avi = ReadAll(P("v.avi"));
    const std::string text(avi.begin(), avi.end());
    const size_t strf = text.find("strf");
    ASSERT_NE(strf, std::string::npos);
    sweep(avi, {{{strf + 12, 4, false}, {strf + 16, 4, false}}}, extremes32, ".avi");
  }
  // A Flivoer movie: its frame size.
  sweep(good_, {{{4, 4, false}, {8, 4, false}}}, extremes32, ".fvo");
  // A flic from outside (Pillow's test images): its frame size.
  const Bytes flic = ReadAll(std::string(FLIVO_TESTDATA_DIR) + "/flic/2422.flc");
  ASSERT_GT(flic.size(), 128u);
  sweep(flic, {{{8, 2, false}, {10, 2, false}}}, extremes16, ".flc");
  // Raw frame files and WAV files: frame sizes, channels, rates and data
  // sizes at their extremes.
  for (uint32_t v : extremes32) {
    Bytes raw = {'R', 'A', 'W', 'B', 1, 0, 0, 0};
    for (uint32_t f : {v, v, 100u}) raw.insert(raw.end(), {uint8_t(f), uint8_t(f >> 8), uint8_t(f >> 16), uint8_t(f >> 24)});
    raw.resize(raw.size() + 300);
    const std::string name = "x" + std::to_string(made++) + ".raw";
    WriteAll(P(name), raw);
    runs.push_back({name, PIXTOOLW});
    for (SizeField f : {SizeField{22, 2, false}, SizeField{24, 4, false}, SizeField{40, 4, false}}) {
      Bytes wav = ReadAll(P("tone.wav"));
      PutField(wav, f, f.bytes == 2 ? v & 0xFFFF : v);
      const std::string w = "x" + std::to_string(made++) + ".wav";
      WriteAll(P(w), wav);
      runs.push_back({w, WAVTOOLW});
    }
  }
  for (const auto& [file, tool] : runs) {
    const std::string out = std::string(tool) == WAVTOOLW ? "o.wav" : "o.flc";
    const RunResult r = Run("/bin/sh", {"-c", "ulimit -v 400000; exec " + std::string(tool) + " " + file + " " + out + " /O"});
    EXPECT_TRUE(r.code == 0 || r.code == 1) << file << " exit " << r.code << "\n" << r.err;
    EXPECT_EQ(r.err.find("memory"), std::string::npos) << file << "\n" << r.err;
    if (r.code == 1) EXPECT_FALSE(r.err.empty()) << file;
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
