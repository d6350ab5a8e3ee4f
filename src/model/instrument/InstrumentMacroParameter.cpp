#include "model/instrument/InstrumentMacroParameter.h"

namespace velmora {

TInstrumentParameterMapping::TInstrumentParameterMapping()
    : mDestChainType(TInstrumentTypes::TTargetChain::kModulationSet),
      mDestChainIndex(-1),
      mDestDeviceIndex(-1),
      mDestParameterIndex(-1),
      mMin(0.0f),
      mMax(1.0f),
      mScaling(TAudioTypes::kSignalScalingLinear) {
  VELMORA_ADD_MEMBER(mDestChainType, kMemberStored);
  VELMORA_ADD_MEMBER(mDestChainIndex, kMemberStored);
  VELMORA_ADD_MEMBER(mDestDeviceIndex, kMemberStored);
  VELMORA_ADD_MEMBER(mDestParameterIndex, kMemberStored);
  VELMORA_ADD_MEMBER(mMin, kMemberStored);
  VELMORA_ADD_MEMBER(mMax, kMemberStored);
  VELMORA_ADD_MEMBER(mScaling, kMemberStored);
  UpdateElementName();
}

TInstrumentParameterMapping::~TInstrumentParameterMapping() = default;

TInstrumentMacroParameter::TInstrumentMacroParameter(const TString& name)
    : TMacroParameter(name), mpMappings(new TDocumentList<TInstrumentParameterMapping>()) {
  // The plain 0 .. 100 without unit: the host shows the macro's number. The
  // targets' own texts join with the resolving of mappings.
  SetValueConverter(TPtr<TValueConverter<float>>(new TValueConverter<float>(
      TRange<float>{0.0f, 100.0f}, TString(), TString(), TString(u"%.1f"), TString(u"%g"))));
  AddChildNode(mpMappings.Get(), MemberElementName(u"mpMappings"), kMemberStored);
  UpdateElementName();
}

TInstrumentMacroParameter::~TInstrumentMacroParameter() = default;

void TInstrumentMacroParameter::AppendMappingNode(TInstrumentParameterMapping* mapping) {
  mpMappings->Append(mapping);
}

TString TInstrumentMacroParameter::ShownName() const {
  const TString name = DisplayName();
  return name.IsEmpty() ? Name() : name;
}

}  // namespace velmora
