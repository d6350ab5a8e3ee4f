/*
 * Lays out 48 key places as hexagons, draws them and turns mouse presses on them into key input.
 * The constructor creates one key view per entry of KeyCodes, and OnResized later gives each its
 * hexagon from the shared grid by row and column. A press runs from the key view's StartKey or
 * StopKey to PostKey, which calls the owner's handler or queues a keyboard event for the window.
 * Refresh reads the keys really held and the window's focus, and the key views redraw themselves
 * when that changes their state.
 */
#include "editors/small_views/ComputerKeyboardView.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/text/NoteText.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ViewWindow.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr double kKeyboardPi = 3.14159265358979323846;
const double kKeyboardSin30 = std::sin(kKeyboardPi / 6.0);
const double kKeyboardCos30 = std::cos(kKeyboardPi / 6.0);

constexpr int32_t kMinusKey = 51;
constexpr int32_t kApostropheKey = 38;
constexpr int32_t kSemicolonKey = 40;

// The grid behind the keys: three rows of 25 hexagons.
constexpr int32_t kGridRows = 3;
// The last key place of the bottom row sits at 2 + 2 * 11 = 24, the highest index this allows.
constexpr int32_t kGridColumns = 25;
constexpr float kDimmedAlpha = 0.35f;

bool IsWhitePitchClass(int32_t pitchClass) {
  return pitchClass == 0 || pitchClass == 2 || pitchClass == 4 || pitchClass == 5 ||
         pitchClass == 7 || pitchClass == 9 || pitchClass == 11;
}

// Where each key row lies in the grid: its grid row and first hexagon; it
// takes every second one from there.
struct TKeyRowPlace {
  int32_t mGridRow;
  int32_t mFirstHexagon;
};
// The two upper key rows share grid row 0, one on the even and one on the odd hexagons. Entries
// follow the row order of KeyCodes.
constexpr TKeyRowPlace kKeyRowPlaces[TComputerKeyboardView::kRows] = {
    {0, 0}, {0, 1}, {1, 1}, {2, 2}};

// Moves the key's hexagon into window coordinates, which both drawing and hit testing work in.
TPointList AbsoluteHexagon(const TView& view, const std::array<TPointF, 6>& hexagon) {
  TPointList points;
  points.Reserve(6);
  const TPoint origin = view.AbsoluteOrigin();
  for (const TPointF& point : hexagon) {
    points.Append(TPointF{point.mX + float(origin.mX), point.mY + float(origin.mY)});
  }
  return points;
}

// Returns an empty text for a key without a character, and Draw then leaves the label out.
TString KeyCharacter(int32_t keyCode) {
  const char16_t character = TKeyboardKey(keyCode, kKeyModifierNone).CharCode();
  if (character == 0) return TString();
  const char16_t upper[2] = {char16_t(std::towupper(wint_t(character))), 0};
  return TString(upper);
}

}  // namespace

// ---- keys

TComputerKeyboardView::TKeyView::TKeyView(TComputerKeyboardView* keyboard, int32_t keyCode,
                                          int32_t column, int32_t row)
    : mKeyCode(keyCode), mColumn(column), mRow(row), mpKeyboard(keyboard) {}

int32_t TComputerKeyboardView::TKeyView::NoteOffset() const {
  if (mKeyCode < 0) return -1;
  return TKeyboardKey(mKeyCode, kKeyModifierNone).PianoNoteIndex();
}

// At octave 4 an offset of 3 gives note 51. The result can exceed the note range at high octaves,
// so users of it must check the upper end.
int32_t TComputerKeyboardView::TKeyView::Note() const {
  const int32_t offset = NoteOffset();
  return offset < 0 ? -1 : mpKeyboard->Octave() * 12 + offset;
}

bool TComputerKeyboardView::TKeyView::IsBlack() const {
  const int32_t offset = NoteOffset();
  // Offsets run past one octave, hence the modulo: offset 13 is pitch class 1, a black key.
  return offset >= 0 && !IsWhitePitchClass(offset % 12);
}

