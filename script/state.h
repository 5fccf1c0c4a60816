// The script player's interpreter state: one object holding everything the
// loader, the executor and the command families share (the command being
// run, the labels, the return stack, the variables, the open files, the
// debug trace), so that nested script runs, tests and the fuzz target each
// work on their own interpreter.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "buffile.h"
#include "graphics_state.h"

struct FlivoMovie;
struct PlatformPrintJob;

namespace script {

constexpr size_t kTextLimit = 767;        // script line, parameter values, built texts
constexpr size_t kMaxLabels = 512;
constexpr size_t kLabelChars = 31;
constexpr size_t kReturnStackSize = 64;
constexpr size_t kPoolBytes = 32768;
constexpr size_t kSaveStackBytes = 8192;
constexpr size_t kFileSlots = 64;
constexpr uint8_t kNoSlot = 255;
constexpr int32_t kFirstFileNumber = 5000;
constexpr int32_t kFirstAnimationNumber = 3000;
constexpr int32_t kFirstBitmapNumber = 9000;
constexpr size_t kAnimationSlots = 32;
constexpr size_t kBitmapSlots = 128;

// Keyword index of records that are not commands: the raw lines of a
// TEXTBEGIN block and the TEXTEND line that closes it.
constexpr uint8_t kRawTextLine = 254;
constexpr uint8_t kRawTextEnd = 253;

// One loaded line: its number in the file (16 bits, wrapping), the keyword's
// index in the keyword table and the text after the keyword.
struct CompiledLine {
  uint16_t line = 0;
  uint8_t keyword = 0;
  std::string params;
};

struct Label {
  std::string name;  // upper case, at most kLabelChars characters
  size_t target = 0; // first record after the label
};

// A return point of GOSUB, or a script's end marker; run tells which
// script run pushed it (the top-level script is run 1).
struct ReturnEntry {
  size_t position = 0;
  uint32_t run = 0;
};

// What one running script owns while it runs.
struct ScriptRun {
  std::vector<CompiledLine> records;
  size_t exec = 0;  // next record to run
  uint32_t level = 0;
};

struct Variable {
  std::string name;   // upper case
  std::string value;  // never empty
};

// A VARPUSH frame: the names and values saved, in the order given.
struct SaveFrame {
  std::vector<Variable> saved;  // a value may be empty here (undefined when pushed)
  size_t bytes = 0;
};

// Animations (animation.cpp): where a movie's frames go. With a target that
// cannot hold the whole frame at its place, the library decodes into the
// slot's own frame-sized picture and the visible part is copied over.
enum TargetKind : uint8_t { kTargetNone = 0, kTargetScreen = 1, kTargetBitmap = 2 };
struct FrameTarget {
  uint8_t kind = kTargetNone;
  int64_t x = 0, y = 0;  // screen: buffer position of the frame's top left
  int bitmap = -1;       // bitmap: its slot
  // The memory the library was last aimed at (null: none) and its layout,
  // to notice a screen buffer that was replaced under the movie.
  const void* aimedAt = nullptr;
  int32_t aimedPitch = 0;
  uint32_t aimedHeight = 0;
  const void* decodesInto = nullptr;  // the pixels the library was given
  ScriptBitmap frame;  // the whole frame when decoded off the target (no pixels otherwise)
};
struct MovieCloser {
  void operator()(FlivoMovie* movie) const;
};
struct AnimationSlot {
  std::unique_ptr<FlivoMovie, MovieCloser> movie;
  std::string name;      // file name without folder and extension, at most 8 characters
  bool endMark = false;  // the last frame of a file without ring frame was shown
  FrameTarget target;
};

// Keyboard input, drawn mouse cursor and mouse areas, printing.
constexpr uint8_t kPrinterSlot = 254;  // printSlot of a printer job (not a file slot)
constexpr size_t kMouseAreas = 128;
constexpr size_t kMouseAreaLevels = 32;
constexpr size_t kAreaNameChars = 31;
constexpr int kCursorNone = -2;   // no cursor image chosen yet
constexpr int kCursorArrow = -1;  // the default arrow (also an area without a bitmap)

struct MouseArea {
  std::string name;  // at most kAreaNameChars characters
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  int slot = kCursorArrow;  // bitmap slot of the area's cursor
};

struct MouseState {
  bool present = false;
  int32_t cursorX = -1, cursorY = -1;  // -1 while the pointer is outside the window
  int32_t drawnX = -1, drawnY = -1;    // drawnX -1: not drawn
  int image = kCursorNone;             // bitmap slot, kCursorArrow or kCursorNone
  uint32_t arrowStamp = 0;             // paletteChanges when the arrow was coloured
  uint8_t arrowTransparent = 1;
  ScriptBitmap arrow;                  // the default arrow
  bool backgroundSaved = false;
  ScriptBitmap background;             // the screen under the drawn cursor
  std::vector<MouseArea> areas;        // the area count is areas.size()
  size_t areaBase = 0;
  std::vector<std::pair<size_t, size_t>> areaStack;  // saved (count, base)
  int32_t modeValue = 0;
};
// The directory search of FILEFIND and FILEFINDNEXT, shared with the
// wildcard file operations: the matching names in order and the next one.
struct FindState {
  std::string folder;              // the pattern's folder with its '/'
  std::vector<std::string> names;  // matching entries, taken when the search started
  size_t next = 0;
};

// Devices opened by MCISENDSTRING (defined with the command).
struct MciState;

enum RunState : uint8_t { kGoOn = 0, kRedispatch = 1, kLeaveScript = 2, kLeaveAll = 3 };

struct ScriptState {
  // The command being run.
  std::string commandText;
  std::string paramText;
  uint8_t runState = kGoOn;
  uint16_t lineNumber = 0;
  std::string currentScriptName;
  std::string traceIndent;

