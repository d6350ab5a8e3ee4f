#include "plugin_shell/plugin/PlexaPluginGui.h"

#include <algorithm>

#include "editors/plugin_views/PlexaDiskBrowserSplitterView.h"
#include "editors/plugin_views/PlexaDiskBrowserView.h"
#include "editors/plugin_views/PlexaEditorFrameView.h"
#include "editors/plugin_views/PlexaViewsHost.h"
#include "foundation/application/Clipboard.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Log.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/Window.h"
#include "gui/skins/Skin.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ViewWindow.h"
#include "model/song/PlexaSong.h"
#include "plugin_shell/framework/Application.h"
#include "plugin_shell/framework/FrameLoop.h"
#include "plugin_shell/plugin/PlexaKeyBindings.h"
#include "plugin_shell/plugin/PlexaKeyboardHandler.h"
#include "plugin_shell/plugin/PlexaKeyboardSeams.h"
#include "plugin_shell/plugin/PlexaPhraseEditorCommands.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"
#include "plugin_shell/plugin/PlexaPluginGuiResizeCornerView.h"
#include "plugin_shell/plugin/PlexaPrefs.h"
#include "plugin_shell/plugin/UpdateCheck.h"

namespace velmora {

namespace {

TObservableBaseType<bool>& EditorVisibility() { return PlexaViewsHost().EditorIsVisible(); }

}  // namespace

// The frame's parts below are members of its view, so they are not in an
// unnamed namespace.

// The editor frame as the plug-in's key commands reach it.
class TPlexaFrameCommands : public TPlexaEditorFrameCommands {
 public:
  TPlexaFrameCommands(TPlexaEditorFrameView& frame, TPlexaDiskBrowserView& browser)
      : mFrame(frame), mBrowser(browser) {}

  TVelmoraSong* Song() const override { return mFrame.Song(); }
  bool IsPhraseEditorShown() const override { return mFrame.IsPhraseEditorVisible(); }
  void ShowPhraseEditor() override { mFrame.ShowPhraseEditor(); }
  void HidePhraseEditor() override { mFrame.HidePhraseEditor(); }
  void ShowAndFocusKeyzones() override { mFrame.ShowAndFocusKeyzones(); }
  void ShowAndFocusWaveform() override { mFrame.ShowAndFocusWaveform(); }
  void ShowAndFocusModulation() override { mFrame.ShowAndFocusModulation(); }
  void ShowAndFocusEffects() override { mFrame.ShowAndFocusEffects(); }
  // The navigator comes with its view.
  void FocusSampleNavigator() override {}
  TObservableBaseType<bool>* DiskBrowserVisibility() override {
    TPlexaPrefs* prefs = TPlexaPrefs::Instance();
    return prefs ? &prefs->mDiskBrowserIsVisible : nullptr;
  }
  void FocusDiskBrowser() override { mBrowser.FocusBrowser(); }
  void CycleFocus(TWindow& window, bool forward) override {
    auto* viewWindow = dynamic_cast<TViewWindow*>(&window);
    TMainFrameView* frame = viewWindow ? viewWindow->MainFrameView() : nullptr;
    if (!frame) return;
    forward ? frame->FocusNextFocusRoot() : frame->FocusPreviousFocusRoot();
  }

 private:
  // The frame view owns them all.
  TPlexaEditorFrameView& mFrame;
  TPlexaDiskBrowserView& mBrowser;
};

// What the keyboard handler asks of the frame's window and views.
class TPlexaFrameKeyboardViews : public TPlexaKeyboardViews {
 public:
  explicit TPlexaFrameKeyboardViews(TMainFrameView& frame) : mFrame(frame) {}

  TKeyboardBindings* KeyBindings() override {
    TViewWindow* window = mFrame.Window();
    return window ? dynamic_cast<TKeyboardBindings*>(window->KeyBindings()) : nullptr;
  }
  TKeyBindingScope WindowScope() override { return mFrame.KeyBindingScope(); }
  bool IsEditorAreaHidden() override { return !EditorVisibility().Value(); }
  TKeyBindingScope FocusedViewScope() override {
    const TFocusRootView* focused = Focused();
    return focused ? focused->KeyBindingScope() : nullptr;
  }
  bool FocusedViewHandlesKey(const TKeyboardKey& key, bool released, bool repeat) override {
    const TPtr<TFocusRootView> focused(Focused());
    return focused && focused->HandleKeyboardEvent(key, released ? 1 : 0, repeat);
  }

