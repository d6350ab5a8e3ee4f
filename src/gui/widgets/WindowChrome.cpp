/*
 * Builds the caption, drag bar, resize frame and resize corner of a window from ordinary views and
 * turns mouse drags on them into window moves and size changes. A drag has two steps:
 * OnCaptureStarted records the state at the press, and OnMouseDrag takes the pointer anew from
 * CursorScreenPoint and works out the new window place from that record. Screen points are used
 * because the window moves or grows under the pointer, which would shift points relative to it.
 * The caption observes focus, title and subtitle and reads the window's current state again on a
 * change.
 */
#include "gui/widgets/WindowChrome.h"

#include <algorithm>

#include "foundation/files/Directory.h"
#include "foundation/system/Colour.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/Button.h"
#include "gui/views/SkinBitmaps.h"

namespace velmora {

namespace {

constexpr int32_t kDefaultCursorId = 0;
constexpr int32_t kMoveCursorId = 15;
constexpr int32_t kVerticalEdgeCursorId = 18;
constexpr int32_t kHorizontalEdgeCursorId = 19;
constexpr int32_t kDiagonalLeftCursorId = 20;
constexpr int32_t kDiagonalRightCursorId = 21;

constexpr int32_t kFocusedCaptionStyle = kBackgroundControlBar;
constexpr int32_t kUnfocusedCaptionStyle = kBackgroundStrongBodyPanel;
constexpr int32_t kCaptionButtonHeight = 18;
constexpr int32_t kCaptionButtonWidth = 22;
// The close button gets this width only when other caption buttons stand beside it.
constexpr int32_t kWideCloseButtonWidth = 36;
// Neighbouring caption buttons overlap by this much.
constexpr int32_t kCaptionButtonOverlap = 2;

// Serves both as the depth of the edge zones that can be grabbed and as the number of nested lines
// Draw paints, so the visible frame and the active frame stay equally thick.
constexpr int32_t kBorderStrip = 3;
// How far a corner zone reaches along the edges. ZoneAt lowers it to half the side on a small
// view.
constexpr int32_t kBorderCornerMax = 20;

// Where the pointer is on the screen: the cursor's own position, or the
// event point over the window's client area without a cursor service.
TPoint CursorScreenPoint(const TWindow& window, int32_t x, int32_t y) {
  if (const TCursor* cursor = TCursor::Instance()) return cursor->MousePosition();
  const TPoint client = window.ClientPosition();
  return TPoint{client.mX + x, client.mY + y};
}

// A system frame brings its own means to move the window, and a maximised window has a fixed
// place, so the drag bar leaves both alone.
bool CanDragWindow(const TWindow& window) {
  return !window.HasSystemFrame() && !window.IsMaximized();
}

// Unlike CanDragWindow this doesn't ask for the system frame: a border or corner placed in such a
// window still resizes it.
bool CanResizeWindow(const TWindow& window) {
  return window.IsResizable() && !window.IsMaximized();
}

// Both bitmap places of the button are filled from the same path, so they show the same picture.
TPtr<TButton> NewCaptionButton(const char16_t* path, int32_t width) {
  TPtr<TButton> button(new TButton());
  button->SetBitmaps(TPtr<TBitmap>(LoadSkinBitmap<TRecolorableBitmap>(TString(path))),
                     TPtr<TBitmap>(LoadSkinBitmap<TRecolorableBitmap>(TString(path))), true);
  button->SetSize(width, kCaptionButtonHeight);
  return button;
}

// Opposite zones share a cursor because they move along the same line. Without a zone the result
// is -1, which is not kDefaultCursorId, and ShowZoneCursor hands it to SetCursor as it is.
int32_t ZoneCursor(TResizeZone zone) {
  switch (zone) {
    case kResizeZoneTop:
    case kResizeZoneBottom: return kVerticalEdgeCursorId;
    case kResizeZoneRight:
    case kResizeZoneLeft: return kHorizontalEdgeCursorId;
    case kResizeZoneBottomRight:
    case kResizeZoneTopLeft: return kDiagonalLeftCursorId;
    case kResizeZoneTopRight:
    case kResizeZoneBottomLeft: return kDiagonalRightCursorId;
    default: return -1;
  }
}

}  // namespace

// ---- drag bar

TWindowDragBar::TWindowDragBar(TWindow* window) : mWindow(window) {}

// A press with the right button held takes no capture and so starts no window move.
bool TWindowDragBar::WantsMouseCapture(int32_t, int32_t, int32_t flags) {
  return !(flags & kMouseFlagRightHeld);
}

void TWindowDragBar::OnCaptureStarted(int32_t x, int32_t y, int32_t) {
  TWindow* window = mWindow.Get();
  if (!window) return;
  const TPoint cursor = CursorScreenPoint(*window, x, y);
  const TPoint client = window->ClientPosition();
  // The pointer's distance from the client origin, kept constant by OnMouseDrag. With the client
  // at (100, 50) and a press at (130, 60) it is (30, 10); a pointer at (200, 90) then puts the
  // client at (170, 80).
  mPressOffset = TPoint{cursor.mX - client.mX, cursor.mY - client.mY};
}

bool TWindowDragBar::OnMouseDrag(int32_t x, int32_t y, int32_t) {
  TWindow* window = mWindow.Get();
  if (!window) return false;
  // Tested during the drag and not at the press, since a double click can maximise the window
  // while the capture lasts.
  if (!CanDragWindow(*window)) return true;
  const TPoint cursor = CursorScreenPoint(*window, x, y);
  window->SetClientPosition(TPoint{cursor.mX - mPressOffset.mX, cursor.mY - mPressOffset.mY});
  return true;
}

bool TWindowDragBar::OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) {
  TWindow* window = mWindow.Get();
  if (!window || window->HasSystemFrame() || !window->IsResizable()) return false;
  // Changing the window's state can run code that releases this view, and the lines after it still
  // use the view.
  const TPtr<TWindowDragBar> keep(this);
  if (window->IsMaximized() || window->IsMinimized()) {
    window->Restore();
  } else {
    window->Maximize();
  }
  // A capture left over from the second press would let the next drag event move the restored
  // window by an mPressOffset taken before its place changed.
  if (HasMouseCapture()) ReleaseMouseCapture(x, y, flags);
  return true;
}

