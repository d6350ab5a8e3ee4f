#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "model/devices/MetaDeviceLink.h"
#include "model/instrument/InstrumentTypes.h"
#include "model/instrument/MacroParameter.h"

namespace velmora {

class TFilterDevice;
class TFilterDeviceContainer;
class TInstrumentGlobalProperties;
class TInstrumentMacroParameter;
class TVelmoraInstrument;

// One target of an instrument macro: a parameter of a device in one of the
// instrument's modulation sets or sample effect chains, addressed by
// indices, and the range and curve the macro's 0 .. 100 is mapped onto.
// Indices that name nothing (any more) leave the mapping in its list, but
// every query and the transfer ignore it until they name something again.
class TInstrumentParameterMapping : public TDocumentNode {
 public:
  using TTargetChain = TInstrumentTypes::TTargetChain;

  TInstrumentParameterMapping();
  ~TInstrumentParameterMapping() override;

  // The macro and the instrument above it; null when there is none.
  TInstrumentMacroParameter* Macro() const;
  TVelmoraInstrument* Instrument() const;

  // Null where the indices name nothing.
  TFilterDeviceContainer* TargetChain() const;
  TFilterDevice* TargetDevice() const;
  TFilterDeviceParameter* Parameter() const;
  bool Resolves() const { return Parameter() != nullptr; }

  // Points the mapping at the parameter; one outside the instrument's sets
  // and chains leaves it unresolved.
  void AttachToParameter(const TFilterDeviceParameter* parameter);

  // "Modulation Set 01: LFO: Amplitude"; empty when it doesn't resolve.
  TString DisplayName() const;
  // "Mod. Set 01: LFO: Amp." with the short names of the device.
  TString ShortDisplayName() const;

  // The normalised position of the target's range a macro value 0 .. 100
  // gives, within 0 .. 1 (Max below Min runs downwards).
  float TargetPosition(float macroValue) const;
  // The macro value 0 .. 100 that gives the position; false when Max equals
  // Min, where every macro value gives the same.
  bool MacroValueOf(float position, float& macroValue) const;
  // Sets the target to what the macro value gives; nothing when the
  // mapping doesn't resolve.
  void TransferValue(float macroValue) const;

  TObservableTargetChain mDestChainType;
  TObservableBaseType<int> mDestChainIndex;
  TObservableBaseType<int> mDestDeviceIndex;
  TObservableBaseType<int> mDestParameterIndex;
  TObservableBaseType<float> mMin;
  TObservableBaseType<float> mMax;
  TObservableSignalScaling mScaling;
};

// The text of a macro's value. With exactly one resolving mapping onto a
// switch or a stepped parameter it is the target's own text of the value
// the macro gives it; otherwise the macro's 0 .. 100 with one decimal.
class TInstrumentMacroParameterValueConverter : public TValueConverter<float> {
 public:
  explicit TInstrumentMacroParameterValueConverter(TInstrumentMacroParameter* macro);

  TString ToString(float value, const TRange<float>& range) const override;
  // A text the target rejects fails. With Max equal to Min every macro
  // value gives the same target value: the text names none of them, so the
  // value stays as it was.
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;

 private:
  // The mapping whose target shows the text, or null.
  const TInstrumentParameterMapping* TextMapping() const;

  TWeakPtr<TInstrumentMacroParameter> mMacro;
};

// One of the instrument's eleven macros with its mappings: the eight the
// host automates as the plug-in's parameters, and those of pitch bend,
// modulation wheel and channel pressure. A parameter that a mapping
// resolves to is marked linked while any mapping of the instrument does.
class TInstrumentMacroParameter : public TMacroParameter {
 public:
  using TTargetChain = TInstrumentTypes::TTargetChain;

  explicit TInstrumentMacroParameter(const TString& name);
  ~TInstrumentMacroParameter() override;

  // Every resolving mapping marks its parameter.
  void LoadingEnds(bool success) override;

  TDocumentList<TInstrumentParameterMapping>& Mappings() const { return *mpMappings; }
  int MappingCount() const { return mpMappings->NodeCount(); }
  bool HasMappings() const { return MappingCount() > 0; }
  TInstrumentParameterMapping* Mapping(int index) const { return mpMappings->At(index); }
  TList<TInstrumentParameterMapping*> MappingList() const;
  bool IsMappedTo(const TFilterDeviceParameter* parameter) const;
  int MappingCountTo(const TFilterDeviceParameter* parameter) const;

  // An undoable insertion at the end.
  void AppendMapping(TInstrumentParameterMapping* mapping);
  // A plain append with notification, not undoable.
  void AppendMappingNode(TInstrumentParameterMapping* mapping);
  // An undoable removal of the mapping; nothing when it is not this
  // macro's.
  void RemoveMapping(const TInstrumentParameterMapping* mapping);
  // Every mapping that resolves to the parameter (undoable removals).
  void RemoveMappingsTo(const TFilterDeviceParameter* parameter);
  // Sets every resolving target to what the macro's value gives it.
  void TransferValue() const;

  TObservable& MappingAddedObservable() { return mpMappings->AddedObservable(); }
  TObservable& MappingRemovedObservable() { return mpMappings->RemovedObservable(); }
  // Fires after a mapping came, went or moved.
  TObservable& MappingsChangedObservable() { return mpMappings->AddedRemovedOrSwappedObservable(); }
  // Fires after a mapping came or went, a mapping's Min, Max or Scaling
  // changed, and after a load marked the targets.
  TObservable& ChangedObservable() { return mChanged; }

  TInstrumentGlobalProperties* GlobalProperties() const;
  TVelmoraInstrument* OwningInstrument() const;

  // The name the user gave it, else the one it was created with.
  TString ShownName() const;

  // ---- keeping the targets on their chains and devices: every mapping
  // of the chain type whose index lies in the closed range moves, goes or
  // is exchanged
  void ShiftTargetChains(TTargetChain type, const TRange<int>& chains, int delta);
  void RemoveTargetChain(TTargetChain type, int chain);
  void SwapTargetChains(TTargetChain type, int a, int b);
  // The same for the devices of one chain.
  void ShiftTargetDevices(TTargetChain type, int chain, const TRange<int>& devices, int delta);
  void RemoveTargetDevice(TTargetChain type, int chain, int device);
  void SwapTargetDevices(TTargetChain type, int chain, int a, int b);

 private:
  void MappingInserted(TObservable* sender, TNotificationKind kind);
  void MappingRemoved(TObservable* sender, TNotificationKind kind);
  void MappingValueChanged(TObservable* sender, TNotificationKind kind);
  void ObserveMapping(TInstrumentParameterMapping& mapping, bool observe);
  // Removes the mappings the predicate picks, from the back.
  template <typename TPredicate>
  void RemoveMappingsWhere(TPredicate predicate);

  TObservableBang mChanged;
  TPtr<TDocumentList<TInstrumentParameterMapping>> mpMappings;
};

}  // namespace velmora
