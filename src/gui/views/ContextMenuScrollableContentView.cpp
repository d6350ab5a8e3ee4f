/*
 * Lays out, draws and operates the rows of one menu level. UpdateLayout measures the entries and
 * fixes the view's size and the key column; drawing and hit testing then derive each row from the
 * same entry tops. Mouse and keys meet in Highlight, and the mouse also sets the hover index and
 * time that OnTimer checks later to open or close a sub-menu. Opening, closing and choosing are
 * left to the level that hosts the rows; this can free the view, so the handlers hold a reference
 * to it first.
 */
#include <algorithm>
#include <chrono>

#include "foundation/application/TimerDispatcher.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/views/SkinBitmaps.h"

namespace velmora {

namespace {

// The hover delay counts on the GUI timers' clock, so that tests that step
// the timers step it too.
uint64_t MenuHoverNow() {
  if (const TTimerDispatcher* timers = TTimerDispatcher::Instance()) return timers->Now();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

TPtr<TRecolorableBitmap> LoadMenuIcon(const char16_t* path) {
  return LoadKeyedSkinIcon(TString(path));
}

int32_t SeparatorHeightOf(const TMenuEntry& entry) {
  if (!entry.mSeparatorAbove) return 0;
  return entry.SeparatorTitle().IsEmpty()
             ? TContextMenuScrollableContentView::kSeparatorHeight
             : TContextMenuScrollableContentView::kTitledSeparatorHeight;
}

// Checked sub-menus show their caption in bold instead of a check mark.
TFontRole CaptionRoleOf(const TMenuEntry& entry) {
  return entry.IsChecked() && entry.HasChildren() ? TFontRole::kBold : TFontRole::kStandard;
}

// The Alt-click hint of the focus entry.
const char16_t* const kFocusHintText = u"Click";

void DrawRecoloredIcon(TRecolorableBitmap* bitmap, TSurface& surface, int32_t x, int32_t rowTop,
                       const TColor& text, const TColor& back) {
  if (!LoadableOrNull(bitmap)) return;
  // One bitmap serves rows of different colours, so the colours are set anew for each drawing. The
  // icon is centred in the row: a height of 12 puts it (18 - 12) / 2 = 3 pixels below the top.
  bitmap->SetRecolorColors(text, back);
  const TSurfaceSize size = SafeBitmapSize(bitmap);
  DrawBitmapSafely(
      bitmap, surface,
      TPoint{x, rowTop + (TContextMenuScrollableContentView::kRowHeight - size.mHeight) / 2}, 1.0f);
}

}  // namespace

// ---- TMenuEntryView

TMenuEntryView::TMenuEntryView(const TPtr<TMenuEntry>& entry) : mpEntry(entry) {
  if (entry->KeyBindingHandler().IsSet()) {
    SetKeyBindingHandler(entry->KeyBindingHandler());
  } else {
    SetKey(entry->ShortcutKey());
  }
}

// ---- TContextMenuScrollableContentView

TContextMenuScrollableContentView::TContextMenuScrollableContentView(
    const TMenuEntry::TEntries& entries, bool iconColumn)
    : mEntries(entries), mIconColumn(iconColumn) {
  // Controls are added in entry order, so one index serves both lists. UpdateLayout reads them and
  // must come after this loop.
  for (const TPtr<TMenuEntry>& entry : mEntries) {
    mEntryControls.Append(TPtr<TMenuEntryView>(new TMenuEntryView(entry)));
  }
  mpArrowBitmap = LoadMenuIcon(u"Icons/ArrowRight.bmp");
  mpCheckBitmap = LoadMenuIcon(u"Icons/SwitchOn.bmp");
  UpdateLayout();
  StartMillisecondTimer(kHoverTimerMs);
}

TContextMenuScrollableContentView::~TContextMenuScrollableContentView() { StopTimer(); }

TString TContextMenuScrollableContentView::CaptionOf(const TMenuEntry& entry) {
  TString caption = entry.mCaption;
  const TString extra = entry.CallCaptionCallback();
  if (!extra.IsEmpty()) caption = caption + TString(u" ") + extra;
  return caption;
}

TString TContextMenuScrollableContentView::FocusEntryCaption() {
  return ExpandProductMacros(TString(u"(Set Keyboard Focus Here)"));
}

bool TContextMenuScrollableContentView::IsFocusEntry(int32_t index) const {
  // The caption is the only mark of the focus entry, so code that creates one must take the text
  // from FocusEntryCaption(). The index must be valid.
  return mEntries[index]->mCaption == FocusEntryCaption();
}

TContextMenuMainFrameView* TContextMenuScrollableContentView::Level() const {
  return dynamic_cast<TContextMenuMainFrameView*>(MainFrame());
}

void TContextMenuScrollableContentView::UpdateLayout() {
  // The three maxima are taken separately, so the widest caption and the widest key may come from
  // different rows. Separator titles count as text too, and text gets at least 20 pixels.
  int32_t textWidth = 20;
  int32_t keyNameWidth = 0;
  int32_t modifierWidth = 0;
  for (int32_t i = 0; i < mEntries.Count(); ++i) {
    const TMenuEntry& entry = *mEntries[i];
    textWidth = std::max(textWidth, TextWidthInRole(CaptionOf(entry), CaptionRoleOf(entry)));
    if (entry.mSeparatorAbove && !entry.SeparatorTitle().IsEmpty()) {
      textWidth = std::max(textWidth, TextWidthInRole(entry.SeparatorTitle(), TFontRole::kItalic));
    }
    const TMenuEntryView& control = *mEntryControls[i];
    // These two cases must stay the same as in DrawEntry, or a hint would be drawn into room that
    // was not measured for it.
    if (IsFocusEntry(i)) {
      keyNameWidth = std::max(keyNameWidth,
                              TextWidthInRole(TString(kFocusHintText), TFontRole::kStandard) + 2);
      modifierWidth = std::max(modifierWidth, TControl::ModifierIconsWidth(kKeyModifierAlt));
    } else if (control.HasKeyBinding() && control.BoundKey().KeyCode() != kKeyCodeNone) {
      keyNameWidth = std::max(keyNameWidth, control.KeyNameWidth());
      modifierWidth = std::max(modifierWidth, control.ModifierIconsWidth());
    }
  }
  const int32_t iconColumn = mIconColumn ? kIconColumnWidth : 0;
  // Example with icon column 22, modifiers 16, text 100 and key names 30: the key column starts at
  // 152 and the width is 190, so key names end 8 before the edge. With room for a scroll bar the
  // width is 210.
  mKeyColumnOffset = iconColumn + modifierWidth + textWidth + 14;
  const int32_t width =
      iconColumn + (mRoomForScrollBar ? 20 : 0) + modifierWidth + keyNameWidth + textWidth + 22;
  const int32_t height =
      mEntries.IsEmpty() ? 0 : EntryTopInContent(mEntries.Count() - 1) + kRowHeight;
  SetSize(width, height);
}

int32_t TContextMenuScrollableContentView::EntryTopInContent(int32_t index) const {
  int32_t top = kRowHeight * index;
  // The loop includes the entry's own separator, since that lies above its row. Three entries, the
  // second with a plain separator, have tops 0, 26 and 44, and the content is 62 high.
  for (int32_t i = 0; i <= index && i < mEntries.Count(); ++i) {
    top += SeparatorHeightOf(*mEntries[i]);
  }
  return top;
}

int32_t TContextMenuScrollableContentView::EntryTop(int32_t index) const {
  return AbsoluteOrigin().mY + EntryTopInContent(index);
}

TRect TContextMenuScrollableContentView::EntryRect(int32_t index) const {
  return TRect{AbsoluteOrigin().mX, EntryTop(index), RowWidth(), kRowHeight};
}

int32_t TContextMenuScrollableContentView::RowWidth() const {
  return Width() - (mRoomForScrollBar ? 18 : 0);
}

int32_t TContextMenuScrollableContentView::EntryAt(int32_t y) const {
  for (int32_t i = 0; i < mEntries.Count(); ++i) {
    const int32_t top = EntryTop(i);
    // The first match wins and the lower edge counts: with rows at 0 and 18, y 18 gives entry 0. A
    // separator belongs to no row, so the gap it makes gives -1 and a mouse there clears the
    // highlight.
    if (top <= y && y <= top + kRowHeight) return i;
  }
  return -1;
}

void TContextMenuScrollableContentView::ShowScrollBar() {
  mRoomForScrollBar = true;
  UpdateLayout();
}

void TContextMenuScrollableContentView::InvalidateEntry(int32_t index) {
  if (index < 0 || index >= mEntries.Count()) return;
  InvalidateRect(TRect{0, EntryTopInContent(index), Width(), kRowHeight});
}

void TContextMenuScrollableContentView::Highlight(int32_t index, bool byMouse) {
  if (index < 0 || index >= mEntries.Count()) {
    InvalidateEntry(mHighlightedIndex);
    mHighlightedIndex = -1;
    mHoverIndex = -1;
    return;
  }
  // Moving within a row ends here, so the hover time keeps running from when the mouse came in
  // instead of restarting with each move.
  if (index == mHighlightedIndex) return;
  InvalidateEntry(mHighlightedIndex);
  InvalidateEntry(index);
  mHighlightedIndex = index;
  if (byMouse) {
    mHoverIndex = index;
    mHoverTime = MenuHoverNow();
    return;
  }
  const TRect visible = VisibleAreaRect();
  const TRect row = EntryRect(index);
  if (!visible.IsEmpty() &&
      (row.mY < visible.mY || row.mY + row.mHeight > visible.mY + visible.mHeight)) {
    // Brings the row to the top of the visible area, whichever side it was on. With the area
    // reaching from 4 to 184, a row at 184 would end at 202, so the view scrolls by 180.
    ScrollVertically(row.mY - visible.mY);
  }
}

void TContextMenuScrollableContentView::StepHighlight(int32_t direction) {
  const int32_t count = mEntries.Count();
  if (count == 0) return;
  int32_t index = mHighlightedIndex;
  // Disabled entries are passed over, with wrapping at both ends; from no highlight, down starts
  // at the first entry and up at the last. At most one full round is made, so the loop also ends
  // in a menu without enabled entries.
  for (int32_t step = 0; step < count; ++step) {
    if (direction < 0) {
      index = index <= 0 ? count - 1 : index - 1;
    } else {
      index = index < 0 || index >= count - 1 ? 0 : index + 1;
    }
    if (mEntries[index]->IsEnabled()) break;
  }
  Highlight(index, false);
}

bool TContextMenuScrollableContentView::HandleMenuKey(const TKeyboardKey& key, int32_t released,
                                                      bool repeated) {
  if (released) return false;
  const TPtr<TView> keep(this);
  TContextMenuMainFrameView* level = Level();
  const int32_t index = mHighlightedIndex;
  const bool valid = index >= 0 && index < mEntries.Count();
  switch (key.KeyCode()) {
    case kKeyCodeReturn:
    case kKeyCodeNumpadEnter:
      // A held key counts once here and for Escape, so its repeats do not go on to act on another
      // level.
      if (!repeated && valid && level && mEntries[index]->IsEnabled()) level->Choose(index);
      return true;
    case kKeyCodeEscape:
      if (!repeated && level) level->Close();
      return true;
    case kKeyCodeUp: StepHighlight(-1); return true;
    case kKeyCodeDown: StepHighlight(1); return true;
    case kKeyCodeLeft:
      if (level && level->ParentMenu()) level->Close();
      return true;
    case kKeyCodeRight:
      if (valid && level && mEntries[index]->HasChildren() && mEntries[index]->IsEnabled()) {
        level->OpenSubMenu(index);
      }
      return true;
    default: return false;
  }
}

bool TContextMenuScrollableContentView::OnMouseMove(int32_t x, int32_t y, int32_t /*flags*/) {
  const TPtr<TView> keep(this);
  const TRect visible = VisibleRect();
  const bool inside = x >= visible.mX && x < visible.mX + visible.mWidth && y >= visible.mY &&
                      y < visible.mY + visible.mHeight;
  if (!inside || HasMouseCapture()) {
    Highlight(-1, true);
    return true;
  }
  // The way into a sub-menu crosses other entries of the parent: the
  // opening entry stays highlighted and their hover is forgotten.
  TContextMenuMainFrameView* level = Level();
  if (TContextMenuMainFrameView* parent = level ? level->ParentMenu() : nullptr) {
    // Cleared here because Highlight by key leaves the hover index alone. Left set, the parent's
    // timer would take the crossed entry as rested on and close or replace this sub-menu.
    parent->Content()->mHoverIndex = -1;
    parent->Content()->Highlight(level->IndexInParent(), false);
  }
  Highlight(EntryAt(y), true);
  return true;
}

void TContextMenuScrollableContentView::OnTimer() {
  if (mHoverIndex < 0 || mHoverIndex >= mEntries.Count() || !IsShownInTree()) return;
  TContextMenuMainFrameView* level = Level();
  TViewWindow* window = level ? level->Window() : nullptr;
  if (!window || !window->HasHandle()) return;
  // The timer runs at 100 ms, so the delay ends at the first tick more than 200 ms after the mouse
  // came in: entered at 1050, the tick at 1200 is too early and the one at 1300 acts.
  if (MenuHoverNow() - mHoverTime <= static_cast<uint64_t>(kHoverDelayMs)) return;
  const TPtr<TView> keep(this);
  const TPtr<TMenuEntry> entry = mEntries[mHoverIndex];
  if (entry->IsEnabled() && entry->HasChildren()) {
    level->OpenSubMenu(mHoverIndex);
  } else {
    level->CloseSubMenu();
  }
  // One rest acts once. Otherwise a sub-menu that cannot be opened would report its error again at
  // the next tick.
  mHoverIndex = -1;
}

bool TContextMenuScrollableContentView::OnMouseDown(int32_t /*x*/, int32_t y, int32_t /*flags*/) {
  TContextMenuMainFrameView* level = Level();
  const TContextMenuMainFrameView* open = level ? level->SubMenu() : nullptr;
  if (open && open->IndexInParent() != EntryAt(y)) {
    const TPtr<TView> keep(this);
    level->CloseSubMenu();
  }
  return false;
}

bool TContextMenuScrollableContentView::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (flags & kMouseFlagRepeated) return false;
  const TRect visible = VisibleRect();
  const bool inside = x >= visible.mX && x < visible.mX + visible.mWidth && y >= visible.mY &&
                      y < visible.mY + visible.mHeight;
  if (!inside || HasMouseCapture()) return true;
  const int32_t index = EntryAt(y);
  TContextMenuMainFrameView* level = Level();
  if (index < 0 || !level) return true;
  const TPtr<TView> keep(this);
  const TPtr<TMenuEntry> entry = mEntries[index];
  if (!entry->IsEnabled()) return true;
  if (entry->HasChildren()) {
    level->OpenSubMenu(index);
  } else {
    level->Choose(index);
  }
  return true;
}

bool TContextMenuScrollableContentView::OnMouseWheelUp(int32_t /*x*/, int32_t /*y*/,
                                                       int32_t /*flags*/) {
  // At the end of the range the event is returned unhandled; otherwise one call moves the rows by
  // one row of 18 pixels.
  if (!CanScrollVertically(-kRowHeight)) return false;
  ScrollVertically(-kRowHeight);
  return true;
}

bool TContextMenuScrollableContentView::OnMouseWheelDown(int32_t /*x*/, int32_t /*y*/,
                                                         int32_t /*flags*/) {
  if (!CanScrollVertically(kRowHeight)) return false;
  ScrollVertically(kRowHeight);
  return true;
}

void TContextMenuScrollableContentView::Draw(TSurface& surface) {
  const TRect visible = VisibleRect();
  for (int32_t i = 0; i < mEntries.Count(); ++i) {
    // Example: with the visible area ending at 184, a row at 200 is still drawn, since 200 - 19 =
    // 181, while one at 204 is skipped.
    const int32_t top = EntryTop(i);
    // Separator titles reach 19 pixels above the row.
    if (top + kRowHeight < visible.mY ||
        top - kTitledSeparatorHeight > visible.mY + visible.mHeight)
      continue;
    DrawEntry(surface, i);
  }
}

void TContextMenuScrollableContentView::DrawEntry(TSurface& surface, int32_t index) {
  const TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const TMenuEntry& entry = *mEntries[index];
  const TMenuEntryView& control = *mEntryControls[index];
  const int32_t x = AbsoluteOrigin().mX;
  const int32_t top = EntryTop(index);
  const int32_t rowWidth = RowWidth();
  const int32_t iconColumn = mIconColumn ? kIconColumnWidth : 0;
  const bool enabled = entry.IsEnabled();

  const TColor bodyBack = MainThemeColor(TSkinColors::kBodyBack);
  TColor text = MainThemeColor(TSkinColors::kStrongBodyFont);
  TColor back = bodyBack;
  if (!enabled) text = BlendColors(bodyBack, text, 154);
  // A disabled entry can hold the highlight but is not shown as selected. Text and icons come
  // later, on top of the selection and in its colours.
  if (index == mHighlightedIndex && enabled) {
    skin->DrawSelection(surface, TRect{x + 4, top, rowWidth - 8, kRowHeight}, TString(), 2, 1.0f);
    text = MainThemeColor(TSkinColors::kSelectionFont);
    back = MainThemeColor(TSkinColors::kSelectionBack);
  }

  if (entry.mSeparatorAbove) {
    const int32_t width = rowWidth - iconColumn - 8;
    if (!entry.SeparatorTitle().IsEmpty()) {
      const TColor titleColor = BlendColors(MainThemeColor(TSkinColors::kBodyFont), bodyBack, 192);
      // The title takes top - 16 to top - 5 and the line follows at top - 4, inside the 19 pixels
      // reserved above the row.
      skin->DrawText(surface, TRect{x + iconColumn + 2, top - 16, width, 11},
                     entry.SeparatorTitle(), 0, titleColor, TFontRole::kItalic);
    }
    skin->DrawShadeHLine(surface, TPoint{x + iconColumn + 4, top - 4}, width);
  }

  if (mIconColumn) {
    // The check mark replaces the entry's own icon; a checked entry with children keeps its icon,
    // because its bold caption shows the state instead.
    if (entry.IsChecked() && !entry.HasChildren()) {
      DrawRecoloredIcon(mpCheckBitmap.Get(), surface, x + 4, top, text, back);
    } else if (TSurface* icon = entry.Icon().Get()) {
      const TSurfaceSize size = icon->Size();
      surface.Blit(TPoint{x + 4, top + (kRowHeight - size.mHeight) / 2}, icon,
                   TRect{0, 0, size.mWidth, size.mHeight}, 1.0f, false);
    }
  }

  skin->DrawText(surface, TRect{x + iconColumn + 4, top, rowWidth - 8, kRowHeight},
                 CaptionOf(entry), 0, text, CaptionRoleOf(entry));

  // Modifier icons end at this column and key names start there, so they line up across the rows.
  // In the layout example, icons 16 wide run from 136 to 152.
  const int32_t keyX = x + mKeyColumnOffset;
  if (IsFocusEntry(index)) {
    const int32_t iconsWidth = TControl::ModifierIconsWidth(kKeyModifierAlt);
    DrawAltModifierHint(surface, TPoint{keyX - iconsWidth, top + 2}, TPoint{keyX, top + 2}, text,
                        back, TString(kFocusHintText));
  } else if (control.HasKeyBinding() && control.BoundKey().KeyCode() != kKeyCodeNone) {
    control.DrawKeyHint(surface, TPoint{keyX - control.ModifierIconsWidth(), top + 2},
                        TPoint{keyX, top + 2}, text, back);
  }

  if (entry.HasChildren()) {
    // The arrow ends 6 pixels before the row's end, not the view's, so it stays clear of the
    // scroll bar.
    const int32_t arrowWidth = SafeBitmapSize(mpArrowBitmap.Get()).mWidth;
    DrawRecoloredIcon(mpArrowBitmap.Get(), surface, x + rowWidth - arrowWidth - 6, top, text, back);
  }
}

}  // namespace velmora