void TWindowDragBar::OnMouseEnter(int32_t, int32_t, int32_t) {
  const TWindow* window = mWindow.Get();
  // While another view holds the capture, its drag may pass over the bar; the move cursor would
  // then promise something a press can't do.
  const bool canDrag =
      window && CanDragWindow(*window) && (!HasMouseCapture() || HoldsMouseCapture(this));
  SetCursor(canDrag ? kMoveCursorId : kDefaultCursorId);
}

void TWindowDragBar::OnMouseLeave(int32_t, int32_t, int32_t) { SetCursor(kDefaultCursorId); }

// ---- caption

TWindowCaption::TWindowCaption(TWindow* window, int32_t buttons)
    : mWindow(window), mButtons(buttons) {
  mpBackground = new TBackgroundView(kBackgroundBodyPanel);
  // UpdateStyle uses mpBackground without a null test, so the background has to be created first.
  UpdateStyle();
  mpBackground->SetCaptionAlignment(0);
  mpBackground->SetCaptionFontRole(TFontRole::kBold);
  AddChild(mpBackground);
  mpDragBar = new TWindowDragBar(window);
  AddChild(mpDragBar);
  if (mButtons & kCaptionCloseButton) {
    // With a mask of 1 no other bit is left and the button is 22 wide; with 5 (close and minimise)
    // bit 4 remains and it is 36 wide.
    const bool alone = (mButtons & ~kCaptionCloseButton) == 0;
    mpCloseButton =
        NewCaptionButton(u"Icons/Exit.bmp", alone ? kCaptionButtonWidth : kWideCloseButtonWidth);
    // The callback holds the plain this pointer, so the button must not run it after the caption's
    // end. The window is looked up at the click, and a dead one makes the click do nothing.
    mpCloseButton->SetClickedCallback([this] {
      if (TWindow* owner = mWindow.Get()) owner->RequestClose();
    });
    AddChild(mpCloseButton);
  }
  if (mButtons & kCaptionMaximizeButton) {
    mpMaximizeButton = NewCaptionButton(u"Icons/Maximize.bmp", kCaptionButtonWidth);
    mpMaximizeButton->SetClickedCallback([this] { ToggleMaximized(); });
    AddChild(mpMaximizeButton);
  }
  if (mButtons & kCaptionMinimizeButton) {
    mpMinimizeButton = NewCaptionButton(u"Icons/Minimize.bmp", kCaptionButtonWidth);
    mpMinimizeButton->SetClickedCallback([this] { Minimize(); });
    AddChild(mpMinimizeButton);
  }
  // These three registrations must match the removals in the destructor. A caption made without a
  // window has none and keeps the unfocused style.
  if (window) {
    window->FocusObservable().AddObserver(this, &TWindowCaption::OnFocusChanged, kDeliverDirect);
    window->TitleObservable().AddObserver(this, &TWindowCaption::OnTitleChanged, kDeliverDirect);
    window->SubTitleObservable().AddObserver(this, &TWindowCaption::OnTitleChanged, kDeliverDirect);
  }
  // Observers hear only of later changes, so the window's present state is taken over here. The
  // image is loaded again only if the window is already maximised.
  UpdateMaximizeImage();
  UpdateTitle();
}

