// Reads arbitrary bytes as a compressor hint file. The first byte chooses the
// number of frames to code and the second the first frame number; whatever
// the lines hold, the per-frame arrays keep their size and frame 0 stays a
// key frame.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compressor.h"

namespace {
class NoFrames : public FrameSource {
 public:
  bool Next() override { return false; }
  void Rewind() override {}
  const uint8_t* Pixels() const override { return nullptr; }
  const uint8_t* Palette() const override { return nullptr; }
  uint32_t FrameBytes() const override { return 0; }
  bool PaletteBuilt() const override { return false; }
  void UsePaletteFile(const char*) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const std::string name = "/tmp/fuzz_hintfile_" + std::to_string(getpid()) + ".txt";
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 2, 1, size - 2, f);
  std::fclose(f);
  EncoderSettings s;
  s.width = 4;
  s.codedHeight = 4;
  s.rowStep = 4;
  s.frames = 1 + data[0];
  s.firstFrameNumber = data[1];
  NoFrames source;
  CompressorRun run(&source, s, nullptr);
  ReadHintFile(run, name.c_str());
  std::remove(name.c_str());
  if (run.frameRates.size() != s.frames || run.keyFrameMarks.size() != s.frames || run.keyFrameMarks[0] != 1) abort();
  return 0;
}
