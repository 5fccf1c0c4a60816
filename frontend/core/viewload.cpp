/*
 * Loads an image file for viewing. ViewLoad tries the formats in table order until one both
 * recognises and decodes the file, then lets ReduceForDisplay bring deep images down to 8 bits for
 * displays of up to 256 colours. On success the caller owns the image buffer.
 */
#include "viewload.h"

#include <cstdlib>

namespace {

struct ViewFormat {
  int (*info)(const char*, ImageInfo*);
  int (*load)(const char*, ImageDesc*);
};
constexpr ViewFormat kViewFormats[] = {
    {bmpinfo, loadbmp}, {gifinfo, loadgif}, {tiffinfo, loadtif},
    {jpeginfo, loadjpg}, {tgainfo, loadtga}, {pcxinfo, loadpcx},
};

constexpr int kViewColours = 236;

}  // namespace

bool AllocViewImage(ImageDesc& image, uint32_t width, uint32_t height, uint32_t bits) {
  // 4-bit images get 8 bits and depths from 9 to 23 get 24, so a 16-bit file lands in a 24-bit
  // buffer; other depths pass unchanged.
  if (bits == 4) bits = 8;
  else if (bits >= 9 && bits <= 23) bits = 24;
  return allocimage(&image, width, height, bits) == kImageOk;
}

bool ViewLoad(const std::string& name, ImageDesc& image, int displayBits) {
  for (const auto& format : kViewFormats) {
    ImageInfo info;
    if (format.info(name.c_str(), &info) != kImageOk) continue;
    if (!AllocViewImage(image, info.width, info.height, info.bits)) continue;
    if (format.load(name.c_str(), &image) == kImageOk) {
      ReduceForDisplay(image, displayBits);
      return true;
    }
    // The next format allocates its own buffer, so this one must go first.
    freeimage(&image);
  }
  return false;
}

void ReduceForDisplay(ImageDesc& image, int displayBits) {
  const int exponent = displayBits > 24 ? 24 : displayBits;
  // The clamp keeps the shift between 0 and 24. A depth of 8 gives 256 colours and reduces; 15
  // gives 32768 and leaves the image alone.
  const long colours = 1L << (exponent < 0 ? 0 : exponent);
  if (image.bits <= 8 || colours > 256) return;
  ImageDesc reduced;
  if (allocimage(&reduced, image.width, image.height, 8) != kImageOk) return;
  if (convertrgbtopal(kViewColours, &image, &reduced) != kImageOk) {
    freeimage(&reduced);
    return;
  }
  freeimage(&image);
  // Copies the descriptor, so the new buffer now belongs to image and must not be freed here.
  image = reduced;
}

int ViewDisplayBits(int screenBits) {
  if (const char* bits = std::getenv("FLIVO_DISPLAY_BITS")) {
    const int b = std::atoi(bits);
    // atoi gives 0 for text that is no number, so such a setting falls back to the screen's depth.
    if (b >= 1 && b <= 32) return b;
  }
  return screenBits;
}
