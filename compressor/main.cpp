// flivocw: the compressor.
#include "compressor.h"
#include "framework.h"
#include "outfile/outfile.h"
#include "sysinfo/sysinfo.h"

// Both process-wide settings are made before the guarded run, whose result becomes the exit
// status.
int main(int argc, char** argv) {
  PlatformSignalsSetUp(true);
  PlatformKeepFreedMemory();
  return ToolRunGuarded(CompressorMain, argc, argv);
}
