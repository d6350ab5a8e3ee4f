#pragma once

#include "document/nodes/DocumentNode.h"
#include "document/observables/ObservableListTemplate.h"
#include "document/observables/RangedValue.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "model/instrument/NoteScale.h"

namespace velmora {

// The instrument-wide settings of the global properties bar: volume,
// transpose, scale, mono and glide, the comment text and the eight macros
// the host automates. So far it holds the stored values; the controller
// macros and the scale arithmetic join later.
class TInstrumentGlobalProperties : public TDocumentNode {
 public:
  // No macro's mappings are shown.
  static constexpr int kNoMappedMacro = -66;
  static constexpr int kMacroCount = 8;

  TInstrumentGlobalProperties();
  ~TInstrumentGlobalProperties() override;

  // 0 .. 7; null for any other index.
  TInstrumentMacroParameter* Macro(int index) const {
    return index >= 0 && index < kMacroCount ? mMacros[index].Get() : nullptr;
  }
  TObservableBaseType<int>& CurrentlyMappedMacro() { return mCurrentlyMappedMacro; }
  TObservableBaseType<bool>& MacrosVisible() { return mMacrosVisible; }
  TObservableBaseType<float>& Volume() { return mVolume; }
  TObservableBaseType<int>& Transpose() { return mTranspose; }
  TObservableScaleType& Scale() { return mScale; }
  TObservableScaleKey& ScaleKey() { return mScaleKey; }
  TObservableBaseType<bool>& Monophonic() { return mMonophonic; }
  TObservableBaseType<int>& MonophonicGlide() { return mMonophonicGlide; }
  // One item per line.
  TObservableList<TObservableBaseType<TString>>& Comments() { return mComments; }
  const TObservableList<TObservableBaseType<TString>>& Comments() const { return mComments; }
  TStringList CommentLines() const;
  TObservableBaseType<bool>& ShowCommentsAfterLoading() { return mShowCommentsAfterLoading; }
  TObservableBaseType<float>& BeatsPerMin() { return mBeatsPerMin; }

 private:
  TPtr<TInstrumentMacroParameter> mMacros[kMacroCount];
  TObservableBaseType<int> mCurrentlyMappedMacro{kNoMappedMacro};
  TObservableBaseType<bool> mMacrosVisible{false};
  // Kept in range however they are set (+12 dB).
  TObservableRangedType<float> mVolume{1.0f, 0.0f, 4.0f};
  TObservableRangedType<int> mTranspose{0, -120, 120};
  TObservableScaleType mScale{0};
  TObservableScaleKey mScaleKey{0};
  TObservableBaseType<bool> mMonophonic{false};
  TObservableBaseType<int> mMonophonicGlide{0};
  TObservableList<TObservableBaseType<TString>> mComments;
  TObservableBaseType<bool> mShowCommentsAfterLoading{false};
  TObservableBaseType<float> mBeatsPerMin{0.0f};
};

}  // namespace velmora
