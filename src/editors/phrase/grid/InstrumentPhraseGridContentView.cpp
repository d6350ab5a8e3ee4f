/*
 * Lays out the selected instrument's phrases as a grid of tiles three to a row and turns keys, the
 * menu and drops into edits of them. The edits go to the instrument's generator and leave the tile
 * list alone; the generator's change notifications then bring the tiles, the content size and the
 * scroll position up to date. The selection lives in the generator too, and the tiles are asked
 * for it when it is needed. When the song selects another instrument, the observers move from the
 * old generator to the new one. Sizes derive from the visible area, so the tiles grow and shrink
 * with the scroller.
 */
#include <algorithm>
#include <cmath>

#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/ValueText.h"
#include "gui/keybindings/KeyBindingRow.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/ScrollerView.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Tested in the flags of a right button release, which is then left unhandled: no selection and no
// menu.
constexpr int kRepeatedClick = 0x10;

// The colour of the empty slots' outlines: the back colour drawn a quarter
// towards the shaded body colour.
TColor EmptySlotColor() {
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TSkin* skin = TSkin::Instance();
  // Without a skin the shade is the back colour itself, and mixing a colour with itself gives it
  // back unchanged.
  const TColor shade = skin ? skin->BodyShadeColor() : back;
  // Whole-number mixing with the fraction cut: a back value of 40 and a shade of 80 give (3 * 40 +
  // 80) / 4 = 50.
  const auto mix = [](int a, int b) { return uint8_t(std::clamp((3 * a + b) / 4, 0, 255)); };
  return TColor(mix(back.mRed, shade.mRed), mix(back.mGreen, shade.mGreen),
                mix(back.mBlue, shade.mBlue));
}

// The plain mean of each channel, so 40 and 201 give 120. DrawOverlay uses it to tone down the
// text of an empty grid.
TColor HalfwayColor(const TColor& a, const TColor& b) {
  const auto mix = [](int x, int y) { return uint8_t(std::clamp((x + y) / 2, 0, 255)); };
  return TColor(mix(a.mRed, b.mRed), mix(a.mGreen, b.mGreen), mix(a.mBlue, b.mBlue));
}

}  // namespace

TInstrumentPhraseGridContentView::TInstrumentPhraseGridContentView(TVelmoraSong* song,
                                                                   TInstrumentPhraseGridView* grid)
    : mpSong(song), mpGridView(grid) {
  mpSong->SelectedInstrumentBang().AddObserver(
      this, &TInstrumentPhraseGridContentView::OnSelectedInstrumentChanged);
  // Picks up the instrument that is already selected when the view is made; the observer above
  // serves the later changes.
  AttachToInstrument();
}

TInstrumentPhraseGridContentView::~TInstrumentPhraseGridContentView() {
  mpSong->SelectedInstrumentBang().RemoveObserver(
      this, &TInstrumentPhraseGridContentView::OnSelectedInstrumentChanged);
  // The generator is null when no instrument is attached, and then there is nothing to detach
  // from. Otherwise these three removals must mirror the additions in AttachToInstrument.
  if (TInstrumentPhraseGenerator* generator = Generator()) {
    using V = TInstrumentPhraseGridContentView;
    generator->PhrasesChangedObservable().RemoveObserver(this, &V::OnPhrasesChanged);
    generator->SelectedPhraseBang().RemoveObserver(this, &V::OnSelectedPhraseChanged);
    generator->PlaybackMode().RemoveObserver(this, &V::OnPlaybackModeChanged);
  }
}

// Goes through the weak instrument pointer on each call, so callers must expect null and should
// not keep the result beyond the call they are in.
TInstrumentPhraseGenerator* TInstrumentPhraseGridContentView::Generator() const {
  TVelmoraInstrument* instrument = mpInstrument.Get();
  return instrument ? &instrument->PhraseGenerator() : nullptr;
}

