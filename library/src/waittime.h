// How long the programs built with the library (the player, the script
// player) may sleep between calls of FlivoWait. Not part of the library's
// public interface: libflivo.so does not export it.
#pragma once
#include <cstdint>

#include "flivo.h"

// Milliseconds a caller of FlivoWait may sleep before calling it again
// without making the next frame late or leaving the read-ahead idle: 0 when
// the frame is due, no schedule is set yet or the read-ahead has room; while
// sound tracks play at most a few milliseconds, since they are fed from
// FlivoWait.
extern "C" uint32_t FlivoWaitTime(FlivoMovie* movie);
