// flivomiw: the sound mixer.
#include "mixer.h"

int main(int argc, char** argv) { return MixerMain(argc, argv); }
