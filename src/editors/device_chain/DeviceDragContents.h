#pragma once

#include "gui/views/DragContent.h"

namespace velmora {

class TFilterDevice;

// A device of a chain being moved, or copied with Control.
class TExistingFilterDeviceDragContent : public TDragContent {
 public:
  static constexpr const char16_t* kType = u"ExistingFilterDevice";

  TExistingFilterDeviceDragContent(TView* source, TFilterDevice* device, const TDragImages& images);
  ~TExistingFilterDeviceDragContent() override;

  // Kept alive even when its chain drops it during the drag.
  TFilterDevice* Device() const { return mpDevice.Get(); }

 private:
  TPtr<TFilterDevice> mpDevice;
};

// A device the browser just made, with the preset to give it (both empty
// for its default settings). Only ever inserted: Control changes nothing.
class TNewFilterDeviceDragContent : public TDragContent {
 public:
  static constexpr const char16_t* kType = u"NewFilterDevice";

  struct TPresetReference {
    TString mName;
    TString mLibrary;
  };

  TNewFilterDeviceDragContent(TView* source, TFilterDevice* device,
                              const TPresetReference& preset, const TDragImages& images);
  ~TNewFilterDeviceDragContent() override;

  TFilterDevice* Device() const { return mpDevice.Get(); }
  TPresetReference PresetReference() const { return mPreset; }

  bool CanCopy() const override { return false; }

 private:
  TPtr<TFilterDevice> mpDevice;
  TPresetReference mPreset;
};

}  // namespace velmora
