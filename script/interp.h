// The executor's services to the command families: fatal errors, the debug
// trace, labels, waiting, and the parameter readers of the command tables
// (var, text, nonempty, number).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "state.h"

namespace script {

// Thrown by ScriptError after the error was shown; caught where the run
// started (the program, a test or the fuzz target). Nothing of the runs it
// passes through is resumed.
struct ScriptAbort {};
// Thrown when the command budget of an unattended run is used up.
struct BudgetExhausted {};

// Error texts of the script player.
namespace msg {
inline constexpr const char* kBadCommand = "  Bad script command:\r\n    ";
inline constexpr const char* kNeedVariable = "  Needed a variable in command:\r\n    ";
inline constexpr const char* kNeedParameter = "  Needed a parameter in command:\r\n    ";
inline constexpr const char* kNeedNonEmpty = "  Needed a non-empty parameter in command:\r\n    ";
inline constexpr const char* kNeedNumber = "  Needed a number in command:\r\n    ";
inline constexpr const char* kComputeError = "  Error in compute command:\r\n    ";
inline constexpr const char* kUnknownOperator = "  Unknown operator in command:\r\n    ";
inline constexpr const char* kBadFrame = "  Bad frame parameter:\r\n    ";
inline constexpr const char* kBadAnimation = "  Bad animation parameter:\r\n    ";
inline constexpr const char* kBadFile = "  Bad file parameter:\r\n    ";
inline constexpr const char* kNoWindow = "  A window hasn't been created yet (use ScreenGraphics first).\r\n";
inline constexpr const char* kTooManyGosubs = "  Too many GOSUBs.";
inline constexpr const char* kTooManyLabels = "  Too many labels.";
inline constexpr const char* kTooManyPushes = "  Too many VARPUSHes.";
inline constexpr const char* kLabelNotFound = "  Label not found:\r\n    ";
inline constexpr const char* kErrorOpening = "  Error opening:\r\n    ";
inline constexpr const char* kErrorOpeningScript = "  Error opening script in command:\r\n    ";
inline constexpr const char* kNoMemory = "  Not enough memory for command:\r\n    ";
}  // namespace msg

// Shows the error (debug file, then the "Error" box with script and line),
// closes the window and throws ScriptAbort.
[[noreturn]] void ScriptError(ScriptState& s, const char* message, const char* parameter, const char* tail);
// ScriptError(message, CommandText, "\r\n"): the form most commands use.
[[noreturn]] void CommandError(ScriptState& s, const char* message);
// Stops with the window error when no video window is open.
void RequireWindow(ScriptState& s);

// Runs a script file (".fs" added when the name has none); false when it
// cannot be opened. startLabel, when not empty, is where it starts.
bool RunScript(ScriptState& s, std::string name, const std::string& startLabel);
// Runs script text given in memory under the name (tests, fuzz target).
void RunScriptText(ScriptState& s, const std::string& name, const std::string& text);

// Splits the first word of text (up to a character of code 32 or less),
// upper-cased, from the rest (leading blanks removed).
void SplitKeyword(const std::string& text, std::string* keyword, std::string* rest);

// Label index (in s.labels) of the running script, or -1.
int FindLabel(ScriptState& s, std::string name);
void JumpToLabel(ScriptState& s, const std::string& name);

// Debug trace (all do nothing without a debug file). The pieces of a line
// are gathered and the whole line goes to the file with one write when it
// ends (DebugNewline, DebugLine, TraceFlush); while a record of the script
// runs, its lines go together with one write after it. A write that fails
// stops the script at the command being traced, as FILEWRITE does.
bool DebugOpen(const ScriptState& s);
void TraceLine(ScriptState& s, const char* prefix);
void TraceCondition(ScriptState& s, bool result);
void DebugWrite(ScriptState& s, const std::string& text);
void DebugLine(ScriptState& s, const std::string& text);
void DebugNewline(ScriptState& s);
// Writes what is gathered of the current line (before the debug file closes).
void TraceFlush(ScriptState& s);

// Pumps the window and the sound and sleeps a few ms at a time until the
// clock reaches time (signed difference, so the 32-bit wrap is crossed).
void WaitUntil(ScriptState& s, uint32_t time);
// One idle turn of a wait loop: pump, sound, a short sleep.
void WaitTurn(ScriptState& s);
// Pump and sound service between commands.
void PumpAndService(ScriptState& s);
// Counts one command or wait turn against the budget.
void SpendBudget(ScriptState& s);

// ---- parameters (the tokenizer itself is in params.h)

// var: a word, not evaluated.
std::string ReadVar(ScriptState& s);
// text: any evaluated parameter.
std::string ReadText(ScriptState& s);
// nonempty: an evaluated parameter with a value.
std::string ReadNonEmpty(ScriptState& s);
// number: an evaluated numeric parameter as a signed 32-bit value.
int32_t ReadNumber(ScriptState& s);
// count numbers in a row (coordinates, sizes and a colour).
template <size_t count>
std::array<int32_t, count> ReadNumbers(ScriptState& s) {
  std::array<int32_t, count> v{};
  for (int32_t& n : v) n = ReadNumber(s);
  return v;
}
// Removes leading characters of code 32 or less from ParamText (commands
// without parameters).
void SkipLeadingBlanks(ScriptState& s);
// True when ParamText is empty or starts with '#' or ';' (end of a list of words).
bool ParamListEnded(const ScriptState& s);
// The next name of a list of variables (VARFREE, VARPUSH,
// ANIMATIONLOADTOBITMAP); false at the list's end, and at a character no
// word can start with: nothing is taken there, so the rest meets the
// leftover check instead of being read for ever.
bool NextListName(ScriptState& s, std::string* name);

// Script name rules: "\" read as "/", ".fs" added when no '.' follows the last '/'.
std::string ScriptFileName(std::string name);
// File names from scripts: "\" read as "/", case kept.
std::string ScriptPath(std::string name);

}  // namespace script
