/*
 * Lays out a piano of up to ten octaves, draws its keys and turns presses on them into notes. Live
 * input, the player's active notes polled in Refresh, and the mouse can each light a key; the
 * first two share one key state, in which a live press outranks playback. A press travels from the
 * key up to StartNote and StopNote, which choose between MIDI messages and preview notes. Sizes
 * travel down from piano to octave to key, where a resize fetches bitmaps from a cache that all
 * pianos share.
 */
#include "editors/small_views/PianoView.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "audio_io/midi/MidiIO.h"
#include "audio_io/midi/MidiInputRoutingTable.h"
#include "foundation/text/NoteText.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/SkinBitmaps.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

constexpr int32_t kWhitePitchClasses[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int32_t kBlackPitchClasses[5] = {1, 3, 6, 8, 10};
// C to E share five twelfths of the octave, F to B seven twelfths.
constexpr double kWhiteKeyFractions[7] = {5.0 / 36, 5.0 / 36, 5.0 / 36, 7.0 / 48,
                                          7.0 / 48, 7.0 / 48, 7.0 / 48};
constexpr int32_t kCachedSizesPerName = 3;

// The nearest integer, halves away from zero.
int32_t RoundHalfAway(double value) { return int32_t(std::lround(value)); }

// The stretched key bitmaps every piano shares, by name; a name keeps its
// three latest sizes. It lives while any key does. GUI role.
struct TKeyBitmapCache {
  // Each list runs from the oldest stored size to the newest.
  std::map<std::u16string, TList<TPtr<TStretchableBitmap>>> mBitmaps;
  // Counts the living keys, not the bitmaps; the key that brings it to zero deletes the cache.
  int32_t mKeyCount = 0;
};

// Returns the pointer by reference, so that a key's constructor and destructor can set and clear
// it.
TKeyBitmapCache*& KeyBitmapCache() {
  static TKeyBitmapCache* cache = nullptr;
  return cache;
}

std::u16string CacheKey(const TString& name) { return std::u16string(name.Chars(), name.Length()); }

// A hit does not move the bitmap within its list, so age is counted from storing, not from last
// use.
TStretchableBitmap* FindCachedBitmap(const TString& name, const TSurfaceSize& size) {
  TKeyBitmapCache* cache = KeyBitmapCache();
  if (!cache) return nullptr;
  const auto found = cache->mBitmaps.find(CacheKey(name));
  if (found == cache->mBitmaps.end()) return nullptr;
  for (const TPtr<TStretchableBitmap>& bitmap : found->second) {
    if (bitmap->Size() == size) return bitmap.Get();
  }
  return nullptr;
}

// Files the bitmap under its own Path(), while lookups use the name it was loaded by: the two must
// be equal for a hit. With three sizes held, a fourth pushes out the first one stored, even if a
// key has just found it; keys that hold that bitmap keep their own pointer.
void StoreCachedBitmap(const TPtr<TStretchableBitmap>& bitmap) {
  TKeyBitmapCache* cache = KeyBitmapCache();
  if (!cache) return;
  TList<TPtr<TStretchableBitmap>>& list = cache->mBitmaps[CacheKey(bitmap->Path())];
  while (list.Count() >= kCachedSizesPerName) list.RemoveAt(0);
  list.Append(bitmap);
}

const TString& KeyBitmapName(bool black, bool pressed) {
  static const TString sNames[4] = {
      TString("Icons/Keyboard_Fullnote_Unpressed.bmp"),
      TString("Icons/Keyboard_Fullnote_Pressed.bmp"),
      TString("Icons/Keyboard_Halfnote_Unpressed.bmp"),
      TString("Icons/Keyboard_Halfnote_Pressed.bmp"),
  };
  // Black adds 2 and pressed adds 1, so a pressed black key takes entry 3; the order of the names
  // above must match.
  return sNames[(black ? 2 : 0) + (pressed ? 1 : 0)];
}

TString NoteName(int32_t note) { return NoteValueToString(note, TRange<int32_t>{0, 119}, 120); }

}  // namespace

// ---- keys

TPianoView::TNoteView::TNoteView(TOctaveView* octave, int32_t note)
    : mNote(note), mpOctave(octave) {
  // Before the first key exists there is no cache, and the lookup and store functions then do
  // nothing.
  if (!KeyBitmapCache()) KeyBitmapCache() = new TKeyBitmapCache;
  ++KeyBitmapCache()->mKeyCount;
}

