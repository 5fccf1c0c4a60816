// The lines of the sound switches (/B to /K) that the help texts of the sound
// processor and the mixer share, as a string literal to splice into them.
#pragma once

#define SOUND_SWITCH_HELP \
    "    /B# - Force the output bits (8 or 16).\r\n" \
    "    /C# - Force the output channels (1=mono, 2=stereo).\r\n" \
    "    /T# - Sound track to read the sound data from.\r\n" \
    "    /S# - Specify a starting millisecond time.\r\n" \
    "    /E# - Specify an ending millisecond time.\r\n" \
    "    /Y# - Force input file type: 1=8 mono, 2=8 stereo, 3=16 mono, 4=16 stereo.\r\n" \
    "        /D# - Specify the forced input file data rate (use with the /Y switch).\r\n" \
    "        /K# - Specify how many bytes to skip into the input file (use with /Y).\r\n"
