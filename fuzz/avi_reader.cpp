// Fuzz target of the AVI reader: the bytes become a file, then every video
// frame (small pictures only) and all sound of the first streams are read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "avi/avi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = "/tmp/fuzz_avi_" + std::to_string(getpid()) + ".avi";
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  if (AviStream* v = AviStreamOpen(name.c_str(), kAviVideo, 0)) {
    AviStreamInfo info;
    AviStreamGetInfo(v, &info);
    // Keep single runs fast: the reader's limits allow far larger pictures.
    if (uint64_t(info.right) * uint64_t(info.bottom) <= (uint64_t(1) << 20) && AviStreamGetFrameOpen(v)) {
      uint32_t n = AviStreamLength(v) < 64 ? AviStreamLength(v) : 64;
      for (uint32_t i = n; i-- > 0;) AviStreamGetFrame(v, AviStreamStart(v) + i);
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t bytes = 0;
        AviStreamGetFrame(v, AviStreamStart(v) + i);
        AviStreamRead(v, AviStreamStart(v) + i, 1, nullptr, 0, &bytes, nullptr);
      }
    }
    AviStreamRelease(v);
  }
  if (AviStream* a = AviStreamOpen(name.c_str(), kAviAudio, 0)) {
    uint8_t format[32];
    uint32_t formatSize = sizeof format;
    AviStreamReadFormat(a, AviStreamStart(a), format, &formatSize);
    std::vector<uint8_t> buffer(4096);
    uint32_t pos = AviStreamStart(a), bytes = 0, got = 0;
    for (int i = 0; i < 256 && AviStreamRead(a, pos, 1000, buffer.data(), uint32_t(buffer.size()), &bytes, &got) == kAviOk && got; ++i)
      pos += got;
    AviStreamRelease(a);
  }
  unlink(name.c_str());
  return 0;
}
