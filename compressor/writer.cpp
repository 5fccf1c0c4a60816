// Pass 2 of the compressor: the Flivoer file from the trees and the block
// stream of pass 1.
#include <algorithm>
#include <cstring>

#include "blockwalk.h"
#include "bytes/bytes.h"
#include "encoder.h"
#include "movielimits.h"
#include "soundpack.h"

namespace {

constexpr uint32_t kHeaderBytes = 104;
constexpr uint32_t kTreeAlign = 512;

void Fail(CompressorRun& run, const char* text) {
  if (run.progress) run.progress(ProgressError, text);
  CancelFlag = true;
}

// A write of the output that failed: its name and the system's reason.
void WriteError(CompressorRun& run, const BufFile& f) {
  Fail(run, WriteErrorText("Error writing Flivoer file.", run.s.outputName, f.Error()).c_str());
}

void PutZeros(BufFile& f, uint32_t count) {
  static const uint8_t kZeros[512] = {};
  while (count > 0) {
    const uint32_t n = count < sizeof kZeros ? count : uint32_t(sizeof kZeros);
    f.WriteBytes(kZeros, n);
    count -= n;
  }
}

void PadTo(BufFile& f, uint32_t multiple) {
  f.FlushBits();
  const uint32_t pos = f.Seek(BufFile::kTell);
  if (pos % multiple) PutZeros(f, multiple - pos % multiple);
}

// The frame count the header gives (the ring frame is not counted).
uint32_t HeaderFrameCount(const EncoderSettings& s) { return s.frames - (s.ring ? 1 : 0); }

void WriteHeader(CompressorRun& run, uint32_t treeBlockSize, const int32_t* treeSizes) {
  BufFile& f = *run.file;
  f.WriteBytes("FVO2", 4);
  f.PutLong(run.s.width);
  f.PutLong(run.s.codedHeight);
  f.PutLong(HeaderFrameCount(run.s));
  f.PutLong(uint32_t(run.s.rateCode));
  uint32_t flags = run.s.ring ? 1 : 0;
  if (run.s.yMode == 1) flags |= 2;
  if (run.s.yMode == 2) flags |= 4;
  f.PutLong(flags);
  for (int t = 0; t < 7; ++t) f.PutLong(t == 0 ? run.soundLargest : 0);  // largest sound chunks
  f.PutLong(treeBlockSize);
  for (int t = 0; t < 4; ++t) f.PutLong(treeSizes ? uint32_t(treeSizes[t]) : 0);
  for (int t = 0; t < 7; ++t) f.PutLong(t == 0 ? run.soundFormat : 0);  // track formats
  f.PutLong(0);
}

void WriteTables(CompressorRun& run) {
  BufFile& f = *run.file;
  for (uint32_t size : run.sizeTable) f.PutLong(size);
  if (!run.typeTable.empty()) f.WriteBytes(run.typeTable.data(), uint32_t(run.typeTable.size()));
}

// True when some 16-bit value is no leaf of any tree, so that the decoder
// has a node marker. A coded escape is a leaf of value 0.
bool NodeMarkerExists(const CompressorRun& run, const int32_t* sizes) {
  bool zeroLeaf = run.valuesUsed[0] != 0;
  for (int t = 0; t < 4; ++t) {
    if (sizes[t] == 12) continue;  // absent tree
    for (int k = 0; k < 3; ++k)
      if (run.trees[t]->CodeLength(run.trees[t]->Escape(k)) != HuffTree::kNoCode) zeroLeaf = true;
  }
  if (!zeroLeaf) return true;
  for (uint32_t v = 1; v < 65536; ++v)
    if (!run.valuesUsed[v]) return true;
  return false;
}

uint32_t Rgb(const uint8_t* palette, uint32_t i) {
  return uint32_t(palette[3 * i]) << 16 | uint32_t(palette[3 * i + 1]) << 8 | palette[3 * i + 2];
}

// The frame's video data, coded with the trees.
void EmitFrame(CompressorRun& run) {
  HuffTree& type = *run.trees[kTypeTree];
  const uint8_t* pixels = run.source->Pixels();
  WalkChunks(run.blockId.data(), run.blocks, [&](uint32_t kind, uint32_t index, uint32_t first, uint32_t len) {
    uint32_t tv = index * 4 + kind;
    if (kind == kChunkSolid) tv += (run.blockId[first] & 0xFF) << 8;
    type.Emit(tv);
    if (kind == kChunkFull) {
      // EmitFullRun: the pixels come from the frame just read again.
      HuffTree& full = *run.trees[kFullTree];
      for (uint32_t b = first; b < first + len; ++b) {
        const uint32_t bx = b % run.blocksPerRow, by = b / run.blocksPerRow;
        const uint8_t* p = pixels + size_t(by) * 4 * run.s.rowStep + size_t(bx) * 4;
        for (int r = 0; r < 4; ++r, p += run.s.rowStep) {
          full.Emit(p[2] | p[3] << 8);
          full.Emit(p[0] | p[1] << 8);
        }
      }
    } else if (kind == kChunkTwoColour) {
      for (uint32_t b = first; b < first + len; ++b) {
        run.trees[kColourTree]->Emit(run.blockId[b] >> 16);
        run.trees[kMaskTree]->Emit(run.blockId[b] & 0xFFFF);
      }
    }
  });
  for (auto& tree : run.trees) tree->ClearRecent();
}

}  // namespace

