// Writes the plug-in cache that new installations start from into the given
// resource folder: the current tables and version, no rows. Run by the build.
#include "foundation/files/File.h"
#include "hosting/AudioPluginCache.h"
#include "hosting/AudioPluginHost.h"

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc != 2) {
    return 2;
  }
  TString path;
  path.FromMultiByte(argv[1], kStringEncodingUtf8);
  path += TString(u"/") + TAudioPluginHost::PluginCacheTemplateName(kPluginArchitectureVst);
  TFile(path).Delete();
  const TAudioPluginCache cache(path, false);
  return cache.IsOpen() ? 0 : 1;
}
