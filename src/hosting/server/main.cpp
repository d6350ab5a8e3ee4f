/*
 * Runs the plug-in server with no set-up step before serving.
 */
#include "hosting/server/PluginServer.h"

int main(int argc, char** argv) { return velmora::RunPluginServer(argc, argv); }