void TComputerKeyboardView::TKeyView::SetKeyState(int32_t state) {
  // Refresh sets the state of the keys over and over; without this test each pass would redraw
  // them.
  if (state == mKeyState) return;
  mKeyState = state;
  Invalidate();
}

void TComputerKeyboardView::TKeyView::SetDimmed(bool dimmed) {
  if (dimmed == mDimmed) return;
  mDimmed = dimmed;
  Invalidate();
}

void TComputerKeyboardView::TKeyView::SetInScale(bool inScale) {
  if (inScale == mInScale) return;
  mInScale = inScale;
  Invalidate();
}

void TComputerKeyboardView::TKeyView::Assign(const TKeyAssignment& assignment) {
  mAssigned = true;
  mAssignment = assignment;
  // Replaces the note name. UpdateNoteToolTips skips assigned keys, so this text stays while the
  // assignment does.
  SetToolTip(assignment.mText);
  Invalidate();
}

// The tooltip keeps the assignment's text here, so the caller has to run UpdateNoteToolTips
// afterwards.
void TComputerKeyboardView::TKeyView::ClearAssignment() {
  if (!mAssigned) return;
  mAssigned = false;
  mAssignment = TKeyAssignment();
  Invalidate();
}

bool TComputerKeyboardView::TKeyView::ContainsPoint(int32_t x, int32_t y) const {
  // The rectangles of neighbouring keys overlap in the honeycomb, so a hit in the rectangle is
  // only a quick first test and the hexagon decides.
  if (!TView::ContainsPoint(x, y)) return false;
  const TPointList points = AbsoluteHexagon(*this, mHexagon);
  return PolygonContains(points.Data(), points.Count(), TPointF{float(x), float(y)});
}

TComputerKeyboardView::TKeyView::TLook TComputerKeyboardView::TKeyView::Look() const {
  TLook look;
  if (mAssigned) {
    look.mFilled = true;
    const TColor color = mAssignment.mColor;
    // Black stands for no colour of its own and gives the theme's body colours; an owner therefore
    // can't ask for a black key this way.
    if (color == TColor(0, 0, 0)) {
      look.mFill = MainThemeColor(TSkinColors::kBodyBack);
      look.mText = MainThemeColor(TSkinColors::kBodyFont);
    } else {
      look.mFill = color;
      // The mean of the three parts picks a readable text colour: 200, 100 and 60 average 120, so
      // the text is white.
      const bool dark = (color.mRed + color.mGreen + color.mBlue) / 3 <= 128;
      look.mText = dark ? TColor(255, 255, 255) : TColor(0, 0, 0);
    }
    look.mLitFill = ScaleColor(look.mFill, 0.85f);
    return look;
  }
  // A key with neither assignment nor note stays unfilled and shows just its outline and
  // character.
  if (NoteOffset() < 0) {
    look.mText = MainThemeColor(TSkinColors::kBodyFont);
    return look;
  }
  look.mFilled = true;
  if (IsBlack()) {
    // Lighting has to show on both kinds of key, so a black key turns lighter and a white one
    // darker.
    look = TLook{true, TColor(0, 0, 0), TColor(80, 80, 80), TColor(255, 255, 255)};
  } else {
    look = TLook{true, TColor(255, 255, 255), TColor(120, 120, 120), TColor(0, 0, 0)};
  }
  return look;
}

