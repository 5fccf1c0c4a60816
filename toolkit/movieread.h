// Reading a Flivoer movie through the video library alike in every tool:
// whether the library reads a movie whole, and the one error text every
// tool gives when it does not. A movie the library opens but cannot read
// to its end (a frame whose pieces overrun it, a picture stream that runs
// out, a short file) is refused by every tool, never read as flat frames
// or silence.
#pragma once
#include <string>

#include "flivo.h"

// "" when the video library opens the movie and reads every frame of it
// (the ring frame included): every frame splits into its pieces and its
// picture decodes whole. Otherwise MovieErrorText for it, or "Error: ran out
// of memory!" when its picture cannot be held.
std::string MovieReadProblem(const char* name);

// The library's verdict on a movie as text: with movie null (the library
// refused to open the file) "Error: the Flivoer file <name> is damaged.";
// after a read error "Error: frame <n> of the Flivoer file <name> is
// damaged."; "" when the movie has read whole so far.
std::string MovieErrorText(const char* name, FlivoMovie* movie);

// True when the file's first four bytes are a Flivoer file's ("FVO2").
bool LooksLikeFlivoer(const char* name);

// The sound bytes the chunks of track t (0..6) of the movie hold over all
// its frames; 0 when it cannot be read.
uint64_t MovieTrackBytes(const char* name, int t);