TWindowCaption::~TWindowCaption() {
  // A window that outlives its caption would otherwise call into a destroyed object. If the window
  // is gone, there is nothing left to remove from.
  if (TWindow* window = mWindow.Get()) {
    window->FocusObservable().RemoveObserver(this, &TWindowCaption::OnFocusChanged);
    window->TitleObservable().RemoveObserver(this, &TWindowCaption::OnTitleChanged);
    window->SubTitleObservable().RemoveObserver(this, &TWindowCaption::OnTitleChanged);
  }
}

// Places the buttons from the right end leftwards and gives the rest to the drag bar. With a width
// of 300 and all three buttons, x starts at 299; close lies at 263, maximise at 243 and minimise
// at 223. x ends at 225, so the drag bar is 221 wide and runs from 2 to 223, just up to the
// minimise button.
void TWindowCaption::OnResized() {
  int32_t x = Width() - 1;
  for (TButton* button : {mpCloseButton.Get(), mpMaximizeButton.Get(), mpMinimizeButton.Get()}) {
    if (!button) continue;
    x -= button->Width();
    button->SetPosition(x, 1);
    x += kCaptionButtonOverlap;
  }
  mpDragBar->SetPosition(2, 0);
  const int32_t dragWidth = x - 4;
  // A caption too narrow for its buttons has no room to drag by; the bar is hidden instead of
  // getting a zero or negative width.
  if (dragWidth <= 0) {
    mpDragBar->SetVisible(false);
  } else {
    mpDragBar->SetSize(dragWidth, Height());
    mpDragBar->SetVisible(true);
  }
  mpBackground->SetPosition(0, 0);
  mpBackground->SetSize(Width(), Height());
  // The caption observes no maximised state. A resize is where it notices a change made elsewhere,
  // such as by a double click on the drag bar.
  UpdateMaximizeImage();
}

void TWindowCaption::OnFocusChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateStyle();
}

void TWindowCaption::OnTitleChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateTitle();
}

void TWindowCaption::UpdateStyle() {
  const TWindow* window = mWindow.Get();
  const bool focused = window && window->HasSystemFocus();
  mpBackground->SetStyle(focused ? kFocusedCaptionStyle : kUnfocusedCaptionStyle);
}

void TWindowCaption::UpdateTitle() {
  const TWindow* window = mWindow.Get();
  if (!window) return;
  const TString name = ExtractFileName(window->Title());
  const TString& subTitle = window->SubTitle();
  TString text = name;
  // The dash appears only between two texts: a name "Song" and a subtitle "Take 2" give "Song -
  // Take 2", while either one alone stands without it.
  if (!name.IsEmpty() && !subTitle.IsEmpty()) text += TString(u" - ");
  text += subTitle;
  mpBackground->SetCaption(text);
}

