#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "editors/instrument/keyzones/SamplePaneHooks.h"
#include "foundation/memory/List.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/View.h"

namespace velmora {

class TDynamicColumnLayoutView;
class TDynamicRowLayoutView;
class TFocusRootView;
class TSampleEditorView;
class TSampleSplitMapView;
class TSwitchableView;
class TVelmoraSong;

// The instrument editor's body below the frame's tabs: the four sample
// panes (keyzones, waveform, modulation, effects) of which one shows. The
// keyzones pane holds the keyzone map, the waveform pane the sample editor
// of the selected sample. Other instrument views switch panes through the
// four hooks the editor frame installs. GUI role.
class TSampleGeneratorView : public TView {
 public:
  enum TPane : int32_t {
    kNoPane = -1,
    kKeyzonesPane = SamplePaneHooks::kKeyzones,
    kWaveformPane = SamplePaneHooks::kWaveform,
    kModulationPane = SamplePaneHooks::kModulation,
    kEffectsPane = SamplePaneHooks::kEffects,
  };

  // The Effects pane's sample FX mixer and chain editor come from the
  // layer above, which installs how to make them (the last install wins);
  // without one the pane keeps empty places.
  struct TEffectsViews {
    TPtr<TFocusRootView> mpMixer;
    TPtr<TView> mpChainEditor;
  };
  using TEffectsViewsCreator = TEffectsViews (*)(TVelmoraSong* song);
  static void InstallEffectsViewsCreator(TEffectsViewsCreator creator);

  // The Modulation pane's matrix and preview side by side over the set
  // editor, made the same way. The matrix's column follows its preferred
  // width; the editor lists the focus roots after the matrix in the tab
  // order.
  struct TModulationViews {
    TPtr<TFocusRootView> mpMatrix;
    TPtr<TView> mpPreview;
    TPtr<TView> mpEditor;
    TObservableBaseType<int>* mpMatrixWidth = nullptr;
    TList<TFocusRootView*> (*mpEditorFocusRoots)(const TView& editor) = nullptr;
  };
  using TModulationViewsCreator = TModulationViews (*)(TVelmoraSong* song);
  static void InstallModulationViewsCreator(TModulationViewsCreator creator);

  explicit TSampleGeneratorView(TVelmoraSong* song);
  ~TSampleGeneratorView() override;

  // Each writes the instrument's sample tab first, also when the pane
  // already shows.
  void ShowKeyzones() { ShowPane(kKeyzonesPane, false); }
  void ShowWaveform() { ShowPane(kWaveformPane, false); }
  void ShowModulation() { ShowPane(kModulationPane, false); }
  void ShowEffects() { ShowPane(kEffectsPane, false); }
  void ShowKeyzonesAndFocus() { ShowPane(kKeyzonesPane, true); }
  void ShowWaveformAndFocus() { ShowPane(kWaveformPane, true); }
  void ShowModulationAndFocus() { ShowPane(kModulationPane, true); }
  void ShowEffectsAndFocus() { ShowPane(kEffectsPane, true); }

  TSampleSplitMapView& SampleSplitMapView() const { return *mpSampleSplitMapView; }
  // The waveform pane's editor; null when the sample editor was not started
  // (its preferences missing), the pane then keeps an empty place.
  TSampleEditorView* SampleEditorView() const { return mpSampleEditorView.Get(); }
  TSwitchableView& PaneSwitcher() const { return *mpPaneSwitcher; }
  // Null without an installed creator.
  TFocusRootView* EffectsMixerView() const { return mEffectsViews.mpMixer.Get(); }
  TView* EffectsChainEditor() const { return mEffectsViews.mpChainEditor.Get(); }
  TFocusRootView* ModulationMatrixView() const { return mModulationViews.mpMatrix.Get(); }
  TView* ModulationPreviewView() const { return mModulationViews.mpPreview.Get(); }
  TView* ModulationEditorView() const { return mModulationViews.mpEditor.Get(); }
  TView& Pane(TPane pane) const;
  // -1 when the switcher shows none of the four.
  int32_t ActivePaneIndex() const;
  // The current pane's focus view (the sample editor's waveform for the
  // waveform pane); the keyzone map when none is current, null for a pane
  // whose view is not built yet.
  TFocusRootView* ActivePaneView() const;
  void FocusActivePane();
  // For the frame's tab order.
  TList<TFocusRootView*> ActivePaneFocusRoots() const;
  TRect ModulationRowRect() const;
  TRect EffectsColumnRect() const;

  // The frame's handlers; a hook not installed is null.
  static void InstallShowKeyzonesHook(SamplePaneHooks::THook hook);
  static void InstallShowWaveformHook(SamplePaneHooks::THook hook);
  static void InstallShowModulationHook(SamplePaneHooks::THook hook);
  static void InstallShowEffectsHook(SamplePaneHooks::THook hook);
  static SamplePaneHooks::THook ShowKeyzonesHook();
  static SamplePaneHooks::THook ShowWaveformHook();
  static SamplePaneHooks::THook ShowModulationHook();
  static SamplePaneHooks::THook ShowEffectsHook();

  void OnResized() override;

 private:
  void ShowPane(TPane pane, bool focus);
  TFocusRootView* FocusViewOf(TPane pane) const;
  void AddModulationViews();
  void OnMatrixWidthChanged(TObservable* sender, TNotificationKind kind);

  TVelmoraSong* mpSong;
  TPtr<TDynamicColumnLayoutView> mpLayout;
  TPtr<TSwitchableView> mpPaneSwitcher;
  TPtr<TDynamicColumnLayoutView> mpKeyzonesPane;
  TPtr<TSampleSplitMapView> mpSampleSplitMapView;
  TPtr<TDynamicColumnLayoutView> mpWaveformPane;
  TPtr<TSampleEditorView> mpSampleEditorView;
  TPtr<TDynamicColumnLayoutView> mpModulationPane;
  TPtr<TDynamicRowLayoutView> mpModulationRow;
  TModulationViews mModulationViews;
  TPtr<TDynamicColumnLayoutView> mpEffectsPane;
  TPtr<TDynamicColumnLayoutView> mpEffectsMixerColumn;
  TEffectsViews mEffectsViews;
};

}  // namespace velmora
