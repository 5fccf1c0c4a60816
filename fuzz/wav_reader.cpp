// Fuzz target for the sound input's WAV reader: arbitrary bytes as a ".wav"
// file, opened with a conversion chosen by the first byte and read to its end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "soundinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const uint32_t kRates[] = {0, 8000, 11025, 44100};
  const uint32_t rate = kRates[data[0] & 3], bits = (data[0] & 4) ? 16 : 8, channels = (data[0] & 8) ? 2 : 1;
  const int32_t start = (data[0] & 16) ? 5 : 0, end = (data[0] & 32) ? 40 : 0;
  static const std::string name = "/tmp/fuzz_wav_" + std::to_string(getpid()) + ".wav";
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  SoundSource* s = SoundOpen(nullptr, 0, 0, 0, end, start, channels, bits, rate, name.c_str());
  if (s) {
    std::vector<uint8_t> buf(4096);
    // A bounded read: a source must end, never loop.
    for (int i = 0; i < 4096 && SoundRead(uint32_t(buf.size()), buf.data(), s) > 0; ++i) {
    }
    if (!(data[0] & 64)) {
      SoundRewind(s);
      SoundRead(uint32_t(buf.size()), buf.data(), s);
    }
    SoundClose(s);
  }
  std::remove(name.c_str());
  return 0;
}