void TInstrumentPhraseGridContentView::AttachToInstrument() {
  // The cast gives null for no instrument and for one of another type; both leave the grid empty.
  auto* instrument = dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument());
  // Nothing to do for the same instrument. If both are null but tiles are left over, the attached
  // instrument went away, and the code goes on to clear those tiles.
  if (instrument == mpInstrument.Get() && (instrument || mTiles.IsEmpty())) return;
  using V = TInstrumentPhraseGridContentView;
  // The old observers must come off before mpInstrument is overwritten, because Generator() finds
  // the old generator through it.
  if (TInstrumentPhraseGenerator* old = Generator()) {
    old->PhrasesChangedObservable().RemoveObserver(this, &V::OnPhrasesChanged);
    old->SelectedPhraseBang().RemoveObserver(this, &V::OnSelectedPhraseChanged);
    old->PlaybackMode().RemoveObserver(this, &V::OnPlaybackModeChanged);
  }
  mpInstrument = instrument;
  if (TInstrumentPhraseGenerator* generator = Generator()) {
    generator->PhrasesChangedObservable().AddObserver(this, &V::OnPhrasesChanged);
    generator->SelectedPhraseBang().AddObserver(this, &V::OnSelectedPhraseChanged);
    generator->PlaybackMode().AddObserver(this, &V::OnPlaybackModeChanged);
  }
  // The order matters: the content height counts the tiles, and scrolling needs the selected tile
  // at its final place.
  SyncTiles();
  UpdateContentSize();
  ScrollToSelectedTile();
  Invalidate();
}

// Builds the new list in phrase order and reuses the tile of each phrase that is still there,
// found by its pointer, so a kept tile retains its play positions and observers. Without a
// generator the list stays empty and the old tiles go. The nested search is affordable with a
// phrase limit of 126.
void TInstrumentPhraseGridContentView::SyncTiles() {
  const TInstrumentPhraseGenerator* generator = Generator();
  TList<TPtr<TInstrumentPhraseGridTileView>> tiles;
  for (int i = 0; generator && i < generator->PhraseCount(); ++i) {
    TInstrumentPhrase* phrase = generator->PhraseAt(i);
    TPtr<TInstrumentPhraseGridTileView> tile;
    for (const TPtr<TInstrumentPhraseGridTileView>& old : mTiles) {
      if (old->Phrase() == phrase) tile = old;
    }
    if (!tile) tile = new TInstrumentPhraseGridTileView(phrase, mpGridView.Get());
    tiles.Append(tile);
  }
  // The old children are all removed and the new list is added afresh, so the child order follows
  // the phrase order after a swap too. The new list already holds the reused tiles, so they
  // outlive their removal.
  for (const TPtr<TInstrumentPhraseGridTileView>& old : mTiles) RemoveChild(old.Get());
  mTiles = tiles;
  for (const TPtr<TInstrumentPhraseGridTileView>& tile : mTiles) AddChild(tile);
  LayoutTiles();
}

void TInstrumentPhraseGridContentView::OnSelectedInstrumentChanged(TObservable*,
                                                                   TNotificationKind kind) {
  // Observers are told before and after a change; only afterwards does the song answer with the
  // new instrument.
  if (kind == kNotifyAfterChange) AttachToInstrument();
}

// Does not scroll: an edit that also moves the selection gets its scrolling from
// OnSelectedPhraseChanged.
void TInstrumentPhraseGridContentView::OnPhrasesChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  SyncTiles();
  UpdateContentSize();
  Invalidate();
}

void TInstrumentPhraseGridContentView::OnSelectedPhraseChanged(TObservable*,
                                                               TNotificationKind kind) {
  // Scrolling is enough here, since the tiles observe the selection themselves and redraw.
  if (kind == kNotifyAfterChange) ScrollToSelectedTile();
}

