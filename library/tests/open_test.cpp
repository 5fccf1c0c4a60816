// Opening movies: by name, by handle inside a larger file, into caller
// memory; the header as callers see it; files the open must refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "bytes/bytes.h"
#include "support/movie_util.h"

using namespace fvotest;

namespace {


// Plays `frames` frames in loop order into a fresh target and checks every
// picture and palette against the writer's model.
void ExpectPlaysLikeModel(FlivoMovie* m, const SampleMovie& s, uint32_t frames) {
  // The ASSERT macros here return from this helper only, so a failed check still lets the calling
  // test close its movie and descriptor.
  ASSERT_NE(m, nullptr);
  Target t = Target::For(s.plan.width, s.plan.height);
  ASSERT_TRUE(t.Attach(m));
  ReferencePlayer ref(s.plan, s.written);
  // The model starts from the same canary fill as the target, so pixels that a frame leaves
  // untouched still compare equal.
  ref.SetPicture(Image(s.plan.width, s.plan.height, Target::kCanary));
  uint32_t stored = uint32_t(s.plan.frames.size()), fc = s.written.frameCount;
  uint32_t expectFrame = m->CurrentFrame;
  for (uint32_t k = 0; k < frames; ++k) {
    ASSERT_EQ(m->CurrentFrame, expectFrame) << "step " << k;
    FlivoDoFrame(m);
    ref.Apply(expectFrame);
    ASSERT_EQ(FirstDifference(ref.picture(), ReadBack(t, s.plan.width, s.plan.height, YMode::Normal)), "")
        << "frame " << expectFrame << " step " << k;
    ASSERT_EQ(MoviePalette(m), ref.palette()) << "frame " << expectFrame;
    FlivoNextFrame(m);
    // A movie storing more frames than its count has a ring frame, which stands in for frame 0 on
    // each later pass. With 3 counted and 4 stored the order is 0, 1, 2, 3, 1, 2, 3; with 3 stored
    // it is 0, 1, 2, 0.
    expectFrame = expectFrame + 1 < stored ? expectFrame + 1 : (stored > fc ? 1 : 0);
  }
}

int OpenFd(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  // This has to be EXPECT, because ASSERT returns without a value and does not compile in a
  // function returning int.
  EXPECT_GE(fd, 0);
  return fd;
}

// F_GETFD has no side effects and fails on a closed descriptor, so it tells whether FlivoClose or
// a refused open closed the caller's handle.
bool FdIsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

}  // namespace

