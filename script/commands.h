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

// Keyboard input and message boxes (input.cpp), the line editor and input
// box (lineedit.cpp), printing (printing.cpp), the mouse (mouse.cpp).
void CmdInputChar(ScriptState& s);
void CmdInputCharOrDelay(ScriptState& s);
void CmdInputMsgWin(ScriptState& s);
void CmdPrintBegin(ScriptState& s);
void CmdPrintEnd(ScriptState& s);
void CmdPrintPageAdv(ScriptState& s);
void CmdMouseAdd(ScriptState& s);
void CmdMouseArea(ScriptState& s);
void CmdMouseMode(ScriptState& s);
void CmdMousePop(ScriptState& s);
void CmdMousePresent(ScriptState& s);
void CmdMousePushAndRemoveAll(ScriptState& s);
void CmdMouseRemove(ScriptState& s);
void CmdMouseRemoveAll(ScriptState& s);
void CmdMouseSetXY(ScriptState& s);
void CmdMouseX(ScriptState& s);
void CmdMouseY(ScriptState& s);

}  // namespace script
