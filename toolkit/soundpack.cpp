/*
 * Packs PCM from a SoundSource into chunk records on a BufFile, one call per frame. SoundPackOpen
 * turns the given times into byte counts, and SoundPackFrame counts them down across calls while
 * it fills a buffer with lead-in, source sound and silence. The buffer is then stored raw or
 * handed to WriteCompressed, which runs the same delta coding twice: once to count values for the
 * trees, once to emit their codes. Both passes must yield identical values, or the codes would not
 * match the trees.
 */
#include "soundpack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "buffile.h"
#include "hufftree.h"

namespace {

// The masks clear low bits of a delta; the thresholds give the largest error a masked delta may
// leave before the exact one is used.
struct Lossy {
  int32_t mask8;
  uint32_t threshold8;
  int32_t mask16;
  uint32_t threshold16;
};
// Indexed by the lossy level. Level 0 keeps all bits of the sample width, so its deltas are exact.
constexpr Lossy kLossy[10] = {{255, 0, 65535, 0},   {-2, 1, -4, 4},       {-4, 2, -8, 8},      {-4, 4, -16, 16},
                              {-8, 6, -64, 64},     {-8, 8, -128, 128},   {-16, 12, -256, 256}, {-16, 16, -512, 512},
                              {-32, 24, -1024, 1024}, {-32, 32, -2048, 2048}};

// The delta coder shared by the counting and the emitting pass.
class DeltaCoder {
 public:
  DeltaCoder(const SoundPack* p, bool wide) : wide_(wide), mask_(uint32_t(p->LossyMask)), threshold_(p->LossyThreshold) {}
  void Start(uint32_t sample) { prediction_ = sample; }
  // The coded delta for the next sample (unsigned byte or 16-bit value).
  uint32_t Next(uint32_t sample) {
    const uint32_t modulo = wide_ ? 0xFFFF : 0xFF;
    // Differences wrap to the sample width: in 8 bits, the step from 250 to 5 is 11.
    const uint32_t diff = (sample - prediction_) & modulo;
    uint32_t coded = diff & mask_ & modulo;
    int32_t error;
    if (wide_) {
      // The sum wraps to 16 bits and is compared as signed. At level 3 the step from 32760 to
      // -32768 is 8, masked to 0; the error of 65528 then forces the exact delta.
      error = std::abs(int32_t(int16_t(uint16_t(prediction_ + coded))) - int32_t(int16_t(uint16_t(sample))));
    } else {
      // With prediction 250, sample 5 and mask -4, the delta 11 becomes 8 and 258 is compared with
      // 5, so a step past 255 falls back to the exact delta.
      error = std::abs(int32_t(prediction_ + coded) - int32_t(sample));  // unsigned bytes, no wrap
    }
    // Level 8 in 8 bits has mask -32 and threshold 24: a delta of 31 would become 0 with error 31,
    // so 31 itself is coded, while a delta of 20 may become 0.
    if (uint32_t(error) > threshold_) coded = diff;
    // The prediction follows the coded value, not the true sample, so the loss of one step is
    // taken up by the next delta instead of adding up.
    prediction_ = (prediction_ + coded) & modulo;
    return coded;
  }