TEST(Open, ByNameReadsTheHeader) {
  SampleMovie s = MakeSample(64, 32, 3, true, 1);
  MoviePtr m = OpenBytes(s.written.bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(std::memcmp(&m->Magic, "FVO2", 4), 0);
  EXPECT_EQ(m->FrameWidth, 64u);
  EXPECT_EQ(m->FrameHeight, 32u);
  EXPECT_EQ(m->FrameCount, 3u);  // the ring frame is not counted
  EXPECT_EQ(m->FrameRateCode, 50);
  EXPECT_EQ(m->HeaderFlags, 1u);
  EXPECT_EQ(m->TreeBlockSize, s.written.treeBlockSize);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(m->TreeTableSize[t], s.plan.trees[t].TableSize());
  EXPECT_EQ(m->CurrentFrame, 0u);
  EXPECT_EQ(m->NewPalette, 1u);  // frame 0 brings a palette not yet delivered
  EXPECT_EQ(MoviePalette(m.get()), Widen(s.simple.palettes[0]));
}

TEST(Open, FrameCountOneWithAndWithoutRingFrame) {
  for (bool ring : {false, true}) {
    SampleMovie s = MakeSample(16, 8, 1, ring, 2);
    EXPECT_EQ(s.written.frameSizes.size(), ring ? 2u : 1u);
    MoviePtr m = OpenBytes(s.written.bytes);
    ASSERT_TRUE(m) << ring;
    EXPECT_EQ(m->FrameCount, 1u);
    // Five steps play frames 0, 1, 1, 1, 1 with the ring frame, as it then follows itself, and
    // frame 0 five times without it.
    ExpectPlaysLikeModel(m.get(), s, 5);
  }
}

TEST(Open, ByHandleAtAnOffsetInsideALargerFile) {
  SampleMovie s = MakeSample(320, 240, 6, true, 3, 40);
  ASSERT_GT(s.written.bytes.size(), 40000u);  // large enough to need a ring
  // The movie begins 1000 bytes into the file, so an offset counted from the file's start instead
  // of the handle's position would land on the wrong data.
  TempFile f(s.written.bytes, 1000, 5000);
  // -1 leaves the ring size to the library, 0 gives the 8 KB minimum, and 20000 is rounded up to
  // the next 4 KB step, 20480.
  for (int32_t extra : {-1, 0, 20000}) {
    for (uint32_t flags : {0u, uint32_t(FlivoOpenPreload), uint32_t(FlivoOpenFillBuffer)}) {
      SCOPED_TRACE(testing::Message() << "extra " << extra << " flags " << flags);
      int fd = OpenFd(f.path());
      ASSERT_EQ(lseek(fd, 1000, SEEK_SET), 1000);
      FlivoMovie* m = FlivoOpen(FLIVO_HANDLE(fd), flags | FlivoOpenFileHandle, extra);
      // With 7 stored frames, 16 steps play 0 to 6, 1 to 6 and then 1 to 3, so reading jumps back
      // to frame 1 twice.
      ExpectPlaysLikeModel(m, s, 16);
      FlivoClose(m);
      EXPECT_TRUE(FdIsOpen(fd)) << "the caller's handle must stay open";
      close(fd);
    }
  }
}

TEST(Open, IntoCallerMemory) {
  SampleMovie s = MakeSample(64, 32, 4, false, 4);
  TempFile f(s.written.bytes, 1000);
  for (uint32_t extra : {uint32_t(FlivoOpenPreload), 0u}) {
    int fd = OpenFd(f.path());
    ASSERT_EQ(lseek(fd, 1000, SEEK_SET), 1000);
    alignas(16) unsigned char memory[FLIVO_MOVIE_SIZE];
    // Filling with a non-zero pattern shows that the open sets up the record itself and does not
    // count on cleared memory.
    std::memset(memory, 0xCC, sizeof memory);
    int32_t handle = fd;
    // The source argument is already the address of the memory, so the handle travels in its first
    // four bytes and the open must read it before writing the record there.
    std::memcpy(memory, &handle, 4);
    FlivoMovie* m = FlivoOpen(memory, FlivoOpenFileHandle | FlivoOpenCallerMemory | extra, -1);
    ASSERT_EQ(static_cast<void*>(m), static_cast<void*>(memory));
    ExpectPlaysLikeModel(m, s, 6);
    FlivoClose(m);  // must not free the caller's memory (ASan would see it)
    unsigned char zero[FLIVO_MOVIE_SIZE] = {};
    EXPECT_EQ(std::memcmp(memory, zero, sizeof zero), 0) << "FlivoClose zeroes the record";
    EXPECT_TRUE(FdIsOpen(fd));
    close(fd);
  }
}

TEST(Open, NullMovieCallsDoNothing) {
  // Other tests here depend on this: they pass the result of an open that should fail straight to
  // FlivoClose.
  FlivoClose(nullptr);
  EXPECT_EQ(FlivoDoFrame(nullptr), 0u);
  FlivoNextFrame(nullptr);
  FlivoGoto(nullptr, 3);
  EXPECT_EQ(FlivoToBuffer(nullptr, 0, 0, 16, 16, nullptr, 0), 0u);
  EXPECT_EQ(FlivoToBufferRect(nullptr, 0), 0u);
  uint8_t table[256] = {};
  FlivoColorTrans(nullptr, table);
  FlivoColorRemap(nullptr, table, 16, 0);
}

TEST(Open, RefusesMissingSources) {
  EXPECT_EQ(FlivoOpen(nullptr, 0, -1), nullptr);
  EXPECT_EQ(FlivoOpen("/nonexistent/flivo/movie.fvo", 0, -1), nullptr);
  EXPECT_EQ(FlivoOpen(FLIVO_HANDLE(-1), FlivoOpenFileHandle, -1), nullptr);
  alignas(16) unsigned char memory[FLIVO_MOVIE_SIZE];
  int32_t bad = -1;
  std::memcpy(memory, &bad, 4);
  EXPECT_EQ(FlivoOpen(memory, FlivoOpenFileHandle | FlivoOpenCallerMemory, -1), nullptr);
}

// Each case damages a valid file's header or tables; the open must fail
// (and, under the sanitizers, leak nothing and read nothing out of bounds).
struct BadHeader {
  // Used in failure messages and, with other characters turned into underscores, as the test's
  // name.
  const char* name;
  // Edits a private copy of the bytes and may shorten or empty it.
  std::function<void(Bytes&)> damage;
};

// GoogleTest finds this overload by argument type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const BadHeader& c, std::ostream* os) { *os << c.name; }

class OpenRefuses : public testing::TestWithParam<BadHeader> {};

TEST_P(OpenRefuses, DamagedHeader) {
  SampleMovie s = MakeSample(32, 16, 3, true, 5);
  Bytes b = s.written.bytes;
  GetParam().damage(b);
  for (uint32_t flags : {0u, uint32_t(FlivoOpenPreload)}) {
    MoviePtr m = OpenBytes(b, flags, 0);
    EXPECT_FALSE(m) << GetParam().name << " flags " << flags;
    // Here 1000 other bytes precede the movie, so size limits must be taken from its start. In the
    // "last frame cut" case the file is 999 bytes longer than the full movie, and comparing
    // against the whole file's length would miss the lost byte.
    TempFile f(b, 1000);
    int fd = OpenFd(f.path());
    lseek(fd, 1000, SEEK_SET);
    FlivoMovie* h = FlivoOpen(FLIVO_HANDLE(fd), flags | FlivoOpenFileHandle, 0);
    EXPECT_EQ(h, nullptr) << GetParam().name << " by handle";
    FlivoClose(h);
    EXPECT_TRUE(FdIsOpen(fd));
    close(fd);
  }
}

// The offsets patched are width 4, height 8, frame count 12, tree block size 52, four tree table
// sizes from 56 and frame sizes from 104. The wrap cases pick values that look small in 32-bit
// arithmetic: 0x33333333 frames plus the ring frame, at 5 bytes each, make 0x100000004, which
// wraps to 4. A size of 0xFFFFFFF0 is a multiple of 4, so the alignment rule alone does not reject
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenRefuses,
    testing::Values(
        BadHeader{"magic", [](Bytes& b) { b[3] = '1'; }},
        BadHeader{"empty file", [](Bytes& b) { b.clear(); }},
        BadHeader{"header cut", [](Bytes& b) { b.resize(103); }},
        BadHeader{"frame count 0", [](Bytes& b) { PutLE32(&b[12], 0); }},
        BadHeader{"width 0", [](Bytes& b) { PutLE32(&b[4], 0); }},
        BadHeader{"height 0", [](Bytes& b) { PutLE32(&b[8], 0); }},
        BadHeader{"width not a multiple of 4", [](Bytes& b) { PutLE32(&b[4], 30); }},
        BadHeader{"height not a multiple of 4", [](Bytes& b) { PutLE32(&b[8], 18); }},
        BadHeader{"tables past the file", [](Bytes& b) { PutLE32(&b[12], 100000); }},
        BadHeader{"5N wraps in 32 bits", [](Bytes& b) { PutLE32(&b[12], 0x33333333); }},
        BadHeader{"frame count max", [](Bytes& b) { PutLE32(&b[12], 0xFFFFFFFF); }},
        BadHeader{"tree block past the file", [](Bytes& b) { PutLE32(&b[52], uint32_t(b.size())); }},
        BadHeader{"tree block size wraps", [](Bytes& b) { PutLE32(&b[52], 0xFFFFFFFF); }},
        BadHeader{"tree table size wraps", [](Bytes& b) { PutLE32(&b[56], 0xFFFFFFF0); }},
        BadHeader{"tree table sizes sum wraps",
                  [](Bytes& b) {
                    // Four times 0x40000000 is 0x100000000, which is 0 in 32 bits, so the sum must
                    // be formed in a wider type.
                    for (int t = 0; t < 4; ++t) PutLE32(&b[56 + 4 * t], 0x40000000);
                  }},
        BadHeader{"tree table size not a multiple of 4", [](Bytes& b) { PutLE32(&b[60], 4 + 8 * 300 + 2); }},
        BadHeader{"tree larger than its table size", [](Bytes& b) { PutLE32(&b[68], 12); }},
        BadHeader{"frame sizes past the file", [](Bytes& b) { PutLE32(&b[104], 1u << 20); }},
        BadHeader{"frame sizes wrap in 32 bits",
                  [](Bytes& b) {
                    // These two sizes add up to 0x10 in 32 bits, a total that would seem to fit in
                    // the file.
                    PutLE32(&b[104], 0xFFFFFFF0);
                    PutLE32(&b[108], 0x20);
                  }},
        BadHeader{"last frame cut", [](Bytes& b) { b.resize(b.size() - 1); }}),
    [](const testing::TestParamInfo<BadHeader>& i) {
      std::string n = i.param.name;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      // GoogleTest accepts only letters, digits and underscores here, and names must stay distinct
      // after the replacement.
      return n;
    });