bool MovieHeaderAccepted(const EncoderSettings& s, uint32_t soundFormat, uint32_t soundLargest) {
  const uint32_t chunkMax[7] = {soundLargest}, format[7] = {soundFormat};
  return MovieHeaderValid({s.width, s.codedHeight, HeaderFrameCount(s), s.rateCode, chunkMax, format});
}

bool ReadBlockStream(CompressorRun& run) {
  BufFile& bs = *run.blockStream;
  uint32_t at = 0;
  while (at < run.blocks) {
    uint8_t tv;
    if (bs.Read(&tv, 1) != 1) return false;
    const uint32_t count = RunLengths[tv >> 2];
    if (count > run.blocks - at) return false;
    switch (tv & 3) {
      case kChunkTwoColour:
        for (uint32_t k = 0; k < count; ++k) {
          uint8_t d[4];
          if (bs.Read(d, 4) != 4) return false;
          run.blockId[at + k] = GetLE32(d);
        }
        break;
      case kChunkFull:
        std::fill_n(&run.blockId[at], count, kIdFull);
        break;
      case kChunkSkip:
        std::fill_n(&run.blockId[at], count, kIdSkip);
        break;
      case kChunkSolid: {
        uint8_t c;
        if (bs.Read(&c, 1) != 1) return false;
        std::fill_n(&run.blockId[at], count, kIdSolid + c);
        break;
      }
    }
    at += count;
  }
  return true;
}

bool WritePaletteRecord(CompressorRun& run, uint32_t frameStart, uint32_t frame, bool keyFrame) {
  BufFile& f = *run.file;
  const uint8_t* p = run.currentPalette;
  const uint8_t* q = run.paletteCopy;
  // A key frame other than the first carries its whole palette, so that
  // playback can start there.
  const bool whole = keyFrame && frame != 0;
  f.PutByte(0);
  uint32_t i = 0;
  while (i < 256) {
    uint32_t j = i;
    if (!whole)
      while (j < 256 && Rgb(p, j) == Rgb(q, j)) ++j;
    if (j - i == 256) {
      f.Seek(frameStart);
      return false;
    }
    while (j - i > 128) {
      f.PutByte(0xFF);
      i += 128;
    }
    if (j > i) {
      f.PutByte(0x80 + (j - i - 1));
      i = j;
    }
    if (i == 256) break;
    uint32_t best = 0, source = 0;
    if (!whole) {
      uint32_t k = 0;
      while (k < 256) {
        uint32_t at = k;
        while (at < 256 && Rgb(q, at) != Rgb(p, i)) ++at;
        if (at == 256) break;
        uint32_t m = 0;
        while (i + m < 256 && at + m < 256 && Rgb(p, i + m) == Rgb(q, at + m)) ++m;
        if (m > best) best = m, source = at;
        if (at + m < 256) k = at + m + 1;
        else break;
      }
    }
    if (best > 0) {
      while (best > 64) {
        f.PutByte(0x7F);
        f.PutByte(source);
        i += 64, source += 64, best -= 64;
      }
      f.PutByte(0x40 + (best - 1));
      f.PutByte(source);
      i += best;
    } else {
      f.PutByte(p[3 * i] >> 2);
      f.PutByte(p[3 * i + 1] >> 2);
      f.PutByte(p[3 * i + 2] >> 2);
      i += 1;
    }
  }
  PadTo(f, 4);
  const uint32_t end = f.Seek(BufFile::kTell);
  f.Seek(frameStart);
  f.PutByte((end - frameStart) / 4);
  f.Seek(end);
  std::memcpy(run.paletteCopy, p, 768);
  return true;
}

