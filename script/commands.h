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
void CmdAnimationList(ScriptState& s);
void CmdAnimationLoadToBitmap(ScriptState& s);
void CmdAnimationOpen(ScriptState& s);
void CmdAnimationPlay(ScriptState& s);
void CmdAnimationStillDelay(ScriptState& s);
void CmdAnimationToBitmap(ScriptState& s);
void CmdAnimationToScreen(ScriptState& s);
void CmdAnimationTracks(ScriptState& s);
void CmdAnimationWidth(ScriptState& s);

// Keyboard input and message boxes (input.cpp), the line editor and input
// box (lineedit.cpp), printing (printing.cpp), the mouse (mouse.cpp).
void CmdInputChar(ScriptState& s);
void CmdInputCharOrDelay(ScriptState& s);
void CmdInputMsgWin(ScriptState& s);
void CmdInputStr(ScriptState& s);
void CmdInputStrWin(ScriptState& s);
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
// Keeps every playing MCI device fed from its file (between commands and
// while waiting).
void ServiceMciDevices(ScriptState& s);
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

// The screen (screen_commands.cpp).
void CmdScreenAdjustXY(ScriptState& s);
void CmdScreenBox(ScriptState& s);
void CmdScreenClear(ScriptState& s);
void CmdScreenFadeOutClear(ScriptState& s);
void CmdScreenFadeSpeed(ScriptState& s);
void CmdScreenFilledBox(ScriptState& s);
void CmdScreenForcePaletteZeroBlack(ScriptState& s);
void CmdScreenGetBrightestPaletteIndex(ScriptState& s);
void CmdScreenGetDarkestPaletteIndex(ScriptState& s);
void CmdScreenGetPixel(ScriptState& s);
void CmdScreenGraphics(ScriptState& s);
void CmdScreenHeight(ScriptState& s);
void CmdScreenInfo(ScriptState& s);
void CmdScreenLine(ScriptState& s);
void CmdScreenPaletteLock(ScriptState& s);
void CmdScreenSetPixel(ScriptState& s);
void CmdScreenSettings(ScriptState& s);
void CmdScreenText(ScriptState& s);
void CmdScreenWidth(ScriptState& s);
void CmdScreenWindowAutoPause(ScriptState& s);
void CmdScreenWindowBorder(ScriptState& s);
void CmdScreenWindowHasFocus(ScriptState& s);
void CmdScreenWindowHpal(ScriptState& s);
void CmdScreenWindowHwnd(ScriptState& s);
void CmdScreenWindowPos(ScriptState& s);
void CmdScreenWindowTitle(ScriptState& s);
void CmdSystemDisplayResolution(ScriptState& s);

// Bitmaps (bitmap_commands.cpp).
void CmdBitmapAlloc(ScriptState& s);
// Reads a bitmap, x, y, width, height and colour, and draws only the outline.
void CmdBitmapBox(ScriptState& s);
// Reads a bitmap, the colour to replace and the new colour. It works on pixel values and leaves
// the palette alone.
void CmdBitmapChangeColor(ScriptState& s);
// Reads a bitmap and a colour and sets every pixel to it; the bitmap keeps its size and palette.
void CmdBitmapClear(ScriptState& s);
// Reads a bitmap and fades the screen in to its palette. Without a palette nothing happens, and no
// pixels are copied in either case.
void CmdBitmapFadeInPalette(ScriptState& s);
// Takes the same parameters in the same order as CmdBitmapBox.
void CmdBitmapFilledBox(ScriptState& s);
// Reads the name of the variable that holds the bitmap's number and leaves that variable empty.
void CmdBitmapFree(ScriptState& s);
// Reads a bitmap and a script position and needs the window. The bitmap's own size decides how
// much of the screen is taken; its palette is not, which is left to CmdBitmapGetPalette.
void CmdBitmapFromScreen(ScriptState& s);
// Reads a variable and a bitmap; the answer is an index into the bitmap's palette, not a colour
// value.
void CmdBitmapGetBrightestPaletteIndex(ScriptState& s);
void CmdBitmapGetDarkestPaletteIndex(ScriptState& s);
// Reads a bitmap and gives it the screen's current palette, replacing the one it had.
void CmdBitmapGetPalette(ScriptState& s);
// Reads a variable, a bitmap and an index. The variable gets 0 for an index outside 0-255 or a
// bitmap without a palette, so 0 does not prove that the entry exists.
void CmdBitmapGetPaletteValue(ScriptState& s);
// Reads a variable, a bitmap, x and y. Positions outside the bitmap read its last column or row,
// and a bitmap without pixels gives 0.
void CmdBitmapGetPixel(ScriptState& s);
void CmdBitmapHeight(ScriptState& s);
// Reads a bitmap, four coordinates and a colour; the second pair is a point, not a size as in
// CmdBitmapBox.
void CmdBitmapLine(ScriptState& s);
// Takes no parameters. It needs the window even when the lines go to the debug file, and prints
// nothing when no bitmap is allocated.
void CmdBitmapList(ScriptState& s);
// Reads the destination first, then the source. Only palettes are copied; the screen does not
// change.
void CmdBitmapPaletteToPalette(ScriptState& s);
// Reads a bitmap and makes its palette the screen's. A bitmap without one leaves the screen as it
// is.
void CmdBitmapSetPalette(ScriptState& s);
// Reads a bitmap, an index and a value packed as CmdBitmapGetPaletteValue returns it. A bitmap
// without a palette gets one, with its other entries zero; the screen's palette is not touched.
void CmdBitmapSetPaletteValue(ScriptState& s);
// Reads a bitmap, x, y and colour. Positions outside are not ignored but moved to the last column
// or row.
void CmdBitmapSetPixel(ScriptState& s);
// Reads a bitmap, x, y and then the text, which comes last.
void CmdBitmapText(ScriptState& s);
// Reads the destination, the source, x and y. Whether x and y are a place in the source or in the
// destination depends on which bitmap is larger.
void CmdBitmapToBitmap(ScriptState& s);
// Reads the destination, source, mask, x, y and colour. The mask must have the source's size, not
// the destination's, or nothing is copied.
void CmdBitmapToBitmapMask(ScriptState& s);
// Reads the destination, source, x, y and the source colour to leave out.
void CmdBitmapToBitmapTrans(ScriptState& s);
// Reads a bitmap and a script position and needs the window. The pixels are copied as palette
// indexes, so the bitmap's own palette must be set separately.
void CmdBitmapToScreen(ScriptState& s);
// Reads a bitmap, its mask, x, y and colour. Pixels are left out where the mask, not the bitmap,
// has that colour.
void CmdBitmapToScreenMask(ScriptState& s);
void CmdBitmapToScreenTrans(ScriptState& s);
// Reads a variable and a bitmap and stores the width in pixels, which is 0 for a bitmap made with
// width 0.
void CmdBitmapWidth(ScriptState& s);

// Text output (text_commands.cpp).
void CmdText(ScriptState& s);
void CmdTextBackColor(ScriptState& s);
void CmdTextBegin(ScriptState& s);
void CmdTextColor(ScriptState& s);
void CmdTextFontFromBitmap(ScriptState& s);
void CmdTextNoCr(ScriptState& s);
void CmdTextSetXY(ScriptState& s);
void CmdTextTransColor(ScriptState& s);
void CmdTextX(ScriptState& s);
void CmdTextY(ScriptState& s);

}  // namespace script
