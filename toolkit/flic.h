// Flics: Autodesk Animator FLI (magic 0xAF11) and Animator Pro FLC (0xAF12).
//
// FlicReader reads a flic frame by frame into a caller's 8-bit frame buffer
// (rounded width x rounded height bytes, pitch = rounded width; both rounded
// up to multiples of 4) with its palette; after the last frame it loops.
// Damaged files never make it read or write outside the file's data, the
// frame buffer or the palette.
//
// FlicWriter writes FLC files: colour chunks for palette changes, byte-run
// first frames, byte (320 x 200) or word deltas after it, copies when nothing
// is smaller, and a ring frame at close. The file is written under a
// temporary name in the target's directory and put in place over the target
// by a successful FlicClose (platform/outfile), so a failed run never leaves
// a half-written flic.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "buffile.h"

struct FlicReader {
  uint32_t fileSize = 0;         // from the header
  uint32_t width = 0;            // rounded up to a multiple of 4
  uint32_t height = 0;           // rounded up to a multiple of 4
  uint32_t frameCount = 0;       // frames the file wholly holds (up to the header's count)
  uint32_t framesClaimed = 0;    // the header's frame count
  int32_t framePeriod = 0;       // > 0 ms, < 0 minus 10-microsecond units
  uint32_t realWidth = 0;
  uint32_t realHeight = 0;
  std::unique_ptr<BufFile> file; // 64000-byte buffer, made on first use
  uint32_t framesRead = 0;
  uint32_t frameBytes = 0;       // chunk bytes of the current frame
  uint32_t firstFrameOffset = 0;
  uint8_t palette[768] = {};     // red, green, blue
  std::vector<uint8_t> chunkData;
  bool tooLarge = false;         // FlicOpen refused a frame larger than the picture limit
};

// Opens a flic at its first frame (a name without extension is tried with
// ".flc", then ".fli"). False, with no file open, when no flic opens. A
// file cut inside its frames opens with frameCount cut to the frames it
// wholly holds (0 when the cut is inside the first); the ring frame after
// the last is not needed.
bool FlicOpen(FlicReader& reader, const char* name);
// True when the first bytes of a file (size of them) may begin a flic: the
// FLI or FLC mark (0xAF11, 0xAF12) at byte 4. Callers that hold a file's
// first bytes skip FlicOpen on others.
bool BeginsAsFlic(const uint8_t* data, size_t size);
// 0 no file; 1 frame read; 2 frame read and it held a colour chunk.
int FlicReadFrame(FlicReader& reader, uint8_t* frame);
// Reads up to frame n (cut to the frame count; rewinds when already at or
// past it). 0 no file or a frame header that cannot be read; else 1, or 2
// when a colour chunk was passed.
int FlicGotoFrame(FlicReader& reader, uint32_t n, uint8_t* frame);
void FlicEndRead(FlicReader& reader);

struct FlicWriter {
  FlicWriter();
  ~FlicWriter();  // calls FlicClose
  FlicWriter(const FlicWriter&) = delete;
  FlicWriter& operator=(const FlicWriter&) = delete;

  std::unique_ptr<BufFile> file;  // 64000-byte buffer, made on first use
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t framesWritten = 0;
  std::vector<uint8_t> previous, firstFrame, work;
  uint32_t secondFrameOffset = 0;
  uint8_t palette[768] = {};      // of the last frame written
  std::vector<char> target;       // the name the file gets at close
  std::vector<char> temporary;    // the name it is written under
  bool failed = false;
  bool replace = true;            // putting in place may replace a file under the name
  int error = 0;                  // the system's error number when creating or putting in place failed
};

// Creates the file (".flc" appended to a name without extension) and writes
// its header. An odd width, a size of 0 or an uncreatable file gives false.
bool FlicCreate(FlicWriter& writer, const char* name, uint32_t width, uint32_t height, int32_t framePeriod);
// Writes one frame (width x height pixels, pitch = width) with its palette
// (768 bytes, or null to keep the last one). False on a short write.
bool FlicWriteFrame(FlicWriter& writer, const uint8_t* pixels, const uint8_t* palette);
// Writes the ring frame and the final header, closes and puts the file in
// place. The file size, or 0 when no file was open or anything failed (the
// partial file is then removed).
uint32_t FlicClose(FlicWriter& writer);
