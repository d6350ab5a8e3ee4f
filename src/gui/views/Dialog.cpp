/*
 * Builds a dialog's frame, routes its keys and keeps its window geometry in observables supplied
 * by the caller. SetupFrame picks a system or self-drawn frame and turns a content size into a
 * window size, and Layout then places border, caption and content inside it. When the content
 * resizes itself, the path runs the other way and the window follows. Keys pass from the
 * application switch binding to the focused view and then to the dialog's key handler, which ends
 * in Ok or Cancel. BindWindowMetrics opens the window from the stored values, and OnDestroy writes
 * them back.
 */
#include "gui/views/Dialog.h"

#include <algorithm>

#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/skins/Skin.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/ToolkitWidgets.h"

namespace velmora {

namespace {

// Border widths in pixels on each side of a self-drawn frame; the thick one is used while the
// dialog is resizable.
constexpr int32_t kThinBorder = 1;
constexpr int32_t kThickBorder = 3;
// The caption bar of a close button.
constexpr int32_t kCaptionCloseBit = 1;

// The key's character against a key character, both lower-cased; 0 never
// matches.
bool TypesCharacter(const TKeyboardKey& key, char16_t character) {
  if (character == 0) return false;
  const char16_t typed = key.CharCode();
  return typed != 0 && ToLowerChar(typed) == ToLowerChar(character);
}

// Getter for the frame's linked value; a frame without a dialog counts as not resizable.
bool IsResizableOfFrame(TDialogMainFrameView* frame) {
  const TDialog* dialog = frame->Dialog();
  return dialog && dialog->IsResizable();
}

}  // namespace

// ---- content view

TDialogBackgroundView::TDialogBackgroundView(TDialogMainFrameView* frame)
    : TBackgroundView(kBackgroundBodyPanel), mFrame(frame) {}

// ---- main frame

TDialogMainFrameView::TDialogMainFrameView(TDialog* dialog, int32_t captionButtons,
                                           bool hasCaptionBar)
    : mDialog(dialog), mCaptionButtons(captionButtons), mHasCaptionBar(hasCaptionBar) {
  // Either maker may be missing, so the resize border and caption bar are optional and are tested
  // before each use.
  const TToolkitWidgetMakers makers = ToolkitWidgetMakers();
  if (makers.mpWindowResizeBorder) {
    mpResizeBorder = makers.mpWindowResizeBorder(dialog);
    // Stays hidden and outside the view tree until SetupFrame adds it and Layout decides whether
    // it shows.
    mpResizeBorder->SetVisible(false);
  }
  if (hasCaptionBar && makers.mpWindowCaption) {
    mpCaptionBar = makers.mpWindowCaption(dialog, captionButtons);
    mpCaptionBar->SetVisible(false);
  }
  mpContent = new TDialogBackgroundView(this);
  // The frame's pieces follow the window's resizability.
  auto* resizable =
      new TConstLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &IsResizableOfFrame));
  resizable->AddObserver(this, &TDialogMainFrameView::OnResizableChanged, kDeliverDirect);
}

TDialogMainFrameView::~TDialogMainFrameView() = default;

void TDialogMainFrameView::OnResizableChanged(TObservable*, TNotificationKind kind) {
  // The border width depends on resizability, so the content rectangle has to be worked out again
  // even though the frame kept its size.
  if (kind == kNotifyAfterChange) OnResized();
}

bool TDialogMainFrameView::HasThickBorder() const {
  const TDialog* dialog = Dialog();
  return dialog && dialog->IsResizable() && !mUsesSystemFrame;
}

// Must mirror the arithmetic in Layout, or the content would not get the size asked for. Content
// of 400 x 300 in a fixed dialog with a caption gives 402 wide and 302 + kCaptionBarHeight high.
// With a system frame nothing is added.
TSurfaceSize TDialogMainFrameView::WindowSizeForContent(const TSurfaceSize& content) const {
  if (mUsesSystemFrame) return content;
  const int32_t sides = 2 * (HasThickBorder() ? kThickBorder : kThinBorder);
  const int32_t caption = mHasCaptionBar ? kCaptionBarHeight : 0;
  return TSurfaceSize{content.mWidth + sides, content.mHeight + sides + caption};
}