void TInstrumentPhraseGridContentView::OnPlaybackModeChanged(TObservable*, TNotificationKind kind) {
  // DrawOverlay dims the whole grid in playback mode 0, so a change of mode needs a redraw of the
  // content.
  if (kind == kNotifyAfterChange) Invalidate();
}

// ---- selection and edits

int TInstrumentPhraseGridContentView::SelectedTileIndex() const {
  // Asks the tiles, which compare their phrase with the generator's selected one. The answer is -1
  // when no tile matches, as in an empty grid.
  for (int i = 0; i < mTiles.Count(); ++i) {
    if (mTiles[i]->IsSelected()) return i;
  }
  return -1;
}

TInstrumentPhraseGridTileView* TInstrumentPhraseGridContentView::SelectedTile() const {
  const int index = SelectedTileIndex();
  return index >= 0 ? mTiles[index].Get() : nullptr;
}

int TInstrumentPhraseGridContentView::TileSize() const {
  // A third of the visible width with the fraction cut: a width of 200 gives 66 and leaves two
  // pixels free at the right.
  return int(float(VisibleAreaRect().mWidth) / 3.0f);
}

bool TInstrumentPhraseGridContentView::HasRoomForPhrase(
    const TInstrumentPhraseGenerator& generator, int count) {
  // With 125 phrases one more still fits; with 126 the sum is 127 and the user gets the warning.
  // Callers must stop on false, as the message is already shown.
  if (generator.PhraseCount() + count <= kMaxPhrases) return true;
  ShowMessage(TString(u"Sorry, only up to ") + IntToString(kMaxPhrases) +
                  u" phrases are supported per instrument. Please remove a phrase first.",
              kWarningMessage);
  return false;
}

void TInstrumentPhraseGridContentView::InsertPhraseAfterSelection() {
  TInstrumentPhraseGenerator* generator = Generator();
  if (!generator || !HasRoomForPhrase(*generator)) return;
  const TInstrumentPhraseGridTileView* selected = SelectedTile();
  // Behind the selected phrase, or at the end without a selection. With the phrase at index 4
  // selected, the new one goes to 5. The index is worked out before the insert, because that may
  // rebuild the tile list.
  const int index =
      selected ? selected->Phrase()->PhraseIndex() + 1 : generator->PhraseCount();
  // A null result leaves the selection as it was.
  if (TInstrumentPhrase* phrase = generator->InsertPhrase(index)) {
    generator->SetSelectedPhraseIndex(phrase->PhraseIndex());
  }
}

void TInstrumentPhraseGridContentView::DuplicateSelectedPhrase() {
  TInstrumentPhraseGenerator* generator = Generator();
  const TInstrumentPhraseGridTileView* selected = SelectedTile();
  if (!generator || !selected || !HasRoomForPhrase(*generator)) return;
  // The copy is selected by the index it reports itself, so this code need not know where the
  // generator puts it.
  if (TInstrumentPhrase* phrase = generator->DuplicatePhrase(selected->Phrase()->PhraseIndex())) {
    generator->SetSelectedPhraseIndex(phrase->PhraseIndex());
  }
}

void TInstrumentPhraseGridContentView::DeleteSelectedPhrase() {
  TInstrumentPhraseGenerator* generator = Generator();
  const TInstrumentPhraseGridTileView* selected = SelectedTile();
  if (!generator || !selected) return;
  generator->DeletePhrase(selected->Phrase()->PhraseIndex());
  // If phrases remain but none is selected after the delete, the first one is taken, so that the
  // keys, the menu and the delete button still have a tile to work on. After the last phrase is
  // gone nothing is selected.
  if (generator->PhraseCount() > 0 && !generator->SelectedPhrase()) {
    generator->SetSelectedPhraseIndex(0);
  }
}

void TInstrumentPhraseGridContentView::PreviewSelectedPhrase() {
  if (TInstrumentPhraseGridTileView* tile = SelectedTile()) tile->PreviewPhrase();
}

