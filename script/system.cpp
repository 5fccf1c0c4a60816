// System, environment and program commands (ENV..., EXECUTE, SYSTEM...).
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "clock/clock.h"
#include "commands.h"
#include "flivo.h"
#include "fsys/fsys.h"
#include "input.h"
#include "interp.h"
#include "params.h"
#include "screen_hooks.h"
#include "spawn/spawn.h"
#include "sysinfo/sysinfo.h"
#include "text.h"
#include "video/video.h"
#include "wildcard.h"

namespace script {

namespace {

// WinExec's answers when nothing was started.
enum ExecError : int32_t { kExecOther = 0, kExecNotFound = 2, kExecBadPath = 3, kExecDenied = 5, kExecBadFormat = 11 };

constexpr uint64_t kMemoryCap = 2147483647;
constexpr const char* kArgumentsDoNotFit = "  Arguments do not fit in command:\r\n    ";
constexpr int kMaxColourBits = 24;
constexpr size_t kDateTimeRoom = size_t(1) << 20;

int32_t ExecErrorOf(int error) {
  switch (error) {
    case ENOENT: return kExecNotFound;
    case ENOTDIR: return kExecBadPath;
    case EACCES:
    case EPERM: return kExecDenied;
    case ENOEXEC: return kExecBadFormat;
    default: return kExecOther;
  }
}

bool EndsWithExe(const std::string& name) {
  return name.size() > 4 && UpperAscii(name.substr(name.size() - 4)) == ".EXE";
}

// The file a program name names: with a '/' the name itself (its folder
// must exist), without one the script player's folder, then PATH. A missing
// "x.exe" is tried as "x". Empty, with the WinExec error, when not found.
std::string ProgramFile(const std::string& name, int32_t* error) {
  const std::vector<std::string> names = EndsWithExe(name) ? std::vector<std::string>{name, name.substr(0, name.size() - 4)}
                                                           : std::vector<std::string>{name};
  if (name.find('/') != std::string::npos) {
    const std::string folder = FolderOf(name);
    if (!PlatformPathIsDirectory(folder.c_str())) {
      *error = kExecBadPath;
      return {};
    }
    for (const auto& n : names)
      if (PlatformPathExists(n.c_str())) return n;
  } else {
    const std::string own = FolderOf(PlatformExecutablePath());
    for (const auto& n : names) {
      const std::string found = SpawnFindProgram(n, {own}, nullptr);
      if (!found.empty()) return found;
    }
  }
  *error = kExecNotFound;
  return {};
}

// result = the value, or the variable deleted for an empty one.
void ResultCommand(ScriptState& s, const std::string& value) {
  const std::string result = ReadVar(s);
  SetVar(s, result, value);
}

}  // namespace

void CmdEnvGet(ScriptState& s) {
  const std::string result = ReadVar(s);
  const std::string name = UpperAscii(ReadNonEmpty(s));
  const char* value = std::getenv(name.c_str());
  SetVar(s, result, value ? value : "");
}

void CmdEnvSet(ScriptState& s) {
  const std::string name = UpperAscii(ReadText(s));
  const std::string value = ReadText(s);
  if (!s.noFileEffects) PlatformSetEnvironment(name, value);
}

void CmdExecute(ScriptState& s) {
  const std::string result = ReadVar(s);
  const std::string line = ReadNonEmpty(s);
  HideCursor(s);
  std::vector<std::string> args;
  SpawnSplitCommandLine(line, &args);
  int32_t answer = kExecNotFound;
  if (!args.empty() && !s.noFileEffects) {
    args[0] = ProgramFile(ScriptPath(args[0]), &answer);
    if (!args[0].empty()) {
      int error = 0;
      const int pid = SpawnDetached(args, &error);
      answer = pid > 0 ? pid : ExecErrorOf(error);
    }
  }
  SetVarNumber(s, result, answer);
  ResetTextColours(s);
  ResetMouse(s);
}

void CmdSystemColors(ScriptState& s) {
  const int bits = std::clamp(PlatformVideoDisplay().bitsPerPixel, 0, kMaxColourBits);
  ResultCommand(s, std::to_string(1u << bits));
}

// The arguments are one value: longer than a value may be, or with no room
// left among the variables, they stop the script instead of reading as empty.
void CmdSystemCommandLine(ScriptState& s) {
  const std::string result = ReadVar(s);
  if (s.scriptArguments.size() > kTextLimit) CommandError(s, kArgumentsDoNotFit);
  SetVar(s, result, s.scriptArguments);
  if (GetVarValue(s, result) != s.scriptArguments) CommandError(s, kArgumentsDoNotFit);
}

void CmdSystemCurrentExe(ScriptState& s) { ResultCommand(s, PlatformExecutablePath()); }

void CmdSystemCurrentScript(ScriptState& s) { ResultCommand(s, FullPathOf(s.currentScriptName)); }

// A text longer than a value may be is cut, not lost: strftime gives
// nothing at all for a text that does not fit its buffer, so the buffer
// grows until the text fits (a format of at most 767 characters never
// needs kDateTimeRoom) and the text is cut afterwards.
void CmdSystemDateTime(ScriptState& s) {
  const std::string result = ReadVar(s);
  std::string format = ReadText(s);
  ReplaceChar(format, '^', '%');
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  std::string text;
  for (size_t room = kTextLimit + 1; local && room <= kDateTimeRoom; room *= 4) {
    text.resize(room);
    const size_t n = std::strftime(text.data(), room, format.c_str(), local);
    text.resize(n);
    if (n > 0) break;
  }
  if (text.size() > kTextLimit) text.resize(kTextLimit);
  SetVar(s, result, text);
}

void CmdSystemMemory(ScriptState& s) {
  ResultCommand(s, std::to_string(std::min(PlatformAvailableMemory(), kMemoryCap)));
}

void CmdSystemOsMajor(ScriptState& s) {
  int major, minor;
  PlatformKernelVersion(&major, &minor);
  ResultCommand(s, std::to_string(major));
}

void CmdSystemOsMinor(ScriptState& s) {
  int major, minor;
  PlatformKernelVersion(&major, &minor);
  ResultCommand(s, std::to_string(minor));
}

void CmdSystemPlatform(ScriptState& s) { ResultCommand(s, "Win32"); }

void CmdSystemTimer(ScriptState& s) { ResultCommand(s, std::to_string(static_cast<int32_t>(PlatformTimeMs()))); }

void CmdSystemUseDirectSound(ScriptState& s) {
  if (!s.noFileEffects) FlivoSoundUseDirectSound(nullptr);
}

}  // namespace script
