// Sound compressor: turns a SoundSource into one chunk record per video
// frame of a Flivoer track, raw PCM or delta-coded with four fresh 8-bit
// Huffman trees per chunk, with a lead-in of silence, looping of a short
// source, repeating of the track and lossy levels 0..9.
#pragma once
#include <cstdint>

#include "soundinput.h"

class BufFile;
class HuffTree;

struct SoundPack {
  SoundSource* Source = nullptr;
  uint32_t StoreRaw = 0;
  uint32_t SilenceFill = 0;  // four bytes of silence (128 for 8-bit, 0 for 16-bit)
  uint64_t LeadInLeft = 0, LeadIn = 0;
  uint64_t LengthLeft = 0, Length = 0;
  int32_t LossyMask = 0;
  uint32_t LossyThreshold = 0;
  uint32_t LoopSource = 0, RepeatTrack = 0;
  BufFile* Output = nullptr;
  HuffTree* Trees[4] = {};
  uint32_t LastUnpacked = 0;  // sound bytes of the last chunk (0: none written)
  uint32_t LastRecord = 0;    // bytes of the last chunk record (0: none)
  uint64_t TotalUnpacked = 0, TotalWritten = 0;
  bool Failed = false;        // a tree could not be written or the output failed
  uint8_t* Work = nullptr;    // the frame's PCM
  uint32_t WorkSize = 0;
};

// Opens the pack on a new sound source (arguments as SoundOpen) writing to
// output. lengthMs 0 takes the source's length; lossy 0..9. Null when the
// source does not open or memory is short.
SoundPack* SoundPackOpen(ProgressCallback progress, uint32_t headerBytes, uint32_t rawType, uint32_t track,
                         int32_t end, int32_t start, uint32_t channels, uint32_t bits, uint32_t rate,
                         uint32_t lengthMs, uint32_t leadInMs, bool repeat, bool loop, uint32_t lossy,
                         BufFile* output, const char* name);
// Produces the sound of one frame (request bytes, cut to whole sample
// frames) and writes its chunk record when there is any: LastRecord tells.
// False when writing failed (a tree too complex, or the output failed).
bool SoundPackFrame(uint32_t request, SoundPack* pack);
// Closes the source and frees the pack (null is fine).
void SoundPackClose(SoundPack* pack);
// Reads /L (default 0), then /P (loop), then the sound switches.
void GetSoundPackSwitches(uint32_t* headerBytes, uint32_t* rawType, uint32_t* track, int32_t* end, int32_t* start,
                          uint32_t* channels, uint32_t* bits, uint32_t* rate, bool* loop, int32_t* lossy, char* line);
