/*
 * Draws a column of captioned icons and keeps it in step with one shared int: each icon stands for
 * its index, and the icon whose index equals the int is the chosen one. Clicks and wheel turns
 * write the int and change no view themselves; the int's change notification then makes the icons
 * recolour and redraw, so a change from elsewhere shows the same way. Both classes hold the int
 * weakly and go on without it, with no icon chosen. The colours are worked out ahead of drawing,
 * so whatever alters them has to call Recolor.
 */
#include "gui/widgets/SidebarChooser.h"

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BitmapView.h"
#include "gui/views/RackView.h"

namespace velmora {

namespace {

// The icon sits this far in; the caption takes a line below it.
constexpr int32_t kIconInset = 2;
// A bitmap 32 high gives a view 50 high: the bitmap ends at 34, the caption's line starts at 50 -
// 16 = 34 and ends at 48, leaving 2 pixels below. Change the inset and these three together.
constexpr int32_t kCaptionRoom = 18;
constexpr int32_t kCaptionLineHeight = 14;
constexpr int32_t kCaptionBottomGap = 16;
constexpr int32_t kIconGap = 2;
// Icons the mouse is not over are dimmed by this.
constexpr float kRestingDim = 0.85f;

}  // namespace

// ---- TSidebarChooserIconView

TSidebarChooserIconView::TSidebarChooserIconView(TValue<int>* value, int32_t index,
                                                 const TPtr<TRecolorableBitmap>& bitmap,
                                                 const TString& caption, int32_t style)
    : mValue(value),
      mIndex(index),
      mCaption(caption),
      mCaptionFont(TFontRole::kStandard),
      mStyle(style) {
  if (value) value->AddObserver(this, &TSidebarChooserIconView::OnValueChanged, kDeliverDirect);
  mpBitmapView = new TRecolorableBitmapView(bitmap);
  mpBitmapView->SetPosition(kIconInset, kIconInset);
  // The bitmap view belongs to this view, so a counted pointer in its handler would form a cycle
  // and neither would be freed.
  TWeakPtr<TSidebarChooserIconView> self(this);
  mpBitmapView->SetClickHandler([self] {
    if (TSidebarChooserIconView* icon = self.Get()) icon->Choose();
  });
  AddChild(mpBitmapView);
  SetSize(mpBitmapView->Width() + 2 * kIconInset, mpBitmapView->Height() + kCaptionRoom);
  Recolor();
}

TSidebarChooserIconView::~TSidebarChooserIconView() {
  if (TValue<int>* value = mValue.Get()) {
    value->RemoveObserver(this, &TSidebarChooserIconView::OnValueChanged);
  }
}

bool TSidebarChooserIconView::IsChosen() const {
  const TValue<int>* value = mValue.Get();
  return value && value->Value() == mIndex;
}

void TSidebarChooserIconView::Choose() {
  if (TValue<int>* value = mValue.Get()) value->SetValue(mIndex);
}

void TSidebarChooserIconView::SetCaptionFont(TFontRole role) {
  if (role == mCaptionFont) return;
  mCaptionFont = role;
  Invalidate();
}

// Every icon watches the same int, so one change unlights the old choice and lights the new one
// without either knowing the other.
void TSidebarChooserIconView::OnValueChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  Recolor();
  Invalidate();
}

// The choice outranks the mouse: a chosen icon looks the same hovered or not. On the others the
// resting dim applies to the bitmap's two colours and not to the caption.
void TSidebarChooserIconView::Recolor() {
  if (!TSkinColors::Instance()) return;
  if (IsChosen()) {
    mCaptionColor = MainThemeColor(TSkinColors::kSelectionFont);
    mFirstColor = mCaptionColor;
    mSecondColor = MainThemeColor(TSkinColors::kSelectionBack);
  } else {
    mCaptionColor = MainThemeColor(TSkinColors::kStrongBodyFont);
    mFirstColor = MainThemeColor(mHovered ? TSkinColors::kStrongBodyFont : TSkinColors::kBodyFont);
    mSecondColor = MainThemeColor(TSkinColors::kBodyBack);
    if (!mHovered) {
      mFirstColor.Scale(kRestingDim);
      mSecondColor.Scale(kRestingDim);
    }
  }
  mpBitmapView->SetRecolorColors(mFirstColor, mSecondColor);
}