 private:
  TFocusRootView* Focused() const {
    TFocusRootView* focused = mFrame.FocusedView();
    return focused != &mFrame ? focused : nullptr;
  }

  // The frame owns the views' answerer.
  TMainFrameView& mFrame;
};

// The window's main frame: in a column with a margin the main row of the
// editor frame and the disk browser divided by the splitter, a divider and
// the browser's tab bar; the resize corner on top, two outlines in the
// skin's frame colour round it. The compact window shows the editor frame
// alone.
class TPlexaPluginGui::TFrameView : public TMainFrameView {
 public:
  TFrameView(TPlexaPluginGui& gui, TVelmoraSong* song)
      : mGui(gui),
        mpRootColumn(new TDynamicColumnLayoutView()),
        mpMainRow(new TDynamicRowLayoutView()),
        mpEditorFrame(new TPlexaEditorFrameView(song)),
        mpBrowser(new TPlexaDiskBrowserView()),
        mpTabBarDivider(new TBackgroundView(kBackgroundShadedPanel)),
        mpResizeCorner(new TPlexaPluginGuiResizeCornerView(gui)),
        mCommands(*mpEditorFrame, *mpBrowser),
        mKeyboardViews(*this),
        mpKeyboardHandler(new TPlexaKeyboardHandler(mKeyboardViews)) {
    const auto stretch = [] { return TPtr<TLengthPolicy>(new TDynamicLength(0, -1)); };
    mpRootColumn->SetMargin(kFrameMargin);
    mpSplitter = new TPlexaDiskBrowserSplitterView(TPtr<TView>(mpEditorFrame.Get()),
                                                   TPtr<TView>(mpBrowser.Get()),
                                                   mpEditorFrame->MinimumEditorWidth() + 2);
    mpSplitter->SetLengths(stretch(), stretch());
    mpMainRow->AddChild(mpSplitter);
    mpTabBarDivider->SetLengths(TPtr<TLengthPolicy>(new TFixedLength(2)), stretch());
    mpMainRow->AddChild(mpTabBarDivider);
    mpTabBar = new TPlexaDiskBrowserTabBar(mpBrowser.Get());
    mTabBarSize = TSurfaceSize{mpTabBar->Width(), mpTabBar->Height()};
    mpMainRow->AddChild(mpTabBar);
    mpMainRow->SetLengths(stretch(), stretch());
    mpRootColumn->AddChild(mpMainRow);
    AddChild(mpRootColumn);
    AddChild(mpResizeCorner);
    UpdateTabBarVisibility();
    TLiveNoteInput::Current().SetWindowFocusGating(true);
    // Every pass of the timer dispatcher runs the idle work.
    StartMillisecondTimer(1);
  }

