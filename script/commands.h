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

// Files, directories and drives (filecmds.cpp).
void CmdDirChange(ScriptState& s);
void CmdDirCurrent(ScriptState& s);
void CmdDirExists(ScriptState& s);
void CmdDirMake(ScriptState& s);
void CmdDirRemove(ScriptState& s);
void CmdDriveAvail(ScriptState& s);
void CmdDriveSize(ScriptState& s);
void CmdFileAppend(ScriptState& s);
void CmdFileCdrom(ScriptState& s);
void CmdFileClose(ScriptState& s);
void CmdFileCopy(ScriptState& s);
void CmdFileCreate(ScriptState& s);
void CmdFileDelete(ScriptState& s);
void CmdFileEof(ScriptState& s);
void CmdFileExists(ScriptState& s);
void CmdFileFind(ScriptState& s);
void CmdFileFindNext(ScriptState& s);
void CmdFileFullPath(ScriptState& s);
void CmdFileGetAttrib(ScriptState& s);
void CmdFileList(ScriptState& s);
void CmdFileOpen(ScriptState& s);
void CmdFilePieces(ScriptState& s);
void CmdFileRead(ScriptState& s);
void CmdFileRemote(ScriptState& s);
void CmdFileRemovable(ScriptState& s);
void CmdFileRename(ScriptState& s);
void CmdFileSetAttrib(ScriptState& s);
void CmdFileSize(ScriptState& s);
void CmdFileTemp(ScriptState& s);
void CmdFileWrite(ScriptState& s);
// FILELIST's lines: every open file's number and name, on the screen or
// into the debug file.
void ListOpenFiles(ScriptState& s);

// System, environment and programs (system.cpp); tone and MCI (sound.cpp).
void CmdEnvGet(ScriptState& s);
void CmdEnvSet(ScriptState& s);
void CmdExecute(ScriptState& s);
void CmdMciSendString(ScriptState& s);
void CmdSound(ScriptState& s);
void CmdSystemColors(ScriptState& s);
void CmdSystemCommandLine(ScriptState& s);
void CmdSystemCurrentExe(ScriptState& s);
void CmdSystemCurrentScript(ScriptState& s);
void CmdSystemDateTime(ScriptState& s);
void CmdSystemMemory(ScriptState& s);
void CmdSystemOsMajor(ScriptState& s);
void CmdSystemOsMinor(ScriptState& s);
void CmdSystemPlatform(ScriptState& s);
void CmdSystemTimer(ScriptState& s);
void CmdSystemUseDirectSound(ScriptState& s);

}  // namespace script
