// The analyser's numbers over small Flivoer headers with chosen size tables:
// the one-second average, the per-second and per-frame values, the
// reference values and the Y-axis end, damaged files, files without timing
// or with very short periods, the visible range and the copied text.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis.h"
#include "bytes/bytes.h"
#include "tool_run.h"

namespace {

// A header with FrameCount and FrameRateCode, then the size table (one
// entry per size, plus extra bytes standing in for the rest of the file).
std::vector<uint8_t> Header(uint32_t frameCount, int32_t rateCode, const std::vector<uint32_t>& sizes,
                            const char* magic = "FVO2") {
  std::vector<uint8_t> b(104, 0);
  std::copy(magic, magic + 4, b.begin());
  PutLE32(&b[12], frameCount);
  PutLE32(&b[16], uint32_t(rateCode));
  for (uint32_t s : sizes) AppendLE32(b, s);
  return b;
}

// A scratch directory for the files.
class AnalysisTest : public convtest::ToolTest {
 protected:
  std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "a.fvo") {
    convtest::WriteAll(P(name), bytes);
    return P(name);
  }
  FrameRates Load(const std::vector<uint8_t>& bytes, RateMode mode = RateMode::BytesPerSecond) {
    FrameRates r;
    EXPECT_TRUE(LoadFrameSizes(Write(bytes), mode, &r));
    return r;
  }
};

std::vector<uint32_t> Ramp(uint32_t n, uint32_t base, uint32_t step) {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < n; ++i) v.push_back(base + i * step);
  return v;
}

}  // namespace

// 15 frames a second (period 6667): frame 1 counts 0 in the average, which
// covers frames 2..15 over 15 at frame 15 and the last 15 frames from 16 on.
TEST_F(AnalysisTest, OneSecondAverageAtPeriod6667) {
  const auto sizes = Ramp(30, 1000, 100);
  FrameRates r = Load(Header(30, -6667, sizes));
  ASSERT_EQ(r.values.size(), 30u);
  EXPECT_EQ(r.period, 6667);
  EXPECT_EQ(r.second, 15u);
  int64_t sum = 0;
  for (int i = 1; i < 15; ++i) sum += sizes[i];
  EXPECT_DOUBLE_EQ(r.averages[14], double(sum / 15) * 100000 / 6667);
  sum = 0;
  for (int i = 1; i <= 15; ++i) sum += sizes[i];
  EXPECT_DOUBLE_EQ(r.averages[15], double(sum / 15) * 100000 / 6667);
  EXPECT_DOUBLE_EQ(r.averages[0], 0);  // frame 1 alone: counted as 0
  EXPECT_DOUBLE_EQ(r.values[0], 1000.0 * 100000 / 6667);  // but plotted with its size
  EXPECT_DOUBLE_EQ(r.largest, r.values[29]);
  EXPECT_DOUBLE_EQ(r.ref2x, 240000);
}

// Frames a second round to the nearest frame; a period of over 2 seconds
// still averages over one frame.
TEST_F(AnalysisTest, FramesPerSecondRound) {
  struct Case {
    int32_t code;
    int64_t period;
    uint32_t second;
  } cases[] = {{-6667, 6667, 15}, {-4167, 4167, 24}, {40, 4000, 25}, {1000, 100000, 1}, {-300000, 300000, 1},
               {INT32_MIN, 2147483648LL, 1}, {INT32_MAX, 214748364700LL, 1}, {-50, 50, 2000}};
  for (const auto& c : cases) {
    FrameRates r = Load(Header(3, c.code, {10, 20, 30}));
    EXPECT_EQ(r.period, c.period) << c.code;
    EXPECT_EQ(r.second, c.second) << c.code;
    EXPECT_GT(r.values[2], 0) << c.code;
  }
}