TSurfaceSize TDialogMainFrameView::SetupFrame(const TString& title, const TSurfaceSize& content) {
  TDialog* dialog = Dialog();
  if (!dialog) return content;
  // While the lock is held, OnChildResized ignores size changes of the content, so setting up the
  // frame does not resize the window by that path.
  ++mLayoutLock;
  const bool systemFrame = TWindow::SystemDialogFramesEnabled() && !TGraphPort::IsFullscreen();
  dialog->SetSubTitle(title);
  dialog->SetHasSystemFrame(systemFrame);
  dialog->SetCloseEnabled((mCaptionButtons & kCaptionCloseBit) != 0);
  // Read back from the window instead of taken from the request, since the layout must follow the
  // frame the window reports.
  mUsesSystemFrame = dialog->HasSystemFrame();
  TSurfaceSize size = WindowSizeForContent(content);
  const int32_t titleWidth = TextWidthInRole(title, TFontRole::kBold);
  if (mUsesSystemFrame) {
    // Widens the window for the title. A 200 pixel title over narrow content gives at least 280
    // here, or 260 with the self-drawn caption below.
    size.mWidth = std::max(size.mWidth, titleWidth + 80);
  } else {
    if (mHasCaptionBar) size.mWidth = std::max(size.mWidth, titleWidth + 60);
    // The parent test lets SetupFrame run again without adding a piece twice.
    if (mpResizeBorder && !mpResizeBorder->Parent()) AddChild(mpResizeBorder);
    if (mpCaptionBar && !mpCaptionBar->Parent()) AddChild(mpCaptionBar);
  }
  if (!mpContent->Parent()) AddChild(TPtr<TView>(mpContent.Get()));
  --mLayoutLock;
  // Laid out now, whether or not the window's size changes later.
  if (Width() == size.mWidth && Height() == size.mHeight) {
    // The frame kind may have changed while the outer size stayed the same, so the pieces are
    // placed directly.
    Layout();
  } else {
    SetSizeFromSize(size);
  }
  return size;
}

void TDialogMainFrameView::OnResized() { Layout(); }

void TDialogMainFrameView::Layout() {
  // A counter instead of a flag, because Layout can run inside another locked section. Each way
  // out has to take the lock back off.
  ++mLayoutLock;
  const TSurfaceSize size = Size();
  if (mUsesSystemFrame) {
    // These may have been added by an earlier setup with a self-drawn frame, so they are hidden,
    // not assumed absent.
    if (mpResizeBorder) mpResizeBorder->SetVisible(false);
    if (mpCaptionBar) mpCaptionBar->SetVisible(false);
    mpContent->SetVisible(true);
    mpContent->SetPosition(0, 0);
    mpContent->SetSizeFromSize(size);
    --mLayoutLock;
    return;
  }
  const bool thick = HasThickBorder();
  const int32_t border = thick ? kThickBorder : kThinBorder;
  if (mpResizeBorder) {
    mpResizeBorder->SetVisible(thick);
    mpResizeBorder->SetPosition(0, 0);
    mpResizeBorder->SetSizeFromSize(size);
  }
  int32_t top = border;
  if (mHasCaptionBar) {
    if (mpCaptionBar) {
      mpCaptionBar->SetVisible(true);
      mpCaptionBar->SetPosition(border, border);
      mpCaptionBar->SetSize(size.mWidth - 2 * border, kCaptionBarHeight);
    }
    // The height is reserved even when no caption widget was made, matching WindowSizeForContent.
    top += kCaptionBarHeight;
  } else if (mpCaptionBar) {
    mpCaptionBar->SetVisible(false);
  }
  // Takes off the top edge and the bottom border. A resizable frame 300 high without a caption
  // leaves 300 - 3 - 3 = 294.
  const int32_t contentHeight = size.mHeight - top - border;
  if (contentHeight <= 0) {
    // A window too low for its own frame hides the content instead of giving it a zero or negative
    // height.
    mpContent->SetVisible(false);
  } else {
    mpContent->SetVisible(true);
    mpContent->SetPosition(border, top);
    mpContent->SetSize(size.mWidth - 2 * border, contentHeight);
  }
  --mLayoutLock;
}

void TDialogMainFrameView::OnChildResized(TView* child) {
  // Reacts only when the content changes size outside a layout. Without the lock test, Layout's
  // own sizing would come back as a request to resize the window.
  if (mLayoutLock > 0 || child != mpContent.Get()) return;
  TDialog* dialog = Dialog();
  if (!dialog) return;
  dialog->SetClientSize(WindowSizeForContent(mpContent->Size()));
  dialog->OnClientResized();
}

