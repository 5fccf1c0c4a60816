// BufFile: the bit writer against a plain bit-list model, positioning and
// padding, switching between reading and writing, the line reader, and
// sticky write errors.
#include "buffile.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int32_t kBufferSizes[] = {0, 1, 3, 7, 64, 512, -16};

}  // namespace

TEST(BufFileBits, RandomMixOfWritesMatchesTheBitListModel) {
  TempDir dir;
  for (int32_t bufferSize : kBufferSizes) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE("buffer " + std::to_string(bufferSize) + " seed " + std::to_string(seed));
      std::mt19937 rng(seed * 7919 + static_cast<unsigned>(bufferSize + 100));
      const std::string name = dir.File("bits.bin");
      BitModel model;
      {
        BufFile f(bufferSize);
        ASSERT_TRUE(f.Create(name.c_str()));
        for (int op = 0; op < 400; ++op) {
          uint32_t value = rng();
          switch (rng() % 8) {
            case 0:
            case 1: {
              unsigned n = 1 + rng() % 32;
              f.PutBits(value, n);
              model.Add(value, n);
              break;
            }
            case 2: {  // counts above 32 wrap: 33 is 1, 64 is 32
              unsigned n = 33 + rng() % 32;
              f.PutBits(value, n);
              model.Add(value, ((n - 1) % 32) + 1);
              break;
            }
            case 3:
              EXPECT_EQ(f.PutByte(value & 0xFF), value & 0xFF);
              model.Add(value, 8);
              break;
            case 4:
              f.PutWord(value & 0xFFFF);
              model.Add(value, 16);
              break;
            case 5:
              f.PutLong(value);
              model.Add(value, 32);
              break;
            case 6: {
              std::vector<uint8_t> block(rng() % 300);
              for (auto& b : block) b = static_cast<uint8_t>(rng());
              EXPECT_EQ(f.Write(block.data(), static_cast<uint32_t>(block.size())), block.size());
              for (uint8_t b : block) model.Add(b, 8);
              break;
            }
            case 7:
              f.FlushBits();
              model.Pad();
              break;
          }
        }
        f.PutBits(0xFFFFFFFF, 0);  // writes nothing
        EXPECT_TRUE(f.Close());
      }
      model.Pad();
      EXPECT_EQ(ReadAll(name), model.Bytes());
    }
  }
}

TEST(BufFileBits, KnownByteSequences) {
  TempDir dir;
  const std::string name = dir.File("known.bin");
  struct Case {
    const char* what;
    void (*write)(BufFile&);
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"5 in 3 bits, 1 in 1 bit", [](BufFile& f) { f.PutBits(5, 3); f.PutBits(1, 1); f.FlushBits(); }, {0x0D}},
      {"word on a byte boundary", [](BufFile& f) { f.PutWord(0x1234); }, {0x34, 0x12}},
      {"word behind 4 pending bits",
       [](BufFile& f) { f.PutBits(0xA, 4); f.PutWord(0x1234); },
       {0x4A, 0x23, 0x01}},
      {"32 bits behind 3 pending bits",
       [](BufFile& f) { f.PutBits(0x7, 3); f.PutBits(0x80000001, 32); },
       {0x0F, 0x00, 0x00, 0x00, 0x04}},
      {"long, little-endian", [](BufFile& f) { f.PutLong(0x11223344); }, {0x44, 0x33, 0x22, 0x11}},
      {"FlushBits on a boundary adds nothing", [](BufFile& f) { f.PutByte(9); f.FlushBits(); }, {0x09}},
  };
  for (int32_t bufferSize : {0, 512}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      BufFile f(bufferSize);
      ASSERT_TRUE(f.Create(name.c_str()));
      c.write(f);
      ASSERT_TRUE(f.Close());
      EXPECT_EQ(ReadAll(name), c.expected);
    }
  }
}

TEST(BufFileBits, ThirtyTwoBitsKeepThePendingBitsPending) {
  TempDir dir;
  BufFile f;
  ASSERT_TRUE(f.Create(dir.File("p.bin").c_str()));
  f.PutBits(0x5, 3);
  f.PutBits(0xFFFFFFFF, 32);
  EXPECT_EQ(f.Seek(BufFile::kTell), 4u);  // four whole bytes, three bits still pending
  f.PutBits(0x1F, 5);
  EXPECT_EQ(f.Seek(BufFile::kTell), 5u);
}

