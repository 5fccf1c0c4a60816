// The graphics processor end to end: outside flics and ImageMagick images
// converted and compared with the flic reader, ImageMagick's own decoding
// and the Flivoer test writer's reference model.
#include <gtest/gtest.h>

#include "flic.h"
#include "framework.h"
#include "graphicstool.h"
#include "support/fvo_writer.h"
#include "tool_run.h"

namespace convtest {
namespace {

const std::string kFlics = std::string(FLIVO_TESTDATA_DIR) + "/flic/";

struct FlicFrames {
  uint32_t width = 0, height = 0, realWidth = 0, realHeight = 0;
  int32_t period = 0;
  std::vector<Bytes> rgb;  // realWidth x realHeight, red, green, blue
};

// Every frame of a flic through the flic reader, as RGB.
FlicFrames ReadFlic(const std::string& path, uint32_t maxFrames = 1000) {
  FlicFrames out;
  FlicReader r;
  if (!FlicOpen(r, path.c_str())) {
    ADD_FAILURE() << "cannot open " << path;
    return out;
  }
  out.width = r.width;
  out.height = r.height;
  out.realWidth = r.realWidth;
  out.realHeight = r.realHeight;
  out.period = r.framePeriod;
  Bytes frame(size_t(r.width) * r.height);
  for (uint32_t i = 0; i < r.frameCount && i < maxFrames; ++i) {
    EXPECT_NE(FlicReadFrame(r, frame.data()), 0);
    Bytes rgb;
    for (uint32_t y = 0; y < r.realHeight; ++y)
      for (uint32_t x = 0; x < r.realWidth; ++x) {
        const uint8_t* e = r.palette + 3 * frame[size_t(y) * r.width + x];
        rgb.insert(rgb.end(), e, e + 3);
      }
    out.rgb.push_back(std::move(rgb));
  }
  FlicEndRead(r);
  return out;
}

class GraphicsTool : public ToolTest {
 protected:
  // -auto-orient applies a TGA file's bottom-left origin, which a plain rgb:
  // output leaves in stored order.
  Bytes MagickRgb(const std::string& path) { return ShellBytes("convert '" + path + "' -auto-orient -depth 8 rgb:-"); }
};

TEST_F(GraphicsTool, FlicToBmpSeriesAndBack) {
  const std::string src = kFlics + "2422.flc";
  RunResult r = Run(PIXTOOLW, {src, "g.bmp"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Created g00.bmp to g26.bmp in "), std::string::npos) << r.err;
  const FlicFrames original = ReadFlic(src);
  ASSERT_EQ(original.rgb.size(), 27u);
  // ImageMagick reads the BMP series as the flic reader reads the flic.
  for (int i : {0, 1, 13, 26}) {
    char name[16];
    std::snprintf(name, sizeof name, "g%02d.bmp", i);
    EXPECT_EQ(MagickRgb(P(name)), original.rgb[size_t(i)]) << name;
  }
  r = Run(PIXTOOLW, {"g??.bmp*0-26", "back"});  // no extension: a flic
  ASSERT_EQ(r.code, 0) << r.err;
  const FlicFrames back = ReadFlic(P("back.flc"));
  EXPECT_EQ(back.realWidth, original.realWidth);
  EXPECT_EQ(back.realHeight, original.realHeight);
  EXPECT_EQ(back.rgb, original.rgb);
}

TEST_F(GraphicsTool, FliFrameRangeAndRate) {
  RunResult r = Run(PIXTOOLW, {kFlics + "a.fli", "part.flc", "/S5", "/E9", "/F-40"});
  ASSERT_EQ(r.code, 0) << r.err;
  const FlicFrames original = ReadFlic(kFlics + "a.fli", 9);
  const FlicFrames part = ReadFlic(P("part.flc"));
  ASSERT_EQ(part.rgb.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(part.rgb[i], original.rgb[4 + i]) << i;
  EXPECT_EQ(part.period, -4000);  // /F-40: 4000 units, 40 ms
}

TEST_F(GraphicsTool, PaletteImagesMatchImageMagick) {
  // 61 pixels wide: rows of the delivered frame are padded, the files not.
  Shell("convert -size 61x37 -seed 7 plasma:fractal -colors 200 -type palette '" + P("src.png") + "'");
  const std::vector<std::string> inputs{"src.gif", "src.bmp", "src.pcx", "src.tif", "src.tga"};
  for (const auto& in : inputs) {
    const std::string prefix = in == "src.bmp" ? "BMP3:" : "";
    Shell("convert '" + P("src.png") + "' -type palette " + prefix + "'" + P(in) + "'");
    const std::string out = "out_" + in.substr(4) + ".bmp";
    RunResult r = Run(PIXTOOLW, {in, out});
    ASSERT_EQ(r.code, 0) << in << r.err;
    EXPECT_EQ(MagickRgb(P(out)), MagickRgb(P(in))) << in;
  }
  // And back out into each palette format, read by ImageMagick.
  for (const std::string ext : {"gif", "pcx", "tif", "bmp", "tga"}) {
    RunResult r = Run(PIXTOOLW, {"src.gif", "again." + ext});
    ASSERT_EQ(r.code, 0) << ext << r.err;
    EXPECT_EQ(MagickRgb(P("again." + ext)), MagickRgb(P("src.gif"))) << ext;
  }
}

// Colour-mapped TGA files of every origin, raw and run-length, each also
// with a TGA 2.0 footer: all convert, to the picture ImageMagick reads.
TEST_F(GraphicsTool, TgaFilesOfEveryOriginConvert) {
  Shell("convert -size 45x29 -seed 3 plasma:fractal -colors 180 -type palette '" + P("src.png") + "'");
  const std::string footer("\0\0\0\0\0\0\0\0TRUEVISION-XFILE.\0", 26);
  for (const char* compress : {"None", "RLE"}) {
    for (const char* origin : {"TopLeft", "TopRight", "BottomLeft", "BottomRight"}) {
      const std::string what = std::string(compress) + " " + origin;
      Shell("convert '" + P("src.png") + "' -type palette -compress " + compress + " -orient " + origin + " '" +
            P("in.tga") + "'");
      Bytes file = ReadAll(P("in.tga"));
      file.insert(file.end(), footer.begin(), footer.end());
      WriteAll(P("footer.tga"), file);
      const Bytes expected = MagickRgb(P("in.tga"));
      for (const char* in : {"in.tga", "footer.tga"}) {
        RunResult r = Run(PIXTOOLW, {in, "out.bmp", "/O"});
        ASSERT_EQ(r.code, 0) << what << " " << in << r.err;
        EXPECT_EQ(MagickRgb(P("out.bmp")), expected) << what << " " << in;
      }
    }
  }
}

TEST_F(GraphicsTool, ColourReductionAgainstImageMagick) {
  Shell("convert -size 200x150 -seed 3 plasma:fractal -blur 0x2 -type truecolor BMP3:'" + P("photo.bmp") + "'");
  RunResult r = Run(PIXTOOLW, {"photo.bmp", "q.bmp", "/Q64", "/D2", "/T2"});
  ASSERT_EQ(r.code, 0) << r.err;
  Shell("convert '" + P("photo.bmp") + "' +dither -colors 64 BMP3:'" + P("im.bmp") + "'");
  EXPECT_LE(std::stoi(Shell("identify -format %k '" + P("q.bmp") + "'")), 64);
  auto mse = [&](const std::string& name) {
    // compare prints "absolute (normalised)" on stderr and exits 1 when the images differ.
    const std::string s = Shell("compare -metric MSE '" + P(name) + "' '" + P("photo.bmp") + "' null: 2>&1; true");
    return std::stod(s);
  };
  const double ours = mse("q.bmp"), magick = mse("im.bmp");
  EXPECT_LE(ours, magick * 1.5) << "ours " << ours << " ImageMagick " << magick;
}

TEST_F(GraphicsTool, FlivoerInputMatchesReferenceModel) {
  using namespace fvotest;
  SimpleMovie m;
  m.width = 32;
  m.height = 24;
  Rng rng(11);
  m.pictures.push_back(MixedPicture(32, 24, rng));
  for (int i = 0; i < 3; ++i) m.pictures.push_back(ChangedPicture(m.pictures.back(), rng, 30));
  for (int i = 0; i < 4; ++i) m.palettes.push_back(RandomPalette(rng));
  m.frameRateCode = -6667;
  const MoviePlan spec = BuildPlan(m);
  const WrittenMovie written = WriteMovie(spec);
  WriteAll(P("movie.fvo"), written.bytes);
  RunResult r = Run(PIXTOOLW, {"movie.fvo", "out.flc", "/S2"});
  ASSERT_EQ(r.code, 0) << r.err;
  const FlicFrames out = ReadFlic(P("out.flc"));
  ASSERT_EQ(out.rgb.size(), 3u);
  ReferencePlayer ref(spec, written);
  ref.Apply(0);
  for (uint32_t f = 1; f < 4; ++f) {
    ref.Apply(f);
    const Palette8 pal = ref.palette();
    Bytes rgb;
    for (uint8_t px : ref.picture().px) rgb.insert(rgb.end(), &pal[3 * px], &pal[3 * px] + 3);
    EXPECT_EQ(out.rgb[f - 1], rgb) << f;
  }
}

TEST_F(GraphicsTool, OutputNeverOverwritesAnInput) {
  fs::copy_file(kFlics + "2422.flc", P("in.flc"));
  fs::permissions(P("in.flc"), fs::perms(0644));  // writable: only the same-file rule refuses
  const Bytes original = ReadAll(P("in.flc"));
  fs::create_hard_link(P("in.flc"), P("link.flc"));
  WriteText(P("two.lst"), kFlics + "hopper.fli\nin.flc\n");
  Shell("convert -size 8x8 xc:red -type palette '" + P("pal.gif") + "'");
  const Bytes palette = ReadAll(P("pal.gif"));
  const std::vector<std::vector<std::string>> cases{
      {"in", "in"},                      // ".flc" appended: the input itself
      {"in.flc", "link.flc", "/O"},      // another name for the same file
      {"two.lst", "in.flc", "/O"},       // the list's second member
      {"in.flc", "pal.gif", "/O", "/&pal.gif"},  // the palette file
  };
  for (const auto& args : cases) {
    RunResult r = Run(PIXTOOLW, args);
    EXPECT_NE(r.code, 0) << args[0] << " " << args[1];
    EXPECT_NE(r.err.find("Output filename must be different than the input filename."), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(P("in.flc")), original);
  }
  EXPECT_EQ(ReadAll(P("pal.gif")), palette);
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.flc", "link.flc", "pal.gif", "two.lst"}));
}

TEST_F(GraphicsTool, FailedOrDeclinedRunsKeepTheOldOutput) {
  WriteText(P("out.flc"), "old");
  // Overwrite declined (the default answer of the question).
  RunResult r = Run(PIXTOOLW, {kFlics + "hopper.fli", "out.flc"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("exists, overwrite?"), std::string::npos);
  // Inputs that fail: a missing file, a damaged flic.
  EXPECT_NE(Run(PIXTOOLW, {"missing.flc", "out.flc", "/O"}).code, 0);
  EXPECT_NE(Run(PIXTOOLW, {kFlics + "fli_overflow.fli", "out.flc", "/O"}).code, 0);
  EXPECT_NE(Run(PIXTOOLW, {kFlics + "hopper.fli", "out.xyz", "/O"}).code, 0);
  EXPECT_EQ(ReadAll(P("out.flc")), Bytes({'o', 'l', 'd'}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.flc"}));
  // Accepted: replaced by a whole flic.
  r = Run(PIXTOOLW, {kFlics + "hopper.fli", "out.flc"}, "y");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFlic(P("out.flc")).rgb, ReadFlic(kFlics + "hopper.fli").rgb);
}

// A series output is replaced whole or not at all, by the graphics processor
// and by the compressor alike: a disk that fills at the third picture (a
// noisy one, larger than the two flat ones before it) keeps the old series
// as it was and adds none of the new files, also where no series was.
TEST_F(GraphicsTool, SeriesOutputsAreReplacedWholeOrNotAtAll) {
  Shell("convert -size 64x64 xc:red '" + P("f1.gif") + "'");
  Shell("convert -size 64x64 xc:blue '" + P("f2.gif") + "'");
  Shell("convert -size 64x64 plasma:fractal '" + P("f3.gif") + "'");
  for (const char* old : {"s0.gif", "s1.gif", "s2.gif"}) WriteText(P(old), "old");
  for (const char* tool : {PIXTOOLW, FLIVOCW}) {
    // 2048 bytes a file: the flat pictures fit, the noisy one does not.
    const std::string full = std::string("ulimit -f 4; exec ") + tool + " 'f?.gif*1-3' ";
    RunTable("/bin/sh", {
        {{"-c", full + "s.gif /O"}, 1, {}, "Cannot write s2.gif: File too large"},
        {{"-c", full + "t.gif /O"}, 1, {}, "Cannot write t2.gif: File too large"},
        {{"-c", std::string("exec ") + tool + " 'f?.gif*1-3' n.gif"}, 0, {"n0.gif", "n1.gif", "n2.gif"}, ""},
    });
  }
}

// The files of a series are moved into place all together: a name that
// became a folder after it was checked, just before its file moves there,
// stops the run with the files moved before it put back (the old series
// as it was, nothing of the new one left); a termination while the files
// move comes once they are all in place, so the run has succeeded.
TEST_F(GraphicsTool, ASeriesMovesIntoPlaceAllTogether) {
  for (const char* f : {"f1", "f2", "f3"}) Shell("convert -size 16x16 xc:red '" + P(std::string(f) + ".gif") + "'");
  const Bytes old{'o', 'l', 'd'};
  for (const char* tool : {PIXTOOLW, FLIVOCW}) {
    for (const bool terminate : {false, true}) {
      for (const char* name : {"s0.gif", "s1.gif", "s2.gif"}) WriteAll(P(name), old);
      const std::string what = std::string(tool) + (terminate ? " terminated" : " folder");
      const RunResult r = RunTraced(tool, {"f?.gif*1-3", "s.gif", "/O"}, [&](pid_t pid, const std::string& call, bool exit) {
        if (terminate && exit && call == "put s0.gif") kill(pid, SIGTERM);
        if (!terminate && !exit && call == "put s2.gif") fs::remove(P("s2.gif")), fs::create_directory(P("s2.gif"));
      });
      EXPECT_EQ(r.code, terminate ? 0 : 1) << what << "\n" << r.err;
      if (!terminate) EXPECT_NE(r.err.find("Cannot write s2.gif: Is a directory"), std::string::npos) << what << "\n" << r.err;
      for (const char* name : {"s0.gif", "s1.gif", "s2.gif"})
        if (fs::is_regular_file(P(name))) EXPECT_EQ(ReadAll(P(name)) == old, !terminate) << what << " " << name;
      std::vector<std::string> want{"f1.gif", "f2.gif", "f3.gif", "s0.gif", "s1.gif"};
      if (terminate) want.push_back("s2.gif");  // else a folder, left out
      EXPECT_EQ(Tree(), want) << what;
      fs::remove_all(P("s2.gif"));
    }
  }
}

// A run cancelled while the colours of a true-colour list are analysed,
// before any frame is made: exit 3, and the series it was to replace stays
// as it was (no black first picture), as an empty folder stays empty.
TEST_F(GraphicsTool, ACancelWhileAnalysingKeepsTheOldSeries) {
  Shell("convert -size 64x48 gradient:red-blue -type truecolor '" + P("tc.bmp") + "'");
  WriteText(P("tc.lst"), "tc.bmp\ntc.bmp\ntc.bmp\ntc.bmp\ntc.bmp\n");
  for (const char* old : {"ser0.bmp", "ser1.bmp", "ser2.bmp", "ser3.bmp", "ser4.bmp"}) WriteText(P(old), "old");
  const std::vector<std::string> before = Files();
  for (const char* out : {"ser.bmp", "new.bmp"}) {
    const RunResult r = RunTraced(PIXTOOLW, {"tc.lst", out, "/O"}, [](pid_t pid, const std::string& call, bool exit) {
      if (exit && call.find("say Analyzing colors") == 0) kill(pid, SIGTERM);
    });
    EXPECT_EQ(r.code, kExitCancelled) << out << "\n" << r.err;
    EXPECT_EQ(Files(), before) << out;
    for (const char* old : {"ser0.bmp", "ser4.bmp"}) EXPECT_EQ(ReadAll(P(old)), Bytes({'o', 'l', 'd'})) << out;
  }
}

TEST_F(GraphicsTool, SyntaxErrorsShowBothHelpTexts) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"in.flc"}, {"in.flc", "out.flc", "/Z"}, {}}) {
    RunResult r = Run(PIXTOOLW, args);
    EXPECT_EQ(r.code, kExitSyntax);
    EXPECT_NE(r.err.find("Syntax:  PixTool <Input Graphics File> <Output Graphics File> [/Switches]"), std::string::npos);
    EXPECT_NE(r.err.find("  /&filename - Specifies a file to get the palette from."), std::string::npos);
  }
}

TEST(GraphicsRate, Codes) {
  EXPECT_EQ(GraphicsRateCode(15, 70), -6666);
  EXPECT_EQ(GraphicsRateCode(-40, 70), -4000);
  EXPECT_EQ(GraphicsRateCode(-1500, 70), -150000);
  EXPECT_EQ(GraphicsRateCode(-2000, 70), -2000);
  EXPECT_EQ(GraphicsRateCode(0, 70), 70);
  EXPECT_EQ(GraphicsRateCode(0, -6667), -6667);
}

}  // namespace
}  // namespace convtest
