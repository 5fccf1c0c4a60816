// Palette management: turns the source frame that GraphicsReadFrame delivers
// into an 8-bit frame (Pixels, Pitch) with a palette (Palette).
//
// Copy mode keeps the input's own palette (optionally with the system
// colours in entries 0-9 and 246-255, or confined to the range /I.. /I+/Q-1
// through a remap table). Build mode makes a palette from a histogram of 18-bit
// colours (6 bits a component) of the next /U frames, of the whole input
// (/P1), of the frames up to the input's next palette change (/P2) or of a
// separate file (/&), reduced by the colour quantiser; 8-bit frames are then
// mapped through a 256-entry remap table and deeper frames by a nearest-colour
// search with a cache of 262144 entries.
#pragma once
#include <cstdint>

#include "graphicsinput.h"

// The system colours, red, green, blue: entries 0-9, then entries 246-255.
extern const uint8_t SystemColors[20][3];

// Reads the next frame into Pixels (Height rows of Pitch bytes: the copy
// rectangle converted, the rest 0) and its palette into Palette. False when
// the progress callback cancels, when the palette source cannot be opened
// ("Error opening palette graphics file.") or when the frame could not be read.
bool GraphicsNextFrame(GraphicsInput* input);
// Builds palette (768 bytes) from the palette source: its own entries of the
// range, or a quantised histogram of its next frames. The number of frames
// counted; 65536 when the source reached its last frame; 0 when cancelled.
uint32_t BuildPalette(uint8_t* palette, GraphicsInput* source);
