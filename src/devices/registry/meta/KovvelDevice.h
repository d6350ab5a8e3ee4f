#pragma once

#include "model/devices/EffectDeviceChain.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/MetaDeviceLink.h"
#include "model/instrument/MacroParameter.h"

namespace velmora {

class TKovvelDevice;
class TKovvelMacroParameter;

// One macro-to-parameter mapping: a parameter of a device of the Kovvel's
// inner chain, addressed by indices, and the range and curve the macro's
// 0 .. 100 is mapped onto (Min above Max runs downwards).
class TKovvelParameterMapping : public TDocumentNode {
 public:
  TKovvelParameterMapping();

  // Null when the indices name no inner device or parameter.
  TFilterDevice* DestinationDevice() const;
  TFilterDeviceParameter* DestinationParameter() const;
  // The parameter index is cleared first, so that the pair never names a
  // parameter of the wrong device.
  void SetDestination(const TFilterDeviceParameter* parameter);

  // The normalised destination value for a normalised macro value.
  float MapValue(float normalized) const;
  // Its inverse, clamped to 0 .. 1.
  float UnmapValue(float destination) const;

  TObservableBaseType<int> mDestDeviceIndex;
  TObservableBaseType<int> mDestParameterIndex;
  TObservableBaseType<float> mMin;
  TObservableBaseType<float> mMax;
  TObservableSignalScaling mScaling;
};

// The text of a macro's value: with exactly one mapping whose destination
// exists, the destination's own text of the value the macro gives it;
// otherwise the macro's 0 .. 100 with one decimal.
class TKovvelMacroParameterValueConverter : public TValueConverter<float> {
 public:
  explicit TKovvelMacroParameterValueConverter(TKovvelMacroParameter* macro);

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;

 private:
  // The only mapping when it has a destination, else null.
  const TKovvelParameterMapping* SingleMapping() const;

  TWeakPtr<TKovvelMacroParameter> mMacro;
};

// One of the Kovvel's eight macro knobs with its mappings. A mapped
// destination carries the linked flag while any mapping targets it.
class TKovvelMacroParameter : public TMacroParameter {
 public:
  explicit TKovvelMacroParameter(const TString& name);
  ~TKovvelMacroParameter() override;

  TDocumentList<TKovvelParameterMapping>& Mappings() const { return *mpMappings; }
  int MappingCount() const { return mpMappings->NodeCount(); }
  TKovvelParameterMapping* Mapping(int index) const { return mpMappings->At(index); }
  bool IsMapped() const { return MappingCount() > 0; }
  bool IsMappedTo(const TFilterDeviceParameter* parameter) const;
  int IndexOfMapping(const TKovvelParameterMapping* mapping) const;

  // A new mapping onto the parameter of an inner device (undoable).
  TKovvelParameterMapping* AddMapping(const TFilterDeviceParameter* parameter);
  void RemoveMapping(TKovvelParameterMapping* mapping);
  void RemoveMappingsTo(const TFilterDeviceParameter* parameter);
  void ClearMappings();

  // Fires after a mapping came or went and after a mapping's Min, Max or
  // Scaling changed.
  TObservable& MappingsChangedBang() { return mMappingsChanged; }
  TObservable& MappingsInsertObservable() { return mpMappings->AddedObservable(); }
  TObservable& MappingsRemoveObservable() { return mpMappings->RemovedObservable(); }

 private:
  void MappingInserted(int index, TKovvelParameterMapping& mapping);
  void MappingLeaving(int index, TKovvelParameterMapping& mapping);
  void MappingRemoved(int index, TKovvelParameterMapping& mapping);
  void MappingValueChanged();
  void ObserveMapping(TKovvelParameterMapping& mapping, bool observe);

  TObservableBang mMappingsChanged;
  TPtr<TDocumentList<TKovvelParameterMapping>> mpMappings;
};

// The Kovvel's inner chain. It keeps the macros' mappings on their devices
// while inner devices are inserted, removed and swapped, and refuses the
// Kovvel itself, any device that holds it, and send devices.
class TKovvelFilterDeviceChain : public TFilterDeviceContainer {
 public:
  // Takes the device classes the factory lists under "Audio/Effects".
  TKovvelFilterDeviceChain();

  // The Kovvel holding the chain, or null.
  TKovvelDevice* Kovvel() const;

