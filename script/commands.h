// Handlers of the command families (one file per family).
#pragma once
#include "state.h"

namespace script {

// Control flow, timing and the debug file (control.cpp).
void CmdCall(ScriptState& s);
void CmdCallAndGosub(ScriptState& s);
void CmdDebugFile(ScriptState& s);
void CmdDebugText(ScriptState& s);
void CmdDelay(ScriptState& s);
void CmdDelayUntil(ScriptState& s);
void CmdEnd(ScriptState& s);
void CmdExit(ScriptState& s);
void CmdGosub(ScriptState& s);
void CmdGoto(ScriptState& s);
void CmdIf(ScriptState& s);
void CmdInterpret(ScriptState& s);
void CmdReturn(ScriptState& s);

// Variables (variables.cpp).
void CmdVarFree(ScriptState& s);
void CmdVarList(ScriptState& s);
void CmdVarPop(ScriptState& s);
void CmdVarPush(ScriptState& s);
void CmdVarSet(ScriptState& s);

// Numbers and comparisons (compute.cpp).
void CmdCompute(ScriptState& s);
void CmdComputeAbs(ScriptState& s);
void CmdComputeSqrt(ScriptState& s);
void CmdIfSet(ScriptState& s);
void CmdRandom(ScriptState& s);
void CmdRandomize(ScriptState& s);

// Strings (strings.cpp).
void CmdStrAddBackslash(ScriptState& s);
void CmdStrFind(ScriptState& s);
void CmdStrFirst(ScriptState& s);
void CmdStrIsLabel(ScriptState& s);
void CmdStrIsNumeric(ScriptState& s);
void CmdStrLCase(ScriptState& s);
void CmdStrLength(ScriptState& s);
void CmdStrLPad(ScriptState& s);
void CmdStrLPadZero(ScriptState& s);
void CmdStrPiece(ScriptState& s);
void CmdStrRepeat(ScriptState& s);
void CmdStrRPad(ScriptState& s);
void CmdStrTrim(ScriptState& s);
void CmdStrUCase(ScriptState& s);

}  // namespace script