void TWindowCaption::UpdateMaximizeImage() {
  const TWindow* window = mWindow.Get();
  if (!mpMaximizeButton || !window) return;
  const bool maximized = window->IsMaximized();
  // Skips loading when the image already fits the state, which matters because each resize comes
  // through here. A button without a bitmap still gets one.
  if (maximized == mShowsRestore && mpMaximizeButton->Bitmap()) return;
  mShowsRestore = maximized;
  const TString path(maximized ? u"Icons/Restore.bmp" : u"Icons/Maximize.bmp");
  mpMaximizeButton->SetBitmaps(TPtr<TBitmap>(LoadSkinBitmap<TRecolorableBitmap>(path)),
                               TPtr<TBitmap>(LoadSkinBitmap<TRecolorableBitmap>(path)), true);
}

void TWindowCaption::Minimize() {
  TWindow* window = mWindow.Get();
  if (!window) return;
  // Minimising a modal window alone would leave the window it blocks on the screen, so the
  // top-level window is minimised instead. That lookup may give null, hence the second test below.
  if (window->WindowKind() == kModalDialogKind || window->IsInModalLoop()) {
    window = window->TopLevelWindow();
  }
  if (window) window->Minimize();
}

void TWindowCaption::ToggleMaximized() {
  TWindow* window = mWindow.Get();
  if (!window) return;
  if (window->IsMaximized()) {
    window->Restore();
  } else {
    window->Maximize();
  }
  // Sets the image at once instead of relying on a resize. If OnResized has already done so, the
  // test on mShowsRestore ends the call early.
  UpdateMaximizeImage();
}

// ---- resize border

TWindowResizeBorder::TWindowResizeBorder(TWindow* window) : mWindow(window) {}

TResizeZone TWindowResizeBorder::ZoneAt(int32_t x, int32_t y) const {
  const TWindow* window = mWindow.Get();
  // Without a zone ContainsPoint and WantsMouseCapture fail too, so the frame of a maximised or
  // fixed-size window lets its points go to other views.
  if (!window || !CanResizeWindow(*window)) return kResizeZoneNone;
  const int32_t w = Width();
  const int32_t h = Height();
  if (x < 0 || y < 0 || x >= w || y >= h) return kResizeZoneNone;
  // Half the side as a limit keeps opposite corners from overlapping: a view 30 wide gets corners
  // of 15.
  const int32_t cx = std::min(w / 2, kBorderCornerMax);
  const int32_t cy = std::min(h / 2, kBorderCornerMax);
  // The bottom-right corner is a full square, while the other corners count only within the edge
  // strips. In a 400 by 300 view the point (385, 285) hits it, but (15, 15) at the opposite corner
  // hits nothing. It must be tested first, because the edge tests below rely on it being ruled
  // out.
  if (x >= w - cx && y >= h - cy) return kResizeZoneBottomRight;
  if (y < kBorderStrip) {
    if (x < cx) return kResizeZoneTopLeft;
    return x >= w - cx ? kResizeZoneTopRight : kResizeZoneTop;
  }
  if (y >= h - kBorderStrip) return x < cx ? kResizeZoneBottomLeft : kResizeZoneBottom;
  if (x < kBorderStrip) {
    if (y < cy) return kResizeZoneTopLeft;
    return y >= h - cy ? kResizeZoneBottomLeft : kResizeZoneLeft;
  }
  if (x >= w - kBorderStrip) return y < cy ? kResizeZoneTopRight : kResizeZoneRight;
  return kResizeZoneNone;
}

TResizeZone TWindowResizeBorder::ZoneAtAbsolute(int32_t x, int32_t y) const {
  return ZoneAt(x - AbsoluteOrigin().mX, y - AbsoluteOrigin().mY);
}

bool TWindowResizeBorder::ContainsPoint(int32_t x, int32_t y) const {
  return TView::ContainsPoint(x, y) && ZoneAtAbsolute(x, y) != kResizeZoneNone;
}