// More frames in one second than the original's fixed history held: the
// average still covers exactly one second.
TEST_F(AnalysisTest, ShortPeriodKeepsTheWholeSecond) {
  const auto sizes = Ramp(5000, 4, 4);
  FrameRates r = Load(Header(5000, -50, sizes), RateMode::BytesPerFrame);
  ASSERT_EQ(r.second, 2000u);
  for (size_t frame : {size_t(1500), size_t(2000), size_t(2001), size_t(4999)}) {
    int64_t sum = 0;
    const size_t count = std::min<size_t>(frame, 2000);
    for (size_t i = frame - count + 1; i <= frame; ++i) sum += i == 1 ? 0 : sizes[i - 1];
    EXPECT_DOUBLE_EQ(r.averages[frame - 1], double(sum / int64_t(count))) << frame;
  }
}

// No timing: bytes per frame in either mode, a one-frame average, no
// reference lines on the axis, rates 0.
TEST_F(AnalysisTest, PeriodZero) {
  FrameRates r = Load(Header(3, 0, {400, 1200, 800}));
  EXPECT_FALSE(r.PerSecond());
  EXPECT_EQ(r.values, (std::vector<double>{400, 1200, 800}));
  EXPECT_EQ(r.averages, (std::vector<double>{0, 1200, 800}));
  EXPECT_EQ(RateAxis(r, {true, true, true}).max, 1500);
  EXPECT_EQ(FrameInfoText(r, 2), "Frame: 2  Size: 1200  Bytes per second: 0");
}

TEST_F(AnalysisTest, ReferenceValuesAndYAxis) {
  FrameRates perFrame = Load(Header(2, -6667, {100, 100}), RateMode::BytesPerFrame);
  EXPECT_NEAR(perFrame.ref2x, 16000.8, 1e-9);
  EXPECT_NEAR(perFrame.ref1x, 8000.4, 1e-9);
  EXPECT_NEAR(perFrame.ref4x, 32001.6, 1e-9);
  YAxisRange axis = RateAxis(perFrame, {});
  EXPECT_EQ(axis.max, 16000);  // a = 3200, 500 x trunc((16000 + 499) x 0.002)
  EXPECT_EQ(axis.step, 3200);

  // 123456 bytes a second: 1234.56 bytes per frame at 10 ms.
  FrameRates r = Load(Header(2, 10, {0, 1234}));
  r.largest = 123456;
  axis = RateAxis(r, {false, false, false});
  EXPECT_EQ(axis.max, 124000);
  EXPECT_EQ(axis.step, 24800);
  r.largest = 100000;
  EXPECT_EQ(RateAxis(r, {false, true, false}).max, 240000);
  EXPECT_EQ(RateAxis(r, {true, true, true}).max, 480000);
  EXPECT_EQ(RateAxis(r, {true, false, false}).max, 120000);
}

// Failures: missing, another magic, a size table cut short, a frame count
// far beyond the file.
TEST_F(AnalysisTest, DamagedFilesFail) {
  FrameRates r;
  EXPECT_FALSE(LoadFrameSizes(P("missing.fvo"), RateMode::BytesPerSecond, &r));
  EXPECT_FALSE(LoadFrameSizes(P(""), RateMode::BytesPerSecond, &r));
  EXPECT_FALSE(LoadFrameSizes(Write(Header(2, 10, {1, 2}, "FVO1")), RateMode::BytesPerSecond, &r));
  EXPECT_FALSE(LoadFrameSizes(Write(Header(3, 10, {1, 2})), RateMode::BytesPerSecond, &r));
  EXPECT_FALSE(LoadFrameSizes(Write(Header(0xffffffffu, 10, {1, 2})), RateMode::BytesPerSecond, &r));
  EXPECT_FALSE(LoadFrameSizes(Write({'F', 'V', 'O', '2', 0, 0}), RateMode::BytesPerSecond, &r));
  EXPECT_TRUE(r.values.empty());
  // An empty movie loads.
  EXPECT_TRUE(LoadFrameSizes(Write(Header(0, 10, {})), RateMode::BytesPerSecond, &r));
  EXPECT_TRUE(r.values.empty());
}

