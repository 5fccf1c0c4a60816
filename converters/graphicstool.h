// The graphics processor pixtoolw: converts any graphics input (flic, AVI,
// image file, raw frames, list, numbered series, Flivoer file) into a flic
// or a numbered image series, with the palette management and colour
// reduction of the graphics input, an optional sub-frame, a frame range and
// an optional new frame rate.
//
//   PixTool <input> <output> [/O] [/F#] [graphics switches]
#pragma once
#include <cstdint>

// The program: exit code 0 on success, non-zero otherwise (see ToolExitCode).
int GraphicsToolMain(int argc, char** argv);
// The tool's progress callback: ProgressReport, and on the first text
// (throttled or immediate) the start of the time shown at the end.
bool GraphicsProgress(int32_t type, const char* text);
// The flic's rate code for /F: below -1500 as given, -1500..-1 times 100,
// above 0 -100000 / /F, 0 the input's own rate.
int32_t GraphicsRateCode(int32_t frameRate, int32_t inputRate);
