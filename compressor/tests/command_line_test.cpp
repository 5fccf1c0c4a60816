// flivocw's command lines as a shell passes them: paths with "/" in every
// position, names with blanks and quotes, globbed inputs, hint and palette
// files named by paths, too many names, the help. Each line runs as a
// process in a scratch folder (the converters' table runner); inputs are
// made by ImageMagick and GStreamer.
#include <gtest/gtest.h>

#include "../../converters/tests/tool_run.h"

namespace convtest {
namespace {

class CompressorCommandLine : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeShellFixtures();
    WriteText(P("hint.txt"), "1 1 0 1\n");
    WriteText(P("sub dir/hint 2.txt"), "1 1 0 1\n");
    ASSERT_EQ(Run(FLIVOCW, {"in.gif", "in.fvo"}).code, 0);
    // Files no command line names: they must stay as they are.
    WriteText(P("v.fvo"), "precious");
    WriteText(P("out.fvo"), "precious");
  }
};

TEST_F(CompressorCommandLine, Table) {
  RunTable(FLIVOCW, {
      {{"in.fvo", "./v/n5.fvo", "/O"}, 0, {"v/n5.fvo"}, "Flivoed in "},  // "/n5" is no rate switch
      {{"in.gif", "a/b/c.fvo"}, 0, {"a/b/c.fvo"}, ""},
      {{"in.gif", "a/b/c"}, 0, {"a/b/c.fvo"}, ""},
      {{"./photo??.jpg*1-3", "./x.fvo"}, 0, {"x.fvo"}, ""},
      {{"$D/in.gif", "$D/sub dir/my \"clip\".fvo"}, 0, {"sub dir/my \"clip\".fvo"}, ""},
      {{"in.gif", "o.fvo", "/N240000/K20/A95"}, 0, {"o.fvo"}, ""},
      {{"in.gif", "h.fvo", "/@$D/hint.txt"}, 0, {"h.fvo"}, ""},
      {{"in.gif", "h.fvo", "/@sub dir/hint 2.txt"}, 0, {"h.fvo"}, ""},
      {{"in.gif", "h.fvo", "/@\"sub dir/hint 2.txt\"/O"}, 0, {"h.fvo"}, ""},
      {{"in.gif", "h.fvo", "/@nonexistent.txt"}, 0, {"h.fvo"},
       "Warning: cannot read the hint file nonexistent.txt: No such file or directory."},
      {{"in.gif", "p.fvo", "/&pals/pal.bmp"}, 0, {"p.fvo"}, ""},
      {{"in.gif", "p.fvo", "/&$D/pals/pal.bmp"}, 0, {"p.fvo"}, ""},
      {{"in.gif", "p.fvo", "/&nopal.bmp"}, 1, {}, "Error opening: nopal.bmp\r\nNo such file or directory"},
      {{"photo01.jpg", "photo02.jpg", "photo03.jpg", "out.fvo", "/O"}, 2, {}, "Unexpected argument: photo03.jpg"},
      {{"in.fvo", "o.fvo", "foo bar"}, 2, {}, "Unexpected argument: foo bar"},
      {{"in.gif", "o.fvo", "/N150"}, 2, {}, "Switch /N150 is out of range."},
      {{"in.gif", "o.fvo", "/X"}, 2, {}, "Unknown or malformed switch: /X"},
      {{"in.gif"}, 2, {}, "Missing the output file name."},
      {{"in.gif", "nodir/x.fvo"}, 1, {}, ""},
      {{"missing.gif", "o.fvo"}, 1, {}, "Error opening: missing.gif\r\nNo such file or directory"},
      {{"in.gif", "out.fvo"}, 1, {}, "exists, overwrite?"},  // declined
      {{"in.gif", "o.fvo", "/L10"}, 2, {}, "Switch /L10 is out of range."},
      {{"in.gif", "o.fvo", "/L-2"}, 2, {}, "Switch /L-2 is out of range."},
      {{"in.gif", "o.fvo", "/N-400"}, 2, {}, "Switch /N-400 is out of range."},
      {{"in.gif", "o.fvo", "/F2.5"}, 2, {}, "Unexpected text among the switches: .5"},
      {{"in.gif", "q.fvo", "/N-401", "/L-1"}, 0, {"q.fvo"}, ""},
      // The help asked for goes to stdout (tools/tests/help_switches.sh reads it).
      {{"--help"}, 0, {}, ""},
      {{"/?", "in.gif", "o.fvo"}, 0, {}, ""},
  });
  // A hint file named with "*" by a path is removed at the end.
  RunResult r = Run(FLIVOCW, {"in.gif", "d.fvo", "/@*" + P("sub dir/hint 2.txt")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(P("sub dir/hint 2.txt")));
}

TEST_F(CompressorCommandLine, GStreamerAviToARelativeOutput) {
  if (std::system("gst-launch-1.0 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "gst-launch-1.0 is not installed";
  Shell("gst-launch-1.0 -q avimux name=mux ! filesink location='" + P("in.avi") +
        "' videotestsrc num-buffers=6 pattern=ball ! video/x-raw,width=32,height=24,framerate=15/1 ! jpegenc ! mux. "
        "audiotestsrc num-buffers=4 samplesperbuffer=2205 ! audio/x-raw,format=S16LE,rate=22050,channels=1 ! mux. 2>&1");
  RunTable(FLIVOCW, {
      {{"in.avi", "./out2.fvo"}, 0, {"out2.fvo"}, "Flivoed in "},
      {{"in.avi", "sub dir/clip"}, 0, {"sub dir/clip.fvo"}, ""},
  });
}

}  // namespace
}  // namespace convtest