TPianoView::TNoteView::~TNoteView() {
  mpNormalBitmap = nullptr;
  mpPressedBitmap = nullptr;
  // Clearing the pointer after the delete lets a piano built later start with a new cache.
  if (TKeyBitmapCache* cache = KeyBitmapCache(); cache && --cache->mKeyCount == 0) {
    delete cache;
    KeyBitmapCache() = nullptr;
  }
}

TPianoView* TPianoView::TNoteView::Piano() const { return mpOctave->Piano(); }

bool TPianoView::TNoteView::IsBlack() const { return IsBlackKey(PitchClass()); }

// The mouse state belongs to the base class and is separate from the key state, so a key under the
// mouse stays down on screen whatever the player or live input does.
bool TPianoView::TNoteView::LooksPressed() const {
  return mKeyState == kKeyPressed || mKeyState == kKeyPlaying || MouseState() == kMousePressed;
}

void TPianoView::TNoteView::SetKeyState(int32_t state) {
  if (state == mKeyState) return;
  const bool looked = LooksPressed();
  mKeyState = state;
  // Compares the look, not the state: going from pressed to playing, or lighting a key the mouse
  // already holds, needs no repaint.
  if (looked != LooksPressed()) Invalidate();
}

void TPianoView::TNoteView::SetMarked(bool marked) {
  if (marked == mMarked) return;
  mMarked = marked;
  Invalidate();
}

void TPianoView::TNoteView::SetInScale(bool inScale) {
  if (inScale == mInScale) return;
  mInScale = inScale;
  Invalidate();
}

void TPianoView::TNoteView::SetUnplayable(bool unplayable) {
  if (unplayable == mUnplayable) return;
  mUnplayable = unplayable;
  Invalidate();
}

// Brings both bitmaps to the key's current size, trying the one already held, then the shared
// cache, then the skin file. Only a fresh load is stored, so keys of equal size and colour can
// share one bitmap.
void TPianoView::TNoteView::UpdateBitmaps() {
  const TSurfaceSize size = Size();
  if (!HasSize()) return;
  const bool black = IsBlack();
  for (const bool pressed : {false, true}) {
    TPtr<TStretchableBitmap>& held = pressed ? mpPressedBitmap : mpNormalBitmap;
    if (held && held->Size() == size) continue;
    const TString& name = KeyBitmapName(black, pressed);
    if (TStretchableBitmap* cached = FindCachedBitmap(name, size)) {
      held = cached;
      continue;
    }
    // A missing skin file leaves the key to its plain fill.
    held = LoadSkinBitmap<TStretchableBitmap>(name, size);
    if (!held) continue;
    // White keys let the black behind them show where they are rounded.
    held->SetColorKey(!black, TColor(0, 0, 0));
    StoreCachedBitmap(held);
  }
}

void TPianoView::TNoteView::OnResized() { UpdateBitmaps(); }

TPianoView::TNoteView::TMarker TPianoView::TNoteView::Marker() const {
  TMarker marker;
  if (!mMarked) return marker;
  // The width of one semitone, which sets the radius: an octave 168 pixels wide gives 14 and so a
  // radius of 4.
  const int32_t k = mpOctave->Width() / 12;
  marker.mRadius = k > 16 ? 5 : k >= 13 ? 4 : k >= 10 ? 3 : 2;
  float up;
  if (IsBlack()) {
    up = float(Height()) / 4.0f;
  } else if (Height() - mpOctave->BlackKeyHeight() > marker.mRadius + 18) {
    up = 16.0f;
  } else {
    up = 7.0f;
    marker.mLabelRoom = false;
  }
  marker.mX = float(Width()) / 2.0f;
  // A pressed key moves its marker down by two pixels, as Label does with its text.
  marker.mY = float(Height()) - up + (LooksPressed() ? 2.0f : 0.0f);
  return marker;
}

std::pair<TString, TRect> TPianoView::TNoteView::Label() const {
  // Only C keys are labelled, and only on a piano of several octaves. An unmarked key keeps the
  // default label room, so only a marker can take the label away.
  if (PitchClass() != 0 || Piano()->OctaveCount() <= 1 || Width() < 9 || !Marker().mLabelRoom) {
    return {};
  }
  const TString text =
      Width() <= 32 ? TString(std::to_string(mNote / 12).c_str()) : NoteName(mNote);
  const int32_t x = Width() < 12 ? -1 : 0;
  const int32_t y = Height() - 16 + (LooksPressed() ? 2 : 0);
  return {text, TRect{x, y, Width(), 16}};
}

