/*
 * Opens FreeImage at run time into a table of function pointers, held in a static that is filled
 * once. Both public functions go through that static, so whichever is called first causes the
 * load. One hands out the table, the other words the reason when there is none.
 */
#include "gui/platform/image/FreeImageLibrary.h"

#include "foundation/system/Log.h"
#include "foundation/system/SharedLibraries.h"

namespace velmora {

const char* const kFreeImageLibrary = "libfreeimage.so.3";

namespace {

void LogImageImportError(FREE_IMAGE_FORMAT /*format*/, const char* message) {
  TLog::Log("Graphport", "Image import error: %s", message ? message : "");
}

// Opened at the first use and kept open and initialised for the process.
const TOptionalLibrary<TFreeImageApi>& FreeImage() {
  static TLazyLibrary<TFreeImageApi> sLibrary([] {
    TOptionalLibrary<TFreeImageApi> load = LoadOptionalLibrary<TFreeImageApi>(
        {kFreeImageLibrary}, [](TSharedLibraries& libraries, TFreeImageApi& api) {
          bool complete = true;
          VELMORA_FREEIMAGE_FUNCTIONS(VELMORA_FIND_FUNCTION)
          return complete;
        });
    // The pointers in the table start as null, so these two calls may run only after a load that
    // found the functions.
    if (load.mLoaded) {
      TLog::Log("Graphport", "Initializing Freeimage...");
      load.mApi.FreeImage_Initialise(FALSE);
      load.mApi.FreeImage_SetOutputMessage(&LogImageImportError);
    }
    return load;
  });
  return sLibrary.Get();
}

}  // namespace

const TFreeImageApi* LoadedFreeImage() { return FreeImage().mLoaded ? &FreeImage().mApi : nullptr; }

TString FreeImageLoadError() { return FreeImage().mLibraries.Explain(u"This image file"); }

}  // namespace velmora
