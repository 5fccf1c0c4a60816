// Output files of the converters: written under a temporary name in the
// output's directory and put in place by a rename only when the run
// succeeded, so that a failed or cancelled run never leaves a half-written
// file under the output name nor destroys the file it was to replace; and
// the same-file test by device and inode that keeps a tool from writing
// over one of its own inputs.
#pragma once
#include <cstddef>

#include "framework.h"

// Creates a new, empty file for the output finalName in its folder (for a
// device, in the system's temporary folder),
// exclusively and with mode 0600, named <prefix><five letters>.AAA
// (platform/outfile). The name goes to temp (size bytes). Returns a
// platform/file handle, or kNoFile with the error box errorText, followed by
// the output's name and the system's reason, shown and CancelFlag set.
int OutputTempCreate(const char* finalName, const char* prefix, char* temp, size_t size, const char* errorText);
// Puts temp in place as finalName (a replaced file keeps its mode; without
// replace nothing that is under the name by then is replaced); from then on
// the run has succeeded and can no longer be cancelled. False, temp removed
// and cleared, when the run was cancelled before, or, with the error box
// errorText, the name and the reason shown and CancelFlag set, when the
// rename fails.
bool OutputTempCommit(char* temp, const char* finalName, const char* errorText, bool replace);
// Removes the temporary file, if any; clears temp.
void OutputTempDiscard(char* temp);

// True when both names exist and are one file (device and inode).
bool SameFile(const char* a, const char* b);
// True when the sound source reads file: the source itself or its current
// wave-list member.
struct SoundSource;
bool SourceReadsFile(const SoundSource* source, const char* file);
// The rest of the command line as the last name: trimmed, one pair of
// quotes removed, copied into out. False when it does not fit.
bool TakeLastName(char* line, char* out, size_t size);
// Appends ext (".flc", ".wav", ".fvo") to name when it has no extension
// and names no device. False when there is no room.
bool DefaultExtension(char* name, size_t size, const char* ext);
// True when the name's extension is ext, ASCII letters compared without case.
bool ExtensionIs(const char* name, const char* ext);
// The checks before an output is written: refused when it is one of the
// inputs (the error box kSameFileText), when it is no file to replace
// (OutputReplaceable) or, unless overwrite, when the user
// declines to overwrite it. False, with CancelFlag set, when refused.
// *replace tells whether the output may replace a file when put in place:
// with overwrite, or when a file was there and the user agreed; a run that
// found nothing there must not replace what another run put there meanwhile.
bool OutputAllowed(bool isAnInput, bool overwrite, const char* output, bool* replace);
// The refusal shared by the three tools.
extern const char kSameFileText[];
