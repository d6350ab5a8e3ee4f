#pragma once

#include <cstdint>
#include <vector>

#include "document/observables/Observable.h"
#include "editors/small_views/ComputerKeyboardView.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/View.h"

namespace velmora {

class TButton;
class TDynamicColumnLayoutView;
class TFocusRootView;
class TDynamicRowLayoutView;
class TInstrumentMacroKnobView;
class TInstrumentPhraseGridView;
class TInstrumentPhraseMapAndPianoContentView;
class TInstrumentPhraseMapAndPianoScrollerView;
class TInstrumentPhraseMapView;
class TInstrumentPhraseMapPropertiesView;
class TInstrumentPhraseEditorView;
class TInstrumentPhrasePreviewState;
class TInstrumentPhraseGenerator;
class TVelmoraInstrument;
class TVelmoraSong;
template <typename T>
class TSwitchButton;
template <typename T>
class TSwitchButtonField;
template <typename T>
class TValueBox;

// The "Phrases" page under the instrument editor: the phrase editor's
// place above a row of the computer keyboard's octave and velocity, the
// phrase transport and the playback mode. Every control asks the song's
// selected instrument at each poll, so a replaced instrument is followed.
// Beside them the knobs of the three performance controllers, compact
// without the full editor, and under the keymap's place the on-screen
// computer keyboard tinted by the instrument's scale. The transport plays
// and stops through the phrase editor's own preview. The keymap with its
// piano scrolls over the on-screen keyboard; the grid stands in front of
// the transport. GUI role.
class TPlexaPhraseGeneratorView : public TView {
 public:
  static constexpr int32_t kMaxOctave = 8;
  static constexpr int32_t kMaxVelocity = 127;
  // The keymap's strip over its large piano (62 high in a 1-pixel margin):
  // the least the lower row holds, so the compact window keeps the strip.
  static constexpr int32_t kPianoHeight = 62;
  static constexpr int32_t kKeymapHeight = kPianoHeight + 2;

  explicit TPlexaPhraseGeneratorView(TVelmoraSong* song);
  ~TPlexaPhraseGeneratorView() override;

  // The lower row's height within the page's margins: the page's height
  // while the phrase editor is hidden.
  int32_t PreferredHeight() const;
  TObservable& PreferredHeightChanged() { return mPreferredHeightChanged; }
  // The selected instrument's phrase editor flag with the full editor.
  bool IsPhraseEditorShown() const;
  // Asks the window for the full editor first, then sets the flag.
  void ShowPhraseEditor();
  // The view the page's keys work on: the phrase editor while shown, else
  // the keymap while it takes edits, else the open grid; null for none.
  TFocusRootView* TargetView() const;
  // The same three, each under its condition, in that order.
  std::vector<TFocusRootView*> CandidateTargetViews() const;
  void FocusTarget();
  // The phrase editor keeps its sideways scrolling inside its new width,
  // at once; nothing while it has no size.
  void ForwardToPhraseEditor();
  void CenterKeymap();

  TInstrumentPhraseEditorView& PhraseEditor() const { return *mpPhraseEditor; }
  TInstrumentPhrasePreviewState& PreviewState() const;
  TValueBox<int>& OctaveBox() const { return *mpOctaveBox; }
  TSwitchButton<bool>& VelocitySwitch() const { return *mpVelocitySwitch; }
  TValueBox<int>& VelocityBox() const { return *mpVelocityBox; }
  TSwitchButton<bool>& PlaySwitch() const { return *mpPlaySwitch; }
  TButton& StopButton() const { return *mpStopButton; }
  TSwitchButton<bool>& SyncSwitch() const { return *mpSyncSwitch; }
  TSwitchButtonField<int>& PlaybackModeSwitch() const { return *mpPlaybackModeSwitch; }
  TView& EditorColumn() const;
  TView& PhrasesRow() const;
  TView& PhrasesSeparator() const { return *mpPhrasesSeparator; }
  TView& OctaveVelocityColumn() const;
  TView& MacroPlace() const;
  TInstrumentMacroKnobView& ModulationWheelKnob() const { return *mpModulationWheelKnob; }
  TInstrumentMacroKnobView& ChannelPressureKnob() const { return *mpChannelPressureKnob; }
  TInstrumentMacroKnobView& PitchBendKnob() const { return *mpPitchBendKnob; }
  TView& KeymapPlace() const;
  TInstrumentPhraseMapAndPianoContentView& KeymapContent() const { return *mpKeymapContent; }
  TInstrumentPhraseMapAndPianoScrollerView& KeymapScroller() const { return *mpKeymapScroller; }
  TInstrumentPhraseMapView& KeymapView() const;
  // Under the phrase editor, shown with it.
  TInstrumentPhraseMapPropertiesView& KeymapProperties() const { return *mpKeymapProperties; }
  TInstrumentPhraseGridView& PhraseGrid() const { return *mpPhraseGrid; }
  TComputerKeyboardView& ComputerKeyboard() const { return *mpComputerKeyboard; }

