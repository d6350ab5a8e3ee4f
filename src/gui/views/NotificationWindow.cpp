/*
 * Shows a short text over a parent window and closes it again by timer or click. ShowNotification
 * either updates the open window of the same parent or builds a new one, whose constructor
 * destroys its predecessor. Both ways meet in ShowContent, which builds a fresh content view,
 * reads its size, installs it, places the window and shows it. The timer is registered once by the
 * constructor and compares the clock with the time of the last showing, so an update only has to
 * move that time.
 */
#include "gui/views/NotificationWindow.h"

#include <algorithm>

#include "foundation/application/TimerDispatcher.h"
#include "gui/platform/events/GuiPreferenceValues.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ToolkitWidgets.h"

namespace velmora {

namespace {

constexpr char16_t kNotificationIcon[] = u"Icons/Dialog_Standard.png";
constexpr int32_t kNotificationTextWidth = 400;

bool NotificationEffectsOn() {
  const TGuiPreferenceValues* prefs = TGuiPreferenceValues::Instance();
  return prefs && prefs->VisualEffects();
}

// The work area of the monitor nearest the point; empty when the screen is
// unknown.
TRect NotificationWorkAreaAt(const TPoint& point) {
  const TScreenGeometry& screen = ScreenGeometry();
  return screen.mpMonitorWorkAreaAt ? screen.mpMonitorWorkAreaAt(point) : TRect{};
}

// The widgets' multi-line text view when they are started, else the
// toolkit's own text view; no higher than two thirds of the work area.
TPtr<TView> NewNotificationText(const TString& text) {
  const TToolkitWidgetMakers makers = ToolkitWidgetMakers();
  TPtr<TView> view = makers.mpMultilineTextView ? makers.mpMultilineTextView(text)
                                                : TPtr<TView>(new TTextView(text, kTextColorBody));
  // The text is built before the window has a place, so the limit comes from the monitor nearest
  // the screen's origin.
  const TRect area = NotificationWorkAreaAt(TPoint{0, 0});
  const int32_t most = area.mHeight * 2 / 3;
  // A work area 900 high allows 600 and a higher text is cut to that and made 20 wider. An unknown
  // work area gives 0 and leaves the size alone.
  if (most > 0 && view->Height() > most) view->SetSize(view->Width() + 20, most);
  return view;
}

// The item with a spacer of half the height difference above it, so that
// it sits centred against a taller one.
TPtr<TView> CentredAgainst(const TPtr<TView>& item, int32_t otherHeight) {
  if (item->Height() >= otherHeight) return item;
  TPtr<TColumnRack> column(new TColumnRack());
  column->SetMargin(0);
  column->SetSpacing(0, 0);
  TPtr<TView> spacer(new TView());
  // An item 32 high against one 100 high gets a spacer of 34 above it.
  spacer->SetSize(item->Width(), (otherHeight - item->Height()) / 2);
  column->AddChild(spacer);
  column->AddChild(item);
  return column;
}

}  // namespace

// ---- the window

TNotificationWindow::TNotificationWindow(const TString& text, TWindow* parent,
                                         const TPoint& position, int32_t durationMs, bool highlight)
    : TViewWindow(parent, kTooltipWindowKind),
      mText(text),
      mHighlight(highlight),
      mDuration(durationMs),
      mShownAt(GuiClockNow()),
      mSettingUp(true) {
  // Holds a reference through the construction, so that the calls below can take and drop
  // references without the count falling to zero.
  const TPtr<TNotificationWindow> keep(this);
  // The base made this the current one and kept the replaced one.
  if (TNotificationWindow* previous = PreviousInstance(); previous && previous->HasHandle()) {
    previous->Destroy();
  }
  SetForwardsKeysToParent(true);
  SetTransient(false);
  ShowContent(position);
  // Without a dispatcher no timer runs, and the notification stays until it is clicked, replaced
  // or destroyed from elsewhere.
  if (TTimerDispatcher* timers = TTimerDispatcher::Instance()) {
    timers->AddTimer(TTimerDispatcher::TCallback(this, &TNotificationWindow::OnNotificationTimer),
                     kTimerIntervalMs);
    mTimerRegistered = true;
  }
  mSettingUp = false;
}

TNotificationWindow::~TNotificationWindow() { StopTimer(); }

void TNotificationWindow::Update(const TString& text, const TPoint& position, int32_t durationMs,
                                 bool highlight) {
  const TPtr<TNotificationWindow> keep(this);
  mSettingUp = true;
  mText = text;
  // Restarting the clock is enough to extend the life of the window: the timer registered by the
  // constructor is still running while the window has its handle.
  mShownAt = GuiClockNow();
  mDuration = durationMs;
  mHighlight = highlight;
  ShowContent(position);
  mSettingUp = false;
}

void TNotificationWindow::ShowContent(const TPoint& position) {
  SetAlpha(mHighlight ? 0.95f : 1.0f);
  const TPtr<TNotificationMainFrameView> view(new TNotificationMainFrameView(this, mText));
  // Taken before the window sizes the view to its client area.
  const TSurfaceSize size = view->Size();
  SetMainFrameView(view);
  Place(position, size);
  Show(false, true);
}

// Works in screen coordinates and corrects in order: first the wanted place, then the parent's
// right and bottom edges, last the monitor's work area, which therefore has the final word.
// Without a parent the origin and the client size count as zero.
void TNotificationWindow::Place(const TPoint& position, const TSurfaceSize& size) {
  const TWindow* parent = ParentWindow();
  const TPoint origin = parent ? parent->ClientPosition() : TPoint{};
  const TSurfaceSize client = parent ? parent->ClientSize() : TSurfaceSize{};
  // The notification has no frame: its frame is its client area.
  int32_t x;
  int32_t y;
  // A client area of 800 x 600 at (100, 100) and a content of 400 x 60 give x = 100 + 200 = 300
  // and y = 100 + 270 = 370.
  if (position.mX == -1 && position.mY == -1) {
    x = origin.mX + (client.mWidth - size.mWidth) / 2;
    y = origin.mY + (client.mHeight - size.mHeight) / 2;
  } else {
    x = origin.mX + position.mX;
    y = origin.mY + position.mY;
  }
  if (x + size.mWidth > origin.mX + client.mWidth) x = origin.mX + client.mWidth - size.mWidth;
  // Too low for the parent: the window moves up until its bottom edge is at the height of the
  // mouse pointer, or at the parent's bottom edge when there is no cursor object.
  if (y + size.mHeight > origin.mY + client.mHeight) {
    const TCursor* cursor = TCursor::Instance();
    y = (cursor ? cursor->MousePosition().mY : origin.mY + client.mHeight) - size.mHeight;
  }
  // Asked with the corrected corner, since the steps above may have moved the window to another
  // monitor.
  const TRect area = NotificationWorkAreaAt(TPoint{x, y});
  if (!area.IsEmpty()) {
    x = std::max(x, area.mX);
    if (y + size.mHeight > area.mY + area.mHeight) y = area.mY + area.mHeight - size.mHeight;
  }
  SetClientRect(TRect{x, y, size.mWidth, size.mHeight});
}

void TNotificationWindow::OnNotificationTimer() {
  // A negative duration counts as 0 before the cast, which would otherwise turn it into a huge
  // unsigned number. As the check runs once per timer interval, the window can outlive its
  // duration by about one interval.
  if (GuiClockNow() - mShownAt < static_cast<uint64_t>(std::max(mDuration, 0))) return;
  // Destroy can drop the last other reference, so this one keeps the object valid until the method
  // returns.
  const TPtr<TNotificationWindow> keep(this);
  StopTimer();
  if (HasHandle()) Destroy();
}

void TNotificationWindow::StopTimer() {
  // Both OnDestroy and the destructor come here, and the timer handler too; the flag lets the
  // removal happen once.
  if (!mTimerRegistered) return;
  mTimerRegistered = false;
  if (TTimerDispatcher* timers = TTimerDispatcher::Instance()) {
    timers->RemoveTimer(
        TTimerDispatcher::TCallback(this, &TNotificationWindow::OnNotificationTimer));
  }
}

void TNotificationWindow::OnDestroy() {
  // A gone window has nothing left to close.
  StopTimer();
  TViewWindow::OnDestroy();
}

TNotificationWindow* ShowNotification(const TString& text, TWindow* parent, const TPoint& position,
                                      int32_t durationMs, bool highlight) {
  TNotificationWindow* current = TNotificationWindow::Instance();
  // A window that has lost its handle can't be updated, so it is passed over just like one over
  // another parent.
  if (current && current->HasHandle() && current->ParentWindow() == parent) {
    current->Update(text, position, durationMs, highlight);
    return current;
  }
  // The parent's child list holds the new window.
  return new TNotificationWindow(text, parent, position, durationMs, highlight);
}

// ---- the content

TNotificationMainFrameView::TNotificationMainFrameView(TNotificationWindow* window,
                                                       const TString& text)
    : mFlashStart(GuiClockNow()), mWindow(window) {
  TPtr<TRowRack> row(new TRowRack());
  row->SetBackgroundStyle(kBackgroundControlBar);
  row->SetMargin(8);
  row->SetSpacing(8, 0);
  const TPtr<TView> textView = NewNotificationText(text);
  TPtr<TBitmap> icon =
      text.CountLines() > 1 ? LoadSkinBitmap<TBitmap>(TString(kNotificationIcon)) : TPtr<TBitmap>();
  if (icon) {
    // Loaded now: an unreadable icon leaves the text alone.
    try {
      icon->Size();
    } catch (const TReadableException&) {
      icon.Reset();
    }
  }
  if (icon) {
    const TPtr<TView> iconView(new TBitmapView(icon));
    // The lower of the two gets the spacer and the higher one goes in unchanged; at equal heights
    // neither is wrapped.
    row->AddChild(CentredAgainst(iconView, textView->Height()));
    row->AddChild(CentredAgainst(textView, iconView->Height()));
    mShowsIcon = true;
  } else {
    row->AddChild(textView);
  }
  AddChild(row);
  // ShowContent reads this size to place the window, so it has to be set by the end of the
  // constructor.
  SetSizeFromSize(row->Size());
  // Refresh computes at most kFlashPeak, so its first call finds a different level and requests a
  // redraw, whether or not the window is highlighted.
  if (NotificationEffectsOn()) mFlashLevel = 1.0f;
}

TNotificationMainFrameView::~TNotificationMainFrameView() = default;

bool TNotificationMainFrameView::WantsMouseCapture(int32_t /*x*/, int32_t /*y*/,
                                                   int32_t /*flags*/) {
  return false;
}

bool TNotificationMainFrameView::OnMouseDown(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  // The strong pointer keeps the window alive through its own Destroy; the null and handle checks
  // cover a click that arrives after the window has gone.
  const TPtr<TWindow> window(mWindow.Get());
  if (window && window->HasHandle()) window->Destroy();
  return true;
}

bool TNotificationMainFrameView::OnMouseUp(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  return false;
}

void TNotificationMainFrameView::Refresh() {
  float level = 0.0f;
  // A window that no longer exists gives null here and so a level of 0.
  const auto* window = dynamic_cast<const TNotificationWindow*>(mWindow.Get());
  const uint64_t elapsed = GuiClockNow() - mFlashStart;
  if (window && window->IsHighlighted() && NotificationEffectsOn() && elapsed <= kFlashMs) {
    // The factor is 1 / kFlashMs, so the level falls evenly: 0.2 at the start, 0.15 after 100 ms,
    // 0.1 after 200 ms and 0 after 400 ms. The elapsed check above keeps it from going negative.
    level = (1.0f - static_cast<float>(elapsed) * 0.0025f) * kFlashPeak;
  }
  if (level != mFlashLevel) {
    mFlashLevel = level;
    Invalidate();
  }
}

void TNotificationMainFrameView::DrawOverlay(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const TRect rect = AbsoluteRect();
  surface.DrawRect(rect, skin->BodyShadeColor(), 1.0f);
  if (mFlashLevel > 0.0f) {
    if (TSkinColors* colors = TSkinColors::Instance()) {
      // One pixel smaller on each side, so that the flash leaves the outline drawn above
      // uncovered.
      surface.FillRect(TRect{rect.mX + 1, rect.mY + 1, rect.mWidth - 2, rect.mHeight - 2},
                       colors->MainColor(TSkinColors::kMainFont).Value(), mFlashLevel);
    }
  }
}

}  // namespace velmora
