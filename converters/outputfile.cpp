/*
 * Holds the name checks the tools make before writing, and the steps for an output written under a
 * temporary name. A caller gets its output name allowed, creates the temporary file, fills it, and
 * then either commits it to the final name or discards it. The temp buffer carries the state
 * between these steps and is emptied once the file has been committed or removed.
 */
#include "outputfile.h"

#include <cstdio>
#include <cstring>

#include "file/file.h"
#include "fileid/fileid.h"
#include "fsys/fsys.h"
#include "outfile/outfile.h"
#include "soundinput.h"

const char kSameFileText[] = "Output filename must be different than the input filename.";

int OutputTempCreate(const char* finalName, const char* prefix, char* temp, size_t size, const char* errorText) {
  char dir[kMaxPath];
  PlatformTempFolderFor(finalName, dir, sizeof dir);
  int error = 0;
  const int handle = CreateTempFile(prefix, dir, temp, size, &error);
  if (handle == kNoFile) ProgressReport(ProgressError, WriteErrorText(errorText, finalName, error).c_str());
  return handle;
}

bool OutputTempCommit(char* temp, const char* finalName, const char* errorText, bool replace) {
  if (CancelFlag) {  // cancelled before the rename: the old file stays
    OutputTempDiscard(temp);
    return false;
  }
  int error = 0;
  const bool ok = PlatformTempCommit(temp, finalName, &error, replace);
  // Cleared whether or not the rename worked, so a caller's later OutputTempDiscard no longer
  // holds the name of a committed file.
  temp[0] = 0;
  if (!ok) ProgressReport(ProgressError, WriteErrorText(errorText, finalName, error).c_str());
  else StatusOutputInPlace();
  return ok;
}

void OutputTempDiscard(char* temp) {
  PlatformTempRemove(temp);
  temp[0] = 0;
}

bool SameFile(const char* a, const char* b) { return a && b && a[0] && b[0] && PlatformSameFile(a, b); }

bool OutputAllowed(bool isAnInput, bool overwrite, const char* output, bool* replace) {
  *replace = overwrite || PlatformPathExists(output);
  // An output that is also an input is refused even when overwrite is set.
  if (isAnInput) StatusMessage(true, kSameFileText);
  else if (!OutputReplaceable(output)) return false;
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
  if (FindExtension(name) || PlatformIsDevice(name)) return true;  // /dev/null stays /dev/null
  const size_t n = std::strlen(name), e = std::strlen(ext);
  // The 1 is for the terminator: a 5-character name with .flc needs a size of at least 10.
  if (n + e + 1 > size) return false;
  std::memcpy(name + n, ext, e + 1);
  return true;
}

bool ExtensionIs(const char* name, const char* ext) {
  const char* dot = FindExtension(name);
  if (!dot) return false;
  // Both strings are compared through their terminators, so .FLC matches .flc but .fl does not.
  // Only the letters A to Z are folded.
  for (;; ++dot, ++ext) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(*dot) != lower(*ext)) return false;
    if (!*dot) return true;
  }
}
