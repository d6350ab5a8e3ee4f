#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "model/devices/MetaDeviceLink.h"
#include "model/instrument/InstrumentTypes.h"
#include "model/instrument/MacroParameter.h"

namespace velmora {

// One target of an instrument macro: a parameter of a device in one of the
// instrument's modulation sets or sample effect chains, addressed by
// indices, and the range and curve the macro's 0 .. 100 is mapped onto.
// So far it is stored and counted; resolving and transferring join later.
class TInstrumentParameterMapping : public TDocumentNode {
 public:
  TInstrumentParameterMapping();
  ~TInstrumentParameterMapping() override;

  TObservableTargetChain mDestChainType;
  TObservableBaseType<int> mDestChainIndex;
  TObservableBaseType<int> mDestDeviceIndex;
  TObservableBaseType<int> mDestParameterIndex;
  TObservableBaseType<float> mMin;
  TObservableBaseType<float> mMax;
  TObservableSignalScaling mScaling;
};

// One of the instrument's macros with its mappings: the eight the host
// automates as the plug-in's parameters.
class TInstrumentMacroParameter : public TMacroParameter {
 public:
  explicit TInstrumentMacroParameter(const TString& name);
  ~TInstrumentMacroParameter() override;

  TDocumentList<TInstrumentParameterMapping>& Mappings() const { return *mpMappings; }
  int MappingCount() const { return mpMappings->NodeCount(); }
  bool HasMappings() const { return MappingCount() > 0; }
  // A plain append with notification, not undoable.
  void AppendMappingNode(TInstrumentParameterMapping* mapping);
  // Fires after a mapping came, went or moved.
  TObservable& MappingsChangedObservable() { return mpMappings->AddedRemovedOrSwappedObservable(); }

  // The name the user gave it, else the one it was created with.
  TString ShownName() const;

 private:
  TPtr<TDocumentList<TInstrumentParameterMapping>> mpMappings;
};

}  // namespace velmora
