// Screen dumps for tests: FLIVO_SCREEN_DUMP names a folder that receives
// each picture handed over here as an 8-bit BMP with its palette. The folder
// (and the folders above it) is made when missing.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "imaging/imaging.h"
#include "outfile/outfile.h"
#include "video/video.h"

void PlatformVideoDumpPicture(const PlatformPicture& pic) {
  static unsigned count = 0;
  const char* dir = std::getenv("FLIVO_SCREEN_DUMP");
  if (!dir || !*dir || !pic.pixels || !pic.bgr0 || pic.width <= 0 || pic.height <= 0) return;
  char name[32];
  std::snprintf(name, sizeof name, "screen-%03u.bmp", ++count);
  const std::string path = std::string(dir) + "/" + name;
  std::error_code ignored;  // a folder that cannot be made shows as the write's error below
  std::filesystem::create_directories(dir, ignored);
  ImageDesc image;
  int result = allocimage(&image, uint32_t(pic.width), uint32_t(pic.height), 8);
  if (result == kImageOk) {
    // The descriptor's rows run bottom-up.
    for (int r = 0; r < pic.height; ++r) {
      const int stored = pic.bottomUp ? pic.height - 1 - r : r;
      std::memcpy(image.ibuff + size_t(pic.height - 1 - r) * image.buffwidth,
                  pic.pixels + std::ptrdiff_t(stored) * pic.pitch, size_t(pic.width));
    }
    std::memcpy(image.palette, pic.bgr0, 1024);
    image.colors = 256;
    result = savebmp(path.c_str(), &image, 0);
    freeimage(&image);
  }
  if (result == kImageOk) return;
  const int error = result == kImageWrite ? imagewriteerror() : 0;
  std::fprintf(stderr, "FLIVO_SCREEN_DUMP: cannot write %s: %s\n", path.c_str(),
               error ? PlatformErrorText(error) : result == kImageNoMemory ? "out of memory" : "write failed");
}