  TPlexaEditorFrameView& EditorFrame() const { return *mpEditorFrame; }
  // Runs `change` of the window's mode without the width clamps of the
  // navigator and the browser: on the way the frame still has the other
  // mode's size, and a clamp there would store squeezed widths for good.
  // A frame already at its new size clamps after; one still waiting for
  // its window does when that resizes it.
  template <typename TChange>
  void ChangeModeUnclamped(const TChange& change) {
    const bool navigatorWasSuspended = mpEditorFrame->IsNavigatorClampSuspended();
    const int32_t browserWasSuspended = mpSplitter->ClampSuspended();
    mpEditorFrame->SetNavigatorClampSuspended(true);
    mpSplitter->SetClampSuspended(1);
    {
      // A throwing host call leaves no clamp suspended.
      TScopeExit restore([&] {
        mpEditorFrame->SetNavigatorClampSuspended(navigatorWasSuspended);
        mpSplitter->SetClampSuspended(browserWasSuspended);
      });
      change();
    }
    if (browserWasSuspended == 0 && TSurfaceSize{Width(), Height()} == mGui.EditorSize()) {
      mpSplitter->OnResized();
    }
  }
  TPlexaDiskBrowserView& DiskBrowser() const { return *mpBrowser; }
  TPlexaDiskBrowserSplitterView& Splitter() const { return *mpSplitter; }
  TPlexaDiskBrowserTabBar& TabBar() const { return *mpTabBar; }
  // The tab bar belongs to the full editor.
  void UpdateTabBarVisibility() {
    const bool full = EditorVisibility().Value();
    mpTabBar->SetVisible(full);
    mpTabBarDivider->SetVisible(full);
    mpTabBar->SetLengths(TPtr<TLengthPolicy>(new TFixedLength(full ? mTabBarSize.mWidth : 0)),
                         TPtr<TLengthPolicy>(new TDynamicLength(full ? mTabBarSize.mHeight : 0, -1)));
    mpTabBarDivider->SetLengths(TPtr<TLengthPolicy>(new TFixedLength(full ? 2 : 0)),
                                TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
  }
  // The editor's roots, then the browser's lists while it shows.
  void TabOrder(TList<TFocusRootView*>& roots) override {
    roots = mpEditorFrame->FocusRootViews();
    for (TFocusRootView* list : mpBrowser->VisibleLists()) roots.Append(list);
  }
  // The shown editor takes the keys when nothing else holds them.
  TFocusRootView* DefaultFocusView() override { return DefaultFocusRoot(); }
  TFocusRootView* DefaultFocusRoot() override {
    TFocusRootView* editor = mpEditorFrame->ActiveEditorView();
    return editor && editor->IsShownInTree() ? editor : this;
  }
  TPlexaPluginGuiResizeCornerView& ResizeCorner() const { return *mpResizeCorner; }
  TPlexaPluginGui& Gui() const { return mGui; }
  TPlexaKeyboardHandler& KeyboardHandler() const { return *mpKeyboardHandler; }

  void Draw(TSurface& surface) override {
    const TSkin* skin = TSkin::Instance();
    if (!skin) return;
    const TColor frame = skin->BodyFrameColor();
    const TRect rect = AbsoluteRect();
    surface.DrawRect(rect, frame, 1.0f);
    surface.DrawRect(TRect{rect.mX + 1, rect.mY + 1, rect.mWidth - 2, rect.mHeight - 2}, frame, 1.0f);
  }

  void OnResized() override {
    mpRootColumn->SetSize(Width(), Height());
    mpResizeCorner->SetPosition(Width() - mpResizeCorner->Width(),
                                Height() - mpResizeCorner->Height());
  }

  void OnTimer() override {
    try {
      if (TApplication* application = TApplication::InitializedInstance()) application->OnIdle();
      mFrameRate.CountFrame();
    } catch (...) {
      // Never into the host's timer.
      if (TApplication* application = TApplication::Instance()) {
        application->HandleFatalException("GUI");
      }
    }
  }

  // Every key goes through the plug-in's dispatcher first; what it leaves
  // reaches the focused view as in any window.
  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override {
    const TPtr<TPlexaKeyboardHandler> keys(mpKeyboardHandler);
    return keys->HandleKeyEvent(key, released, repeat) ||
           TMainFrameView::OnKeyboardEvent(key, released, repeat);
  }

  // Another program's copy is read when the window comes back, ours handed
  // over when it goes; no note played from the keyboard outlives the focus.
  // Files and drives may have changed meanwhile: the browser runs a waiting
  // rescan and the tab bar lists the drives again.
  void OnWindowFocusLost() override {
    TClipboard::WriteSystemClipboard();
    mpKeyboardHandler->ReleaseAllPianoKeys();
    TLiveNoteInput::Current().SetWindowFocused(false);
  }
  void OnWindowFocusGained() override {
    TClipboard::ReadSystemClipboard();
    mpKeyboardHandler->ResetPhraseEditorKeyState();
    TLiveNoteInput::Current().SetWindowFocused(true);
    mpBrowser->Refresh();
    mpTabBar->RefreshDrives();
  }

  // Keys go to the bindings of the editor's focus class, the Global ones
  // among them.
  TKeyBindingScope KeyBindingScope() const override { return KeyBindingScopeOf<TPlexaPluginGui>(); }

 private:
  TPlexaPluginGui& mGui;
  TPtr<TDynamicColumnLayoutView> mpRootColumn;
  TPtr<TDynamicRowLayoutView> mpMainRow;
  TPtr<TPlexaEditorFrameView> mpEditorFrame;
  TPtr<TPlexaDiskBrowserView> mpBrowser;
  TPtr<TPlexaDiskBrowserSplitterView> mpSplitter;
  TPtr<TBackgroundView> mpTabBarDivider;
  TPtr<TPlexaDiskBrowserTabBar> mpTabBar;
  TSurfaceSize mTabBarSize;
  TPtr<TPlexaPluginGuiResizeCornerView> mpResizeCorner;
  TPlexaFrameCommands mCommands;
  TPlexaFrameKeyboardViews mKeyboardViews;
  TPtr<TPlexaKeyboardHandler> mpKeyboardHandler;
  // Every tick is a frame.
  TFrameRateMeter mFrameRate{1000};
  TPlexaPhraseEditorCommands mPhraseEditorCommands;
};

namespace {

// The plug-in's side of the frame views.
class TPlexaPluginViewsHost : public TPlexaViewsHost {
 public:
  bool IsApplicationInitialized() override {
    const TApplication* application = TApplication::Instance();
    return application && application->IsInitialized();
  }
  uint64_t NowMs() override { return FrameLoopNowMs(); }
  TObservableBaseType<bool>& EditorIsVisible() override {
    TPlexaPrefs* prefs = TPlexaPrefs::Instance();
    return prefs ? prefs->mEditorIsVisible : mEditorIsVisible;
  }
  TObservableBaseType<int>& SampleNavigatorWidth() override {
    TPlexaPrefs* prefs = TPlexaPrefs::Instance();
    return prefs ? prefs->mSampleNavigatorWidth : mSampleNavigatorWidth;
  }
  void SetEditorVisible(TView& view, bool visible) override {
    if (TPlexaPluginGui* gui = GuiOf(view)) {
      gui->SetEditorVisible(visible);
    } else {
      EditorIsVisible() = visible;
    }
  }
  void RefreshCompactWindowSize(TView& view) override {
    if (TPlexaPluginGui* gui = GuiOf(view)) gui->ApplyEditorVisibility();
  }
  TKeyBindingHandler TabKeyBinding(int32_t tab) override { return PlexaTabKeyBinding(tab); }
  TKeyBindingHandler ToggleDiskBrowserKeyBinding() override {
    return PlexaToggleDiskBrowserKeyBinding();
  }
  TObservableBaseType<bool>& DiskBrowserIsVisible() override {
    TPlexaPrefs* prefs = TPlexaPrefs::Instance();
    return prefs ? prefs->mDiskBrowserIsVisible : TPlexaViewsHost::DiskBrowserIsVisible();
  }
  TObservableBaseType<int>& DiskBrowserWidth() override {
    TPlexaPrefs* prefs = TPlexaPrefs::Instance();
    return prefs ? prefs->mDiskBrowserWidth : TPlexaViewsHost::DiskBrowserWidth();
  }
  TPlexaDiskBrowserPrefs DiskBrowserPrefs() override {
    TPlexaPrefs* prefs = TPlexaPrefs::Instance();
    if (!prefs) return TPlexaViewsHost::DiskBrowserPrefs();
    TPlexaDiskBrowserPrefs lists;
    lists.mpDirectoryPresets = prefs->mpDirectoryPresets.Get();
    lists.mpLastBrowsedDirectories = prefs->mpLastBrowsedDirectories.Get();
    lists.mpShowAllOptions = &prefs->mFileListShowAllOptions;
    lists.mpShowSearchFieldOptions = &prefs->mFileListShowSearchFieldOptions;
    lists.mpSearchFieldStrings = &prefs->mFileListSearchFieldStrings;
    lists.mpSortOptions = &prefs->mFileListSortOptions;
    lists.mpShowSize = &prefs->mFileListShowSize;
    lists.mpShowModificationDate = &prefs->mFileListShowModificationDate;
    return lists;
  }
  TDirectory DefaultDirectoryPreset(int32_t category) override {
    return TPlexaPrefs::DefaultDirectoryPreset(TDiskBrowserKind(category));
  }
  TDirectory DefaultLastBrowsedDirectory(int32_t category) override {
    return TPlexaPrefs::DefaultLastBrowsedDirectory(TDiskBrowserKind(category));
  }
  TObservableBaseType<bool>& AutomaticallyCheckForUpdates() override {
    TPlexaPrefs* prefs = TPlexaPrefs::Instance();
    return prefs ? prefs->mAutomaticallyCheckForUpdates : TPlexaViewsHost::AutomaticallyCheckForUpdates();
  }
  void CheckForUpdatesNow() override { RunUpdateCheck(1); }
  void ShowPreferences() override {
    if (TApplication* application = TApplication::Instance()) application->ShowPreferences();
  }

