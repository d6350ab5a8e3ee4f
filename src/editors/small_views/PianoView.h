#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "document/observables/Serializable.h"
#include "editors/small_views/PlayedKeyView.h"
#include "foundation/memory/List.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

class TStretchableBitmap;
class TVelmoraSong;

// A horizontal piano over whole octaves. Its keys light while live input or
// the player sounds their notes, one key is marked by the owner's linked
// note value, scale notes are tinted and notes the instrument does not play
// are greyed. The mouse plays notes, as preview notes of the live input or,
// in MIDI mode, as messages of an on-screen MIDI device. GUI role.
class TPianoView : public TView {
 public:
  static constexpr int32_t kMaxOctaves = 10;
  // Display flags.
  enum TDisplay : int32_t { kShowLiveNotes = 1, kShowPlayingNotes = 2 };
  // Key states.
  enum TKeyState : int32_t { kKeyPressed = 0, kKeyPlaying = 1, kKeyNormal = 2 };

  class TOctaveView;

  // One key.
  class TNoteView : public TPlayedKeyView {
   public:
    TNoteView(TOctaveView* octave, int32_t note);
    ~TNoteView() override;

    int32_t Note() const { return mNote; }
    int32_t PitchClass() const { return mNote % 12; }
    bool IsBlack() const;
    int32_t KeyState() const { return mKeyState; }
    bool IsMarked() const { return mMarked; }
    bool IsInScale() const { return mInScale; }
    bool IsUnplayable() const { return mUnplayable; }
    bool LooksPressed() const;
    // Each invalidates the key on a change.
    void SetKeyState(int32_t state);
    void SetMarked(bool marked);
    void SetInScale(bool inScale);
    void SetUnplayable(bool unplayable);
    TStretchableBitmap* NormalBitmap() const { return mpNormalBitmap.Get(); }
    TStretchableBitmap* PressedBitmap() const { return mpPressedBitmap.Get(); }
    // The marker's centre and radius in view coordinates; radius 0 when the
    // key is not marked. `labelRoom` tells whether the octave label fits.
    struct TMarker {
      float mX = 0.0f;
      float mY = 0.0f;
      int32_t mRadius = 0;
      bool mLabelRoom = true;
    };
    TMarker Marker() const;
    // The octave label's text and rectangle in view coordinates; empty
    // text when the key shows none.
    std::pair<TString, TRect> Label() const;

    void Draw(TSurface& surface) override;
    void OnResized() override;
    bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) override;
    TString ToolTip() const override;

   protected:
    void StartKey() override;
    void StopKey() override;
    bool IsKeyAt(int32_t x, int32_t y) const override;
    TView* KeyboardView() const override;

   private:
    TPianoView* Piano() const;
    void UpdateBitmaps();

    int32_t mNote;
    int32_t mKeyState = kKeyNormal;
    bool mMarked = false;
    bool mInScale = false;
    bool mUnplayable = false;
    TPtr<TStretchableBitmap> mpNormalBitmap;
    TPtr<TStretchableBitmap> mpPressedBitmap;
    TOctaveView* mpOctave;
  };

  // One octave: its twelve keys, the white ones below the black ones.
  class TOctaveView : public TView {
   public:
    TOctaveView(TPianoView* piano, int32_t octave);
    int32_t Octave() const { return mOctave; }
    TNoteView* Key(int32_t pitchClass) const { return mKeys[size_t(pitchClass)].Get(); }
    TPianoView* Piano() const { return mpPiano; }
    int32_t BlackKeyHeight() const { return int32_t(float(Height()) * 0.675f); }
    void OnResized() override;

   private:
    int32_t mOctave;
    std::array<TPtr<TNoteView>, 12> mKeys;
    TPianoView* mpPiano;
  };

  // `linkedValue` (the marked note, -1 none) may be null; it must outlive
  // the piano or go with it. Octaves are limited to 0..9.
  TPianoView(TVelmoraSong* song, TValue<int>* linkedValue, int32_t firstOctave, int32_t lastOctave);
  ~TPianoView() override;

  std::pair<int32_t, int32_t> OctaveRange() const { return {mFirstOctave, mLastOctave}; }
  int32_t OctaveCount() const { return mLastOctave - mFirstOctave + 1; }
  TOctaveView* OctaveAt(int32_t index) const { return mOctaves[size_t(index)].Get(); }
  // Null for a note outside the range.
  TNoteView* KeyOf(int32_t note) const;
  // The key drawn at a window point, or null.
  TNoteView* KeyAt(int32_t x, int32_t y) const;
  bool ContainsNote(int32_t note) const {
    return note >= mFirstOctave * 12 && note < (mLastOctave + 1) * 12;
  }

  int32_t DisplayFlags() const { return mDisplayFlags; }
  void ShowPlayingNotes();
  void SendNotesAsMidi() { mMidiMode = true; }
  bool SendsNotesAsMidi() const { return mMidiMode; }
  void SetRightPressPlays(bool plays) { mRightPressPlays = plays; }
  bool RightPressPlays() const { return mRightPressPlays; }
  void SetMarkedNote(int32_t note, bool on);

  // Lists in any order; notes outside the range are left out.
  void SetScaleNotes(const TList<int32_t>& notes);
  void SetUnplayableNotes(const TList<int32_t>& notes);
  TList<int32_t> ScaleNotes() const;
  TList<int32_t> UnplayableNotes() const;
  void ClearScaleNotes();
  void ClearUnplayableNotes();

  // The width of one octave, and the edge of an octave nearest to x (ties
  // to the right; the piano's right end counts as one).
  int32_t OctaveWidth() const;
  int32_t NearestOctaveEdge(int32_t x) const;

  // A note of the live input started or stopped.
  void OnLiveNote(int32_t note, bool on);
  // The notes the player sounds with the selected instrument now.
  void ApplyPlayingNotes(const TList<TPlayerSong::TActiveNote>& notes);

  void OnResized() override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void Refresh() override;
  void OnShowStateChanged() override;

  // The name the piano's MIDI notes come from.
  static TString ScreenKeyboardDeviceName();
  // How many keys hold bitmaps of a name in the shared cache.
  static int32_t CachedBitmapCount(const TString& name);

 private:
  friend class TNoteView;
  static void LiveNoteHeard(void* context, int32_t instrument, int32_t note, int32_t velocity,
                            bool noteOn);
  void OnLinkedValueChanged(TObservable* sender, TNotificationKind kind);
  void StartNote(int32_t note) const;
  void StopNote(int32_t note) const;
  void ResetKeyStates();
  bool IsShownWithFlag(int32_t flag) const;
  template <typename TFlag, typename TSet>
  void SetFlaggedNotes(const TList<int32_t>& notes, TFlag flagged, TSet set);
  template <typename TFlag>
  TList<int32_t> FlaggedNotes(TFlag flagged) const;

  int32_t mFirstOctave;
  int32_t mLastOctave;
  std::array<TPtr<TOctaveView>, kMaxOctaves> mOctaves;
  TWeakPtr<TValue<int>> mLinkedValue;
  int32_t mDisplayFlags = kShowLiveNotes;
  bool mMidiMode = false;
  bool mRightPressPlays = false;
  bool mListening = false;
  TPtr<TVelmoraSong> mpSong;
  TList<TPlayerSong::TActiveNote> mPlayingNotes;
};

}  // namespace velmora