void TComputerKeyboardView::TKeyView::Draw(TSurface& surface) {
  if (!HasSize()) return;
  const bool lit = IsLit();
  const float alpha = mDimmed ? kDimmedAlpha : 1.0f;
  const TLook look = Look();
  const TPointList points = AbsoluteHexagon(*this, mHexagon);
  const TSkin* skin = TSkin::Instance();
  const TColor edge = skin ? skin->BodyFrameColor() : TColor(0, 0, 0);
  // Follows the colour under the text, which a dimmed label is mixed with below. An unfilled key
  // shows the body background.
  TColor shown = MainThemeColor(TSkinColors::kBodyBack);
  if (look.mFilled) {
    shown = lit ? look.mLitFill : look.mFill;
    surface.FillPolygon(points, shown, alpha);
    // The scale tint lies over the normal fill and gives way to a lit or assigned look. Black keys
    // take more of it to make it visible.
    if (!lit && mInScale && !mAssigned) {
      surface.FillPolygon(points, MainThemeColor(TSkinColors::kSelectionBack),
                          (IsBlack() ? 0.65f : 0.35f) * alpha);
    }
  }
  // Black keys stand out without an outline.
  if (mAssigned || !IsBlack()) surface.DrawPolygon(points, edge, alpha, 1.0f);
  // Empty places of the table have their outline drawn by now, which completes the honeycomb, but
  // they have no label.
  if (mKeyCode < 0) return;
  const TString text = KeyCharacter(mKeyCode);
  if (text.IsEmpty()) return;
  // Text has no opacity of its own: a dimmed key mixes it into what is
  // under it.
  const TColor color =
      mDimmed ? BlendColors(look.mText, shown, int(kDimmedAlpha * 256.0f)) : look.mText;
  const TRect rect = AbsoluteRect();
  const int32_t x = rect.mX + TextLeftOffset(surface, text, 2, rect.mWidth, TFontRole::kBold);
  // The label drops by one pixel while the key is lit, as if pushed in.
  const int32_t y = rect.mY + TextTopOffset(text, rect.mHeight, TFontRole::kBold) + (lit ? 1 : 0);
  surface.DrawText(TPoint{x, y}, text, color, TFontRole::kBold);
}

void TComputerKeyboardView::TKeyView::StartKey() { mpKeyboard->PostKey(mKeyCode, false); }

void TComputerKeyboardView::TKeyView::StopKey() { mpKeyboard->PostKey(mKeyCode, true); }

bool TComputerKeyboardView::TKeyView::IsKeyAt(int32_t x, int32_t y) const {
  return ContainsPoint(x, y);
}

TView* TComputerKeyboardView::TKeyView::KeyboardView() const { return mpKeyboard; }

// ---- the keyboard

const std::array<std::array<int32_t, TComputerKeyboardView::kKeysPerRow>,
                 TComputerKeyboardView::kRows>&
TComputerKeyboardView::KeyCodes() {
  // Row and column here choose the hexagon in OnResized. Rows with fewer keys are filled up with
  // -1, which KeyOf and PostKey refuse.
  static const std::array<std::array<int32_t, kKeysPerRow>, kRows> sCodes = {{
      {2, 3, 4, 5, 6, 7, 8, 9, 10, 1, kMinusKey, kKeyCodeEquals},
      {27, 33, 15, 28, 30, 35, 31, 19, 25, 26, kKeyCodeLBracket, kKeyCodeRBracket},
      {11, 29, 14, 16, 17, 18, 20, 21, 22, kSemicolonKey, kApostropheKey, -1},
      {36, 34, 13, 32, 12, 24, 23, kKeyCodeComma, kKeyCodePeriod, kKeyCodeSlash, -1, -1},
  }};
  return sCodes;
}

TComputerKeyboardView::TComputerKeyboardView(TVelmoraSong* song, TValue<int>* octave)
    : mOctave(octave), mpSong(song) {
  for (int32_t row = 0; row < kRows; ++row) {
    for (int32_t column = 0; column < kKeysPerRow; ++column) {
      // Each place gets a view, the empty ones too, so the keys are stored row by row without
      // gaps.
      TPtr<TKeyView> key(new TKeyView(this, KeyCodes()[size_t(row)][size_t(column)], column, row));
      mKeys.push_back(key);
      AddChild(key);
    }
  }
  if (octave) octave->AddObserver(this, &TComputerKeyboardView::OnOctaveChanged, kDeliverByRole);
  UpdateNoteToolTips();
}

