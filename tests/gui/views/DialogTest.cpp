/*
 * Opens dialogs on a fake platform and checks their frame, keys, stored geometry and choice of
 * parent. A dialog goes through two steps: SetupFrame turns a title and a content size into a
 * window size, and SetupWindow opens the window at that size. Keys go in as platform events sent
 * to the window, and counters in the dialog, in a focused view and in a key binding show who took
 * them. The fake window's fields are read to see what the dialog asked for, and written to imitate
 * what a user or the system does to a window. The frame switch, the widget makers and the key
 * bindings creator are shared state, so tests set them before making the dialogs that depend on
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/ToolkitWidgets.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DialogTest::CharKey;
using DialogTest::NamedKey;
using DialogTest::TDialogRig;
using VelmoraTest::Text;
using WindowTest::TTestWindowImpl;

// The cast is unchecked: it holds only for a window whose Impl is the test platform's, and the
// window must still have one.
TTestWindowImpl& PlatformOf(const TWindow& window) {
  return *static_cast<TTestWindowImpl*>(window.Impl());
}

// Plain views in place of the widgets' caption bar and resize border, so
// that the frame's layout shows.
TPtr<TView> MakeTestCaption(TWindow*, int32_t) { return TPtr<TView>(new TView()); }
TPtr<TView> MakeTestBorder(TWindow*) { return TPtr<TView>(new TView()); }

// A dialog that counts its OK and Cancel calls.
class TCountingDialog : public TDialog {
 public:
  // OK gets no character key (0) and Cancel gets 'c'. Both handlers only count, so a dialog stays
  // open after a cancel and can take further keys in the same test.
  explicit TCountingDialog(TWindow* parent = nullptr, int32_t buttons = 1, bool caption = true)
      : TDialog(parent, kModalDialogKind, buttons, caption) {
    SetButtonHandlers([this] { ++mOks; }, 0, [this] { ++mCancels; }, u'c');
  }
  int mOks = 0;
  int mCancels = 0;
};

// A focus root that takes every key.
class TKeyTaker : public TFocusRootView {
 public:
  // Presses, repeats and releases all count and are all reported as handled, so one Type call adds
  // 2 and nothing is left for the dialog behind.
  bool OnKeyboardEvent(const TKeyboardKey&, int32_t, bool) override {
    ++mKeys;
    return true;
  }
  int mKeys = 0;
};

class DialogTest : public testing::Test {
 protected:
  // The makers have to be in place before a dialog builds its frame. The destructor puts empty
  // ones back so that later tests don't get these plain views.
  DialogTest() {
    TToolkitWidgetMakers makers;
    makers.mpWindowCaption = &MakeTestCaption;
    makers.mpWindowResizeBorder = &MakeTestBorder;
    SetToolkitWidgetMakers(makers);
  }
  ~DialogTest() override { SetToolkitWidgetMakers(TToolkitWidgetMakers()); }

  // The fixture keeps a reference as well, so a dialog made inside a loop lives on after its turn,
  // until the fixture goes.
  TPtr<TCountingDialog> Dialog(int32_t buttons = 1, bool caption = true) {
    TPtr<TCountingDialog> dialog(new TCountingDialog(nullptr, buttons, caption));
    mDialogs.push_back(dialog);
    return dialog;
  }
  // With the own frame and a short title, content of 200 x 100 opens a window of 202 x 124: a
  // border of 1 on each side and a caption of 22.
  TPtr<TCountingDialog> OpenDialog(const TSurfaceSize& content) {
    TPtr<TCountingDialog> dialog = Dialog();
    dialog->SetupWindow(dialog->SetupFrame(Text("Dialog"), content), false);
    return dialog;
  }

  // Declared before the dialogs, so it is destroyed after them: the last references to the dialogs
  // are dropped while the rig still exists.
  TDialogRig mRig;
  std::vector<TPtr<TCountingDialog>> mDialogs;
};

TEST_F(DialogTest, WindowSizeAndContentFollowTheFrame) {
  struct TCase {
    const char* mName;
    bool mSystemFrame;
    bool mCaption;
    bool mResizable;
    TSurfaceSize mWindow;
    TRect mContent;
    // Left empty where no caption bar may show; the check below goes by its width.
    TRect mCaptionBar;
  };
  // The own frame adds a border of 1, or 3 when resizable, on each side, and 22 for a caption. The
  // thick case gives 200 + 2 * 3 = 206 by 100 + 22 + 2 * 3 = 128, with the content at (3, 3 + 22).
  // The system frame adds nothing to the client area, even for a resizable dialog.
  const TCase cases[] = {
      {"system frame", true, true, true, {200, 100}, {0, 0, 200, 100}, {}},
      {"own, caption", false, true, false, {202, 124}, {1, 23, 200, 100}, {1, 1, 200, 22}},
      {"own, caption, thick", false, true, true, {206, 128}, {3, 25, 200, 100}, {3, 3, 200, 22}},
      {"own, bare", false, false, false, {202, 102}, {1, 1, 200, 100}, {}},
      {"own, bare, thick", false, false, true, {206, 106}, {3, 3, 200, 100}, {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    if (test.mSystemFrame) {
      TWindow::EnableSystemDialogFrames();
    } else {
      TWindow::DisableSystemDialogFrames();
    }
    TPtr<TCountingDialog> dialog = Dialog(1, test.mCaption);
    dialog->SetResizable(test.mResizable);
    // The empty title keeps the title's width out of the result, so only border and caption add to
    // the content.
    const TSurfaceSize window = dialog->SetupFrame(TString(), TSurfaceSize{200, 100});
    EXPECT_EQ(window, test.mWindow);
    // The pure calculation must agree with what SetupFrame returned, or a content resized later
    // would get another window size than at opening.
    EXPECT_EQ(dialog->WindowSizeForContent(TSurfaceSize{200, 100}), test.mWindow);
    EXPECT_EQ(dialog->HasSystemFrame(), test.mSystemFrame);
    dialog->SetupWindow(window, false);
    EXPECT_EQ(dialog->ClientSize(), test.mWindow);
    EXPECT_EQ(dialog->ContentView()->AbsoluteRect(), test.mContent);
    TView* caption = dialog->DialogFrame()->CaptionBar();
    // There may be no caption view at all, which counts as hidden. The border is expected in each
    // case, hidden when not in use.
    const bool captionShown = caption && caption->IsVisible();
    EXPECT_EQ(captionShown, test.mCaptionBar.mWidth > 0);
    if (captionShown) {
      EXPECT_EQ(caption->AbsoluteRect(), test.mCaptionBar);
    }
    TView* border = dialog->DialogFrame()->ResizeBorder();
    EXPECT_EQ(border->IsVisible(), !test.mSystemFrame && test.mResizable);
  }
}

TEST_F(DialogTest, TitlesWidenTheWindowAndTheCloseButtonFollowsTheCaption) {
  const TString title = Text("A rather long title for a very small dialog");
  // Measured in the bold role, the one the expected widths are built on. The assertion makes sure
  // that the title decides the width: even at 101, 101 + 60 is far above the content's 50.
  const int32_t bold = TextWidthInRole(title, TFontRole::kBold);
  ASSERT_GT(bold, 100);

  // In the plug-in outside full screen: the system frame, title + 80.
  TWindow::EnableSystemDialogFrames();
  // Zero buttons also means that closing is disabled; the dialogs with 1 below can be closed.
  TPtr<TCountingDialog> plugin = Dialog(0);
  EXPECT_EQ(plugin->SetupFrame(title, TSurfaceSize{50, 40}), (TSurfaceSize{bold + 80, 40}));
  EXPECT_EQ(plugin->SubTitle(), title);
  EXPECT_TRUE(PlatformOf(*plugin).mSystemFrame);
  EXPECT_FALSE(plugin->IsCloseEnabled());
  EXPECT_FALSE(plugin->DialogFrame()->CaptionBar()->IsVisible());

  // Full screen in the plug-in: the own frame.
  LogFullscreenState(true, TRect{0, 0, 1000, 700});
  TPtr<TCountingDialog> fullscreen = Dialog(1);
  fullscreen->SetupFrame(title, TSurfaceSize{50, 40});
  // Reset before the checks on purpose: the frame was chosen during the setup and must not change
  // back when full screen ends.
  LogFullscreenState(false, TRect{});
  EXPECT_FALSE(PlatformOf(*fullscreen).mSystemFrame);
  EXPECT_TRUE(fullscreen->DialogFrame()->CaptionBar()->IsVisible());

  // The own frame's caption bar: title + 60.
  TWindow::DisableSystemDialogFrames();
  TPtr<TCountingDialog> own = Dialog(1);
  // The height is the content's 40 plus 22 for the caption and 2 for the border. A long title
  // widens the window but never adds to its height.
  EXPECT_EQ(own->SetupFrame(title, TSurfaceSize{50, 40}), (TSurfaceSize{bold + 60, 64}));
  EXPECT_FALSE(PlatformOf(*own).mSystemFrame);
  EXPECT_TRUE(own->IsCloseEnabled());
}

TEST_F(DialogTest, AResizedContentResizesTheWindow) {
  TPtr<TCountingDialog> dialog = OpenDialog(TSurfaceSize{200, 100});
  // The size goes from the content outwards here: 300 + 2 by 150 + 22 + 2 makes 302 x 174.
  dialog->ContentView()->SetSize(300, 150);
  EXPECT_EQ(dialog->ClientSize(), (TSurfaceSize{302, 174}));
  EXPECT_EQ(dialog->ContentView()->AbsoluteRect(), (TRect{1, 23, 300, 150}));

  // Made resizable, the border grows to 3 at the next poll of its links.
  dialog->SetResizable(true);
  mRig.Draw(dialog.Get());
  // The window keeps its 302 x 174, so the thicker border is taken from the content: 302 - 6 = 296
  // and 174 - 22 - 6 = 146.
  EXPECT_EQ(dialog->ContentView()->AbsoluteRect(), (TRect{3, 25, 296, 146}));
  EXPECT_TRUE(dialog->DialogFrame()->ResizeBorder()->IsVisible());
}

TEST_F(DialogTest, KeysTheViewsLeaveReachOkAndCancel) {
  struct TStroke {
    TKeyboardKey mKey;
    int32_t mReleased = 0;
    bool mRepeat = false;
  };
  struct TCase {
    const char* mName;
    std::vector<TStroke> mStrokes;
    int mOks;
    int mCancels;
  };
  const TKeyboardKey escape = NamedKey(kKeyCodeEscape);
  // Repeats of a held key don't fire again, and neither do releases. Control makes no difference
  // to Escape and Return, while Shift+Escape does nothing. The character key matches in either
  // case, so 'C' cancels as 'c' does.
  const std::vector<TCase> cases = {
      {"held Escape cancels once",
       {{escape}, {escape, 0, true}, {escape, 0, true}, {escape, 1}},
       0,
       1},
      {"Control+Escape", {{NamedKey(kKeyCodeEscape, kKeyModifierControl)}}, 0, 1},
      {"c", {{CharKey(u'c')}, {CharKey(u'c'), 1}}, 0, 1},
      {"C", {{CharKey(u'C')}}, 0, 1},
      {"Return", {{NamedKey(kKeyCodeReturn)}, {NamedKey(kKeyCodeReturn), 1}}, 1, 0},
      {"Space", {{NamedKey(kKeyCodeSpace)}}, 1, 0},
      {"Control+Return", {{NamedKey(kKeyCodeReturn, kKeyModifierControl)}}, 1, 0},
      {"Shift+Escape", {{NamedKey(kKeyCodeEscape, kKeyModifierShift)}}, 0, 0},
      {"x", {{CharKey(u'x')}}, 0, 0},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // A new dialog for each case starts with both counters at 0 and with no key held from the case
    // before.
    TPtr<TCountingDialog> dialog = OpenDialog(TSurfaceSize{100, 50});
    for (const TStroke& stroke : test.mStrokes) {
      TDialogRig::Stroke(dialog.Get(), stroke.mKey, stroke.mReleased, stroke.mRepeat);
    }
    EXPECT_EQ(dialog->mOks, test.mOks);
    EXPECT_EQ(dialog->mCancels, test.mCancels);
  }
}

TEST_F(DialogTest, TheFocusedViewAndTheKeyHandlerComeFirst) {
  TPtr<TCountingDialog> dialog = OpenDialog(TSurfaceSize{100, 50});
  const TPtr<TKeyTaker> taker(new TKeyTaker());
  taker->SetSize(20, 20);
  // A second counted pointer made from the same raw one: the view tree and the test share the
  // taker, which stays readable after the keys are sent.
  dialog->ContentView()->AddChild(TPtr<TView>(taker.Get()));
  GrabKeyboardFocus(taker.Get());
  TDialogRig::Type(dialog.Get(), NamedKey(kKeyCodeEscape));
  // Press and release both end at the focused view, so the dialog sees neither.
  EXPECT_EQ(taker->mKeys, 2);
  EXPECT_EQ(dialog->mCancels, 0);

  // Without a key handler Escape still cancels, and the Cancel key no more.
  ReleaseKeyboardFocus(taker.Get());
  // The character keys depend on the key handler, but Escape doesn't: it cancels even with none
  // set.
  dialog->SetKeyHandler(nullptr);
  TDialogRig::Type(dialog.Get(), CharKey(u'c'));
  EXPECT_EQ(dialog->mCancels, 0);
  TDialogRig::Type(dialog.Get(), NamedKey(kKeyCodeEscape));
  EXPECT_EQ(dialog->mCancels, 1);

  // An OK key of the dialog's own.
  dialog->SetKeyHandler(&TDialog::DefaultKeyHandler);
  // The new handlers replace both old ones. Cancel now has no character key and an empty action,
  // so mCancels stays at the 1 that Escape left.
  dialog->SetButtonHandlers([&] { ++dialog->mOks; }, u'o', [] {}, 0);
  TDialogRig::Type(dialog.Get(), CharKey(u'O'));
  TDialogRig::Type(dialog.Get(), CharKey(u'c'));
  EXPECT_EQ(dialog->mOks, 1);
  EXPECT_EQ(dialog->mCancels, 1);
}

// A global because the binding takes a plain function, which can't capture a counter. It is set
// back to 0 before the keys are sent.
int gSwitchKeys = 0;
void CountSwitchKey(bool released, bool) {
  if (!released) ++gSwitchKeys;
}

TEST_F(DialogTest, TheApplicationSwitchKeyGoesToTheMainWindowsBindingsFirst) {
  TViewWindow& main = *mRig.mpMain;
  main.SetMainFrameView(TPtr<TMainFrameView>(new TMainFrameView()));
  // The creator is needed only while the main window makes its bindings. It is removed before the
  // dialog opens, so the dialog can't get bindings from it, and the main window keeps those it
  // has.
  SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
  main.ResetKeyBindings();
  SetWindowKeyBindingsCreator(nullptr);
  auto* bindings = dynamic_cast<TKeyboardBindings*>(main.KeyBindings());
  ASSERT_NE(bindings, nullptr);
  bindings->AddCategory(Text("Global"), KeyBindingScopeOf<TMainFrameView>());
  // Bound to Escape, it wins over the dialog's Cancel and its focused view.
  bindings->AddBindingVA(Text("Global"), Text("Application"), Text("Switch to other Application"),
                         &CountSwitchKey, NamedKey(kKeyCodeEscape), false);
  gSwitchKeys = 0;

  TPtr<TCountingDialog> dialog = OpenDialog(TSurfaceSize{100, 50});
  const TPtr<TKeyTaker> taker(new TKeyTaker());
  taker->SetSize(20, 20);
  dialog->ContentView()->AddChild(TPtr<TView>(taker.Get()));
  GrabKeyboardFocus(taker.Get());
  // One press without a release: the binding counts it, and neither the focused taker nor Cancel
  // sees it.
  TDialogRig::Stroke(dialog.Get(), NamedKey(kKeyCodeEscape));
  EXPECT_EQ(gSwitchKeys, 1);
  EXPECT_EQ(taker->mKeys, 0);
  EXPECT_EQ(dialog->mCancels, 0);
  // Return is not bound, so it passes the main window's bindings and reaches the focused view as
  // usual.
  TDialogRig::Stroke(dialog.Get(), NamedKey(kKeyCodeReturn));
  EXPECT_EQ(taker->mKeys, 1);
}

TEST_F(DialogTest, TheDefaultCancelClosesAModalRun) {
  // A plain TDialog, since the counting one replaces the default Cancel action that is under test.
  TPtr<TDialog> dialog(new TDialog(nullptr, kModalDialogKind, 1, true));
  dialog->SetupWindow(dialog->SetupFrame(Text("Run"), TSurfaceSize{100, 50}), false);
  bool shownWhenAsked = false;
  // Has to be set before the run starts. It is handed the running window, sends the default Cancel
  // key and notes at once whether the window still shows.
  WindowTest::RunNextModalLoop([&](TWindow& window) {
    TDialogRig::Stroke(&window, CharKey(u'c'));
    shownWhenAsked = window.IsVisible();
  });
  dialog->RunModalKeepingUndoState();
  EXPECT_FALSE(shownWhenAsked);
  // Cancelling hides the window but keeps its handle, so whoever ran the dialog can still use it
  // and has to destroy it.
  EXPECT_TRUE(dialog->HasHandle());
  dialog->Destroy();
}

// ---- window metrics

class DialogMetricsTest : public DialogTest {
 protected:
  // Binds the values of a dialog whose least client size is 100 x 80.
  TPtr<TCountingDialog> Bound(const TSurfaceSize& defaultSize) {
    TPtr<TCountingDialog> dialog = Dialog();
    // The least size must be known before the binding, which compares the stored size with it and
    // rejects a smaller one.
    dialog->SetMinimumClientSize(TSurfaceSize{100, 80});
    dialog->BindWindowMetrics(defaultSize, &mPosition, &mSize, &mMaximized);
    return dialog;
  }

  // (-1, -1) stands for nothing stored, both for the position and for the size, whose point holds
  // width and height.
  TObservableBaseType<TPoint> mPosition{TPoint{-1, -1}};
  TObservableBaseType<TPoint> mSize{TPoint{-1, -1}};
  TObservableBaseType<bool> mMaximized{false};
};

TEST_F(DialogMetricsTest, APlaceOffEveryMonitorOpensCentredAtTheDefaultSize) {
  mPosition = TPoint{1500, 900};
  mSize = TPoint{400, 300};
  mMaximized = true;
  TPtr<TCountingDialog> dialog = Bound(TSurfaceSize{250, 200});
  // The monitor covers 1000 x 700 from the origin, so (1500, 900) lies outside. The place and the
  // maximised flag are dropped, while the stored size stays at 400 x 300 although the window opens
  // at the default.
  EXPECT_EQ(mPosition.Value(), (TPoint{-1, -1}));
  EXPECT_FALSE(mMaximized.Value());
  EXPECT_EQ(PlatformOf(*dialog).mCentredOn, "parent");
  EXPECT_EQ(dialog->ClientSize(), (TSurfaceSize{250, 200}));
  EXPECT_EQ(mSize.Value(), (TPoint{400, 300}));
}

TEST_F(DialogMetricsTest, AStoredPlaceOnAMonitorReopensThere) {
  mPosition = TPoint{120, 90};
  mSize = TPoint{400, 300};
  TPtr<TCountingDialog> dialog = Bound(TSurfaceSize{250, 200});
  EXPECT_EQ(PlatformOf(*dialog).mCentredOn, "");
  EXPECT_EQ(dialog->ClientPosition(), (TPoint{120, 90}));
  EXPECT_EQ(dialog->ClientSize(), (TSurfaceSize{400, 300}));
  // The main frame view has to follow the restored client size too, not just the window.
  EXPECT_EQ(dialog->MainFrameView()->Size(), (TSurfaceSize{400, 300}));
}

TEST_F(DialogMetricsTest, BadStoredValuesKeepTheDefaults) {
  // Text that is no point leaves the values as they were.
  mPosition.FromString(Text("120"));
  mSize.FromString(Text("400,300,2"));
  EXPECT_EQ(mPosition.Value(), (TPoint{-1, -1}));
  TPtr<TCountingDialog> dialog = Bound(TSurfaceSize{250, 200});
  EXPECT_EQ(PlatformOf(*dialog).mCentredOn, "parent");
  // With no size stored, the default is written into the value.
  EXPECT_EQ(mSize.Value(), (TPoint{250, 200}));

  // A size below the window's least one.
  mPosition = TPoint{10, 10};
  // Only the width is too small (90 against 100), yet the whole size is replaced by the default,
  // not just the width.
  mSize = TPoint{90, 300};
  TPtr<TCountingDialog> small = Bound(TSurfaceSize{250, 200});
  EXPECT_EQ(mSize.Value(), (TPoint{250, 200}));
  EXPECT_EQ(small->ClientSize(), (TSurfaceSize{250, 200}));
}

TEST_F(DialogMetricsTest, MetricsAreStoredOnDestroyAndBeforeMinimiseAndMaximise) {
  mPosition = TPoint{100, 100};
  mSize = TPoint{300, 200};
  TPtr<TCountingDialog> dialog = Bound(TSurfaceSize{250, 200});
  TTestWindowImpl& platform = PlatformOf(*dialog);
  // Written straight into the fake window, as if the user had moved and resized it; the dialog
  // isn't told and reads it when destroyed.
  platform.mPosition = TPoint{150, 160};
  platform.mClientSize = TSurfaceSize{320, 210};
  dialog->Destroy();
  EXPECT_EQ(mPosition.Value(), (TPoint{150, 160}));
  EXPECT_EQ(mSize.Value(), (TPoint{320, 210}));
  EXPECT_FALSE(mMaximized.Value());

  // The platform tells before the state changes; the normal geometry stays.
  for (const bool maximize : {true, false}) {
    SCOPED_TRACE(maximize ? "maximise" : "minimise");
    // Reopens with what the dialog before it stored. The second turn starts with the maximised
    // flag true from the first and must end with false.
    TPtr<TCountingDialog> again = Bound(TSurfaceSize{250, 200});
    TTestWindowImpl& impl = PlatformOf(*again);
    impl.mPosition = TPoint{200, 210};
    if (maximize) {
      again->OnMaximize();
      impl.mMaximized = true;
    } else {
      again->OnMinimize();
      impl.mMinimized = true;
    }
    EXPECT_EQ(mPosition.Value(), (TPoint{200, 210}));
    // The geometry of the changed state, which Destroy must not store: position and size stay as
    // they were when the platform told of the change.
    impl.mPosition = TPoint{0, 0};
    impl.mClientSize = TSurfaceSize{1000, 700};
    again->Destroy();
    EXPECT_EQ(mPosition.Value(), (TPoint{200, 210}));
    EXPECT_EQ(mSize.Value(), (TPoint{320, 210}));
    EXPECT_EQ(mMaximized.Value(), maximize);
  }
}

// ---- parents

TEST_F(DialogTest, DialogParentOfViewSkipsTransientWindows) {
  TViewWindow& main = *mRig.mpMain;
  TPtr<TViewWindow> transient(new TViewWindow(&main, kFrameWindowKind));
  transient->SetTransient(true);
  transient->SetMainFrameView(TPtr<TMainFrameView>(new TMainFrameView()));
  const TPtr<TView> view(new TView());
  transient->MainFrameView()->AddChild(view);
  EXPECT_EQ(DialogParentOfView(view.Get()), &main);

  // A visible dialog shows its own views; a hidden one sends them to the
  // default parent, as a view in no window does.
  TPtr<TCountingDialog> dialog = OpenDialog(TSurfaceSize{100, 50});
  const TPtr<TView> inDialog(new TView());
  dialog->ContentView()->AddChild(inDialog);
  EXPECT_EQ(DialogParentOfView(inDialog.Get()), dialog.Get());
  EXPECT_EQ(DefaultDialogParent(), dialog.Get());  // the modal one in front
  // Clearing the fake window's flags doesn't change the answer for a view inside it. Only after
  // Destroy does the view get the main window.
  PlatformOf(*dialog).mShown = false;
  PlatformOf(*dialog).mModal = false;
  EXPECT_EQ(DialogParentOfView(inDialog.Get()), dialog.Get());  // kind 2, still the innermost
  dialog->Destroy();
  EXPECT_EQ(DialogParentOfView(inDialog.Get()), &main);
  const TPtr<TView> loose(new TView());
  EXPECT_EQ(DialogParentOfView(loose.Get()), &main);
  EXPECT_EQ(DialogParentOfView(nullptr), &main);
}

TEST_F(DialogTest, ADialogWithoutALivingParentOpensCentredOnTheScreen) {
  TPtr<TCountingDialog> child = OpenDialog(TSurfaceSize{100, 50});
  EXPECT_EQ(child->ParentWindow(), mRig.mpMain.Get());
  EXPECT_EQ(PlatformOf(*child).mCentredOn, "parent");
  // Destroyed first, because an open modal dialog is itself a default parent. With the main window
  // gone as well, none is left for the next dialog.
  child->Destroy();

  mRig.mpMain->Destroy();
  TPtr<TCountingDialog> orphan = OpenDialog(TSurfaceSize{100, 50});
  EXPECT_EQ(orphan->ParentWindow(), nullptr);
  EXPECT_EQ(PlatformOf(*orphan).mCentredOn, "screen");
}

TEST_F(DialogTest, AnOwnFrameDrawsItsOutlineInTheFrameColour) {
  TPtr<TCountingDialog> dialog = OpenDialog(TSurfaceSize{60, 40});
  TMemorySurface* surface = mRig.Draw(dialog.Get());
  ASSERT_NE(surface, nullptr);
  const TColor frame = TSkin::Instance()->BodyFrameColor();
  EXPECT_EQ(surface->Pixel(TPoint{0, 0}), frame);
  // The window is 40 + 22 + 2 = 64 high, so row 63 is its bottom line, even if the title makes it
  // wider than 62. The point (30, 40) lies inside the content.
  EXPECT_EQ(surface->Pixel(TPoint{61, 63}), frame);
  EXPECT_NE(surface->Pixel(TPoint{30, 40}), frame);
}

}  // namespace

}  // namespace velmora
