// Pass 1 of the compressor: block measures, thresholds, key frames,
// decisions, and the counted and recorded block stream (or the reconstructed
// frames of a non-video output).
#include "encoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "blockwalk.h"
#include "fsys/fsys.h"
#include "outfile/outfile.h"

// ChooseThreshold indexes this with a rate value of 0 to 100. The entries rise strictly, so a
// higher value accepts a larger block error and gives a coarser, smaller frame; value 50 accepts
// errors up to 741.
const uint32_t QualityThresholds[101] = {
    1,     9,     17,    25,    33,    42,    50,    58,    66,    75,     83,     91,     100,    108,   117,
    125,   134,   143,   152,   161,   170,   179,   188,   198,   208,    218,    228,    238,    249,   260,
    272,   284,   296,   309,   323,   337,   353,   369,   386,   404,    424,    445,    468,    492,   519,
    548,   580,   615,   653,   695,   741,   792,   848,   911,   980,    1057,   1143,   1239,   1346,  1465,
    1598,  1747,  1914,  2101,  2310,  2545,  2808,  3104,  3435,  3808,   4227,   4697,   5226,   5820,  6488,
    7240,  8085,  9036,  10106, 11309, 12663, 14188, 15903, 17834, 20007,  22453,  25206,  28306,  31796, 35724,
    40147, 45127, 50734, 57046, 64154, 72157, 81168, 91314, 102739, 115604, 130089};

// Index i stands for i + 1 blocks up to index 58 (59 blocks); the last five entries are the long
// runs. FirstChunkIndex relies on the ascending order, and ChunkCount repeats these sizes as plain
// numbers, so the two must change together.
const uint32_t RunLengths[64] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,  15,  16,
                                 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,  31,  32,
                                 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,  47,  48,
                                 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};

// Picks the first chunk for a run of n blocks; the caller takes it off and asks again for the
// rest. A run of 100 gives index 58 (59 blocks), then 41 gives index 40. n must be at least 1,
// because n - 1 wraps for 0.
uint32_t FirstChunkIndex(uint32_t n) {
  if (n < RunLengths[58]) return n - 1;  // most runs: one chunk of their own length
  for (uint32_t index = 63; index > 58; --index)
    if (n >= RunLengths[index]) return index;
  return 58;
}

// The chunks FirstChunkIndex takes one after the other, counted without
// taking them: 2048s, each of 1024, 512, 256 and 128 at most once, 59s, and
// one chunk of what is left.
uint32_t ChunkCount(uint32_t n) {
  // An empty run costs no chunk, a run of 1 to 58 exactly one.
  if (n < RunLengths[58]) return n > 0 ? 1 : 0;
  uint32_t chunks = n / 2048;
  n %= 2048;
  // After the remainder by 2048 each size fits at most once, so one pass in descending order is
  // enough. For 5000 blocks: two of 2048 leave 904, then 512, 256 and 128 leave 8, which needs one
  // more chunk, six in all.
  for (uint32_t size : {1024u, 512u, 256u, 128u})
    if (n >= size) n -= size, ++chunks;
  return chunks + n / 59 + (n % 59 != 0 ? 1 : 0);
}

// Brings both forms of the rate code to one unit, of which 100000 make a second: a negative code
// is already in it, a positive one is multiplied by 100. So 100 and -10000 both give 10000, ten
// frames per second. Code 0 gives 0, no timing. The 64-bit negation keeps the lowest int32_t value
// from overflowing.
uint32_t PeriodOf(int32_t rateCode) {
  if (rateCode < 0) return uint32_t(-int64_t(rateCode));
  return uint32_t(rateCode) * 100u;
}

