// Fuzz target of one image decoder, chosen at build time by IMAGE_DECODER.
#include <cstddef>
#include <cstdint>

#include "imaging/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Picture header;
  if (IMAGE_DECODER(data, size, header, true) != kImageOk) return 0;
  // Keep single runs fast: the limits of the library allow far larger pictures.
  if (uint64_t(header.width) * header.height > (uint64_t(1) << 20)) return 0;
  Picture pic;
  IMAGE_DECODER(data, size, pic, false);
  return 0;
}