TEST(Open, TruncatedAtEveryLengthFailsCleanly) {
  SampleMovie s = MakeSample(16, 8, 3, true, 6);
  const Bytes& full = s.written.bytes;
  for (size_t len = 0; len < full.size(); ++len) {
    Bytes cut(full.begin(), full.begin() + len);
    for (uint32_t flags : {0u, uint32_t(FlivoOpenPreload)}) {
      MoviePtr m = OpenBytes(cut, flags, 0);
      EXPECT_FALSE(m) << "length " << len << " flags " << flags;
    }
  }
  // The untouched bytes must open, which proves that the failures above come from the cut and not
  // from a bad sample.
  EXPECT_TRUE(OpenBytes(full, 0, 0));
}

TEST(Open, YScaleFromHeaderAndOpenFlags) {
  struct Case {
    // keptScale is what remains of the scale bits in OpenFlags, headerAfter is the header field
    // after the open, and heightFactor multiplies the stored height of 8.
    uint32_t headerFlags, openFlags, keptScale, headerAfter, heightFactor;
  };
  // A scale given at open time overrides the header and rewrites its bits: header 4 opened with
  // FlivoOpenInterlace ends as 2. FlivoOpenNoScale covers both scale bits, so it clears them,
  // while a header that itself holds both is left at 6.
  const Case cases[] = {
      {0, 0, 0, 0, 1},
      {2, 0, FlivoOpenInterlace, 2, 2},
      {4, 0, FlivoOpenDouble, 4, 2},
      {6, 0, 0, 6, 1},  // both bits: no Y scaling
      {0, FlivoOpenInterlace, FlivoOpenInterlace, 2, 2},
      {0, FlivoOpenDouble, FlivoOpenDouble, 4, 2},
      {2, FlivoOpenNoScale, 0, 0, 1},
      {4, FlivoOpenInterlace, FlivoOpenInterlace, 2, 2},
  };
  for (const Case& c : cases) {
    SampleMovie s = MakeSample(16, 8, 2, false, 7);
    PutLE32(&s.written.bytes[20], c.headerFlags);
    MoviePtr m = OpenBytes(s.written.bytes, c.openFlags);
    ASSERT_TRUE(m);
    SCOPED_TRACE(testing::Message() << "header " << c.headerFlags << " open " << c.openFlags);
    EXPECT_EQ(m->OpenFlags & FlivoOpenNoScale, c.keptScale);
    EXPECT_EQ(m->HeaderFlags, c.headerAfter);
    EXPECT_EQ(m->FrameHeight, 8u * c.heightFactor);
  }
}