CompressorRun::CompressorRun(FrameSource* src, const EncoderSettings& settings, ProgressCallback cb)
    : source(src), s(settings), progress(cb) {
  blocksPerRow = s.width / 4;
  frameBytes = s.width * s.codedHeight;
  blocks = frameBytes / 16;
  // The percentage of all blocks, since frameBytes / 16 is the block count: 320 x 200 pixels at 95
  // percent give 95 * 64000 / 1600 = 3800 of 4000 blocks. The product is formed in 64 bits so that
  // large frames do not overflow.
  autoKeyLimit = uint32_t(uint64_t(s.autoKeyPercent) * frameBytes / 1600);
  // -1 means that the frame has no rate of its own; RateValue then falls back to the general ones.
  frameRates.assign(s.frames, -1);
  keyFrameMarks.assign(s.frames, 0);
  if (!keyFrameMarks.empty()) keyFrameMarks[0] = 1;
  current.assign(size_t(blocks) * 16, 0);
  previous.assign(size_t(blocks) * 16, 0);
  reconstructed.assign(size_t(blocks) * 16, 0);
  skipError.assign(blocks, kNotUsable);
  solidError.assign(blocks, kNotUsable);
  twoError.assign(blocks, kNotUsable);
  twoDesc.assign(blocks, 0);
  blockId.assign(blocks, 0);
  solidColour.assign(blocks, 0);
  table = std::make_unique<DistanceTable>();
  table->windowStart = s.windowStart;
  table->windowCount = s.windowCount;
}

// Removes the temporary palette file however the run ended.
CompressorRun::~CompressorRun() { DropPaletteFlic(*this); }

namespace {

// An error or cancel message also raises CancelFlag, even without a callback. That flag is how
// failures travel: many functions here return nothing, so callers test it after each step that can
// fail.
void Report(CompressorRun& run, int32_t type, const char* text) {
  if (run.progress) run.progress(type, text);
  if (type == ProgressError || type == ProgressCancel) CancelFlag = true;
}

// A write of a temporary file that failed: its name and the system's reason.
void TemporaryWriteError(CompressorRun& run, const char* name, int error) {
  Report(run, ProgressError, WriteErrorText("Error writing temporary file.", name, error).c_str());
}

// Creates the flic that records every palette pass 1 sees, so that pass 2
// reads the frames again with exactly the same palettes.
void CreatePaletteFlic(CompressorRun& run) {
  char name[kMaxPath];
  int handle = CreateTempFile("pal", run.s.outputDir, name, sizeof name);
  if (handle == kNoFile) return;
  PlatformFileClose(handle);
  std::snprintf(run.paletteFlicName, sizeof run.paletteFlicName, "%s", name);
  // Set before the flic is opened, so that DropPaletteFlic deletes the temporary file even when
  // FlicCreate fails.
  run.paletteFlicCreated = true;
  run.paletteFlic = std::make_unique<FlicWriter>();
  if (!FlicCreate(*run.paletteFlic, name, 4, 4, 100)) run.paletteFlic.reset();
}

// Reads one input frame and records its palette while the palette flic is open. FetchFrame also
// passes its dropped frames through here, so the recording holds one palette per frame read, not
// per frame coded.
bool ReadOne(CompressorRun& run) {
  if (!run.source->Next()) {
    if (!CancelFlag) Report(run, ProgressError, "Error reading a frame of the input.");
    CancelFlag = true;
    return false;
  }
  // Decided once, after the first frame has been read.
  if (!run.paletteFlicMade) {
    run.paletteFlicMade = true;
    if (run.source->PaletteBuilt()) CreatePaletteFlic(run);
  }
  if (run.paletteFlic) {
    static const uint8_t kBlank[16] = {};
    if (!FlicWriteFrame(*run.paletteFlic, kBlank, run.source->Palette())) {
      TemporaryWriteError(run, run.paletteFlicName, run.paletteFlic->file ? run.paletteFlic->file->Error() : 0);
      return false;
    }
  }
  return true;
}

// A frame's own rate wins over the general value, for key frames too.
int32_t RateValue(const CompressorRun& run, uint32_t f, bool key) {
  if (run.frameRates[f] != -1) return run.frameRates[f];
  return key ? run.s.rateK : run.s.rateN;
}

// The 16 pixels of block i of a frame whose rows are rowStep bytes apart.
void GatherBlock(const CompressorRun& run, const uint8_t* frame, uint32_t i, uint8_t* out) {
  // Blocks are numbered row by row. A rowStep larger than the width passes over the rows between
  // the coded ones.
  const uint32_t bx = i % run.blocksPerRow, by = i / run.blocksPerRow;
  const uint8_t* p = frame + size_t(by) * 4 * run.s.rowStep + size_t(bx) * 4;
  for (uint32_t r = 0; r < 4; ++r) std::memcpy(out + 4 * r, p + size_t(r) * run.s.rowStep, 4);
}

void Analyse(CompressorRun& run, uint32_t i) {
  BlockResult result;
  // AnalyseBlock starts from the block's last description, so whatever it leaves untouched is
  // stored back unchanged below.
  result.twoColourDesc = run.twoDesc[i];
  AnalyseBlock(&run.current[size_t(i) * 16], *run.table, result);
  run.solidError[i] = result.solidError;
  run.solidColour[i] = result.solidColour;
  run.twoError[i] = result.twoColourError;
  run.twoDesc[i] = result.twoColourDesc;
}

// Earlier blocks of the frame by content, for the search among the row of
// blocks before a block: buckets by a hash of the 16 pixels, each holding its
// latest block, and per block the block before it in its bucket (1 + index,
// 0 for none).
struct SameContent {
  std::vector<uint32_t> latest, before;
  uint32_t shift = 0;

