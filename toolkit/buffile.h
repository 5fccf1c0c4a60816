// Buffered file: the one file class of the tools.
//
// A file handle with an optional memory buffer that serves block reads and
// writes, single bytes, little-endian 16- and 32-bit values, an LSB-first bit
// writer (the bit order of every bit stream of a Flivoer file: bit k of a
// stream is bit k mod 8 of byte k / 8, values low bit first), positioning
// with a cheap "tell", and a text-line reader. The object switches between
// reading and writing by itself; pending bits are completed with zero bits
// before the file pointer moves.
//
// Write errors are sticky: once a write, flush, reposition or close of the
// file fails (a full disk, for instance), Failed() stays true until the next
// Open or Create, and Close, Flush and SetTime return false, so that a tool
// can never report a truncated file as written.
#pragma once
#include <cstdint>

#include "file/file.h"

class BufFile {
 public:
  static constexpr uint32_t kNameCapacity = 4096;  // stored name, terminator included: a whole path
  static constexpr uint32_t kTell = 0xFFFFFFFF;    // Seek argument that only tells

  // bufferSize < 0 allocates |bufferSize| bytes at once, > 0 on the first
  // read or write, 0 leaves the file unbuffered.
  explicit BufFile(int32_t bufferSize = 512);
  ~BufFile();
  BufFile(const BufFile&) = delete;
  BufFile& operator=(const BufFile&) = delete;

  // Opens an existing file for reading (ReadWrite also allows writing);
  // closes a previous file first. False when it cannot be opened or the
  // name is longer than 4095 characters; the object is then closed.
  // Without followLink a symbolic link as the name's last part is refused.
  bool Open(const char* name, FileAccess access = FileAccess::Read, bool followLink = true);
  // Creates or truncates a file for reading and writing; closes a previous
  // file first. False on failure (object closed). Without followLink a
  // symbolic link as the name's last part is refused.
  bool Create(const char* name, bool followLink = true);
  // Completes pending bits with zeros, writes the buffered bytes and closes.
  // False when this file had any write error (sticky) or the close failed;
  // a closed object gives the result of its last file.
  bool Close();
  bool IsOpen() const { return handle_ != kNoFile; }
  // True when a write, flush, reposition or close of this file failed.
  bool Failed() const { return failed_; }
  // The system's error number of the first failure (EFBIG past the 32-bit
  // positions); 0 while none failed.
  int Error() const { return error_; }

  // File size in bytes, at least the current position; 0 when closed.
  uint32_t Size();
  // The same without the 32-bit limit (files of 4 GiB and more).
  uint64_t FullSize();
  // Moves to an absolute position (kTell only tells) and gives the position
  // before the call; 0 when closed. In write mode a partly written byte is
  // padded with zero bits first (not when the target is the current
  // position).
  uint32_t Seek(uint32_t position);
  // True when closed or at or past the end. In read mode the end is where
  // the file gives no more bytes, also past the size it reports (a file of
  // /proc reports 0).
  bool AtEnd();
  // Completes a partly written byte with zero bits.
  void FlushBits();

  // Bytes delivered (fewer than count at the end of the file); 0 when closed.
  uint32_t ReadBytes(void* dest, uint32_t count);
  // As ReadBytes. Switching from writing to reading completes a partly
  // written byte, so reads always start on a byte boundary.
  uint32_t Read(void* dest, uint32_t count);
  // One byte; 0 at the end of the file (callers test AtEnd first).
  uint8_t ReadByte();

  // Bytes accepted, starting on a byte boundary only when no bits are pending
  // (use Write to continue a bit stream); 0 when closed.
  uint32_t WriteBytes(const void* src, uint32_t count);
  // Bytes accepted, continuing the bit stream when bits are pending.
  uint32_t Write(const void* src, uint32_t count);
  uint32_t PutByte(uint32_t value);
  uint32_t PutWord(uint32_t value);
  uint32_t PutLong(uint32_t value);
  // Appends the low bitCount bits of value (bitCount taken as
  // ((bitCount - 1) mod 32) + 1; 0 writes nothing).
  void PutBits(uint32_t value, uint32_t bitCount);

  // The stored name, copied into out (kNameCapacity bytes) when given;
  // null when closed.
  const char* Name(char* out = nullptr) const;
  // Reads one line into buffer (at most size - 1 characters, terminated),
  // without its trailing carriage returns and line feeds. A longer line comes
  // in pieces. Gives buffer (empty text when closed or at the end).
  char* ReadTextLine(char* buffer, uint32_t size);

  // Writes the pending bits and the buffered bytes without closing. False
  // when closed or when the file had any write error.
  bool Flush();
  // Drops what is buffered, makes the file end at position and moves there
  // (taking back a write that failed half way); a write error stays
  // recorded. False when closed or the file cannot be cut.
  bool CutAt(uint32_t position);
  // High 32 bits of the open file's last-write time as a Windows file time
  // (100 ns units since 1601); 0 when closed.
  uint32_t GetTime();
  // Flushes, then sets the file's access and write times to the Windows file
  // time whose high 32 bits are time and whose low 32 bits are 0. False when
  // closed, on a write error, or when the time cannot be set.
  bool SetTime(uint32_t time);

 private:
  enum Mode : uint8_t { kRead = 0, kWrite = 1 };

  bool BeginFile(const char* name);
  void Fail(int error);
  uint32_t Tell() const;
  bool EnsureBuffer();
  void ResetWriteRoom();
  void FlushWriteBuffer();
  void FlushAll();
  void SwitchToRead();
  void SwitchToWrite();
  uint64_t MeasuredSize();
  void WriteShifted(const uint8_t* src, uint32_t count);
  uint32_t WriteRaw(const void* src, uint32_t count);
  uint32_t ReadRaw(void* dest, uint32_t count);

  int handle_ = kNoFile;
  char name_[kNameCapacity] = {};
  uint8_t* buffer_ = nullptr;
  uint32_t allocated_ = 0;
  uint32_t fill_ = 0;
  uint32_t index_ = 0;
  uint32_t offset_ = 0;
  int64_t size_ = -1;  // measured file size; -1 while unknown
  uint8_t pendingCount_ = 0;
  uint32_t pending_ = 0;
  Mode mode_ = kRead;
  uint8_t allocFailures_ = 0;
  bool failed_ = false;
  int error_ = 0;
};
