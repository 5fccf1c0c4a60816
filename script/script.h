// flivoscw, the script player: runs a FlivoScript file named on the command
// line ("autoexec.fs" without one), reports to the workbench when started
// from it, and ends with 0 when the script ran, 1 after a script error or
// when the script cannot be opened, 2 after the syntax box.
#pragma once
#include <string>

namespace script {

constexpr const char* kToolTitle = "FlivoScript";
constexpr const char* kVersion = "1.0";
constexpr const char* kNotice = "Runs FlivoScript presentations.";
constexpr const char* kSyntaxText = "  Syntax:  FlivoScr  <Flivoer Script[.fs]>";

enum : int { kExitRan = 0, kExitError = 1, kExitSyntax = 2 };

// The whole program; returns the exit status.
int ScriptToolMain(int argc, char** argv);

}  // namespace script