TEST(Open, FrameRateOverride) {
  SampleMovie s = MakeSample(16, 8, 2, false, 8);
  struct Case {
    // A positive rate is frames per second and becomes a negative code in units of 10
    // microseconds: 100000 / 15 is 6666 after truncation, stored as -6666. Negative values pass
    // through unchanged, and 0 replaces the movie's 50 as well.
    int32_t rate, code;
  } cases[] = {{15, -6666}, {-5000, -5000}, {0, 0}};
  for (auto c : cases) {
    FlivoFrameRate(c.rate);
    MoviePtr m = OpenBytes(s.written.bytes, FlivoOpenUseFrameRate);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->FrameRateCode, c.code) << c.rate;
    // Without FlivoOpenUseFrameRate the rate set above is ignored and the header's own code stays.
    MoviePtr plain = OpenBytes(s.written.bytes);
    EXPECT_EQ(plain->FrameRateCode, 50);
  }
  // The rate outlives each open, so it is put back to 0 for the tests that run afterwards.
  FlivoFrameRate(0);
}

TEST(Open, KeptFlags) {
  SampleMovie small = MakeSample(16, 8, 2, false, 9);
  // The library preloads a small file by itself and says so.
  MoviePtr m = OpenBytes(small.written.bytes, FlivoOpenNoSkip | FlivoOpenTrack0, -1);
  ASSERT_TRUE(m);
  // Track 0 holds no playable sound: its flag is not kept.
  EXPECT_EQ(m->OpenFlags, uint32_t(FlivoOpenNoSkip | FlivoOpenPreload));
  SampleMovie big = MakeSample(320, 240, 6, false, 10, 40);
  MoviePtr r = OpenBytes(big.written.bytes, 0, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->OpenFlags & FlivoOpenPreload, 0u);  // 8 KB ring
  // A ring as large as the whole file exceeds four fifths of the frame data, so the library
  // preloads although the flag was not passed.
  MoviePtr p = OpenBytes(big.written.bytes, 0, int32_t(big.written.bytes.size()));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->OpenFlags & FlivoOpenPreload, uint32_t(FlivoOpenPreload));
}