void TDialogMainFrameView::Draw(TSurface& surface) {
  // A system frame needs no outline from here; otherwise one is drawn around the frame's full
  // rectangle.
  if (mUsesSystemFrame) return;
  const TSkin* skin = TSkin::Instance();
  if (!skin) return;
  surface.DrawRect(AbsoluteRect(), skin->BodyFrameColor(), 1.0f);
}

TFocusRootView* TDialogMainFrameView::DefaultFocusView() {
  TDialog* dialog = Dialog();
  return dialog ? dialog->DefaultFocusView() : nullptr;
}

void TDialogMainFrameView::TabOrder(TList<TFocusRootView*>& roots) {
  if (TDialog* dialog = Dialog()) dialog->TabOrder(roots);
}

namespace {

// Hands back the window through the parameter as well, as HandleKeyInMainWindow needs it for the
// scope. The result is null without a hook, a main window or bindings of the expected type.
TKeyboardBindings* MainWindowBindings(TWindow*& mainWindow) {
  mainWindow =
      WindowApplicationHooks().mpMainWindow ? WindowApplicationHooks().mpMainWindow() : nullptr;
  return mainWindow ? dynamic_cast<TKeyboardBindings*>(mainWindow->KeyBindings()) : nullptr;
}

}  // namespace

bool IsMainWindowKey(const TKeyboardKey& key, const TString& topic, const TString& name) {
  TWindow* mainWindow = nullptr;
  const TKeyboardBindings* bindings = MainWindowBindings(mainWindow);
  if (!bindings) return false;
  const TKeyboardKey bound = bindings->KeyOfBinding(TString(u"Global"), topic, name);
  // The first test keeps an unbound command from matching a key event that also carries
  // kKeyCodeNone.
  return bound.KeyCode() != kKeyCodeNone && bound == key;
}

bool HandleKeyInMainWindow(const TKeyboardKey& key, int32_t released, bool repeat) {
  TWindow* mainWindow = nullptr;
  TKeyboardBindings* bindings = MainWindowBindings(mainWindow);
  if (!bindings) return false;
  TKeyBindingScope scope = nullptr;
  if (auto* viewWindow = dynamic_cast<TViewWindow*>(mainWindow)) {
    if (TMainFrameView* frame = viewWindow->MainFrameView()) {
      TFocusRootView* focused = frame->FocusedView();
      // Uses the scope of the view focused in the main window, so a forwarded key acts as if typed
      // there. With no focused view the frame's scope serves, and without a view window it stays
      // null.
      scope = focused ? focused->KeyBindingScope() : frame->KeyBindingScope();
    }
  }
  return bindings->HandleKey(scope, key, released != 0, repeat);
}

bool TDialogMainFrameView::HandleApplicationSwitchKey(const TKeyboardKey& key, int32_t released,
                                                      bool repeat) {
  if (!IsMainWindowKey(key, TString(u"Application"), TString(u"Switch to other Application")))
    return false;
  // The result is dropped on purpose: a key that matches the binding is used up here, including
  // its release and repeats, whether or not the main window acted on it.
  HandleKeyInMainWindow(key, released, repeat);
  return true;
}

bool TDialogMainFrameView::OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) {
  // Done before any routing, so the handlers below see the current modifiers.
  if (key.IsModifierKey()) SetModifierKeys(key.Modifiers());
  // A handler may close the dialog while this method runs; the reference keeps the frame alive
  // until it returns.
  const TPtr<TDialogMainFrameView> keep(this);
  if (HandleApplicationSwitchKey(key, released, repeat)) return true;
  const TPtr<TFocusRootView> focused(FocusedView());
  // The frame can be its own focused view, and the test against this avoids sending the key back
  // into itself.
  if (focused && focused.Get() != this && focused->HandleKeyboardEvent(key, released, repeat)) {
    return true;
  }
  const TPtr<TDialog> dialog(Dialog());
  if (!dialog) return false;
  // A set handler decides alone, and its answer is final. The rules below apply only when the
  // handler has been replaced by an empty one.
  if (dialog->KeyHandler()) return dialog->KeyHandler()(*dialog, key, released, repeat);
  // The fallback is stricter than DefaultKeyHandler: it leaves releases, repeats and modified keys
  // unhandled.
  if (released || repeat || key.Modifiers() != kKeyModifierNone) return false;
  if (key.KeyCode() == kKeyCodeEscape) {
    dialog->Cancel();
    return true;
  }
  if (key.KeyCode() == kKeyCodeReturn || key.KeyCode() == kKeyCodeSpace) {
    dialog->Ok();
    return true;
  }
  return false;
}

