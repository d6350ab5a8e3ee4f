#pragma once

#include "document/observables/Observable.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

class TButton;
class TDynamicRowLayoutView;
class TPopUpMenu;
class TSample;
class TSampleEditorView;
class TSampleWaveView;
class TTextView;
template <typename T>
class TSwitchButton;

// The bar along the top of the sample editor: the recorder's switch, the
// selected sample's name and type, the draw tool with Create/Adjust, the
// slice tools and snapping. The draw and slice tools exclude each other;
// every control runs the handler of its key command. GUI role.
class TSampleEditorControlBarView : public TView {
 public:
  static constexpr int32_t kHeight = 18;

  explicit TSampleEditorControlBarView(TSampleEditorView* editor);
  ~TSampleEditorControlBarView() override;

  TSwitchButton<bool>& RecordSwitch() const { return *mpRecordSwitch; }
  TTextView& SampleInfo() const { return *mpSampleInfoText; }
  TButton& CreateOrAdjustButton() const { return *mpCreateOrAdjustButton; }
  TSwitchButton<bool>& DrawToolSwitch() const { return *mpDrawToolSwitch; }
  TSwitchButton<bool>& SliceToolSwitch() const { return *mpSliceToolSwitch; }
  TButton& DetectBeatsButton() const { return *mpDetectBeatsButton; }
  TSwitchButton<bool>& SingleSliceSwitch() const { return *mpSingleSliceSwitch; }
  TSwitchButton<bool>& SnapSwitch() const { return *mpSnapSwitch; }
  TPopUpMenu& SnapModeMenu() const { return *mpSnapModeMenu; }

  // ---- conditions of the selected sample
  bool SampleHasData() const;
  bool SampleIsEditable() const;
  bool SampleIsEditableOrEmpty() const;
  bool SampleIsSliced() const;
  bool SnappingEnabled() const;

  // ---- linked values
  // The recorder's window exists; only where recording is offered.
  bool RecorderIsOpen() const;
  void ShowRecorder(const bool& show);
  bool SingleSliceTrigger() const;
  void SetSingleSliceTrigger(const bool& enabled);
  // "Name [44100Hz 16Bit Stereo]", the name shortened so the type stays.
  TString SampleInfoText() const;

  void OnResized() override;

 private:
  TSample* SelectedSample() const;
  void OnSliceToolChanged(TObservable* sender, TNotificationKind kind);
  void OnDrawToolChanged(TObservable* sender, TNotificationKind kind);
  void OnSampleDataChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TDynamicRowLayoutView> mpRow;
  TPtr<TSwitchButton<bool>> mpRecordSwitch;
  TPtr<TTextView> mpSampleInfoText;
  TPtr<TButton> mpCreateOrAdjustButton;
  TPtr<TSwitchButton<bool>> mpSliceToolSwitch;
  TPtr<TSwitchButton<bool>> mpDrawToolSwitch;
  TPtr<TButton> mpDetectBeatsButton;
  TPtr<TSwitchButton<bool>> mpSingleSliceSwitch;
  TPtr<TSwitchButton<bool>> mpSnapSwitch;
  TPtr<TPopUpMenu> mpSnapModeMenu;
  TWeakPtr<TSampleEditorView> mpSampleEditorView;
  // Holds the slice tool the bar observes.
  TPtr<TSampleWaveView> mpWaveView;
};

}  // namespace velmora
