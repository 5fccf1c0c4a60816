// pixtoolw: the graphics processor.
#include "graphicstool.h"
#include "outfile/outfile.h"

int main(int argc, char** argv) {
  PlatformSignalsSetUp(true);
  return GraphicsToolMain(argc, argv);
}
