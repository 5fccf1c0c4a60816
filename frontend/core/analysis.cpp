/*
 * Turns the size table of a Flivoer file into two chart series, the frame values and their
 * one-second averages, and works out the axes, visible range and texts of the chart.
 * LoadFrameSizes checks the header, reads the table block by block and hands each block to
 * AddEntries, while one History carries the running sum from block to block. The other functions
 * take the filled FrameRates or plain numbers and touch no file.
 */
#include "analysis.h"

#include <algorithm>
#include <cmath>

#include "bytes/bytes.h"
#include "file/file.h"

namespace {

constexpr size_t kHeaderBytes = 104;
constexpr size_t kTableBlock = 2048;  // the size table is read 512 entries at a time

// The one-second running sum of frame sizes, newest first.
class History {
 public:
  explicit History(uint32_t second) : ring_(second, 0) {}
  // Adds a frame size; the average of the window (integer division).
  int64_t Add(uint32_t value) {
    // Until the ring is full the sum is divided by the frames seen so far; after that the oldest
    // size leaves the sum just before its slot is overwritten. With a window of 2, the sizes 10,
    // 20, 40 give 10, 15, 30.
    if (count_ < ring_.size()) ++count_;
    else sum_ -= ring_[pos_];
    ring_[pos_] = value;
    sum_ += value;
    pos_ = (pos_ + 1) % ring_.size();
    return sum_ / int64_t(count_);
  }

 private:
  std::vector<uint32_t> ring_;
  size_t pos_ = 0, count_ = 0;
  int64_t sum_ = 0;
};

// Takes the header fields; false when the magic is wrong or the size table
// does not fit in fileSize bytes.
bool ReadHeader(const uint8_t* header, size_t have, uint64_t fileSize, RateMode mode, FrameRates* r) {
  if (have < 20 || std::string(reinterpret_cast<const char*>(header), 4) != "FVO2") return false;
  r->frameCount = GetLE32(header + 12);
  const int64_t code = int32_t(GetLE32(header + 16));
  // Computed in 64 bits, since four times a count of 0x40000000 would wrap to 0 in 32. Passing it
  // also bounds the two reserves below by the file's size.
  if (kHeaderBytes + 4 * uint64_t(r->frameCount) > fileSize) return false;
  r->mode = mode;
  // A negative code is the period itself, any other counts in hundreds: -6667 gives 6667 and 66
  // gives 6600.
  r->period = code < 0 ? -code : code * 100;
  // Frames in one second, rounded to the nearest frame: 15 for a period of
  // 6667, 24 for 4167.
  r->second = r->period == 0 ? 1 : uint32_t(std::max<int64_t>(1, (200000 + r->period) / (2 * r->period)));
  const double p = double(r->period);
  if (r->PerSecond()) {
    r->ref1x = 120000;
    r->ref2x = 240000;
    r->ref4x = 480000;
  } else {
    // The per-second figure times the duration of one frame: a period of 6667 gives 120000 *
    // 0.06667, about 8000 bytes.
    r->ref1x = p * 150000 * 0.8 * 0.00001;
    r->ref2x = p * 300000 * 0.8 * 0.00001;
    r->ref4x = p * 600000 * 0.8 * 0.00001;
  }
  r->values.reserve(r->frameCount);
  r->averages.reserve(r->frameCount);
  return true;
}

// Adds the size-table entries of frames first.. (1-based) to the series.
void AddEntries(const uint8_t* table, size_t entries, uint32_t first, History& history, FrameRates* r) {
  for (size_t k = 0; k < entries; ++k) {
    const uint32_t entry = GetLE32(table + 4 * k);
    // The first frame enters the average as 0, though its own size is still charted and counts for
    // largest: sizes 9000, 3000, 3000 in a window of 3 average 0, 1500, 2000.
    const int64_t average = history.Add(first + k == 1 ? 0 : entry);
    double value = entry, averagePoint = double(average);
    if (r->PerSecond()) {
      value = double(entry) * 100000 / double(r->period);
      averagePoint = double(average) * 100000 / double(r->period);
    }
    r->largest = std::max(r->largest, value);
    r->values.push_back(value);
    r->averages.push_back(averagePoint);
  }
}

}  // namespace

