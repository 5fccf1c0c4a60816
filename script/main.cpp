// flivoscw: the script player (see script.h).
#include <string>

#include "framework.h"
#include "script.h"
#include "videowin.h"

namespace {

// True when an argument asks for the help ("-h", "--help", "/?").
bool HelpAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (ClassifyArgument(argv[i]) == ArgumentKind::Help) return true;
  return false;
}

// True when a switch argument names the workbench's window ("/#N").
bool FromFrontEnd(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (ClassifyArgument(argv[i]) != ArgumentKind::Switches) continue;
    std::string line = argv[i];
    if (GetSwitchNumber(0, '#', line.data()) != 0) return true;
  }
  return false;
}

}  // namespace

// The help asked for is no syntax error: exit 0. From a shell it is the
// syntax text on stderr, as the other tools give their help; from the
// workbench the run shows the syntax box and reports as always.
int main(int argc, char** argv) {
  if (!HelpAsked(argc, argv)) return script::ScriptToolMain(argc, argv);
  if (FromFrontEnd(argc, argv)) {
    script::ScriptToolMain(argc, argv);
    return script::kExitRan;
  }
  const std::string caption = std::string(script::kToolTitle) + " V" + script::kVersion + " - " + script::kNotice;
  VideoMessagePrint(script::kSyntaxText, caption.c_str());
  return script::kExitRan;
}