void TPianoView::TNoteView::Draw(TSurface& surface) {
  if (!HasSize()) return;
  const TRect rect = AbsoluteRect();
  const bool black = IsBlack();
  const bool pressed = LooksPressed();
  // The bitmap is blended over the grey fill below, so a lower alpha greys the key more; black
  // keys need the stronger effect.
  const float alpha = mUnplayable ? (black ? 0.25f : 0.75f) : 1.0f;
  surface.FillRect(rect, mUnplayable ? TColor(128, 128, 128) : TColor(0, 0, 0), 1.0f);
  if (TStretchableBitmap* bitmap = pressed ? mpPressedBitmap.Get() : mpNormalBitmap.Get()) {
    bitmap->DrawWhole(&surface, AbsoluteOrigin(), alpha);
  }
  // A pressed key shows neither the edge line nor the scale tint.
  if (!pressed) {
    const auto [first, last] = Piano()->OctaveRange();
    if (mNote == 0 && first == 0) {
      surface.DrawVerticalLine(TPoint{rect.mX, rect.mY}, rect.mHeight - 2, TColor(0, 0, 0), 1.0f);
    }
    if (mInScale) {
      // From 5 pixels of width the tint leaves a pixel free at the top, right and bottom; a
      // narrower key is tinted whole.
      const TRect tint =
          rect.mWidth >= 5 ? TRect{rect.mX, rect.mY + 1, rect.mWidth - 1, rect.mHeight - 2} : rect;
      surface.FillRect(tint, MainThemeColor(TSkinColors::kSelectionBack), black ? 0.5f : 0.25f);
    }
  }
  const TColor selectionFont = MainThemeColor(TSkinColors::kSelectionFont);
  const TMarker marker = Marker();
  if (marker.mRadius > 0) {
    const TColor color = pressed ? selectionFont : black ? TColor(255, 255, 255) : TColor(0, 0, 0);
    surface.FillCircle(TPointF{float(rect.mX) + marker.mX, float(rect.mY) + marker.mY},
                       float(marker.mRadius), color, 1.0f);
  }
  const auto [text, box] = Label();
  if (!text.IsEmpty()) {
    DrawSkinText(surface, TRect{rect.mX + box.mX, rect.mY + box.mY, box.mWidth, box.mHeight}, text,
                 2, pressed ? selectionFont : TColor(250, 50, 0), TFontRole::kBold);
  }
}

TString TPianoView::TNoteView::ToolTip() const { return NoteName(mNote); }

bool TPianoView::TNoteView::OnRightMouseDown(int32_t x, int32_t y, int32_t flags) {
  if (Piano()->RightPressPlays()) return OnMouseDown(x, y, flags);
  // Only the value is written here; the marker follows through the piano's observer. Without a
  // linked value the press is swallowed.
  if (TValue<int>* value = Piano()->mLinkedValue.Get()) value->SetValue(mNote);
  return true;
}

void TPianoView::TNoteView::StartKey() { Piano()->StartNote(mNote); }

void TPianoView::TNoteView::StopKey() { Piano()->StopNote(mNote); }

// The black keys lie over the white ones' rectangles: the key drawn at the
// point decides, not the held key's rectangle.
bool TPianoView::TNoteView::IsKeyAt(int32_t x, int32_t y) const {
  return Piano()->KeyAt(x, y) == this;
}

TView* TPianoView::TNoteView::KeyboardView() const { return Piano(); }

// ---- octaves

TPianoView::TOctaveView::TOctaveView(TPianoView* piano, int32_t octave)
    : mOctave(octave), mpPiano(piano) {
  // White keys are added first so that the black ones lie above them; KeyAt relies on this order.
  // The array itself is indexed by pitch class.
  for (const int32_t pitchClass : kWhitePitchClasses) {
    mKeys[size_t(pitchClass)] = new TNoteView(this, octave * 12 + pitchClass);
    AddChild(mKeys[size_t(pitchClass)]);
  }
  for (const int32_t pitchClass : kBlackPitchClasses) {
    mKeys[size_t(pitchClass)] = new TNoteView(this, octave * 12 + pitchClass);
    AddChild(mKeys[size_t(pitchClass)]);
  }
}

