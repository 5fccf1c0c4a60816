// The window's focus on a real X display (Xvfb, no window manager): a
// full-screen picture that goes away gives the focus back to the window,
// also when the new picture cannot be opened, so that a script under
// SCREENWINDOWAUTOPAUSE goes on. The script waits for the focus itself; a
// hang guard turns a wait that never ends into a failure.
#include <gtest/gtest.h>

#include <fstream>

#include "flic_support.h"

namespace {

class FocusOnX : public convtest::ToolTest {};

TEST_F(FocusOnX, FullScreenPictureGivesTheFocusBack) {
  if (!animtest::Have("xvfb-run")) GTEST_SKIP() << "Xvfb missing";
  std::ofstream(P("f.fs")) << "SCREENWINDOWAUTOPAUSE 1\n"
                              "SCREENSETTINGS 1\nSCREENGRAPHICS A 320 240\n"
                              "SCREENSETTINGS 2\nSCREENGRAPHICS B 640 480\nSCREENWINDOWHASFOCUS F1\n"
                              "SCREENSETTINGS 0\nSCREENGRAPHICS C 400 300\nSCREENWINDOWHASFOCUS F2\n"
                              "FILECREATE R \"r.txt\"\nFILEWRITE R \"%A% %B% %F1% %C% %F2%\"\n";
  const std::string command = "cd '" + dir_ + "' && timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' env -u FLIVO_HEADLESS "
                              "-u FLIVO_TEST_CLOCK '" FLIVOSCW "' f.fs >out.txt 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << animtest::Text(P("out.txt"));
  EXPECT_EQ(animtest::Text(P("r.txt")), "1 0 1 1 1\r\n");
}

}  // namespace
