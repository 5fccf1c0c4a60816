// pixtoolw: the graphics processor.
#include "graphicstool.h"

int main(int argc, char** argv) { return GraphicsToolMain(argc, argv); }