  void Reset(uint32_t blocks) {
    // The smallest power of two that holds all blocks, at least 16 buckets. 4000 blocks take 12
    // bits, and the shift of 52 keeps the top 12 bits of the 64-bit product.
    uint32_t bits = 4;
    while ((1u << bits) < blocks) ++bits;
    shift = 64 - bits;
    latest.assign(size_t(1) << bits, 0);
    // Old entries may stay: one is only reached through latest, which has just been cleared, and
    // Add writes it first.
    before.resize(blocks);
  }
  uint32_t Bucket(const uint8_t* block) const {
    uint64_t a, b;
    std::memcpy(&a, block, 8);
    std::memcpy(&b, block + 8, 8);
    return uint32_t(((a ^ (b * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull) >> shift);
  }
  // Blocks must be added in ascending order; FirstSameBlock stops at the first index below its
  // range and relies on the chain descending.
  void Add(const uint8_t* block, uint32_t i) {
    uint32_t& head = latest[Bucket(block)];
    before[i] = head;
    head = i + 1;
  }
};

// The first block j in [from, i) not kept as it was (skip error not 0) with
// the same pixels as block i; i when there is none.
uint32_t FirstSameBlock(const CompressorRun& run, const SameContent& seen, uint32_t from, uint32_t i) {
  const uint8_t* cur = &run.current[size_t(i) * 16];
  uint32_t found = i;
  // The chain runs from the latest block back, so the last match stored is the earliest one. The
  // value is 1 + index, so at > from means j >= from, and the end mark 0 stops the loop as well.
  for (uint32_t at = seen.latest[seen.Bucket(cur)]; at > from; at = seen.before[at - 1]) {
    const uint32_t j = at - 1;
    // A block with skip error 0 holds no measured solid or two-colour values to copy, and
    // different contents can share a bucket, hence both tests.
    if (run.skipError[j] != 0 && std::memcmp(&run.current[size_t(j) * 16], cur, 16) == 0) found = j;
  }
  return found;
}

// Stage 4 for block i: the error of keeping it and of its cheaper forms.
void MeasureBlock(CompressorRun& run, const SameContent& seen, uint32_t i, bool key, bool paletteChanged) {
  const uint32_t* dist = run.table->distance;
  const uint8_t* cur = &run.current[size_t(i) * 16];
  const uint8_t* rec = &run.reconstructed[size_t(i) * 16];
  bool measured = false;
  if (key) {
    // A key frame may not refer to the picture before it.
    run.skipError[i] = kNotUsable;
  } else {
    uint32_t e = 0;
    if (std::memcmp(rec, cur, 16) != 0)
      for (int k = 0; k < 16; ++k) e += dist[rec[k] * 256 + cur[k]];
    run.skipError[i] = e;
    if (e == 0) {
      // Keeping the block costs nothing in quality, so the other forms are not measured. Code that
      // later takes away this skip must call Analyse first, as the auto key frame does.
      run.solidError[i] = run.twoError[i] = kNotUsable;
      return;
    }
    // With the same pixels and palette as in the last frame, the stored values still hold. They
    // were really measured then: had the skip error been 0, the block would have been kept and
    // would give 0 again now.
    measured = !paletteChanged && std::memcmp(cur, &run.previous[size_t(i) * 16], 16) == 0;
  }
  if (!measured) {
    // The search reaches back one row of blocks at most.
    const uint32_t j = FirstSameBlock(run, seen, i > run.blocksPerRow ? i - run.blocksPerRow : 0, i);
    if (j < i) {
      run.solidError[i] = run.solidError[j];
      run.solidColour[i] = run.solidColour[j];
      run.twoError[i] = run.twoError[j];
      run.twoDesc[i] = run.twoDesc[j];
    } else {
      Analyse(run, i);
    }
  }
  if (key) return;
  // If the picture already shows exactly what the solid form would draw, keeping it must not look
  // worse than coding it. With equal errors Ordinary picks the skip, which it tests first. The
  // two-colour form below is treated alike.
  if (run.solidError[i] != kNotUsable) {
    bool same = true;
    for (int k = 0; k < 16 && same; ++k) same = rec[k] == run.solidColour[i];
    if (same) run.skipError[i] = run.solidError[i];
  }
  if (run.twoError[i] != kNotUsable) {
    const uint32_t d = run.twoDesc[i];
    bool same = true;
    // Bit k of the low half picks the colour of pixel k: the top byte for 1, the byte below it for
    // 0. With 0x0705000F pixels 0 to 3 have colour 7 and the others 5.
    for (int k = 0; k < 16 && same; ++k) same = rec[k] == uint8_t(((d >> k) & 1) ? d >> 24 : d >> 16);
    if (same) run.skipError[i] = run.twoError[i];
  }
}

// Stage 4: the error of keeping each block and of its cheaper forms.
void MeasureBlocks(CompressorRun& run, bool key, bool paletteChanged) {
  SameContent seen;
  seen.Reset(run.blocks);
  for (uint32_t i = 0; i < run.blocks; ++i) {
    MeasureBlock(run, seen, i, key, paletteChanged);
    // Added only after measuring, so that a block cannot find itself.
    seen.Add(&run.current[size_t(i) * 16], i);
  }
}

// Stage 6: blocks that stay the same into a frame with another palette.
void RaiseBeforePaletteChange(CompressorRun& run) {
  uint8_t next[16];
  for (uint32_t i = 0; i < run.blocks; ++i) {
    GatherBlock(run, run.source->Pixels(), i, next);
    if (std::memcmp(next, &run.current[size_t(i) * 16], 16) != 0) continue;
    for (uint32_t* v : {&run.skipError[i], &run.solidError[i], &run.twoError[i]})
      if (*v != 0 && *v < kRaisedError) *v = kRaisedError;
  }
}

// Kinds of decision.
enum Decision { kSkip, kSolid, kTwoColour, kFull };

// Sets the block's code and brings reconstructed to what the decoder will show, since the next
// frame's skip errors are measured against it. A skip leaves those pixels alone.
void Decide(CompressorRun& run, uint32_t i, Decision d) {
  uint8_t* rec = &run.reconstructed[size_t(i) * 16];
  switch (d) {
    case kSkip:
      run.blockId[i] = kIdSkip;
      break;
    case kSolid:
      // CountFrame takes the colour back out of the low byte.
      run.blockId[i] = kIdSolid + run.solidColour[i];
      std::memset(rec, run.solidColour[i], 16);
      break;
    case kTwoColour: {
      const uint32_t desc = run.twoDesc[i];
      if ((desc & 0xFFFF) == 0) {
        // Both colours coincide: the block is its 0-bit colour, coded as solid
        // so that coder and decoder show the same picture.
        const uint8_t c = uint8_t(desc >> 16);
        run.blockId[i] = kIdSolid + c;
        std::memset(rec, c, 16);
      } else {
        run.blockId[i] = desc;
        for (uint32_t r = 0; r < 4; ++r) ExpandTwoColourRow(desc, r, rec + 4 * r);
      }
      break;
    }
    case kFull:
      run.blockId[i] = kIdFull;
      std::memcpy(rec, &run.current[size_t(i) * 16], 16);
      break;
  }
}

// Tries the forms from cheapest to dearest and takes the first within the threshold; a full block
// is always possible. CostWithJumps must apply the same order, or the estimated cost no longer
// fits the decisions.
Decision Ordinary(const CompressorRun& run, uint32_t i, uint32_t t) {
  if (t >= run.skipError[i]) return kSkip;
  if (t >= run.solidError[i]) return kSolid;
  if (t >= run.twoError[i]) return kTwoColour;
  return kFull;
}

// Stages 9 and 10: exact blocks bought with the left-over budget, then the
// ordinary decisions.
void DecideBlocks(CompressorRun& run, uint32_t t, uint32_t leftover) {
  int64_t ns = 0, nt = 0, nf = 0;
  int64_t ks = 1, kt = 1, kf = 1, cs = 1, ct = 1, cf = 1;
  int64_t left = leftover;
  if (left > 0) {
    for (uint32_t i = 0; i < run.blocks; ++i) {
      if (run.skipError[i] == 0) continue;
      if (run.solidError[i] == 0) ++ns;
      else if (run.twoError[i] == 0) ++nt;
      else ++nf;
    }
    // When the budget cannot pay for a whole kind, every k-th candidate is taken so that the
    // improvement spreads over the frame instead of filling its top. With 1000 exact solid blocks
    // and 100 left, ks = 1000 / 100 - 1 = 9.
    if (left <= ns) ks = ns / left - 1;
    else if (ns + 4 * nt >= left) kt = nt / ((left - ns) / 4 + 1) - 1;
    else if (ns + 4 * nt + 16 * nf > left) kf = nf / ((left - ns - 4 * nt) / 16 + 1) - 1;
    // A stride of 0 or less would never count down to 0 again.
    ks = std::max<int64_t>(ks, 1);
    kt = std::max<int64_t>(kt, 1);
    kf = std::max<int64_t>(kf, 1);
  }
  for (uint32_t i = 0; i < run.blocks; ++i) {
    if (left > 0 && run.skipError[i] != 0) {
      bool chosen = false;
      // The counters start at 1, so the first candidate is taken and then every ks-th.
      if (run.solidError[i] == 0 && --cs == 0) {
        cs = ks, left -= 1, --ns;
        Decide(run, i, kSolid);
        chosen = true;
      }
      // Dearer kinds wait until the counted cheaper ones are used up.
      if (!chosen && run.twoError[i] == 0 && ns <= 0 && --ct == 0) {
        ct = kt, left -= 4, --nt;
        Decide(run, i, kTwoColour);
        chosen = true;
      }
      if (!chosen && ns <= 0 && nt <= 0 && --cf == 0) {
        cf = kf, left -= 16;
        Decide(run, i, kFull);
        chosen = true;
      }
      if (chosen) continue;
    }
    Decide(run, i, Ordinary(run, i, t));
  }
}

// The trees share one valuesUsed table.
void MarkValue(CompressorRun& run, int tree, uint32_t value) {
  run.trees[tree]->Count(value);
  run.valuesUsed[value & 0xFFFF] = 1;
}

// Stage 11 for a Flivoer file: counts the frame's values into the trees and
// records its chunks in the block stream.
void CountFrame(CompressorRun& run) {
  BufFile& bs = *run.blockStream;
  WalkChunks(run.blockId.data(), run.blocks, [&](uint32_t type, uint32_t index, uint32_t first, uint32_t len) {
    // The run index is at most 63, so index and type fit into the low byte and a solid chunk's
    // colour goes above it. A run of 5 blocks has index 4 and gives 16 + type.
    uint32_t tv = index * 4 + type;
    if (type == kChunkSolid) tv += (run.blockId[first] & 0xFF) << 8;
    MarkValue(run, kTypeTree, tv);
    bs.PutByte(tv & 0xFF);
    if (type == kChunkSolid) bs.PutByte(tv >> 8);
    for (uint32_t b = first; b < first + len; ++b) {
      if (type == kChunkFull) {
        const uint8_t* p = &run.current[size_t(b) * 16];
        for (int r = 0; r < 4; ++r, p += 4) {
          // The right pair of each row is counted before the left. Full pixels are not put in the
          // block stream; only solid colours and two-colour descriptions are.
          MarkValue(run, kFullTree, p[2] | p[3] << 8);
          MarkValue(run, kFullTree, p[0] | p[1] << 8);
        }
      } else if (type == kChunkTwoColour) {
        const uint32_t desc = run.blockId[b];
        MarkValue(run, kColourTree, desc >> 16);
        MarkValue(run, kMaskTree, desc & 0xFFFF);
        bs.PutLong(desc);
      }
    }
  });
  for (auto& tree : run.trees) tree->ClearRecent();
}

void WriteOutputFrame(CompressorRun& run, const uint8_t* frame, const uint8_t* palette) {
  if (!OutputWriteFrame(palette, frame, run.output)) CancelFlag = true;
}

// /M: the delivered frame before its reconstruction (only the coded rows
// with /Z).
void WriteOriginal(CompressorRun& run, std::vector<uint8_t>& work) {
  // Must run before the next frame is fetched, while the source's pixels and currentPalette still
  // belong to this frame.
  const uint8_t* pixels = run.source->Pixels();
  if (run.s.rowStep != run.s.width) {
    for (uint32_t y = 0; y < run.s.codedHeight; ++y)
      std::memcpy(&work[size_t(y) * run.s.width], pixels + size_t(y) * run.s.rowStep, run.s.width);
    pixels = work.data();
  }
  WriteOutputFrame(run, pixels, run.currentPalette);
}

// The number of blocks that would not be kept at threshold t, for the auto key frame test.
uint32_t CountAbove(const CompressorRun& run, uint32_t t) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < run.blocks; ++i) n += run.skipError[i] > t;
  return n;
}

}  // namespace

