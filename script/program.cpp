// The script player program: arguments, the front-end greeting and report,
// the top-level run and the clean-up.
#include <vector>

#include "audio/audio.h"
#include "clock/clock.h"
#include "files.h"
#include "flivobuf.h"
#include "framework.h"
#include "input.h"
#include "interp.h"
#include "outfile/outfile.h"
#include "screen.h"
#include "script.h"
#include "videowin.h"

namespace script {

namespace {

struct CommandLine {
  uint32_t notifyWindow = 0;
  bool syntax = false;  // a switch other than "/#"
  std::vector<std::string> names;
};

// Takes "/#N" and a bare "/#" out of a switch token; anything else left is
// a syntax error.
bool ReadSwitches(const std::string& token, uint32_t* notifyWindow) {
  std::vector<char> line(token.begin(), token.end());
  line.push_back('\0');
  const uint32_t window = static_cast<uint32_t>(GetSwitchNumber(0, '#', line.data()));
  if (window != 0 && *notifyWindow == 0) *notifyWindow = window;
  GetSwitchFlag('#', line.data());
  TrimBlanks(line.data());
  return line[0] == '\0';
}

// Switches or the help by the tools' shared command-line rule; the help
// asked for shows the syntax box.
bool ArgumentIsSwitches(const std::string& argument) {
  return ClassifyArgument(argument.c_str()) != ArgumentKind::Name;
}

CommandLine ReadCommandLine(int argc, char** argv) {
  CommandLine c;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // The front end's "/#" may stand anywhere (the workbench puts it last);
    // any other switch, also among the script's arguments, is a syntax error.
    if (!ArgumentIsSwitches(argument)) c.names.push_back(argument);
    else if (!ReadSwitches(argument, &c.notifyWindow)) c.syntax = true;
  }
  return c;
}

// The arguments after the script name as one line; an argument holding a
// blank is put in double quotes.
std::string JoinScriptArguments(const std::vector<std::string>& names) {
  std::string line;
  for (size_t i = 1; i < names.size(); ++i) {
    if (i > 1) line += ' ';
    const bool quote = names[i].find_first_of(" \t") != std::string::npos && names[i].find('"') == std::string::npos;
    line += quote ? "\"" + names[i] + "\"" : names[i];
  }
  return line;
}

void SyntaxBox() {
  const std::string caption = std::string(kToolTitle) + " V" + kVersion + " - " + kNotice;
  VideoMessageBox(false, nullptr, nullptr, kSyntaxText, caption.c_str());
}

void CleanUp(ScriptState& s) {
  ClosePrintFile(s);
  CloseAllScriptFiles(s);
  CloseScreen(s);
  FreeAllBitmaps(s);
}

// Runs the top-level script; the exit status.
int RunTopLevel(ScriptState& s, const CommandLine& c) {
  if (c.syntax) {
    SyntaxBox();
    return kExitSyntax;
  }
  s.scriptArguments = JoinScriptArguments(c.names);
  try {
    if (!c.names.empty()) {
      if (!RunScript(s, c.names[0], "")) {
        const std::string name = ScriptFileName(c.names[0]);
        ScriptError(s, msg::kErrorOpening, name.c_str(), "\r\n");
      }
    } else if (!RunScript(s, "autoexec.fs", "")) {
      CleanUp(s);
      SyntaxBox();
      return kExitSyntax;
    }
  } catch (const ScriptAbort&) {
    CleanUp(s);
    return kExitError;
  }
  CleanUp(s);
  return kExitRan;
}

}  // namespace

int ScriptToolMain(int argc, char** argv) {
  PlatformSignalsSetUp(true);  // FILECOPY's temporary files go however the program ends
  if (PlatformTestClockFromEnvironment()) {
    FakeAudioConfig silent;
    silent.keepBytes = 0;  // nobody reads what a program's device played
    AudioUseFakeDevices(true, silent);
  }
  VideoWindowState& video = VideoState();
  video.toolTitle = kToolTitle;
  const CommandLine c = ReadCommandLine(argc, argv);
  video.notifyWindow = VideoFrontEndHello(c.notifyWindow);
  VideoWindowPump();

  ScriptState s;
  s.seed = PlatformTimeMs();
  MouseStart(s);
  const int status = RunTopLevel(s, c);
  FlivoSetSystemRes(0);

  if (video.notifyWindow != 0) {
    const std::string report = std::string(kToolTitle) + " - V" + kVersion + "  " + kNotice;
    SendCopyData(video.notifyWindow, 0, StatusReportId, static_cast<uint32_t>(report.size() + 1), report.c_str());
  }
  return status;
}

}  // namespace script
