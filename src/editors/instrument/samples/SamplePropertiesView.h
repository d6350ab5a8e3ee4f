#pragma once

#include <cstdint>

#include "document/observables/Observable.h"
#include "foundation/memory/List.h"
#include "gui/views/View.h"

namespace velmora {

class TDynamicColumnLayoutView;
class TPopUpMenu;
class TSample;
class TSampleNavigatorView;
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
  TSamplePropertiesView(TSampleNavigatorView* navigatorView, TVelmoraSong* song);
  ~TSamplePropertiesView() override;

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
  TView& PropertiesBody() const;

  // Fired before and after the body is shown or hidden.
  TObservableBang& SizeBang() { return mSizeBang; }

  // ---- what the controls read and write
  TSample* AnchorSample() const;
  TList<TSample*> Selection() const;
  bool HasSelection() const { return AnchorSample() != nullptr; }

  void OnResized() override;

 private:
  void OnObserved(TObservable* sender, TNotificationKind kind);
  void UpdateBodyVisibility();
  void UpdateAutoSeekToolTip();

  TSampleNavigatorView* mpSampleNavigatorView;
  TPtr<TVelmoraSong> mpSong;
  TObservableBang mSizeBang;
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
