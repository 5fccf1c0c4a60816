// flivomiw: the sound mixer.
#include "mixer.h"
#include "outfile/outfile.h"

int main(int argc, char** argv) {
  PlatformSignalsSetUp(true);
  return MixerMain(argc, argv);
}
