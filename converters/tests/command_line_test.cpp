// The converters' command lines as a shell passes them: paths with "/" in
// every position, names with blanks and quotes, globbed inputs, switch values
// holding paths, too many names, the help. Each line runs as a process in a
// scratch folder; the table checks the exit status, the files made and that
// nothing else was written or replaced.
#include <gtest/gtest.h>

#include "support/fvo_writer.h"
#include "tool_run.h"

namespace convtest {
namespace {

class CommandLine : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeShellFixtures();
    Shell("sox -n -r 22050 -b 16 -c 1 '" + P("tone.wav") + "' synth 0.3 sine 440 2>&1");
    Shell("sox -n -r 11025 -b 8 -c 2 '" + P("tone2.wav") + "' synth 0.2 sine 300 2>&1");
    // Files no command line names: they must stay as they are.
    WriteText(P("v.wav"), "precious");
    WriteText(P("keep.flc"), "precious");
  }
};

TEST_F(CommandLine, SoundProcessor) {
  RunTable(WAVTOOLW, {
      {{"tone.wav", "v/t2.wav", "/O"}, 0, {"v/t2.wav"}, "Created v/t2.wav"},  // "/t2" is no track switch
      {{"tone.wav", "./v/t3.wav"}, 0, {"v/t3.wav"}, ""},
      {{"tone.wav", "a/b/c"}, 0, {"a/b/c.wav"}, ""},
      {{"$D/tone.wav", "$D/sub dir/x y.wav"}, 0, {"sub dir/x y.wav"}, ""},
      {{"tone.wav", "say \"hi\".wav"}, 0, {"say \"hi\".wav"}, ""},
      {{"tone.wav", "it's.raw", "/B8", "/C2", "/R11025"}, 0, {"it's.raw"}, "- 6616 bytes written."},
      {{"tone.wav", "tone2.wav", "o.wav"}, 2, {}, "Unexpected argument: o.wav"},  // tone*.wav from a glob
      {{"tone.wav", "o.wav", "foo bar"}, 2, {}, "Unexpected argument: foo bar"},
      {{"tone.wav", "o.wav", "/Z"}, 2, {}, "Unknown or malformed switch: /Z"},
      {{"tone.wav", "o.wav", "/O-"}, 2, {}, "Unexpected text among the switches: -"},
      {{"tone.wav"}, 2, {}, "Missing the output file name."},
      {{"tone.wav", "nodir/x.wav"}, 1, {}, ""},
      {{"missing.wav", "o.wav"}, 1, {}, "Error opening the input file.\r\nmissing.wav: No such file or directory"},
      {{"in.gif", "o.wav"}, 1, {}, "in.gif: not a sound format this tool reads"},
      {{"tone.wav", "v.wav"}, 1, {}, "exists, overwrite?"},  // declined
      {{"--help"}, 0, {}, ""},
      {{"-h", "tone.wav", "o.wav"}, 0, {}, ""},
      {{"/?"}, 0, {}, ""},
  });
}

// Switch values that mean nothing, and inputs of the wrong kind, are
// refused with a message that names them; nothing is written.
TEST_F(CommandLine, SwitchValuesAndInputKindsThatMeanNothingAreRefused) {
  fs::create_directory(P("adir"));
  RunTable(WAVTOOLW, {
      {{"tone2.wav", "k.wav", "/B12"}, 1, {}, "Error: /B must be 8 or 16."},
      {{"tone2.wav", "k.wav", "/C3"}, 1, {}, "Error: /C must lie between 0 and 2."},
      {{"tone2.wav", "k.wav", "/R-8000"}, 1, {}, "Error: /R must lie between 0 and 16777215."},
      {{"tone2.wav", "k.wav", "/Y6"}, 1, {}, "Error: /Y must lie between 0 and 5."},
      {{"tone2.wav", "k.wav", "/Y1", "/D0"}, 1, {}, "Error: /D must lie between 1 and 16777215."},
      {{"adir", "k.wav"}, 1, {}, "Error opening the input file.\r\nadir: Is a directory"},
  });
  WriteText(P("sounds.lst"), "in.gif\ntone.wav\n");
  RunTable(PIXTOOLW, {
      {{"tone.wav", "p.flc"}, 1, {}, "Error opening: tone.wav\r\nA sound file holds no pictures."},
      {{"sounds.lst", "p.flc"}, 1, {}, "Error opening: tone.wav\r\nA sound file holds no pictures. It is listed in sounds.lst."},
      {{"in.gif", "p.flc", "/I10"}, 1, {}, "Error: /I needs /Q below 256"},
      {{"in.gif", "p.flc", "/T3"}, 1, {}, "Error: /T must lie between 0 and 2."},
      {{"in.gif", "p.flc", "/Q257"}, 1, {}, "Error: /Q must lie between 0 and 256."},
      {{"in.gif", "p.flc", "/U-1"}, 1, {}, "Error: /U must lie between 0 and 65536."},
  });
  RunTable(FLIVOMIW, {
      {{"adir", "tone.wav", "o.fvo"}, 1, {}, "Error opening the input Flivoer file.\r\nadir: Is a directory"},
      {{"adir.fvo", "tone.wav", "o.fvo"}, 1, {}, "Error opening the input Flivoer file.\r\nadir.fvo: No such file"},
  });
  RunTable(FLIVOCW, {
      {{"adir", "o.fvo"}, 1, {}, "Error opening: adir\r\nIs a directory"},
      {{"in.gif", "o.fvo", "/Z9"}, 2, {}, "Switch /Z9 is out of range."},
      {{"in.gif", "o.fvo", "/A101"}, 2, {}, "Switch /A101 is out of range."},
      {{"in.gif", "o.fvo", "/B4"}, 2, {}, "Switch /B4 is out of range."},
      {{"in.gif", "o.fvo", "/I10"}, 1, {}, "Error: /I needs /Q below 256"},
  });
}

