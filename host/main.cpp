// The svgflt command: a reference host for the plug-in.
#include "commands.h"

int main(int argc, char** argv) { return svgflt_host::RunCommand(argc, argv); }
