// The sound mixer flivomiw: puts a sound into one track of an existing
// Flivoer file. The input is copied frame by frame into a new file; palette
// records, the other tracks' chunks and the video data are copied byte for
// byte, the chosen track's old chunk is dropped and a new chunk from the
// sound source (compressed, or raw PCM with /Y) takes its place in track
// order. The header and both tables are rewritten at the end.
//
//   FlivoMix <input.fvo> <sound file> <output.fvo> [/M#] [/L#] [/P] [/F#] [/G#]
//            [/R#] [/B#] [/C#] [/T#] [/S#] [/E#] [/Y# [/D#] [/K#]] [/O]
#pragma once
#include <cstdint>

// The program: exit code 0 on success, non-zero otherwise.
int MixerMain(int argc, char** argv);
// Frame period in 10-microsecond units for /F: 0 for 0; -v below -1500;
// -v x 100 for -1500..-1; 100000 / v above 0; a non-zero result below 5
// becomes 5.
uint32_t MixerFrameRate(int32_t value);
// The frame loop (after the header, the tables and the tree block have been
// copied); false when it stopped (cancel or error, reported).
bool MixSoundTrack();
// Constructs the input and output files (512-byte buffers on first use).
void MixerFilesInit();
