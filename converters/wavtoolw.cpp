// wavtoolw: the sound processor.
#include "soundtool.h"
#include "outfile/outfile.h"

int main(int argc, char** argv) {
  PlatformSignalsSetUp(true);
  return SoundToolMain(argc, argv);
}
