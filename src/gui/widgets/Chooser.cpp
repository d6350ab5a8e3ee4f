/*
 * Shows the names of an enumeration value as rows and lets the mouse set that value. The
 * constructor reads the names once and sizes the control to them, and a row's index serves
 * directly as the enumeration value. Clicks and wheel steps write the value, and its notifications
 * lead back through OnValueChanged to the repaint.
 */
#include "gui/widgets/Chooser.h"

#include <algorithm>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/Skin.h"

namespace velmora {

namespace {

// Room for the choice mark left of the name, and the least name width.
constexpr int32_t kChoiceMarkRoom = 18;

}  // namespace

TChooser::TChooser(TObservableEnumBase* value) : mValue(value) {
  if (!value) return;
  value->AddObserver(this, &TChooser::OnValueChanged, kDeliverDirect);
  value->ValueNames(mNames);
  if (mNames.IsEmpty()) return;
  int32_t widest = 0;
  for (const TString& name : mNames) {
    widest = std::max(widest, TextWidthInRole(name, TFontRole::kStandard));
  }
  // With three names, the widest 40 pixels, this gives 58 by 42; names narrower than 18 count as
  // 18.
  SetSize(std::max(kChoiceMarkRoom, widest) + kChoiceMarkRoom, kRowHeight * mNames.Count());
  Invalidate();
}

TChooser::~TChooser() {
  if (TObservableEnumBase* value = mValue.Get()) {
    value->RemoveObserver(this, &TChooser::OnValueChanged);
  }
}

void TChooser::OnValueChanged(TObservable*, TNotificationKind kind) {
  if (!IsChangeKind(kind)) return;
  // Before the change the old row, after it the new one.
  if (const TObservableEnumBase* value = mValue.Get()) {
    InvalidateRect(TRect{0, kRowHeight * value->Value(), Width(), kRowHeight});
  }
}

void TChooser::Draw(TSurface& surface) {
  TSkin* skin = TSkin::Instance();
  const TObservableEnumBase* value = mValue.Get();
  if (!skin) return;
  const TPoint origin = AbsoluteOrigin();
  // No row has index -1, so a value that is gone leaves the rows unmarked.
  const int32_t marked = value ? value->Value() : -1;
  for (int32_t row = 0; row < mNames.Count(); ++row) {
    skin->DrawChoiceMark(surface,
                         TRect{origin.mX, origin.mY + kRowHeight * row, Width(), kRowHeight},
                         mNames[row], row == marked, IsEnabled());
  }
}

bool TChooser::PickRowAt(int32_t y) {
  TObservableEnumBase* value = mValue.Get();
  const int32_t offset = y - AbsoluteOrigin().mY;
  // The sign is tested before dividing, as -5 / 14 truncates to 0 and would pick the first row. An
  // offset of 30 gives row 2.
  if (!value || offset < 0) return false;
  const int32_t row = offset / kRowHeight;
  if (row >= mNames.Count()) return false;
  value->SetValue(row);
  return true;
}

bool TChooser::OnMouseDown(int32_t, int32_t y, int32_t) {
  return HoldsMouseCapture(this) && PickRowAt(y);
}

// The release picks again, so a drag from row 0 to row 2 ends on row 2.
bool TChooser::OnMouseUp(int32_t, int32_t y, int32_t) {
  return HoldsMouseCapture(this) && PickRowAt(y);
}

bool TChooser::StepBy(int32_t step) {
  TObservableEnumBase* value = mValue.Get();
  if (!value || !IsEnabled()) return false;
  // Steps stop at the first and last row instead of wrapping round.
  const int32_t next = value->Value() + step;
  if (next < 0 || next >= mNames.Count()) return false;
  value->SetValue(next);
  return true;
}

bool TChooser::OnMouseWheelUp(int32_t, int32_t, int32_t) { return StepBy(-1); }

bool TChooser::OnMouseWheelDown(int32_t, int32_t, int32_t) { return StepBy(1); }

}  // namespace velmora
