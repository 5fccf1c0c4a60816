#include "outputfile.h"

#include <cstdio>
#include <cstring>

#include "clock/clock.h"
#include "file/file.h"
#include "fileid/fileid.h"
#include "fsys/fsys.h"
#include "soundinput.h"

const char kSameFileText[] = "Output filename must be different than the input filename.";

namespace {

constexpr int kTempAttempts = 4096;

}  // namespace

int OutputTempCreate(const char* finalName, const char* prefix, const char* suffix, char* temp, size_t size) {
  if (!size) return kNoFile;
  temp[0] = 0;
  char dir[kMaxPath];
  std::snprintf(dir, sizeof dir, "%s", finalName);
  char* slash = std::strrchr(dir, '/');
  if (slash) slash[1] = 0;
  else dir[0] = 0;
  uint32_t value = PlatformTimeMs();
  for (int attempt = 0; attempt < kTempAttempts; ++attempt, value += 0x1000 * 7919u) {
    char name[kMaxPath];
    if (!MakeTempName(value, prefix, dir, name, sizeof name)) return kNoFile;
    if (std::snprintf(temp, size, "%s%s", name, suffix) >= int(size)) {
      temp[0] = 0;
      return kNoFile;
    }
    int handle = kNoFile;
    switch (PlatformFileCreateExclusive(temp, &handle)) {
      case CreateResult::Created: return handle;
      case CreateResult::Exists: continue;
      case CreateResult::Failed: temp[0] = 0; return kNoFile;
    }
  }
  temp[0] = 0;
  return kNoFile;
}

bool OutputTempCommit(const char* temp, const char* finalName) {
  if (PlatformReplaceFile(temp, finalName)) return true;
  PlatformFileRemove(temp);
  return false;
}

void OutputTempDiscard(char* temp) {
  if (temp[0]) PlatformFileRemove(temp);
  temp[0] = 0;
}

bool SameFile(const char* a, const char* b) { return a && b && a[0] && b[0] && PlatformSameFile(a, b); }

bool OutputAllowed(bool isAnInput, bool overwrite, const char* output) {
  if (isAnInput) StatusMessage(true, kSameFileText);
  if (isAnInput || (!overwrite && !AskOverwrite(output))) {
    CancelFlag = true;
    return false;
  }
  return true;
}

bool SourceReadsFile(const SoundSource* source, const char* file) {
  for (; source; source = source->Member)
    if (SameFile(file, source->Name)) return true;
  return false;
}

bool TakeLastName(char* line, char* out, size_t size) {
  StripQuotes(line);
  const size_t n = std::strlen(line);
  if (n >= size) {
    out[0] = 0;
    return false;
  }
  std::memcpy(out, line, n + 1);
  return true;
}

bool DefaultExtension(char* name, size_t size, const char* ext) {
  if (FindExtension(name)) return true;
  const size_t n = std::strlen(name), e = std::strlen(ext);
  if (n + e + 1 > size) return false;
  std::memcpy(name + n, ext, e + 1);
  return true;
}

bool ExtensionIs(const char* name, const char* ext) {
  const char* dot = FindExtension(name);
  if (!dot) return false;
  for (;; ++dot, ++ext) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(*dot) != lower(*ext)) return false;
    if (!*dot) return true;
  }
}
