// flivocw: the compressor.
#include "compressor.h"
#include "outfile/outfile.h"

int main(int argc, char** argv) {
  PlatformSignalsSetUp(true);
  return CompressorMain(argc, argv);
}
