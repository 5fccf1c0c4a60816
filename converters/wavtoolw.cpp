// wavtoolw: the sound processor.
#include "soundtool.h"

int main(int argc, char** argv) { return SoundToolMain(argc, argv); }