// A true result also restarts the interval: with an interval of 10 and a mark on frame 14, the
// next key frame after it is 24.
bool KeyFrameTest(CompressorRun& run, uint32_t f) {
  if (run.keyFrameMarks[f] || f - run.lastKeyFrame >= run.s.keyInterval) {
    run.lastKeyFrame = f;
    return true;
  }
  return false;
}

// Can be called repeatedly. The file is closed before it is removed, and it is removed also when
// SwitchToPaletteFlic has already handed it to the source.
void DropPaletteFlic(CompressorRun& run) {
  if (run.paletteFlic) {
    run.paletteFlic->failed = true;  // nothing to put in place
    FlicClose(*run.paletteFlic);
    run.paletteFlic.reset();
  }
  if (run.paletteFlicCreated) {
    PlatformTempRemove(run.paletteFlicName);
    run.paletteFlicCreated = false;
  }
}

// From now on the input takes the palettes recorded in pass 1.
void SwitchToPaletteFlic(CompressorRun& run) {
  if (!run.paletteFlic) return;
  const bool ok = FlicClose(*run.paletteFlic) != 0;
  // Saved first, because the reset destroys the writer.
  const int error = run.paletteFlic->error;
  run.paletteFlic.reset();
  if (!ok) {
    TemporaryWriteError(run, run.paletteFlicName, error);
    return;
  }
  run.source->UsePaletteFile(run.paletteFlicName);
}

