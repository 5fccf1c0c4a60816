// Inputs cut short, run through the tools as a user runs them: a picture
// that ends before its data does is refused; a movie (flic, AVI, raw frame
// file) cut inside its frames gives the frames it wholly holds, with a
// warning that names the file and how many frames were read; one cut inside
// its header or its first frame is refused. The files come from outside
// where they can: a flic of Pillow's test images, AVI files from
// GStreamer's avimux, progressive JPEGs from ImageMagick.
#include <gtest/gtest.h>

#include "tool_run.h"

namespace convtest {
namespace {

class CutInputs : public ToolTest {
 protected:
  // Where each frame of a flic ends, for the frames its header counts.
  static std::vector<size_t> FlicFrameEnds(const Bytes& flic) {
    size_t at = GetLE16(&flic[4]) == 0xAF12 ? GetLE32(&flic[80]) : 128;
    std::vector<size_t> ends;
    for (uint32_t i = 0, n = GetLE16(&flic[6]); i < n && at + 16 <= flic.size(); ++i) {
      at += GetLE32(&flic[at]);
      ends.push_back(at);
    }
    return ends;
  }
  // Where each video chunk ("00db") of an AVI file starts and ends.
  static std::vector<std::pair<size_t, size_t>> AviFrames(const Bytes& avi) {
    const std::string text(avi.begin(), avi.end());
    std::vector<std::pair<size_t, size_t>> frames;
    const size_t index = text.rfind("idx1");
    for (size_t at = text.find("movi"); (at = text.find("00db", at + 1)) < index;) {
      const size_t end = at + 8 + GetLE32(&avi[at + 4]);
      if (end > avi.size()) break;
      frames.push_back({at, end});
      at = end - 1;
    }
    return frames;
  }

