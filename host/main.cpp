// The svgflt command: a reference host for the plug-in.
#include "commands.h"

#include <csignal>

int main(int argc, char** argv) {
    // A file-size limit makes the write that passes it fail instead of
    // ending the process, so that a picture or a save beyond it fails with
    // its status and leaves no partial file behind.
    std::signal(SIGXFSZ, SIG_IGN);
    return svgflt_host::RunCommand(argc, argv);
}
