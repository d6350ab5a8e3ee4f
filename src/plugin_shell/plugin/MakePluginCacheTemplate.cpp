// Writes the plug-in cache that new installations start from: the current
// tables and version, no rows. Run by the build into the resource folder.
#include "foundation/files/File.h"
#include "hosting/AudioPluginCache.h"

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc != 2) {
    return 2;
  }
  TString path;
  path.FromMultiByte(argv[1], kStringEncodingUtf8);
  TFile(path).Delete();
  const TAudioPluginCache cache(path, false);
  return cache.IsOpen() ? 0 : 1;
}