  bool AcceptsDevice(const TFilterDevice* device) const override;
  // What comes in loses its links to other chains, and the MIDI mappings
  // the song maps already: inner parameters are reached through macros.
  void BeforeInsertDevice(TFilterDevice* device, int index) override;
  void BeforePasteDeviceSettings(TFilterDevice* source, TFilterDevice* target) override;
  void DeviceIndicesShifted(const TIndexRange& range, int delta) override;
  void DeviceRemovedAt(int index) override;
  void DevicesSwappedAt(int a, int b) override;

 private:
  // Every mapping of the Kovvel's eight macros.
  template <typename TOperation>
  void ForEachMapping(TOperation operation) const;
};

// The container device: an inner chain of devices and eight macros, each
// mapped onto any number of inner parameters. A chain's devices can be
// combined into one ("Combine devicechain into Kovvel"). Its title is
// "K:" and the selected preset's name, empty for the default preset.
class TKovvelDevice : public TEffectDevice, public TDeviceChainCombiner {
 public:
  static constexpr int kMacroCount = 8;

  TKovvelDevice();
  ~TKovvelDevice() override;

  // The name the registry shows for the class.
  static TString ClassDisplayName();

  // ---- document node and device

  // Loading starts from the defaults.
  void LoadingBegins() override;
  // Destinations of the active macros are marked linked; the title follows.
  void LoadingEnds(bool success) override;
  void ResetOptions() override { ResetOptionsToDefaults(); }
  // Passed on to every inner device.
  void ClearDeviceLinks() override;
  void ClearExternalLinks() override;
  void ChainsShifted(const TIndexRange& chains, int delta) override;
  void ChainRemoved(int chain) override;
  void ChainsSwapped(int chainA, int chainB) override;
  void DevicesShiftedInChain(int chain, const TIndexRange& devices, int delta) override;
  void DeviceRemovedInChain(int chain, int device) override;
  void DevicesSwappedInChain(int chain, int deviceA, int deviceB) override;
  void SamplesShifted(const TIndexRange& samples, int delta) override;
  void SampleRemoved(int sample) override;
  void SamplesSwapped(int sampleA, int sampleB) override;
  // Every macro mapping's parameter index, then the inner chain.
  void ShiftOwnParameterMappings() override;

  // Moves the devices of the chain that holds the Kovvel last, all but its
  // fixed first device, into the inner chain; those the inner chain
  // refuses go back behind the Kovvel. Meta devices' links keep their
  // parameters where the new places allow it and are cleared otherwise.
  void CombineDevicesFrom(TFilterDeviceContainer* chain) override;

  // ---- its own

  // No inner devices, names "Macro 1" .. "Macro 8" without mappings, four
  // macros active, devices shown, no macro selected.
  void ResetOptionsToDefaults();
  void UpdateTitle();

  TKovvelMacroParameter& Macro(int index) const { return *mMacros[index]; }
  TKovvelFilterDeviceChain& InnerChain() const { return *mpDeviceChain; }

  int CountMappingsTo(const TFilterDeviceParameter* parameter) const;
  // In macro order, each once.
  TList<TKovvelMacroParameter*> MacrosMappedTo(const TFilterDeviceParameter* parameter) const;
  // Its device sits directly in the inner chain.
  bool IsInnerParameter(const TFilterDeviceParameter* parameter) const;
  // The names of MacrosMappedTo joined with ", ".
  TString MappedMacroNames(const TFilterDeviceParameter* parameter) const;

  TObservableBaseType<int> mNumActiveMacros;
  TObservableBaseType<bool> mShowDevices;
  // Not saved.
  TObservableBaseType<int> mSelectedMacro;

 private:
  template <typename TOperation>
  void ForEachInnerDevice(TOperation operation) const;
  void SelectedPresetChanged();
  // Sets the linked flag of every existing destination of the active
  // macros, only of those on the given inner device unless it is null.
  void MarkLinkedDestinations(const TFilterDevice* device) const;
  // A redo brings a load's mappings back before their devices.
  void InnerDeviceInserted(int index, TFilterDevice& device);

  TPtr<TKovvelMacroParameter> mMacros[kMacroCount];
  TPtr<TKovvelFilterDeviceChain> mpDeviceChain;
};

}  // namespace velmora
