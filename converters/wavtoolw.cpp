// wavtoolw: the sound processor.
#include "soundtool.h"
#include "framework.h"
#include "outfile/outfile.h"

// Sets up signals first, then returns the guarded SoundToolMain's result as the exit status.
int main(int argc, char** argv) {
  PlatformSignalsSetUp(true);
  return ToolRunGuarded(SoundToolMain, argc, argv);
}
