#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "gui/views/View.h"

namespace velmora {

class TButton;
class TDynamicColumnLayoutView;
class TDynamicRowLayoutView;
class TFocusRootView;
class TSample;
class TSampleGeneratorView;
class TSampleNavigatorListView;
class TSamplePropertiesView;
class TSamplePreviewView;
class TVelmoraSong;

// The pane beside the instrument editor's body: a header with the minus
// and plus buttons, the auto-select switch and the keyzone editor's
// "Edit", the sample list under its layer switch, and the selected
// sample's caption and thumbnail. Other panes read the list's selection
// through it. GUI role.
class TSampleNavigatorView : public TView {
 public:
  TSampleNavigatorView(TSampleGeneratorView* generatorView, TVelmoraSong* song);
  ~TSampleNavigatorView() override;

  TSampleNavigatorListView& SampleList() const { return *mpSampleList; }
  TSamplePreviewView& WaveformThumbnail() const { return *mpWaveformThumbnail; }
  TSamplePropertiesView& SampleProperties() const { return *mpSampleProperties; }
  TButton& MinusButton() const { return *mpMinusButton; }
  TButton& PlusButton() const { return *mpPlusButton; }
  TButton& KeyzonesEditButton() const { return *mpKeyzonesEditButton; }
  TButton& WaveformEditButton() const { return *mpWaveformEditButton; }
  TButton& PreviewButton() const { return *mpPreviewButton; }

  // ---- the list's selection
  TSample* SelectedRowSample() const;
  TList<int> SelectedSampleIndexes() const;
  TList<TSample*> SelectedSamples() const;
  // "<Multiple samples>", the one row's sample's name, or empty.
  TString SelectionCaption() const;

  // The sample list alone, for the frame's focus order.
  TList<TFocusRootView*> FocusRoots() const;
  void UpdateWaveformThumbnail();

  void OnResized() override;

  static constexpr const char* kMultipleSamplesText = "<Multiple samples>";

 private:
  void OnObserved(TObservable* sender, TNotificationKind kind);
  void FitSampleProperties();

  // The caption as last made, and what it was made of: polled every paint
  // pass, it is made anew only when one of them changed.
  mutable TString mCaption;
  mutable const TSample* mpCaptionSample = nullptr;
  mutable TString mCaptionName;
  mutable int mCaptionIndex = -1;
  mutable bool mCaptionMultiple = false;

  TPtr<TVelmoraSong> mpSong;
  TWeakPtr<TSampleGeneratorView> mpSampleGeneratorView;
  TPtr<TDynamicColumnLayoutView> mpOuterColumn;
  TPtr<TSampleNavigatorListView> mpSampleList;
  TPtr<TDynamicColumnLayoutView> mpSelectedSampleColumn;
  TPtr<TDynamicRowLayoutView> mpPreviewRow;
  TPtr<TSamplePreviewView> mpWaveformThumbnail;
  TPtr<TSamplePropertiesView> mpSampleProperties;
  TPtr<TButton> mpMinusButton;
  TPtr<TButton> mpPlusButton;
  TPtr<TButton> mpKeyzonesEditButton;
  TPtr<TButton> mpWaveformEditButton;
  TPtr<TButton> mpPreviewButton;
};

}  // namespace velmora
