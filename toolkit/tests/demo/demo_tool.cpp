// A converting tool in miniature, built only for the tests: it follows the
// framework's start-up order, "converts" an input into an output through a
// temporary file, reports progress and closes with the report.
//
//   toolkit_demo_tool [/F<frames>] [/W<ms per frame>] [/I<frame>] [/T"text"] input output
//
// /I raises SIGINT when that frame is reached (the tests' stand-in for a user
// pressing Ctrl-C); /T is a text switch shown in the summary.
#include <csignal>
#include <cstdio>
#include <string>

#include "clock/clock.h"  // PlatformSleepMs
#include "file/file.h"
#include "framework.h"
#include "fsys/fsys.h"

int main(int argc, char** argv) {
  static char line[kMaxLine];
  if (!ToolStartUp(argc, argv, line, sizeof line)) return kExitSyntax;
  StatusOpen("Demo tool 1.0 for the framework tests", "DemoTool");
  FlivoBindAllocator(AlignedAlloc);

  int32_t frames = GetSwitchNumber(5, 'F', line);
  int32_t wait = GetSwitchNumber(0, 'W', line);
  int32_t interruptAt = GetSwitchNumber(-1, 'I', line);
  char note[32];
  GetSwitchString("", note, sizeof note, 'T', line);
  char input[kMaxPath], output[kMaxPath];
  char* const names[] = {input, output};
  const char* const roles[] = {"input", "output"};
  std::string problem = TakeToolNames(names, roles, 2, kMaxPath);
  if (!SwitchProblem(line).empty()) problem = SwitchProblem(line);
  if (frames < 0) problem = "Switch /F" + std::to_string(frames) + " is out of range.";
  if (CancelFlag) {  // an over-long switch text or name was refused
    StatusClose(false);
    return kExitSyntax;
  }
  if (ToolHelpAsked() || !problem.empty()) {
    const char* const texts[] = {"Usage: toolkit_demo_tool [/F<frames>] [/W<ms>] [/I<frame>] [/T\"text\"] input output"};
    const bool errors[] = {true};
    return ShowToolHelp(ToolHelpAsked() ? "" : problem, texts, errors, 1);
  }

  if (!PlatformPathExists(input) || PlatformPathIsDirectory(input)) {
    ProgressReport(ProgressError, ("Error: cannot open " + std::string(input)).c_str());
    StatusClose(false);
    return ToolExitCode(false);
  }
  if (!AskOverwrite(output)) {
    StatusText("Not overwritten.");
    StatusClose(false);
    return kExitFailure;
  }

  char dir[kMaxPath];
  std::snprintf(dir, sizeof dir, "%s", output);
  SplitPathParts(false, false, true, true, dir, sizeof dir);
  char temp[kMaxPath];
  int tempFile = CreateTempFile("fvo", dir, temp, sizeof temp);
  if (tempFile == kNoFile) {
    ProgressReport(ProgressError, "Error: cannot create a temporary file.");
    StatusClose(false);
    return ToolExitCode(false);
  }

  int32_t done = 0;
  for (int32_t i = 0; i < frames && !CancelFlag; ++i) {
    if (i == interruptAt) std::raise(SIGINT);
    std::string text = "Frame " + std::to_string(i + 1) + " of " + std::to_string(frames);
    if (ProgressReport(ProgressThrottled, text.c_str())) break;
    uint8_t* block = static_cast<uint8_t*>(AlignedAlloc(16));
    if (!block) break;
    for (int k = 0; k < 16; ++k) block[k] = static_cast<uint8_t>(i + k);
    bool written = PlatformFileWrite(tempFile, block, 16) == 16;
    AlignedFree(block);
    if (!written) {
      ProgressReport(ProgressError, "Error: cannot write the temporary file.");
      break;
    }
    ++done;
    if (wait > 0) PlatformSleepMs(static_cast<uint32_t>(wait));
  }

  bool ok = !CancelFlag;
  if (ok) {
    int out = PlatformFileCreate(output);
    std::string body = "frames " + std::to_string(done) + "\n";
    ok = out != kNoFile && PlatformFileWrite(out, body.data(), static_cast<uint32_t>(body.size())) == body.size();
    ok = PlatformFileClose(out) && ok;
    if (!ok) ProgressReport(ProgressError, ("Error: cannot write " + std::string(output)).c_str());
  }
  PlatformFileClose(tempFile);
  PlatformFileRemove(temp);

  if (ok) {
    std::string summary = "Converted " + std::to_string(done) + " frames" + (note[0] ? " (" + std::string(note) + ")" : "") + ".";
    StatusText(summary.c_str());
  } else if (StatusState().cancelAgreed) {
    StatusText(("Cancelled after " + std::to_string(done) + " frames.").c_str());
  }
  StatusClose(!CancelFlag && ok);
  return ToolExitCode(ok);
}
