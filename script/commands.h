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

// Animations (animation.cpp).
void CmdAnimationAdvance(ScriptState& s);
void CmdAnimationAdvanceNoPalette(ScriptState& s);
void CmdAnimationBackToStart(ScriptState& s);
void CmdAnimationClose(ScriptState& s);
void CmdAnimationDelay(ScriptState& s);
void CmdAnimationFrames(ScriptState& s);
void CmdAnimationGoto(ScriptState& s);
void CmdAnimationHeight(ScriptState& s);
void CmdAnimationOpen(ScriptState& s);
void CmdAnimationPlay(ScriptState& s);
void CmdAnimationStillDelay(ScriptState& s);
void CmdAnimationToBitmap(ScriptState& s);
void CmdAnimationToScreen(ScriptState& s);
void CmdAnimationTracks(ScriptState& s);
void CmdAnimationWidth(ScriptState& s);

}  // namespace script