// Returns whether the palette differs from that of the last frame kept. A failed read also returns
// false, so callers must test CancelFlag. With everyOther the second frame of each pair is the one
// kept.
bool FetchFrame(CompressorRun& run) {
  if (!ReadOne(run)) return false;
  if (run.s.everyOther && !ReadOne(run)) return false;
  bool changed;
  if (run.firstFetch) {
    run.firstFetch = false;
    std::memset(run.paletteCopy, 0, 768);
    changed = true;
  } else {
    changed = std::memcmp(run.source->Palette(), run.currentPalette, 768) != 0;
  }
  std::memcpy(run.currentPalette, run.source->Palette(), 768);
  return changed;
}

void FrameToBlocks(CompressorRun& run) {
  for (uint32_t i = 0; i < run.blocks; ++i) GatherBlock(run, run.source->Pixels(), i, &run.current[size_t(i) * 16]);
}

// Writes rows width bytes apart, so the result is packed even when the input skipped rows.
void BlocksToFrame(const CompressorRun& run, const uint8_t* blocks, uint8_t* frame) {
  for (uint32_t i = 0; i < run.blocks; ++i) {
    const uint32_t bx = i % run.blocksPerRow, by = i / run.blocksPerRow;
    uint8_t* p = frame + size_t(by) * 4 * run.s.width + size_t(bx) * 4;
    for (uint32_t r = 0; r < 4; ++r) std::memcpy(p + size_t(r) * run.s.width, blocks + size_t(i) * 16 + 4 * r, 4);
  }
}

