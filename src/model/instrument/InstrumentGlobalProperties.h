#pragma once

#include "document/nodes/DocumentNode.h"
#include "document/observables/ObservableListTemplate.h"
#include "document/observables/RangedValue.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "model/instrument/NoteScale.h"

namespace velmora {

// The instrument-wide settings of the global properties bar: volume,
// transpose, scale, trigger quantisation, mono and glide, the comment text,
// the eight macros the host automates and the three the MIDI controllers
// drive. The macro operations keep every mapping on its parameter while
// the instrument's sets, chains and their devices move.
class TInstrumentGlobalProperties : public TDocumentNode {
 public:
  using TTargetChain = TInstrumentTypes::TTargetChain;

  // No macro's mappings are shown.
  static constexpr int kNoMappedMacro = -66;
  static constexpr int kMacroCount = 8;
  // The controller macros' indices.
  static constexpr int kPitchbendMacro = -1;
  static constexpr int kModulationWheelMacro = -2;
  static constexpr int kChannelPressureMacro = -3;

  TInstrumentGlobalProperties();
  ~TInstrumentGlobalProperties() override;

  // Pitch bend back in the middle, channel pressure at 0; the modulation
  // wheel stays where it was saved.
  void LoadingEnds(bool success) override;
  // Inside a song the song's tempo is written with the instrument.
  void SavingBegins() override;

  // 0 .. 7 the eight macros, -1 .. -3 the controller macros; null for any
  // other index.
  TInstrumentMacroParameter* Macro(int index) const;
  TObservableBaseType<int>& CurrentlyMappedMacro() { return mCurrentlyMappedMacro; }
  TObservableBaseType<bool>& MacrosVisible() { return mMacrosVisible; }
  TObservableBaseType<float>& Volume() { return mVolume; }
  TObservableBaseType<int>& Transpose() { return mTranspose; }
  TObservableScaleType& Scale() { return mScale; }
  TObservableScaleKey& ScaleKey() { return mScaleKey; }
  TObservableTransportQuantizationMode& Quantize() { return mQuantize; }
  TObservableBaseType<bool>& Monophonic() { return mMonophonic; }
  TObservableBaseType<int>& MonophonicGlide() { return mMonophonicGlide; }
  // One item per line.
  TObservableList<TObservableBaseType<TString>>& Comments() { return mComments; }
  const TObservableList<TObservableBaseType<TString>>& Comments() const { return mComments; }
  TStringList CommentLines() const;
  TObservableBaseType<bool>& ShowCommentsAfterLoading() { return mShowCommentsAfterLoading; }
  TObservableBaseType<float>& BeatsPerMin() { return mBeatsPerMin; }

  // ---- macro queries
  // One of the eight macros has a mapping; the controller macros don't
  // count.
  bool HasMappedMacro() const;
  // Over all eleven macros.
  int MappingCountTo(const TFilterDeviceParameter* parameter) const;
  // The macros with a mapping to the parameter, each once, in the order
  // -3 .. 7.
  TList<TInstrumentMacroParameter*> MacrosMappedTo(const TFilterDeviceParameter* parameter) const;
  // Their names joined with ", ".
  TString MacroNamesMappedTo(const TFilterDeviceParameter* parameter) const;
  // The parameter's device sits in a modulation set or a sample effect
  // chain of this instrument.
  bool CanMapMacroTo(const TFilterDeviceParameter* parameter) const;

  // ---- the sample generator's set and chain edits, for all eleven macros
  void ShiftMacroTargetsOfModulationSets(const TRange<int>& sets, int delta);
  void RemoveMacroTargetsOfModulationSet(int set);
  void SwapMacroTargetsOfModulationSets(int a, int b);
  void ShiftMacroTargetsOfSampleFxChains(const TRange<int>& chains, int delta);
  void RemoveMacroTargetsOfSampleFxChain(int chain);
  void SwapMacroTargetsOfSampleFxChains(int a, int b);

  // ---- the device edits of one set or chain
  void ShiftMacroTargetDevicesInModulationSet(int set, const TRange<int>& devices, int delta);
  void RemoveMacroTargetsOfModulationSetDevice(int set, int device);
  void SwapMacroTargetDevicesInModulationSet(int set, int a, int b);
  void ShiftMacroTargetDevicesInSampleFxChain(int chain, const TRange<int>& devices, int delta);
  void RemoveMacroTargetsOfSampleFxChainDevice(int chain, int device);
  void SwapMacroTargetDevicesInSampleFxChain(int chain, int a, int b);

 private:
  // Calls the function with each macro in the order -3 .. 7.
  template <typename TFunction>
  void ForEachMacro(TFunction function) const;

  TPtr<TInstrumentMacroParameter> mMacros[kMacroCount];
  TPtr<TInstrumentMacroParameter> mpPitchbendMacro;
  TPtr<TInstrumentMacroParameter> mpModulationWheelMacro;
  TPtr<TInstrumentMacroParameter> mpChannelPressureMacro;
  TObservableBaseType<int> mCurrentlyMappedMacro{kNoMappedMacro};
  TObservableBaseType<bool> mMacrosVisible{false};
  // Kept in range however they are set (+12 dB).
  TObservableRangedType<float> mVolume{1.0f, 0.0f, 4.0f};
  TObservableRangedType<int> mTranspose{0, -120, 120};
  TObservableScaleType mScale{0};
  TObservableScaleKey mScaleKey{0};
  TObservableTransportQuantizationMode mQuantize{
      TInstrumentTypes::TTransportQuantizationMode::kNone};
  TObservableBaseType<bool> mMonophonic{false};
  TObservableBaseType<int> mMonophonicGlide{0};
  TObservableList<TObservableBaseType<TString>> mComments;
  TObservableBaseType<bool> mShowCommentsAfterLoading{false};
  TObservableBaseType<float> mBeatsPerMin{0.0f};
};

}  // namespace velmora