 private:
  static TPlexaPluginGui* GuiOf(TView& view);

  // Before the instance's preferences exist.
  TObservableBaseType<bool> mEditorIsVisible{true};
  TObservableBaseType<int> mSampleNavigatorWidth{200};
};

TPlexaPluginGui* TPlexaPluginViewsHost::GuiOf(TView& view) {
  auto* frame = dynamic_cast<TPlexaPluginGui::TFrameView*>(view.MainFrame());
  return frame ? &frame->Gui() : nullptr;
}

}  // namespace

void InstallPlexaViewsHost(bool install) {
  static TPlexaPluginViewsHost sHost;
  SetPlexaViewsHost(install ? &sHost : nullptr);
}

TPlexaPluginGui::TPlexaPluginGui(TAudioPluginShell::TDocument* document) : TGui(document) {}

TPlexaPluginGui::~TPlexaPluginGui() {
  if (mpFrameView) EditorVisibility().RemoveObserver(this, &TPlexaPluginGui::OnEditorVisibilityChanged);
}

TMainFrameView& TPlexaPluginGui::MainFrame() {
  if (!mpFrameView) {
    auto* document = static_cast<TPlexaPluginDocument*>(Document());
    mpFrameView = new TFrameView(*this, document->Song());
    EditorVisibility().AddObserver(this, &TPlexaPluginGui::OnEditorVisibilityChanged);
    const bool visible = EditorVisibility().Value();
    mpFrameView->ResizeCorner().SetVisible(visible);
    mWantsKeyboardInput = visible;
    mpFrameView->SetSizeFromSize(EditorSize());
  }
  return *mpFrameView;
}

TPlexaEditorFrameView& TPlexaPluginGui::EditorFrame() {
  MainFrame();
  return mpFrameView->EditorFrame();
}

TPlexaDiskBrowserView& TPlexaPluginGui::DiskBrowser() {
  MainFrame();
  return mpFrameView->DiskBrowser();
}

TPlexaDiskBrowserTabBar& TPlexaPluginGui::DiskBrowserTabBar() {
  MainFrame();
  return mpFrameView->TabBar();
}

TPlexaKeyboardHandler& TPlexaPluginGui::KeyboardHandler() {
  MainFrame();
  return mpFrameView->KeyboardHandler();
}

TPlexaPluginGuiResizeCornerView& TPlexaPluginGui::ResizeCorner() {
  MainFrame();
  return mpFrameView->ResizeCorner();
}

TSurfaceSize TPlexaPluginGui::FullEditorSize() const {
  TSurfaceSize size{kEditorWidth, kEditorHeight};
  if (const TGraphPortPrefs* prefs = TGraphPortPrefs::Instance()) {
    const TPoint stored = prefs->mWindowedModeSize.Value();
    if (stored.mX > 0 && stored.mY > 0) size = TSurfaceSize{stored.mX, stored.mY};
  }
  size.mWidth = std::max(size.mWidth, kMinEditorWidth);
  size.mHeight = std::max(size.mHeight, kMinEditorHeight);
  if (const auto workArea = ScreenGeometry().mpDesktopWorkArea) {
    const TRect area = workArea();
    if (area.mWidth >= kMinEditorWidth) size.mWidth = std::min(size.mWidth, area.mWidth);
    if (area.mHeight >= kMinEditorHeight) size.mHeight = std::min(size.mHeight, area.mHeight);
  }
  return size;
}

TSurfaceSize TPlexaPluginGui::CompactEditorSize() {
  TPlexaEditorFrameView& frame = EditorFrame();
  return TSurfaceSize{frame.CompactWidth() + 2 * kFrameMargin,
                      frame.CompactHeight() + 2 * kFrameMargin};
}

TSurfaceSize TPlexaPluginGui::EditorSize() {
  return EditorVisibility().Value() ? FullEditorSize() : CompactEditorSize();
}

void TPlexaPluginGui::OnEditorVisibilityChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !mpFrameView) return;
  const bool visible = EditorVisibility().Value();
  mpFrameView->ResizeCorner().SetVisible(visible);
  mpFrameView->UpdateTabBarVisibility();
  mWantsKeyboardInput = visible;
}