bool LoadFrameSizes(const std::string& name, RateMode mode, FrameRates* rates) {
  *rates = FrameRates{};
  const int file = PlatformFileOpen(name.c_str(), FileAccess::Read);
  if (file == kNoFile) return false;
  uint8_t buffer[kTableBlock];
  const int64_t fileSize = PlatformFileSize(file);
  const uint32_t have = PlatformFileRead(file, buffer, kHeaderBytes);
  bool ok = fileSize >= 0 && ReadHeader(buffer, have, uint64_t(fileSize), mode, rates);
  if (ok) {
    History history(rates->second);
    ok = PlatformFileSeek(file, int64_t(kHeaderBytes), SeekFrom::Begin) == int64_t(kHeaderBytes);
    for (uint32_t done = 0; ok && done < rates->frameCount;) {
      // The last block may be shorter: 1000 frames are read as 512 and then 488 entries.
      const uint32_t entries = std::min<uint32_t>(rates->frameCount - done, kTableBlock / 4);
      ok = PlatformFileRead(file, buffer, 4 * entries) == 4 * entries;
      if (ok) AddEntries(buffer, entries, done + 1, history, rates);
      done += entries;
    }
  }
  PlatformFileClose(file);
  // A read that fails part way has already added frames, so the result is emptied again.
  if (!ok) {
    *rates = FrameRates{};
    return false;
  }
  rates->name = name;
  return true;
}

YAxisRange RateAxis(const FrameRates& rates, const ReferenceLines& lines) {
  double top = 0;
  if (rates.period != 0) {
    if (lines.show1x) top = rates.ref1x;
    if (lines.show2x) top = rates.ref2x;
    if (lines.show4x) top = rates.ref4x;
  }
  if (rates.largest > top) top = rates.largest;
  // Rounds to a multiple of 5 first, then up to a full 1000 or 500: per second, 240000 stays as it
  // is, while 240003 becomes 240005 and then 241000.
  const double a = std::trunc(top * 0.2 + 0.5);
  YAxisRange axis;
  if (rates.PerSecond()) axis.max = 1000 * std::trunc((a * 5 + 999) * 0.001);
  else axis.max = 500 * std::trunc((a * 5 + 499) * 0.002);
  axis.step = axis.max * 0.2;
  return axis;
}

bool FrameSizeAndRate(const FrameRates& rates, int64_t n, int64_t* size, int64_t* rate) {
  if (n < 1 || n > int64_t(rates.values.size())) return false;
  // The stored value is in the unit of the mode, so the other number is derived from the period:
  // at period 10000, a frame of 8000 bytes goes with 80000 bytes per second.
  const double v = rates.values[size_t(n - 1)];
  const double p = double(rates.period);
  if (rates.period == 0) {
    *size = int64_t(v);
    *rate = 0;
  } else if (rates.PerSecond()) {
    *size = int64_t(v * p * 0.00001);
    *rate = int64_t(v);
  } else {
    *size = int64_t(v);
    *rate = int64_t(v * 100000 / p);
  }
  return true;
}

std::string FrameInfoText(const FrameRates& rates, int64_t n) {
  int64_t size = 0, rate = 0;
  if (!FrameSizeAndRate(rates, n, &size, &rate)) return "";
  return "Frame: " + std::to_string(n) + "  Size: " + std::to_string(size) +
         "  Bytes per second: " + std::to_string(rate);
}

std::string CopyValuesText(const FrameRates& rates) {
  std::string text = "Flivoer file: " + rates.name + "\r\n\r\nFrame\tSize\tBytes per Second\r\n";
  text.reserve(text.size() + rates.values.size() * 24);
  for (size_t i = 1; i <= rates.values.size(); ++i) {
    int64_t size = 0, rate = 0;
    FrameSizeAndRate(rates, int64_t(i), &size, &rate);
    text += std::to_string(i) + "\t" + std::to_string(size) + "\t" + std::to_string(rate) + "\r\n";
  }
  return text;
}

int ResizedVisibleCount(int windowWidth, int visible, int oldScrollWidth) {
  // Rounded to the nearest frame: 20 frames at an old width of 678 become 30 in a window of 1050,
  // as 1050 * 20 / 700.
  return int(std::trunc(double(windowWidth) * visible / double(oldScrollWidth + 22) + 0.5));
}

XRange SetVisibleCount(double xMin, uint32_t frameCount, int n) {
  XRange x;
  x.visible = std::max(n, 2);
  x.min = xMin;
  if (x.min + x.visible <= double(frameCount)) {
    x.max = x.min + x.visible;
  } else {
    x.max = frameCount;
    // Past the end the range slides back to finish at the last frame: xMin 90 with 20 of 100
    // frames becomes 80 to 100. When the file is shorter than the range, it starts at 1 and
    // visible shrinks: 20 of 10 frames gives 1 to 10 and visible 9.
    x.min = double(frameCount) - x.visible;
    if (x.min <= 0) x.min = 1;
    x.scrollPosition = int(std::trunc(x.min));
    x.moved = true;
    x.visible = int(std::trunc(x.max - x.min));
  }
  x.largeChange = x.visible - 1;
  x.scrollMax = int(std::min<int64_t>(int64_t(frameCount) - x.visible, INT32_MAX));
  return x;
}