namespace {

// Per block, the first later block whose skip error is not 0 (the block
// count at the end): a run of unchanged blocks is kept at every threshold,
// so the cost below crosses it in one step.
std::vector<uint32_t> ZeroSkipEnds(const CompressorRun& run) {
  const uint32_t n = run.blocks;
  std::vector<uint32_t> end(n);
  // Runs backwards so that each entry can take over its successor's. Skip errors 5, 0, 0, 7 give
  // the ends 3, 3, 3, 4.
  for (uint32_t j = n; j-- > 0;) end[j] = j + 1 < n && run.skipError[j + 1] == 0 ? end[j + 1] : j + 1;
  return end;
}

// Adds up the cost of the frame at threshold t without deciding anything: 1 per skip chunk, 2 per
// solid chunk, and 1 per chunk plus 4 or 16 per block for two-colour and full runs. Ten kept
// blocks, three solid ones of one colour and two full ones cost 1 + 2 + 33 = 36.
uint64_t CostWithJumps(const CompressorRun& run, uint32_t t, const uint32_t* zeroEnd) {
  uint64_t cost = 0;
  const uint32_t n = run.blocks;
  uint32_t i = 0;
  while (i < n) {
    uint32_t j = i + 1;
    if (t >= run.skipError[i]) {
      while (j < n && t >= run.skipError[j]) j = run.skipError[j] == 0 ? zeroEnd[j] : j + 1;
      cost += ChunkCount(j - i);
    } else if (t >= run.solidError[i]) {
      // A solid chunk carries one colour, so a change of colour ends the run.
      const uint8_t c = run.solidColour[i];
      while (j < n && t < run.skipError[j] && t >= run.solidError[j] && run.solidColour[j] == c) ++j;
      cost += 2 * uint64_t(ChunkCount(j - i));
    } else if (t >= run.twoError[i]) {
      while (j < n && t < run.skipError[j] && t < run.solidError[j] && t >= run.twoError[j]) ++j;
      cost += 4 * uint64_t(j - i) + ChunkCount(j - i);
    } else {
      while (j < n && t < run.skipError[j] && t < run.solidError[j] && t < run.twoError[j]) ++j;
      cost += 16 * uint64_t(j - i) + ChunkCount(j - i);
    }
    i = j;
  }
  return cost;
}

}  // namespace