void TPlexaPluginGui::SetEditorWindow(TWindow* window) {
  TApplication* application = TApplication::InitializedInstance();
  if (!window) {
    // The full editor's size is remembered for the next time.
    if (mpWindow && mpFrameView && EditorVisibility().Value()) {
      if (TGraphPortPrefs* prefs = TGraphPortPrefs::Instance()) {
        prefs->mWindowedModeSize = TPoint{mpFrameView->Width(), mpFrameView->Height()};
      }
    }
    // The frame outlives the window; the next one takes it.
    if (mpWindow && mpFrameView) mpWindow->SetMainFrameView(TPtr<TMainFrameView>());
    mpWindow = nullptr;
    if (application) application->ReleaseMainWindow();
    return;
  }
  mpWindow = dynamic_cast<TViewWindow*>(window);
  if (!mpWindow) return;
  TMainFrameView& frame = MainFrame();
  if (Shell() && !CanResizeEditor()) {
    TLog::Log("Plexa", "Host does not support UI resizing. Force full editor to be always shown.");
    mpFrameView->ChangeModeUnclamped([] { EditorVisibility() = true; });
    mpFrameView->EditorFrame().DisableEditorToggle();
  }
  const TSurfaceSize size = EditorSize();
  frame.SetSizeFromSize(size);
  mpWindow->SetMainFrameView(TPtr<TMainFrameView>(&frame));
  // The song keeps the undo steps of the window's gestures.
  mpWindow->SetDocumentRoot(static_cast<TPlexaPluginDocument*>(Document())->Song());
  mpWindow->SetMinimumClientSize(EditorVisibility().Value()
                                     ? TSurfaceSize{kMinEditorWidth, kMinEditorHeight}
                                     : size);
  // The open editor is the instance's main window: its key bindings are
  // built and loaded with it, and saved when it closes.
  if (application) application->SetMainWindow(window);
}

