#include "model/instrument/InstrumentMacroParameter.h"

namespace velmora {

namespace {

constexpr int kStored = kMemberWritten | kMemberUndoable;

}  // namespace

TInstrumentParameterMapping::TInstrumentParameterMapping()
    : mDestChainType(TInstrumentTypes::TTargetChain::kModulationSet),
      mDestChainIndex(-1),
      mDestDeviceIndex(-1),
      mDestParameterIndex(-1),
      mMin(0.0f),
      mMax(1.0f),
      mScaling(TAudioTypes::kSignalScalingLinear) {
  VELMORA_ADD_MEMBER(mDestChainType, kStored);
  VELMORA_ADD_MEMBER(mDestChainIndex, kStored);
  VELMORA_ADD_MEMBER(mDestDeviceIndex, kStored);
  VELMORA_ADD_MEMBER(mDestParameterIndex, kStored);
  VELMORA_ADD_MEMBER(mMin, kStored);
  VELMORA_ADD_MEMBER(mMax, kStored);
  VELMORA_ADD_MEMBER(mScaling, kStored);
  UpdateElementName();
}

TInstrumentParameterMapping::~TInstrumentParameterMapping() = default;

TInstrumentMacroParameter::TInstrumentMacroParameter(const TString& name)
    : TMacroParameter(name), mpMappings(new TDocumentList<TInstrumentParameterMapping>()) {
  // The plain 0 .. 100 without unit: the host shows the macro's number. The
  // targets' own texts join with the resolving of mappings.
  SetValueConverter(TPtr<TValueConverter<float>>(new TValueConverter<float>(
      TRange<float>{0.0f, 100.0f}, TString(), TString(), TString(u"%.1f"), TString(u"%g"))));
  AddChildNode(mpMappings.Get(), MemberElementName(u"mpMappings"), kStored);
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