void TInstrumentPhraseGridContentView::MoveSelection(int kind) {
  const int n = mTiles.Count();
  if (n == 0) return;
  const int s = SelectedTileIndex();
  // Indexed by kind: one tile sideways, one row of three up or down, and three rows for a page.
  const int steps[] = {-1, 1, -3, 3, -9, 9};
  int target = 0;
  if (kind >= 0 && kind < 6) {
    // The ends stop the move instead of wrapping it. With ten tiles, down from index 8 asks for 11
    // and gets 9, and up from index 1 asks for -2 and gets 0. Without a selection s is -1, so
    // right leads to the first tile.
    target = std::clamp(s + steps[kind], 0, n - 1);
  } else {
    // Kind 7 is the last tile; 6 and any value outside the table lead to the first.
    target = kind == 7 ? n - 1 : 0;
  }
  mTiles[target]->SelectPhrase();
}

// ---- layout

void TInstrumentPhraseGridContentView::LayoutTiles() {
  // Before the view has a size there is no width to divide; UpdateContentSize lays the tiles out
  // later.
  if (!HasSize()) return;
  const int width = VisibleAreaRect().mWidth;
  const int size = TileSize();
  int x = 0;
  int y = 0;
  for (const TPtr<TInstrumentPhraseGridTileView>& tile : mTiles) {
    tile->SetPosition(x, y);
    tile->SetSize(size, size);
    // Wraps when another tile would not fit to the right of this one. At width 200 and size 66 the
    // tile at x = 132 would need 264, so it ends the row as the third. Draw, DrawOverlay,
    // UpdateDropIndex and ConstrainedSize reckon with a fixed three columns and must agree with
    // this.
    if (width < x + 2 * size) {
      y += size;
      x = 0;
    } else {
      x += size;
    }
  }
}

TSurfaceSize TInstrumentPhraseGridContentView::ConstrainedSize(const TSurfaceSize&) const {
  const TRect visible = VisibleAreaRect();
  // Rounds up to whole rows: seven tiles give 9 / 3 = 3. The empty slots are not counted, so they
  // add no scrolling of their own.
  const int rows = (mTiles.Count() + 2) / 3;
  // At least the visible height, so that a short grid still covers the whole pane for drops and
  // right clicks. The requested size plays no part.
  return TSurfaceSize{visible.mWidth, std::max(TileSize() * rows, visible.mHeight)};
}

void TInstrumentPhraseGridContentView::UpdateContentSize() {
  if (!HasSize()) return;
  const TSurfaceSize size = ConstrainedSize(TSurfaceSize{Width(), Height()});
  // Inside a scroller the content size is set through it; without one the view sizes itself.
  if (TScrollerView* scroller = Scroller()) {
    scroller->SetContentWidth(size.mWidth);
    scroller->SetContentHeight(size.mHeight);
  } else {
    SetSize(size.mWidth, size.mHeight);
  }
  // Needed even when the size stays the same, since the number of tiles may have changed.
  LayoutTiles();
}

// A new visible width changes the tile size and with it every row's position, so the selected tile
// may have moved out of view.
void TInstrumentPhraseGridContentView::OnVisibleAreaChanged() {
  UpdateContentSize();
  ScrollToSelectedTile();
}