 private:
  bool wide_;
  uint32_t mask_, threshold_;
  uint32_t prediction_ = 0;
};

// Runs the delta coder over the frame's PCM, giving every coded value to
// put(tree, byte) in stream order.
template <typename Put>
void Deltas(const SoundPack* p, const uint8_t* pcm, uint32_t frames, bool wide, bool stereo, Put put) {
  const int channels = stereo ? 2 : 1;
  const uint32_t frameBytes = uint32_t(channels * (wide ? 2 : 1));
  auto sample = [&](uint32_t f, int ch) -> uint32_t {
    const uint8_t* s = pcm + f * frameBytes + ch * (wide ? 2 : 1);
    return wide ? uint32_t(s[0] | s[1] << 8) : s[0];
  };
  DeltaCoder coder[2] = {DeltaCoder(p, wide), DeltaCoder(p, wide)};
  // The first sample frame is not put: it seeds the predictions, and WriteCompressed stores it as
  // start values. The PCM must hold at least one whole sample frame.
  for (int ch = 0; ch < channels; ++ch) coder[ch].Start(sample(0, ch));
  for (uint32_t f = 1; f < frames; ++f)
    for (int ch = 0; ch < channels; ++ch) {
      const uint32_t d = coder[ch].Next(sample(f, ch));
      // A 16-bit delta is split over two trees: 0 and 1 take the low and high byte of the first
      // channel, 2 and 3 those of the second.
      if (wide) {
        put(2 * ch, d & 0xFF);
        put(2 * ch + 1, d >> 8);
      } else {
        put(ch, d);
      }
    }
}

// Writes the compressed bit stream of one chunk; false when a tree fails.
bool WriteCompressed(SoundPack* p, const uint8_t* pcm, uint32_t bytes) {
  const bool wide = p->Source->Bits == 16, stereo = p->Source->Channels == 2;
  const int trees = (wide ? 2 : 1) * (stereo ? 2 : 1);
  const uint32_t frames = bytes / p->Source->BlockSize;
  for (int t = 0; t < trees; ++t) p->Trees[t]->Reset();
  Deltas(p, pcm, frames, wide, stereo, [&](int t, uint32_t v) { p->Trees[t]->Count(v); });
  BufFile* out = p->Output;
  // Three flag bits: mono 8-bit gives 1, stereo 16-bit gives 7.
  out->PutBits(1 | (stereo ? 2 : 0) | (wide ? 4 : 0), 3);
  for (int t = 0; t < trees; ++t)
    if (p->Trees[t]->Write() == HuffTree::kWriteFailed) return false;
  // Start values: right before left, high byte before low byte.
  for (int ch = stereo ? 1 : 0; ch >= 0; --ch) {
    const uint8_t* s = pcm + ch * (wide ? 2 : 1);
    if (wide) out->PutBits(s[1], 8);
    out->PutBits(s[0], 8);
  }
  // New coders start from the same first frame, so this pass repeats exactly the values counted
  // above.
  Deltas(p, pcm, frames, wide, stereo, [&](int t, uint32_t v) { p->Trees[t]->Emit(v); });
  out->FlushBits();
  return true;
}

// Rounds up to whole sample frames: 441 bytes with a block of 2 give 442.
uint64_t RoundUpFrames(uint64_t bytes, uint32_t block) { return (bytes + block - 1) / block * block; }

}  // namespace

SoundPack* SoundPackOpen(ProgressCallback progress, uint32_t headerBytes, uint32_t rawType, uint32_t track,
                         int32_t end, int32_t start, uint32_t channels, uint32_t bits, uint32_t rate,
                         uint32_t lengthMs, uint32_t leadInMs, bool repeat, bool loop, uint32_t lossy,
                         BufFile* output, const char* name) {
  if (lossy > 9) return nullptr;
  auto* p = new (std::nothrow) SoundPack;
  if (!p) return nullptr;
  if (rawType) {
    rate = rawType >> 3;
    channels = bits = 0;
    p->StoreRaw = rawType >= 4;
  }
  p->Source = SoundOpen(progress, headerBytes, rawType, track, end, start, channels, bits, rate, name);
  if (!p->Source) {
    // Nothing but the pack exists yet, so a plain delete is enough; from here on SoundPackClose
    // must undo the source and the trees.
    delete p;
    return nullptr;
  }
  SoundSource* s = p->Source;
  p->Output = output;
  for (auto& t : p->Trees) {
    t = new (std::nothrow) HuffTree(output, true);
    if (!t || !t->Valid()) {
      SoundPackClose(p);
      return nullptr;
    }
  }
  p->SilenceFill = s->Bits == 16 ? 0 : 0x80808080u;
  const uint64_t perSecond = uint64_t(s->Rate) * s->BlockSize;
  p->LeadIn = p->LeadInLeft = RoundUpFrames(uint64_t(leadInMs) * perSecond / 1000, s->BlockSize);
  if (lengthMs && !p->StoreRaw) {
    p->Length = RoundUpFrames(uint64_t(lengthMs) * perSecond / 1000, s->BlockSize);
  } else {
    // Scales the source's bytes from its input format to the output format, rounding down to whole
    // sample frames: 88200 bytes at 88200 per second in and 22050 out give 22050.
    const uint64_t in = uint64_t(s->InRate) * s->InBlock;
    p->Length = in ? s->TotalBytes * perSecond / in / s->BlockSize * s->BlockSize : 0;
  }
  p->LengthLeft = p->Length;
  p->RepeatTrack = repeat;
  p->LoopSource = loop;
  const Lossy& l = kLossy[lossy];
  p->LossyMask = s->Bits == 16 ? l.mask16 : l.mask8;
  p->LossyThreshold = s->Bits == 16 ? l.threshold16 : l.threshold8;
  return p;
}

