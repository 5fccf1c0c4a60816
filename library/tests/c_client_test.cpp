// Runs the plain C client (built against libflivo.so through the public
// header) on a movie from the test writer and checks its checksums against
// the writer's own pictures and palettes.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/movie_util.h"

using namespace fvotest;

namespace {

// Must give the same result as the client's own function, since the two are compared as printed
// text; the uint32_t product wraps modulo 2^32.
uint32_t Fnv1a(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

std::string RunClient(const std::string& args) {
#ifdef FLIVO_C_CLIENT
  std::string out;
  // The shell merges stderr into the pipe, because the client prints its "cannot open" message
  // there.
  FILE* p = popen((std::string(FLIVO_C_CLIENT) + " " + args + " 2>&1").c_str(), "r");
  if (!p) return "cannot start the client";
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  int status = pclose(p);
  // pclose returns a wait status, not the bare exit code: on Linux an exit code of 1 shows up here
  // as 256.
  if (status != 0) out += "exit status " + std::to_string(status) + "\n";
  return out;
#else
  (void)args;
  return "";
#endif
}

}  // namespace

TEST(CClient, DecodesEveryFrameLikeTheModel) {
#ifndef FLIVO_C_CLIENT
  GTEST_SKIP() << "the C client is not built";
#endif
  SampleMovie s = MakeSample(96, 40, 6, true, 91, 30);
  TempFile f(s.written.bytes);
  std::string expected = "frames 6 size 96x40\n";
  for (uint32_t i = 0; i < 6; ++i) {
    const Image& pic = s.simple.pictures[i];
    // The client hashes the palette as the movie holds it, so the model's palette is widened
    // before hashing.
    Palette8 pal = Widen(s.simple.palettes[i]);
    char line[80];
    std::snprintf(line, sizeof line, "frame %u pixels %08x palette %08x\n", i, Fnv1a(pic.px.data(), pic.px.size()),
                  Fnv1a(pal.data(), pal.size()));
    expected += line;
  }
  // Comparing the whole output also catches stray error text or a nonzero exit after correct
  // checksums.
  EXPECT_EQ(RunClient(f.path()), expected);
}

TEST(CClient, ReportsAFileItCannotOpen) {
#ifndef FLIVO_C_CLIENT
  GTEST_SKIP() << "the C client is not built";
#endif
  Bytes junk(300, 0x42);
  TempFile f(junk);
  std::string out = RunClient(f.path());
  EXPECT_NE(out.find("cannot open"), std::string::npos) << out;
  EXPECT_NE(out.find("exit status"), std::string::npos) << out;
}