TEST(BufFileSeek, TellOnlyAndPaddingOfAPartialByte) {
  TempDir dir;
  const std::string name = dir.File("seek.bin");
  for (int32_t bufferSize : kBufferSizes) {
    SCOPED_TRACE(bufferSize);
    BufFile f(bufferSize);
    ASSERT_TRUE(f.Create(name.c_str()));
    f.PutByte(0xAA);
    f.PutBits(0x5, 3);
    // Telling changes nothing: the partial byte is not yet counted and stays open.
    EXPECT_EQ(f.Seek(BufFile::kTell), 1u);
    EXPECT_EQ(f.Seek(1), 1u);  // the current position: no padding either
    f.PutBits(0x3, 2);         // continues the same byte: 0b11101
    EXPECT_EQ(f.Seek(0), 1u);  // moves: the partial byte is padded with zeros first
    f.PutByte(0x55);
    f.PutBits(0x1, 1);
    EXPECT_EQ(f.Seek(BufFile::kTell), 1u);
    ASSERT_TRUE(f.Close());  // the close pads the pending bit over the second byte
    EXPECT_EQ(ReadAll(name), (std::vector<uint8_t>{0x55, 0x01}));
  }
}

TEST(BufFileSeek, RewritingALengthByteKeepsTheRestIntact) {
  TempDir dir;
  const std::string name = dir.File("len.bin");
  for (int32_t bufferSize : kBufferSizes) {
    SCOPED_TRACE(bufferSize);
    std::vector<uint8_t> expected;
    {
      BufFile f(bufferSize);
      ASSERT_TRUE(f.Create(name.c_str()));
      f.PutByte(0);
      expected.push_back(0);
      for (int i = 0; i < 1000; ++i) {
        f.PutByte(i * 7);
        expected.push_back(static_cast<uint8_t>(i * 7));
      }
      uint32_t end = f.Seek(0);
      EXPECT_EQ(end, 1001u);
      f.PutByte(0xEE);
      expected[0] = 0xEE;
      EXPECT_EQ(f.Seek(end), 1u);
      f.PutWord(0xBEEF);
      expected.push_back(0xEF);
      expected.push_back(0xBE);
      EXPECT_EQ(f.Size(), 1003u);
      ASSERT_TRUE(f.Close());
    }
    EXPECT_EQ(ReadAll(name), expected);
  }
}

TEST(BufFileModes, ReadingAndWritingSwitchAtTheCurrentPosition) {
  TempDir dir;
  const std::string name = dir.File("rw.bin");
  std::vector<uint8_t> data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
  for (int32_t bufferSize : kBufferSizes) {
    SCOPED_TRACE(bufferSize);
    BufFile f(bufferSize);
    ASSERT_TRUE(f.Create(name.c_str()));
    EXPECT_EQ(f.WriteBytes(data.data(), 3000), 3000u);
    EXPECT_EQ(f.Seek(100), 3000u);

    // Write -> read: small and large reads, single bytes.
    std::vector<uint8_t> got(2000);
    EXPECT_EQ(f.ReadBytes(got.data(), 5), 5u);
    EXPECT_EQ(0, std::memcmp(got.data(), &data[100], 5));
    EXPECT_EQ(f.ReadByte(), data[105]);
    EXPECT_EQ(f.Read(got.data(), 1500), 1500u);
    EXPECT_EQ(0, std::memcmp(got.data(), &data[106], 1500));
    EXPECT_EQ(f.Seek(BufFile::kTell), 1606u);

    // A seek backwards (inside the buffer for buffered files) and on.
    EXPECT_EQ(f.Seek(1600), 1606u);
    EXPECT_EQ(f.ReadByte(), data[1600]);

    // Read -> write: the bytes land where reading stopped.
    EXPECT_EQ(f.PutWord(0xA5A5), 0xA5A5u);
    data[1601] = data[1602] = 0xA5;
    f.PutBits(0x3, 4);  // pending bits are completed by the switch to reading
    data[1603] = 0x03;
    EXPECT_EQ(f.ReadBytes(got.data(), 1), 1u);
    EXPECT_EQ(got[0], 0x03);  // reading starts at the completed byte
    EXPECT_EQ(f.ReadBytes(got.data(), 2000), 3000u - 1604u);  // short at the end
    EXPECT_TRUE(f.AtEnd());
    EXPECT_EQ(f.Size(), 3000u);
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(ReadAll(name), data);
  }
}

