/*
 * Converts one sound source into a WAV file or, when the output name has another extension, into
 * the bare sample data. SoundToolMain takes switches and names from the command line, opens the
 * source, then copies it block by block into a temporary file that is renamed over the output at
 * the end. Once the source is to be opened, success and failure alike leave through the label
 * finish, which releases whatever was acquired. CancelFlag, shared with the helpers, and the local
 * ok together decide the exit code.
 */
#include "soundtool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bytes/bytes.h"
#include "file/file.h"
#include "outputfile.h"
#include "soundhelp.h"
#include "soundinput.h"

namespace {

const char kSyntaxText[] =
    "SYNTAX:  WavTool  InputSoundFile OutputWavFile[.WAV]  [/Switches]\r\n"
    "  Switches:\r\n"
    "    /R# - Force the output data rate (11025, 22050, 44100, or other).\r\n"
    SOUND_SWITCH_HELP
    "    /O  - Automatically overwrites the output file.";

constexpr uint32_t kCopyBlock = 16384;
// Reads in a row that give nothing while the source is not at its end: the
// source has stopped delivering (a damaged file), not merely paused between
// list members.
constexpr int kMaxEmptyReads = 64;


const char kWriteText[] = "Error writing to the output file.";

// A write that failed: the output's name and the system's reason (errno of
// the failed call).
void WriteError(const char* output) {
  // Saved before the message is built, since calls made on the way may overwrite errno.
  const int error = errno;
  ProgressReport(ProgressError, WriteErrorText(kWriteText, output, error).c_str());
}

// Tests the typed name as well as the source, because a list's current member changes while it is
// read; the answer holds only until the next member.
bool ReadsOutput(const SoundSource* s, const char* typedInput, const char* output) {
  return SameFile(output, typedInput) || SourceReadsFile(s, output);
}

}  // namespace

// Both sizes derive from fileSize: 44 gives a RIFF size of 36 and a data size of 0. For 44100 Hz,
// 16 bits, 2 channels the byte rate is 176400 and the block size 4.
void MakeWavHeader(uint8_t* h, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t fileSize) {
  std::memcpy(h, "RIFF", 4);
  PutLE32(h + 4, fileSize - 8);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLE32(h + 16, 16);
  PutLE16(h + 20, 1);
  PutLE16(h + 22, channels);
  PutLE32(h + 24, rate);
  PutLE32(h + 28, rate * channels * bits / 8);
  PutLE16(h + 32, channels * bits / 8);
  PutLE16(h + 34, bits);
  std::memcpy(h + 36, "data", 4);
  PutLE32(h + 40, fileSize - kWavHeaderBytes);
}

