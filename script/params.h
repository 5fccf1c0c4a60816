// Parameters and variables: the tokenizer every command reads its
// parameters with, the variable pool with its save stack, comparisons and
// the number validators.
#pragma once
#include <cstdint>
#include <string>

#include "state.h"

namespace script {

enum ParamKind : uint8_t { kKindText = 0, kKindNumber = 1, kKindWord = 2, kKindComparison = 3, kKindOperator = 4, kKindNone = 255 };

// Takes the next parameter from ParamText into dest (evaluating words when
// evaluate is set) and gives its kind.
uint8_t NextParam(ScriptState& s, std::string& dest, bool evaluate);
// Position of the first character that is neither of code 1-32 nor ','.
size_t SkipSeparators(const std::string& text, size_t from = 0);
// At most one leading character of code 1-32, at most one '-', then only
// digits, and something after the optional blank ("-" alone counts).
bool IsNumeric(const std::string& text);
// The decimal value of text (optional leading blank and '-'), saturated at
// the signed 32-bit range; digits end at the first other character.
int32_t TextToInt(const std::string& text);
// The same read as an unsigned 32-bit value (negative numbers wrap), for the
// range checks of the validators.
uint32_t TextToUnsigned(const std::string& text);
// Replaces %NAME% references by variable values, again and again while a
// pass replaces something; at most 1000 replacements, cut at 767 characters.
std::string ExpandVars(ScriptState& s, const std::string& text);

// The value of a variable (empty when it does not exist); the name is
// trimmed and upper-cased first.
std::string GetVarValue(ScriptState& s, const std::string& name);
// Sets, replaces or (empty value) deletes a variable; traced to the debug
// file. A variable that does not fit the 32768-byte pool is not stored; a
// replacement that does not fit keeps the old value.
void SetVar(ScriptState& s, const std::string& name, const std::string& value);
void SetVarNumber(ScriptState& s, const std::string& name, int32_t value);
// Trims characters of code 32 or less at both ends and upper-cases a-z.
std::string VariableName(const std::string& name);

bool CompareParams(const std::string& left, const std::string& op, const std::string& right);
// 0..n from the script's generator.
uint32_t RandomUpTo(ScriptState& s, uint32_t n);
uint32_t SquareRoot(uint32_t n);
void ReplaceChar(std::string& text, char from, char to);

// Slot of an allocated bitmap 9000-9127, or -1 for 0 (the screen) when
// zeroAllowed; otherwise "  Bad frame parameter:\r\n    ".
int BitmapNumber(ScriptState& s, const std::string& text, bool zeroAllowed);
// Slot of an open animation 3000-3031, else "  Bad animation parameter:\r\n    ".
int AnimationNumber(ScriptState& s, const std::string& text);
// Slot of an open file 5000-5063, else "  Bad file parameter:\r\n    ".
int FileNumber(ScriptState& s, const std::string& text);

// Upper-/lower-case a-z only (script text is bytes).
std::string UpperAscii(std::string text);
std::string LowerAscii(std::string text);
std::string TrimText(const std::string& text);

}  // namespace script
