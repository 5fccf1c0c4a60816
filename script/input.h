// Keyboard and mouse input of the script player, its question and input
// boxes, the drawn mouse cursor with the mouse areas, and the print file.
// The routines other command families call.
#pragma once
#include <cstdint>
#include <string>

#include "bitmaps.h"
#include "state.h"

namespace script {

// ---- keys (input.cpp)

// The name WaitInput gives a key code ("ENTER", "F4", "ALT F4", "a", ...).
std::string KeyName(uint8_t code);
// Waits (pumping) for a key code and takes the oldest one.
uint8_t ReadKey(ScriptState& s);
// True when a key code waits (pumps first).
bool KeyAvailable(ScriptState& s);
// Waits for a key or a click: a key name, an area name, "LEFT MOUSE",
// "RIGHT MOUSE", or "DELAY" once timeoutMs (not -1) has passed.
std::string WaitInput(ScriptState& s, int32_t timeoutMs);
// The message box of INPUTMSGWIN: 1 OK, 4 Yes, 8 No, 2 Cancel.
int32_t AskBox(ScriptState& s, int32_t type, const std::string& text);

// ---- mouse (mouse.cpp)

// Program start: the pointer measured, the system pointer hidden over the
// window, the arrow built, the mouse reset.
void MouseStart(ScriptState& s);
// The drawn cursor is forgotten (not erased) and the arrow recoloured at
// the next draw (window opened or reset, SCREENGRAPHICS, SCREENTEXT).
// Hiding the cursor before drawing is HideCursor and HideCursorIn of
// screen_hooks.h; a bitmap being freed is let go through its detach hook.
void ResetMouse(ScriptState& s);
// Reads the pointer; true when the cursor must be redrawn.
bool PollCursor(ScriptState& s);
void DrawMouseCursor(ScriptState& s);
void RestoreCursorBackground(ScriptState& s);
// Shows the bitmap slot (kCursorArrow: the default arrow) as the cursor.
void SwitchCursor(ScriptState& s, int slot);
// 1 a left click was waiting (taken), 2 a right click, 0 none.
int NextClick();
// Index of the newest area of the current level under the cursor, or -1.
int MouseAreaAt(const ScriptState& s);
// False when the table is full.
bool AddMouseArea(ScriptState& s, const std::string& name, int64_t x, int64_t y, int32_t width, int32_t height,
                  int slot);
// False when all levels are in use.
bool PushMouseAreas(ScriptState& s);
// Nothing when no level was pushed.
void PopMouseAreas(ScriptState& s);
// The SCREENGRAPHICS reset: the current level's areas dropped, the default
// arrow selected, the mouse reset.
void MouseScreenReset(ScriptState& s);

// Copies between the screen and a picture at buffer (x, y), clipped to the
// screen: toScreen draws the picture (leaving the transparent colour alone
// when mode says so) and shows the rectangle; otherwise the picture is
// filled from the screen (its parts off the screen stay as they were).
void ScreenCopy(const ScriptBitmap& picture, int64_t x, int64_t y, bool toScreen, const CopyMode& mode);

// ---- line editor and input box (lineedit.cpp)

// Edits a line at the text cursor: typed characters (at most maximum, cut
// to 0-255), Backspace, Enter; Escape, or Enter on an empty line, give the
// default (printed). The text cursor goes to the next line.
std::string LineEdit(ScriptState& s, int32_t maximum, const std::string& defaultText);
// A box with the prompt and an input field at buffer (x, y) (-1 centres),
// LineEdit in it, the screen under it restored afterwards.
std::string InputWindow(ScriptState& s, int64_t x, int64_t y, int32_t maximum, const std::string& prompt);

// ---- print file (printing.cpp)

// True while TEXT output goes to the print file.
bool Printing(const ScriptState& s);
// Writes text to the print file (TEXT, TEXTNOCR, TEXTBEGIN lines).
void PrintFileWrite(ScriptState& s, const std::string& text);
// Closes the print file: a printer job is sent (a failed submission is one
// line on stderr). Clean-up calls it too.
void ClosePrintFile(ScriptState& s);

}  // namespace script
