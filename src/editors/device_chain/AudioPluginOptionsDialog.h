#pragma once

#include <functional>

#include "foundation/threads/Singleton.h"
#include "gui/views/Dialog.h"
#include "gui/views/TextField.h"
#include "gui/widgets/SwitchButton.h"
#include "hosting/api/AudioPluginCacheEntry.h"
#include "model/devices/FilterDeviceFactory.h"

namespace velmora {

class TAudioPluginDevice;
class TFilterDeviceView;

// The plug-in type a device's options dialog edits: the effect path of
// the device's architecture and the device's plug-in identifier.
TFilterDeviceFactory::TDeviceInfo AudioPluginOptionsInfoOf(TAudioPluginDevice& device);

// The options the host keeps for one plug-in type: its names, whether the
// device lists show it, and how it is run. Each change is stored in the
// host's cache at once and applied to every device of the plug-in in the
// song. A plug-in the cache does not know shows the defaults with its
// switches disabled and its fields read-only: a change could be stored
// nowhere.
class TAudioPluginOptionsView : public TView {
 public:
  using TDeviceInfo = TFilterDeviceFactory::TDeviceInfo;
  using TApplyOptions = std::function<void(TFilterDeviceView* deviceView,
                                           const TAudioPluginCacheEntry& oldEntry,
                                           const TAudioPluginCacheEntry& newEntry)>;

  TAudioPluginOptionsView(const TDeviceInfo& info, TFilterDeviceView* deviceView);
  ~TAudioPluginOptionsView() override;

  bool IsKnownPlugin() const { return mIsKnownPlugin; }
  const TAudioPluginCacheEntry& Entry() const { return mEntry; }

  TString DisplayName() const { return mEntry.mOptions.mDisplayName; }
  // An empty name is refused.
  void SetDisplayName(const TString& name);
  TString ShortDisplayName() const { return mEntry.mOptions.mShortDisplayName; }
  void SetShortDisplayName(const TString& name);
  bool IsVisible() const { return mEntry.mOptions.mIsVisible; }
  void SetVisible(bool visible);
  bool NeedsStaticProcessingBuffer() const { return mEntry.mOptions.mNeedsStaticProcessingBuffer; }
  void SetNeedsStaticProcessingBuffer(bool flag);
  bool EnableAutoSuspending() const { return mEntry.mOptions.mEnableAutoSuspending; }
  void SetEnableAutoSuspending(bool flag);
  bool SupportsMultiProcessors() const { return mEntry.mOptions.mSupportsMultiProcessors; }
  void SetSupportsMultiProcessors(bool flag);

  TTextField& DisplayNameField() const { return *mpDisplayNameField; }
  TTextField& ShortNameField() const { return *mpShortNameField; }
  // "Show in device browsers", then the three processing switches in
  // their order on screen.
  TSwitchButtonViewPair<bool>& OptionSwitch(int index) const { return *mpSwitches[index]; }
  static constexpr int kSwitchCount = 4;

  // Renames and reconfigures the devices of the new entry's plug-in in the
  // document of the view's device: the tracks' chains and the
  // instruments' sample chains of a song, else the device's own chain.
  static void ApplyOptionsToDevices(TFilterDeviceView* deviceView,
                                    const TAudioPluginCacheEntry& oldEntry,
                                    const TAudioPluginCacheEntry& newEntry);

 private:
  void BuildNamesGroup(TView& parent);
  void BuildCompatibilityGroup(TView& parent);
  void BuildNoteGroup(TView& parent);
  TTextField* AddNameRow(TView& group, const char16_t* label,
                         TString (TAudioPluginOptionsView::*getter)() const,
                         void (TAudioPluginOptionsView::*setter)(const TString&));
  TSwitchButtonViewPair<bool>* AddSwitch(TView& group, const char16_t* caption,
                                         bool (TAudioPluginOptionsView::*getter)() const,
                                         void (TAudioPluginOptionsView::*setter)(bool));
  // Stores the entry changed by the function and applies it.
  void Change(const std::function<void(TAudioPluginOptions&)>& change);

  TDeviceInfo mInfo;
  int32_t mTextWidth;
  TAudioPluginCacheEntry mEntry;
  bool mIsKnownPlugin = false;
  TWeakPtr<TFilterDeviceView> mDeviceView;
  TApplyOptions mApplyOptions = &TAudioPluginOptionsView::ApplyOptionsToDevices;
  TPtr<TTextField> mpDisplayNameField;
  TPtr<TTextField> mpShortNameField;
  TPtr<TSwitchButtonViewPair<bool>> mpSwitches[kSwitchCount];
};

// "Plugin Options": the options view of one plug-in type in a modeless
// dialog. A device view opens at most one (OpenedInstance) and closes it
// when it goes.
class TAudioPluginOptionsDialog : public TGloballyAccessible<TAudioPluginOptionsDialog>,
                                  public TDialog {
 public:
  TAudioPluginOptionsDialog(const TFilterDeviceFactory::TDeviceInfo& info,
                            TFilterDeviceView* deviceView);
  ~TAudioPluginOptionsDialog() override;

  static TAudioPluginOptionsDialog* OpenedInstance() { return Instance(); }
  TFilterDeviceView* DeviceView() const { return mDeviceView.Get(); }
  TAudioPluginOptionsView& OptionsView() const { return *mpOptionsView; }

 private:
  TWeakPtr<TFilterDeviceView> mDeviceView;
  TPtr<TAudioPluginOptionsView> mpOptionsView;
};

}  // namespace velmora