bool TWindowResizeBorder::WantsMouseCapture(int32_t x, int32_t y, int32_t) {
  return ZoneAtAbsolute(x, y) != kResizeZoneNone;
}

void TWindowResizeBorder::OnCaptureStarted(int32_t x, int32_t y, int32_t) {
  TWindow* window = mWindow.Get();
  // The zone is fixed for the whole drag. The frame moves with the window, so asking again later
  // could switch to another edge.
  mPressZone = ZoneAtAbsolute(x, y);
  if (!window) return;
  const TPoint client = window->ClientPosition();
  const TSurfaceSize size = window->ClientSize();
  mPressRect = TRect{client.mX, client.mY, size.mWidth, size.mHeight};
  const TPoint cursor = CursorScreenPoint(*window, x, y);
  // The range tests rely on TResizeZone running clockwise from the top: right zones are 1 to 3,
  // bottom zones 3 to 5 and left zones 5 to 7. The top zones wrap around (7, 0, 1) and are
  // therefore named one by one.
  const bool left = mPressZone >= kResizeZoneBottomLeft;
  const bool right = mPressZone >= kResizeZoneTopRight && mPressZone <= kResizeZoneBottomRight;
  const bool top = mPressZone == kResizeZoneTop || mPressZone == kResizeZoneTopRight ||
                   mPressZone == kResizeZoneTopLeft;
  const bool bottom = mPressZone >= kResizeZoneBottomRight && mPressZone <= kResizeZoneBottomLeft;
  // Remembers how far the pointer is from the dragged edge so that the edge doesn't jump to it.
  // With a right edge at 500 and a press at 498 the distance is 2; a pointer at 550 then puts the
  // edge at 552. An axis that isn't dragged gets 0.
  mEdgeDistanceX = left ? client.mX - cursor.mX : right ? client.mX + size.mWidth - cursor.mX : 0;
  mEdgeDistanceY = top ? client.mY - cursor.mY : bottom ? client.mY + size.mHeight - cursor.mY : 0;
}

bool TWindowResizeBorder::OnMouseDrag(int32_t x, int32_t y, int32_t) {
  TWindow* window = mWindow.Get();
  if (!window || mPressZone == kResizeZoneNone) return true;
  const TPoint cursor = CursorScreenPoint(*window, x, y);
  const TResizeZone zone = mPressZone;
  const bool left = zone >= kResizeZoneBottomLeft;
  const bool right = zone >= kResizeZoneTopRight && zone <= kResizeZoneBottomRight;
  const bool top =
      zone == kResizeZoneTop || zone == kResizeZoneTopRight || zone == kResizeZoneTopLeft;
  const bool bottom = zone >= kResizeZoneBottomRight && zone <= kResizeZoneBottomLeft;
  // Starts from the rectangle at the press and not from the current one, so steps cut off by the
  // minimum size don't add up and the edge meets the pointer again when it comes back.
  int32_t x0 = mPressRect.mX;
  int32_t y0 = mPressRect.mY;
  int32_t x1 = mPressRect.mX + mPressRect.mWidth;
  int32_t y1 = mPressRect.mY + mPressRect.mHeight;
  if (left) x0 = cursor.mX + mEdgeDistanceX;
  if (right) x1 = cursor.mX + mEdgeDistanceX;
  if (top) y0 = cursor.mY + mEdgeDistanceY;
  if (bottom) y1 = cursor.mY + mEdgeDistanceY;
  const TSurfaceSize minimum = window->MinimumClientSize();
  // Example for the left edge with x0 at 350, x1 at 500 and a minimum of 200: the width of 150
  // becomes 200, and x0 is then moved back to 300 while x1 stays.
  int32_t width = std::max(x1 - x0, minimum.mWidth);
  int32_t height = std::max(y1 - y0, minimum.mHeight);
  // A moving left or top edge gives way so that the opposite edge stays.
  if (left) x0 = x1 - width;
  if (top) y0 = y1 - height;
  window->SetClientRect(TRect{x0, y0, width, height});
  return true;
}

