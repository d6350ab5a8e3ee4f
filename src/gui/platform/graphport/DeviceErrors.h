#pragma once

#include <cstdint>

namespace velmora {

// The result codes the drawing device reports by, with the values of the
// DirectDraw 7 headers, so that logs read the same on every platform.
enum TDeviceResult : int32_t {
  kDeviceOk = 0,
  kDeviceGeneric = static_cast<int32_t>(0x80004005u),
  kDeviceOutOfMemory = static_cast<int32_t>(0x8007000Eu),
  kDeviceInvalidParams = static_cast<int32_t>(0x80070057u),
  kDeviceSurfaceBusy = static_cast<int32_t>(0x887601AEu),
  kDeviceSurfaceLost = static_cast<int32_t>(0x887601C2u),
  kDeviceTooBigSize = static_cast<int32_t>(0x887601E0u),
  kDeviceWasStillDrawing = static_cast<int32_t>(0x8876021Cu),
  kDeviceNoDirectDrawHw = static_cast<int32_t>(0x88760233u),
  kDeviceNotLocked = static_cast<int32_t>(0x88760248u),
};

// The symbolic name of a device result; "Unknown DirectDraw Error" for any
// code outside the table, success included. Never null.
const char* DirectDrawErrorName(int32_t result);

}  // namespace velmora
