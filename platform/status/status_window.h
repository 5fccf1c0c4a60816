// The status window back end on SDL2 (internal to platform_status).
#pragma once
#include <cstdint>

#include "status/status.h"

bool StatusWindowCreate(const char* caption);
void StatusWindowShow();
bool StatusWindowVisible();
bool StatusWindowMinimised();
void StatusWindowDraw(const char* text, const char* banner);
void StatusWindowSetButton(const char* label);
// Next event, waiting up to ms for one (0 = do not wait).
StatusEvent StatusWindowPoll(uint32_t ms);
void StatusWindowDestroy();
// Message boxes; they work without a status window too.
bool StatusWindowAsk(const char* caption, const char* question, bool noDefault);
void StatusWindowMessage(const char* caption, const char* text, bool isError);