  // Labels the on-screen keys with what they would type at the phrase
  // cursor: plain digits, or commands in their pattern colours.
  void UpdateKeyLabels();
  // A labelled on-screen key: a command through the effect menu, or a value
  // key typed into the phrase editor.
  void OnScreenKeyClicked(int32_t keyCode);

  void OnResized() override;
  void OnSkinChanged() override;

 private:
  // The labels of the field under the phrase cursor; none outside edit mode.
  std::vector<TComputerKeyboardView::TKeyAssignment> KeyLabels() const;
  TVelmoraInstrument& Instrument() const;
  TInstrumentPhraseGenerator& Generator() const;
  // The linked values' getters and setters.
  int Octave() const;
  void SetOctave(int octave);
  bool VelocityEnabled() const;
  void SetVelocityEnabled(bool enabled);
  int Velocity() const;
  void SetVelocity(int velocity);
  bool IsPreviewPlaying() const;
  void StartPreview(bool);
  bool PlaybackSync() const;
  void SetPlaybackSync(bool sync);
  int PlaybackMode() const;
  void SetPlaybackMode(int mode);
  bool HasPhrases() const;
  // -1 without a phrase.
  int PhraseCursor() const;
  bool IsEditing() const;

  void UpdateLayout();
  void FitPerformanceKnobs();
  void UpdateScaleHighlight();
  int Scale() const;
  int ScaleKey() const;
  void UpdateEnabledStates();
  void OnPolledChange(TObservable* sender, TNotificationKind kind);

  TVelmoraSong* mpSong;
  TPtr<TDynamicColumnLayoutView> mpMainColumn;
  TPtr<TDynamicColumnLayoutView> mpEditorColumn;
  TPtr<TDynamicRowLayoutView> mpLowerRow;
  TPtr<TView> mpEditorSpacer;
  TPtr<TInstrumentPhraseEditorView> mpPhraseEditor;
  TPtr<TDynamicRowLayoutView> mpMacroRow;
  TPtr<TDynamicColumnLayoutView> mpMacroColumn;
  TPtr<TInstrumentMacroKnobView> mpModulationWheelKnob;
  TPtr<TInstrumentMacroKnobView> mpChannelPressureKnob;
  TPtr<TInstrumentMacroKnobView> mpPitchBendKnob;
  TPtr<TDynamicColumnLayoutView> mpOctaveVelocityColumn;
  TPtr<TDynamicColumnLayoutView> mpKeymapColumn;
  TPtr<TInstrumentPhraseMapAndPianoContentView> mpKeymapContent;
  TPtr<TInstrumentPhraseMapAndPianoScrollerView> mpKeymapScroller;
  TPtr<TInstrumentPhraseMapPropertiesView> mpKeymapProperties;
  TPtr<TInstrumentPhraseGridView> mpPhraseGrid;
  TPtr<TComputerKeyboardView> mpComputerKeyboard;
  TPtr<TDynamicRowLayoutView> mpComputerKeyboardRow;
  TPtr<TValueBox<int>> mpOctaveBox;
  TPtr<TSwitchButton<bool>> mpVelocitySwitch;
  TPtr<TValueBox<int>> mpVelocityBox;
  TPtr<TDynamicRowLayoutView> mpPhrasesRow;
  TPtr<TBackgroundView> mpPhrasesSeparator;
  TPtr<TSwitchButton<bool>> mpPlaySwitch;
  TPtr<TButton> mpStopButton;
  TPtr<TSwitchButton<bool>> mpSyncSwitch;
  TPtr<TSwitchButtonField<int>> mpPlaybackModeSwitch;
  TObservableBang mPreferredHeightChanged;
  // Polled conditions.
  TObservable* mpShownPoll = nullptr;
  TObservable* mpModePoll = nullptr;
  TObservable* mpHasPhrasesPoll = nullptr;
  TObservable* mpVelocityEnabledPoll = nullptr;
  TObservable* mpScalePoll = nullptr;
  TObservable* mpScaleKeyPoll = nullptr;
  TObservable* mpCursorPoll = nullptr;
  TObservable* mpEditModePoll = nullptr;
};

}  // namespace velmora
