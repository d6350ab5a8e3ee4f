#include "model/instrument/InstrumentModel.h"

#include "document/xml/NodeRegistry.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SongModelClasses.h"

namespace velmora {

void RegisterInstrumentModelClasses() {
  // The song's registry lists the plain macro among its own classes.
  SetSongModelClassCreator(TString(u"TMacroParameter"),
                           &CreateDocumentNodeOfClass<TMacroParameter>);
  RegisterDocumentNodeClass(u"TVelmoraInstrument", &CreateDocumentNodeOfClass<TVelmoraInstrument>);
  RegisterDocumentNodeClass(u"TSample", &CreateDocumentNodeOfClass<TSample>);
  RegisterDocumentNodeClass(u"TSampleSplitMapping", &CreateDocumentNodeOfClass<TSampleSplitMapping>);
  RegisterDocumentNodeClass(u"TSampleSliceMarker", &CreateDocumentNodeOfClass<TSampleSliceMarker>);
  RegisterDocumentNodeClass(u"TSampleSliceMarkerList", &CreateDocumentNodeOfClass<TSampleSliceMarkerList>);
  // Modulation sets and effect chains.
  RegisterDocumentNodeClass(u"TSampleModulationSet", &CreateDocumentNodeOfClass<TSampleModulationSet>);
  RegisterDocumentNodeClass(u"TSampleMixerModulationDevice",
                            &CreateDocumentNodeOfClass<TSampleMixerModulationDevice>);
  RegisterDocumentNodeClass(u"TSampleModulationDeviceClipboard",
                            &CreateDocumentNodeOfClass<TSampleModulationDeviceClipboard>);
  RegisterDocumentNodeClass(u"TSampleModulationSetClipboard",
                            &CreateDocumentNodeOfClass<TSampleModulationSetClipboard>);
  RegisterDocumentNodeClass(u"TSampleFilterDeviceChain", &CreateDocumentNodeOfClass<TSampleFilterDeviceChain>);
  RegisterDocumentNodeClass(u"TInstrumentPluginRouting", &CreateDocumentNodeOfClass<TInstrumentPluginRouting>);
  RegisterDocumentNodeClass(u"TInstrumentParameterMapping",
                            &CreateDocumentNodeOfClass<TInstrumentParameterMapping>);
}

}  // namespace velmora