void TSidebarChooserIconView::Draw(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (!skin || !TSkinColors::Instance()) return;
  const TRect rect = AbsoluteRect();
  if (IsChosen()) {
    skin->DrawSelection(surface, rect, TString(), 2, 1.0f);
  } else {
    skin->DrawInnerBodyPanel(surface, rect, 0, TString(), 2, TFontRole::kStandard);
  }
  skin->DrawText(
      surface, TRect{rect.mX, rect.mY + Height() - kCaptionBottomGap, Width(), kCaptionLineHeight},
      mCaption, 2, mCaptionColor, mCaptionFont);
}

bool TSidebarChooserIconView::OnMouseDown(int32_t, int32_t, int32_t) {
  Choose();
  return true;
}

void TSidebarChooserIconView::OnMouseEnter(int32_t, int32_t, int32_t) {
  // A press held elsewhere passes over the icons without lighting them.
  if (mHovered || HasMouseCapture()) return;
  mHovered = true;
  Recolor();
  Invalidate();
}

void TSidebarChooserIconView::OnMouseLeave(int32_t, int32_t, int32_t) {
  if (!mHovered) return;
  mHovered = false;
  Recolor();
  Invalidate();
}

void TSidebarChooserIconView::OnSkinChanged() { Recolor(); }

// ---- TSidebarChooser

TSidebarChooser::TSidebarChooser(TValue<int>* value, const TList<TPtr<TRecolorableBitmap>>& bitmaps,
                                 const TList<TString>& names, int32_t style)
    : mValue(value) {
  mpRack = new TUniformedColumnRack();
  mpRack->SetMargin(0);
  mpRack->SetSpacing(kIconGap, kIconGap);
  for (int32_t index = 0; index < bitmaps.Count(); ++index) {
    // A list of names shorter than the bitmaps leaves the last icons with an empty caption.
    const TString name = index < names.Count() ? names[index] : TString();
    TPtr<TSidebarChooserIconView> icon(
        new TSidebarChooserIconView(value, index, bitmaps[index], name, style));
    // Plain pointers for access by index; the rack's hold on its children keeps the icons alive.
    mIcons.push_back(icon.Get());
    mpRack->AddChild(icon);
  }
  AddChild(mpRack);
  // Taken after the icons are in, since the rack's size depends on them.
  SetSize(mpRack->Width(), mpRack->Height());
}

TSidebarChooser::~TSidebarChooser() = default;

void TSidebarChooser::SetIconSize(int32_t width, int32_t height) {
  for (TSidebarChooserIconView* icon : mIcons) icon->SetSize(width, height);
  SetSize(mpRack->Width(), mpRack->Height());
}

void TSidebarChooser::SetCaptionFont(int32_t index, TFontRole role) {
  if (index >= 0 && index < IconCount()) mIcons[index]->SetCaptionFont(role);
}

bool TSidebarChooser::OnMouseWheelUp(int32_t, int32_t, int32_t) {
  TValue<int>* value = mValue.Get();
  if (value && value->Value() > 0) value->SetValue(value->Value() - 1);
  return true;
}

// Stops at the end without wrapping: with five icons, 4 < 4 fails and the value stays 4. The turn
// still counts as handled there.
bool TSidebarChooser::OnMouseWheelDown(int32_t, int32_t, int32_t) {
  TValue<int>* value = mValue.Get();
  if (value && value->Value() < IconCount() - 1) value->SetValue(value->Value() + 1);
  return true;
}

}  // namespace velmora
