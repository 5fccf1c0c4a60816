// The data-rate analyser's numbers: the frame sizes of a Flivoer file read
// from its header and size table alone, turned into bytes per second or per
// frame with a one-second running average, the CD-ROM reference rates, the
// Y-axis end, the visible frame range and the texts the window shows.
//
// No Qt here: the analyser window (frontend/ui/tune.*) draws what this gives.
// A file without timing (frame period 0) is charted in bytes per frame
// whatever the mode, with a one-frame average, no reference lines and rates
// of 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class RateMode { BytesPerSecond, BytesPerFrame };

struct FrameRates {
  std::string name;           // the file name as loaded
  RateMode mode = RateMode::BytesPerSecond;
  uint32_t frameCount = 0;    // FrameCount (the ring frame is not analysed)
  int64_t period = 0;         // frame period in 10-microsecond units; 0: no timing
  uint32_t second = 1;        // frames in one second (at least 1)
  double largest = 0;         // the largest frame value
  double ref1x = 0, ref2x = 0, ref4x = 0;  // the CD-ROM reference values
  // Frame i (1-based) is element i - 1 of both series.
  std::vector<double> values;    // "Animation": the frame values
  std::vector<double> averages;  // "1 second average"

  // True when the values are bytes per second (a timed file in that mode).
  bool PerSecond() const { return mode == RateMode::BytesPerSecond && period != 0; }
};

// Reads the header and the frame-size table of the file through the platform
// file layer and fills rates for the mode. False (rates cleared) when the
// file cannot be opened, its magic is not "FVO2" or it is shorter than its
// size table.
bool LoadFrameSizes(const std::string& name, RateMode mode, FrameRates* rates);

// Which reference lines are shown.
struct ReferenceLines {
  bool show1x = false, show2x = true, show4x = false;
};

// The Y axis for the reference lines shown and the largest value: its end
// rounded up to 1000 (per second) or 500 (per frame) bytes and five steps.
struct YAxisRange {
  double max = 0, step = 0;
};
YAxisRange RateAxis(const FrameRates& rates, const ReferenceLines& lines);

// Frame size and bytes per second of frame n (1-based); false when n is not
// a frame of the file.
bool FrameSizeAndRate(const FrameRates& rates, int64_t n, int64_t* size, int64_t* rate);
// The text shown on a double click at frame n, "" when n is not a frame.
std::string FrameInfoText(const FrameRates& rates, int64_t n);
// The text Copy Values puts on the clipboard (CR LF line ends).
std::string CopyValuesText(const FrameRates& rates);

// Zooming: the new visible frame count.
inline int ZoomInCount(int visible) { return visible * 3 / 4; }
inline int ZoomOutCount(int visible) { return (visible * 4 + 1) / 3; }
inline int DefaultVisibleCount(int windowWidth) { return windowWidth / 35; }
// The visible count after a resize keeps the frames per pixel.
int ResizedVisibleCount(int windowWidth, int visible, int oldScrollWidth);

// The X axis and the scroll bar after the visible count is set to n.
struct XRange {
  double min = 1, max = 2;
  int visible = 2;
  int scrollPosition = 1;   // changed only when the range had to move back
  bool moved = false;       // scrollPosition was set
  int scrollMax = 0, largeChange = 1;
};
XRange SetVisibleCount(double xMin, uint32_t frameCount, int n);