  // Running scripts, labels and the return stack.
  ScriptRun* run = nullptr;  // the innermost running script
  std::vector<Label> labels;
  size_t labelBase = 0;
  std::array<ReturnEntry, kReturnStackSize> returnStack{};
  size_t returnDepth = 0;

  // Variables and the VARPUSH stack.
  std::vector<Variable> pool;
  size_t poolUsed = 0;
  std::vector<SaveFrame> saveStack;
  size_t saveStackUsed = 0;
  uint32_t seed = 0;

  // Open files (script numbers 5000-5063), the debug and print files.
  std::array<std::unique_ptr<BufFile>, kFileSlots> files;
  uint8_t debugSlot = kNoSlot;
  uint8_t printSlot = kNoSlot;
  // The trace not yet written: the line being built, and while a record
  // runs (traceHeld) its whole lines too; it goes to the debug file with one
  // write when the line ends, or with traceHeld when the record has run.
  std::string traceLine;
  bool traceHeld = false;

  // Tables the screen, bitmap and animation commands fill: true where a
  // bitmap is allocated or an animation open.
  std::array<bool, kBitmapSlots> bitmapInUse{};
  std::array<bool, kAnimationSlots> animationOpen{};

  // Animations (animation.cpp): the movies of numbers 3000-3031 and the
  // sound tracks later opens ask for.
  std::array<AnimationSlot, kAnimationSlots> animations;
  uint32_t animationTrackMask = 0xFE000;

  // Keyboard input, drawn mouse cursor and mouse areas, printing
  // (input.cpp, mouse.cpp, printing.cpp).
  MouseState mouse;
  // printSlot is kPrinterSlot while the print file is a printer job, which
  // collects the data until PRINTEND or the clean-up.
  std::unique_ptr<PlatformPrintJob, void (*)(PlatformPrintJob*)> printJob{nullptr, nullptr};
  // Files, directories, the system and sound (wildcard.cpp, filecmds.cpp,
  // system.cpp, sound.cpp).
  FindState find;
  std::shared_ptr<MciState> mci;

  // Screen, bitmaps and text (screen.cpp, bitmaps.cpp, text.cpp). A
  // bitmap's slot in bitmaps and bitmapInUse change together (AllocBitmap,
  // FreeBitmap); the objects stay where they are while allocated.
  ScreenState screen;
  std::array<std::unique_ptr<ScriptBitmap>, kBitmapSlots> bitmaps;
  // Pixel bytes of the table's bitmaps together, and the most they may
  // take (0: not decided yet; half the memory available at the first
  // allocation).
  uint64_t bitmapBytes = 0;
  uint64_t bitmapBytesLimit = 0;
  TextState text;

  std::string scriptArguments;  // the command line after the script name
  bool autoPause = false;       // SCREENWINDOWAUTOPAUSE

  // Unattended limits (the fuzz target): no files opened or created, nothing
  // on the system changed (no copies, renames, deletions, folders,
  // attributes, environment, programs or sound), and at most this many
  // commands and wait turns (-1: no limit).
  bool noFileEffects = false;
  int64_t budget = -1;
};

}  // namespace script