bool SoundPackFrame(uint32_t request, SoundPack* p) {
  p->LastUnpacked = p->LastRecord = 0;
  SoundSource* s = p->Source;
  request = request / s->BlockSize * s->BlockSize;
  if (request > p->WorkSize) {
    AlignedFree(p->Work);
    p->Work = static_cast<uint8_t*>(AlignedAlloc(request));
    // A failed allocation leaves the size at 0, so the next call tries again.
    p->WorkSize = p->Work ? request : 0;
    if (!p->Work) return false;
  }
  uint8_t* buf = p->Work;
  // Silence goes in first, so the lead-in and the tail below only have to advance the counters.
  for (uint32_t i = 0; i < request; ++i) buf[i] = uint8_t(p->SilenceFill >> (8 * (i & 3)));
  uint32_t room = uint32_t(std::min<uint64_t>(p->LengthLeft, request));
  uint32_t produced = 0;
  for (;;) {
    // Lead-in silence.
    uint32_t n = uint32_t(std::min<uint64_t>(p->LeadInLeft, room));
    // Lead-in silence uses up the track's length too: a length of 1000 with a lead-in of 200
    // leaves 800 for the source.
    p->LeadInLeft -= n;
    p->LengthLeft -= n;
    room -= n;
    produced += n;
    // The source, rewound when it ends and looping is on; a source that
    // gives nothing after a rewind (an empty range) is not rewound again.
    bool progressed = true;
    while (room > 0) {
      if (s->AtEnd) {
        if (!p->LoopSource || !progressed) break;
        SoundRewind(s);
        progressed = false;
        if (s->AtEnd) break;
      }
      const uint32_t got = SoundRead(room, buf + produced, s);
      if (got) progressed = true;
      p->LengthLeft -= std::min<uint64_t>(got, p->LengthLeft);
      room -= got;
      produced += got;
      if (got == 0 && !s->AtEnd) break;  // the source stopped delivering
    }
    // The source ended: silence for the rest of the room (the buffer holds it already).
    n = uint32_t(std::min<uint64_t>(room, p->LengthLeft));
    p->LengthLeft -= n;
    room -= n;
    produced += n;
    // Starts the track again within the same frame. With a request of 1000, 300 bytes left and a
    // length of 500, the passes give 300, 500 and 200. A zero length would never fill the room,
    // hence the last test.
    if (!(p->LengthLeft == 0 && produced < request && p->RepeatTrack && p->Length != 0)) break;
    SoundRewind(s);
    p->LeadInLeft = p->LeadIn;
    p->LengthLeft = p->Length;
    room = uint32_t(std::min<uint64_t>((request - produced) / s->BlockSize * s->BlockSize, p->LengthLeft));
  }
  if (produced == 0) return true;
  p->TotalUnpacked += produced;
  p->LastUnpacked = produced;
  BufFile* out = p->Output;
  const uint32_t at = out->Seek(0xFFFFFFFFu);
  // Holds the place of the record length, which is known only after the data and its padding.
  out->PutLong(0);
  if (p->StoreRaw) {
    out->WriteBytes(buf, produced);
  } else {
    out->PutLong(produced);
    if (!WriteCompressed(p, buf, produced)) {
      p->Failed = true;
      return false;
    }
  }
  uint32_t end = out->Seek(0xFFFFFFFFu);
  // Pads the record to a multiple of four, counted from its own start: 21 bytes become 24.
  while ((end - at) % 4) {
    out->PutByte(0);
    ++end;
  }
  p->LastRecord = end - at;
  p->TotalWritten += p->LastRecord;
  out->Seek(at);
  out->PutLong(p->LastRecord);
  // Back to the end, so that the next record follows this one instead of overwriting it.
  out->Seek(end);
  if (out->Failed()) p->Failed = true;
  return !p->Failed;
}

// The output is left open: it belongs to the caller.
void SoundPackClose(SoundPack* p) {
  if (!p) return;
  SoundClose(p->Source);
  for (auto* t : p->Trees) delete t;
  AlignedFree(p->Work);
  delete p;
}

void GetSoundPackSwitches(uint32_t* headerBytes, uint32_t* rawType, uint32_t* track, int32_t* end, int32_t* start,
                          uint32_t* channels, uint32_t* bits, uint32_t* rate, bool* loop, int32_t* lossy, char* line) {
  const int32_t l = GetSwitchNumber(0, 'L', line);
  const bool p = GetSwitchFlag('P', line);
  // Both switches were read above even when the caller passes null here, so they are off the line
  // before the sound switches are read.
  if (lossy) *lossy = l;
  if (loop) *loop = p;
  GetSoundSwitches(headerBytes, rawType, track, end, start, channels, bits, rate, line);
}
