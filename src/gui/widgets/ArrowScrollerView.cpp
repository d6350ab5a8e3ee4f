/*
 * Shows content in a horizontal scroller between a left and a right arrow button. Buttons and
 * mouse wheel share the same path: a check whether the content can move one step, then a scroll by
 * that step, whose size comes from the inner scroller. An outer row holds the three parts and is
 * kept at the size of this view.
 */
#include "gui/widgets/ArrowScrollerView.h"

#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/ScrollableContentView.h"
#include "gui/views/ScrollerView.h"
#include "gui/views/SizePolicy.h"
#include "gui/views/SkinBitmaps.h"

namespace velmora {

namespace {

constexpr int32_t kArrowWidth = 18;

// The width is fixed and the height dynamic, so the arrows keep their 18 while the scroller
// between them takes the remaining width. Auto-repeat keeps scrolling while a button is held.
TPtr<TButton> NewArrowButton(int32_t drawKind, const char16_t* path) {
  TPtr<TButton> button(new TButton());
  button->SetDrawKind(drawKind);
  button->SetBitmaps(TPtr<TBitmap>(LoadSkinBitmap<TRecolorableBitmap>(TString(path))),
                     TPtr<TBitmap>(LoadSkinBitmap<TRecolorableBitmap>(TString(path))), true);
  button->SetAutoRepeat(true);
  button->SetLengths(TPtr<TLengthPolicy>(new TFixedLength(kArrowWidth)),
                     TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
  return button;
}

}  // namespace

TArrowScrollerView::TArrowScrollerView(const TPtr<TScrollableContentView>& content)
    : mContent(content.Get()) {
  // OnResized uses the row without a test, so it is created before anything sizes this view.
  mpRow = new TDynamicRowLayoutView();
  mpLeftButton = NewArrowButton(kButtonDrawRoundedLeft, u"Icons/ArrowLeft.bmp");
  mpLeftButton->SetEnabledCallback([this] { return CanScrollLeft(); });
  mpLeftButton->SetClickedCallback([this] { ScrollLeft(); });
  mpRow->AddChild(mpLeftButton);

  const TPtr<TDynamicRowLayoutView> inner(new TDynamicRowLayoutView());
  mpScroller = new TScrollerView(kPlainScrollBar, kScrollBarNone, kPlainScrollBar, kScrollBarNone);
  mpScroller->SetClipperDrawMode(0);
  mpScroller->SetContentView(content);
  mpScroller->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(0, -1)),
                         TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
  inner->AddChild(mpScroller);
  inner->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(0, -1)),
                    TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
  mpRow->AddChild(inner);

  mpRightButton = NewArrowButton(kButtonDrawRoundedRight, u"Icons/ArrowRight.bmp");
  mpRightButton->SetEnabledCallback([this] { return CanScrollRight(); });
  mpRightButton->SetClickedCallback([this] { ScrollRight(); });
  mpRow->AddChild(mpRightButton);

  // The view starts at the smallest size that fits the row, and the row is then set to match it.
  SetSizeFromSize(mpRow->MinimumSize());
  AddChild(mpRow);
  mpRow->SetSize(Width(), Height());
}

TArrowScrollerView::~TArrowScrollerView() = default;

int32_t TArrowScrollerView::Step() const { return mpScroller->ScrollStep().mX; }

bool TArrowScrollerView::CanScrollLeft() const {
  const TScrollableContentView* content = mContent.Get();
  // The content must still exist and sit in a scroller; otherwise the arrow is disabled and the
  // wheel does nothing.
  return content && content->Scroller() && content->CanScrollHorizontally(-Step());
}

bool TArrowScrollerView::CanScrollRight() const {
  const TScrollableContentView* content = mContent.Get();
  return content && content->Scroller() && content->CanScrollHorizontally(Step());
}

// With a step of 20, a second click while the slide from 0 to 20 is still at 8 aims for 40, not
// 28. The vertical offset is set to 0 each time.
void TArrowScrollerView::ScrollBy(int32_t delta) {
  TScrollableContentView* content = mContent.Get();
  if (!content) return;
  // From where a running slide ends, so that quick clicks add up.
  content->ScrollTo(TPoint{content->TargetScrollOffset().mX + delta, 0});
}

void TArrowScrollerView::ScrollLeft() { ScrollBy(-Step()); }

void TArrowScrollerView::ScrollRight() { ScrollBy(Step()); }

bool TArrowScrollerView::OnMouseWheelUp(int32_t, int32_t, int32_t) {
  if (CanScrollLeft()) ScrollLeft();
  // The result is true even at the left end, where nothing scrolls.
  return true;
}

bool TArrowScrollerView::OnMouseWheelDown(int32_t, int32_t, int32_t) {
  if (CanScrollRight()) ScrollRight();
  return true;
}

void TArrowScrollerView::OnResized() { mpRow->SetSize(Width(), Height()); }

}  // namespace velmora
