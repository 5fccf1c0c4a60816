// Sound input of the tools: one reader for WAV files, raw PCM files of a
// forced type, wave lists and numbered series, a Flivoer file's sound track
// (through the video library) and an AVI file's sound stream, cut to a time
// range and delivered as 8-bit unsigned or 16-bit signed PCM of a requested
// rate and channel count (stereo frames left then right).
#pragma once
#include <cstdint>

#include "framework.h"

struct FlivoMovie;
struct AviStream;
struct GraphicsInput;

constexpr uint32_t kSoundNameChars = kMaxPath;

enum SoundKind : uint32_t { kSoundFile = 1, kSoundTrack = 2, kSoundAvi = 3, kSoundList = 4 };

struct SoundSource {
  char Name[kSoundNameChars] = {};  // the name that opened, with the kind's default extension
  uint32_t AtEnd = 0;               // every byte of the range has been delivered
  uint32_t Rate = 0, Bits = 0, Channels = 0, BlockSize = 0;  // delivered format
  uint32_t FramesOut = 0;
  uint32_t InRate = 0, InBits = 0, InChannels = 0, InBlock = 0;  // source format
  uint32_t FramesIn = 0;
  uint32_t TrackMask = 0;
  uint32_t Kind = 0;
  ProgressCallback Progress = nullptr;
  uint64_t RemainingBytes = 0, TotalBytes = 0;  // of the range, in source bytes

  // Read buffer of source bytes not yet converted.
  uint8_t* Buffer = nullptr;
  uint32_t BufferSize = 0, BufferStart = 0, BufferEnd = 0;
  // Interpolation (10 fraction bits) and the read-ahead frame.
  int32_t NextLeft = 0, NextRight = 0;
  int32_t AccLeft = 0, AccRight = 0, StepLeft = 0, StepRight = 0;
  bool Primed = false;

  int File = -1;
  uint64_t DataStart = 0;
  FlivoMovie* Movie = nullptr;
  uint64_t SkipBytes = 0, InitialSkip = 0;
  AviStream* Avi = nullptr;
  uint32_t AviStart = 0, AviPosition = 0, AviInitialPosition = 0;

  // Wave lists and numbered series.
  GraphicsInput* List = nullptr;  // list-file and series state, read by NextSoundListName
  SoundSource* Member = nullptr;
  int32_t ReqChannels = 0, ReqBits = 0, ReqRate = 0;
};

// Opens a sound source. rawType 0 or the packed type of GetSoundSwitches
// (rate << 3 | 2 for 16-bit | 1 for stereo); headerBytes skipped at the
// start of a raw file; track 1-based (0 = the first with sound); start and
// end in ms (negative: frame numbers of a Flivoer or AVI file), 0 = whole;
// channels, bits and rate 0 keep the source's. Null after an error reported
// through progress (silently without one).
SoundSource* SoundOpen(ProgressCallback progress, uint32_t headerBytes, uint32_t rawType, uint32_t track, int32_t end,
                       int32_t start, uint32_t channels, uint32_t bits, uint32_t rate, const char* name);
// Delivers up to n bytes (whole delivered sample frames); the bytes written.
uint32_t SoundRead(uint32_t n, uint8_t* dest, SoundSource* source);
// Back to the start of the range.
void SoundRewind(SoundSource* source);
// Closes everything (the member included) and frees the source; null is fine.
void SoundClose(SoundSource* source);
// Ends AVI use once at program end if it was begun (shared with the graphics input).
void SoundAviExit();
// Reads /R, /C, /B, /S, /E, /T, then /Y (with /D and /K for /Y 1..5) from the
// line; any output may be null. A value outside what its switch means is
// reported as an error (which sets the cancel flag) and read as the default.
void GetSoundSwitches(uint32_t* headerBytes, uint32_t* rawType, uint32_t* track, int32_t* end, int32_t* start,
                      uint32_t* channels, uint32_t* bits, uint32_t* rate, char* line);

// The sample formats every sound reader takes: 1 or 2 channels, 8 or 16
// bits, a rate from 1 to 0xFFFFFF Hz (what a track format can hold).
bool SoundFormatUsable(uint32_t channels, uint32_t bits, uint32_t rate);
