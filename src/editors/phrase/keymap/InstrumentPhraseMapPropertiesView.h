#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/text/ValueConverter.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

class TDynamicRowLayoutView;
class TInstrumentPhrase;
class TInstrumentPhraseMapView;
class TInstrumentPhraseTriggerOptions;
class TObservable;
class TPopUpMenu;
class TRecolorableBitmapView;
class TVelmoraSong;
enum TNotificationKind : int;
template <typename T>
class TSwitchButton;
template <typename T>
class TValueBox;

// A tempo in beats per minute, 32 .. 999: whole tempos without decimals,
// others with one.
class TBpmValueConverter : public TValueConverter<float> {
 public:
  TBpmValueConverter();
  TString ToString(float value, const TRange<float>& range) const override;
};

// The names of the phrases' key tracking modes in value order, as the
// trigger options store them.
TStringList KeyTrackingNames();

// The one-line strip under the phrase editor: lines per beat, shuffle,
// loop, key tracking and base note of the keymap's target, written to
// every target at once (all selected mappings in Keymap mode, else the
// selected phrase); for the plug-in's song also the edit mode and the
// tempo. The controls read through linked values each paint pass, so the
// strip follows the keymap's selection and the selected phrase. GUI role.
class TInstrumentPhraseMapPropertiesView : public TView {
 public:
  static constexpr int32_t kHeight = 18;

  TInstrumentPhraseMapPropertiesView(TVelmoraSong* song, TInstrumentPhraseMapView* mapView);
  ~TInstrumentPhraseMapPropertiesView() override;

  // Null unless the song is the plug-in's.
  TSwitchButton<bool>* EditSwitch() const { return mpEditSwitch.Get(); }
  TValueBox<float>* TempoBox() const { return mpTempoBox.Get(); }
  TValueBox<int>& LinesPerBeatBox() const { return *mpLinesPerBeatBox; }
  TValueBox<int>& ShuffleBox() const { return *mpShuffleBox; }
  TSwitchButton<bool>& LoopSwitch() const { return *mpLoopSwitch; }
  TValueBox<int>& LoopStartBox() const { return *mpLoopStartBox; }
  TValueBox<int>& LoopEndBox() const { return *mpLoopEndBox; }
  TPopUpMenu& KeyTrackingMenu() const { return *mpKeyTrackingMenu; }
  TValueBox<int>& BaseNoteBox() const { return *mpBaseNoteBox; }
  TRecolorableBitmapView* MidiIcon() const { return mpMidiIcon.Get(); }

  // Loop lines in hexadecimal when the pattern editor shows them so.
  void UpdateNumberFormats();

  void OnResized() override;
  void OnSkinChanged() override;

 private:
  TInstrumentPhraseMapView* MapView() const { return mMapView.Get(); }
  TInstrumentPhraseTriggerOptions* Target() const;
  TInstrumentPhrase* TargetPhrase() const;
  TList<TInstrumentPhrase*> Phrases() const;
  TList<TInstrumentPhraseTriggerOptions*> OptionsList() const;
  bool HasTarget() const;
  bool IsLoopOn() const;
  bool IsTransposing() const;
  // Each target options with its phrase, loop bounds kept inside it.
  void SetLoopBound(bool start, int value);

  float Tempo() const;
  void SetTempo(const float& tempo);
  int LinesPerBeat() const;
  void SetLinesPerBeat(const int& lines);
  int Shuffle() const;
  void SetShuffle(const int& amount);
  bool Loop() const;
  void SetLoop(const bool& loop);
  int LoopStart() const;
  void SetLoopStart(const int& line);
  int LoopEnd() const;
  void SetLoopEnd(const int& line);
  int KeyTracking() const;
  void SetKeyTracking(const int& mode);
  int BaseNote() const;
  void SetBaseNote(const int& note);
  void OnHexFormatChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TDynamicRowLayoutView> mpRow;
  TPtr<TSwitchButton<bool>> mpEditSwitch;
  TPtr<TValueBox<float>> mpTempoBox;
  TPtr<TValueBox<int>> mpLinesPerBeatBox;
  TPtr<TSwitchButton<bool>> mpLoopSwitch;
  TPtr<TValueBox<int>> mpLoopStartBox;
  TPtr<TValueBox<int>> mpLoopEndBox;
  TPtr<TValueBox<int>> mpBaseNoteBox;
  TPtr<TValueBox<int>> mpShuffleBox;
  TPtr<TPopUpMenu> mpKeyTrackingMenu;
  TPtr<TRecolorableBitmapView> mpMidiIcon;
  TWeakPtr<TInstrumentPhraseMapView> mMapView;
  TPtr<TVelmoraSong> mpSong;
};

}  // namespace velmora
