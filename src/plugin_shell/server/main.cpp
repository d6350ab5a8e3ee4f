/*
 * Passes the command line on and returns the server program's exit code.
 */
#include "plugin_shell/server/PluginServerProgram.h"

int main(int argc, char** argv) { return velmora::RunPluginServerProgram(argc, argv); }
