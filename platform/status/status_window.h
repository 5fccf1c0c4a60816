// The status window back end on SDL2, internal to the status layer.
//
// It is a library of its own, platform_status_window, so that a program can
// have the status layer without SDL. The functions are weak: in a program
// that does not link platform_status_window (whole, as the media toolkit
// does) they are null, StatusWindowLinked() is false, and a status that
// would be a window is a terminal or plain text instead.
#pragma once
#include <cstdint>

#include "status/status.h"

[[gnu::weak]] bool StatusWindowCreate(const char* caption);
[[gnu::weak]] void StatusWindowShow();
[[gnu::weak]] bool StatusWindowVisible();
[[gnu::weak]] bool StatusWindowMinimised();
[[gnu::weak]] void StatusWindowDraw(const char* text, const char* banner);
[[gnu::weak]] void StatusWindowSetButton(const char* label);
// Next event, waiting up to ms for one (0 = do not wait).
[[gnu::weak]] StatusEvent StatusWindowPoll(uint32_t ms);
[[gnu::weak]] void StatusWindowDestroy();
// Message boxes; they work without a status window too.
[[gnu::weak]] bool StatusWindowAsk(const char* caption, const char* question, bool noDefault);
[[gnu::weak]] void StatusWindowMessage(const char* caption, const char* text, bool isError);

inline bool StatusWindowLinked() { return StatusWindowCreate != nullptr; }
