// Hooks through which the screen and bitmap code tells the other script
// families about changes to what they hold on to, and asks the drawn mouse
// cursor to step aside before the screen is drawn on.
//
// A family registers its hook once, from a static initialiser of its own
// source file, e.g.
//   const bool registered = (AddBitmapDetachHook(DropMyBitmap), true);
// Hooks run in the order they were added.
#pragma once
#include <cstdint>

#include "state.h"

namespace script {

// Bitmap detach: FreeBitmap calls every hook with the bitmap just before
// its memory goes (BITMAPFREE, the end of the program), so the mouse cursor,
// the mouse areas and the animation targets can drop their pointers to it.
using BitmapDetachHook = void (*)(ScriptState& s, const ScriptBitmap* bitmap);
void AddBitmapDetachHook(BitmapDetachHook hook);
void RunBitmapDetachHooks(ScriptState& s, const ScriptBitmap* bitmap);

// Screen change: called just before the video window's buffer closes
// (SCREENTEXT, a script error, the program's end) and just after
// SCREENGRAPHICS opened or replaced it, so animations playing into the
// screen can drop or renew their view of the buffer. opened tells which.
using ScreenChangeHook = void (*)(ScriptState& s, bool opened);
void AddScreenChangeHook(ScreenChangeHook hook);
void RunScreenChangeHooks(ScriptState& s, bool opened);

// Cursor hiding: the mouse-cursor code sets one hook that takes its drawn
// cursor off the screen, everywhere (whole) or only where it overlaps the
// rectangle (buffer coordinates). Without a hook nothing is drawn to hide.
using CursorHideHook = void (*)(ScriptState& s, bool whole, int64_t x, int64_t y, int64_t width, int64_t height);
void SetCursorHideHook(CursorHideHook hook);

// Takes the drawn cursor away (everywhere / where it overlaps the rectangle).
void HideCursor(ScriptState& s);
void HideCursorIn(ScriptState& s, int64_t x, int64_t y, int64_t width, int64_t height);

}  // namespace script
