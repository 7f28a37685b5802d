// The svgflt command's sub-commands.
#ifndef SVGFLT_HOST_COMMANDS_H
#define SVGFLT_HOST_COMMANDS_H

namespace svgflt_host {

// Runs the whole command line; answers the process exit status.
int RunCommand(int argc, char** argv);

}  // namespace svgflt_host

#endif