TEST(BufFileModes, OpenForReadingAndWritingAppends) {
  TempDir dir;
  const std::string name = dir.File("append.txt");
  WriteAll(name, "one\r\n");
  BufFile f(3072);
  ASSERT_TRUE(f.Open(name.c_str(), FileAccess::ReadWrite));
  EXPECT_EQ(f.Size(), 5u);
  f.Seek(f.Size());
  f.Write("two\r\n", 5);
  ASSERT_TRUE(f.Close());
  std::vector<uint8_t> all = ReadAll(name);
  EXPECT_EQ(std::string(all.begin(), all.end()), "one\r\ntwo\r\n");

  // Opened for reading only, writes fail and the failure is reported.
  ASSERT_TRUE(f.Open(name.c_str()));
  f.Write("x", 1);
  EXPECT_FALSE(f.Close());
}

TEST(BufFileModes, SizeAndAtEnd) {
  TempDir dir;
  const std::string name = dir.File("empty.bin");
  WriteAll(name, "");
  BufFile f;
  ASSERT_TRUE(f.Open(name.c_str()));
  EXPECT_TRUE(f.AtEnd());
  EXPECT_EQ(f.Size(), 0u);

  // The measured size follows the writes that extend the file, so a file
  // rewritten from its start still reports its whole length.
  ASSERT_TRUE(f.Create(name.c_str()));
  EXPECT_EQ(f.Size(), 0u);
  for (int i = 0; i < 2000; ++i) f.PutByte(i);
  EXPECT_EQ(f.Size(), 2000u);
  f.Seek(0);
  EXPECT_EQ(f.Size(), 2000u);
  EXPECT_FALSE(f.AtEnd());
  f.Seek(1999);
  f.ReadByte();
  EXPECT_TRUE(f.AtEnd());
}

TEST(BufFileModes, ClosedFileAndNames) {
  TempDir dir;
  BufFile f;
  char out[BufFile::kNameCapacity];
  EXPECT_TRUE(f.AtEnd());
  EXPECT_EQ(f.Size(), 0u);
  EXPECT_EQ(f.Seek(5), 0u);
  EXPECT_EQ(f.ReadBytes(out, 4), 0u);
  EXPECT_EQ(f.WriteBytes("abc", 3), 0u);
  EXPECT_EQ(f.Name(), nullptr);
  EXPECT_FALSE(f.Flush());
  EXPECT_EQ(f.GetTime(), 0u);
  EXPECT_FALSE(f.Open(dir.File("missing").c_str()));
  EXPECT_FALSE(f.IsOpen());

  const std::string name = dir.File("named.bin");
  ASSERT_TRUE(f.Create(name.c_str()));
  EXPECT_STREQ(f.Name(), name.c_str());
  EXPECT_EQ(f.Name(out), out);
  EXPECT_STREQ(out, name.c_str());

  // A name the stored copy cannot hold is refused, never cut (a cut name
  // could be another file).
  std::string longName = dir.File(std::string(BufFile::kNameCapacity, 'x'));
  EXPECT_FALSE(f.Create(longName.c_str()));
  std::error_code ec;
  EXPECT_FALSE(fs::exists(longName, ec));
  EXPECT_EQ(f.Name(), nullptr);
  // A name of 200 characters, far from the limit, is kept whole.
  const std::string name200 = dir.File(std::string(200, 'y'));
  ASSERT_TRUE(f.Create(name200.c_str()));
  EXPECT_EQ(std::string(f.Name()), name200);
  EXPECT_TRUE(f.Close());
  EXPECT_TRUE(f.Open(name200.c_str()));
}