// ---- dialog

TDialog::TDialog(TWindow* parent, TWindowKind kind, int32_t captionButtons, bool hasCaptionBar)
    : TViewWindow(parent ? parent : DefaultDialogParent(), kind),
      mCancelHandler([this] { CloseCallback(); }),
      mOkHandler([] {}),
      mKeyHandler(&TDialog::DefaultKeyHandler) {
  // Before the frame, whose link reads the first state from the window.
  SetResizable(false);
  SetMainFrameView(
      TPtr<TMainFrameView>(new TDialogMainFrameView(this, captionButtons, hasCaptionBar)));
}

TDialog::~TDialog() = default;

// Replaces the constructor's defaults, where cancel closes the dialog and OK does nothing. A key
// of 0 gives a handler no character, since TypesCharacter rejects 0; Escape, Return and Space
// still work through the default key handler.
void TDialog::SetButtonHandlers(const THandler& ok, char16_t okKey, const THandler& cancel,
                                char16_t cancelKey) {
  mOkHandler = ok;
  mOkKey = okKey;
  mCancelHandler = cancel;
  mCancelKey = cancelKey;
}

void TDialog::Ok() {
  // The handler may drop the last other reference to the dialog, so one is held until it returns.
  const TPtr<TDialog> keep(this);
  if (mOkHandler) mOkHandler();
}

void TDialog::Cancel() {
  const TPtr<TDialog> keep(this);
  if (mCancelHandler) mCancelHandler();
}

// Claims the release and repeats of its keys without acting on them, so one held key triggers one
// action and the rest does not travel on. Cancel is tested first and wins if both handlers share a
// character. An OK key of 'y' also matches a typed 'Y'.
bool TDialog::DefaultKeyHandler(TDialog& dialog, const TKeyboardKey& key, int32_t released,
                                bool repeat) {
  const bool press = !released && !repeat;
  if (IsPlainOrControlKey(key, kKeyCodeEscape) || TypesCharacter(key, dialog.CancelKey())) {
    if (press) dialog.Cancel();
    return true;
  }
  if (IsPlainOrControlKey(key, kKeyCodeReturn) || IsPlainOrControlKey(key, kKeyCodeSpace) ||
      TypesCharacter(key, dialog.OkKey())) {
    if (press) dialog.Ok();
    return true;
  }
  return false;
}

TDialogMainFrameView* TDialog::DialogFrame() const {
  // The cast relies on the constructor having installed a TDialogMainFrameView; putting another
  // frame type in its place would break every method that goes through here.
  return static_cast<TDialogMainFrameView*>(MainFrameView());
}

TDialogBackgroundView* TDialog::ContentView() const { return DialogFrame()->Content(); }

TSurfaceSize TDialog::SetupFrame(const TString& title, const TSurfaceSize& content) {
  return DialogFrame()->SetupFrame(title, content);
}

TSurfaceSize TDialog::WindowSizeForContent(const TSurfaceSize& content) const {
  return DialogFrame()->WindowSizeForContent(content);
}

void TDialog::SetupWindow(const TSurfaceSize& clientSize, bool maximized) {
  ShowCentered(clientSize, maximized, true);
  // Called explicitly after showing, so that subclasses lay out for the first size too.
  OnClientResized();
}

