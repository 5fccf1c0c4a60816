// Buffered file: see buffile.h.
//
// Invariants kept by every member:
// - read mode: the file pointer is at offset_, the buffer holds the fill_
//   bytes just before it and index_ of them have been delivered; no bits are
//   ever pending (a bit write switches to write mode first);
// - write mode: the file pointer is at offset_, index_ bytes wait in the
//   buffer, fill_ is the room the buffer offers (never more than what keeps
//   every position within 32 bits), and pendingCount_ bits wait in pending_.
#include "buffile.h"

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint64_t kPositionLimit = 0xFFFFFFFFu;  // positions and sizes are 32-bit
// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeEpochOffset = 116444736000000000LL;

}  // namespace

BufFile::BufFile(int32_t bufferSize) {
  uint32_t size = bufferSize < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(bufferSize))
                                 : static_cast<uint32_t>(bufferSize);
  allocated_ = size;
  if (bufferSize < 0) EnsureBuffer();
}

BufFile::~BufFile() {
  Close();
  delete[] buffer_;
}

bool BufFile::EnsureBuffer() {
  if (buffer_) return true;
  if (allocated_ == 0) return false;
  buffer_ = new (std::nothrow) uint8_t[allocated_];
  if (!buffer_) {
    // The first failure leaves the next read or write another try; the second
    // makes the file unbuffered.
    if (++allocFailures_ >= 2) allocated_ = 0;
    return false;
  }
  if (mode_ == kWrite && index_ == 0) ResetWriteRoom();
  return true;
}

void BufFile::ResetWriteRoom() {
  fill_ = buffer_ ? static_cast<uint32_t>(std::min<uint64_t>(allocated_, kPositionLimit - offset_)) : 0;
}

uint32_t BufFile::Tell() const {
  return mode_ == kWrite ? offset_ + index_ : offset_ - fill_ + index_;
}

void BufFile::Fail(int error) {
  if (!failed_) error_ = error ? error : EIO;  // a write that took nothing without a reason
  failed_ = true;
}

uint64_t BufFile::MeasuredSize() {
  if (size_ < 0) {
    int64_t measured = PlatformFileSize(handle_);
    size_ = measured < 0 ? 0 : measured;
  }
  return std::min<uint64_t>(static_cast<uint64_t>(size_), kPositionLimit);
}

uint32_t BufFile::WriteRaw(const void* src, uint32_t count) {
  if (count == 0) return 0;
  if (offset_ + static_cast<uint64_t>(count) > kPositionLimit) {
    Fail(EFBIG);  // the file would outgrow 32-bit positions
    return 0;
  }
  errno = 0;
  uint32_t written = PlatformFileWrite(handle_, src, count);
  if (written != count) Fail(errno);
  offset_ += written;
  if (size_ >= 0 && offset_ > size_) size_ = offset_;
  return written;
}

uint32_t BufFile::ReadRaw(void* dest, uint32_t count) {
  count = static_cast<uint32_t>(std::min<uint64_t>(count, kPositionLimit - offset_));
  if (count == 0) return 0;
  uint32_t got = PlatformFileRead(handle_, dest, count);
  offset_ += got;
  return got;
}

void BufFile::FlushWriteBuffer() {
  if (index_ > 0) {
    uint32_t waiting = index_;
    index_ = 0;
    WriteRaw(buffer_, waiting);  // a short write marks the file failed
  }
  ResetWriteRoom();
}

void BufFile::FlushAll() {
  if (pendingCount_ > 0) {
    uint8_t last = static_cast<uint8_t>(pending_);
    pendingCount_ = 0;
    pending_ = 0;
    WriteBytes(&last, 1);
  }
  FlushWriteBuffer();
}

void BufFile::SwitchToRead() {
  uint32_t position = Tell();
  FlushAll();
  mode_ = kRead;
  fill_ = index_ = 0;
  if (offset_ != position) {
    if (PlatformFileSeek(handle_, position, SeekFrom::Begin) < 0) Fail(errno);
    offset_ = position;
  }
}

void BufFile::SwitchToWrite() {
  uint32_t position = Tell();
  mode_ = kWrite;
  index_ = 0;
  pendingCount_ = 0;
  pending_ = 0;
  if (offset_ != position) {
    if (PlatformFileSeek(handle_, position, SeekFrom::Begin) < 0) Fail(errno);
    offset_ = position;
  }
  ResetWriteRoom();
}

bool BufFile::BeginFile(const char* name) {
  Close();
  failed_ = false;
  error_ = 0;
  size_ = -1;
  name_[0] = '\0';
  if (!name || std::strlen(name) >= kNameCapacity) return false;
  std::memcpy(name_, name, std::strlen(name) + 1);
  return true;
}

bool BufFile::Open(const char* name, FileAccess access, bool followLink) {
  if (!BeginFile(name)) return false;
  handle_ = PlatformFileOpen(name, access, followLink);
  return handle_ != kNoFile;
}

bool BufFile::Create(const char* name, bool followLink) {
  if (!BeginFile(name)) return false;
  handle_ = PlatformFileCreate(name, followLink);
  if (handle_ == kNoFile) return false;
  SwitchToWrite();
  return true;
}