void TInstrumentPhraseGridContentView::ScrollToSelectedTile() {
  const TInstrumentPhraseGridTileView* tile = SelectedTile();
  const TRect visible = VisibleAreaRect();
  if (!tile || !HasSize() || visible.mHeight <= 0) return;
  const TRect rect = tile->AbsoluteRect();
  const auto inside = [&](int x, int y) {
    return x >= visible.mX && x < visible.mX + visible.mWidth && y >= visible.mY &&
           y < visible.mY + visible.mHeight;
  };
  // Two opposite corners inside mean the whole tile is visible and the view stays still. The -1
  // picks the last pixel of the tile, as the test excludes the far edge; without it a tile flush
  // with the bottom would count as cut off.
  if (inside(rect.mX, rect.mY) && inside(rect.mX + rect.mWidth - 1, rect.mY + rect.mHeight - 1)) {
    return;
  }
  // The tile's top in content coordinates, which do not change with scrolling.
  const int top = rect.mY - AbsoluteOrigin().mY;
  // Centres the tile: a top of 264, a visible height of 200 and a tile height of 66 give 264 - 67
  // = 197.
  int offset = top - (visible.mHeight - rect.mHeight) / 2;
  if (rect.mHeight + offset > Height()) offset = Height() - rect.mHeight;
  // The horizontal position is kept, and a negative offset, as for a tile in the first row,
  // becomes 0.
  ScrollTo(TPoint{-ScrollOffset().mX, std::max(0, offset)});
}

// ---- drops

bool TInstrumentPhraseGridContentView::CanAcceptDrop(int32_t, int32_t, TDragContent* content,
                                                     int32_t) {
  // Looks only at the content's type. Whether the phrase belongs to this instrument is settled in
  // OnDrop, so a foreign phrase can hover here but is not moved.
  return !mEditingLocked && content && content->Type() == TString(TInstrumentPhraseDragContent::kType);
}

void TInstrumentPhraseGridContentView::UpdateDropIndex(int32_t x, int32_t y) {
  // Stays -1, meaning no target, when the pointer is outside or there are no tiles.
  int index = -1;
  const TRect rect = AbsoluteRect();
  const int n = mTiles.Count();
  const int size = TileSize();
  if (n > 0 && size > 0 && x >= rect.mX && x < rect.mX + rect.mWidth && y >= rect.mY &&
      y < rect.mY + rect.mHeight) {
    const int lastRow = (n + 2) / 3 - 1;
    // Below the last filled row the pointer still counts as being in that row, so the empty slots
    // can take a drop too.
    const int row = std::clamp((y - rect.mY) / size, 0, lastRow);
    // Half a tile is added so that the nearest tile border counts. At size 66 an x of 40 gives 73
    // / 66 = 1, the border after the first tile. Column 3 is the right edge of the row, the same
    // index as the start of the next one.
    const int column = std::clamp((x - rect.mX + size / 2) / size, 0, 3);
    // The index is the place the phrase will take, so it can't pass the last one: with seven
    // tiles, row 2 and column 1 make 7, which becomes 6.
    index = std::min(n - 1, std::max(0, row * 3 + column));
  }
  // Runs on every move of a drag, so it redraws only when the marker has to move.
  if (index != mDropIndex) {
    mDropIndex = index;
    Invalidate();
  }
}

void TInstrumentPhraseGridContentView::OnDragEnter(int32_t x, int32_t y, TDragContent*) {
  UpdateDropIndex(x, y);
}

void TInstrumentPhraseGridContentView::OnDragOver(int32_t x, int32_t y, TDragContent*) {
  UpdateDropIndex(x, y);
}

void TInstrumentPhraseGridContentView::OnDragLeave(int32_t, int32_t, TDragContent*) {
  if (mDropIndex != -1) {
    mDropIndex = -1;
    Invalidate();
  }
}

void TInstrumentPhraseGridContentView::OnDrop(int32_t, int32_t, TDragContent* content, int32_t) {
  // The target comes from the last drag move; the position of the drop itself is not read.
  if (mEditingLocked || mDropIndex == -1) return;
  auto* phrases = dynamic_cast<TInstrumentPhraseDragContent*>(content);
  TInstrumentPhraseGenerator* generator = Generator();
  // Only a single phrase of the generator shown here is moved. Other content falls through to
  // clearing the marker.
  if (phrases && generator && phrases->mPhrases.Count() == 1 &&
      phrases->mPhrases[0]->PhraseGenerator() == generator) {
    const int from = phrases->mPhrases[0]->PhraseIndex();
    const int to = mDropIndex;
    // Moves the phrase by swapping neighbours, which keeps the order of the others. From 1 to 4
    // the swaps are 1-2, 2-3 and 3-4; from 4 to 1 the second loop swaps 3-4, 2-3 and 1-2. At most
    // one of the loops runs, and neither does when both places are equal.
    for (int j = from; j < to; ++j) generator->SwapPhrases(j, j + 1);
    for (int j = from - 1; j >= to; --j) generator->SwapPhrases(j, j + 1);
  }
  mDropIndex = -1;
  Invalidate();
}