// The octave is held weakly and may be gone already; only a living one still has the observer to
// remove.
TComputerKeyboardView::~TComputerKeyboardView() {
  if (TValue<int>* octave = mOctave.Get()) {
    octave->RemoveObserver(this, &TComputerKeyboardView::OnOctaveChanged);
  }
}

int32_t TComputerKeyboardView::WidthForHeight(int32_t height) {
  // The third of the height is cut to a whole number before multiplying, so widths come in steps
  // of 25: a height of 100 gives 33 * 25 = 825.
  return int32_t(int32_t(float(height) * 0.33333334f) * 25);
}

int32_t TComputerKeyboardView::Octave() const {
  const TValue<int>* octave = mOctave.Get();
  return octave ? octave->Value() : 0;
}

TComputerKeyboardView::TKeyView* TComputerKeyboardView::KeyOf(int32_t keyCode) const {
  // Empty places carry -1 as well, so without this test a search for -1 would return one of them.
  if (keyCode < 0) return nullptr;
  for (const TPtr<TKeyView>& key : mKeys) {
    if (key->KeyCode() == keyCode) return key.Get();
  }
  return nullptr;
}

TComputerKeyboardView::TKeyView* TComputerKeyboardView::KeyAt(int32_t x, int32_t y) const {
  for (const TPtr<TKeyView>& key : mKeys) {
    if (key->ContainsPoint(x, y)) return key.Get();
  }
  return nullptr;
}

void TComputerKeyboardView::OnOctaveChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Before the change the octave still has its old value, and the tooltips would name the wrong
  // notes.
  if (kind == kNotifyAfterChange) UpdateNoteToolTips();
}

void TComputerKeyboardView::UpdateNoteToolTips() {
  for (const TPtr<TKeyView>& key : mKeys) {
    if (key->IsAssigned()) continue;
    const int32_t note = key->Note();
    // Notes outside 0 to 119 get no name: at octave 9 an offset of 12 makes note 120 and clears
    // the tooltip.
    key->SetToolTip(note >= 0 && note <= 119 ? NoteValueToString(note, TRange<int32_t>{0, 119}, 120)
                                             : TString());
  }
}

// Every key ends up assigned. Those missing from the list get an empty text and lose their piano
// look and note name until ClearKeyAssignments. If a key code is listed twice, the first entry
// counts.
void TComputerKeyboardView::SetKeyAssignments(const std::vector<TKeyAssignment>& assignments) {
  for (const TPtr<TKeyView>& key : mKeys) {
    const auto found =
        std::find_if(assignments.begin(), assignments.end(), [&](const TKeyAssignment& entry) {
          return entry.mKeyCode != -1 && entry.mKeyCode == key->KeyCode();
        });
    key->Assign(found != assignments.end() ? *found : TKeyAssignment{key->KeyCode(), {}, {}});
  }
}

void TComputerKeyboardView::ClearKeyAssignments() {
  for (const TPtr<TKeyView>& key : mKeys) key->ClearAssignment();
  // Has to follow the loop, since keys still assigned would be skipped and keep the owner's text.
  UpdateNoteToolTips();
}

void TComputerKeyboardView::SetScalePitchClasses(const std::vector<int32_t>& pitchClasses) {
  for (const TPtr<TKeyView>& key : mKeys) {
    const int32_t offset = key->NoteOffset();
    // Compares pitch classes, so a scale tints its notes in each octave the keys cover. An empty
    // list clears the tint.
    key->SetInScale(offset >= 0 && std::find(pitchClasses.begin(), pitchClasses.end(),
                                             offset % 12) != pitchClasses.end());
  }
}

