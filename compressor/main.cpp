// flivocw: the compressor.
#include "compressor.h"
#include "framework.h"
#include "outfile/outfile.h"

int main(int argc, char** argv) {
  PlatformSignalsSetUp(true);
  return ToolRunGuarded(CompressorMain, argc, argv);
}