void TPianoView::TOctaveView::OnResized() {
  const double w = Width();
  const int32_t h = Height();
  double sum = 0.0;
  for (int i = 0; i < 7; ++i) {
    TNoteView* key = mKeys[size_t(kWhitePitchClasses[i])].Get();
    const int32_t x = RoundHalfAway(sum);
    // Rounding the running sum instead of each width makes neighbours share an edge, with no gap
    // or overlap. In an octave of 168 pixels C, D and E end at 23, 47 and 70, so they are 23, 24
    // and 23 wide.
    sum += w * kWhiteKeyFractions[i];
    key->SetPosition(x, 0);
    key->SetSize(RoundHalfAway(sum) - x, h);
  }
  for (const int32_t pitchClass : kBlackPitchClasses) {
    TNoteView* key = mKeys[size_t(pitchClass)].Get();
    // Black keys stand on an even grid of twelfths: at 168 pixels C sharp starts at 14 and is 14
    // wide.
    key->SetPosition(RoundHalfAway(pitchClass * w / 12.0), 0);
    key->SetSize(RoundHalfAway(w / 12.0), BlackKeyHeight());
  }
}

// ---- the piano

TPianoView::TPianoView(TVelmoraSong* song, TValue<int>* linkedValue, int32_t firstOctave,
                       int32_t lastOctave)
    : mFirstOctave(std::clamp(firstOctave, 0, kMaxOctaves - 1)),
      mLastOctave(std::clamp(lastOctave, mFirstOctave, kMaxOctaves - 1)),
      mLinkedValue(linkedValue),
      mpSong(song) {
  mPlayingNotes.Reserve(TNoteOnOffInputHandler::kNoteColumnCount * 16);
  // Both bounds are clamped by now and the last is not below the first, so at least one octave
  // exists and divisions by OctaveCount() hold. Slots count from the first octave: octaves 3 to 5
  // fill slots 0 to 2.
  for (int32_t octave = mFirstOctave; octave <= mLastOctave; ++octave) {
    TPtr<TOctaveView>& view = mOctaves[size_t(octave - mFirstOctave)];
    view = new TOctaveView(this, octave);
    AddChild(view);
  }
  if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
    input->AddNoteListener(&TPianoView::LiveNoteHeard, this);
    mListening = true;
  }
  if (linkedValue) {
    linkedValue->AddObserver(this, &TPianoView::OnLinkedValueChanged, kDeliverByRole);
    // The observer hears only later changes, so the note already held is marked here.
    if (linkedValue->Value() != -1) SetMarkedNote(linkedValue->Value(), true);
  }
}

TPianoView::~TPianoView() {
  // The handler holds a bare pointer to this piano as context, so the registration must not
  // outlive it.
  if (mListening) {
    if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
      input->RemoveNoteListener(&TPianoView::LiveNoteHeard, this);
    }
  }
  if (TValue<int>* value = mLinkedValue.Get()) {
    value->RemoveObserver(this, &TPianoView::OnLinkedValueChanged);
  }
}

TString TPianoView::ScreenKeyboardDeviceName() { return TString("Velmora Screen Keyboard"); }

int32_t TPianoView::CachedBitmapCount(const TString& name) {
  TKeyBitmapCache* cache = KeyBitmapCache();
  if (!cache) return 0;
  const auto found = cache->mBitmaps.find(CacheKey(name));
  // Counts the sizes stored under the name, at most three, not the keys that use them.
  return found == cache->mBitmaps.end() ? 0 : found->second.Count();
}

TPianoView::TNoteView* TPianoView::KeyOf(int32_t note) const {
  if (!ContainsNote(note)) return nullptr;
  // With first octave 3, note 62 is key 2 of slot 2. The range check above also keeps negative
  // notes away from the division.
  return OctaveAt(note / 12 - mFirstOctave)->Key(note % 12);
}

TPianoView::TNoteView* TPianoView::KeyAt(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < OctaveCount(); ++i) {
    const TOctaveView* octave = OctaveAt(i);
    if (!octave->ContainsPoint(x, y)) continue;
    const TList<TPtr<TView>>& keys = octave->Children();
    // Goes from the last child to the first, so a black key wins over the white one beneath it.
    // The cast holds because an octave adds only keys as children.
    for (int32_t k = keys.Count() - 1; k >= 0; --k) {
      if (keys[k]->ContainsPoint(x, y)) return static_cast<TNoteView*>(keys[k].Get());
    }
  }
  return nullptr;
}

