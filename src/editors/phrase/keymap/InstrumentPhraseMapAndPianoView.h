#pragma once

#include <array>
#include <cstdint>

#include "foundation/threads/WeakPtr.h"
#include "gui/views/ScrollableContentView.h"
#include "gui/widgets/ArrowScrollerView.h"

namespace velmora {

class TDynamicColumnLayoutView;
class TDynamicRowLayoutView;
class TInstrumentPhraseMapView;
class TInstrumentPhraseTriggerOptions;
class TObservable;
class TPianoView;
class TVelmoraInstrument;
class TVelmoraSong;
enum TNotificationKind : int;

// The keymap over a piano of the ten octaves, scrolled together: about a
// hundred pixels an octave, a whole number of octaves filling the visible
// width. The piano's note is the target's base note, its keys tinted by
// the instrument's scale. GUI role.
class TInstrumentPhraseMapAndPianoContentView : public TScrollableContentView {
 public:
  static constexpr int32_t kOctaves = 10;
  static constexpr int32_t kOctaveWidth = 100;
  static constexpr int32_t kPianoHeight = 56;
  static constexpr int32_t kLargePianoHeight = 62;

  explicit TInstrumentPhraseMapAndPianoContentView(TVelmoraSong* song);
  ~TInstrumentPhraseMapAndPianoContentView() override;

  TInstrumentPhraseMapView& MapView() const { return *mpMapView; }
  TPianoView& Piano() const { return *mpPiano; }
  int32_t VisibleOctaves() const { return mVisibleOctaves; }
  // Keymap and piano row.
  int32_t MinimumHeight() const;
  int32_t PianoHeight() const;
  void UseLargePiano();
  // The keymap shows in Keymap mode while there are phrases or the full
  // editor shows the phrase editor.
  void UpdateMapVisibility(bool editorVisible);
  void SetPianoVisible(bool visible);
  // A right click on a key plays it, else it sets the target's base note.
  void SetPianoRightClickPlaysNotes(bool plays);
  // The mode is Keymap and the keymap takes edits.
  bool IsMapActive() const;

  TSurfaceSize ConstrainedSize(const TSurfaceSize& requested) const override;
  void OnResized() override;
  // Keeps the silent-note marks while the piano shows.
  void Refresh() override;

 private:
  TVelmoraInstrument* Instrument() const;
  // The current mapping's in Keymap mode, else the selected phrase's.
  TInstrumentPhraseTriggerOptions* TargetTriggerOptions() const;
  int BaseNote() const;
  void SetBaseNote(int note);
  int Scale() const;
  int ScaleKey() const;
  void UpdateScaleNotes();
  // Fades the keys nothing of the instrument plays; only a change of the
  // table reaches the piano.
  void UpdateSilentNotes();
  void OnScaleChanged(TObservable* sender, TNotificationKind kind);

  mutable int32_t mVisibleOctaves = 1;
  std::array<bool, kOctaves * 12> mPlayable{};
  bool mPlayableKnown = false;
  TPtr<TDynamicColumnLayoutView> mpColumn;
  TPtr<TInstrumentPhraseMapView> mpMapView;
  TPtr<TPianoView> mpPiano;
  TPtr<TDynamicRowLayoutView> mpPianoRow;
  TPtr<TVelmoraSong> mpSong;
  TObservable* mpScalePoll = nullptr;
  TObservable* mpScaleKeyPoll = nullptr;
};

// The arrow scroller of the keymap and piano; every step and resize ends
// on an octave's edge.
class TInstrumentPhraseMapAndPianoScrollerView : public TArrowScrollerView {
 public:
  explicit TInstrumentPhraseMapAndPianoScrollerView(const TPtr<TInstrumentPhraseMapAndPianoContentView>& content);

  // The middle of the ten octaves in view.
  void CenterKeyboard();

  void ScrollLeft() override;
  void ScrollRight() override;
  void OnResized() override;

 private:
  // From where a running slide ends, onto the nearest octave's edge.
  void StepOctaves(int32_t octaves);
  // At once, without a slide.
  void JumpTo(int32_t x);

  TWeakPtr<TInstrumentPhraseMapAndPianoContentView> mContentView;
};

}  // namespace velmora