// ---- menu and keys

TMenuEntry::TEntries TInstrumentPhraseGridContentView::ContextMenuEntries() {
  // Captured by each entry's action, so the view stays alive as long as the menu can still call
  // it.
  const TPtr<TInstrumentPhraseGridContentView> self(this);
  // Read once while the menu is built, so a caller that wants another tile selected must do that
  // first, as OnRightMouseUp does.
  const bool selected = HasSelectedTile();
  struct TRow {
    const char16_t* mCaption;
    bool mGroupStart;
    bool mEnabled;
    TKeyboardKey mKey;
    void (TInstrumentPhraseGridContentView::*mAction)();
  };
  const TRow rows[] = {
      {u"Start/Stop Preview", false, selected, TKeyboardKey(kKeyCodeReturn, kKeyModifierNone),
       &TInstrumentPhraseGridContentView::PreviewSelectedPhrase},
      {u"Insert", true, true, TKeyboardKey(kKeyCodeInsert, kKeyModifierNone),
       &TInstrumentPhraseGridContentView::InsertPhraseAfterSelection},
      {u"Duplicate", false, selected, TKeyboardKey(LetterKeyCode(u'D'), kKeyModifierControl),
       &TInstrumentPhraseGridContentView::DuplicateSelectedPhrase},
      {u"Delete", false, selected, TKeyboardKey(kKeyCodeDelete, kKeyModifierNone),
       &TInstrumentPhraseGridContentView::DeleteSelectedPhrase},
  };
  TMenuEntry::TEntries entries;
  for (const TRow& row : rows) {
    // Copied because the table is local and gone by the time an entry is clicked.
    const auto action = row.mAction;
    TPtr<TMenuEntry> entry = NewMenuEntry(ExpandProductMacros(TString(row.mCaption)),
                                          [self, action] { (self.Get()->*action)(); },
                                          row.mGroupStart);
    entry->SetEnabled(row.mEnabled);
    // The shortcut must match what OnKeyboardEvent does with the same key; the two are kept in
    // step by hand.
    entry->SetShortcut(row.mKey);
    entries.Append(entry);
  }
  return entries;
}

bool TInstrumentPhraseGridContentView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (mEditingLocked || (flags & kRepeatedClick) != 0) return false;
  for (const TPtr<TInstrumentPhraseGridTileView>& tile : mTiles) {
    const TRect rect = tile->AbsoluteRect();
    if (x >= rect.mX && x < rect.mX + rect.mWidth && y >= rect.mY && y < rect.mY + rect.mHeight) {
      // Selects before the entries are built, so that they are enabled for and act on the tile
      // under the pointer. A click beside the tiles leaves the selection alone.
      tile->SelectPhrase();
    }
  }
  if (MainFrame()) {
    TPtr<TContextMenu> menu(
        new TContextMenu(this, TString(u"Phrase Grid"), ContextMenuEntries(), TPoint{x, y}, false));
  }
  return true;
}

