// Sound input and the sound compressor: WAV files made by sox, raw PCM of a
// forced type, Flivoer tracks, rate and channel conversion, ranges, lead-in,
// looping and repeating, and chunks that the library unpacks back to the
// converted source.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alloc.h"
#include "buffile.h"
#include "bytes/bytes.h"
#include "soundchunk.h"
#include "soundinput.h"
#include "soundpack.h"
#include "support/fvo_writer.h"
#include "support/sound_pack.h"
#include "test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Global because Record is passed as a plain function pointer and cannot capture. SetUp empties
// it, and a test that expects particular errors clears it again just before the call in question.
std::vector<std::string> g_errors;
// Keeps the texts of ProgressError messages alone, so ordinary progress reports cannot make
// g_errors look like a failure.
bool Record(int32_t type, const char* text) {
  if (type == ProgressError) g_errors.push_back(text);
  return false;
}

// True only when sox exits with status 0. The arguments reach a shell unquoted, so a file name in
// them must not contain spaces or shell characters.
bool Sox(const std::string& args) { return std::system(("sox -q " + args + " 2>/dev/null").c_str()) == 0; }

// Reads from the current position until SoundRead returns 0; a short read does not end the loop. A
// second pass over the same source needs SoundRewind first. The chunk size should not change the
// result, so tests vary it to move the read boundaries.
Bytes ReadAllOf(SoundSource* s, uint32_t chunk = 1000) {
  Bytes out;
  std::vector<uint8_t> buf(chunk);
  for (;;) {
    uint32_t n = SoundRead(chunk, buf.data(), s);
    if (n == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  return out;
}

// The index counts 16-bit samples, not bytes, and the low byte comes first: 0x34, 0x12 gives
// 0x1234. The cast back to int16_t restores the sign, so 0xFF, 0xFF gives -1.
int16_t S16(const Bytes& b, size_t i) { return int16_t(b[2 * i] | b[2 * i + 1] << 8); }

// Replaces an existing file, and closes it before returning so that the code under test finds
// every byte on disk.
void WriteBytes(const std::string& name, const Bytes& data) {
  FILE* f = std::fopen(name.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

// The inverse of S16. For example, -100 is 0xFF9C and becomes the bytes 0x9C, 0xFF.
Bytes Samples16(const std::vector<int16_t>& v) {
  Bytes b;
  for (int16_t x : v) {
    b.push_back(uint8_t(x));
    b.push_back(uint8_t(uint16_t(x) >> 8));
  }
  return b;
}

// The compressor tests derive from this fixture too. The framework builds a new fixture object for
// each test, so each gets its own TempDir and can reuse simple file names.
class SoundInput : public testing::Test {
 protected:
  // A skip raised here also skips the test body, so without sox even the tests that use nothing
  // but raw PCM do not run.
  void SetUp() override {
    g_errors.clear();
    if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
  }
  TempDir dir;
};

TEST_F(SoundInput, DownsampledMonoBytesAreMeansOfSoxMadeStereo) {
  const std::string wav = dir.File("tone.wav"), raw = dir.File("tone.raw");
  ASSERT_TRUE(Sox("-n -r 22050 -b 16 -c 2 " + wav + " synth 0.3 sine 440 sine 660"));
  ASSERT_TRUE(Sox(wav + " -t raw " + raw));  // sox's own decode of its file
  Bytes pcm = ReadAll(raw);
  // After the callback the arguments are header skip, raw type, track, end, start, channels, bits,
  // rate and file name. The end comes before the start. A zero for channels, bits or rate keeps
  // the source's own value; here the channels, bits and rate all change in one pass.
  SoundSource* s = SoundOpen(Record, 0, 0, 0, 0, 0, 1, 8, 11025, wav.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->InRate, 22050u);
  EXPECT_EQ(s->Rate, 11025u);
  Bytes got = ReadAllOf(s);
  // A stereo 16-bit frame is 4 bytes. 0.3 s at 22050 Hz is 6615 frames, an odd number, so 3308
  // output bytes are due.
  const size_t frames = pcm.size() / 4;
  // An odd last source frame makes one more output frame of its own.
  ASSERT_EQ(got.size(), (frames + 1) / 2);
  // The order of the roundings matters: each channel is averaged over two frames first, then the
  // two channels are averaged, and each division truncates toward zero. The last step does so as
  // well: -300 / 256 is -1 and gives byte 127, where an arithmetic shift would give 126. The loop
  // stops at the full pairs and leaves out the odd last frame.
  for (size_t k = 0; k < frames / 2; ++k) {
    int32_t l = (S16(pcm, 4 * k) + S16(pcm, 4 * k + 2)) / 2, r = (S16(pcm, 4 * k + 1) + S16(pcm, 4 * k + 3)) / 2;
    int32_t v = l != r ? (l + r) / 2 : l;
    ASSERT_EQ(got[k], uint8_t(v / 256 + 128)) << k;
  }
  SoundClose(s);
}

TEST_F(SoundInput, UpsamplingInterpolatesInFixedPoint) {
  const std::string raw = dir.File("up.raw");
  WriteBytes(raw, Samples16({1000, 2001, -3000, 4001, 5000}));
  // /Y 3 (16-bit mono) at 11025 Hz, read at 22050 Hz.
  SoundSource* s = SoundOpen(Record, 0, 2 + 8 * 11025, 0, 0, 0, 0, 0, 22050, raw.c_str());
  ASSERT_NE(s, nullptr);
  // Six bytes are three output samples, so the interpolation has to carry its state from one read
  // to the next.
  Bytes got = ReadAllOf(s, 6);
  std::vector<int16_t> values;
  for (size_t i = 0; i < got.size() / 2; ++i) values.push_back(S16(got, i));
  // There is no midpoint between the first two samples; halfway values start after the second.
  // Between 2001 and -3000 the sum is 2049024 - 2560512 = -511488, and / 1024 gives -499 by
  // truncation. Between -3000 and 4001 it is 512512 / 1024 = 500.
  const int32_t s1 = 2001, s2 = -3000, s3 = 4001;
  std::vector<int16_t> expected{1000, 2001, int16_t((s1 * 1024 + (s2 - s1) * 512) / 1024), -3000,
                                int16_t((s2 * 1024 + (s3 - s2) * 512) / 1024), 4001};
  // The first six values are compared and the tail after them is left open. The assertion also
  // keeps the iterator range below within bounds.
  ASSERT_GE(values.size(), expected.size());
  EXPECT_EQ(std::vector<int16_t>(values.begin(), values.begin() + 6), expected);
  SoundClose(s);
}

TEST_F(SoundInput, RangesCutExactly) {
  const std::string wav = dir.File("long.wav");
  ASSERT_TRUE(Sox("-n -r 8000 -b 8 -c 1 " + wav + " synth 4 sine 300"));
  // Times are in milliseconds, and 8-bit mono at 8000 Hz is 8 bytes per millisecond, so 1000 to
  // 3000 gives 16000 bytes. With the end before the start, the result is the 8000 bytes left from
  // 3000 ms to the end of the 4 s file. A start past the end still opens, but the first read
  // returns nothing.
  struct {
    int32_t start, end;
    size_t bytes;
  } cases[] = {{1000, 3000, 16000}, {3000, 1000, 8000}, {0, 500, 4000}, {5000, 0, 0}};
  for (auto c : cases) {
    SoundSource* s = SoundOpen(Record, 0, 0, 0, c.end, c.start, 0, 0, 0, wav.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ReadAllOf(s).size(), c.bytes) << c.start << "-" << c.end;
    SoundClose(s);
  }
  // The cut delivers the samples from one second in.
  SoundSource* whole = SoundOpen(Record, 0, 0, 0, 0, 0, 0, 0, 0, wav.c_str());
  SoundSource* cut = SoundOpen(Record, 0, 0, 0, 3000, 1000, 0, 0, 0, wav.c_str());
  Bytes all = ReadAllOf(whole), part = ReadAllOf(cut);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + 8000));
  SoundClose(whole);
  SoundClose(cut);
}

TEST_F(SoundInput, RawTypesWithHeaderSkipSurviveARewind) {
  const std::string raw = dir.File("x.pcm");
  // The filler stands for a header. If the skip were lost on opening or on rewinding, these 0xEE
  // bytes would come out as sound.
  Bytes data(44, 0xEE);
  Bytes pcm = Samples16({100, -100, 200, -200, 300, -300});
  data.insert(data.end(), pcm.begin(), pcm.end());
  WriteBytes(raw, data);
  // An array rather than a pointer to a literal, because GetSoundSwitches takes a writable line.
  char line[] = "/Y4 /D22050 /K44";
  uint32_t k, type, track, ch, bits, rate;
  int32_t e, s0;
  GetSoundSwitches(&k, &type, &track, &e, &s0, &ch, &bits, &rate, line);
  EXPECT_EQ(k, 44u);
  // The type word holds the /Y number less one in its low three bits and the /D rate above them:
  // /Y4 with 22050 Hz is 3 + 176400 = 176403.
  EXPECT_EQ(type, 3u + 8 * 22050);
  SoundSource* s = SoundOpen(Record, k, type, track, e, s0, ch, bits, rate, raw.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->InChannels, 2u);
  EXPECT_EQ(s->InBits, 16u);
  EXPECT_EQ(ReadAllOf(s), pcm);
  // Rewinding must go back to byte 44, just after the skipped header, and not to byte 0.
  SoundRewind(s);
  EXPECT_EQ(ReadAllOf(s), pcm);
  SoundClose(s);
  // /Y5 reads exactly like /Y1.
  auto typeOf = [](const char* sw) {
    std::string l = sw;
    uint32_t t = 0;
    // Outputs that the caller does not want may be null. The string copy provides the writable
    // line.
    GetSoundSwitches(nullptr, &t, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, l.data());
    return t;
  };
  // No skip is given here, so the 44 filler bytes are read as sound by both sources.
  SoundSource* y1 = SoundOpen(Record, 0, typeOf("/Y1"), 0, 0, 0, 0, 0, 0, raw.c_str());
  SoundSource* y5 = SoundOpen(Record, 0, typeOf("/Y5"), 0, 0, 0, 0, 0, 0, raw.c_str());
  EXPECT_EQ(ReadAllOf(y1), ReadAllOf(y5));
  SoundClose(y1);
  SoundClose(y5);
}

TEST_F(SoundInput, EncodingsOtherThan8And16BitPcmAreRefused) {
  // The first four are sample encodings that are not accepted. The last is ordinary 16-bit PCM and
  // is refused for its three channels.
  const char* encodings[] = {"-e floating-point -b 32", "-e signed-integer -b 24", "-e u-law -b 8",
                             "-e ima-adpcm -b 4", "-e signed-integer -b 16 -c 3"};
  for (const char* enc : encodings) {
    const std::string wav = dir.File("odd.wav");
    ASSERT_TRUE(Sox(std::string("-n -r 8000 ") + enc + " " + wav + " synth 0.1 sine 300")) << enc;
    // Cleared in each round, so the error found below belongs to this encoding and not to an
    // earlier one.
    g_errors.clear();
    EXPECT_EQ(SoundOpen(Record, 0, 0, 0, 0, 0, 0, 0, 0, wav.c_str()), nullptr) << enc;
    EXPECT_FALSE(g_errors.empty()) << enc;
  }
  // A raw type without a rate cannot be converted.
  const std::string raw = dir.File("norate.pcm");
  WriteBytes(raw, Bytes(100, 1));
  // Type 6 is below 8, so the rate part of the word is zero.
  EXPECT_EQ(SoundOpen(Record, 0, 6, 0, 0, 0, 0, 0, 0, raw.c_str()), nullptr);
}

TEST_F(SoundInput, TruncatedWavEndsWhereItsBytesEnd) {
  const std::string wav = dir.File("short.wav");
  ASSERT_TRUE(Sox("-n -r 8000 -b 16 -c 1 " + wav + " synth 1 sine 300"));
  Bytes whole = ReadAll(wav);
  // The cut is odd on purpose. 16044 bytes become 11043, which leaves 10999 after the 44-byte
  // header; the half sample at the end is dropped and 10998 bytes are read.
  whole.resize(whole.size() - 5001);  // header still says one second
  WriteBytes(wav, whole);
  SoundSource* s = SoundOpen(Record, 0, 0, 0, 0, 0, 0, 0, 0, wav.c_str());
  ASSERT_NE(s, nullptr);
  Bytes got = ReadAllOf(s);
  EXPECT_EQ(got.size(), (whole.size() - 44) / 2 * 2);
  SoundClose(s);
}

TEST_F(SoundInput, FlivoerTrackReadsBackItsSound) {
  // Five 100 ms frames and a compressed 16-bit stereo track with a second of lead.
  fvotest::SimpleMovie sm;
  sm.width = 16;
  sm.height = 16;
  sm.frameRateCode = 100;
  for (int i = 0; i < 5; ++i) sm.pictures.push_back(fvotest::Image(16, 16, uint8_t(i)));
  fvotest::MoviePlan plan = fvotest::BuildPlan(sm);
  // One second of 16-bit stereo at 22050 Hz is 88200 bytes, and a 100 ms frame is 8820. The whole
  // track is 88200 + 5 x 8820 = 132300 bytes.
  const uint32_t B = 88200, perFrame = 8820;
  Bytes pcm(B + 5 * perFrame);
  // The i * 7 part alone repeats every 256 bytes and would hide a shift by a multiple of that; the
  // slowly growing second term makes such a shift visible.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 7 + (i >> 9));
  plan.trackFormat[1] = 0xF0000000u | 22050;
  // The largest unpacked chunk is the first one, which carries the lead as well as its own frame.
  plan.trackChunkMax[1] = B + perFrame;
  size_t pos = 0;
  for (int i = 0; i < 5; ++i) {
    // The first frame gets 97020 bytes and the other four 8820 each, which uses up pcm exactly.
    // Index 1 is the track that callers open as track 2.
    uint32_t n = i ? perFrame : B + perFrame;
    plan.frames[size_t(i)].chunks.push_back({1, fvotest::PackSoundChunk(pcm.data() + pos, n, true, true)});
    pos += n;
  }
  fvotest::WrittenMovie w = fvotest::WriteMovie(plan);
  const std::string fvo = dir.File("movie.fvo");
  WriteBytes(fvo, w.bytes);
  // Track 0 means the first track with sound; the length is the movie's duration.
  SoundSource* s = SoundOpen(Record, 0, 0, 0, 0, 0, 0, 0, 0, dir.File("movie").c_str());
  ASSERT_NE(s, nullptr);
  // The source was opened as "movie", so the name it reports must include the extension that was
  // added.
  EXPECT_STREQ(s->Name, fvo.c_str());
  EXPECT_EQ(s->TrackMask, uint32_t(0x4000));
  Bytes got = ReadAllOf(s, 4096);
  // Sound starts at the first byte of the first chunk and stops after five frames, 5 x 8820 =
  // 44100 bytes. The extra second stored as lead does not lengthen it.
  EXPECT_EQ(got, Bytes(pcm.begin(), pcm.begin() + 44100));
  // From frame 2 (-2) for three frames' length.
  SoundSource* cut = SoundOpen(Record, 0, 0, 2, -4, -2, 0, 0, 0, fvo.c_str());
  ASSERT_NE(cut, nullptr);
  Bytes part = ReadAllOf(cut, 4096);
  EXPECT_EQ(part, Bytes(pcm.begin() + perFrame, pcm.begin() + 4 * perFrame));
  SoundClose(cut);
  SoundClose(s);
  g_errors.clear();
  EXPECT_EQ(SoundOpen(Record, 0, 0, 3, 0, 0, 0, 0, 0, fvo.c_str()), nullptr);
  EXPECT_EQ(g_errors, std::vector<std::string>{"No sound found in the specified Flivoer track."});
}

TEST_F(SoundInput, WaveListsJoinTheirMembers) {
  ASSERT_TRUE(Sox("-n -r 8000 -b 8 -c 1 " + dir.File("a.wav") + " synth 0.25 sine 300"));
  ASSERT_TRUE(Sox("-n -r 8000 -b 8 -c 1 " + dir.File("b.wav") + " synth 0.5 sine 500"));
  const std::string list = dir.File("sound.lst");
  // A line may carry its own range switches. Neither gone.wav nor other.lst is ever created, and
  // both must add nothing without making the list fail.
  WriteAll(list, "# two members and a missing one\n" + dir.File("a.wav") + "\n" + dir.File("gone.wav") + "\n" +
                     dir.File("b.wav") + " /s100 /e300\n" + dir.File("other.lst") + "\n");
  SoundSource* s = SoundOpen(Record, 0, 0, 0, 0, 0, 0, 0, 0, list.c_str());
  ASSERT_NE(s, nullptr);
  Bytes got = ReadAllOf(s);
  SoundSource* a = SoundOpen(Record, 0, 0, 0, 0, 0, 0, 0, 0, dir.File("a.wav").c_str());
  SoundSource* b = SoundOpen(Record, 0, 0, 0, 300, 100, 0, 0, 0, dir.File("b.wav").c_str());
  Bytes expected = ReadAllOf(a), tail = ReadAllOf(b);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(got, expected);
  // The first member gives 0.25 s x 8000 = 2000 bytes, and the 100 to 300 ms range of the second
  // gives 200 x 8 = 1600.
  EXPECT_EQ(expected.size(), 2000u + 1600u);
  // By now the source stands in its last member, so the rewind has to return to the first one.
  SoundRewind(s);
  EXPECT_EQ(ReadAllOf(s), expected);
  SoundClose(a);
  SoundClose(b);
  SoundClose(s);
  WriteAll(list, dir.File("gone.wav") + "\n");
  g_errors.clear();
  EXPECT_EQ(SoundOpen(Record, 0, 0, 0, 0, 0, 0, 0, 0, list.c_str()), nullptr);
  // Exactly one message is expected, so the missing member must not report an error of its own.
  EXPECT_EQ(g_errors, std::vector<std::string>{"No files in the wave list file."});
}

TEST_F(SoundInput, AviSoundStreamMatchesGStreamersDecode) {
  if (std::system("gst-launch-1.0 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "gst-launch-1.0 is not installed";
  const std::string avi = dir.File("clip.avi"), raw = dir.File("clip.pcm");
  // Ten buffers of 2205 stereo frames make one second of sound, 88200 bytes, beside ten video
  // frames of 100 ms each.
  ASSERT_EQ(std::system(("gst-launch-1.0 -q avimux name=mux ! filesink location=" + avi +
                         " videotestsrc num-buffers=10 ! video/x-raw,width=64,height=48,framerate=10/1 ! jpegenc ! mux. "
                         "audiotestsrc num-buffers=10 samplesperbuffer=2205 wave=sine freq=440 ! "
                         "audio/x-raw,format=S16LE,rate=22050,channels=2,layout=interleaved ! mux. >/dev/null 2>&1")
                            .c_str()),
            0);
  // The reference bytes come from a separate demuxer, so a mistake in the AVI reading cannot
  // appear on both sides of the comparison.
  ASSERT_EQ(std::system(("gst-launch-1.0 -q filesrc location=" + avi + " ! avidemux ! audio/x-raw ! filesink location=" +
                         raw + " >/dev/null 2>&1")
                            .c_str()),
            0);
  SoundSource* s = SoundOpen(Record, 0, 0, 0, 0, 0, 0, 0, 0, avi.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->InRate, 22050u);
  EXPECT_EQ(s->InChannels, 2u);
  Bytes got = ReadAllOf(s, 4096);
  EXPECT_EQ(got, ReadAll(raw));
  // Frame numbers count in the video's 100 ms period.
  SoundSource* cut = SoundOpen(Record, 0, 0, 0, -3, -2, 0, 0, 0, avi.c_str());
  ASSERT_NE(cut, nullptr);
  Bytes part = ReadAllOf(cut, 4096);
  EXPECT_EQ(part, Bytes(got.begin() + 8820, got.begin() + 8820 + 2 * 8820));
  SoundClose(cut);
  SoundClose(s);
}

// ---- the sound compressor

class SoundCompressor : public SoundInput {
 protected:
  // Packs frames of `request` bytes into a file; returns the chunk records.
  std::vector<Bytes> Pack(SoundPack* p, uint32_t request, int frames, const std::string& out) {
    std::vector<Bytes> records;
    for (int i = 0; i < frames; ++i) {
      EXPECT_TRUE(SoundPackFrame(request, p));
      if (p->LastRecord == 0) {
        records.emplace_back();
        continue;
      }
      records.push_back(Bytes(p->LastRecord));
    }
    return records;
  }
};

// Unpacks a file of consecutive chunk records (compressed) through the library.
std::vector<Bytes> UnpackRecords(const Bytes& file, bool compressed) {
  std::vector<Bytes> out;
  // One work buffer serves every chunk of the file. It comes from the aligned allocator and has to
  // go back through AlignedFree.
  uint8_t* work = static_cast<uint8_t*>(AlignedAllocQuiet(flivo::kSoundWorkSize));
  size_t pos = 0;
  while (pos + 4 <= file.size()) {
    // Each record starts with its total length, low byte first. The length counts this word itself
    // and is a multiple of 4.
    uint32_t len = GetLE32(&file[pos]);
    EXPECT_GE(len, 8u);
    EXPECT_EQ(len % 4, 0u);
    // The expectations above do not stop the function. This check does: a length of zero would
    // loop for ever, and one past the end would read outside the file.
    if (len < 8 || pos + len > file.size()) break;
    if (compressed) {
      // A compressed record has a second word with the unpacked size, so its coded data starts at
      // byte 8 and is len - 8 bytes long.
      uint32_t n = GetLE32(&file[pos + 4]);
      // The decoder gets a buffer four bytes longer than the sound, and the resize after the call
      // cuts it back to n.
      Bytes pcm(n + 4);
      flivo::DecodeSoundChunk(file.data() + pos + 8, len - 8, n, work, pcm.data(), pcm.data() + pcm.size(),
                              pcm.data());
      pcm.resize(n);
      out.push_back(pcm);
    } else {
      // A raw record has no second word: everything after the length is sound.
      out.push_back(Bytes(file.begin() + pos + 4, file.begin() + pos + len));
    }
    pos += len;
  }
  AlignedFree(work);
  return out;
}

TEST_F(SoundCompressor, LosslessChunksUnpackToTheConvertedSourceInEveryFormat) {
  const std::string wav = dir.File("music.wav");
  ASSERT_TRUE(Sox("-n -r 22050 -b 16 -c 2 " + wav + " synth 0.5 sine 440 sine 555 tremolo 3"));
  struct {
    uint32_t channels, bits;
  } formats[] = {{1, 8}, {2, 8}, {1, 16}, {2, 16}};
  for (auto f : formats) {
    SoundSource* ref = SoundOpen(Record, 0, 0, 0, 0, 0, f.channels, f.bits, 0, wav.c_str());
    ASSERT_NE(ref, nullptr);
    // The uncompressed reading of the same conversion is the reference, so a difference later on
    // comes from the packing or unpacking and not from the conversion.
    Bytes expected = ReadAllOf(ref);
    SoundClose(ref);
    const std::string out = dir.File("track.bin");
    BufFile file;
    ASSERT_TRUE(file.Create(out.c_str()));
    // Up to the rate the arguments follow SoundOpen. Then come the track length and the lead-in in
    // milliseconds, the repeat and loop flags, the lossy level, the output file and the source
    // name.
    SoundPack* p = SoundPackOpen(Record, 0, 0, 0, 0, 0, f.channels, f.bits, 0, 0, 0, false, false, 0, &file,
                                 wav.c_str());
    ASSERT_NE(p, nullptr);
    // A tenth of a second in the output format: 2205 bytes for 8-bit mono, 8820 for 16-bit stereo.
    const uint32_t perFrame = 22050 / 10 * f.channels * f.bits / 8;
    while (p->LengthLeft) ASSERT_TRUE(SoundPackFrame(perFrame, p));
    EXPECT_EQ(p->TotalUnpacked, expected.size());
    // The pack was given a pointer to the file, so it is closed first. The file is then closed
    // before it is read back.
    SoundPackClose(p);
    ASSERT_TRUE(file.Close());
    Bytes joined;
    for (auto& c : UnpackRecords(ReadAll(out), true)) joined.insert(joined.end(), c.begin(), c.end());
    EXPECT_EQ(joined, expected) << f.channels << "ch " << f.bits << "-bit";
  }
}

TEST_F(SoundCompressor, LossyLevelsStayWithinTheirThresholds) {
  const std::string wav = dir.File("noise.wav");
  ASSERT_TRUE(Sox("-n -r 11025 -b 16 -c 1 " + wav + " synth 0.3 pinknoise vol 0.5"));
  // Both tables are indexed by lossy level and give the largest allowed error per sample. Level 3,
  // for instance, allows 16 in 16-bit sound and 4 in 8-bit sound, while level 0 allows none.
  const uint32_t threshold16[10] = {0, 4, 8, 16, 64, 128, 256, 512, 1024, 2048};
  const uint32_t threshold8[10] = {0, 1, 2, 4, 6, 8, 12, 16, 24, 32};
  for (uint32_t bits : {8u, 16u}) {
    SoundSource* ref = SoundOpen(Record, 0, 0, 0, 0, 0, 0, bits, 0, wav.c_str());
    Bytes source = ReadAllOf(ref);
    SoundClose(ref);
    // Starts at the maximum so that the first level always passes the size comparison.
    size_t previous = SIZE_MAX;
    for (uint32_t level = 0; level <= 9; level += 3) {
      const std::string out = dir.File("lossy.bin");
      BufFile file;
      ASSERT_TRUE(file.Create(out.c_str()));
      SoundPack* p = SoundPackOpen(Record, 0, 0, 0, 0, 0, 0, bits, 0, 0, 0, false, false, level, &file, wav.c_str());
      ASSERT_NE(p, nullptr);
      while (p->LengthLeft) ASSERT_TRUE(SoundPackFrame(2000, p));
      // Copied out now because p is not to be used after SoundPackClose.
      const uint64_t written = p->TotalWritten;
      SoundPackClose(p);
      ASSERT_TRUE(file.Close());
      Bytes decoded;
      for (auto& c : UnpackRecords(ReadAll(out), true)) decoded.insert(decoded.end(), c.begin(), c.end());
      ASSERT_EQ(decoded.size(), source.size());
      const uint32_t limit = bits == 16 ? threshold16[level] : threshold8[level];
      // The index counts bytes and moves by one sample. Absolute values are compared, not steps
      // between samples, so errors that add up along the chunk would break the limit.
      for (size_t i = 0; i < source.size(); i += bits / 8) {
        int32_t a = bits == 16 ? S16(source, i / 2) : source[i], b = bits == 16 ? S16(decoded, i / 2) : decoded[i];
        ASSERT_LE(uint32_t(std::abs(a - b)), limit) << "level " << level << " sample " << i;
      }
      // A higher level may write the same amount but never more.
      EXPECT_LE(written, previous) << "level " << level << " is not smaller";
      previous = written;
    }
  }
}

TEST_F(SoundCompressor, LeadInRequestRoundingLoopAndRepeat) {
  const std::string raw = dir.File("one_second.pcm");
  Bytes second(22050 * 2);
  // Low bytes run from 1 to 199 and high bytes are 2, so the source contains no zero byte and
  // cannot be mistaken for the silence inserted below.
  for (size_t i = 0; i < second.size(); i += 2) second[i] = 1 + uint8_t(i % 200), second[i + 1] = 2;
  WriteBytes(raw, second);
  const uint32_t type16mono = 2 + 8 * 22050;
  const std::string out = dir.File("t.bin");
  {  // A 100 ms lead-in of 16-bit mono at 22050 Hz: 4410 zero bytes first.
    BufFile file;
    ASSERT_TRUE(file.Create(out.c_str()));
    SoundPack* p = SoundPackOpen(Record, 0, type16mono, 0, 0, 0, 0, 0, 0, 0, 100, false, false, 0, &file, raw.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->StoreRaw, 1u);  // raw input is stored raw
    // The request counts the lead-in too: 4410 bytes of silence leave room for 3590 bytes of the
    // source.
    ASSERT_TRUE(SoundPackFrame(8000, p));
    SoundPackClose(p);
    file.Close();
    auto recs = UnpackRecords(ReadAll(out), false);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(Bytes(recs[0].begin(), recs[0].begin() + 4410), Bytes(4410, 0));
    EXPECT_EQ(Bytes(recs[0].begin() + 4410, recs[0].end()), Bytes(second.begin(), second.begin() + 8000 - 4410));
  }
  {  // A request of 4411 bytes for 16-bit stereo takes 4408.
    BufFile file;
    ASSERT_TRUE(file.Create(out.c_str()));
    // Setting the low bit turns type code 2, 16-bit mono, into 3, 16-bit stereo. A stereo frame is
    // 4 bytes, so 4411 is rounded down to 1102 whole frames.
    SoundPack* p = SoundPackOpen(Record, 0, type16mono | 1, 0, 0, 0, 0, 0, 0, 0, 0, false, false, 0, &file, raw.c_str());
    ASSERT_TRUE(SoundPackFrame(4411, p));
    EXPECT_EQ(p->LastUnpacked, 4408u);
    SoundPackClose(p);
  }
  {  // Repeat: a 1 s source in a 1.5 s track, then the track again.
    BufFile file;
    ASSERT_TRUE(file.Create(out.c_str()));
    SoundPack* p = SoundPackOpen(Record, 0, 0, 0, 0, 0, 0, 0, 0, 1500, 0, true, false, 0, &file,
                                 (dir.File("one.wav")).c_str());
    EXPECT_EQ(p, nullptr);  // no such file
    ASSERT_TRUE(Sox("-t raw -r 22050 -e signed -b 16 -c 1 " + raw + " " + dir.File("one.wav")));
    // The failed open above must leave the output file usable, since the same one is passed again.
    p = SoundPackOpen(Record, 0, 0, 0, 0, 0, 0, 0, 0, 1500, 0, true, false, 0, &file, dir.File("one.wav").c_str());
    ASSERT_NE(p, nullptr);
    const uint32_t request = 22050 * 2 * 2;  // two seconds in one request
    ASSERT_TRUE(SoundPackFrame(request, p));
    SoundPackClose(p);
    file.Close();
    auto recs = UnpackRecords(ReadAll(out), true);
    ASSERT_EQ(recs.size(), 1u);
    const Bytes& r = recs[0];
    ASSERT_EQ(r.size(), request);
    // At 44100 bytes per second the 1.5 s track is 66150 bytes: one second of source, then 22050
    // bytes of silence. The 88200-byte request leaves 22050 more, which come from the start of the
    // source again.
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 44100), second);
    EXPECT_EQ(Bytes(r.begin() + 44100, r.begin() + 66150), Bytes(22050, 0));
    EXPECT_EQ(Bytes(r.begin() + 66150, r.end()), Bytes(second.begin(), second.begin() + (request - 66150)));
  }
  {  // Looping: a 1 s source fills a 2.5 s track from its start again.
    BufFile file;
    ASSERT_TRUE(file.Create(out.c_str()));
    SoundPack* p = SoundPackOpen(Record, 0, 0, 0, 0, 0, 0, 0, 0, 2500, 0, false, true, 0, &file, dir.File("one.wav").c_str());
    ASSERT_NE(p, nullptr);
    // Three seconds are requested, but without repeat the track ends at 2.5 s: 5 x 22050 = 110250
    // bytes, which is two full passes of the source and half of a third.
    ASSERT_TRUE(SoundPackFrame(22050 * 2 * 3, p));
    EXPECT_EQ(p->LastUnpacked, 22050u * 5);
    SoundPackClose(p);
    file.Close();
    auto recs = UnpackRecords(ReadAll(out), true);
    Bytes expect;
    for (int i = 0; i < 2; ++i) expect.insert(expect.end(), second.begin(), second.end());
    expect.insert(expect.end(), second.begin(), second.begin() + 22050);
    EXPECT_EQ(recs.at(0), expect);
  }
}

TEST_F(SoundCompressor, OneSampleChunkAndLossyStepRules) {
  const std::string raw = dir.File("steps.pcm");
  // 8-bit mono: 100, 103 (+3), 100 (-3).
  WriteBytes(raw, Bytes{100, 103, 100});
  const std::string out = dir.File("s.bin");
  BufFile file;
  ASSERT_TRUE(file.Create(out.c_str()));
  SoundPack* p = SoundPackOpen(Record, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false, 1, &file,
                               (dir.File("none.wav")).c_str());
  EXPECT_EQ(p, nullptr);
  // A WAV made by sox from the raw bytes (8-bit unsigned mono).
  ASSERT_TRUE(Sox("-t raw -r 8000 -e unsigned -b 8 -c 1 " + raw + " " + dir.File("steps.wav")));
  p = SoundPackOpen(Record, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false, 1, &file, dir.File("steps.wav").c_str());
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(SoundPackFrame(3, p));
  // A call after the end still succeeds. LastRecord of zero is what tells the caller that nothing
  // was written.
  ASSERT_TRUE(SoundPackFrame(3, p));  // nothing left: no record
  EXPECT_EQ(p->LastRecord, 0u);
  SoundPackClose(p);
  file.Close();
  auto recs = UnpackRecords(ReadAll(out), true);
  ASSERT_EQ(recs.size(), 1u);
  // The middle value is off by 1, the limit for level 1 in 8-bit sound. The last value is 100 and
  // not 99, so the step down is taken from the decoded 102 and the earlier error is not carried
  // along.
  EXPECT_EQ(recs[0], (Bytes{100, 102, 100}));  // +3 coded as +2, -3 exactly

  // A chunk of one sample frame: flags, two absent trees, start bytes.
  WriteBytes(dir.File("one.pcm"), Bytes{0x34, 0x12});
  ASSERT_TRUE(Sox("-t raw -r 8000 -e signed -b 16 -c 1 " + dir.File("one.pcm") + " " + dir.File("one.wav")));
  BufFile f2;
  ASSERT_TRUE(f2.Create(out.c_str()));
  // A single sample leaves no differences to code, so the start value is all the sound data in the
  // chunk.
  p = SoundPackOpen(Record, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false, 0, &f2, dir.File("one.wav").c_str());
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(SoundPackFrame(2, p));
  EXPECT_EQ(p->LastUnpacked, 2u);
  EXPECT_EQ(p->LastRecord, 12u);  // length word, unpacked length, 3 + 2 + 16 bits padded
  SoundPackClose(p);
  f2.Close();
  // The two length words fill the first 8 bytes. The combined bits are 0x68245, stored low byte
  // first and padded to four bytes.
  Bytes rec = ReadAll(out);
  // Flags 5, two 0 presence bits, then the start values high byte 0x12 and
  // low byte 0x34: the 21 bits 5 | 0x12 << 5 | 0x34 << 13, low bit first.
  EXPECT_EQ(Bytes(rec.begin() + 8, rec.end()), (Bytes{0x45, 0x82, 0x06, 0x00}));
}

}  // namespace