void TPlexaPluginGui::SetEditorVisible(bool visible) {
  TObservableBaseType<bool>& editor = EditorVisibility();
  if (visible == editor.Value()) return;
  MainFrame();
  if (editor.Value() && mpWindow) {
    if (TGraphPortPrefs* prefs = TGraphPortPrefs::Instance()) {
      const TSurfaceSize client = mpWindow->ClientSize();
      prefs->mWindowedModeSize = TPoint{client.mWidth, client.mHeight};
    }
  }
  // A root hidden on the way gives its keys away; one shown after the
  // switch (or its undoing) gets them back. The frame itself holds them
  // only for want of a shown editor.
  const TPtr<TFocusRootView> focused(mpFrameView->FocusedView());
  mpFrameView->ChangeModeUnclamped([&] {
    editor = visible;
    if (!ApplyEditorVisibility()) editor = !visible;
  });
  const bool keep = focused && focused.Get() != mpFrameView.Get() && focused->IsShownInTree();
  GrabKeyboardFocus(keep ? focused.Get() : mpFrameView->DefaultFocusRoot());
}

bool TPlexaPluginGui::ApplyEditorVisibility() {
  MainFrame();
  const bool full = EditorVisibility().Value();
  const TSurfaceSize size = full ? FullEditorSize() : CompactEditorSize();
  if (!mpWindow) {
    mpFrameView->SetSizeFromSize(size);
    return true;
  }
  const bool hadFocus = mpWindow->HasSystemFocus();
  const TSurfaceSize oldClient = mpWindow->ClientSize();
  const TSurfaceSize oldMinimum = mpWindow->MinimumClientSize();
  mpWindow->SetMinimumClientSize(full ? TSurfaceSize{kMinEditorWidth, kMinEditorHeight} : size);
  mpWindow->SetClientSize(size);
  if (!Shell() || !ResizeEditor(size.mWidth, size.mHeight)) {
    // Either way back: the state goes back too, and a compact window under
    // a full editor would cut it off.
    mpWindow->SetMinimumClientSize(oldMinimum);
    mpWindow->SetClientSize(oldClient);
    return false;
  }
  if (hadFocus && WantsKeyboardInput()) mpWindow->Show(false, true);
  return true;
}

}  // namespace velmora
