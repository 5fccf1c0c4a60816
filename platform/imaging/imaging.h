// Still-image library: info, load and save of BMP, GIF, JPEG, PCX, TGA and
// TIFF files, image allocation, colour conversion and rendering for display.
//
// An image descriptor holds bottom-up rows (row 0 of memory is the bottom row
// of the picture), each row width x bits / 8 bytes rounded up to a multiple of
// 4, and a palette of 256 entries of blue, green, red, reserved. Palette
// formats keep their indexes and their palette exactly: entry n of the file is
// entry n of the descriptor, never re-sorted or reduced.
//
// Every call returns 0 on success and one of the negative ImageError values on
// failure; nothing is shown to the user. The caller owns the descriptor;
// allocimage fills it and freeimage releases what allocimage allocated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum ImageError : int {
  kImageOk = 0,
  kImageNotFormat = -1,   // the file is not of the asked format
  kImageOpen = -2,        // the file cannot be opened or read
  kImageBadData = -3,     // damaged or truncated data
  kImageNoMemory = -4,
  kImageBadDepth = -5,    // the descriptor's depth cannot take this picture
  kImageTooBig = -6,      // width, height or size beyond the limits below
  kImageWrite = -7,       // the file could not be written completely
  kImageBadArgument = -8,
};

// Pictures wider or higher than this, or with more pixels than the second
// limit, are refused by every reader and by allocimage.
constexpr uint32_t kImageMaxSide = 32768;
constexpr uint64_t kImageMaxPixels = uint64_t(1) << 28;

struct ImageDesc {
  uint8_t* ibuff = nullptr;     // pixel memory, bottom-up rows
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits = 0;            // 1, 4, 8, 16, 24 or 32 bits per pixel
  uint32_t buffwidth = 0;       // bytes per row (a multiple of 4)
  uint8_t* palette = nullptr;   // 256 x (blue, green, red, reserved)
  int32_t colors = 0;           // palette entries in use
  int32_t imgtype = 0;
};

struct ImageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits = 0;            // bits per pixel of the file's picture
  uint32_t colors = 0;          // palette entries stored in the file (0: none)
};

int bmpinfo(const char* name, ImageInfo* info);
int gifinfo(const char* name, ImageInfo* info);
int tiffinfo(const char* name, ImageInfo* info);
int pcxinfo(const char* name, ImageInfo* info);
int tgainfo(const char* name, ImageInfo* info);
int jpeginfo(const char* name, ImageInfo* info);

// The same info from a whole file read once with readimagefile, for callers
// that try several formats on one file (one read instead of one per format).
enum ImageFormat { kImageBmp, kImageGif, kImageTiff, kImagePcx, kImageTga, kImageJpeg };
int readimagefile(const char* name, std::vector<uint8_t>& data);
// The same read from a file already open for reading (a platform/file
// handle), from its first byte whatever its position; the handle stays open.
// A file larger than `most` bytes is left unread (kImageTooBig), for callers
// that read a small file whole at once but look at a large one's first bytes
// before they read it.
int readimagehandle(int handle, std::vector<uint8_t>& data, uint64_t most = UINT64_MAX);
int imageinfo(ImageFormat format, const std::vector<uint8_t>& data, ImageInfo* info);
// The load below (load<format>) from such a read.
int loadimage(ImageFormat format, const std::vector<uint8_t>& data, ImageDesc* image);

// Loads the picture into an allocated descriptor. The descriptor must be at
// least as wide and exactly as high as the picture; the picture fills the left
// columns. Palette pictures load into 1, 4, 8, 24 or 32-bit descriptors (1
// and 4 bits only when every index fits), true-colour pictures into 24 or 32.
int loadbmp(const char* name, ImageDesc* image);
int loadgif(const char* name, ImageDesc* image);
int loadtif(const char* name, ImageDesc* image);
int loadpcx(const char* name, ImageDesc* image);
int loadtga(const char* name, ImageDesc* image);
int loadjpg(const char* name, ImageDesc* image);

// Savers write through a temporary file that replaces the target only when
// the whole file was written. Pictures of 8 bits or fewer are written with
// their palette (all 256 entries where the format has room), deeper ones in
// true colour; GIF takes palette pictures only.
int savebmp(const char* name, const ImageDesc* image, int option);   // option unused
int savejpg(const char* name, const ImageDesc* image, int quality);  // 1..100
int savetga(const char* name, const ImageDesc* image, int option);   // 1 = run-length coded
int savetif(const char* name, const ImageDesc* image, int option);   // 0 none, 1 LZW, 2 PackBits
int savepcx(const char* name, const ImageDesc* image);
int savegif(const char* name, const ImageDesc* image);
// The system's error number behind the last kImageWrite of a save (0 when
// the file system reported none).
int imagewriteerror();

// Allocates zeroed pixel memory and a zeroed palette; colors = 2^bits for
// depths up to 8. On failure the descriptor is left empty.
int allocimage(ImageDesc* image, uint32_t width, uint32_t height, uint32_t bits);
void freeimage(ImageDesc* image);

// Reduces a true-colour picture (16, 24 or 32 bits) into an allocated 8-bit
// descriptor of the same size using at most `colors` (2..256) palette entries.
int convertrgbtopal(int colors, const ImageDesc* source, ImageDesc* dest);
// Expands an 8-bit (or 1/4-bit) picture into an allocated 24-bit descriptor.
int convertpaltorgb(const ImageDesc* source, ImageDesc* dest);

// Stands in for drawing: renders the picture as top-down 0xFFRRGGBB pixels
// into `out` (width x height words, `outPitch` words a row).
int renderimage(const ImageDesc* image, uint32_t* out, uint32_t outPitch);