bool BufFile::Close() {
  if (handle_ == kNoFile) return !failed_;
  if (mode_ == kWrite) FlushAll();
  if (!PlatformFileClose(handle_)) Fail(errno);
  handle_ = kNoFile;
  mode_ = kRead;
  fill_ = index_ = 0;
  offset_ = 0;
  pendingCount_ = 0;
  pending_ = 0;
  return !failed_;
}

uint32_t BufFile::Size() { return static_cast<uint32_t>(FullSize()); }

uint64_t BufFile::FullSize() {
  if (handle_ == kNoFile) return 0;
  return std::max<uint64_t>(MeasuredSize(), Tell());
}

uint32_t BufFile::Seek(uint32_t position) {
  if (handle_ == kNoFile) return 0;
  uint32_t current = Tell();
  if (position == kTell || position == current) return current;
  if (mode_ == kWrite) {
    FlushAll();
  } else {
    if (index_ < fill_ && position >= offset_ - fill_ && position < offset_) {
      index_ = fill_ - (offset_ - position);
      return current;
    }
    fill_ = index_ = 0;
  }
  if (PlatformFileSeek(handle_, position, SeekFrom::Begin) < 0 && mode_ == kWrite) Fail(errno);
  offset_ = position;
  pendingCount_ = 0;
  pending_ = 0;
  if (mode_ == kWrite) ResetWriteRoom();
  return current;
}

bool BufFile::AtEnd() {
  if (handle_ == kNoFile) return true;
  if (Tell() < MeasuredSize()) return false;
  // The measured size is no proof of the end: files of /proc and /sys say
  // they are empty and still give text, and a file may have grown. A file
  // being read is asked for more; what comes is kept in the buffer.
  if (mode_ != kRead || !EnsureBuffer()) return true;
  if (index_ < fill_) return false;
  fill_ = ReadRaw(buffer_, allocated_);
  index_ = 0;
  size_ = std::max<int64_t>(size_, offset_);
  return fill_ == 0;
}

void BufFile::FlushBits() {
  if (handle_ != kNoFile && mode_ == kWrite && pendingCount_ > 0) PutBits(0, 8 - pendingCount_);
  pendingCount_ = 0;
  pending_ = 0;
}

uint32_t BufFile::ReadBytes(void* dest, uint32_t count) {
  if (count == 0 || handle_ == kNoFile) return 0;
  if (mode_ == kWrite) SwitchToRead();
  EnsureBuffer();
  auto* out = static_cast<uint8_t*>(dest);
  uint32_t done = std::min(fill_ - index_, count);
  if (done > 0) {
    std::memcpy(out, buffer_ + index_, done);
    index_ += done;
  }
  while (done < count) {
    uint32_t wanted = count - done;
    if (buffer_ && wanted < allocated_) {
      uint32_t got = ReadRaw(buffer_, allocated_);
      fill_ = got;
      index_ = 0;
      if (got == 0) break;
      uint32_t take = std::min(got, wanted);
      std::memcpy(out + done, buffer_, take);
      index_ = take;
      done += take;
    } else {
      fill_ = index_ = 0;
      done += ReadRaw(out + done, wanted);
      break;
    }
  }
  // A short read marks the end: a file that shrank since its size was
  // measured must not keep AtEnd false forever.
  if (done < count) size_ = Tell();
  return done;
}

uint32_t BufFile::Read(void* dest, uint32_t count) { return ReadBytes(dest, count); }

uint8_t BufFile::ReadByte() {
  if (buffer_ && mode_ == kRead && index_ < fill_) return buffer_[index_++];
  uint8_t value = 0;
  ReadBytes(&value, 1);
  return value;
}

uint32_t BufFile::WriteBytes(const void* src, uint32_t count) {
  if (count == 0 || handle_ == kNoFile) return 0;
  EnsureBuffer();
  if (mode_ == kRead) SwitchToWrite();
  const auto* in = static_cast<const uint8_t*>(src);
  uint32_t accepted = 0;
  for (;;) {
    uint32_t room = fill_ - index_;
    if (room > 0 && !(index_ == 0 && count > fill_)) {
      uint32_t take = std::min(room, count);
      std::memcpy(buffer_ + index_, in, take);
      index_ += take;
      in += take;
      count -= take;
      accepted += take;
    }
    if (count == 0) break;
    FlushWriteBuffer();
    if (count < fill_) continue;
    accepted += WriteRaw(in, count);
    break;
  }
  return accepted;
}

