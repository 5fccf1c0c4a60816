// Path, text, memory and temporary-name helpers of the tool framework.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "file/file.h"
#include "framework.h"
#include "fsys/fsys.h"
#include "outfile/outfile.h"

namespace {

// Code 0 is not blank, so the trimming loops stop at the terminator; nor are bytes from 0x80 up,
// which keeps UTF-8 text whole.
bool IsBlankCode(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 0x01 && u <= 0x20;
}

// Counts the terminator, so 4 characters need a size of 5; a text that does not fit leaves path as
// it was.
bool Store(char* path, size_t size, const std::string& text) {
  if (text.size() + 1 > size) return false;
  std::memcpy(path, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

// Sizes 0 and 0xFFFFFFFF give null without a message; only a failed allocation reports and sets
// CancelFlag.
void* AlignedAlloc(uint32_t size) {
  if (size == 0 || size == 0xFFFFFFFFu) return nullptr;
  void* block = AlignedAllocQuiet(size);
  if (!block) {
    // The run cannot go on: later steps stay silent instead of blaming the input.
    StatusMessage(true, "Error: ran out of memory!");
    CancelFlag = true;
  }
  return block;
}

std::string OpenFailureCause(const char* name, const char* notReadable) {
  char reason[128];
  if (PlatformFileOpenProblem(name, reason, sizeof reason)) return reason;
  return notReadable ? notReadable : "";
}

std::string OpenErrorText(const char* text, const char* name, const char* notReadable) {
  return std::string(text) + "\r\n" + name + ": " + OpenFailureCause(name, notReadable);
}

namespace {

bool RefuseOutput(const char* name, int problem) {
  StatusMessage(true, WriteErrorText(nullptr, name, problem).c_str());
  CancelFlag = true;
  return false;
}

}  // namespace

bool OutputReplaceable(const char* name) {
  const int problem = PlatformIsDevice(name) ? 0 : PlatformOutputProblem(name);  // a device takes the bytes
  return problem == 0 || RefuseOutput(name, problem);
}

// Refuses only folders: when the platform reports a problem, a name ending in / counts as one even
// if the code is not EISDIR. Other problems pass with true.
bool OutputNotAFolder(const char* name) {
  const int problem = PlatformOutputProblem(name);
  const bool folder = problem == EISDIR || (*name && name[std::strlen(name) - 1] == '/');
  return problem == 0 || !folder || RefuseOutput(name, problem);
}

bool AskOverwrite(const char* name) {
  // A device (/dev/null) takes the output's bytes: no file of the user's is lost.
  if (!name || !PlatformPathExists(name) || PlatformIsDevice(name)) return true;
  std::string question = std::string("File ") + name + " exists, overwrite?";
  return StatusAsk(true, question.c_str());
}

char* MakeTempName(uint32_t value, const char* prefix, const char* dir, char* out, size_t size) {
  return PlatformTempName(value, prefix, dir, "", out, size) ? out : nullptr;
}

int CreateTempFile(const char* prefix, const char* dir, char* out, size_t size, int* error) {
  return PlatformTempCreate(dir ? dir : "", prefix, "", out, size, error);
}

std::string WriteErrorText(const char* text, const char* name, int error) {
  std::string message = text ? text : "";
  if (!message.empty()) message += "\n";
  message += std::string("Cannot write ") + (name ? name : "");
  return error ? message + ": " + PlatformErrorText(error) : message + ".";  // no reason known
}

// Returns a pointer into path at the last dot, dot included. A slash met first ends the search, so
// a.b/c has no extension.
const char* FindExtension(const char* path) {
  if (!path) return nullptr;
  for (size_t i = std::strlen(path); i-- > 0;) {
    if (path[i] == '.') return path + i;
    if (path[i] == '/') return nullptr;
  }
  return nullptr;
}

// The cast selects the const overload; without it this function would call itself without end.
char* FindExtension(char* path) { return const_cast<char*>(FindExtension(static_cast<const char*>(path))); }

void TrimLeftBlanks(char* text) {
  if (!text) return;
  size_t i = 0;
  while (IsBlankCode(text[i])) ++i;
  if (i) std::memmove(text, text + i, std::strlen(text + i) + 1);
}

void TrimBlanks(char* text) {
  if (!text) return;
  TrimLeftBlanks(text);
  size_t n = std::strlen(text);
  while (n > 0 && IsBlankCode(text[n - 1])) text[--n] = 0;
}

// Works on the text alone, apart from the current directory, and resolves no links: in /home/u,
// ../x//y/./ becomes /home/x/y/. At the root .. has no effect. On failure path is left unchanged.
bool MakeFullPath(char* path, size_t size) {
  if (!path || !path[0]) return false;
  std::string text = path;
  if (text[0] != '/') {
    char cwd[kMaxPath];
    if (!PlatformGetCurrentDirectory(cwd, sizeof cwd)) return false;
    text = std::string(cwd) + "/" + text;
  }
  // Taken before the split, which drops empty parts and with them the final slash.
  bool trailing = text.back() == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('/', i);
    if (j == std::string::npos) j = text.size();
    std::string part = text.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string full;
  for (const auto& p : parts) full += "/" + p;
  if (full.empty()) full = "/";
  else if (trailing) full += "/";
  return Store(path, size, full);
}

bool AddBackslash(char* path, size_t size) {
  if (!path) return false;
  TrimBlanks(path);
  size_t n = std::strlen(path);
  if (n == 0 || path[n - 1] == '/') return true;
  // The slash and the terminator both need room: 4 characters take 6 bytes.
  if (n + 2 > size) return false;
  path[n] = '/';
  path[n + 1] = 0;
  return true;
}

// Tests a folder by entering it, so the working directory of the whole process changes for a
// moment, or for good with stay. On success path holds the full path without its final slash,
// except for the root.
bool IsDirectory(bool stay, char* path, size_t size) {
  if (!path) return false;
  char saved[kMaxPath];
  bool haveSaved = PlatformGetCurrentDirectory(saved, sizeof saved);
  if (!AddBackslash(path, size)) return false;
  std::string text = std::string(path) + "*";
  std::vector<char> work(text.begin(), text.end());
  work.resize(kMaxPath, 0);
  if (!MakeFullPath(work.data(), work.size())) return false;
  std::string full = work.data();
  // Drop "/*", but keep the root's own "/".
  full.resize(full == "/*" ? 1 : full.size() - 2);
  if (!Store(path, size, full)) return false;
  if (!PlatformSetCurrentDirectory(path)) return false;
  if (!stay && haveSaved) PlatformSetCurrentDirectory(saved);
  return true;
}

void SplitPathParts(bool keepExt, bool keepName, bool keepDir, bool keepDrive, char* path, size_t size) {
  (void)keepDrive;  // no drives: the drive part is always empty
  if (!path) return;
  TrimBlanks(path);
  if (!path[0]) return;
  if (!MakeFullPath(path, size)) return;
  // IsDirectory rewrites its argument, so it gets a copy.
  std::vector<char> probe(path, path + std::strlen(path) + 1);
  probe.resize(kMaxPath, 0);
  std::string text = path;
  bool directory = IsDirectory(false, probe.data(), probe.size());
  if (directory) {
    text = probe.data();
    if (text.back() != '/') text += '/';
  }
  size_t slash = text.rfind('/');
  std::string dir = text.substr(0, slash + 1);
  std::string rest = directory ? std::string() : text.substr(slash + 1);
  const char* ext = FindExtension(rest.c_str());
  size_t nameLen = ext ? static_cast<size_t>(ext - rest.c_str()) : rest.size();
  std::string out;
  if (keepDir) out += dir;
  if (keepName) out += rest.substr(0, nameLen);
  if (keepExt) out += rest.substr(nameLen);
  Store(path, size, out);
}

// A negative result becomes 0, which callers cannot tell from an empty file.
uint64_t FileSizeByName(const char* name) {
  int64_t size = PlatformPathFileSize(name);
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

// Returns the end of the text, so that a caller can append there. The 12 bytes just hold
// -2147483648 with its terminator.
char* IntToText(int32_t value, char* buf) {
  int n = std::snprintf(buf, 12, "%d", static_cast<int>(value));
  return buf + (n < 0 ? 0 : n);
}

// Shows at most two units and cuts off the rest: 3725000 ms gives 1 hour 2 minutes, the 5 seconds
// dropped. buf needs 48 bytes.
char* ElapsedText(uint32_t ms, char* buf) {
  auto plural = [](uint32_t v) { return v == 1 ? "" : "s"; };
  if (ms < 1000) {
    std::snprintf(buf, 48, "%u millisecond%s", ms, plural(ms));
  } else if (ms < 60000) {
    uint32_t s = ms / 1000;
    std::snprintf(buf, 48, "%u second%s", s, plural(s));
  } else if (ms < 3600000) {
    uint32_t m = ms / 60000, s = (ms % 60000) / 1000;
    std::snprintf(buf, 48, "%u minute%s %u second%s", m, plural(m), s, plural(s));
  } else {
    uint32_t h = ms / 3600000, m = (ms % 3600000) / 60000;
    std::snprintf(buf, 48, "%u hour%s %u minute%s", h, plural(h), m, plural(m));
  }
  return buf;
}