void WriteVideoFile(CompressorRun& run) {
  BufFile& f = *run.file;
  run.source->Rewind();
  SwitchToPaletteFlic(run);
  if (CancelFlag) return;
  run.firstFetch = true;
  run.source->SetLabel("Flivoing");
  const uint32_t frames = run.s.frames;
  run.sizeTable.assign(frames, 0);
  run.typeTable.assign(frames, 0);
  f.Seek(0);
  WriteHeader(run, 0, nullptr);
  WriteTables(run);
  const uint32_t treeStart = f.Seek(BufFile::kTell);
  if (run.progress) run.progress(ProgressNow, "Calculating compression data...");
  if (CancelFlag) return;
  int32_t sizes[4];
  bool ok = true;
  for (int t = 0; t < 4 && ok; ++t) ok = (sizes[t] = run.trees[t]->Write()) != HuffTree::kWriteFailed;
  if (!ok || !NodeMarkerExists(run, sizes)) {
    Fail(run, "  Complexity error - you must compress at a lower data rate.");
    return;
  }
  PadTo(f, kTreeAlign);
  const uint32_t treeBlockSize = f.Seek(BufFile::kTell) - treeStart;
  run.blockStream->Seek(0);
  // Sound leads the pictures by one second: after frame f the track holds
  // one second plus (f + 1) periods of sound.
  uint64_t soundPerSecond = 0, soundTotal = 0;
  if (run.sound) {
    const SoundSource& src = *run.sound->Source;
    soundPerSecond = uint64_t(src.Rate) * src.BlockSize;
    run.soundFormat = 0xC0000000u | src.Rate | (src.Bits == 16 ? 0x20000000u : 0) | (src.Channels == 2 ? 0x10000000u : 0);
    run.soundLargest = 0;
  }
  const uint64_t period = PeriodOf(run.s.rateCode);
  for (uint32_t frame = 0; frame < frames; ++frame) {
    const bool key = KeyFrameTest(run, frame);
    f.FlushBits();
    if (run.s.ring && frame + 1 == frames) run.source->Rewind();
    const bool changed = FetchFrame(run);
    if (CancelFlag) return;
    if (!ReadBlockStream(run)) {
      Fail(run, "Error reading temporary file.  (Out of disk space?)");
      return;
    }
    const uint32_t frameStart = f.Seek(BufFile::kTell);
    if (changed && WritePaletteRecord(run, frameStart, frame, key)) run.typeTable[frame] |= 1;
    if (run.sound) {
      const uint64_t due = (uint64_t(frame) + 1) * period * soundPerSecond / 100000 + soundPerSecond;
      uint64_t request = due > soundTotal ? (due - soundTotal + 3) & ~uint64_t(3) : 0;
      // The last frame takes whatever the track still holds: the period in
      // whole 10-microsecond units may run behind the sound's own clock. A
      // repeated track (ring frame) is already into its next pass there: its
      // ring frame keeps one frame's sound, so that the loop runs on seamlessly.
      if (frame + 1 == frames && !run.sound->RepeatTrack) request = std::max(request, (run.sound->LengthLeft + 3) & ~uint64_t(3));
      if (!SoundPackFrame(uint32_t(std::min<uint64_t>(request, 0x7FFFFFFF)), run.sound)) {
        if (f.Failed()) WriteError(run, f);
        else Fail(run, "  Complexity error - you must compress at a lower data rate.");
        return;
      }
      if (run.sound->LastUnpacked) {
        run.typeTable[frame] |= 2;
        run.soundLargest = std::max(run.soundLargest, run.sound->LastUnpacked);
        soundTotal += run.sound->LastUnpacked;
      }
    }
    EmitFrame(run);
    PadTo(f, 4);
    run.sizeTable[frame] = f.Seek(BufFile::kTell) - frameStart;
    if (f.Failed()) break;
  }
  run.outputBytes = f.Seek(BufFile::kTell);
  // A movie no reader would open is never put in place.
  if (!MovieHeaderAccepted(run.s, run.soundFormat, run.soundLargest)) {
    Fail(run, "The movie would be larger than a Flivoer file can hold (its frame, frame rate or sound per frame).");
    return;
  }
  f.Seek(0);
  WriteHeader(run, treeBlockSize, sizes);
  WriteTables(run);
  if (!f.Flush() || f.Failed()) WriteError(run, f);
}