// The compressor's "From" size counts the files its frame range reads: of a
// series on a list line, or given directly, only the members /S and /E take.
TEST_F(CommandLine, TheFromSizeCountsTheFilesRead) {
  auto size = [this](const char* name) { return uint64_t(fs::file_size(P(name))); };
  const std::string two = "From " + std::to_string(size("photo02.jpg") + size("photo03.jpg")) + " To:";
  const std::string all = "From " + std::to_string(size("photo01.jpg") + size("photo02.jpg") + size("photo03.jpg")) + " To:";
  WriteText(P("part.lst"), "photo??.jpg*1-3 /s2 /e3\n");
  WriteText(P("all.lst"), "photo??.jpg*1-3\n");
  RunTable(FLIVOCW, {
      {{"part.lst", "o.fvo"}, 0, {"o.fvo"}, two},
      {{"photo??.jpg*1-3", "o.fvo", "/S2"}, 0, {"o.fvo"}, two},
      {{"all.lst", "o.fvo", "/S2"}, 0, {"o.fvo"}, two},
      {{"all.lst", "o.fvo"}, 0, {"o.fvo"}, all},
  });
}

TEST_F(CommandLine, GraphicsProcessor) {
  RunTable(PIXTOOLW, {
      {{"in.gif", "a/film.flc"}, 0, {"a/film.flc"}, "Created a/film.flc"},
      {{"in.gif", "./a/b/film"}, 0, {"a/b/film.flc"}, ""},
      {{"$D/in.gif", "$D/sub dir/o.flc", "/O"}, 0, {"sub dir/o.flc"}, ""},
      {{"./photo??.jpg*1-3", "v/s.bmp"}, 0, {"v/s0.bmp", "v/s1.bmp", "v/s2.bmp"}, ""},
      {{"in.gif", "o.bmp", "/&pals/pal.bmp"}, 0, {"o.bmp"}, ""},
      {{"in.gif", "o.bmp", "/&$D/pals/pal.bmp"}, 0, {"o.bmp"}, ""},
      {{"in.gif", "o.bmp", "/&nopal.bmp"}, 1, {}, "Error opening: nopal.bmp\r\nNo such file or directory"},
      {{"photo01.jpg", "photo02.jpg", "photo03.jpg", "o.flc"}, 2, {}, "Unexpected argument: photo03.jpg"},
      {{"in.gif", "o.flc", "/Q"}, 2, {}, "Unknown or malformed switch: /Q"},
      {{"in.gif", "nodir/x.flc"}, 1, {}, ""},
      {{"nothing.gif", "o.flc"}, 1, {}, "Error opening: nothing.gif\r\nNo such file or directory"},
      {{"in.gif", "keep.flc"}, 1, {}, "exists, overwrite?"},
      {{"--help"}, 0, {}, ""},
  });
  // The palette file named by a relative and by an absolute path is the same.
  ASSERT_EQ(Run(PIXTOOLW, {"in.gif", "rel.bmp", "/&pals/pal.bmp"}).code, 0);
  ASSERT_EQ(Run(PIXTOOLW, {"in.gif", "abs.bmp", "/&" + P("pals/pal.bmp")}).code, 0);
  ASSERT_EQ(Run(PIXTOOLW, {"in.gif", "none.bmp"}).code, 0);
  EXPECT_EQ(ReadAll(P("rel.bmp")), ReadAll(P("abs.bmp")));
  EXPECT_NE(ReadAll(P("rel.bmp")), ReadAll(P("none.bmp")));
}

TEST_F(CommandLine, Mixer) {
  WriteAll(P("m.fvo"), fvotest::WriteMovie(fvotest::BuildPlan(fvotest::MixedMovie(32, 24, 3, -6667, 3))).bytes);
  RunTable(FLIVOMIW, {
      {{"m.fvo", "tone.wav", "v/mixed.fvo"}, 0, {"v/mixed.fvo"}, "Successfully mixed."},
      {{"m", "tone.wav", "sub dir/m2"}, 0, {"sub dir/m2.fvo"}, ""},
      {{"$D/m.fvo", "$D/tone.wav", "$D/a/b/m3.fvo", "/L2"}, 0, {"a/b/m3.fvo"}, ""},
      {{"m.fvo", "tone.wav", "o.fvo", "x"}, 2, {}, "Unexpected argument: x"},
      {{"m.fvo", "tone.wav"}, 2, {}, "Missing the output Flivoer file name."},
      {{"m.fvo", "tone.wav", "o.fvo", "/L12"}, 2, {}, "Switch /L12 is out of range (0 to 9)."},
      {{"m.fvo", "tone.wav", "o.fvo", "/G-1"}, 2, {}, "Switch /G-1 is out of range"},
      {{"m.fvo", "tone.wav", "o.fvo", "/G99"}, 1, {}, "Error: /G99 lies past the last frame"},
      {{"m.fvo", "tone.wav", "g.fvo", "/G3"}, 0, {"g.fvo"}, ""},
      {{"m.fvo", "tone.wav", "o.fvo", "/C5"}, 1, {}, "Error: /C must lie between 0 and 2."},
      {{"m.fvo", "tone.wav", "nodir/o.fvo"}, 1, {}, ""},
      {{"nothing", "tone.wav", "o.fvo"}, 1, {}, "Error opening the input Flivoer file.\r\nnothing.fvo: No such file"},
      {{"m.fvo", "in.gif", "o.fvo"}, 1, {}, "Error opening the sound file.\r\nin.gif: not a sound format"},
      {{"-h"}, 0, {}, ""},
  });
}

}  // namespace
}  // namespace convtest
