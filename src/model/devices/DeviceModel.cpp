#include "model/devices/DeviceModel.h"

#include "document/nodes/DocumentListTemplate.h"
#include "document/xml/NodeRegistry.h"
#include "model/devices/FilterDevicePort.h"
#include "model/devices/FilterDevicePreset.h"
#include "model/devices/MidiMapping.h"

namespace velmora {

void RegisterDeviceModelDocumentClasses() {
  RegisterDocumentNodeClass(u"TFilterDevicePreset", &CreateDocumentNodeOfClass<TFilterDevicePreset>);
  RegisterDocumentNodeClass(u"TFilterDeviceInputPort",
                            &CreateDocumentNodeOfClass<TFilterDeviceInputPort>);
  RegisterDocumentNodeClass(u"TFilterDeviceOutputPort",
                            &CreateDocumentNodeOfClass<TFilterDeviceOutputPort>);
  RegisterDocumentNodeClass(u"TMidiMapping", &CreateDocumentNodeOfClass<TMidiMapping>);
  RegisterDocumentNodeClass(u"TDocumentList<TMidiMapping>",
                            &CreateDocumentNodeOfClass<TDocumentList<TMidiMapping>>);
  CreateClassPresetsNotifier();
}

void FinalizeDeviceModel() { DestroyClassPresetsNotifier(); }

}  // namespace velmora
