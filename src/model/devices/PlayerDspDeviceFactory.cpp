/*
 * Finds the maker of a device's audio side by the class name of its document, then by asking the
 * fallback creators in turn. The mixer classes take one more step: each registered info holds an
 * index into a table shared by the process and reads the table only when a device is made. A
 * processor installed after the registration therefore still takes effect, while the DSP factory
 * itself must exist before the mixer factory is constructed.
 */
#include "model/devices/PlayerDspDeviceFactory.h"

#include "foundation/memory/NeverDestroyed.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

// ---- player DSP factory

void TPlayerDspDeviceFactory::RegisterDeviceInfos(const TList<TDeviceInfo>& infos) {
  for (const TDeviceInfo& info : infos) {
    mDeviceInfos.Append(info);
  }
}

void TPlayerDspDeviceFactory::RegisterFallbackCreator(const TCreator& creator) {
  mFallbackCreators.Append(creator);
}

TPtr<TDspDevice> TPlayerDspDeviceFactory::CreateDspDevice(TFilterDevice* device,
                                                          TDeviceType type) const {
  const TString className = TFilterDevice::ClassNameOf(device);
  for (const TDeviceInfo& info : mDeviceInfos) {
    if (info.mClassName == className) {
      // Calling an empty std::function raises std::bad_function_call, so an info without a creator
      // is answered with null here.
      return info.mCreator ? info.mCreator(device, type) : nullptr;
    }
  }
  for (const TCreator& creator : mFallbackCreators) {
    if (TPtr<TDspDevice> pDspDevice = creator(device, type)) {
      return pDspDevice;
    }
  }
  return nullptr;
}

// ---- mixer devices of the song

namespace {

constexpr int kMixerClassCount = 5;
constexpr const char16_t* kMixerClassNames[kMixerClassCount] = {
    u"TTrackMixerDevice", u"TGroupTrackMixerDevice", u"TMasterTrackMixerDevice",
    u"TSendTrackMixerDevice", u"TSampleMixerDevice"};

// The processors the player installed, by the index of their class.
struct TProcessorCreators {
  TPlayerDspDeviceFactory::TCreator mCreators[kMixerClassCount];
};
TPlayerDspDeviceFactory::TCreator* ProcessorCreators() {
  // Built on the first call, so the table is ready whether an install or a device request comes
  // first.
  static TNeverDestroyed<TProcessorCreators> sCreators;
  return sCreators->mCreators;
}

}  // namespace

TList<TString> TVelmoraSongMixerDeviceFactory::MixerClassNames() {
  TList<TString> names;
  for (const char16_t* pName : kMixerClassNames) {
    names.Append(TString(pName));
  }
  return names;
}

void TVelmoraSongMixerDeviceFactory::SetProcessorCreator(
    const TString& className, const TPlayerDspDeviceFactory::TCreator& creator) {
  for (int i = 0; i < kMixerClassCount; ++i) {
    // A name outside the table matches nothing and leaves the installed processors as they were.
    if (className == kMixerClassNames[i]) {
      ProcessorCreators()[i] = creator;
    }
  }
}

TVelmoraSongMixerDeviceFactory::TVelmoraSongMixerDeviceFactory() {
  TList<TPlayerDspDeviceFactory::TDeviceInfo> infos;
  for (int i = 0; i < kMixerClassCount; ++i) {
    // The index is captured by value because the creator outlives the loop; a captured reference
    // would dangle.
    infos.Append({TString(kMixerClassNames[i]),
                  [i](TFilterDevice* device, TPlayerDspDeviceFactory::TDeviceType type) {
                    const TPlayerDspDeviceFactory::TCreator& creator = ProcessorCreators()[i];
                    return creator ? creator(device, type) : TPtr<TDspDevice>();
                  }});
  }
  TPlayerDspDeviceFactory* pFactory = TPlayerDspDeviceFactory::Instance();
  // Made in the wrong order, the mixers would silently play without their
  // processors.
  if (!pFactory) {
    throw TReadableException(
        TString(u"The mixer devices' factory needs the player's DSP device factory first."));
  }
  pFactory->RegisterDeviceInfos(infos);
}

}  // namespace velmora
