#pragma once

#include <FreeImage.h>

#include "foundation/text/String.h"

namespace velmora {

// FreeImage is opened when the first image file is read or written, not
// linked: a host that only plays an instrument never maps it (nor the
// dozen image codecs it pulls in). The functions the GUI calls, by their
// own names.
struct TFreeImageApi {
#define VELMORA_FREEIMAGE_FUNCTIONS(X) \
  X(FreeImage_Initialise)              \
  X(FreeImage_SetOutputMessage)        \
  X(FreeImage_Allocate)                \
  X(FreeImage_Unload)                  \
  X(FreeImage_Save)                    \
  X(FreeImage_Load)                    \
  X(FreeImage_OpenMemory)              \
  X(FreeImage_CloseMemory)             \
  X(FreeImage_SeekMemory)              \
  X(FreeImage_LoadFromMemory)          \
  X(FreeImage_GetWidth)                \
  X(FreeImage_GetHeight)               \
  X(FreeImage_GetBPP)                  \
  X(FreeImage_GetPitch)                \
  X(FreeImage_GetScanLine)             \
  X(FreeImage_GetColorType)            \
  X(FreeImage_GetImageType)            \
  X(FreeImage_GetRedMask)              \
  X(FreeImage_GetGreenMask)            \
  X(FreeImage_GetBlueMask)             \
  X(FreeImage_ConvertTo16Bits555)      \
  X(FreeImage_ConvertTo16Bits565)      \
  X(FreeImage_ConvertTo24Bits)         \
  X(FreeImage_ConvertTo32Bits)
#define VELMORA_FREEIMAGE_POINTER(name) decltype(&::name) name = nullptr;
  VELMORA_FREEIMAGE_FUNCTIONS(VELMORA_FREEIMAGE_POINTER)
#undef VELMORA_FREEIMAGE_POINTER
};

// The API, opened and initialised at the first call (thread-safe), its
// import errors going to the log ("Graphport: Image import error: ...");
// null when the library or a function is missing, with the reason in
// FreeImageLoadError.
const TFreeImageApi* LoadedFreeImage();
// What failed the load, for the user: "This image file needs
// libfreeimage.so.3, which could not be loaded: ...".
TString FreeImageLoadError();
// The library, opened at the first image file.
extern const char* const kFreeImageLibrary;

}  // namespace velmora
