// FLIVO_SCREEN_DUMP with flivoscw as a program: one BMP each time the
// window closes (SCREENTEXT, an error), read back by ImageMagick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

class ScreenDump : public convtest::ToolTest {
 protected:
  void TearDown() override {
    unsetenv("FLIVO_SCREEN_DUMP");
    ToolTest::TearDown();
  }
};

TEST_F(ScreenDump, EveryClosedWindowInOrder) {
  fs::create_directories(P("shots dir"));
  setenv("FLIVO_SCREEN_DUMP", P("shots dir").c_str(), 1);
  convtest::WriteText(P("a.fs"),
                      "SCREENGRAPHICS OK 40 30\nSCREENFILLEDBOX 0 0 10 10 63\nSCREENTEXT\n"
                      "SCREENGRAPHICS OK 20 10\nSCREENCLEAR 130\nVARSET\n");
  const auto r = Run(FLIVOSCW, {"a.fs"});
  EXPECT_EQ(r.code, 1);
  const std::string first = P("shots dir/screen-001.bmp"), second = P("shots dir/screen-002.bmp");
  ASSERT_TRUE(fs::exists(first) && fs::exists(second)) << r.err;
  EXPECT_FALSE(fs::exists(P("shots dir/screen-003.bmp")));
  // The default palette's grey 63 and green 2, as they were shown.
  EXPECT_EQ(convtest::Shell("identify -format '%w %h %[pixel:p{5,5}] %[pixel:p{20,20}]' '" + first + "'"),
            "40 30 srgb(63,63,63) srgb(0,0,0)");
  EXPECT_EQ(convtest::Shell("identify -format '%w %h %[pixel:p{19,9}]' '" + second + "'"), "20 10 srgb(0,2,0)");
}

// A missing folder is made, relative to the current folder as in the
// guide's example or nested; one that cannot be made (a file stands in its
// place) is reported and the script goes on.
TEST_F(ScreenDump, MissingFoldersAreMadeAndAFolderThatCannotBeIsReported) {
  convtest::WriteText(P("a.fs"), "SCREENGRAPHICS OK 8 8\n");
  convtest::WriteText(P("plain"), "a file");
  for (const std::string& dir : std::vector<std::string>{"shots", "deep/er/shots", P("abs shots")}) {
    setenv("FLIVO_SCREEN_DUMP", dir.c_str(), 1);
    const auto r = Run(FLIVOSCW, {"a.fs"});
    EXPECT_EQ(r.code, 0) << dir;
    EXPECT_EQ(r.err, "") << dir;
    const std::string made = dir[0] == '/' ? dir : P(dir);
    EXPECT_TRUE(fs::is_regular_file(made + "/screen-001.bmp")) << dir;
  }
  setenv("FLIVO_SCREEN_DUMP", P("plain/shots").c_str(), 1);
  const auto r = Run(FLIVOSCW, {"a.fs"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("FLIVO_SCREEN_DUMP: cannot write " + P("plain/shots") + "/screen-001.bmp: Not a directory"),
            std::string::npos)
      << r.err;
}

}  // namespace
