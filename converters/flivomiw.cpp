// flivomiw: the sound mixer.
#include "mixer.h"
#include "framework.h"
#include "outfile/outfile.h"

int main(int argc, char** argv) {
  PlatformSignalsSetUp(true);
  return ToolRunGuarded(MixerMain, argc, argv);
}
