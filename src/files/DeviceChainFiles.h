#pragma once

#include "model/devices/FilterDeviceContainer.h"

namespace velmora {

// The document of device chain files: any effect, no fixed mixer, so every
// device may go.
class TVelmoraDeviceChain : public TFilterDeviceContainer {
 public:
  TVelmoraDeviceChain();

  // One undo step: this chain's devices become copies of the source's,
  // without a fixed mixer the source keeps.
  void CopyDevicesFrom(const TFilterDeviceContainer& source);
};

// Registers the chain document's class; part of file handling's start.
void RegisterDeviceChainFileClasses();

}  // namespace velmora
