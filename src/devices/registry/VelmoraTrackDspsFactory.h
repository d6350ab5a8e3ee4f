#pragma once

#include "document/observables/Observable.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/Singleton.h"
#include "model/devices/FilterDeviceFactory.h"

namespace velmora {

// Makes the built-in devices known to the instance: a record per device
// under "Audio/Effects/Native" in the device factory, the audio side's and
// the editor view's creators in the player's and the views' factories, and
// the model classes in the process-wide class registry. It keeps nothing
// of its own but whether it has registered. The records carry the user's
// favourites and the Kovvel's presets; when the Kovvel's presets (or all
// presets) change, it registers again. One per plug-in instance; GUI role.
// The presets notifier serves the process, so a change may arrive while
// another instance is selected: the registry then works in its own.
class TVelmoraTrackDspsFactory : public TSingleton<TVelmoraTrackDspsFactory>,
                                 public TGuiObject,
                                 public TGlobalStorageAware {
 public:
  using TDeviceInfo = TFilterDeviceFactory::TDeviceInfo;

  static constexpr const char16_t* kCategory = u"Audio/Effects/Native";

  // Observes the device presets and hands the device factory the
  // browser's favourite hooks for the category.
  TVelmoraTrackDspsFactory();
  ~TVelmoraTrackDspsFactory() override;

  // Every row whose classes exist, in table order. Only the first call
  // logs and hands over the audio sides and views; later calls replace the
  // records alone.
  void RegisterDevices();
  bool DevicesRegistered() const { return mDevicesRegistered; }

  // The device browser's edits of the category, stored in the instance's
  // device preferences; false without them.
  static bool RenameFavoriteHook(const TDeviceInfo& record, int kind, const TString& name);
  static bool SetFavoriteHook(const TDeviceInfo& record, bool on, const TString& displayName,
                              const TDeviceInfo::TPresetInfo& preset);

 private:
  void OnDevicePresetsChanged(TObservable* sender, TNotificationKind kind);

  bool mDevicesRegistered = false;
};

// The start hook of the built-in devices, run by the first plug-in
// instance after the device model's: registers the preference and Kovvel
// document classes, gives the registry the classes of the Kovvel and the
// meta devices and creates
// the device preferences and then the registry, both also for every later
// instance, then hands over to the script device host. The end hook
// releases them in that order.
void RegisterTrackDeviceDocumentClasses();
void FinalizeTrackDeviceDocumentClasses();

}  // namespace velmora
