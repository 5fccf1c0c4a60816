// The compressor's two passes.
//
// Pass 1 (EncodeFrames) reads every frame, cuts it into 4x4 blocks and
// decides for each block whether it is skipped (kept from the decoder's
// previous picture), solid (one colour), two-colour (two colours and a 16-bit
// mask) or full (16 pixels). One error threshold per frame comes from the
// quality table or from a binary search that fits the frame's estimated cost
// into the data rate; frames that change too much become key frames, and a
// left-over budget buys exact blocks. For a Flivoer file the decisions are
// counted into the four Huffman trees and written to a temporary block
// stream; for a flic or image series the reconstructed frame (what the
// decoder will show) is written at once.
//
// Pass 2 (WriteVideoFile) reads the input again with the palettes pass 1
// recorded, writes the header and tables, the four trees, and per frame the
// palette record and the video data coded with the trees, then rewrites the
// header and tables with the real values.
//
// The encoder reads its frames through a FrameSource, so the same code runs
// on the graphics input (the program) and on generated clips (tests).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "blockanalysis.h"
#include "buffile.h"
#include "flic.h"
#include "framework.h"
#include "graphicsoutput.h"
#include "hufftree.h"

// Where the encoder's frames come from.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Reads the next frame into Pixels() / Palette(). False when it could not
  // be delivered (cancelled, or a read error that may already be reported).
  virtual bool Next() = 0;
  // Back to the first frame of the range.
  virtual void Rewind() = 0;
  // The delivered 8-bit frame (rows Pitch() bytes apart) and its palette
  // (256 x red, green, blue).
  virtual const uint8_t* Pixels() const = 0;
  virtual const uint8_t* Palette() const = 0;
  // Bytes the current frame takes in its file.
  virtual uint32_t FrameBytes() const = 0;
  // True once the source has built a palette of its own (then the encoder
  // records every palette so that pass 2 sees the same ones).
  virtual bool PaletteBuilt() const = 0;
  // From now on every frame takes the palette recorded for it in the flic
  // of that name (frame by frame, no building, no system colours).
  virtual void UsePaletteFile(const char* name) = 0;
  // The word the source's frame reports begin with.
  virtual void SetLabel(const char* label) {}
};

// Values and limits of the rate forms.
constexpr uint32_t kNeverKeyFrame = 0x10000000;
constexpr uint32_t kNotUsable = 0x0FFFFFFF;     // a measure that cannot be used
constexpr uint32_t kRaisedError = 0xFFFFFF;      // measures raised before a palette change
constexpr uint32_t kIdFull = 0, kIdSkip = 0x8100, kIdSolid = 0x8000;
constexpr uint32_t kBlockStreamBuffer = 64000;
constexpr uint32_t kOutputBuffer = 64000;

extern const uint32_t QualityThresholds[101];
// Run lengths by run index (bits 2-7 of a type value).
extern const uint32_t RunLengths[64];

// Run index of the first chunk of a run of n >= 1 blocks (its length is
// RunLengths[index]).
uint32_t FirstChunkIndex(uint32_t n);
// Chunks a run of n blocks is cut into.
uint32_t ChunkCount(uint32_t n);

enum TreeIndex { kMaskTree = 0, kColourTree = 1, kFullTree = 2, kTypeTree = 3 };

// Run-wide settings, fixed before pass 1.
struct EncoderSettings {
  uint32_t width = 0;             // the input's pitch (a multiple of 4)
  uint32_t codedHeight = 0;       // a multiple of 4
  uint32_t rowStep = 0;           // width, or 2 x width when every other row is coded
  uint32_t frames = 0;            // frames to code (ring frame included)
  uint32_t firstFrameNumber = 1;  // number of the first coded frame in texts and hints
  int32_t rateCode = 0;           // output frame rate code
  int32_t rateN = 240000;         // rate value of ordinary frames
  int32_t rateK = 20;             // rate value of key frames
  uint32_t keyInterval = kNeverKeyFrame;  // /J
  uint32_t autoKeyPercent = 95;   // /A
  uint32_t yMode = 0;             // /Z: 0, 1 interlace, 2 double
  bool ring = false;              // /G
  bool everyOther = false;        // /V
  bool mixOriginal = false;       // /M
  uint32_t audioEstimate = 0;     // sound bytes per frame in budget units
  uint32_t windowStart = 0, windowCount = 256;  // /I, /Q
  char outputDir[kMaxPath] = {};  // where temporary files go ("" = current)
  char outputName[kMaxPath] = {}; // the output, as errors name it
};

