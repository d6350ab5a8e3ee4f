#pragma once

#include <cstdint>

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

// The most devices a chain file may bring: meta devices name a chain's
// devices by the indices 0 to 255. A file with more is refused whole
// (TReadableException) before any of them is placed.
constexpr int kMaxDeviceChainFileDevices = 256;
void CheckDeviceChainFileDeviceCount(int64_t devices);

// Registers the chain document's class; part of file handling's start.
void RegisterDeviceChainFileClasses();

}  // namespace velmora
