/*
 * Brings the device model up and takes it down. The start hook registers node classes and
 * clipboard slots, then sets up the device factory, the plugin hook registrar, the preset file
 * cache, the preset libraries, the class-presets notifier and the upgrade callbacks. The end hook
 * takes the objects and the registrar down in the opposite order, and makes no call to withdraw
 * the classes, slots or upgrade callbacks.
 */
#include "model/devices/DeviceModel.h"

#include "document/nodes/DocumentListTemplate.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/application/Clipboard.h"
#include "hosting/api/AudioPlugin.h"
#include "model/devices/AudioPluginDeviceFactory.h"
#include "model/devices/DeviceChainUpgrades.h"
#include "model/devices/Envelope.h"
#include "model/devices/EnvelopeSelection.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/FilterDeviceGraph.h"
#include "model/devices/FilterDevicePort.h"
#include "model/devices/FilterDevicePreset.h"
#include "model/devices/MidiMapping.h"
#include "model/devices/Timeline.h"
#include "model/devices/presets/PresetFileCache.h"

namespace velmora {

namespace {

// Ties the name that documents use to the type that is created. The compiler can't check that the
// two agree, so a wrong name here would show only when a node is made by name.
template <typename T>
void Register(const char16_t* className) {
  RegisterDocumentNodeClass(className, &CreateDocumentNodeOfClass<T>);
}

}  // namespace

void RegisterDeviceModelDocumentClasses() {
  Register<TTimeTrackSelection>(u"TTimeTrackSelection");
  Register<TClipInstance>(u"TClipInstance");
  Register<TClipList>(u"TClipList");
  // The names of template classes are registered in full, brackets included, as the text is what a
  // lookup by name has to match.
  Register<TDocumentPtr<TClip>>(u"TDocumentPtr<TClip>");
  Register<TDocumentPtr<TClipInstance>>(u"TDocumentPtr<TClipInstance>");
  Register<TFilterDevicePreset>(u"TFilterDevicePreset");
  Register<TFilterDeviceInputPort>(u"TFilterDeviceInputPort");
  Register<TFilterDeviceOutputPort>(u"TFilterDeviceOutputPort");
  Register<TFilterDeviceGraph>(u"TFilterDeviceGraph");
  Register<TFilterDeviceGraphConnection>(u"TFilterDeviceGraphConnection");
  Register<TFilterDeviceClipboard>(u"TFilterDeviceClipboard");
  Register<TFilterDeviceContainerClipboard>(u"TFilterDeviceContainerClipboard");
  Register<TMidiMapping>(u"TMidiMapping");
  Register<TDocumentList<TMidiMapping>>(u"TDocumentList<TMidiMapping>");
  Register<TDocumentPtr<TFilterDevicePort>>(u"TDocumentPtr<TFilterDevicePort>");
  Register<TDocumentPtr<TFilterDevice>>(u"TDocumentPtr<TFilterDevice>");
  Register<TEnvelope>(u"TEnvelope");
  Register<TDocumentList<TEnvelope>>(u"TDocumentList<TEnvelope>");
  Register<TEnvelopeSelection>(u"TEnvelopeSelection");
  Register<TEnvelopeSelectionContent>(u"TEnvelopeSelectionContent");
  // Copies of bare chains and time-line tracks are made by class name too
  // (clones, undo of a removal).
  Register<TFilterDeviceContainer>(u"TFilterDeviceContainer");
  Register<TTrack>(u"TTrack");
  for (const char16_t* pClassName : {u"TEnvelope", u"TEnvelopeSelectionContent",
                                     u"TFilterDeviceClipboard", u"TFilterDeviceContainerClipboard"}) {
    // The slot name comes from the same function that clipboard reading and writing use, so their
    // lookups ask for the name registered here. A further clipboard class needs an entry in this
    // list as well as its node registration above.
    TClipboard::RegisterSlot(ClipboardSlotNameOf(TString(pClassName)));
  }
  // An existing factory is kept, as is an existing preset file cache below; the libraries and the
  // notifier are set up without such a test.
  if (!TFilterDeviceFactory::Instance()) {
    TFilterDeviceFactory::Create();
  }
  SetPluginDeviceHookRegistrar(&TAudioPluginDeviceFactory::RegisterHostHooks);
  if (!TPresetFileCache::Instance()) {
    TPresetFileCache::Create();
  }
  InitPresetLibraries();
  CreateClassPresetsNotifier();
  PlugInDeviceChainUpgrades();
}

void FinalizeDeviceModel() {
  // The notifier was created after the libraries, the cache and the factory, so it goes before
  // them.
  DestroyClassPresetsNotifier();
  FinalizePresetLibraries();
  TPresetFileCache::Destroy();
  // Clears the registrar set at the start while the factory still exists.
  SetPluginDeviceHookRegistrar(nullptr);
  TFilterDeviceFactory::Destroy();
}

}  // namespace velmora
