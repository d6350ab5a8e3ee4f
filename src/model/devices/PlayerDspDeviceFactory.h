#pragma once

#include <functional>

#include "document/observables/Observable.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The audio side of a device, made and run by the player; the device model
// only hands out counted pointers to it.
class TDspDevice;
class TFilterDevice;

// Makes the audio side of a device document, by the document's class name.
// One per plug-in instance. Registrations happen while the instance
// starts; afterwards the lists stay as they are, so lookups take no lock.
class TPlayerDspDeviceFactory : public TSingleton<TPlayerDspDeviceFactory> {
 public:
  enum TDeviceType : int { kChainDevice = 0, kPluginInstrument = 1 };
  // Null when it makes nothing for the document.
  using TCreator = std::function<TPtr<TDspDevice>(TFilterDevice* device, TDeviceType type)>;

  struct TDeviceInfo {
    TString mClassName;
    TCreator mCreator;
  };

  void RegisterDeviceInfos(const TList<TDeviceInfo>& infos);
  const TList<TDeviceInfo>& DeviceInfos() const { return mDeviceInfos; }
  // Tried in order for classes no info names.
  void RegisterFallbackCreator(const TCreator& creator);

  // The first info of the document's exact class decides, also when it
  // makes nothing; without one the first fallback that makes something.
  TPtr<TDspDevice> CreateDspDevice(TFilterDevice* device, TDeviceType type) const;

 private:
  TList<TDeviceInfo> mDeviceInfos;
  TList<TCreator> mFallbackCreators;
};

// Registers the audio sides of the mixer devices of tracks and samples
// with the instance's player DSP factory; without one its construction
// raises TReadableException. One per plug-in instance, made by file
// handling's start hook.
class TVelmoraSongMixerDeviceFactory : public TGuiObject,
                                       public TSingleton<TVelmoraSongMixerDeviceFactory> {
 public:
  TVelmoraSongMixerDeviceFactory();

  // The five mixer classes, in the order they are registered.
  static TList<TString> MixerClassNames();
  // The player installs the processor of each mixer class here, once per
  // process; until it does, the class gets no processor.
  static void SetProcessorCreator(const TString& className,
                                  const TPlayerDspDeviceFactory::TCreator& creator);
};

}  // namespace velmora