// Builds the jump table for a single threshold; ChooseThreshold builds it once for its whole
// search.
uint64_t RunCost(const CompressorRun& run, uint32_t t) { return CostWithJumps(run, t, ZeroSkipEnds(run).data()); }

uint32_t ChooseThreshold(CompressorRun& run, int32_t r, uint32_t* leftover) {
  *leftover = 0;
  // A quality value fixes the threshold without a budget, so nothing is left over.
  if (r >= 0 && r <= 100) return QualityThresholds[r];
  const uint32_t period = PeriodOf(run.s.rateCode);
  uint32_t rate = uint32_t(r);
  // -450 means 50 percent: a frame of 20000 bytes with period 10000 is 200000 bytes per second,
  // which makes the rate 100000.
  if (r <= -400) {
    // Percent of this frame's size in the input; without timing there is no rate.
    rate = period == 0 ? 0
                       : uint32_t(uint64_t(run.source->FrameBytes()) * 100000 / period *
                                  uint64_t(-(int64_t(r) + 400)) / 100);
  }
  // About 1.48 times the bytes the rate allows per frame, in the units of CostWithJumps: 240000
  // with period 10000 gives 35467.
  uint64_t budget = uint64_t(uint32_t(rate * 3u)) * period / 203000;
  // Sound is paid for first; the budget stops at 0 instead of wrapping.
  budget = run.s.audioEstimate < budget ? budget - run.s.audioEstimate : 0;
  // A budget this large would never be met by "best so far": keep it below.
  budget = std::min<uint64_t>(budget, kNotUsable - 1);
  // Valid for the whole search, as the skip errors do not change during it.
  const std::vector<uint32_t> zeroEnd = ZeroSkipEnds(run);
  int64_t lo = 0, hi = 0x400000;
  uint32_t bestT = 0x400000;
  uint64_t bestCost = kNotUsable;
  // Binary search over the threshold, as a higher one generally makes the frame cheaper. The best
  // result is remembered along the way instead of trusting the last step.
  while (lo <= hi) {
    const int64_t t = (lo + hi + 1) / 2;
    const uint64_t cost = CostWithJumps(run, uint32_t(t), zeroEnd.data());
    if (cost > budget) {
      lo = t + 1;
      // Matters only until something fits: a cost above the budget can never replace one within
      // it. If nothing fits, the cheapest tried is used.
      if (cost < bestCost) bestCost = cost, bestT = uint32_t(t);
    } else {
      hi = t - 1;
      // Within the budget the dearest result wins. With a budget of 1000 and costs 1500, 900 and
      // 980 tried in turn, 980 stays and 20 is left over.
      if (cost > bestCost || bestCost > budget) bestCost = cost, bestT = uint32_t(t);
    }
  }
  if (budget > bestCost) *leftover = uint32_t(budget - bestCost);
  return bestT;
}