// More than one 2048-byte block of the table, with a ring-frame entry after it.
TEST_F(AnalysisTest, ReadsTheTableInBlocks) {
  auto sizes = Ramp(1300, 8, 4);
  FrameRates r = Load(Header(1299, 40, sizes), RateMode::BytesPerFrame);
  ASSERT_EQ(r.values.size(), 1299u);
  EXPECT_EQ(r.values[511], sizes[511]);
  EXPECT_EQ(r.values[512], sizes[512]);
  EXPECT_EQ(r.values[1298], sizes[1298]);
  EXPECT_EQ(r.largest, sizes[1298]);
}

TEST_F(AnalysisTest, FrameInfoAndCopyValues) {
  const std::string path = Write(Header(3, -6667, {1200, 2400, 36}));
  FrameRates r;
  ASSERT_TRUE(LoadFrameSizes(path, RateMode::BytesPerSecond, &r));
  EXPECT_EQ(FrameInfoText(r, 0), "");
  EXPECT_EQ(FrameInfoText(r, 4), "");  // beyond the last frame: nothing
  const auto size = [](double v) { return std::to_string(int64_t(v * 6667 * 0.00001)); };
  const auto rate = [](uint32_t e) { return std::to_string(int64_t(double(e) * 100000 / 6667)); };
  EXPECT_EQ(FrameInfoText(r, 2),
            "Frame: 2  Size: " + size(r.values[1]) + "  Bytes per second: " + rate(2400));
  EXPECT_EQ(CopyValuesText(r), "Flivoer file: " + path + "\r\n\r\nFrame\tSize\tBytes per Second\r\n" +
                                   "1\t" + size(r.values[0]) + "\t" + rate(1200) + "\r\n" +
                                   "2\t" + size(r.values[1]) + "\t" + rate(2400) + "\r\n" +
                                   "3\t" + size(r.values[2]) + "\t" + rate(36) + "\r\n");
  ASSERT_TRUE(LoadFrameSizes(path, RateMode::BytesPerFrame, &r));
  EXPECT_EQ(FrameInfoText(r, 3), "Frame: 3  Size: 36  Bytes per second: " + rate(36));
}

TEST(AnalysisRange, ZoomAndVisibleCount) {
  EXPECT_EQ(ZoomInCount(2), 1);  // raised to 2 by SetVisibleCount
  EXPECT_EQ(SetVisibleCount(1, 100, ZoomInCount(2)).visible, 2);
  EXPECT_EQ(ZoomOutCount(2), 3);
  EXPECT_EQ(ZoomInCount(14), 10);
  EXPECT_EQ(DefaultVisibleCount(508), 14);

  XRange x = SetVisibleCount(1, 100, 14);
  EXPECT_EQ(x.min, 1);
  EXPECT_EQ(x.max, 15);
  EXPECT_FALSE(x.moved);
  EXPECT_EQ(x.scrollMax, 86);
  EXPECT_EQ(x.largeChange, 13);
  // Near the end the range moves back to end at the last frame.
  x = SetVisibleCount(95, 100, 14);
  EXPECT_EQ(x.min, 86);
  EXPECT_EQ(x.max, 100);
  EXPECT_TRUE(x.moved);
  EXPECT_EQ(x.scrollPosition, 86);
  // Zooming out beyond the frame count shows every frame from 1.
  x = SetVisibleCount(40, 100, 500);
  EXPECT_EQ(x.min, 1);
  EXPECT_EQ(x.max, 100);
  EXPECT_EQ(x.visible, 99);
  EXPECT_EQ(x.scrollMax, 1);
  // The frames per pixel stay after a resize.
  EXPECT_EQ(ResizedVisibleCount(1016, 14, 486), 28);
}
