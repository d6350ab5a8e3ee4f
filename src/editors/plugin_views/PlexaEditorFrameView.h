#pragma once

#include <cstdint>

#include "document/observables/Observable.h"
#include "foundation/threads/Singleton.h"
#include "foundation/memory/List.h"
#include "gui/views/View.h"

namespace velmora {

class TBackgroundView;
class TDynamicColumnLayoutView;
class TDynamicRowLayoutView;
class TPlexaGlobalPropertiesView;
class TFocusRootView;
class TPlexaPhraseGeneratorView;
class TPlexaStatusView;
class TResizeSeparator;
class TSampleGeneratorView;
class TSampleNavigatorView;
class TSwitchableView;
class TVelmoraInstrument;
class TVelmoraSong;
template <typename T>
class TSwitchButtonField;
class TPlexaEmbeddedEnvelopeEditorView;

// The instrument editor of the plug-in's window: the global properties bar,
// under it the sample navigator beside the five tabs ("Phrases",
// "Keyzones", "Waveform", "Modulation", "Effects") over the sample panes,
// the phrase area and the status line. It owns no document data: the tab
// shown follows the instrument's phrase editor flag and the pane the frame
// remembers; whether the editor shows at all and the navigator's width are
// the plug-in's preferences. The large envelope editor's panel lies over
// the current page while a device view shows an envelope in it. The phrase area holds the phrases page; the
// preset choosers are empty panels holding their places. GUI role.
class TPlexaEditorFrameView : public TGloballyAccessible<TPlexaEditorFrameView>, public TView {
 public:
  enum TTab : int32_t {
    kTabPhrases = 0,
    kTabKeyzones = 1,
    kTabWaveform = 2,
    kTabModulation = 3,
    kTabEffects = 4,
    kTabCount = 5
  };
  static constexpr int32_t kMinNavigatorWidth = 148;
  static constexpr int32_t kMaxNavigatorWidth = 260;
  static constexpr int32_t kNavigatorReserve = kMinNavigatorWidth + 18;
  static constexpr int32_t kStatusHeight = 22;

  explicit TPlexaEditorFrameView(TVelmoraSong* song);
  ~TPlexaEditorFrameView() override;

  static TPlexaEditorFrameView* Current() { return Instance(); }

  TVelmoraSong* Song() const { return mpSong; }
  int32_t MinimumEditorWidth() const;
  int32_t CompactWidth() const;
  int32_t CompactHeight() const;
  int32_t EditorRowMinimumWidth() const;
  bool IsNavigatorClampSuspended() const { return mNavigatorClampSuspended; }
  void SetNavigatorClampSuspended(bool suspended) { mNavigatorClampSuspended = suspended; }
  // Lowers a stored navigator width that leaves the editor row too little
  // room; true when it changed the width.
  bool ClampNavigatorWidth();
  void DisableEditorToggle();

  // ---- tabs
  int32_t CurrentTab() const;
  void SelectTab(int32_t tab);
  bool IsPhraseEditorVisible() const;
  void ShowPhraseEditor();
  void HidePhraseEditor();
  void ShowKeyzones() { ShowPane(kTabKeyzones); }
  void ShowWaveform() { ShowPane(kTabWaveform); }
  void ShowModulation() { ShowPane(kTabModulation); }
  void ShowEffects() { ShowPane(kTabEffects); }
  void ShowAndFocusKeyzones() { ShowPane(kTabKeyzones, true); }
  void ShowAndFocusWaveform() { ShowPane(kTabWaveform, true); }
  void ShowAndFocusModulation() { ShowPane(kTabModulation, true); }
  void ShowAndFocusEffects() { ShowPane(kTabEffects, true); }

  // ---- what the tabs' highlights read
  bool HasPhrases() const;
  bool HasCustomKeyzones() const;
  bool HasSampleData() const;
  bool HasModulation() const;
  bool HasEffects() const;

  // The separator's drag step.
  void OnSeparatorDragged(int32_t delta);

