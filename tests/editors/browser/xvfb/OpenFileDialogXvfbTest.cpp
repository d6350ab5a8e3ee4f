/*
 * Runs the open, save and folder dialogs on an X display, with key strokes and clicks sent through
 * the server. The dialog calls block until the dialog closes, so a test first builds a list of
 * steps and hands it to a TDialogUser, which plays them while the call is waiting. After the call
 * the test checks for a time-out, the number of steps that had run and the path returned. The
 * fixture makes a small folder tree, installs the dialogs' hooks and the message box hook, and
 * puts them back afterwards. The last test needs the opposite, a process without a display, where
 * the same calls have to return empty answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "editors/browser/BrowserTestSupport.h"
#include "editors/browser/DiskBrowserModule.h"
#include "editors/browser/OpenFileDialog.h"
#include "foundation/system/FileDialogs.h"
#include "gui/platform/surface/ScopedUiScale.h"
#include "gui/keybindings/pages/KeyboardPageTestSupport.h"
#include "gui/platform/x11/WindowImplX11.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/MessageDialog.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextField.h"
#include "gui/views/xvfb/DialogsXvfbTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "platform/x11/X11Display.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora {

namespace {

using VelmoraTest::Utf8;
using ViewsXvfbTest::ClickSteps;
using ViewsXvfbTest::Join;
using ViewsXvfbTest::ShotSteps;
using ViewsXvfbTest::StrokeSteps;
using ViewsXvfbTest::TDialogUser;
using ViewsXvfbTest::TSteps;
using ViewsXvfbTest::TThemedWindowFixture;
using ViewsXvfbTest::WindowScreenshot;

TString Str(const char* text) { return VelmoraTest::Text(text); }

TStringList Types(std::initializer_list<const char*> types) {
  TStringList list;
  for (const char* type : types) list.Append(Str(type));
  return list;
}

TOpenFileDialog& FileDialog(TViewWindow& window) {
  auto* dialog = dynamic_cast<TOpenFileDialog*>(&window);
  EXPECT_NE(dialog, nullptr);
  return *dialog;
}

// The toolkit's file dialogs as the file services' hooks over a main
// window, on a folder of the test's own; questions are real message boxes.
class OpenFileDialogXvfbTest : public TThemedWindowFixture {
 protected:
  // The order matters: the earlier hooks are saved before the browser module's init, and the main
  // window is in place before a dialog is asked for.
  void SetUp() override {
    // GTEST_SKIP leaves SetUp, but gtest still calls TearDown for a skipped test, which is why
    // TearDown makes the same check.
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mBase = VelmoraTest::CurrentTestFolder("file-dialog-");
    BrowserTest::MakeFolders(mBase, {"sub"});
    // Two instruments to list, a text file for the type filter to hide, and a third instrument
    // below "sub" that must not show up among the rows of the base folder.
    for (const char* name : {"Bass.xvmi", "Lead.xvmi", "Notes.txt", "sub/Pad.xvmi"}) {
      ASSERT_TRUE(VelmoraTest::WriteFileText(mBase + name, ""));
    }
    // Cleared for each test, so that a folder remembered from an earlier dialog cannot carry over
    // into this one.
    ClearRememberedDialogFolders();
    mHooksBefore = InstalledFileDialogHooks();
    DiskBrowserModuleInit();
    OpenThemedWindow(TSurfaceSize{400, 300});
    mpPlatform->mpMainWindow = mpWindow.Get();
    SetMessageBoxHook(&ShowMessageDialog);
    ASSERT_TRUE(ShowWindow());
    // Key strokes go to whichever window has the focus, so no test may start typing before the
    // server has given it to this one.
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    // Looked at first, while the window still exists and before anything is taken down.
    ExpectNothingHeld();
    SetMessageBoxHook(nullptr);
    InstallFileDialogHooks(mHooksBefore);
    DiskBrowserModuleExit();
    mpPlatform->mpMainWindow = nullptr;
    CloseThemedWindow();
  }

  // The server keeps a key or button a test left down (the runs share one
  // server), and the next test's press of it is then lost.
  void ExpectNothingHeld() {
    // XQueryKeymap fills 32 bytes with one bit for each of the 256 possible keycodes, so a byte
    // other than 0 means that some key is down.
    char keys[32] = {};
    XQueryKeymap(XDisplay(), keys);
    EXPECT_TRUE(std::all_of(std::begin(keys), std::end(keys), [](char bits) { return bits == 0; }))
        << "a key is still down";
    unsigned int mask = 0;
    PointerOnScreen(&mask);
    // The mask also carries modifier bits such as Caps Lock, which may rightly be set; the test
    // asks about the three buttons alone.
    EXPECT_EQ(mask & (Button1Mask | Button2Mask | Button3Mask), 0u) << "a button is still down";
  }
  TSteps Stroke(unsigned long keysym) {
    // The keysym is turned into a keycode here, when the list is built, because the server works
    // with the physical keys of its current layout.
    return StrokeSteps(*this, XKeysymToKeycode(XDisplay(), keysym));
  }
  // Pointer onto the file list's row of that name, pressed and released.
  TSteps ClickRow(const char* name, bool twice = false) {
    // Copied into a string that the step captures by value: the step runs long after this method
    // has returned.
    const std::string row = name;
    TSteps steps = {[this, row](TViewWindow& window) {
      // The row is looked up when the step runs, not when the list is built, since the dialog does
      // not exist before the blocking call.
      TFileListView& list = *FileDialog(window).FileList();
      for (int32_t i = 0; i < list.ItemCount(); ++i) {
        if (Utf8(list.NodeAtRow(i)->Name()) != row) continue;
        // Rows are placed in window coordinates.
        const TRect rect = list.RowRect(i);
        // Forty pixels in from the left edge and half way down, so that the pointer is well inside
        // the row and not on its border.
        MovePointerInto(&window, TPoint{rect.mX + 40, rect.mY + rect.mHeight / 2});
        return;
      }
      ADD_FAILURE() << "no row " << row;
    }};
    // Press and release are separate steps and thus fall into different frames. One click makes
    // three steps with the pointer's move, a double click five.
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      steps.push_back([this](TViewWindow&) { Button(1, true); });
      steps.push_back([this](TViewWindow&) { Button(1, false); });
    }
    return steps;
  }
  // Frames in which the X events sent so far reach the views.
  static TSteps Settle() { return TSteps(5, [](TViewWindow&) {}); }
  // Runs a step that checks the dialog's state.
  static TSteps Check(std::function<void(TOpenFileDialog&)> check) {
    // The check is captured by value because it runs later. If the step is handed another window,
    // it records a failure instead of passing without having looked.
    return {[check](TViewWindow& window) {
      if (auto* dialog = dynamic_cast<TOpenFileDialog*>(&window)) {
        check(*dialog);
      } else {
        ADD_FAILURE() << "the file dialog has closed";
      }
    }};
  }

  SkinRig::TImageFilePort mPort;
  // Ends in a slash, since file names are appended to it directly.
  std::string mBase;
  // What was installed before the module's init, put back in TearDown so that later tests find the
  // hooks as they were.
  TFileDialogHooks mHooksBefore;
};

TEST_F(OpenFileDialogXvfbTest, AFileIsChosenByAClickAndReturn) {
  const TSteps steps =
      Join({ShotSteps("file-dialog-open"), ClickRow("Lead.xvmi"),
            ShotSteps("file-dialog-open-selected"),
            // Tab to the name field and back; Return in the list takes the row.
            Stroke(XK_Tab),
            Check([](TOpenFileDialog& dialog) {
              EXPECT_TRUE(HasKeyboardFocus(dialog.FileNameField()));
            }),
            Stroke(XK_Tab),
            Check([](TOpenFileDialog& dialog) { EXPECT_TRUE(HasKeyboardFocus(dialog.FileList())); }),
            Stroke(XK_Return)});
  // Must exist before the dialog is asked for: the next call does not return until one of these
  // steps has closed the dialog.
  TDialogUser user(*mpWindow, steps);
  const TString path = OpenFileDialog(Types({"*.xvmi"}), BrowserTest::Folder(mBase), Str("Open"));
  EXPECT_FALSE(user.mTimedOut);
  // Return acts on the key's press. The dialog is gone before the step with the release is due, so
  // the count is one short of the list.
  EXPECT_EQ(user.FinishSteps(), steps.size() - 1);
  EXPECT_EQ(Utf8(path), mBase + "Lead.xvmi");
  // The dialog must not stay behind as a child of the main window.
  EXPECT_EQ(mpWindow->ChildWindows().Count(), 0);
}

TEST_F(OpenFileDialogXvfbTest, TheKeyboardPageLoadsTheBindingsChosenInTheDialog) {
  RegisterKeyBindingClasses();
  // The window was made before the registry's maker was known.
  mpWindow->ResetKeyBindings();
  const KeyboardPageTest::TScopedKeyboardPrefs prefs;
  // Static so that the hook's lambda can name it without a capture.
  static TWindow* sMain = nullptr;
  sMain = mpWindow.Get();
  // A copy, not a reference, because the hooks are changed in place on the next line and restored
  // from it at the end.
  const TWindowApplicationHooks savedHooks = WindowApplicationHooks();
  WindowApplicationHooks().mpMainWindow = [] { return sMain; };
  KeyboardPageTest::TTestKeyApplication application(*mpWindow);
  TKeyBinding& panic = application.Binding(u"Global", u"", u"Panic");
  // The page has to bring back exactly this key: it is exported, then cleared on the binding, so
  // that the final comparison can succeed only through the load.
  panic.SetKey(TKeyboardKey(kKeyCodeF1 + 2, kKeyModifierAlt));
  // The file goes to the user's home folder, and the click step below finds its row only if the
  // dialog lists that folder.
  const std::string home = Utf8(TDirectory::UserHome().Path());
  application.Export(VelmoraTest::Text(home + "MyKeys.xml"));
  panic.SetKey(TKeyboardKey(kKeyCodeNone, 0));
  {
    // The block ends the page's life before the application hooks are put back.
    const TPtr<TKeyboardConfigsView> page(new TKeyboardConfigsView());
    const TSteps steps = Join({ShotSteps("file-dialog-import-keys"), ClickRow("MyKeys.xml"),
                               Stroke(XK_Return)});
    TDialogUser user(*mpWindow, steps);
    // Blocks like a direct dialog call; the steps choose the file while it waits.
    page->OnLoadClicked();
    EXPECT_FALSE(user.mTimedOut);
    EXPECT_EQ(user.FinishSteps(), steps.size() - 1);
  }
  EXPECT_EQ(application.Binding(u"Global", u"", u"Panic").mKey,
            TKeyboardKey(kKeyCodeF1 + 2, kKeyModifierAlt));
  WindowApplicationHooks() = savedHooks;
  sMain = nullptr;
}

// The dialog at 200 %: twice the pixels each way, chosen as before by a
// click on its row and Return.
class OpenFileDialogAt200XvfbTest : public OpenFileDialogXvfbTest {
 protected:
  void SetUp() override {
    // The scale is set before the base class makes the window, and TearDown drops it only after
    // that window has closed.
    mScale.emplace(2);
    OpenFileDialogXvfbTest::SetUp();
  }
  void TearDown() override {
    OpenFileDialogXvfbTest::TearDown();
    mScale.reset();
  }
  // Optional because the scale has to begin and end at set points within SetUp and TearDown, not
  // with the life of the test object.
  std::optional<TScopedUiScale> mScale;
};

TEST_F(OpenFileDialogAt200XvfbTest, AFileIsChosenByAClickAndReturn) {
  TSurfaceSize shown;
  const TSteps steps = Join(
      {ShotSteps("file-dialog-200-open"), Check([&shown](TOpenFileDialog& dialog) {
         // Compares the pixels of the device's surface with the client size in units: at scale 2,
         // a client 500 wide needs 1000 pixels.
         shown = dialog.Surface()->DeviceSurface()->Size();
         EXPECT_EQ(shown,
                   (TSurfaceSize{2 * dialog.ClientSize().mWidth, 2 * dialog.ClientSize().mHeight}));
       }),
       ClickRow("Lead.xvmi"), ShotSteps("file-dialog-200-open-selected"), Stroke(XK_Return)});
  TDialogUser user(*mpWindow, steps);
  const TString path = OpenFileDialog(Types({"*.xvmi"}), BrowserTest::Folder(mBase), Str("Open"));
  EXPECT_FALSE(user.mTimedOut);
  EXPECT_EQ(user.FinishSteps(), steps.size() - 1);
  EXPECT_EQ(Utf8(path), mBase + "Lead.xvmi");
  // The size is filled in by the check step, so this also shows that the step has run.
  EXPECT_GT(shown.mWidth, 0);
}

TEST_F(OpenFileDialogXvfbTest, EscapeInTheNameFieldCancels) {
  // Tab leads from the list to the name field, and the typed x gives it content, so the empty
  // answer cannot come from an empty name.
  const TSteps steps = Join({ShotSteps("file-dialog-open-multiple"), Stroke(XK_Tab), Stroke(XK_x),
                             Stroke(XK_Escape)});
  TDialogUser user(*mpWindow, steps);
  const TStringList paths =
      OpenMultipleFilesDialog(Types({"*.xvmi"}), BrowserTest::Folder(mBase), Str("Open"));
  EXPECT_FALSE(user.mTimedOut);
  EXPECT_EQ(user.FinishSteps(), steps.size() - 1);
  EXPECT_TRUE(paths.IsEmpty());
}

TEST_F(OpenFileDialogXvfbTest, TwoClickedRowsOpenInRowOrder) {
  // Control is held over the whole second click by steps of its own, so that Bass joins the
  // selection instead of replacing Lead. It is let go before Tab, which would otherwise arrive as
  // Ctrl+Tab.
  const int control = XKeysymToKeycode(XDisplay(), XK_Control_L);
  // A typed name lets OK confirm; two selected rows are the answer.
  const TSteps steps = Join(
      {ClickRow("Lead.xvmi"), TSteps{[this, control](TViewWindow&) { Key(control, true); }},
       ClickRow("Bass.xvmi"), TSteps{[this, control](TViewWindow&) { Key(control, false); }},
       Stroke(XK_Tab), Stroke(XK_x), ShotSteps("file-dialog-open-two-rows"),
       ClickSteps(*this, [](TViewWindow& window) -> TView* {
         // Looked up when the step runs; a null tells that there is no button in the window at
         // hand.
         auto* dialog = dynamic_cast<TOpenFileDialog*>(&window);
         return dialog ? dialog->OkButton() : nullptr;
       })});
  TDialogUser user(*mpWindow, steps);
  const TStringList paths =
      OpenMultipleFilesDialog(Types({"*.xvmi"}), BrowserTest::Folder(mBase), Str("Open"));
  EXPECT_FALSE(user.mTimedOut);
  EXPECT_EQ(user.FinishSteps(), steps.size());  // OK acts on the release
  ASSERT_EQ(paths.Count(), 2);
  // Lead was clicked first and still comes second: the answer follows the rows of the list, not
  // the order of the clicks.
  EXPECT_EQ(Utf8(paths[0]), mBase + "Bass.xvmi");
  EXPECT_EQ(Utf8(paths[1]), mBase + "Lead.xvmi");
}

TEST_F(OpenFileDialogXvfbTest, SavingOverAnExistingFileAsksAfterTheDialogClosed) {
  // The test writes nothing to the path it gets, so Bass.xvmi is still there to ask about in the
  // second round.
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes);
    const TSteps steps =
        Join({ShotSteps(yes ? "file-dialog-save" : "file-dialog-save-again"), Stroke(XK_Return),
              TSteps{[](TViewWindow& window) {
                // The question stands alone: the file dialog has gone.
                EXPECT_NE(dynamic_cast<TMessageDialog*>(&window), nullptr);
              }},
              Stroke(yes ? XK_y : XK_n)});
    TDialogUser user(*mpWindow, steps);
    // The proposed name has no extension; "Bass" turns into Bass.xvmi, the first of the two types,
    // and that file exists.
    const TString path = SaveFileDialog(Types({"*.xvmi", "*.xvmt"}), BrowserTest::Folder(mBase),
                                        Str("Bass"), Str("Save Instrument"));
    EXPECT_FALSE(user.mTimedOut);
    EXPECT_EQ(user.FinishSteps(), steps.size() - 1);
    // A "no" gives up the whole save: the answer is empty and the file dialog does not come back.
    EXPECT_EQ(Utf8(path), yes ? mBase + "Bass.xvmi" : "");
  }
}

TEST_F(OpenFileDialogXvfbTest, TheTypePopupListsAllSupportedOrOneType) {
  const TSteps steps = Join(
      {ShotSteps("file-dialog-before-popup"),
       ClickSteps(*this,
                  [](TViewWindow& window) -> TView* {
                    auto* dialog = dynamic_cast<TOpenFileDialog*>(&window);
                    return dialog ? dialog->FileTypePopUp() : nullptr;
                  }),
       Settle(),
       // The open list is a window of its own over the dialog.
       Check([](TOpenFileDialog& dialog) {
         TPopUpMenu& popup = *dialog.FileTypePopUp();
         ASSERT_TRUE(popup.IsPopupOpen());
         // The list belongs to the dialog and not to the main window.
         EXPECT_EQ(popup.PopupWindow()->ParentWindow(), &dialog);
         WindowScreenshot(*popup.PopupWindow(), "file-dialog-type-popup-list");
       }),
       Stroke(XK_Down), Stroke(XK_Return), Settle(),
       Check([](TOpenFileDialog& dialog) {
         // Entry 2 stands for *.xvmi alone. The row count proves it: with all supported types
         // Notes.txt would be listed as a fifth row.
         EXPECT_EQ(dialog.FileTypeIndex().Value(), 2);
         EXPECT_EQ(dialog.FileList()->ItemCount(), 4);  // .. sub Bass Lead
       }),
       ShotSteps("file-dialog-one-type"), Stroke(XK_Escape)});
  TDialogUser user(*mpWindow, steps);
  const TString path = OpenFileDialog(Types({"*.xvmi", "*.txt"}), BrowserTest::Folder(mBase),
                                      Str("Open"));
  EXPECT_FALSE(user.mTimedOut);
  EXPECT_EQ(user.FinishSteps(), steps.size() - 1);
  // Escape cancels the dialog even though a type was chosen before.
  EXPECT_EQ(Utf8(path), "");
}

TEST_F(OpenFileDialogXvfbTest, TheFolderDialogTakesTheStartFolderByReturn) {
  const TSteps steps =
      Join({ShotSteps("file-dialog-folder"), Stroke(XK_Tab),
            Check([](TOpenFileDialog& dialog) {
              // The focus must be on the folder list here, because the Return that follows is
              // meant for it.
              EXPECT_TRUE(HasKeyboardFocus(dialog.DirectoryList()));
            }),
            Stroke(XK_Return)});
  TDialogUser user(*mpWindow, steps);
  const TDirectory folder = BrowseForFolder(BrowserTest::Folder(mBase + "sub/"), Str("Folder"));
  EXPECT_FALSE(user.mTimedOut);
  EXPECT_EQ(user.FinishSteps(), steps.size() - 1);
  // The start folder comes back unchanged, with its closing slash.
  EXPECT_EQ(Utf8(folder.Path()), mBase + "sub/");
}


// Arrows and Return in the list: "sub" is entered (open mode empties the
// name, save mode keeps it) and ".." lists the parent again, resolved.
TEST_F(OpenFileDialogXvfbTest, ReturnEntersAFolderRowAndTheParentRow) {
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save);
    const std::string shot = save ? "file-dialog-save-in-sub" : "file-dialog-open-in-sub";
    // The name expected after a change of folder. Save mode starts with "Song" and keeps it; in
    // open mode the typed x must have been cleared.
    const TString kept = Str(save ? "Song" : "");
    // The rows are "..", "sub", Bass, Lead. With nothing selected, the first Down takes ".." and
    // the second "sub"; inside "sub" a single Down is enough to reach "..".
    const auto selected = [](const char* name) {
      return Check([name](TOpenFileDialog& dialog) {
        TFileListView& list = *dialog.FileList();
        ASSERT_TRUE(list.HasSelection());
        EXPECT_EQ(Utf8(list.NodeAtRow(list.SelectedIndex())->Name()), name);
      });
    };
    // Takes copies of both texts, since the check runs during the dialog call. The focus is
    // checked as well: without it the next Down would not reach the list.
    const auto listed = [kept](const std::string& folder) {
      return Check([kept, folder](TOpenFileDialog& dialog) {
        EXPECT_EQ(Utf8(dialog.Directory().Value().Path()), folder);
        EXPECT_EQ(dialog.FileName().Value(), kept);
        EXPECT_TRUE(HasKeyboardFocus(dialog.FileList()));
      });
    };
    // Open mode types a name first; save mode starts in its name field.
    const TSteps steps =
        Join({save ? TSteps() : Join({Stroke(XK_Tab), Stroke(XK_x)}), Stroke(XK_Tab),
              Stroke(XK_Down), Stroke(XK_Down), Settle(), selected("sub"), Stroke(XK_Return),
              Settle(), listed(mBase + "sub/"), ShotSteps(shot), Stroke(XK_Down), Settle(),
              selected(".."), Stroke(XK_Return), Settle(), listed(mBase), Stroke(XK_Escape)});
    TDialogUser user(*mpWindow, steps);
    if (save) {
      // The answer is not looked at, as Escape ends this dialog; the checks among the steps are
      // the test.
      SaveFileDialog(Types({"*.xvmi"}), BrowserTest::Folder(mBase), Str("Song"), Str("Save"));
    } else {
      OpenFileDialog(Types({"*.xvmi"}), BrowserTest::Folder(mBase), Str("Open"));
    }
    EXPECT_FALSE(user.mTimedOut);
    EXPECT_EQ(user.FinishSteps(), steps.size() - 1);
  }
}


// A headless host: no X display can be opened, so every question answers
// "cancelled" at once and no window is left behind.
TEST(OpenFileDialogNoDisplayTest, EveryHookAnswersCancelledAtOnce) {
  // A connection other tests left open would show a dialog nobody answers.
  ASSERT_FALSE(X11::HasDisplay());
  const char* display = std::getenv("DISPLAY");
  // Copied before unsetenv, after which the pointer from getenv may no longer be valid.
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  {
    const X11Test::TX11Fixture x;
    TX11WindowImpl::Install();
    const TFileDialogHooks before = InstalledFileDialogHooks();
    DiskBrowserModuleInit();
    // Counted before the four questions, so that a window which one of them made and left behind
    // would show as a difference.
    const int windows = TWindow::Windows().Count();
    const TDirectory folder = TDirectory::UserHome();
    const TStringList types = Types({"*.xvmi"});
    EXPECT_TRUE(BrowseForFolder(folder, Str("Folder")).IsEmpty());
    EXPECT_TRUE(OpenFileDialog(types, folder, Str("Open")).IsEmpty());
    EXPECT_TRUE(OpenMultipleFilesDialog(types, folder, Str("Open")).IsEmpty());
    EXPECT_TRUE(SaveFileDialog(types, folder, Str("Bass"), Str("Save")).IsEmpty());
    EXPECT_EQ(TWindow::Windows().Count(), windows);
    // A cancelled question must not leave a remembered folder either.
    EXPECT_TRUE(RememberedDialogFolder(types).IsEmpty());
    InstallFileDialogHooks(before);
    DiskBrowserModuleExit();
  }
  // Later tests in the same process may need the display again.
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace

}  // namespace velmora
