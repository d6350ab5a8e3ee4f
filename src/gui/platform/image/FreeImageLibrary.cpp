#include "gui/platform/image/FreeImageLibrary.h"

#include "foundation/system/Log.h"
#include "foundation/system/SharedLibraries.h"

namespace velmora {

namespace {

void LogImageImportError(FREE_IMAGE_FORMAT /*format*/, const char* message) {
  TLog::Log("Graphport", "Image import error: %s", message ? message : "");
}

// Opened at the first use and kept open and initialised for the process.
const TOptionalLibrary<TFreeImageApi>& FreeImage() {
  static const TOptionalLibrary<TFreeImageApi> sLoad = [] {
    TOptionalLibrary<TFreeImageApi> load = LoadOptionalLibrary<TFreeImageApi>(
        {"libfreeimage.so.3"}, [](TSharedLibraries& libraries, TFreeImageApi& api) {
          bool complete = true;
          VELMORA_FREEIMAGE_FUNCTIONS(VELMORA_FIND_FUNCTION)
          return complete;
        });
    if (load.mLoaded) {
      TLog::Log("Graphport", "Initializing Freeimage...");
      load.mApi.FreeImage_Initialise(FALSE);
      load.mApi.FreeImage_SetOutputMessage(&LogImageImportError);
    }
    return load;
  }();
  return sLoad;
}

}  // namespace

const TFreeImageApi* LoadedFreeImage() { return FreeImage().mLoaded ? &FreeImage().mApi : nullptr; }

TString FreeImageLoadError() {
  TString reason;
  reason.FromMultiByte(FreeImage().mLibraries.Error().c_str());
  return TString(u"FreeImage is not available (") + reason + TString(u")");
}

}  // namespace velmora