TEST(BufFileText, ReadTextLine) {
  TempDir dir;
  const std::string name = dir.File("lines.txt");
  struct Case {
    const char* what;
    std::string content;
    uint32_t size;
    std::vector<std::string> lines;  // read until AtEnd
  };
  const Case cases[] = {
      {"CR LF endings", "first\r\nsecond\r\n", 128, {"first", "second"}},
      {"LF endings and a last line without end", "a\nbb\nccc", 128, {"a", "bb", "ccc"}},
      {"empty lines stay", "\n\r\nx\n", 128, {"", "", "x"}},
      {"size 4 cuts ten characters into threes", "0123456789\n", 4, {"012", "345", "678", "9"}},
      {"trailing carriage returns all go", "ab\r\r\n", 128, {"ab"}},
      {"size 1 gives empty pieces", "ab", 1, {}},
  };
  for (int32_t bufferSize : {0, 2, 512}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " buffer " + std::to_string(bufferSize));
      WriteAll(name, c.content);
      BufFile f(bufferSize);
      ASSERT_TRUE(f.Open(name.c_str()));
      std::vector<std::string> got;
      char line[128];
      while (!f.AtEnd() && got.size() < 20) {
        got.push_back(f.ReadTextLine(line, c.size));
        if (c.size == 1) break;  // nothing can be stored
      }
      if (c.size == 1) {
        EXPECT_EQ(got, std::vector<std::string>{""});
        EXPECT_FALSE(f.AtEnd());
      } else {
        EXPECT_EQ(got, c.lines);
      }
    }
  }
}

TEST(BufFileErrors, AFullDiskMakesTheFileFailStickily) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (int32_t bufferSize : kBufferSizes) {
    SCOPED_TRACE(bufferSize);
    BufFile f(bufferSize);
    ASSERT_TRUE(f.Create("/dev/full"));
    EXPECT_FALSE(f.Failed());
    f.PutByte(1);
    f.PutBits(3, 3);
    EXPECT_FALSE(f.Close());  // the buffered bytes and bits could not be written
    EXPECT_TRUE(f.Failed());
    EXPECT_FALSE(f.Close());  // and it stays so

    ASSERT_TRUE(f.Create("/dev/full"));
    std::vector<uint8_t> block(5000, 7);
    f.WriteBytes(block.data(), 5000);
    EXPECT_TRUE(f.Failed());
    f.Seek(0);
    EXPECT_FALSE(f.Flush());
    EXPECT_FALSE(f.SetTime(0x01D00000));
    EXPECT_TRUE(f.Failed());
    EXPECT_FALSE(f.Close());
  }
  // A new file starts clean.
  TempDir dir;
  BufFile f;
  ASSERT_TRUE(f.Create(dir.File("ok.bin").c_str()));
  f.PutLong(1);
  EXPECT_FALSE(f.Failed());
  EXPECT_TRUE(f.Close());
}

TEST(BufFileErrors, PositionsStayWithin32Bits) {
  TempDir dir;
  const std::string name = dir.File("big.bin");
  for (uint32_t count : {15u, 16u}) {
    SCOPED_TRACE(count);
    BufFile f;
    ASSERT_TRUE(f.Create(name.c_str()));
    EXPECT_EQ(f.Seek(0xFFFFFFF0u), 0u);  // sparse
    std::vector<uint8_t> block(count, 1);
    f.Write(block.data(), count);
    // 15 bytes end at the last 32-bit position; 16 would pass it.
    EXPECT_EQ(f.Close(), count == 15);
    fs::remove(name);
  }
}

TEST(BufFileTimes, SetTimeFlushesAndGetTimeReadsItBack) {
  TempDir dir;
  const std::string name = dir.File("time.bin");
  BufFile f;
  ASSERT_TRUE(f.Create(name.c_str()));
  f.PutBits(0x3, 2);
  // High half 0x01D00000 of a Windows file time: 2015-ish.
  ASSERT_TRUE(f.SetTime(0x01D00000));
  EXPECT_EQ(ReadAll(name), std::vector<uint8_t>{0x03});  // flushed before the time was set
  EXPECT_EQ(f.GetTime(), 0x01D00000u);
  ASSERT_TRUE(f.Close());

  // The time on disk is that file time: 100 ns units since 1601.
  auto written = fs::last_write_time(name);
  auto sinceUnix = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::file_clock::to_sys(written).time_since_epoch());
  int64_t ticks = sinceUnix.count() / 100 + 116444736000000000LL;
  EXPECT_EQ(static_cast<uint64_t>(ticks), uint64_t{0x01D00000} << 32);

  ASSERT_TRUE(f.Open(name.c_str()));
  EXPECT_EQ(f.GetTime(), 0x01D00000u);
}