// Frame period in units of 10 microseconds from a rate code.
uint32_t PeriodOf(int32_t rateCode);

struct SoundPack;

struct CompressorRun {
  CompressorRun(FrameSource* source, const EncoderSettings& settings, ProgressCallback progress);
  ~CompressorRun();
  CompressorRun(const CompressorRun&) = delete;
  CompressorRun& operator=(const CompressorRun&) = delete;

  FrameSource* source;
  EncoderSettings s;
  ProgressCallback progress;

  uint32_t blocks = 0, blocksPerRow = 0, frameBytes = 0;
  uint32_t autoKeyLimit = 0;

  // Per-frame hints (FrameRates -1 = the default rate).
  std::vector<int32_t> frameRates;
  std::vector<uint8_t> keyFrameMarks;
  uint32_t lastKeyFrame = 0;

  // Outputs: a Flivoer file (trees, block stream, output file) or a
  // non-video output.
  GraphicsOutput* output = nullptr;
  BufFile* blockStream = nullptr;
  BufFile* file = nullptr;
  // Track 0 of the Flivoer file (null: no sound), its largest chunk and its format.
  SoundPack* sound = nullptr;
  uint32_t soundLargest = 0, soundFormat = 0;
  std::unique_ptr<HuffTree> trees[4];
  // Values counted into the four trees (for the node-marker check).
  std::vector<uint8_t> valuesUsed;

  // Palettes: the delivered one, the copy written or shown last.
  uint8_t currentPalette[768] = {};
  uint8_t paletteCopy[768] = {};
  bool firstFetch = true;
  bool paletteFlicMade = false;  // the run's first fetch has been done
  std::unique_ptr<FlicWriter> paletteFlic;
  char paletteFlicName[kMaxPath] = {};
  bool paletteFlicCreated = false;

  // Per-block state.
  std::vector<uint8_t> current, previous, reconstructed;
  std::vector<uint32_t> skipError, solidError, twoError, twoDesc, blockId;
  std::vector<uint8_t> solidColour;
  std::unique_ptr<DistanceTable> table;

  // Told after every frame's decisions, with reconstructed holding what the
  // decoder will show (null: nobody).
  std::function<void(uint32_t frame, const CompressorRun& run)> onFrame;

  // Statistics of the written file.
  uint32_t frameSizesWritten = 0;
  uint64_t outputBytes = 0;
  std::vector<uint32_t> sizeTable;
  std::vector<uint8_t> typeTable;
};

// Pass 1 over all frames; stops when CancelFlag is set.
void EncodeFrames(CompressorRun& run);
// Reads the next frame (two with /V); true when its palette differs from the
// previous frame's (always for the first frame of a pass). A frame that
// cannot be read reports an error and sets CancelFlag.
bool FetchFrame(CompressorRun& run);
// Current blocks from the delivered frame.
void FrameToBlocks(CompressorRun& run);
// A frame of width x coded height from a block array.
void BlocksToFrame(const CompressorRun& run, const uint8_t* blocks, uint8_t* frame);
// The estimated bytes of the frame's video data at threshold t.
uint64_t RunCost(const CompressorRun& run, uint32_t t);
// The threshold of rate value r for this frame and the budget left over.
uint32_t ChooseThreshold(CompressorRun& run, int32_t r, uint32_t* leftover);

// Pass 2: writes the whole Flivoer file to run.file; sets CancelFlag on failure.
void WriteVideoFile(CompressorRun& run);
// True when the header the settings (and a first track of the given format
// and largest chunk) give is one every reader of a movie accepts.
bool MovieHeaderAccepted(const EncoderSettings& s, uint32_t soundFormat, uint32_t soundLargest);
// The palette record of the frame starting at frameStart; false (nothing left
// in the file) when the palette did not change at all.
bool WritePaletteRecord(CompressorRun& run, uint32_t frameStart, uint32_t frame, bool keyFrame);
// Fills the frame's BlockIds from the block stream; false when it ends early.
bool ReadBlockStream(CompressorRun& run);

// The key-frame test of frame f (hint marks, /J); a key frame becomes the
// last key frame.
bool KeyFrameTest(CompressorRun& run, uint32_t f);
// Closes the palette flic and makes the source take its palettes from now on.
void SwitchToPaletteFlic(CompressorRun& run);
// Deletes the palette flic (closed first) when it was made.
void DropPaletteFlic(CompressorRun& run);
