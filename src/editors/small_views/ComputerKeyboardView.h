#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "document/observables/Serializable.h"
#include "editors/small_views/HexagonGrid.h"
#include "editors/small_views/PlayedKeyView.h"
#include "foundation/system/Colour.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

class TVelmoraSong;

// The letter, digit and punctuation keys of a computer keyboard as a
// honeycomb: each key shows its character, names its note at the song's
// keyboard octave in its tooltip and lights while held. A mouse press on a
// hexagon acts as that key typed in the window: the key goes to the
// instance's event queue, so note input and key bindings take it their
// usual way. An owner may give keys a colour, a text and a handler of its
// own, and tint the keys of a scale. GUI role.
class TComputerKeyboardView : public TView {
 public:
  static constexpr int32_t kRows = 4;
  static constexpr int32_t kKeysPerRow = 12;
  enum TKeyState : int32_t { kKeyHeld = 0, kKeyNormal = 2 };

  // What an owner gives a key: -1 as key code is skipped.
  struct TKeyAssignment {
    int32_t mKeyCode = -1;
    TColor mColor{0, 0, 0};
    TString mText;
  };
  // Called with the key code of an assigned key pressed with the mouse.
  using TKeyHandler = std::function<void(int32_t keyCode)>;

  class TKeyView : public TPlayedKeyView {
   public:
    TKeyView(TComputerKeyboardView* keyboard, int32_t keyCode, int32_t column, int32_t row);

    int32_t KeyCode() const { return mKeyCode; }
    int32_t Column() const { return mColumn; }
    int32_t Row() const { return mRow; }
    // The offset of the key on the computer-keyboard piano, -1 for none.
    int32_t NoteOffset() const;
    // The note at the keyboard's octave, -1 without an offset.
    int32_t Note() const;
    int32_t KeyState() const { return mKeyState; }
    bool IsLit() const { return mKeyState == kKeyHeld || MouseState() == kMousePressed; }
    bool IsAssigned() const { return mAssigned; }
    const TKeyAssignment& Assignment() const { return mAssignment; }
    bool IsInScale() const { return mInScale; }
    bool IsDimmed() const { return mDimmed; }
    // Relative to the key view's top left corner.
    const std::array<TPointF, 6>& Hexagon() const { return mHexagon; }

    // Each invalidates the key on a change.
    void SetKeyState(int32_t state);
    void SetDimmed(bool dimmed);
    void SetInScale(bool inScale);
    void Assign(const TKeyAssignment& assignment);
    void ClearAssignment();
    void SetHexagon(const std::array<TPointF, 6>& hexagon) { mHexagon = hexagon; }

    bool ContainsPoint(int32_t x, int32_t y) const override;
    void Draw(TSurface& surface) override;

   protected:
    void StartKey() override;
    void StopKey() override;
    bool IsKeyAt(int32_t x, int32_t y) const override;
    TView* KeyboardView() const override;

   private:
    // The fill, lit fill and text colours of the key.
    struct TLook {
      bool mFilled = false;
      TColor mFill;
      TColor mLitFill;
      TColor mText;
    };
    TLook Look() const;
    bool IsBlack() const;

    int32_t mKeyCode;
    int32_t mColumn;
    int32_t mRow;
    int32_t mKeyState = kKeyNormal;
    bool mAssigned = false;
    TKeyAssignment mAssignment;
    bool mInScale = false;
    bool mDimmed = false;
    std::array<TPointF, 6> mHexagon{};
    TComputerKeyboardView* mpKeyboard;
  };

  // `octave` (the song's keyboard octave) may be null for octave 0; it must
  // outlive the view or go with it.
  TComputerKeyboardView(TVelmoraSong* song, TValue<int>* octave);
  ~TComputerKeyboardView() override;

  // The width the owner's minimum follows for a height.
  static int32_t WidthForHeight(int32_t height);
  // The key codes row by row, -1 for an empty place.
  static const std::array<std::array<int32_t, kKeysPerRow>, kRows>& KeyCodes();

  int32_t Octave() const;
  const std::vector<TPtr<TKeyView>>& Keys() const { return mKeys; }
  // Null for a code no key has.
  TKeyView* KeyOf(int32_t keyCode) const;
  // The key whose hexagon holds the window point, or null.
  TKeyView* KeyAt(int32_t x, int32_t y) const;
  // The side of the hexagons of the last layout.
  float Side() const { return mSide; }
  const THexagonGrid& Grid() const { return mGrid; }

  void SetKeyAssignments(const std::vector<TKeyAssignment>& assignments);
  void ClearKeyAssignments();
  void SetScalePitchClasses(const std::vector<int32_t>& pitchClasses);
  void SetKeyHandler(const TKeyHandler& handler) { mKeyHandler = handler; }
  const TKeyHandler& KeyHandler() const { return mKeyHandler; }
  void UpdateNoteToolTips();
  // Whether the window holds the keyboard focus, as the keys show it.
  bool IsFocused() const;

  void OnResized() override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void Refresh() override;
  void OnShowStateChanged() override;

 private:
  friend class TKeyView;
  void OnOctaveChanged(TObservable* sender, TNotificationKind kind);
  // The key typed in the view's window: pressed, or released.
  void PostKey(int32_t keyCode, bool released) const;

  std::vector<TPtr<TKeyView>> mKeys;
  TWeakPtr<TValue<int>> mOctave;
  TKeyHandler mKeyHandler;
  TPtr<TVelmoraSong> mpSong;
  THexagonGrid mGrid;
  float mSide = 0.0f;
};

}  // namespace velmora