void TComputerKeyboardView::PostKey(int32_t keyCode, bool released) const {
  if (keyCode < 0) return;
  const TKeyView* key = KeyOf(keyCode);
  // An assigned key without a handler set falls through and is typed like an ordinary one.
  if (key && key->IsAssigned()) {
    // The owner's handler takes the press; the release is nobody's.
    if (mKeyHandler) {
      if (!released) mKeyHandler(keyCode);
      return;
    }
  }
  TMainFrameView* mainFrame = MainFrameOf(this);
  TApplicationEventQueue* queue = TApplicationEventQueue::Instance();
  // With no window to address or no queue to carry it, the key press is dropped.
  if (!mainFrame || !mainFrame->Window() || !queue) return;
  queue->PostEvent(new TKeyboardEvent(TKeyboardKey(keyCode, kKeyModifierNone), released ? 1 : 0,
                                      false, mainFrame->Window()));
}

bool TComputerKeyboardView::IsFocused() const {
  const TMainFrameView* mainFrame = MainFrameOf(this);
  return mainFrame && mainFrame->Window() && mainFrame->Window()->HasSystemFocus();
}

bool TComputerKeyboardView::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  return ContinueKeyGesture(*this, KeyAt(x, y) != nullptr, x, y, flags);
}

void TComputerKeyboardView::Refresh() {
  const bool focused = IsFocused();
  for (const TPtr<TKeyView>& key : mKeys) {
    if (key->KeyCode() >= 0) {
      // Without focus each key shows as not held. A key pressed with the mouse stays lit all the
      // same, because IsLit also looks at the mouse state.
      key->SetKeyState(focused && IsProgramKeyDown(key->KeyCode()) ? kKeyHeld : kKeyNormal);
    }
    key->SetDimmed(!focused);
  }
}

// Keys released while hidden went unseen.
void TComputerKeyboardView::OnShowStateChanged() {
  if (!IsShownInTree()) return;
  // Clears stale lights only; the next Refresh lights the keys that are still held.
  for (const TPtr<TKeyView>& key : mKeys) key->SetKeyState(kKeyNormal);
}

void TComputerKeyboardView::OnResized() {
  const double w = Width();
  const double h = Height();
  // The largest side that fits both ways, with 2 pixels to spare. Three rows take 6 * cos 30°
  // sides in height, and the width allows 13 steps of 3 sides. A view of 782 by 262 gets
  // min(50.04, 20) = 20. The lower limit of 0 covers views smaller than the spare pixels.
  mSide = float(std::max(
      std::min((h - 2.0) / 6.0 / kKeyboardCos30, (w - 2.0) / 13.0 / ((kKeyboardSin30 + 1.0) * 2.0)),
      0.0));
  mGrid.Build(mSide, kGridRows, kGridColumns);
  // Half of the space left over goes before the grid, which centres it in the view.
  const int32_t offsetX = (Width() - int32_t(mGrid.ExtentWidth())) / 2;
  const int32_t offsetY = (Height() - int32_t(mGrid.ExtentHeight())) / 2;
  for (const TPtr<TKeyView>& key : mKeys) {
    const TKeyRowPlace place = kKeyRowPlaces[key->Row()];
    const THexagonGrid::THexagon& hexagon =
        mGrid.At(place.mGridRow, place.mFirstHexagon + 2 * key->Column());
    const std::array<TPointF, 6>& p = hexagon.mPoints;
    // Points 5 and 0 serve as the left and top ends of the hexagon, points 2 and 3 as the right
    // and bottom ones.
    const float left = std::floor(p[5].mX);
    const float top = std::floor(p[0].mY);
    key->SetPosition(int32_t(left) + offsetX, int32_t(top) + offsetY);
    // Rounding the position down can shift the hexagon by almost a pixel inside its view; the
    // extra pixel keeps its right and bottom ends within the rectangle.
    key->SetSize(int32_t(std::ceil(p[2].mX - p[5].mX)) + 1,
                 int32_t(std::ceil(p[3].mY - p[0].mY)) + 1);
    std::array<TPointF, 6> relative;
    // The fractions lost in rounding the view's position stay in the points, so neighbouring
    // hexagons still meet edge to edge.
    for (size_t i = 0; i < 6; ++i) relative[i] = TPointF{p[i].mX - left, p[i].mY - top};
    key->SetHexagon(relative);
  }
}

}  // namespace velmora