void TDialog::BindWindowMetrics(const TSurfaceSize& defaultSize,
                                TObservableBaseType<TPoint>* position,
                                TObservableBaseType<TPoint>* size,
                                TObservableBaseType<bool>* maximized) {
  // Kept for the way back: StoreWindowMetrics and OnDestroy write to these same observables. Each
  // of them may be null, and that value is then neither read nor stored.
  mPosition = position;
  mSize = size;
  mMaximized = maximized;
  // Runs before the position and the maximized state are read below, so a forgotten position leads
  // to a centred, unmaximized window.
  if (position && ForgetPositionOffWorkArea(*position) && maximized) *maximized = false;
  const TSurfaceSize minimum = MinimumClientSize();
  if (size) {
    const TPoint stored = size->Value();
    // The stored size is used whole or not at all. With a minimum of 300 x 200, a stored 500 x 150
    // fails on height and both values are replaced by the default. The tests against 0 still catch
    // empty sizes when the minimum itself is 0.
    if (stored == TPoint{-1, -1} || stored.mX < minimum.mWidth || stored.mY < minimum.mHeight ||
        stored.mX <= 0 || stored.mY <= 0) {
      *size = TPoint{defaultSize.mWidth, defaultSize.mHeight};
    }
  }
  const bool openMaximized = maximized && maximized->Value();
  // A position of -1, -1 means that none is stored, so the window is centred.
  if (!position || position->Value() == TPoint{-1, -1}) {
    SetupWindow(defaultSize, openMaximized);
    return;
  }
  const TSurfaceSize openSize =
      size ? TSurfaceSize{size->Value().mX, size->Value().mY} : defaultSize;
  const TPoint place = position->Value();
  ShowAt(TRect{place.mX, place.mY, openSize.mWidth, openSize.mHeight}, openMaximized, true);
  OnClientResized();
}

void TDialog::StoreWindowMetrics() {
  // Client coordinates are stored, in keeping with BindWindowMetrics, which checks the size
  // against the minimum client size.
  if (TObservableBaseType<TPoint>* position = mPosition.Get()) *position = ClientPosition();
  if (TObservableBaseType<TPoint>* size = mSize.Get()) {
    const TSurfaceSize client = ClientSize();
    *size = TPoint{client.mWidth, client.mHeight};
  }
}

void TDialog::OnDestroy() {
  TViewWindow::OnDestroy();
  // The native window is gone by now; its platform side still knows the
  // state and geometry it last had.
  const bool maximized = Impl() && Impl()->IsMaximized();
  const bool minimized = Impl() && Impl()->IsMinimized();
  if (TObservableBaseType<bool>* value = mMaximized.Get()) *value = maximized;
  // A maximized or minimized window does not have its normal geometry, so the position and size
  // stored earlier are left for the next opening. The maximized state is written in either case.
  if (!minimized && !maximized) StoreWindowMetrics();
}

// Modifiers are compared as a whole: Control+Escape passes, but Shift+Escape and
// Control+Shift+Escape do not.
bool IsPlainOrControlKey(const TKeyboardKey& key, int32_t code) {
  return key.KeyCode() == code &&
         (key.Modifiers() == kKeyModifierNone || key.Modifiers() == kKeyModifierControl);
}

// ---- parents

TWindow* DefaultDialogParent() {
  const TWindowApplicationHooks& hooks = WindowApplicationHooks();
  TWindow* main = hooks.mpMainWindow ? hooks.mpMainWindow() : nullptr;
  // A main window whose native window is gone is no parent to centre on.
  if (!main || !main->HasHandle()) return nullptr;
  // With modal dialogs already open, the innermost one becomes the parent, so a new dialog stacks
  // on top of it and not beside it.
  TWindow* modal = main->InnermostModalChild();
  return modal ? modal : main;
}

// Climbs from the view's window past transient ones, which may vanish while the dialog is open. A
// null view, a view without a frame or a hidden window falls back to the default parent.
TWindow* DialogParentOfView(const TView* view) {
  const TMainFrameView* frame = view ? MainFrameOf(view) : nullptr;
  TWindow* window = frame ? frame->Window() : nullptr;
  while (window && window->IsTransient()) window = window->ParentWindow();
  if (window && window->IsVisible()) return window;
  return DefaultDialogParent();
}

void CloseDialogWindow(TWindow& dialog) {
  if (dialog.HasHandle()) {
    // With a native window, destroying it starts the teardown. Without one, a dialog still
    // attached to a parent is told directly that its window is gone; with neither, nothing is left
    // to do.
    dialog.Destroy();
  } else if (dialog.ParentWindow()) {
    dialog.NativeWindowDestroyed();
  }
}

TPtr<THorizontalAligner> NewHorizontalAligner(int32_t margin) {
  TPtr<THorizontalAligner> aligner(new THorizontalAligner(kAlignerDistributed));
  // The same margin goes on all four sides.
  aligner->SetMargins(margin, margin, margin, margin);
  return aligner;
}

}  // namespace velmora
