// Writes the skin's own images (textures, icons, cursors) and the default
// theme into the given resource folder. Run by the build.
#include <cstdio>

#include "document/nodes/DocumentNode.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinImageGenerator.h"

// Exits with 2 on a wrong argument count, 1 when writing fails or throws a readable exception,
// else 0, so that the build can stop on a failure.
int main(int argc, char** argv) {
  using namespace velmora;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resource folder>\n", argv[0]);
    return 2;
  }
  TString folder;
  folder.FromMultiByte(argv[1], kStringEncodingUtf8);
  const int32_t instance = CreateInstanceGlobals();
  int result = 0;
  {
    // The nested blocks fix the order of the end: the GUI role is given up first, then the
    // instance context, and only then are the instance's globals destroyed.
    TScopedInstanceContext context(instance);
    {
      TScopedThreadRole guiRole(kThreadRoleGui);
      RegisterDocumentCoreClasses();
      RegisterSkinColorsUpgrades();
      TString error;
      try {
        if (!SkinImages::WriteSkinImages(folder, error)) {
          std::fprintf(stderr, "cannot write %s\n", error.CString());
          result = 1;
        }
      } catch (const TReadableException& exception) {
        std::fprintf(stderr, "%s\n", exception.Message().CString());
        result = 1;
      }
      // Stands after the try block so that it also runs when an exception was caught.
      UnregisterDocumentCoreClasses();
    }
  }
  DestroyInstanceGlobals(instance);
  return result;
}
