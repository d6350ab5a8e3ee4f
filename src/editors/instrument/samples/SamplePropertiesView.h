#pragma once

#include <cstdint>

#include "document/observables/Observable.h"
#include "foundation/memory/List.h"
#include "gui/views/View.h"

namespace velmora {

class TButton;
class TDynamicColumnLayoutView;
class TInstrumentSampleGenerator;
class TPopUpMenu;
class TSample;
class TSampleNavigatorView;
class TVelmoraInstrument;
class TVelmoraSong;
template <typename T>
class TSwitchButton;
template <typename T>
class TValueBox;

// The panel under the sample list: the playback properties of the list's
// anchor sample, each written into every selected sample, in a body that
// the instrument editor's preference collapses. GUI role.
class TSamplePropertiesView : public TView {
 public:
  // What beat sync is computed against: the engine's line length in frames,
  // its sample rate and the song's tempo.
  struct TBeatSyncTiming {
    double mFramesPerLine = 0.0;
    int32_t mSampleRate = 0;
    float mBpm = 0.0f;
  };
  using TTimingQuery = TBeatSyncTiming (*)();

  TSamplePropertiesView(TSampleNavigatorView* navigatorView, TVelmoraSong* song);
  ~TSamplePropertiesView() override;

  TPopUpMenu& ModulationChooser() const { return *mpModulationChooser; }
  TPopUpMenu& EffectChooser() const { return *mpEffectChooser; }
  TValueBox<float>& VolumeBox() const { return *mpVolumeBox; }
  TValueBox<float>& PanningBox() const { return *mpPanningBox; }
  TValueBox<int>& TransposeBox() const { return *mpTransposeBox; }
  TValueBox<int>& FinetuneBox() const { return *mpFinetuneBox; }
  TSwitchButton<bool>& BeatSyncSwitch() const { return *mpBeatSyncSwitch; }
  TValueBox<int>& BeatSyncLinesBox() const { return *mpBeatSyncLinesBox; }
  TSwitchButton<bool>& OneShotSwitch() const { return *mpOneShotSwitch; }
  TPopUpMenu& MuteGroupMenu() const { return *mpMuteGroupMenu; }
  TPopUpMenu& NewNoteActionMenu() const { return *mpNewNoteActionMenu; }
  TSwitchButton<bool>& DeclickSwitch() const { return *mpDeclickSwitch; }
  TSwitchButton<bool>& AutoSeekSwitch() const { return *mpAutoSeekSwitch; }
  TSwitchButton<bool>& OversampleSwitch() const { return *mpOversampleSwitch; }
  TPopUpMenu& InterpolationMenu() const { return *mpInterpolationMenu; }
  TButton& ApplyBeatSyncButton() const { return *mpApplyBeatSyncButton; }
  TView& PropertiesBody() const;

  // Fired before and after the body is shown or hidden.
  TObservableBang& SizeBang() { return mSizeBang; }

  // ---- what the controls read and write
  TSample* AnchorSample() const;
  TList<TSample*> Selection() const;
  bool HasSelection() const { return AnchorSample() != nullptr; }
  TInstrumentSampleGenerator* Generator() const;

  // ---- beat sync: the lines box's tooltip, and the "T" button that
  // writes the computed pitch into the selection
  void SetTimingQuery(TTimingQuery query) { mTimingQuery = query; }
  TString BeatSyncMessage() const;
  void ApplyBeatSync();

  // ---- autoseek's notices, each shown once per action
  // Autoseek just turned on while a set modulates the pitch.
  void WarnOfPitchModulation();
  // The anchor's autoseek on (or NNA "Continue") meets a selected sample
  // with the other.
  void WarnOfAutoSeekWithContinue(bool fromNewNoteAction);

  // ---- the modulation set (or effect chain) choosers
  int ChosenEntry(bool modulation) const;
  // The last entry creates a set (chain) only from the open popup list.
  void ChooseEntry(bool modulation, int entry);
  // Selects the anchor's set (chain) and shows its editor, once the frame
  // installed the hook.
  void OpenEditor(bool modulation);

  void OnResized() override;

 private:
  void OnObserved(TObservable* sender, TNotificationKind kind);
  void UpdateBodyVisibility();
  void UpdateAutoSeekToolTip();
  void AttachToInstrument();
  // The anchor's pitch for its beat sync lines; false without data or
  // beyond 120 semitones either way.
  bool BeatSyncPitch(TBeatSyncTiming& timing, int& transpose, int& finetune) const;
  void ObserveGenerator(TInstrumentSampleGenerator* generator, bool observe);
  void RebuildChooser(bool modulation);
  TPtr<TView> CreateChooserRow(bool modulation);

  TSampleNavigatorView* mpSampleNavigatorView;
  TPtr<TVelmoraSong> mpSong;
  TWeakPtr<TVelmoraInstrument> mWatchedInstrument;
  TTimingQuery mTimingQuery;
  TPtr<TButton> mpApplyBeatSyncButton;
  TObservableBang mSizeBang;
  TPtr<TPopUpMenu> mpModulationChooser;
  TPtr<TPopUpMenu> mpEffectChooser;
  TPtr<TDynamicColumnLayoutView> mpOuterColumn;
  TPtr<TDynamicColumnLayoutView> mpPropertiesColumn;
  TPtr<TDynamicColumnLayoutView> mpPropertiesBody;
  TPtr<TValueBox<float>> mpVolumeBox;
  TPtr<TValueBox<float>> mpPanningBox;
  TPtr<TValueBox<int>> mpTransposeBox;
  TPtr<TValueBox<int>> mpFinetuneBox;
  TPtr<TSwitchButton<bool>> mpBeatSyncSwitch;
  TPtr<TValueBox<int>> mpBeatSyncLinesBox;
  TPtr<TSwitchButton<bool>> mpOneShotSwitch;
  TPtr<TPopUpMenu> mpMuteGroupMenu;
  TPtr<TPopUpMenu> mpNewNoteActionMenu;
  TPtr<TSwitchButton<bool>> mpDeclickSwitch;
  TPtr<TSwitchButton<bool>> mpAutoSeekSwitch;
  TPtr<TSwitchButton<bool>> mpOversampleSwitch;
  TPtr<TPopUpMenu> mpInterpolationMenu;
};

}  // namespace velmora
