// AVI files: a RIFF reader standing in for AVIFile. It opens the n-th video
// or sound stream of a file, tells the stream's facts, hands out video frames
// as packed device-independent bitmaps and reads stored chunk bytes and PCM
// sound by block.
//
// Layout read: RIFF "AVI " with LIST "hdrl" (one LIST "strl" per stream with
// "strh" and "strf"), LIST "movi" with the data chunks ("##db", "##dc",
// "##wb", also inside LIST "rec "; palette changes "##pc" of 8-bit streams
// apply from the next frame on), and "idx1"; without a usable index the
// "movi" list is scanned. A zero-size video chunk repeats the previous frame.
//
// Video decoders: uncompressed DIBs of 1, 4, 8, 16 (5-5-5), 24 and 32 bits,
// 8-bit grey ("Y800", "Y8  ", "GREY"), RLE8, RLE4 and Motion JPEG (through
// libjpeg-turbo; frames without Huffman tables get the standard ones). 1-
// and 4-bit pictures come out as 8-bit ones. Any other codec makes
// AviStreamGetFrameOpen fail.
//
// No size field of the file is trusted: chunk sizes are cut to their list
// and to the file, picture sizes are bounded, and short frame data leaves the
// rest of the frame as it was. In a file cut short, a video frame whose data
// runs past the end of the file is left out; the stream's facts tell how
// many positions the file said it had.
#pragma once
#include <cstdint>

constexpr uint32_t AviFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kAviVideo = AviFourCC('v', 'i', 'd', 's');
constexpr uint32_t kAviAudio = AviFourCC('a', 'u', 'd', 's');

// Pictures wider or higher than this, or with more pixels than the second
// limit, are refused.
constexpr uint32_t kAviMaxSide = 32768;
constexpr uint64_t kAviMaxPixels = uint64_t(1) << 28;

enum AviError : int {
  kAviOk = 0,
  kAviNoFile = -1,       // the file cannot be opened
  kAviNotAvi = -2,       // not a RIFF AVI file
  kAviNoStream = -3,     // no stream of that type and number
  kAviBadData = -4,      // a header that cannot be used
  kAviUnsupported = -5,  // a codec this reader does not decode
  kAviNoMemory = -6,
  kAviBadPosition = -7,  // a position outside the stream
};

struct AviStreamInfo {
  uint32_t type = 0;        // kAviVideo or kAviAudio
  uint32_t handler = 0;     // codec four-character code of the stream header
  uint32_t scale = 0;       // rate / scale = samples per second
  uint32_t rate = 0;
  uint32_t start = 0;       // first position
  uint32_t length = 0;      // positions: frames, or sound blocks, really present
  uint32_t claimed = 0;     // positions the stream header gives for a file cut short
                            // (above length then); else length
  uint32_t sampleSize = 0;  // bytes per sample; 0 when they vary (video)
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // frame rectangle
};

// Layout of the header at the front of a packed DIB from AviStreamGetFrame;
// the colour table (blue, green, red, reserved) follows biSize bytes, then the
// bottom-up pixel rows of ((biWidth x biBitCount + 31) / 32) x 4 bytes.
struct AviBitmapHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(AviBitmapHeader) == 40);

struct AviStream;

// Process-wide start and end of AVI use; the reader keeps no global state,
// so these only pair up with the callers' bookkeeping.
void AviFileInit();
void AviFileExit();

// Opens stream number `index` (0-based, counted among the streams of `type`)
// of the file. Null on failure, with the reason in *error when given.
AviStream* AviStreamOpen(const char* name, uint32_t type, uint32_t index, int* error = nullptr);
// Closes the stream and frees everything it holds (null is fine).
void AviStreamRelease(AviStream* stream);
// The stream's facts; the frame rectangle of a video stream is that of its
// pictures (the stream header's rectangle is not trusted).
bool AviStreamGetInfo(const AviStream* stream, AviStreamInfo* info);
uint32_t AviStreamStart(const AviStream* stream);
uint32_t AviStreamLength(const AviStream* stream);

// Prepares frame decoding of a video stream; false (kAviUnsupported or
// kAviBadData in *error) when its pictures cannot be decoded.
bool AviStreamGetFrameOpen(AviStream* stream, int* error = nullptr);
// The frame at `position` as a packed DIB (AviBitmapHeader, colour table,
// pixels), or null when it cannot be delivered. The memory belongs to the
// stream and stays valid until the next call or the release.
const uint8_t* AviStreamGetFrame(AviStream* stream, uint32_t position);
// Total bytes of the packed DIBs of this stream (0 before GetFrameOpen).
uint32_t AviStreamFrameSize(const AviStream* stream);

// Reads `samples` positions from `position`: for video the stored bytes of
// one frame chunk, for sound whole blocks. With a null buffer nothing is
// copied and *bytes tells what would be. Sound reads are cut to the buffer
// size (whole blocks) and to the stream's end. kAviOk, or kAviBadPosition /
// kAviBadData; *bytes and *samplesRead are set in every case when given.
int AviStreamRead(AviStream* stream, uint32_t position, uint32_t samples, void* buffer, uint32_t bufferSize,
                  uint32_t* bytes, uint32_t* samplesRead);
// The stream format ("strf"): a PCM sound format is given as its 16 bytes
// (tag, channels, rate, bytes per second, block align, bits). With a null
// format only *size is set; else at most *size bytes are copied and *size
// becomes the format's size. kAviOk or kAviBadPosition.
int AviStreamReadFormat(AviStream* stream, uint32_t position, void* format, uint32_t* size);
