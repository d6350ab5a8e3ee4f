#pragma once

#include "document/observables/Observable.h"
#include "foundation/memory/List.h"
#include "foundation/threads/Singleton.h"
#include "hosting/api/AudioPluginCacheEntry.h"
#include "model/devices/FilterDeviceFactory.h"

namespace velmora {

// The document side of hosted plug-ins in the device factory: every
// plug-in category creates a plug-in device for a name it does not know,
// so that a song keeps a device whose plug-in is missing, and the host's
// lists become the categories' device infos, at construction and whenever
// the host announces a changed list. One per plug-in instance,
// made by file handling's start hook; without a device factory its
// construction raises TReadableException.
class TAudioPluginDeviceFactory : public TGuiObject, public TSingleton<TAudioPluginDeviceFactory> {
 public:
  TAudioPluginDeviceFactory();

  // The host calls this after a list of its cache changed: the infos of
  // the architecture's instruments (or effects) become one per entry.
  static void RebuildDeviceInfos(int architecture, bool instruments,
                                 const TList<TAudioPluginCacheEntry>& entries);

  // The device factory's creators: a known plug-in from the current
  // request's record, an unknown one from its category and name alone.
  static TPtr<TFilterDevice> CreateKnownPluginDevice();
  static TPtr<TFilterDevice> CreateUnknownPluginDevice();

  // The plug-in host's registrar: the device browser's name, visibility
  // and favourite edits of the device path go to the instance's host.
  static void RegisterHostHooks(const TString& devicePath);

 private:
  // A list of the host's changed: its category's infos follow it.
  void OnPluginListChanged(TObservable* sender, TNotificationKind kind);
};

}  // namespace velmora