TEST(Open, TracksWithoutPlayableSoundAreNotOpened) {
  SimpleMovie sm;
  Rng rng(11);
  sm.width = 16, sm.height = 8;
  sm.pictures = {MixedPicture(16, 8, rng), MixedPicture(16, 8, rng)};
  // Each of the two frames carries a sound chunk of a different length, so skipping by a wrong
  // size would start the picture data in the wrong place.
  sm.sound = {Bytes(300, 0x80), Bytes(40, 0x81)};
  MoviePlan plan = BuildPlan(sm);
  plan.trackFormat[0] = 22050;  // bare rate: a raw track, not playable
  WrittenMovie w = WriteMovie(plan);
  MoviePtr m = OpenBytes(w.bytes, FlivoOpenAllTracks);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->OpenFlags & FlivoOpenAllTracks, 0u);
  SampleMovie s{sm, plan, w};
  ExpectPlaysLikeModel(m.get(), s, 4);  // chunks are stepped over
}

TEST(Open, HandlePositionedAtOrPastTheEnd) {
  SampleMovie s = MakeSample(16, 8, 2, false, 12);
  TempFile f(s.written.bytes);
  // Seeking past the end of a regular file succeeds and reads there return nothing, so the open
  // has to notice the missing data itself. Position 50 lies inside the header, where data exists
  // but no movie begins.
  for (off_t pos : {off_t(s.written.bytes.size()), off_t(s.written.bytes.size() + 5000), off_t(50)}) {
    int fd = OpenFd(f.path());
    ASSERT_EQ(lseek(fd, pos, SEEK_SET), pos);
    for (uint32_t flags : {0u, uint32_t(FlivoOpenPreload)}) {
      FlivoMovie* m = FlivoOpen(FLIVO_HANDLE(fd), flags | FlivoOpenFileHandle, -1);
      EXPECT_EQ(m, nullptr) << "position " << pos;
      FlivoClose(m);
    }
    EXPECT_TRUE(FdIsOpen(fd));
    close(fd);
  }
}