void TWindowResizeBorder::ShowZoneCursor(int32_t x, int32_t y) {
  SetCursor(ZoneCursor(ZoneAtAbsolute(x, y)));
}

bool TWindowResizeBorder::OnMouseMove(int32_t x, int32_t y, int32_t) {
  ShowZoneCursor(x, y);
  return ZoneAtAbsolute(x, y) != kResizeZoneNone;
}

void TWindowResizeBorder::OnMouseEnter(int32_t x, int32_t y, int32_t) { ShowZoneCursor(x, y); }

// A point outside the frame has no zone, so leaving withdraws the edge cursor.
void TWindowResizeBorder::OnMouseLeave(int32_t x, int32_t y, int32_t) { ShowZoneCursor(x, y); }

void TWindowResizeBorder::Draw(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const TColor color = skin->BodyShadeColor();
  TRect rect = AbsoluteRect();
  // Each pass draws a one-pixel outline and shrinks the rectangle by one on all sides. A 10 by 4
  // view gets two outlines, as the third would be 6 by 0.
  for (int32_t inset = 0; inset < kBorderStrip; ++inset) {
    if (rect.mWidth <= 0 || rect.mHeight <= 0) break;
    surface.DrawRect(rect, color, 1.0f);
    rect = TRect{rect.mX + 1, rect.mY + 1, rect.mWidth - 2, rect.mHeight - 2};
  }
}

// ---- resize corner

TWindowResizeCorner::TWindowResizeCorner(TWindow* window) : mWindow(window) {
  mpGrip = new TRecolorableBitmapView(
      LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/ResizeCorner.bmp")));
  AddChild(mpGrip);
  // The view is exactly as large as the grip picture, so the whole picture can be grabbed.
  SetSize(mpGrip->Width(), mpGrip->Height());
  SetCursor(kDiagonalLeftCursorId);
  // Colours the grip for the skin in use now; later skin changes call this again. It needs mpGrip
  // to exist.
  OnSkinChanged();
}

void TWindowResizeCorner::OnSkinChanged() {
  TSkinColors* colors = TSkinColors::Instance();
  if (!colors) return;
  const TColor back = colors->MainColor(TSkinColors::kBodyBack).Value();
  // Derives a darker and a lighter tone from the body's back colour, so the grip stands out on it
  // in either direction.
  mpGrip->SetRecolorColors(DivideColor(back, 2.0f), ScaleColor(back, 1.5f));
}

bool TWindowResizeCorner::WantsMouseCapture(int32_t, int32_t, int32_t) {
  const TWindow* window = mWindow.Get();
  return window && CanResizeWindow(*window);
}

void TWindowResizeCorner::OnCaptureStarted(int32_t x, int32_t y, int32_t) {
  if (const TWindow* window = mWindow.Get()) mLastCursor = CursorScreenPoint(*window, x, y);
}

bool TWindowResizeCorner::OnMouseDrag(int32_t x, int32_t y, int32_t) {
  TWindow* window = mWindow.Get();
  if (!window) return true;
  const TPoint cursor = CursorScreenPoint(*window, x, y);
  const TSurfaceSize size = window->ClientSize();
  const TSurfaceSize minimum = window->MinimumClientSize();
  // Limits shrinking to what is left above the minimum. At width 300 with a minimum of 280, a
  // pointer moved 50 to the left gives -20 and not -50.
  const int32_t dx = std::max(cursor.mX - mLastCursor.mX, minimum.mWidth - size.mWidth);
  const int32_t dy = std::max(cursor.mY - mLastCursor.mY, minimum.mHeight - size.mHeight);
  if (dx == 0 && dy == 0) return true;
  // Advances only by the part that was used. In that example 30 pixels stay owed, so the pointer
  // has to come back by 30 before the window grows again.
  mLastCursor = TPoint{mLastCursor.mX + dx, mLastCursor.mY + dy};
  window->SetClientSize(TSurfaceSize{size.mWidth + dx, size.mHeight + dy});
  return true;
}

}  // namespace velmora