void TPianoView::ShowPlayingNotes() {
  // A repeated call returns early and leaves lit keys alone.
  if (mDisplayFlags == (kShowLiveNotes | kShowPlayingNotes)) return;
  mDisplayFlags = kShowLiveNotes | kShowPlayingNotes;
  ResetKeyStates();
}

void TPianoView::SetMarkedNote(int32_t note, bool on) {
  if (TNoteView* key = KeyOf(note)) key->SetMarked(on);
}

template <typename TFlag>
TList<int32_t> TPianoView::FlaggedNotes(TFlag flagged) const {
  TList<int32_t> notes;
  // Ascending order matters: SetFlaggedNotes compares this list with a sorted one.
  for (int32_t note = mFirstOctave * 12; note < (mLastOctave + 1) * 12; ++note) {
    if ((KeyOf(note)->*flagged)()) notes.Append(note);
  }
  return notes;
}

template <typename TFlag, typename TSet>
void TPianoView::SetFlaggedNotes(const TList<int32_t>& notes, TFlag flagged, TSet set) {
  // Drops duplicates and notes out of range, then sorts: on a piano of octave 5 alone, 64, 60, 60,
  // 200 becomes 60, 64. The list replaces the old set, so keys missing from it lose the flag.
  TList<int32_t> wanted;
  for (const int32_t note : notes) {
    if (ContainsNote(note) && !wanted.Contains(note)) wanted.Append(note);
  }
  wanted.Sort();
  if (FlaggedNotes(flagged) == wanted) return;
  for (int32_t note = mFirstOctave * 12; note < (mLastOctave + 1) * 12; ++note) {
    (KeyOf(note)->*set)(wanted.Contains(note));
  }
}

void TPianoView::SetScaleNotes(const TList<int32_t>& notes) {
  SetFlaggedNotes(notes, &TNoteView::IsInScale, &TNoteView::SetInScale);
}

void TPianoView::SetUnplayableNotes(const TList<int32_t>& notes) {
  SetFlaggedNotes(notes, &TNoteView::IsUnplayable, &TNoteView::SetUnplayable);
}

TList<int32_t> TPianoView::ScaleNotes() const { return FlaggedNotes(&TNoteView::IsInScale); }

TList<int32_t> TPianoView::UnplayableNotes() const {
  return FlaggedNotes(&TNoteView::IsUnplayable);
}

void TPianoView::ClearScaleNotes() { SetScaleNotes(TList<int32_t>()); }

void TPianoView::ClearUnplayableNotes() { SetUnplayableNotes(TList<int32_t>()); }

// An average: three octaves on 100 pixels give 33, though OnResized makes the middle one 34 wide.
int32_t TPianoView::OctaveWidth() const { return RoundHalfAway(double(Width()) / OctaveCount()); }

// The edges are the octaves' left ones and the piano's right end, so that
// a point in the last octave snaps to whichever end of it is nearer.
int32_t TPianoView::NearestOctaveEdge(int32_t x) const {
  const TOctaveView* last = OctaveAt(OctaveCount() - 1);
  const int32_t end = last->Position().mX + last->Width();
  for (int32_t i = 1; i <= OctaveCount(); ++i) {
    const int32_t edge = i < OctaveCount() ? OctaveAt(i)->Position().mX : end;
    if (edge < x) continue;
    const int32_t previous = OctaveAt(i - 1)->Position().mX;
    // With edges at 0, 100 and 200, x = 150 is a tie and gives 200, while 149 gives 100. A point
    // left of the piano gives the first edge, one past the right end falls through to the end.
    return edge - x <= x - previous ? edge : previous;
  }
  return end;
}

void TPianoView::OnResized() {
  const int32_t n = OctaveCount();
  const double w = Width();
  for (int32_t i = 0; i < n; ++i) {
    // Both edges are rounded from the full width, so adjacent octaves meet exactly and the last
    // ends at Width().
    const int32_t x = RoundHalfAway(i * w / n);
    OctaveAt(i)->SetPosition(x, 0);
    OctaveAt(i)->SetSize(RoundHalfAway((i + 1) * w / n) - x, Height());
  }
}

