// The sound processor wavtoolw: converts any sound source the sound input
// reads (WAV file, wave list, AVI sound, a Flivoer file's track, raw PCM of
// a forced type) into a WAV file, or into raw PCM when the output name does
// not end in ".WAV", at the rate, bits and channels the switches ask for.
//
//   WavTool <input> <output> [/O] [/R#] [/B#] [/C#] [/T#] [/S#] [/E#] [/Y# [/D#] [/K#]]
#pragma once
#include <cstdint>

constexpr uint32_t kWavHeaderBytes = 44;

// The program: exit code 0 on success, non-zero otherwise.
int SoundToolMain(int argc, char** argv);
// The 44-byte PCM WAV header for fileSize bytes in all (header included).
void MakeWavHeader(uint8_t* header, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t fileSize);