  // ---- the embedded envelope editor, registered with the instance's
  // large editor while the frame lives
  void ShowEmbeddedEnvelopeEditor();
  void HideEmbeddedEnvelopeEditor();
  bool IsEmbeddedEnvelopeEditorVisible() const;
  // Over the current tab's page.
  void PlaceEmbeddedEnvelopeEditor();
  TPlexaEmbeddedEnvelopeEditorView& EmbeddedEnvelopeEditor() const { return *mpEnvelopeEditor; }

  TPlexaGlobalPropertiesView& GlobalProperties() const { return *mpGlobalProperties; }
  TPlexaStatusView& StatusView() const { return *mpStatusView; }
  TSwitchButtonField<int>& TabField() const { return *mpTabField; }
  TResizeSeparator& NavigatorSeparator() const { return *mpSeparator; }
  TView& NavigatorPanel() const;
  TSampleNavigatorView& SampleNavigator() const;
  TSampleGeneratorView& SampleGeneratorPlace() const { return *mpSampleGenerator; }
  TView& PhraseArea() const;
  TPlexaPhraseGeneratorView& PhraseGenerator() const { return *mpPhraseArea; }
  TView& EditorRow() const;
  TView& CurrentPresetChooser() const;

  // The phrase area's target while the phrase editor shows, else the
  // active pane's view: where the window's keys go by default.
  TFocusRootView* ActiveEditorView() const;
  // What focus cycling visits: the open envelope panel's envelope alone;
  // else the navigator's list, the active pane's roots unless the phrase
  // editor shows, then the phrase area's candidates.
  TList<TFocusRootView*> FocusRootViews() const;

  void OnResized() override;
  void Refresh() override;

 private:
  TVelmoraInstrument& Instrument() const;
  // The pane shown (1 .. 4) with the phrase editor hidden.
  void ShowPane(int32_t tab, bool focus = false);
  void UpdateEditorVisibility();
  // With `focus`, the shown editor takes the keyboard focus.
  void UpdatePhraseEditorLayout(bool focus = false);
  void UpdateTabHighlights();
  void UpdatePresetChooser();
  void OnObserved(TObservable* sender, TNotificationKind kind);

  TVelmoraSong* mpSong;
  int32_t mActivePane = kTabKeyzones;
  bool mNavigatorClampSuspended = false;
  // The phrase editor re-aligns its scrolling after the next layout.
  bool mPhraseEditorLayoutPending = false;
  TPtr<TDynamicColumnLayoutView> mpMainColumn;
  TPtr<TPlexaGlobalPropertiesView> mpGlobalProperties;
  TPtr<TBackgroundView> mpBarDivider;
  TPtr<TDynamicRowLayoutView> mpEditorRow;
  TPtr<TDynamicRowLayoutView> mpNavigatorPanel;
  TPtr<TSampleNavigatorView> mpNavigator;
  TPtr<TBackgroundView> mpNavigatorDivider;
  TPtr<TDynamicColumnLayoutView> mpEditorColumn;
  TPtr<TDynamicRowLayoutView> mpTabRow;
  TPtr<TSwitchButtonField<int>> mpTabField;
  TPtr<TSwitchableView> mpPresetChoosers;
  TList<TPtr<TView>> mChooserPlaces;
  TPtr<TBackgroundView> mpTabDivider;
  TPtr<TSampleGeneratorView> mpSampleGenerator;
  TPtr<TBackgroundView> mpPhraseDivider;
  TPtr<TPlexaPhraseGeneratorView> mpPhraseArea;
  TPtr<TBackgroundView> mpStatusDivider;
  TPtr<TPlexaStatusView> mpStatusView;
  TPtr<TResizeSeparator> mpSeparator;
  TPtr<TPlexaEmbeddedEnvelopeEditorView> mpEnvelopeEditor;
  // Polled conditions and the observed preferences.
  TObservable* mpTabPoll = nullptr;
  TObservable* mpPhraseEditorPoll = nullptr;
  TList<TObservable*> mHighlightPolls;
};

}  // namespace velmora
