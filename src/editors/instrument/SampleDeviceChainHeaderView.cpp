/*
 * Shows one line of text for a row, put together from a number, a name and a selected flag that
 * belong to others. One handler is subscribed to the values given, and a finished change just
 * invalidates, so text and colour are read anew at the next draw. The values are held weakly, and
 * the methods that read them cope with one that has gone. Renaming lays a text field over the
 * header as a child; the field's edit state callback takes it away again once editing has stopped.
 */
#include "editors/instrument/SampleDeviceChainHeaderView.h"

#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/views/TextField.h"

namespace velmora {

TSampleDeviceChainHeaderView::TSampleDeviceChainHeaderView(TConstValue<int>* indexValue,
                                                           TValue<TString>* nameValue,
                                                           TValue<bool>* selectedValue)
    : mpIndexValue(indexValue), mpNameValue(nameValue), mpSelectedValue(selectedValue) {
  if (selectedValue) selectedValue->AddObserver(this, &TSampleDeviceChainHeaderView::OnValueChanged);
  if (indexValue) indexValue->AddObserver(this, &TSampleDeviceChainHeaderView::OnValueChanged);
  if (nameValue) nameValue->AddObserver(this, &TSampleDeviceChainHeaderView::OnValueChanged);
}

// The values may have died before the header, so each is asked for first. The rename field is
// reference counted and could outlive this object, so its callback into the header has to be
// cleared.
TSampleDeviceChainHeaderView::~TSampleDeviceChainHeaderView() {
  if (TValue<bool>* value = mpSelectedValue.Get()) {
    value->RemoveObserver(this, &TSampleDeviceChainHeaderView::OnValueChanged);
  }
  if (TConstValue<int>* value = mpIndexValue.Get()) {
    value->RemoveObserver(this, &TSampleDeviceChainHeaderView::OnValueChanged);
  }
  if (TValue<TString>* value = mpNameValue.Get()) {
    value->RemoveObserver(this, &TSampleDeviceChainHeaderView::OnValueChanged);
  }
  if (mpRenameField) mpRenameField->SetEditStateCallback(TTextField::TEditStateCallback());
}

void TSampleDeviceChainHeaderView::OnValueChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

TString TSampleDeviceChainHeaderView::HeaderText() const {
  TString text;
  if (const TConstValue<int>* index = mpIndexValue.Get()) {
    // The index counts from zero and is shown from one with at least two digits: 0 gives "01: "
    // and 11 gives "12: ".
    text = IntToString(index->Value() + 1, TString(u"%.2d")) + TString(u": ");
  }
  if (const TValue<TString>* name = mpNameValue.Get()) {
    text += name->Value();
  } else {
    text += ExpandProductMacros(TString(u"None"));
  }
  return text;
}

TString TSampleDeviceChainHeaderView::FittedText() const {
  // The 4 pixels are the margins of 2 on either side that Draw leaves around the text.
  return FitTextToWidth(HeaderText(), Width() - 4, TFontRole::kStandard);
}

int TSampleDeviceChainHeaderView::IndexValue() const {
  const TConstValue<int>* index = mpIndexValue.Get();
  return index ? index->Value() : -1;
}

bool TSampleDeviceChainHeaderView::IsSelectedRow() const {
  const TValue<bool>* value = mpSelectedValue.Get();
  return value && value->Value();
}

bool TSampleDeviceChainHeaderView::WantsMouseCapture(int32_t x, int32_t y, int32_t flags) {
  // A right press belongs to the row's context menu.
  if (flags & kMouseFlagRightHeld) return false;
  return TControl::WantsMouseCapture(x, y, flags);
}

bool TSampleDeviceChainHeaderView::OnMouseDoubleClick(int32_t, int32_t, int32_t) {
  if (!HasNameValue()) return false;
  BeginRename();
  return true;
}

void TSampleDeviceChainHeaderView::BeginRename() {
  TValue<TString>* name = mpNameValue.Get();
  // A second call while a field is open does nothing, so the open field and its unfinished text
  // stay.
  if (!name || mpRenameField) return;
  mpRenameField = new TTextField(*name, kBackgroundFramedBackPanel);
  mpRenameField->SetPosition(0, 0);
  mpRenameField->SetSize(Width(), Height());
  mpRenameField->SetEditStateCallback(
      TTextField::TEditStateCallback(this, &TSampleDeviceChainHeaderView::EndRename));
  AddChild(mpRenameField);
  mpRenameField->BeginEditing();
}

void TSampleDeviceChainHeaderView::EndRename() {
  // The callback reports a change of edit state, which need not be the end of editing, so a field
  // still being edited stays.
  if (!mpRenameField || mpRenameField->IsEditing()) return;
  // The local reference keeps the field alive while its own callback is running. The member is
  // cleared first, so a nested call stops at the check above.
  const TPtr<TTextField> field = mpRenameField;
  mpRenameField.Reset();
  field->SetEditStateCallback(TTextField::TEditStateCallback());
  RemoveChild(field.Get());
  Invalidate();
}

void TSampleDeviceChainHeaderView::Draw(TSurface& surface) {
  if (!HasSize()) return;
  const bool selected = IsSelectedRow();
  const TColor color =
      MainThemeColor(selected ? TSkinColors::kStrongBodyFont : TSkinColors::kBodyFont);
  const TRect rect = AbsoluteRect();
  DrawSkinText(surface, TRect{rect.mX + 2, rect.mY + 2, rect.mWidth - 4, rect.mHeight - 4},
               FittedText(), 0, color, TFontRole::kStandard);
  if (!selected) return;
  if (const TSkin* skin = TSkin::Instance()) {
    skin->DrawFocusCorners(surface, TRect{rect.mX + 1, rect.mY + 1, rect.mWidth - 2, rect.mHeight - 2},
                           SelectionBackColor(), 1.0f);
  }
}

// The full text is offered just when fitting has changed it; otherwise the tip is empty.
TString TSampleDeviceChainHeaderView::ToolTip() const {
  const TString text = HeaderText();
  return FittedText() != text ? text : TString();
}

}  // namespace velmora