int SoundToolMain(int argc, char** argv) {
  static char line[kMaxLine];
  if (!ToolStartUp(argc, argv, line, sizeof line)) return kExitSyntax;
  StatusOpen("WavTool 1.0 for Linux: sound conversion to WAV", "Sound Processor");
  FlivoBindAllocator(AlignedAlloc);

  const bool overwrite = GetSwitchFlag('O', line);
  uint32_t headerBytes = 0, rawType = 0, track = 0, channels = 0, bits = 0, rate = 0;
  int32_t end = 0, start = 0;
  GetSoundSwitches(&headerBytes, &rawType, &track, &end, &start, &channels, &bits, &rate, line);
  static char input[kMaxPath], output[kMaxPath];
  char* const names[] = {input, output};
  const char* const roles[] = {"input file name", "output file name"};
  std::string problem = TakeToolNames(names, roles, 2, kMaxPath);
  // A switch problem replaces a name problem, so only one is shown.
  if (!SwitchProblem(line).empty()) problem = SwitchProblem(line);
  if (CancelFlag && !ToolHelpAsked()) {
    StatusClose(false);
    return ToolExitCode(false);
  }
  if (ToolHelpAsked() || !problem.empty()) {
    const char* const texts[] = {kSyntaxText};
    const bool errors[] = {false};
    return ShowToolHelp(ToolHelpAsked() ? "" : problem, texts, errors, 1);
  }

  // Declared ahead of the first goto, which may not jump over an initialisation. Being static,
  // temp starts out empty, so finish can discard it even when no file was created.
  SoundSource* source = nullptr;
  static char temp[kMaxPath];
  int file = kNoFile;
  uint8_t* buffer = nullptr;
  bool ok = false, replace = false;
  if (!OutputNotAFolder(output)) goto finish;  // a folder's name gets no extension
  // Done before the same-file and overwrite checks, so that they test the name really written.
  if (!DefaultExtension(output, sizeof output, ".wav")) {
    ProgressReport(ProgressError, "Error: the output name is too long.");
    goto finish;
  }
  source = SoundOpen(ProgressReport, headerBytes, rawType, track, end, start, channels, bits, rate, input);
  if (!source) {
    CancelFlag = true;  // the sound input has reported why
    goto finish;
  }
  if (!OutputAllowed(ReadsOutput(source, input, output), overwrite, output, &replace)) goto finish;
  // Written under a temporary name, renamed over the output when complete.
  file = OutputTempCreate(output, "wav", temp, sizeof temp, "Error creating the output file.");
  if (file == kNoFile) goto finish;
  {
    const bool wav = ExtensionIs(output, ".wav");
    uint8_t header[kWavHeaderBytes];
    uint64_t size = 0;
    if (wav) {
      // Holds the place with a data size of 0; the true size is known only after the copy.
      MakeWavHeader(header, source->Rate, source->Bits, source->Channels, kWavHeaderBytes);
      if (PlatformFileWrite(file, header, kWavHeaderBytes) != kWavHeaderBytes) {
        WriteError(output);
        goto finish;
      }
      size = kWavHeaderBytes;
    }
    buffer = static_cast<uint8_t*>(AlignedAlloc(kCopyBlock + 2));
    if (!buffer) {
      CancelFlag = true;
      goto finish;
    }
    const SoundSource* member = source->Member;
    int emptyReads = 0;
    while (!source->AtEnd) {
      const uint32_t n = SoundRead(kCopyBlock, buffer, source);
      if (CancelFlag) goto finish;
      // A wave list has moved on: its new member may be the output itself, so it is tested before
      // this block is written.
      if (source->Member != member) {
        member = source->Member;
        if (ReadsOutput(source, input, output)) {
          StatusMessage(true, kSameFileText);
          CancelFlag = true;
          goto finish;
        }
      }
      if (n == 0) {
        // Only consecutive empty reads count: 63 followed by data start again from 0, the 64th in
        // a row ends the run.
        if (++emptyReads >= kMaxEmptyReads) {
          ProgressReport(ProgressError, "Error reading the sound file.");
          goto finish;
        }
        continue;
      }
      emptyReads = 0;
      if (PlatformFileWrite(file, buffer, n) != n) {
        WriteError(output);
        goto finish;
      }
      size += n;
    }
    if (wav) {
      // The header's size fields have 32 bits, and size already includes the 44 header bytes. Raw
      // output has no such limit.
      if (size > 0xFFFFFFFFu) {
        ProgressReport(ProgressError, "Error: the sound is too long for a WAV file.");
        goto finish;
      }
      MakeWavHeader(header, source->Rate, source->Bits, source->Channels, uint32_t(size));
      if (PlatformFileSeek(file, 0, SeekFrom::Begin) != 0 ||
          PlatformFileWrite(file, header, kWavHeaderBytes) != kWavHeaderBytes) {
        WriteError(output);
        goto finish;
      }
    }
    // Closed before the rename because a write error may surface only here. The handle is cleared
    // at once, so that finish does not close it again.
    const bool closed = PlatformFileClose(file);
    file = kNoFile;
    if (!closed) {
      WriteError(output);
      goto finish;
    }
    if (!OutputTempCommit(temp, output, kWriteText, replace)) goto finish;
    ok = true;
    const std::string text = "Created " + std::string(output) + " - " + std::to_string(size) + " bytes written.";
    StatusText(text.c_str());
  }

finish:
  // Reached with any subset of the resources acquired. ok turns true only after the commit, so
  // every earlier jump counts as a failure even if CancelFlag is clear.
  SoundClose(source);
  if (file != kNoFile) PlatformFileClose(file);
  OutputTempDiscard(temp);  // a failed or cancelled run leaves no output
  AlignedFree(buffer);
  StatusClose(!CancelFlag && ok);
  SoundAviExit();
  return ToolExitCode(ok && !CancelFlag);
}
