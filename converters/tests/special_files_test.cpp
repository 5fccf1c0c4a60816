// The writing tools against names that are not plain files, run as
// processes: a FIFO as input (refused at once, never waited on), a FIFO, a
// folder or a write-protected file as output (refused even with /O, the old
// one kept byte for byte), a symbolic link as output (replaced by a file),
// input names far longer than 127 characters, and a WAV whose data size
// claims 0xFFFFFFFF bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fvo_writer.h"
#include "tool_run.h"

namespace convtest {
namespace {

class SpecialFiles : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeShellFixtures();
    Shell("sox -n -r 11025 -b 8 -c 1 '" + P("tone.wav") + "' synth 0.3 sine 440 2>&1");
    WriteAll(P("m.fvo"), fvotest::WriteMovie(fvotest::BuildPlan(fvotest::MixedMovie(32, 24, 3, -6667, 3))).bytes);
    for (const char* ext : {"wav", "gif", "fvo", "flc"}) {
      const std::string e = ext;
      ASSERT_EQ(mkfifo(P("pipe." + e).c_str(), 0600), 0);
      fs::create_directory(P("odir." + e));
      WriteText(P("ro." + e), "precious");
      chmod(P("ro." + e).c_str(), 0444);
    }
    // Names of 200 characters (with the folder, longer still).
    long_ = std::string(196, 'n');
    fs::copy_file(P("tone.wav"), P(long_ + ".wav"));
    fs::copy_file(P("in.gif"), P(long_ + ".gif"));
    fs::copy_file(P("m.fvo"), P(long_ + ".fvo"));
  }
  std::string long_;
};

TEST_F(SpecialFiles, SoundProcessor) {
  RunTable(WAVTOOLW, {
      {{"pipe.wav", "o.wav"}, 1, {}, "pipe.wav: Not a regular file"},
      {{"tone.wav", "pipe.wav", "/O"}, 1, {}, "Cannot write pipe.wav: Not a regular file"},
      {{"tone.wav", "odir.wav", "/O"}, 1, {}, "Cannot write odir.wav: Is a directory"},
      {{"tone.wav", "ro.wav", "/O"}, 1, {}, "Cannot write ro.wav: Permission denied"},
      {{"tone.wav", "ro.wav"}, 1, {}, "Cannot write ro.wav: Permission denied"},
      {{long_ + ".wav", "o.wav"}, 0, {"o.wav"}, ""},
      {{"$D/" + long_ + ".wav", "$D/" + long_ + ".raw"}, 0, {long_ + ".raw"}, ""},
  });
}

TEST_F(SpecialFiles, GraphicsProcessor) {
  RunTable(PIXTOOLW, {
      {{"pipe.gif", "o.flc"}, 1, {}, "Not a regular file"},
      {{"in.gif", "pipe.flc", "/O"}, 1, {}, "Cannot write pipe.flc: Not a regular file"},
      {{"in.gif", "odir.flc", "/O"}, 1, {}, "Cannot write odir.flc: Is a directory"},
      {{"in.gif", "ro.flc", "/O"}, 1, {}, "Cannot write ro.flc: Permission denied"},
      {{long_ + ".gif", "o.flc"}, 0, {"o.flc"}, ""},
      {{"in.gif", "o.bmp", "/&" + long_ + ".gif"}, 0, {"o.bmp"}, ""},
  });
}

TEST_F(SpecialFiles, Mixer) {
  RunTable(FLIVOMIW, {
      {{"pipe.fvo", "tone.wav", "o.fvo"}, 1, {}, "Not a regular file"},
      {{"m.fvo", "pipe.wav", "o.fvo"}, 1, {}, "Not a regular file"},
      {{"m.fvo", "tone.wav", "pipe.fvo", "/O"}, 1, {}, "Cannot write pipe.fvo: Not a regular file"},
      {{"m.fvo", "tone.wav", "odir.fvo", "/O"}, 1, {}, "Cannot write odir.fvo: Is a directory"},
      {{"m.fvo", "tone.wav", "ro.fvo", "/O"}, 1, {}, "Cannot write ro.fvo: Permission denied"},
      {{long_ + ".fvo", long_ + ".wav", "o.fvo"}, 0, {"o.fvo"}, ""},
  });
}

