// The sound processor end to end: WAV files made by sox are converted and
// the results checked with soxi and with sox's own decoding.
#include <gtest/gtest.h>

#include "framework.h"
#include "soundtool.h"
#include "tool_run.h"

namespace convtest {
namespace {

class SoundTool : public ToolTest {
 protected:
  // A sox-made test sound: a sine sweep with a little noise.
  std::string MakeWav(const std::string& name, int rate, int bits, int channels, double seconds) {
    Shell("sox -n -r " + std::to_string(rate) + " -b " + std::to_string(bits) + " -c " + std::to_string(channels) +
          " '" + P(name) + "' synth " + std::to_string(seconds) + " sine 200-3000 vol 0.5 2>&1");
    return P(name);
  }
  Bytes SoxRaw(const std::string& path) { return ShellBytes("sox '" + path + "' -t raw - 2>/dev/null"); }
  std::string Soxi(const std::string& flag, const std::string& path) {
    std::string s = Shell("soxi " + flag + " '" + path + "'");
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
};

TEST_F(SoundTool, CopiesWavExactlyAndFixesHeader) {
  const std::string in = MakeWav("in.wav", 22050, 16, 2, 0.7);
  RunResult r = Run(WAVTOOLW, {"in.wav", "out.wav"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Bytes out = ReadAll(P("out.wav"));
  EXPECT_EQ(SoxRaw(P("out.wav")), SoxRaw(in));
  EXPECT_EQ(Soxi("-r", P("out.wav")), "22050");
  EXPECT_EQ(Soxi("-b", P("out.wav")), "16");
  EXPECT_EQ(Soxi("-c", P("out.wav")), "2");
  ASSERT_GE(out.size(), 44u);
  EXPECT_EQ(GetLE32(&out[4]), out.size() - 8);
  EXPECT_EQ(GetLE32(&out[40]), out.size() - 44);
  // The reported size counts the 44 header bytes.
  EXPECT_NE(r.err.find("Created out.wav - " + std::to_string(out.size()) + " bytes written."), std::string::npos) << r.err;
}

TEST_F(SoundTool, ConvertsRateBitsAndChannels) {
  MakeWav("in.wav", 22050, 16, 2, 1.0);
  RunResult r = Run(WAVTOOLW, {"in.wav", "out.wav", "/R11025", "/B8", "/C1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Soxi("-r", P("out.wav")), "11025");
  EXPECT_EQ(Soxi("-b", P("out.wav")), "8");
  EXPECT_EQ(Soxi("-c", P("out.wav")), "1");
  const double samples = std::stod(Soxi("-s", P("out.wav")));
  EXPECT_NEAR(samples, 11025, 2);
  // The sweep survives: sox measures the same loudness within a small margin.
  const std::string in = Shell("sox '" + P("in.wav") + "' -n stat 2>&1 | grep 'RMS     amplitude'");
  const std::string out = Shell("sox '" + P("out.wav") + "' -n stat 2>&1 | grep 'RMS     amplitude'");
  EXPECT_NEAR(std::stod(in.substr(in.find(':') + 1)), std::stod(out.substr(out.find(':') + 1)), 0.02);
}

TEST_F(SoundTool, OutputKindByExtension) {
  const std::string in = MakeWav("in.wav", 8000, 8, 1, 0.3);
  const Bytes pcm = SoxRaw(in);
  ASSERT_EQ(Run(WAVTOOLW, {"in.wav", "plain.raw"}).code, 0);
  EXPECT_EQ(ReadAll(P("plain.raw")), pcm);  // raw PCM, no header
  ASSERT_EQ(Run(WAVTOOLW, {"in.wav", "noext"}).code, 0);
  EXPECT_EQ(SoxRaw(P("noext.wav")), pcm);  // ".wav" appended, a WAV header
  ASSERT_EQ(Run(WAVTOOLW, {"in.wav", "UPPER.WAV"}).code, 0);
  EXPECT_EQ(ReadAll(P("UPPER.WAV")).size(), pcm.size() + 44);
  EXPECT_EQ(SoxRaw(P("UPPER.WAV")), pcm);
}

TEST_F(SoundTool, EmptySourceGivesA44ByteWav) {
  Shell("sox -n -r 11025 -b 16 -c 1 '" + P("empty.wav") + "' trim 0 0 2>&1");
  RunResult r = Run(WAVTOOLW, {"empty.wav", "out.wav"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Bytes out = ReadAll(P("out.wav"));
  ASSERT_EQ(out.size(), 44u);
  EXPECT_EQ(GetLE32(&out[40]), 0u);
  EXPECT_EQ(GetLE32(&out[4]), 36u);
  EXPECT_EQ(Soxi("-s", P("out.wav")), "0");
}

TEST_F(SoundTool, ForcedRawInput) {
  // 16-bit stereo raw PCM (/Y4) at 16000 Hz with a 10-byte header to skip.
  Bytes raw(10, 0xEE);
  for (int i = 0; i < 4000; ++i) raw.push_back(uint8_t(i * 7));
  WriteAll(P("in.pcm"), raw);
  RunResult r = Run(WAVTOOLW, {"in.pcm", "out.wav", "/Y4", "/D16000", "/K10"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Soxi("-r", P("out.wav")), "16000");
  EXPECT_EQ(Soxi("-c", P("out.wav")), "2");
  EXPECT_EQ(SoxRaw(P("out.wav")), Bytes(raw.begin() + 10, raw.end()));
}

TEST_F(SoundTool, RefusalsLeaveFilesAlone) {
  const std::string in = MakeWav("in.wav", 8000, 8, 1, 0.2);
  const Bytes original = ReadAll(in);
  // The same file under another name (a hard link): refused by identity.
  fs::create_hard_link(in, P("link.wav"));
  RunResult r = Run(WAVTOOLW, {"in.wav", "link.wav", "/O"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("Output filename must be different than the input filename."), std::string::npos);
  r = Run(WAVTOOLW, {"in.wav", "in", "/O"});
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(ReadAll(in), original);
  // A wave list that names the output.
  WriteText(P("list.lst"), "in.wav\nold.wav\n");
  WriteText(P("old.wav"), "");
  ASSERT_EQ(Run(WAVTOOLW, {"in.wav", "old.wav", "/O"}).code, 0);
  const Bytes old = ReadAll(P("old.wav"));
  r = Run(WAVTOOLW, {"list.lst", "old.wav", "/O"});
  EXPECT_NE(r.code, 0) << r.err;
  EXPECT_EQ(ReadAll(P("old.wav")), old);
  // Overwrite declined (the default answer), then accepted.
  WriteText(P("out.wav"), "keep");
  r = Run(WAVTOOLW, {"in.wav", "out.wav"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("exists, overwrite?"), std::string::npos);
  EXPECT_EQ(ReadAll(P("out.wav")), Bytes({'k', 'e', 'e', 'p'}));
  EXPECT_EQ(Run(WAVTOOLW, {"in.wav", "out.wav"}, "y").code, 0);
  EXPECT_EQ(SoxRaw(P("out.wav")), SoxRaw(in));
}

TEST_F(SoundTool, FailuresLeaveNoOutput) {
  MakeWav("in.wav", 8000, 8, 1, 0.2);
  WriteText(P("out.wav"), "keep");
  // A source that does not open, a syntax error, a damaged WAV.
  EXPECT_NE(Run(WAVTOOLW, {"missing.wav", "new.wav"}).code, 0);
  RunResult r = Run(WAVTOOLW, {"in.wav"});
  EXPECT_EQ(r.code, kExitSyntax);
  EXPECT_NE(r.err.find("SYNTAX:  WavTool  InputSoundFile OutputWavFile[.WAV]  [/Switches]"), std::string::npos);
  EXPECT_EQ(Run(WAVTOOLW, {"in.wav", "new.wav", "/Z"}).code, kExitSyntax);
  WriteText(P("bad.wav"), "RIFF\x10\0\0\0WAVEjunk");
  EXPECT_NE(Run(WAVTOOLW, {"bad.wav", "out.wav", "/O"}).code, 0);
  EXPECT_EQ(ReadAll(P("out.wav")), Bytes({'k', 'e', 'e', 'p'}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"bad.wav", "in.wav", "out.wav"}));
}

TEST(WavHeader, Layout) {
  uint8_t h[44];
  MakeWavHeader(h, 22050, 16, 2, 1044);
  const uint8_t expected[44] = {'R', 'I', 'F', 'F', 0x0C, 4, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16, 0, 0, 0, 1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 1, 0,
                                4, 0, 16, 0, 'd', 'a', 't', 'a', 0xE8, 3, 0, 0};
  EXPECT_EQ(0, std::memcmp(h, expected, 44));
}

}  // namespace
}  // namespace convtest