bool TPianoView::IsShownWithFlag(int32_t flag) const {
  return (mDisplayFlags & flag) != 0 && IsShownInTree();
}

void TPianoView::LiveNoteHeard(void* context, int32_t /*instrument*/, int32_t note,
                               int32_t /*velocity*/, bool noteOn) {
  // The context must be the piano given at registration. The instrument is ignored, so a live note
  // lights its key whichever instrument it is for.
  static_cast<TPianoView*>(context)->OnLiveNote(note, noteOn);
}

void TPianoView::OnLiveNote(int32_t note, bool on) {
  if (!IsShownWithFlag(kShowLiveNotes)) return;
  // A live note-off clears the key even if the player still sounds the note; with playing notes
  // shown, the next Refresh lights it again.
  if (TNoteView* key = KeyOf(note)) key->SetKeyState(on ? kKeyPressed : kKeyNormal);
}

bool TPianoView::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  return ContinueKeyGesture(*this, KeyAt(x, y) != nullptr, x, y, flags);
}

void TPianoView::Refresh() {
  if (!IsShownWithFlag(kShowPlayingNotes)) return;
  TPlayerEngine* engine = TPlayerEngine::Instance();
  if (engine && mpSong) {
    engine->PlayerSong().ActiveNotes(mpSong->SelectedInstrumentIndex(), mPlayingNotes);
  } else {
    // An empty list still has to be applied, so that keys lit by playback go dark.
    mPlayingNotes.ClearCount();
  }
  ApplyPlayingNotes(mPlayingNotes);
}

void TPianoView::ApplyPlayingNotes(const TList<TPlayerSong::TActiveNote>& notes) {
  for (int32_t note = mFirstOctave * 12; note < (mLastOctave + 1) * 12; ++note) {
    TNoteView* key = KeyOf(note);
    const bool playing = std::any_of(notes.begin(), notes.end(),
                                     [note](const auto& active) { return active.mNote == note; });
    // Moves keys only between normal and playing. A key pressed by live input is left alone until
    // its own note-off.
    if (playing && key->KeyState() == kKeyNormal) {
      key->SetKeyState(kKeyPlaying);
    } else if (!playing && key->KeyState() == kKeyPlaying) {
      key->SetKeyState(kKeyNormal);
    }
  }
}

void TPianoView::ResetKeyStates() {
  for (int32_t note = mFirstOctave * 12; note < (mLastOctave + 1) * 12; ++note) {
    KeyOf(note)->SetKeyState(kKeyNormal);
  }
}

// Live notes heard while hidden went by unseen: shown again, no key
// stays lit from before.
void TPianoView::OnShowStateChanged() {
  if (IsShownInTree()) ResetKeyStates();
}

void TPianoView::OnLinkedValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  const TValue<int>* value = mLinkedValue.Get();
  if (!value || !IsChangeKind(kind)) return;
  // The notification after a change marks the note now held; another change kind unmarks the note
  // held at that moment. The value -1 stands for no note.
  if (value->Value() != -1) SetMarkedNote(value->Value(), kind == kNotifyAfterChange);
}

void TPianoView::StartNote(int32_t note) const {
  if (mMidiMode) {
    TMidiIO* midi = TMidiIO::Instance();
    // In MIDI mode a missing MIDI object drops the note; there is no fallback to the preview path.
    if (!midi) return;
    TMidiMessageRecord record;
    PostMidiToInputRouter(midi->InputRouter(), ScreenKeyboardDeviceName(),
                          TMidiMessage::NoteOn(record, 0, note, 127), midi->IsRunning());
  } else if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
    input->PostPreviewNoteOn(note, false);
  }
}

void TPianoView::StopNote(int32_t note) const {
  // The mode is read anew here, so it must not change while a key is held, or the note-off takes
  // another route than its note-on.
  if (mMidiMode) {
    TMidiIO* midi = TMidiIO::Instance();
    if (!midi) return;
    TMidiMessageRecord record;
    PostMidiToInputRouter(midi->InputRouter(), ScreenKeyboardDeviceName(),
                          TMidiMessage::NoteOff(record, 0, note), midi->IsRunning());
  } else if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
    input->PostPreviewNoteOff(note, false);
  }
}

}  // namespace velmora
