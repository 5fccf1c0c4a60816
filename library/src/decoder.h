// The frame decoder: turns a frame's video data into pixels of the current
// output target, and the change map of a linear target with its walk over
// the changed strips.
#pragma once
#include <cstddef>
#include <cstdint>

namespace flivo {

// Maps a 64 KB bank of a bank-switched screen into the window.
using BankRoutine = void (*)(uint16_t bank);

constexpr uint16_t kBankNoSwitch = 0xFFFE;
constexpr uint16_t kBankSplit = 0xFFFD;
constexpr uint16_t kBankEnd = 0xFFFF;

// One record of a screen target's list.
struct ScreenRecord {
  uint16_t bank = kBankEnd;  // 0..0xFFFC a bank, kBankNoSwitch, kBankSplit or kBankEnd
  // Segment parameters (also the continuation of a split record).
  int32_t rowStep = 0;
  uint32_t blocksPerRow = 0;
  uint32_t blockRows = 0;
  uint8_t* firstPixel = nullptr;  // segments only
  // Split record: copies a block row decoded into a strip buffer to the
  // window, switching the bank inside the row that crosses the window's end.
  const uint8_t* source = nullptr;
  uint8_t* destination = nullptr;
  uint16_t rowsBefore = 0, unitsBefore = 0, splitBank = 0, unitsAfter = 0, rowsAfter = 0;
};

struct DirtyRect {
  uint32_t x, y, width, height;
};

// Walk over the change map (reset by every DecodeFrame).
struct WalkerState {
  uint8_t done = 0, partial = 0, started = 0;
  uint32_t frameWidth = 0, frameHeight = 0;
  uint32_t x = 0, y = 0;
  uint32_t mapPos = 0;  // index of the next map byte to look at
};

enum class TargetKind : uint8_t { Screen = 0, Linear = 1 };

struct OutputDescriptor {
  TargetKind kind = TargetKind::Linear;
  uint8_t doubling = 0;
  // Linear target.
  uint8_t* firstPixel = nullptr;
  uint32_t blocksPerRow = 0;
  uint32_t blockRows = 0;
  int32_t rowStep = 0;
  WalkerState walker;
  uint8_t* changeMap = nullptr;  // one byte per 16 blocks, plus two spare bytes
  uint32_t changeMapSize = 0;
  // Screen target.
  BankRoutine bankRoutine = nullptr;
  uint16_t stripGap = 0;
  const ScreenRecord* records = nullptr;
  size_t recordCount = 0;
};

// (width x height) div 256 + 32, in 32 bits: the bytes a linear descriptor's
// walker state and change map are sized by.
uint32_t OutputDescriptorSize(uint32_t width, uint32_t height);

// Decodes one frame's video data of size bytes (at least 4 readable bytes
// must follow it) into the target. Never reads past data + size + 4 and
// never writes outside the target's rows, whatever the stream holds; a
// stream that runs out ends the frame, and then the result is false (the
// frame is damaged). codes (may be null) are the code tables
// BuildCodeTables made from these tables.
bool DecodeFrame(const uint8_t* data, size_t size, uint8_t* tables, OutputDescriptor* out,
                 const uint32_t* codes = nullptr);

// The next changed strip of a linear target (one block row high), or false
// when the frame has no further strip.
bool NextDirtyRect(OutputDescriptor* out, DirtyRect* rect);

// Two 4-pixel rows of a two-colour block for one mask byte: bit j of the
// byte picks pixel j of the upper row, bit 4+j pixel j of the lower one.
struct TwoColourRows {
  uint32_t upper, lower;  // byte masks: 0xFF where the pixel takes the high colour
};
struct TwoColourTable {
  TwoColourRows rows[256];
};
extern const TwoColourTable TwoColourPatterns;

}  // namespace flivo
