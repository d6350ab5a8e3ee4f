/*
 * Sets up the two drag payloads for devices: each passes its own kType text to the base, and holds
 * the device in a counted pointer for as long as the payload lives.
 */
#include "editors/device_chain/DeviceDragContents.h"

#include "model/devices/FilterDevice.h"

namespace velmora {

TExistingFilterDeviceDragContent::TExistingFilterDeviceDragContent(TView* source,
                                                                   TFilterDevice* device,
                                                                   const TDragImages& images)
    : TDragContent(source, TString(kType), images), mpDevice(device) {}

// Defined here, where the full type of TFilterDevice is included; the header only declares it.
TExistingFilterDeviceDragContent::~TExistingFilterDeviceDragContent() = default;

TNewFilterDeviceDragContent::TNewFilterDeviceDragContent(TView* source, TFilterDevice* device,
                                                         const TPresetReference& preset,
                                                         const TDragImages& images)
    : TDragContent(source, TString(kType), images), mpDevice(device), mPreset(preset) {}

TNewFilterDeviceDragContent::~TNewFilterDeviceDragContent() = default;

}  // namespace velmora