// Works one frame ahead: the source already holds frame f + 1 when frame f is measured and
// decided, so that a coming palette change can be taken into account. All that belongs to frame f
// must therefore be copied out before that fetch.
void EncodeFrames(CompressorRun& run) {
  if (run.file) {
    for (auto& tree : run.trees) tree->Reset();
    run.valuesUsed.assign(65536, 0);
  }
  std::fill(run.reconstructed.begin(), run.reconstructed.end(), 0);
  std::fill(run.previous.begin(), run.previous.end(), 0);
  run.firstFetch = true;
  run.lastKeyFrame = 0;
  std::vector<uint8_t> frame(run.output ? size_t(run.frameBytes) : 0);
  bool nextChanged = false;
  for (uint32_t f = 0; f < run.s.frames; ++f) {
    bool key = KeyFrameTest(run, f);
    int32_t r = RateValue(run, f, key);
    // The frame was fetched in the last round, which also found out whether its palette changed.
    bool changed = nextChanged;
    if (f == 0) {
      changed = FetchFrame(run);
      if (CancelFlag) return;
    }
    if (changed) {
      MakeDistanceTable(run.currentPalette, *run.table);
      // Keeps this frame's palette for the output below; the fetch ahead overwrites
      // currentPalette.
      std::memcpy(run.paletteCopy, run.currentPalette, 768);
    }
    if (run.output && run.s.mixOriginal) {
      WriteOriginal(run, frame);
      if (CancelFlag) return;
    }
    FrameToBlocks(run);
    // The last frame of a ring is taken from the start of the input again. With 11 frames the
    // rewind comes at f = 9, just before frame 10 is fetched.
    if (run.s.ring && f + 2 == run.s.frames) {
      run.source->Rewind();
      SwitchToPaletteFlic(run);
      if (CancelFlag) return;
    }
    nextChanged = false;
    if (f + 1 < run.s.frames) {
      nextChanged = FetchFrame(run);
      if (CancelFlag) return;
    }
    MeasureBlocks(run, key, changed);
    // Has to come after the measuring, which would overwrite the raised values, and before the
    // threshold is chosen from them.
    if (nextChanged) RaiseBeforePaletteChange(run);
    uint32_t leftover;
    uint32_t t = ChooseThreshold(run, r, &leftover);
    // Too many blocks would change, so the frame is turned into a key frame.
    if (!key && CountAbove(run, t) > run.autoKeyLimit) {
      char text[96];
      // The number in the input: with everyOther, f = 3 is the frame at index 7, counted from
      // firstFrameNumber.
      const uint32_t number = (run.s.everyOther ? 2 * f + 1 : f) + run.s.firstFrameNumber;
      std::snprintf(text, sizeof text, "Auto-key-framing frame %u...", number);
      Report(run, ProgressNow, text);
      if (CancelFlag) return;
      for (uint32_t i = 0; i < run.blocks; ++i) {
        // These blocks were left unmeasured because keeping them was exact; now their other forms
        // are needed.
        if (run.skipError[i] == 0) Analyse(run, i);
        run.skipError[i] = kRaisedError;
      }
      // The mark makes the following KeyFrameTest succeed and restart the interval. Rate and
      // threshold are then chosen again, since both depend on the frame being a key frame.
      run.keyFrameMarks[f] = 1;
      key = KeyFrameTest(run, f);
      r = RateValue(run, f, key);
      t = ChooseThreshold(run, r, &leftover);
    }
    // MeasureBlock compares the next frame's blocks with these to reuse their values.
    run.previous = run.current;
    DecideBlocks(run, t, leftover);
    if (run.onFrame) run.onFrame(f, run);
    if (run.output) {
      BlocksToFrame(run, run.reconstructed.data(), frame.data());
      WriteOutputFrame(run, frame.data(), run.paletteCopy);
      if (CancelFlag) return;
    } else if (run.file) {
      CountFrame(run);
    }
  }
  // Buffered data may fail to reach the disk only here, so the stream is flushed and its error
  // state checked before the pass counts as done.
  if (run.blockStream && (!run.blockStream->Flush() || run.blockStream->Failed()))
    TemporaryWriteError(run, run.blockStream->Name(), run.blockStream->Error());
}