  struct Cut {
    size_t at;        // bytes kept
    uint32_t frames;  // frames the tool must deliver; 0: refused
    uint32_t claimed; // frames the warning names as claimed; 0: no warning
  };
  // Runs the tool on each cut of the file and checks the verdict, the
  // warning and the frames written.
  void RunCuts(const char* tool, const Bytes& whole, const std::string& ext, const std::vector<Cut>& cuts) {
    const std::string in = "cut" + ext, out = std::string(tool) == FLIVOCW ? "o.fvo" : "o.flc";
    for (const Cut& c : cuts) {
      SCOPED_TRACE(std::string(tool) + " " + in + " cut at " + std::to_string(c.at) + " of " +
                   std::to_string(whole.size()));
      WriteAll(P(in), Bytes(whole.begin(), whole.begin() + c.at));
      fs::remove(P(out));
      const RunResult r = Run(tool, {in, out, "/O"});
      const std::string warning = in + " ends before its frames do (" + std::to_string(c.frames) + " of " +
                                  std::to_string(c.claimed) + " frames); only what it holds is used.";
      if (c.frames == 0) {
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("Error opening: " + in), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(P(out)));
        continue;
      }
      ASSERT_EQ(r.code, 0) << r.err;
      if (c.claimed) {
        EXPECT_NE(r.err.find("Warning: " + warning), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
      }
      const Bytes written = ReadAll(P(out));
      if (out == "o.fvo") {
        EXPECT_EQ(Parse(written).FrameCount(), c.frames);
      } else {
        ASSERT_GT(written.size(), 8u);
        EXPECT_EQ(GetLE16(&written[6]), c.frames);
      }
    }
  }
};

// A flic cut in its header, in its first frame, at and inside later frames,
// in its last frame and in the ring frame after it (which the frames do not
// need).
TEST_F(CutInputs, FlicGivesTheFramesItHoldsWithAWarning) {
  const std::string name = std::string(FLIVO_TESTDATA_DIR) + "/flic/2422.flc";
  const Bytes flic = ReadAll(name);
  ASSERT_GT(flic.size(), 128u) << name << " is missing or short";
  const std::vector<size_t> ends = FlicFrameEnds(flic);
  ASSERT_EQ(ends.size(), 27u);
  ASSERT_LT(ends.back(), flic.size());  // a ring frame follows
  const size_t first = GetLE32(&flic[80]);
  const uint32_t n = 27;
  const std::vector<Cut> cuts = {
      {60, 0, 0},                            // inside the header
      {first + 8, 0, 0},                     // inside the first frame's header
      {ends[0] - 1, 0, 0},                   // one byte short of the first frame
      {ends[0], 1, n},                       // the first frame whole
      {(ends[1] + ends[2]) / 2, 2, n},       // inside the third frame
      {ends[n - 2], n - 1, n},               // at the start of the last frame
      {ends[n - 1] - 1, n - 1, n},           // one byte short of the last frame
      {ends[n - 1], n, 0},                   // without the ring frame
      {flic.size() - 1, n, 0},               // inside the ring frame
  };
  RunCuts(PIXTOOLW, flic, ".flc", cuts);
  RunCuts(FLIVOCW, flic, ".flc", {cuts[2], cuts[4], cuts[8]});
}

// An AVI of GStreamer cut in its headers, in its first frame, between and
// inside later frames, and in the index after the frames (the frames are
// all there: the reader finds them without it).
TEST_F(CutInputs, AviGivesTheFramesItHoldsWithAWarning) {
  if (std::system("command -v gst-launch-1.0 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gst-launch-1.0";
  Shell("gst-launch-1.0 -q videotestsrc pattern=ball num-buffers=10 ! "
        "video/x-raw,format=BGR,width=64,height=48,framerate=10/1 ! avimux ! filesink location='" + P("v.avi") +
        "' 2>&1");
  const Bytes avi = ReadAll(P("v.avi"));
  const auto frames = AviFrames(avi);
  ASSERT_EQ(frames.size(), 10u);
  ASSERT_LT(frames.back().second, avi.size());  // the index follows
  const std::vector<Cut> cuts = {
      {100, 0, 0},                                              // inside the headers
      {frames[0].first + 4, 0, 0},                              // inside the first frame's chunk header
      {frames[0].second - 1, 0, 0},                             // one byte short of the first frame
      {frames[0].second, 1, 10},                                // the first frame whole
      {(frames[3].first + frames[3].second) / 2, 3, 10},        // inside the fourth frame
      {frames[9].second - 1, 9, 10},                            // one byte short of the last frame
      {frames[9].second + 10, 10, 0},                           // inside the index
  };
  RunCuts(PIXTOOLW, avi, ".avi", cuts);
  RunCuts(FLIVOCW, avi, ".avi", {cuts[1], cuts[4], cuts[6]});
  // With sound: the sound processor and the compressor use the sound it
  // holds, with the WAV reader's warning.
  Shell("gst-launch-1.0 -q avimux name=m ! filesink location='" + P("s.avi") + "' videotestsrc num-buffers=10 ! "
        "video/x-raw,format=BGR,width=64,height=48,framerate=10/1 ! m. audiotestsrc num-buffers=10 "
        "samplesperbuffer=1103 ! audio/x-raw,format=S16LE,rate=11025,channels=1 ! m. 2>&1");
  const Bytes sound = ReadAll(P("s.avi"));
  WriteAll(P("cut.avi"), Bytes(sound.begin(), sound.begin() + sound.size() / 2));
  for (const char* tool : {WAVTOOLW, FLIVOCW}) {
    const RunResult r = Run(tool, {"cut.avi", std::string(tool) == WAVTOOLW ? "o.wav" : "o.fvo", "/O"});
    EXPECT_EQ(r.code, 0) << tool << "\n" << r.err;
    EXPECT_NE(r.err.find("Warning: cut.avi ends before its sound data does ("), std::string::npos) << tool << "\n" << r.err;
  }
}

// A raw frame file ("RAWB": a palette record, then four frame records of
// 8 x 6 pixels) cut in its header, in its first frame and in later ones.
TEST_F(CutInputs, RawFrameFileGivesTheFramesItHoldsWithAWarning) {
  Bytes raw = {'R', 'A', 'W', 'B'};
  for (uint32_t v : {4u, 8u, 6u, 6667u}) AppendLE32(raw, v);
  AppendLE32(raw, 0);
  for (int i = 0; i < 768; ++i) raw.push_back(uint8_t(i / 3));
  const size_t firstFrame = raw.size();
  for (uint8_t frame = 0; frame < 4; ++frame) {
    AppendLE32(raw, 1);
    for (int i = 0; i < 48; ++i) raw.push_back(uint8_t(frame * 40 + i));
  }
  const size_t record = 4 + 48;
  RunCuts(PIXTOOLW, raw, ".raw", {
      {10, 0, 0},                                  // inside the header
      {firstFrame + record - 1, 0, 0},             // one byte short of the first frame
      {firstFrame + 2 * record, 2, 4},             // two frames whole
      {firstFrame + 2 * record + 30, 2, 4},        // inside the third frame
      {raw.size(), 4, 0},                          // the whole file
  });
}

// A progressive JPEG cut before any of its later scans is refused by every
// tool that reads pictures, as one cut inside a scan is; without only its
// end marker it is read.
TEST_F(CutInputs, ProgressiveJpegCutBetweenScansIsRefused) {
  Shell("convert -size 40x30 plasma:fractal -quality 90 -interlace Plane '" + P("p.jpg") + "' 2>&1");
  const Bytes jpeg = ReadAll(P("p.jpg"));
  std::vector<size_t> scans;
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scans.push_back(i);
  ASSERT_GE(scans.size(), 3u);
  std::vector<CommandCase> pictures, movies;
  for (size_t k = 1; k < scans.size(); ++k) {
    const std::string name = "scan" + std::to_string(k) + ".jpg";
    WriteAll(P(name), Bytes(jpeg.begin(), jpeg.begin() + scans[k]));
    pictures.push_back({{name, "o.bmp"}, 1, {}, "Error opening: " + name});
    movies.push_back({{name, "o.fvo"}, 1, {}, name});
  }
  WriteAll(P("noend.jpg"), Bytes(jpeg.begin(), jpeg.end() - 2));
  pictures.push_back({{"noend.jpg", "o.bmp"}, 0, {"o.bmp"}, ""});
  RunTable(PIXTOOLW, pictures);
  RunTable(FLIVOCW, movies);
}

}  // namespace
}  // namespace convtest
