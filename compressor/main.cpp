// flivocw: the compressor.
#include "compressor.h"

int main(int argc, char** argv) { return CompressorMain(argc, argv); }