bool TInstrumentPhraseGridContentView::OnKeyboardEvent(const TKeyboardKey& key, int32_t released,
                                                       bool) {
  const int code = key.KeyCode();
  const int modifiers = key.Modifiers();
  void (TInstrumentPhraseGridContentView::*action)() = nullptr;
  int move = -1;
  if (modifiers == kKeyModifierControl && code == LetterKeyCode(u'D')) {
    // While locked, the editing keys are reported as unhandled. Moving the selection and the
    // preview go on working, as they change no phrase.
    if (mEditingLocked) return false;
    action = &TInstrumentPhraseGridContentView::DuplicateSelectedPhrase;
  } else if (modifiers != kKeyModifierNone) {
    // Any other modifier leaves the key to others, so Shift with an arrow does not move the
    // selection.
    return false;
  } else if (code == kKeyCodeInsert || code == kKeyCodeDelete) {
    if (mEditingLocked) return false;
    action = code == kKeyCodeInsert ? &TInstrumentPhraseGridContentView::InsertPhraseAfterSelection
                                    : &TInstrumentPhraseGridContentView::DeleteSelectedPhrase;
  } else if (code == kKeyCodeReturn) {
    action = &TInstrumentPhraseGridContentView::PreviewSelectedPhrase;
  } else if (code >= kKeyCodeUp && code <= kKeyCodeEnd) {
    // Up, Down, Left, Right, Prior, Next, Home, End.
    const int kinds[] = {2, 3, 0, 1, 4, 5, 6, 7};
    // Translates the key's place in the code range to a kind of MoveSelection: Up is the first
    // code and gives 2. This relies on the eight key codes being consecutive in the order above.
    move = kinds[code - kKeyCodeUp];
  } else if (code != kKeyCodeTab) {
    // Tab gets past this with neither action nor move, so it is consumed without effect.
    return false;
  }
  // Acts on the press only; the release is still reported as handled, so that it does not reach
  // another view on its own.
  if (!released) {
    if (action) (this->*action)();
    if (move >= 0) MoveSelection(move);
  }
  return true;
}

// ---- drawing

void TInstrumentPhraseGridContentView::Draw(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  const int size = TileSize();
  // The frames are two pixels smaller than a tile and would have no area left at this size.
  if (!skin || size <= 2) return;
  const TColor color = EmptySlotColor();
  const TPoint origin = AbsoluteOrigin();
  // The slots carry on the numbering of the tiles. With seven tiles the first slot is 7, in column
  // 7 % 3 = 1 and row 7 / 3 = 2, right beside the last tile.
  for (int i = mTiles.Count(); i < mTiles.Count() + kEmptySlots; ++i) {
    skin->DrawRoundedFrame(
        surface,
        TRect{origin.mX + (i % 3) * size + 1, origin.mY + (i / 3) * size + 1, size - 2, size - 2},
        color);
  }
}

void TInstrumentPhraseGridContentView::DrawOverlay(TSurface& surface) {
  const TRect visible = VisibleAreaRect();
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  if (mTiles.IsEmpty()) {
    if (const TSkin* skin = TSkin::Instance()) {
      skin->DrawText(surface, visible, ExpandProductMacros(TString(u"No phrases\npresent")), 2,
                     HalfwayColor(back, MainThemeColor(TSkinColors::kMainFont)),
                     TFontRole::kStandard);
    }
    // An empty grid shows just the text, without dimming or a drop marker.
    return;
  }
  const TInstrumentPhraseGridView* grid = mpGridView.Get();
  // Playback mode 0 lays the back colour over the tiles, which dims them but leaves them usable.
  if (grid && grid->PlaybackMode() == 0) surface.FillRect(visible, back, 0.65f);
  if (mDropIndex != -1) {
    const int size = TileSize();
    const TPoint origin = AbsoluteOrigin();
    // A bar three pixels wide at the left edge of the target tile: index 4 at size 66 puts it at
    // 66, 66 from the content's origin.
    surface.FillRect(TRect{origin.mX + (mDropIndex % 3) * size,
                           origin.mY + (mDropIndex / 3) * size, 3, size},
                     MainThemeColor(TSkinColors::kSelectionBack), 1.0f);
  }
}

}  // namespace velmora