TEST_F(SpecialFiles, Compressor) {
  RunTable(FLIVOCW, {
      {{"pipe.gif", "o.fvo"}, 1, {}, "Not a regular file"},
      {{"pipe.fvo", "o.fvo"}, 1, {}, "Not a regular file"},
      {{"in.gif", "pipe.fvo", "/O"}, 1, {}, "Cannot write pipe.fvo: Not a regular file"},
      {{"in.gif", "odir.fvo", "/O"}, 1, {}, "Cannot write odir.fvo: Is a directory"},
      {{"in.gif", "ro.fvo", "/O"}, 1, {}, "Cannot write ro.fvo: Permission denied"},
      {{"in.gif", "ro.flc", "/O"}, 1, {}, "Cannot write ro.flc: Permission denied"},
      {{long_ + ".gif", "o.fvo"}, 0, {"o.fvo"}, ""},
      {{long_ + ".fvo", "o.fvo"}, 0, {"o.fvo"}, ""},
  });
}

TEST_F(SpecialFiles, SymbolicLinkOutputIsReplacedByAFile) {
  WriteText(P("target.txt"), "keep");
  for (const auto& [tool, args] : std::vector<std::pair<const char*, std::vector<std::string>>>{
           {WAVTOOLW, {"tone.wav", "link.wav", "/O"}},
           {PIXTOOLW, {"in.gif", "link.flc", "/O"}},
           {FLIVOMIW, {"m.fvo", "tone.wav", "link.fvo", "/O"}},
           {FLIVOCW, {"in.gif", "link.fvo", "/O"}}}) {
    const std::string link = args[args.size() - 2];
    fs::create_symlink("target.txt", P(link));
    const RunResult r = Run(tool, args);
    EXPECT_EQ(r.code, 0) << tool << ": " << r.err;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(P(link)))) << tool;
    EXPECT_EQ(ReadAll(P("target.txt")), Bytes({'k', 'e', 'e', 'p'})) << tool;
    fs::remove(P(link));
  }
}

// A WAV written while streaming: the data size says 0xFFFFFFFF, the file
// holds 0.3 s. Every tool takes the bytes that are there.
TEST_F(SpecialFiles, StreamingWavDataSizeIsClampedToTheFile) {
  Bytes wav = ReadAll(P("tone.wav"));
  ASSERT_GT(wav.size(), 44u);
  ASSERT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  const uint32_t samples = GetLE32(&wav[40]);
  for (int i = 40; i < 44; ++i) wav[i] = 0xFF;
  WriteAll(P("stream.wav"), wav);

  const RunResult c = Run(FLIVOCW, {"stream.wav", "s.fvo"});
  ASSERT_EQ(c.code, 0) << c.err;
  const Movie movie = Parse(ReadAll(P("s.fvo")));
  EXPECT_GE(movie.FrameCount(), 3u);
  EXPECT_LE(movie.FrameCount(), 5u);

  const RunResult w = Run(WAVTOOLW, {"stream.wav", "s.wav"});
  ASSERT_EQ(w.code, 0) << w.err;
  const uint32_t kept = GetLE32(&ReadAll(P("s.wav"))[40]);
  EXPECT_GE(kept, samples);
  EXPECT_LE(kept, samples + 1);  // the pad byte after an odd data chunk counts as data
  EXPECT_NE(w.err.find("Warning: stream.wav ends before its sound data does"), std::string::npos) << w.err;
}

// A WAV file cut inside its sound: the sound processor and the mixer use it
// as far as it goes, each with a warning that names it; its bytes are those
// sox reads from the cut file.
TEST_F(SpecialFiles, CutWavIsUsedAsFarAsItGoesWithAWarning) {
  const Bytes wav = ReadAll(P("tone.wav"));
  WriteAll(P("cut.wav"), Bytes(wav.begin(), wav.begin() + wav.size() / 2 + 1));
  const RunResult w = Run(WAVTOOLW, {"cut.wav", "s.wav"});
  ASSERT_EQ(w.code, 0) << w.err;
  EXPECT_NE(w.err.find("Warning: cut.wav ends before its sound data does"), std::string::npos) << w.err;
  const Bytes ours = ShellBytes("sox '" + P("s.wav") + "' -t raw - 2>/dev/null");
  const Bytes sox = ShellBytes("sox '" + P("cut.wav") + "' -t raw - 2>/dev/null");
  EXPECT_FALSE(ours.empty());
  EXPECT_EQ(ours, sox);
  WriteAll(P("m.fvo"), fvotest::WriteMovie(fvotest::BuildPlan(fvotest::MixedMovie(32, 24, 3, -6667, 3))).bytes);
  const RunResult m = Run(FLIVOMIW, {"m.fvo", "cut.wav", "o.fvo"});
  ASSERT_EQ(m.code, 0) << m.err;
  EXPECT_NE(m.err.find("Warning: cut.wav ends before"), std::string::npos) << m.err;
}

}  // namespace
}  // namespace convtest
