// The compressor program flivocw: switches, hint file, the run from input to
// Flivoer file (or flic / image series of the compressed result), clean-up.
#pragma once
#include <cstdint>
#include <string>

#include "encoder.h"
#include "graphicsoutput.h"

extern const char* const kSyntaxText;
extern const char* const kSwitchText1;
extern const char* const kSwitchText2;

constexpr size_t kHintNameChars = 128;  // /@ name, NUL included

struct CompressorSwitches {
  uint32_t keyInterval = kNeverKeyFrame;  // /J
  bool mixOriginal = false;               // /M
  uint32_t yMode = 0;                     // /Z
  uint32_t autoKey = 95;                  // /A
  int32_t rateN = 240000;                 // /N
  int32_t rateK = 20;                     // /K
  bool everyOther = false;                // /V
  int32_t frameRate = 0;                  // /F
  bool ring = false;                      // /G
  char hintFile[kHintNameChars] = {};     // /@ (without the "*")
  bool deleteHint = false;                // /@*name
  bool overwrite = false;                 // /O
  // Graphics switches.
  char paletteFile[kPaletteFileChars] = {};
  uint8_t halftone = 0, systemColours = 0, paletteMode = 0;
  int32_t colours = 256, start = 0, every = 65536, last = 0, first = 0, height = 0, width = 0, y = 0, x = 0;
  // Sound switches.
  int32_t lossy = 0, channels = 0, bits = 0, rate = 0;
  bool soundSwitchGiven = false;          // /L, /C, /B or /R on the line
  bool syntaxError = false;
  std::string problem;                    // the syntax error's first line
};

// True for the rate values /N and /K accept.
bool RateValueAccepted(int32_t value);
// Reads every switch of the line (removing them); a bad rate value or a "/"
// left on the line sets syntaxError and names the switch in problem.
void GetCompressorSwitches(char* line, CompressorSwitches* s);
// The output rate code for /F (0 keeps the input's).
int32_t RateCodeFor(int32_t frameRate, int32_t inputRate);
// Converts a rate value of -1..-200 (percent of the input's data rate) into
// bytes per second; other values come back unchanged. period must be > 0.
int32_t ConvertPercentRate(int32_t value, uint32_t period, uint64_t fileSize, uint32_t frameCount);
// Fills run.frameRates and run.keyFrameMarks from the hint file (frame 0
// stays a key frame). False when the file cannot be opened (defaults kept).
bool ReadHintFile(CompressorRun& run, const char* name);

// The whole program. Exit code 0 on success, 2 for a syntax error, 3 after
// a cancel, 1 for any other failure.
int CompressorMain(int argc, char** argv);
