#include "model/devices/DeviceModel.h"

#include "document/nodes/DocumentListTemplate.h"
#include "document/xml/NodeRegistry.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/FilterDeviceGraph.h"
#include "model/devices/FilterDevicePort.h"
#include "model/devices/FilterDevicePreset.h"
#include "model/devices/MidiMapping.h"
#include "model/devices/Timeline.h"
#include "model/devices/presets/PresetFileCache.h"
#include "plugin_shell/clipboard/Clipboard.h"

namespace velmora {

namespace {

template <typename T>
void Register(const char16_t* className) {
  RegisterDocumentNodeClass(className, &CreateDocumentNodeOfClass<T>);
}

}  // namespace

void RegisterDeviceModelDocumentClasses() {
  Register<TFilterDevicePreset>(u"TFilterDevicePreset");
  Register<TFilterDeviceInputPort>(u"TFilterDeviceInputPort");
  Register<TFilterDeviceOutputPort>(u"TFilterDeviceOutputPort");
  Register<TMidiMapping>(u"TMidiMapping");
  Register<TDocumentList<TMidiMapping>>(u"TDocumentList<TMidiMapping>");
  Register<TFilterDeviceContainer>(u"TFilterDeviceContainer");
  Register<TFilterDeviceClipboard>(u"TFilterDeviceClipboard");
  Register<TFilterDeviceContainerClipboard>(u"TFilterDeviceContainerClipboard");
  Register<TFilterDeviceGraph>(u"TFilterDeviceGraph");
  Register<TFilterDeviceGraphConnection>(u"TFilterDeviceGraphConnection");
  Register<TDocumentPtr<TFilterDevice>>(u"TDocumentPtr<TFilterDevice>");
  Register<TDocumentPtr<TFilterDevicePort>>(u"TDocumentPtr<TFilterDevicePort>");
  Register<TDocumentPtr<TClip>>(u"TDocumentPtr<TClip>");
  Register<TDocumentPtr<TClipInstance>>(u"TDocumentPtr<TClipInstance>");
  Register<TTimeTrackSelection>(u"TTimeTrackSelection");
  Register<TClipInstance>(u"TClipInstance");
  Register<TClipList>(u"TClipList");
  Register<TTrack>(u"TTrack");
  TClipboard::RegisterSlot(ClipboardSlotNameOf(TString(u"TFilterDeviceClipboard")));
  TClipboard::RegisterSlot(ClipboardSlotNameOf(TString(u"TFilterDeviceContainerClipboard")));
  InitPresetLibraries();
  CreateClassPresetsNotifier();
}

void CreateDeviceModelSingletons() {
  if (!TPresetFileCache::Instance()) {
    TPresetFileCache::Create();
  }
  if (!TFilterDeviceFactory::Instance()) {
    TFilterDeviceFactory::Create();
  }
}

void DestroyDeviceModelSingletons() {
  TFilterDeviceFactory::Destroy();
  TPresetFileCache::Destroy();
}

void FinalizeDeviceModel() {
  DestroyClassPresetsNotifier();
  FinalizePresetLibraries();
}

}  // namespace velmora
