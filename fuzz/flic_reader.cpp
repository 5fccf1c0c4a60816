// Fuzz target of the flic reader: the input is written to a scratch file,
// opened and read frame by frame past its end (the reader loops), with a
// jump back into the middle.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "flic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = "/tmp/fuzz_flic_" + std::to_string(getpid()) + ".flc";
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  FlicReader reader;
  if (FlicOpen(reader, name.c_str())) {
    // Keep single runs fast: the reader allows far larger frames.
    if (uint64_t(reader.width) * reader.height <= (uint64_t(1) << 22)) {
      std::vector<uint8_t> frame(size_t(reader.width) * reader.height);
      uint32_t frames = reader.frameCount + 2 < 64 ? reader.frameCount + 2 : 64;
      for (uint32_t i = 0; i < frames; ++i) FlicReadFrame(reader, frame.data());
      FlicGotoFrame(reader, reader.frameCount / 2, frame.data());
    }
    FlicEndRead(reader);
  }
  std::remove(name.c_str());
  return 0;
}
