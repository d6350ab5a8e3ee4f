/*
 * Decides when a tooltip opens, changes or closes, and builds, places and paints it.
 * UpdateToolTipFor drives this for a mouse handler: calls that are not event driven open or
 * retarget the tooltip, event-driven ones only close it. The window creates its content view
 * first, takes its client size from it, and then places itself by the pointer. The content
 * measures the wrapped text and an optional key line in its constructor, and its drawing must keep
 * to those measures. The time a tooltip was last seen lives in the handler's state and lets the
 * next one follow without the full wait.
 */
#include "gui/widgets/ToolTip.h"

#include <algorithm>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Control.h"
#include "gui/widgets/MouseEventHandler.h"
#include "gui/widgets/MultilineTextView.h"

namespace velmora {

namespace {

// The mouse rests this long before a tooltip shows; within the second span
// after the last one the next shows at once.
constexpr uint64_t kToolTipRestMs = 750;
constexpr uint64_t kToolTipFollowMs = 250;
// The tooltip's client origin from the pointer.
constexpr TPoint kPointerOffset{6, 18};
const char16_t kNoKeyText[] = u"[noKey]";

TPoint PointerPosition() {
  const TCursor* cursor = TCursor::Instance();
  return cursor ? cursor->MousePosition() : TPoint{};
}

// A control whose key the tooltip shows, else null.
const TControl* KeyBoundControl(const TView* view) {
  const auto* control = dynamic_cast<const TControl*>(view);
  return control && control->HasKeyBinding() ? control : nullptr;
}

bool IsPressed(const TView* view) { return HoldsMouseCapture(view); }

bool ToolTipsWanted() {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  // Without preferences tooltips are on.
  return !prefs || prefs->mShowTooltips.Value();
}

void CloseToolTip(TToolTipWindow& window) {
  // Destroying may drop the last other reference; this one keeps the window alive until the call
  // has returned.
  const TPtr<TWindow> keep(&window);
  window.Destroy();
}

uint64_t MsSinceTime(uint64_t start) {
  const uint64_t now = TGuiEventTarget::Now();
  // The times are unsigned, so a start later than now would wrap to a huge span; it counts as 0
  // instead.
  return now > start ? now - start : 0;
}

}  // namespace

// ---- TToolTipMainFrameView

int32_t TToolTipMainFrameView::WrapWidthAt(const TPoint& screenPoint) {
  TRect monitor;
  if (!KnownMonitorRectAt(screenPoint, monitor) || monitor.mWidth <= 0) return kMostWrapWidth;
  // A third of the monitor, up to the cap: 900 wide allows 300 unless the cap is lower.
  return std::min(monitor.mWidth / 3, kMostWrapWidth);
}

TToolTipMainFrameView::TToolTipMainFrameView(TToolTipWindow* window) : mWindow(window) {
  const TView* view = window ? window->View() : nullptr;
  mText = view ? view->ToolTipText() : TString();
  mpTextView = new TMultilineTextView();
  mpTextView->SetFont(static_cast<int32_t>(TFontRole::kStandard));
  if (TSkinColors::Instance()) mpTextView->SetTextColor(MainThemeColor(TSkinColors::kToolTipFont));
  mpTextView->SetTextAndFit(mText, WrapWidthAt(PointerPosition()));
  mpTextView->SetPosition(0, 0);
  AddChild(mpTextView);
  int32_t width = mpTextView->Width();
  int32_t height = mpTextView->Height();
  if (const TControl* control = KeyBoundControl(view)) {
    height += kKeyLineHeight;
    int32_t keyLine = 0;
    if (control->BoundKey().KeyCode() == kKeyCodeNone) {
      keyLine = TextWidthInRole(TString(kNoKeyText), TFontRole::kStandard) + 8;
    } else {
      const TString hint = control->KeyBindingHint();
      keyLine = control->KeyNameWidth() + control->ModifierIconsWidth();
      // The extra 20 covers the brackets and gaps of DrawKeyLine. With icons 12, a name of 30 and
      // a hint of 100 the line is 162 wide; the hint starts at 8 + 12 + 30 + 4 = 54 and ends at
      // 154.
      keyLine += hint.IsEmpty() ? 8 : TextWidthInRole(hint, TFontRole::kStandard) + 20;
    }
    width = std::max(width, keyLine);
  }
  SetSize(width, height);
}

TToolTipMainFrameView::~TToolTipMainFrameView() = default;

void TToolTipMainFrameView::Draw(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (!skin || !TSkinColors::Instance()) return;
  // The skin gets an empty text, because the child text view holds the words.
  skin->DrawToolTip(surface, AbsoluteRect(), TString(), 2);
  DrawKeyLine(surface);
}

void TToolTipMainFrameView::DrawKeyLine(TSurface& surface) const {
  const TToolTipWindow* window = mWindow.Get();
  // The view is looked up anew at each draw; if it is gone, the key line is left out while the
  // size stays.
  const TControl* control = KeyBoundControl(window ? window->View() : nullptr);
  if (!control) return;
  const TColor color = MainThemeColor(TSkinColors::kToolTipFont);
  const TColor back = MainThemeColor(TSkinColors::kToolTipBack);
  const TPoint origin = AbsoluteOrigin();
  // Raised by 2 to make up for the inset of skin text, so the key's row begins right below the
  // text.
  const int32_t y = origin.mY + mpTextView->Height() - 2;
  const auto text = [&](int32_t x, const TString& what) {
    DrawSkinText(surface, TRect{origin.mX + x, y, Width() - x, kKeyLineHeight}, what, 0, color,
                 TFontRole::kStandard);
  };
  // Skin text is inset by 2: the bracket lines up with the text's rows at
  // 4 and keeps clear of the key after it.
  const int32_t bracketX = 2;
  const TKeyboardKey key = control->BoundKey();
  if (key.KeyCode() == kKeyCodeNone) {
    text(bracketX, TString(kNoKeyText));
    return;
  }
  text(bracketX, TString(u"["));
  const int32_t iconX = key.Modifiers() != kKeyModifierNone ? 8 : 7;
  const int32_t nameX = iconX + control->ModifierIconsWidth();
  control->DrawKeyHint(surface, TPoint{origin.mX + iconX, y}, TPoint{origin.mX + nameX, y}, color,
                       back);
  const int32_t nameEnd = nameX + control->KeyNameWidth();
  // The inset of 2 puts the bracket right at the name's end: with the name at 7 and 30 wide,
  // nameEnd is 37, the bracket is placed at 35 and appears at 37.
  text(nameEnd - 2, TString(u"]"));
  const TString hint = control->KeyBindingHint();
  if (!hint.IsEmpty()) text(nameEnd + 4, hint);
}

// ---- TToolTipWindow

TToolTipWindow::TToolTipWindow(TView* view)
    : TViewWindow(view && view->MainFrame() ? view->MainFrame()->Window() : nullptr,
                  kTooltipWindowKind),
      mView(view),
      mText(view ? view->ToolTipText() : TString()) {
  SetForwardsKeysToParent(true);
  // One tooltip on the screen: the one before goes.
  if (TToolTipWindow* previous = PreviousInstance(); previous && previous->HasHandle()) {
    CloseToolTip(*previous);
  }
  // The content comes first, since Place reads the size of the main frame view.
  InstallContent();
  Place();
  // Shown() passes over a window that is still building, so calls made in the meantime cannot
  // retarget or close this one through it.
  mBuilding = false;
  if (HasHandle()) Show(false, true);
}

TToolTipWindow::~TToolTipWindow() = default;

TToolTipWindow* TToolTipWindow::Shown() {
  TToolTipWindow* window = Instance();
  return window && !window->mBuilding && window->HasHandle() ? window : nullptr;
}

void TToolTipWindow::Retarget(TView* view) {
  mView = view;
  // The text is remembered, so that UpdateToolTipFor notices when the view's text has changed
  // since.
  mText = view ? view->ToolTipText() : TString();
  // Where the size stays, so does the window.
  if (InstallContent()) Place();
}

bool TToolTipWindow::InstallContent() {
  // The content reads its view through this window while it is constructed, so mView must be set
  // before.
  const TPtr<TToolTipMainFrameView> content(new TToolTipMainFrameView(this));
  const TSurfaceSize size = content->Size();
  const bool resized = size != ClientSize();
  // Sized first: the window gives its main frame its client size.
  if (resized) SetClientSize(size);
  SetMainFrameView(content);
  return resized;
}

void TToolTipWindow::Place() {
  const TMainFrameView* frame = MainFrameView();
  if (!frame) return;
  if (ClientSize() != frame->Size()) SetClientSize(frame->Size());
  const TPoint pointer = PointerPosition();
  int32_t x = pointer.mX + kPointerOffset.mX;
  int32_t y = pointer.mY + kPointerOffset.mY;
  // If no work area is known, this one reaches from -1048576 to 1048576 and the limits below have
  // no effect in practice.
  TRect area{-(1 << 20), -(1 << 20), 1 << 21, 1 << 21};
  KnownWorkAreaAt(TPoint{x, y}, area);
  const TSurfaceSize frameSize = FrameSize();
  const bool fullscreen = TGraphPort::IsFullscreen();
  const TRect screen = fullscreen ? TGraphPort::FullscreenRect() : area;
  if (fullscreen && x + frameSize.mWidth > screen.mX + screen.mWidth) {
    x = screen.mX + screen.mWidth - frame->Width();
  } else if (!fullscreen && x + frameSize.mWidth > area.mX + area.mWidth) {
    // With a right edge at 1920, the pointer at 1900 and a window 200 wide, 1906 + 200 is too far,
    // so x becomes 1720.
    x = area.mX + area.mWidth - frameSize.mWidth;
  }
  // No room below: above the pointer.
  if (y + frameSize.mHeight > screen.mY + screen.mHeight) y = pointer.mY - frame->Height();
  // The left edge is applied after the right one, so a tooltip wider than the area loses its right
  // end and not the start of its text.
  x = std::max(x, area.mX);
  // Catches a pointer below the work area: with the area ending at 1040, the pointer at 1075 and a
  // height of 20, the flip gives 1055, and this moves it to 1020.
  if (y + frameSize.mHeight > area.mY + area.mHeight)
    y = area.mY + area.mHeight - frameSize.mHeight;
  SetClientPosition(TPoint{x, y});
}

// ---- the mouse handler's hooks

void CloseShownToolTip() {
  if (TToolTipWindow* shown = TToolTipWindow::Shown()) CloseToolTip(*shown);
}

void UpdateToolTipFor(TMouseEventHandler& handler, bool eventDriven) {
  // Held for the whole function, as the window is still used after calls that may release it.
  TPtr<TToolTipWindow> shown(TToolTipWindow::Shown());
  if (!ToolTipsWanted() || IsDragging()) {
    // Other calls leave a standing tooltip alone here; the next event closes it.
    if (eventDriven && shown) CloseToolTip(*shown);
    return;
  }
  TMainFrameView* frame = handler.MainFrameView();
  TWindow* own = frame ? frame->Window() : nullptr;
  TWindow* under = WindowUnderMouse();
  // A pointer over the tooltip itself counts as being over the window the tooltip belongs to.
  if (under && under->WindowKind() == kTooltipWindowKind) under = under->ParentWindow();
  if (!under || under != own) {
    // The pointer left for another window (a host's, say), which sends the
    // own one no move: its tooltip goes now, not at the next move back.
    if (shown && shown->View() && shown->View()->MainFrame() == frame) CloseToolTip(*shown);
    return;
  }
  const TWindow* owner = under->ParentWindow();
  const bool focused = under->HasSystemFocus() || (under->WindowKind() == kPopupWindowKind &&
                                                   owner && owner->HasSystemFocus());
  // Without focus nothing opens, and a tooltip already shown stays as it is.
  if (!focused) return;
  const TPoint at = handler.MousePosition();
  const TPtr<TView> view(frame->FindToolTipViewAt(at.mX, at.mY));
  TMouseEventHandler::TToolTipState& state = handler.ToolTipState();
  // Compares texts, not views: a new text on the same view is due, while a neighbour with an equal
  // text is not, and the next event closes the tooltip in its place.
  const bool due = !eventDriven && view && (!shown || shown->Text() != view->ToolTipText());
  if (due) {
    const bool rested = handler.MsSinceLastEvent() >= kToolTipRestMs;
    // 200 ms after the last tooltip the next opens at once; after 300 ms the mouse has to rest for
    // the full time again.
    const bool following = state.mShown && MsSinceTime(state.mLastShownTime) < kToolTipFollowMs;
    if ((rested || following) && !IsPressed(view.Get())) {
      if (shown) {
        shown->Retarget(view.Get());
      } else {
        // The parent window holds it from here.
        const TPtr<TToolTipWindow> made(new TToolTipWindow(view.Get()));
      }
    }
  } else if (shown && (eventDriven || !view)) {
    // A tooltip whose view died belongs to no view under the mouse.
    if (!view || shown->View() != view.Get() || IsPressed(view.Get())) CloseToolTip(*shown);
  }
  // Asked again because the steps above may have opened or closed one. The time is renewed on each
  // call that gets here with a tooltip standing, so the follow-up span runs from when it was last
  // seen, not from when it opened.
  if (TToolTipWindow::Shown()) {
    state.mLastShownTime = TGuiEventTarget::Now();
    state.mShown = true;
  }
}

}  // namespace velmora
