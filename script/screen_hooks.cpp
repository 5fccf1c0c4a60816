// The hook registries of screen_hooks.h.
#include "screen_hooks.h"

#include <vector>

namespace script {

namespace {

// The list is a static inside the function, built on first use, so a hook can be added from
// another source file's static initialiser whichever file is initialised first.
std::vector<BitmapDetachHook>& DetachHooks() {
  static std::vector<BitmapDetachHook> hooks;
  return hooks;
}

std::vector<ScreenChangeHook>& ScreenHooks() {
  static std::vector<ScreenChangeHook> hooks;
  return hooks;
}

CursorHideHook& CursorHook() {
  static CursorHideHook hook = nullptr;
  return hook;
}

}  // namespace

void AddBitmapDetachHook(BitmapDetachHook hook) { DetachHooks().push_back(hook); }

void RunBitmapDetachHooks(ScriptState& s, const ScriptBitmap* bitmap) {
  for (BitmapDetachHook hook : DetachHooks()) hook(s, bitmap);
}

void AddScreenChangeHook(ScreenChangeHook hook) { ScreenHooks().push_back(hook); }

void RunScreenChangeHooks(ScriptState& s, bool opened) {
  for (ScreenChangeHook hook : ScreenHooks()) hook(s, opened);
}

// There is one slot, so a second call replaces the first hook, and null turns hiding off.
void SetCursorHideHook(CursorHideHook hook) { CursorHook() = hook; }

void HideCursor(ScriptState& s) {
  // With whole set to true the rectangle carries no information and is passed as zeros.
  if (CursorHook()) CursorHook()(s, true, 0, 0, 0, 0);
}

void HideCursorIn(ScriptState& s, int64_t x, int64_t y, int64_t width, int64_t height) {
  if (CursorHook()) CursorHook()(s, false, x, y, width, height);
}

}  // namespace script
