// One verdict for one Flivoer movie in every program that reads it: the
// player, the compressor, the graphics and sound processors and the mixer
// read whole what the video library reads whole, and refuse, with the
// library's error and nothing written, what it cannot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tool_run.h"

using namespace convtest;

namespace {

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

class MovieVerdict : public ToolTest {
 protected:
  // A movie of four pictures (ImageMagick) at 10 frames a second with a sox
  // tone mixed into track 1: a palette record, a sound chunk and video in
  // its frames.
  Bytes MakeMovie() {
    for (int i = 1; i <= 4; ++i)
      Shell("convert -seed " + std::to_string(i) + " -size 32x24 plasma:fractal -colors 60 '" + P("p0" + std::to_string(i) + ".gif") + "' 2>&1");
    Shell("sox -n -r 8000 -b 8 -c 1 '" + P("tone.wav") + "' synth 1 sine 440 2>&1");
    EXPECT_EQ(Run(FLIVOCW, {"p??.gif*1-4", "pictures.fvo", "/F10", "/O"}).code, 0);
    EXPECT_EQ(Run(FLIVOMIW, {"pictures.fvo", "tone.wav", "good.fvo", "/O"}).code, 0);
    return ReadAll(P("good.fvo"));
  }
};

struct Damage {
  std::string what;
  std::function<void(Bytes&, const Movie&)> apply;
};

TEST_F(MovieVerdict, EveryProgramReadsWhatTheLibraryReadsAndRefusesTheRest) {
  setenv("FLIVO_TEST_CLOCK", "1", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const Bytes good = MakeMovie();
  const Movie m = Parse(good);
  ASSERT_TRUE(m.ok);
  ASSERT_NE(m.TrackFormat(0), 0u);
  const size_t n = m.sizes.size(), trees = 104 + 5 * n, frame0 = trees + m.trees.size();
  const size_t frame1 = frame0 + m.sizes[0];
  const std::vector<Damage> damages{
      {"as made", [](Bytes&, const Movie&) {}},
      // Legal: a movie without timing is read whole (its track is all its chunks hold).
      {"frame rate 0", [](Bytes& b, const Movie&) { Put32(b, 16, 0); }},
      {"25 bytes inserted in the tree block",
       [&](Bytes& b, const Movie&) { b.insert(b.begin() + long(trees + 8), 25, 0x5A); }},
      {"TrackChunkMax 0x7fffffff", [](Bytes& b, const Movie&) { Put32(b, 24, 0x7FFFFFFF); }},
      {"TrackChunkMax below the chunks", [](Bytes& b, const Movie&) { Put32(b, 24, 8); }},
      {"palette record past its frame", [&](Bytes& b, const Movie&) { b[frame0] = 0xFF; }},
      {"chunk length below 4",
       [&](Bytes& b, const Movie& mv) { Put32(b, frame1 + mv.frames[1].palette.size(), 2); }},
      {"picture stream cut short",
       [&](Bytes& b, const Movie& mv) {
         // Frame 1's video data loses all but 4 bytes; the file shrinks with it.
         const size_t video = frame0 + mv.sizes[0] - mv.frames[0].video.size();
         const size_t cut = mv.frames[0].video.size() - 4;
         b.erase(b.begin() + long(video + 4), b.begin() + long(video + 4 + cut));
         Put32(b, 104, uint32_t(mv.sizes[0] - cut));
       }},
      {"truncated", [](Bytes& b, const Movie&) { b.resize(b.size() - 5); }},
  };
  const char* seeds = std::getenv("FLIVO_WRITE_FUZZ_SEEDS");
  struct Program {
    const char* tool;
    std::vector<std::string> args;
    std::string output;
  };
  const std::vector<Program> programs{
      {FLIVOPLW, {"bad.fvo"}, ""},
      {FLIVOCW, {"bad.fvo", "out.fvo", "/O"}, "out.fvo"},
      {PIXTOOLW, {"bad.fvo", "out.flc", "/O"}, "out.flc"},
      {WAVTOOLW, {"bad.fvo", "out.wav", "/O"}, "out.wav"},
      {FLIVOMIW, {"bad.fvo", "tone.wav", "out.fvo", "/O", "/F10"}, "out.fvo"},
  };
  int refused = 0;
  for (const Damage& d : damages) {
    Bytes b = good;
    d.apply(b, m);
    WriteAll(P("bad.fvo"), b);
    if (seeds) {
      std::string name = "verdict_" + d.what + ".fvo";
      std::replace(name.begin(), name.end(), ' ', '_');
      WriteAll(std::string(seeds) + "/flivomiw_fuzz/" + name, b);
    }
    const std::string verdict = fvotest::LibraryReadProblem(P("bad.fvo"));
    refused += !verdict.empty();
    for (const Program& p : programs) {
      for (const char* old : {"out.fvo", "out.flc", "out.wav"}) std::remove(P(old).c_str());
      const RunResult r = Run(p.tool, p.args);
      const std::string what = d.what + ", " + p.tool;
      if (verdict.empty()) {
        EXPECT_EQ(r.code, 0) << what << ": " << r.err;
        if (!p.output.empty()) {
          EXPECT_TRUE(fs::exists(P(p.output))) << what;
        }
        if (p.tool == std::string(WAVTOOLW)) {
          EXPECT_GT(fs::file_size(P("out.wav")), 44u + 1000u) << what;
        }
      } else {
        EXPECT_NE(r.code, 0) << what;
        EXPECT_NE(r.err.find("Flivoer file"), std::string::npos) << what << ": " << r.err;
        EXPECT_NE(r.err.find("is damaged."), std::string::npos) << what << ": " << r.err;
        if (!p.output.empty()) {
          EXPECT_FALSE(fs::exists(P(p.output))) << what;
        }
      }
    }
  }
  EXPECT_EQ(refused, int(damages.size()) - 2);
  unsetenv("FLIVO_TEST_CLOCK");
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
