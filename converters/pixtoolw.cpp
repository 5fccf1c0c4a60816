// pixtoolw: the graphics processor.
#include "graphicstool.h"
#include "framework.h"
#include "outfile/outfile.h"

int main(int argc, char** argv) {
  // Set up first, so that signal handling covers the tool's whole run.
  PlatformSignalsSetUp(true);
  return ToolRunGuarded(GraphicsToolMain, argc, argv);
}