void BufFile::WriteShifted(const uint8_t* src, uint32_t count) {
  uint8_t staged[256];
  const unsigned shift = pendingCount_;  // 1..7
  while (count > 0) {
    uint32_t chunk = std::min<uint32_t>(count, sizeof staged);
    uint32_t i = 0;
    // Eight bytes at a time as one little-endian word: the bytes move up by
    // the pending bits, whose place the word's top bits take next.
    for (; i + 8 <= chunk; i += 8) {
      uint64_t word;
      std::memcpy(&word, src + i, 8);
      const uint64_t shifted = (word << shift) | pending_;
      std::memcpy(staged + i, &shifted, 8);
      pending_ = static_cast<uint32_t>(word >> (64 - shift));
    }
    for (; i < chunk; ++i) {
      uint32_t combined = pending_ | (static_cast<uint32_t>(src[i]) << shift);
      staged[i] = static_cast<uint8_t>(combined);
      pending_ = src[i] >> (8 - shift);
    }
    WriteBytes(staged, chunk);
    src += chunk;
    count -= chunk;
  }
}

uint32_t BufFile::Write(const void* src, uint32_t count) {
  if (count == 0 || handle_ == kNoFile) return 0;
  if (pendingCount_ == 0) return WriteBytes(src, count);
  WriteShifted(static_cast<const uint8_t*>(src), count);
  return count;
}

uint32_t BufFile::PutByte(uint32_t value) {
  if (buffer_ && mode_ == kWrite && pendingCount_ == 0 && index_ < fill_) {
    buffer_[index_++] = static_cast<uint8_t>(value);
  } else {
    uint8_t b = static_cast<uint8_t>(value);
    Write(&b, 1);
  }
  return value;
}

uint32_t BufFile::PutWord(uint32_t value) {
  if (buffer_ && mode_ == kWrite && pendingCount_ == 0 && fill_ - index_ >= 2) {
    buffer_[index_] = static_cast<uint8_t>(value);
    buffer_[index_ + 1] = static_cast<uint8_t>(value >> 8);
    index_ += 2;
  } else {
    uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    Write(b, 2);
  }
  return value;
}

uint32_t BufFile::PutLong(uint32_t value) {
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  if (buffer_ && mode_ == kWrite && pendingCount_ == 0 && fill_ - index_ >= 4) {
    std::memcpy(buffer_ + index_, b, 4);
    index_ += 4;
  } else {
    Write(b, 4);
  }
  return value;
}

void BufFile::PutBits(uint32_t value, uint32_t bitCount) {
  if (bitCount == 0 || handle_ == kNoFile) return;
  bitCount = ((bitCount - 1) & 31) + 1;
  if (mode_ == kRead) {
    EnsureBuffer();
    SwitchToWrite();
  }
  // The bits go above the pending ones (fewer than 8); whole bytes go out,
  // straight into the buffer while it has room.
  uint64_t acc = pending_ | (value & (uint64_t{0xFFFFFFFF} >> (32 - bitCount))) << pendingCount_;
  uint32_t count = pendingCount_ + bitCount;
  for (; count >= 8; count -= 8, acc >>= 8) {
    const uint8_t byte = static_cast<uint8_t>(acc);
    if (buffer_ && index_ < fill_)
      buffer_[index_++] = byte;
    else
      WriteBytes(&byte, 1);
  }
  pending_ = static_cast<uint32_t>(acc);
  pendingCount_ = static_cast<uint8_t>(count);
}

const char* BufFile::Name(char* out) const {
  if (handle_ == kNoFile) return nullptr;
  if (!out) return name_;
  std::memcpy(out, name_, std::strlen(name_) + 1);
  return out;
}

char* BufFile::ReadTextLine(char* buffer, uint32_t size) {
  if (!buffer || size == 0) return buffer;
  uint32_t stored = 0;
  while (stored + 1 < size && !AtEnd()) {
    uint8_t c;
    if (buffer_ && mode_ == kRead && index_ < fill_) {
      c = buffer_[index_++];
    } else if (ReadBytes(&c, 1) != 1) {
      break;
    }
    buffer[stored++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  while (stored > 0 && (buffer[stored - 1] == '\n' || buffer[stored - 1] == '\r')) --stored;
  buffer[stored] = '\0';
  return buffer;
}

bool BufFile::Flush() {
  if (handle_ == kNoFile) return false;
  if (mode_ == kWrite) FlushAll();
  return !failed_;
}

bool BufFile::CutAt(uint32_t position) {
  if (handle_ == kNoFile) return false;
  fill_ = index_ = 0;
  pendingCount_ = 0;
  pending_ = 0;
  const bool cut = PlatformFileSetSize(handle_, position) && PlatformFileSeek(handle_, position, SeekFrom::Begin) >= 0;
  offset_ = position;
  size_ = -1;
  if (mode_ == kWrite) ResetWriteRoom();
  return cut;
}

uint32_t BufFile::GetTime() {
  int64_t ns;
  if (handle_ == kNoFile || !PlatformFileGetWriteTime(handle_, &ns)) return 0;
  int64_t ticks = ns / 100 - (ns % 100 < 0 ? 1 : 0) + kFileTimeEpochOffset;
  return ticks < 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32);
}

bool BufFile::SetTime(uint32_t time) {
  if (!Flush()) return false;
  __int128 ticks = (static_cast<__int128>(time) << 32) - kFileTimeEpochOffset;
  __int128 ns = ticks * 100;
  if (ns > INT64_MAX || ns < INT64_MIN) return false;
  return PlatformFileSetTimes(handle_, static_cast<int64_t>(ns));
}
