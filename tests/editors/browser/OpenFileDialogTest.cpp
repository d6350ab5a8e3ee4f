/*
 * Builds the toolkit's file and folder dialogs on a small folder tree and drives them directly: a
 * test sets values such as the file name or type, calls the list's or the dialog's own actions,
 * and compares the outcome as plain text. The folder remembered at OK and the listing options
 * outlive a dialog, so the fixture resets both before a test; without that the results would
 * depend on test order. A dialog stays owned by the fixture until the test ends, so that several
 * can be open and compared. The last test stands outside the fixture and covers the hooks that the
 * module's start installs.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "editors/browser/BrowserFixture.h"
#include "editors/browser/BrowserToolbars.h"
#include "editors/browser/DiskBrowserModule.h"
#include "editors/browser/OpenFileDialog.h"
#include "foundation/system/FileDialogs.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"

namespace velmora {

namespace {

using BrowserTest::BrowserFixture;
using BrowserTest::TBrowserMessages;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Keeps the order given, which matters to the callers: remembered folders are looked up by the
// ordered list, and save mode takes its extension from the first type.
TStringList Types(std::initializer_list<const char*> types) {
  TStringList list;
  for (const char* type : types) list.Append(Text(type));
  return list;
}

// Dialogs in the test platform's windows, on a folder of the test's own
// with two instruments, a sample and a sub-folder.
class OpenFileDialogTest : public BrowserFixture {
 protected:
  // Runs before each test body. c.wav is there to match neither of the two instrument types, so it
  // shows up only when the popup lists all files.
  OpenFileDialogTest() {
    ClearRememberedDialogFolders();
    // The destructor does not reset the listing options, so this line alone keeps a sort order or
    // size column set by one test out of the next.
    SetLastOpenFileDialogListing(TOpenFileDialogListing());
    BrowserTest::MakeFolders(mBase, {"sub", "other"});
    MakeFiles({"a.xvmi", "b.xvmt", "c.wav"});
  }
  // Windows that still have a handle are destroyed before the pointers to them are dropped. The
  // folders are cleared last, which leaves none behind for tests outside this fixture.
  ~OpenFileDialogTest() override {
    for (const TPtr<TOpenFileDialog>& dialog : mDialogs) {
      if (dialog->HasHandle()) dialog->Destroy();
    }
    mDialogs.clear();
    ClearRememberedDialogFolders();
  }

  // Only constructs the dialog; the test itself calls OkAction or CancelAction. The returned
  // reference stays good after further calls, because a growing mDialogs moves its pointers and
  // not the dialogs they point to.
  TOpenFileDialog& Open(TOpenFileDialog::TMode mode, const TStringList& types,
                        const TDirectory& start, const char* name = "", bool multiple = false) {
    mDialogs.emplace_back(new TOpenFileDialog(mode, types, start, Text(name), Text("Title"),
                                              multiple));
    return *mDialogs.back();
  }
  // Names in row order with one space between them, as in ".. other sub a.xvmi". A name containing
  // a space could not be told from two rows, so the fixture's names have none.
  std::string Rows(const TOpenFileDialog& dialog) const {
    std::string rows;
    const TFileListView& list = *dialog.FileList();
    for (int32_t row = 0; row < list.ItemCount(); ++row) {
      rows += (rows.empty() ? "" : " ") + Utf8(list.NodeAtRow(row)->Name());
    }
    return rows;
  }
  // An empty list gives "", which is how the tests recognise a cancelled dialog. A list holding
  // one empty path would read the same.
  static std::string Paths(const TStringList& paths) {
    std::string text;
    for (const TString& path : paths) text += (text.empty() ? "" : " ") + Utf8(path);
    return text;
  }
  // A missing name marks the test as failed but does not stop it, since a fatal assertion cannot
  // be used in a function that returns a value. The caller then goes on with -1.
  int32_t RowOf(const TOpenFileDialog& dialog, const char* name) const {
    const TFileListView& list = *dialog.FileList();
    for (int32_t row = 0; row < list.ItemCount(); ++row) {
      if (Utf8(list.NodeAtRow(row)->Name()) == name) return row;
    }
    ADD_FAILURE() << "no row " << name;
    return -1;
  }

  // Owns the dialogs a test opened, in opening order; Open hands out references to these objects.
  std::vector<TPtr<TOpenFileDialog>> mDialogs;
};

TEST_F(OpenFileDialogTest, TheStartFolderIsTheGivenOneThenTheRememberedOneThenHome) {
  const TStringList types = Types({"*.xvmi"});
  const TDirectory home = TDirectory::UserHome();
  EXPECT_EQ(Open(TOpenFileDialog::kOpenFiles, types, BaseFolder("sub/")).Directory().Value(),
            BaseFolder("sub/"));
  // Nothing is remembered for these types yet, so a missing folder and an empty one both lead to
  // home. The case of a remembered folder needs the confirmed dialog further down.
  EXPECT_EQ(Open(TOpenFileDialog::kOpenFiles, types, BaseFolder("gone/")).Directory().Value(),
            home);
  EXPECT_EQ(Open(TOpenFileDialog::kOpenFiles, types, TDirectory()).Directory().Value(), home);

  // Confirmed in "other": the next dialog without a start folder opens there.
  TOpenFileDialog& first = Open(TOpenFileDialog::kOpenFiles, types, BaseFolder("other/"), "x");
  // The name "x" is what lets OK go through: with an empty name OkAction would count as a cancel
  // and no folder would be remembered.
  first.OkAction();
  EXPECT_EQ(Utf8(RememberedDialogFolder(types)), mBase + "other/");
  EXPECT_EQ(Open(TOpenFileDialog::kOpenFiles, types, TDirectory()).Directory().Value(),
            BaseFolder("other/"));
  // A remembered folder that is gone gives home.
  std::filesystem::remove_all(mBase + "other");
  EXPECT_EQ(Open(TOpenFileDialog::kOpenFiles, types, TDirectory()).Directory().Value(), home);
}

TEST_F(OpenFileDialogTest, RememberedFoldersAreKeptPerOrderedTypesAndOnlyByOk) {
  const TStringList ab = Types({"*.a", "*.b"});
  // Given a name, this dialog could have been confirmed, so the empty memory afterwards is due to
  // the cancel and not to a missing name.
  TOpenFileDialog& cancelled = Open(TOpenFileDialog::kOpenFiles, ab, BaseFolder("sub/"), "x");
  cancelled.CancelAction();
  EXPECT_TRUE(cancelled.IsCanceled());
  EXPECT_EQ(Utf8(RememberedDialogFolder(ab)), "");

  Open(TOpenFileDialog::kOpenFiles, ab, BaseFolder("sub/"), "x").OkAction();
  // The second confirmed elsewhere: the third still starts where the first
  // was confirmed.
  Open(TOpenFileDialog::kOpenFiles, ab, BaseFolder("other/"), "x").OkAction();
  EXPECT_EQ(Open(TOpenFileDialog::kOpenFiles, ab, TDirectory()).Directory().Value(),
            BaseFolder("sub/"));
  // With "*.a", "*.b" holding sub/, neither the same types in reverse order nor "*.A" in place of
  // "*.a" finds it: the lookup respects both order and letter case.
  for (const TStringList& other : {Types({"*.b", "*.a"}), Types({"*.A", "*.b"})}) {
    EXPECT_EQ(Utf8(RememberedDialogFolder(other)), "") << Utf8(JoinWithSemicolons(other));
  }
  // The end of the process's last instance forgets them.
  DiskBrowserModuleExit();
  EXPECT_EQ(Utf8(RememberedDialogFolder(ab)), "");
}

TEST_F(OpenFileDialogTest, TheDefaultNameIsMadeValidAndOkWaitsForAName) {
  TOpenFileDialog& save = Open(TOpenFileDialog::kSaveFile, Types({"*.xvmi"}), BaseFolder(), "a/b:c?");
  // The slash, the colon and the question mark each become one underscore, so the name keeps its
  // length.
  EXPECT_EQ(Utf8(save.FileName()), "a_b_c_");
  EXPECT_TRUE(HasKeyboardFocus(save.FileNameField()));
  EXPECT_TRUE(save.OkButton()->IsEnabled());
  // Assigning through FileName() takes effect at once: the button's state is checked right after,
  // with no event handling in between.
  save.FileName() = TString();
  EXPECT_FALSE(save.CanAccept());
  EXPECT_FALSE(save.OkButton()->IsEnabled());
  // Called directly, so the disabled button does not stand in the way. OkAction has to check for
  // itself, and without a name the dialog stays cancelled.
  save.OkAction();
  EXPECT_TRUE(save.IsCanceled());

  // The starting focus depends on the mode: the name field for the save dialog above, the file
  // list here, and the directory tree when a folder is chosen.
  TOpenFileDialog& open = Open(TOpenFileDialog::kOpenFiles, Types({"*.xvmi"}), BaseFolder());
  EXPECT_TRUE(HasKeyboardFocus(open.FileList()));
  EXPECT_FALSE(open.OkButton()->IsEnabled());
  TOpenFileDialog& folder = Open(TOpenFileDialog::kChooseFolder, TStringList(), BaseFolder("sub/"));
  EXPECT_TRUE(HasKeyboardFocus(folder.DirectoryList()));
  // A folder dialog needs no name, so it can be accepted as soon as it opens. The start folder
  // must show in both places, the preset line and the tree's selection.
  EXPECT_TRUE(folder.CanAccept());
  EXPECT_EQ(Utf8(folder.DirectoryPreset()->SelectedNodeName()), mBase + "sub/");
  EXPECT_EQ(Utf8(folder.DirectoryList()->SelectedDirectory().Path()), mBase + "sub/");
}

TEST_F(OpenFileDialogTest, TheViewsTakeTheirSizesByMode) {
  TOpenFileDialog& save = Open(TOpenFileDialog::kSaveFile, Types({"*.xvmi"}), BaseFolder());
  EXPECT_EQ(save.FileList()->Size(), (TSurfaceSize{376, 280}));
  EXPECT_TRUE(save.FileList()->IsShownInTree());
  // The list that a mode does not show still exists but has no parent. DirectoryList() can
  // therefore be dereferenced in save mode, and FileList() in folder mode.
  EXPECT_EQ(save.DirectoryList()->Parent(), nullptr);
  EXPECT_EQ(save.DrivesToolbar()->Size(), (TSurfaceSize{18, 280}));
  EXPECT_EQ(save.FileNameField()->Size(), (TSurfaceSize{200, 18}));
  EXPECT_EQ(save.FileTypePopUp()->Size(), (TSurfaceSize{200, 18}));
  EXPECT_EQ(save.OkButton()->Size(), (TSurfaceSize{80, 22}));
  // The labels: 80 pixels before each field.
  auto* namePair = dynamic_cast<TViewPair*>(save.FileNameField()->Parent());
  ASSERT_NE(namePair, nullptr);
  EXPECT_EQ(namePair->First()->Width(), 80);
  auto* typePair = dynamic_cast<TViewPair*>(save.FileTypePopUp()->Parent());
  ASSERT_NE(typePair, nullptr);
  // A cast to a reference throws if the label is no TTextView, which fails the test without a
  // separate null check.
  EXPECT_EQ(Utf8(dynamic_cast<TTextView&>(*typePair->First()).FullText()), "Save as type");
  EXPECT_EQ(Utf8(dynamic_cast<TTextView&>(*namePair->First()).FullText()), "Filename:");
  // The folder line above the list and the locations beside it.
  const TRect list = save.FileList()->AbsoluteRect();
  // More than 18 pixels above the list leave room for the folder line; the locations must start
  // further left than the list does.
  EXPECT_GT(list.mY, 18);
  EXPECT_LT(save.DrivesToolbar()->AbsoluteRect().mX, list.mX);

  TOpenFileDialog& open = Open(TOpenFileDialog::kOpenFiles, Types({"*.xvmi"}), BaseFolder());
  // Open mode has the same pair as save mode but another label text, so the wording has to follow
  // the mode.
  auto* openPair = dynamic_cast<TViewPair*>(open.FileTypePopUp()->Parent());
  ASSERT_NE(openPair, nullptr);
  EXPECT_EQ(Utf8(dynamic_cast<TTextView&>(*openPair->First()).FullText()), "Filetypes:");

  TOpenFileDialog& folder = Open(TOpenFileDialog::kChooseFolder, TStringList(), BaseFolder());
  EXPECT_EQ(folder.DirectoryList()->Size(), (TSurfaceSize{376, 280}));
  EXPECT_EQ(folder.FileList()->Parent(), nullptr);
  // Unlike the unused list, the name field is not made at all in folder mode, so code shared by
  // the modes must check it for null.
  EXPECT_EQ(folder.FileNameField(), nullptr);
  EXPECT_EQ(folder.OkButton()->Size(), (TSurfaceSize{80, 22}));
}

TEST_F(OpenFileDialogTest, ThePopupListsSupportedAllOrOneTypeAndSortingKeepsIt) {
  TOpenFileDialog& dialog =
      Open(TOpenFileDialog::kOpenFiles, Types({"*.xvmi", "*.xvmt"}), BaseFolder());
  // Two general entries come before the types, so the type at position n of the list has popup
  // index n + 2: "*.xvmt" is at position 1 and index 3.
  EXPECT_EQ(Utf8(JoinWithSemicolons(dialog.FileTypePopUp()->Names())),
            "Show all files;Show all supported files;*.xvmi;*.xvmt;");
  EXPECT_EQ(dialog.FileTypeIndex().Value(), 1);
  // The filter applies to files only. The parent row and the folders stay at every popup index and
  // come before the files.
  EXPECT_EQ(Rows(dialog), ".. other sub a.xvmi b.xvmt");
  dialog.FileTypeIndex() = 0;
  EXPECT_EQ(Rows(dialog), ".. other sub a.xvmi b.xvmt c.wav");
  dialog.FileTypeIndex() = 3;
  EXPECT_EQ(Rows(dialog), ".. other sub b.xvmt");
  // A sort change through the list keeps what the popup shows, and the
  // next dialog starts with it.
  dialog.ParentView()->ChangeSortOption(kSortByDate);
  EXPECT_EQ(Rows(dialog), ".. other sub b.xvmt");
  // Changing one option must leave the others alone: the sort order set before is still by date
  // afterwards.
  dialog.ParentView()->ChangeShowSize(true);
  EXPECT_EQ(dialog.ParentView()->SortOption(), kSortByDate);
  // This dialog has a different type list and still takes over the sort order and the size column,
  // so the listing options are shared by all types, unlike the remembered folders. The date column
  // was never switched on and stays off.
  TOpenFileDialog& next = Open(TOpenFileDialog::kOpenFiles, Types({"*.xvmi"}), BaseFolder());
  EXPECT_EQ(next.SortOptionValue().Value(), int(kSortByDate));
  EXPECT_TRUE(next.ParentView()->ShowSize());
  EXPECT_FALSE(next.ParentView()->ShowModificationDate());
}

TEST_F(OpenFileDialogTest, SavePathsTakeTheFirstTypeUnlessOneMatches) {
  // One save: the dialog's types, the name typed, and the file name expected in sub/. An empty
  // result means that no path is given at all.
  struct TCase {
    std::vector<const char*> mTypes;
    const char* mName;
    const char* mResult;
  };
  // "Bass.XVMT" matches the second type despite its capitals and is kept as typed. "Bass.wav"
  // matches neither type, so ".xvmi" is added after the old extension instead of replacing it.
  // Without types the name is left alone.
  for (const TCase& c : {TCase{{"*.xvmi", "*.xvmt"}, "Bass", "Bass.xvmi"},
                         TCase{{"*.xvmi", "*.xvmt"}, "Bass.XVMT", "Bass.XVMT"},
                         TCase{{"*.xvmi", "*.xvmt"}, "Bass.wav", "Bass.wav.xvmi"},
                         TCase{{}, "Bass.wav", "Bass.wav"},
                         TCase{{"*.xvmi"}, "", ""}}) {
    TStringList types;
    for (const char* type : c.mTypes) types.Append(Text(type));
    // Nothing exists in sub/, so none of these targets leads to the question about overwriting.
    TOpenFileDialog& dialog = Open(TOpenFileDialog::kSaveFile, types, BaseFolder("sub/"));
    dialog.FileName() = Text(c.mName);
    dialog.OkAction();
    // The empty case is kept apart because joining would give the folder's own path, where the
    // dialog must give nothing.
    const std::string expected = *c.mResult ? mBase + "sub/" + c.mResult : "";
    EXPECT_EQ(Paths(dialog.SelectedPaths()), expected) << c.mName;
  }
}

TEST_F(OpenFileDialogTest, AnExistingTargetIsAskedAboutAfterTheDialog) {
  TBrowserMessages messages;
  // One answer for each pass of the loop, in the same order.
  messages.mAnswers = {"No", "Yes"};
  for (const char* answer : {"No", "Yes"}) {
    TOpenFileDialog& dialog = Open(TOpenFileDialog::kSaveFile, Types({"*.xvmi"}), BaseFolder(), "a");
    dialog.OkAction();
    // The question concerns the finished path: "a" first becomes "a.xvmi", which the fixture has
    // made. "No" then gives the same empty answer as a cancelled dialog.
    EXPECT_EQ(Paths(dialog.SelectedPaths()), std::string(answer) == "No" ? "" : mBase + "a.xvmi");
    // Fatal on purpose, because back() on an empty list is undefined.
    ASSERT_FALSE(messages.mMessages.empty());
    EXPECT_EQ(messages.mMessages.back(),
              "info: Overwrite Existing File?: The file already exists.\nWould you like to "
              "overwrite it?");
  }
  // Cancel, in every mode, gives nothing.
  for (const TOpenFileDialog::TMode mode :
       {TOpenFileDialog::kChooseFolder, TOpenFileDialog::kOpenFiles, TOpenFileDialog::kSaveFile}) {
    // The default name "a" is passed in each mode, so the empty FileName() below shows that a
    // cancel hides a name that was there.
    TOpenFileDialog& dialog = Open(mode, Types({"*.xvmi"}), BaseFolder(), "a");
    dialog.CancelAction();
    EXPECT_EQ(Paths(dialog.SelectedPaths()), "");
    EXPECT_EQ(Utf8(dialog.FileName()), "");
  }
}

TEST_F(OpenFileDialogTest, OpenAnswersTheSelectedRowsOrTheNameField) {
  TOpenFileDialog& dialog =
      Open(TOpenFileDialog::kOpenFiles, Types({"*.xvmi", "*.xvmt"}), BaseFolder(), "", true);
  TFileListView& list = *dialog.FileList();
  // Selected in the order b, a, yet the answer lists a before b: paths come in row order, not in
  // the order of selection.
  TList<int32_t> rows;
  rows.Append(RowOf(dialog, "b.xvmt"));
  rows.Append(RowOf(dialog, "a.xvmi"));
  list.SelectIndexes(rows);
  // With two rows selected the name field is not used. If it were, the answer would be b.xvmt
  // alone.
  dialog.FileName() = Text("b.xvmt");
  dialog.OkAction();
  EXPECT_EQ(Paths(dialog.SelectedPaths()), mBase + "a.xvmi " + mBase + "b.xvmt");
  // One selected row: the name field, which need not name it.
  list.SelectIndex(RowOf(dialog, "a.xvmi"));
  // Set after OK and still picked up, so SelectedPaths() works from the current state at each
  // call. The typed file does not exist either, and its path is given all the same.
  dialog.FileName() = Text("typed.xvmi");
  EXPECT_EQ(Paths(dialog.SelectedPaths()), mBase + "typed.xvmi");
}

TEST_F(OpenFileDialogTest, ActivatedRowsEnterFoldersOrConfirmFiles) {
  TOpenFileDialog& open = Open(TOpenFileDialog::kOpenFiles, Types({"*.xvmi"}), BaseFolder(), "x");
  TFileListView& list = *open.FileList();
  list.SelectIndex(RowOf(open, "sub"));
  // Calls the handler of an activated row directly, so no real double click is needed.
  list.OnRowActivated(list.SelectedIndex(), 0);
  EXPECT_EQ(open.Directory().Value(), BaseFolder("sub/"));
  // Entering a folder in open mode clears the name "x", which belonged to the folder just left.
  EXPECT_EQ(Utf8(open.FileName()), "");
  EXPECT_EQ(Rows(open), "..");
  // The empty sub/ lists only "..", so row 0 leads back up. The resulting path is the parent's own
  // and does not end in "sub/..".
  list.SelectIndex(0);
  list.OnRowActivated(0, 0);
  EXPECT_EQ(Utf8(open.Directory().Value().Path()), mBase);
  // Moving between folders confirms nothing: a dialog counts as cancelled until an OK succeeds,
  // which the file row below brings about.
  EXPECT_TRUE(open.IsCanceled());
  list.SelectIndex(RowOf(open, "a.xvmi"));
  list.OnRowActivated(list.SelectedIndex(), 0);
  EXPECT_FALSE(open.IsCanceled());
  EXPECT_EQ(Paths(open.SelectedPaths()), mBase + "a.xvmi");

  // Save mode keeps the name when entering a folder.
  TOpenFileDialog& save = Open(TOpenFileDialog::kSaveFile, Types({"*.xvmi"}), BaseFolder(), "keep");
  save.FileList()->SelectIndex(RowOf(save, "sub"));
  save.FileList()->OnRowActivated(save.FileList()->SelectedIndex(), 0);
  EXPECT_EQ(Utf8(save.FileName()), "keep");
}

TEST_F(OpenFileDialogTest, ALocationButtonMovesTheDialogsFolder) {
  TOpenFileDialog& dialog = Open(TOpenFileDialog::kOpenFiles, Types({"*.xvmi"}), BaseFolder("sub/"));
  TDrivesToolbarView& drives = *dialog.DrivesToolbar();
  ASSERT_EQ(drives.Locations().Count(), 2);
  EXPECT_EQ(Utf8(drives.Locations()[1]), "/");
  // Goes through the parent view instead of clicking a button. Both the dialog's folder value and
  // the list must follow.
  dialog.ParentView()->BrowseTo(TDirectory(Text("/")));
  EXPECT_EQ(Utf8(dialog.Directory().Value().Path()), "/");
  EXPECT_EQ(Utf8(dialog.FileList()->Directory().Path()), "/");
  dialog.FileName() = Text("x");
  dialog.OkAction();
  // The root already ends in a slash, so joining must not add a second one.
  EXPECT_EQ(Paths(dialog.SelectedPaths()), "/x");
  EXPECT_EQ(Utf8(RememberedDialogFolder(Types({"*.xvmi"}))), "/");

  // A missing folder warns and leaves the listing.
  TBrowserMessages messages;
  TOpenFileDialog& other = Open(TOpenFileDialog::kOpenFiles, Types({"*.xvmi"}), BaseFolder());
  // The value is set directly to a folder that does not exist; the list stays on the old one. The
  // message has an empty title, hence the two colons in a row in the expected text.
  other.Directory() = BaseFolder("gone/");
  EXPECT_EQ(Utf8(other.FileList()->Directory().Path()), mBase);
  ASSERT_FALSE(messages.mMessages.empty());
  EXPECT_EQ(messages.mMessages.back(), "warning: : Failed to access directory '" + mBase + "gone/'");
}

TEST_F(OpenFileDialogTest, TheListKeysEnterFoldersTakeFilesAndIgnoreReleases) {
  TOpenFileDialog& dialog = Open(TOpenFileDialog::kOpenFiles, Types({"*.xvmi"}), BaseFolder(), "x");
  TFileListView& list = *dialog.FileList();
  // The lists answer to their browser's exact type: no "Disk Browser" key
  // binding category names it.
  EXPECT_EQ(list.KeyBindingScope(), &typeid(TOpenFileFileListParentView));
  EXPECT_EQ(dialog.DirectoryList()->KeyBindingScope(), &typeid(TOpenFileFileListParentView));
  const TKeyboardKey enter(kKeyCodeReturn, kKeyModifierNone);
  list.SelectIndex(RowOf(dialog, "sub"));
  // A release or a repeat is taken without effect.
  EXPECT_TRUE(list.OnKeyboardEvent(enter, 1, false));
  EXPECT_TRUE(list.OnKeyboardEvent(enter, 0, true));
  EXPECT_EQ(dialog.Directory().Value(), BaseFolder());
  EXPECT_TRUE(list.OnKeyboardEvent(enter, 0, false));
  EXPECT_EQ(dialog.Directory().Value(), BaseFolder("sub/"));
  EXPECT_EQ(Utf8(dialog.FileName()), "");
  // ".." lists the parent, and the folder line shows it resolved.
  list.SelectIndex(0);
  EXPECT_TRUE(list.OnKeyboardEvent(enter, 0, false));
  EXPECT_EQ(Utf8(dialog.Directory().Value().Path()), mBase);
  EXPECT_EQ(Utf8(list.Directory().Path()), mBase);
  // Tab goes to the name field and back.
  EXPECT_TRUE(list.OnKeyboardEvent(TKeyboardKey(kKeyCodeTab, kKeyModifierShift), 0, false));
  EXPECT_TRUE(HasKeyboardFocus(dialog.FileNameField()));
  // A file row takes its name and confirms.
  list.SelectIndex(RowOf(dialog, "a.xvmi"));
  EXPECT_TRUE(list.OnKeyboardEvent(enter, 0, false));
  EXPECT_FALSE(dialog.IsCanceled());
  EXPECT_EQ(Paths(dialog.SelectedPaths()), mBase + "a.xvmi");

  // In the folder dialog Tab is taken and moves nothing; Escape cancels.
  TOpenFileDialog& folder = Open(TOpenFileDialog::kChooseFolder, TStringList(), BaseFolder());
  TDirectoryListView& tree = *folder.DirectoryList();
  EXPECT_TRUE(tree.OnKeyboardEvent(TKeyboardKey(kKeyCodeTab, kKeyModifierNone), 0, false));
  EXPECT_TRUE(HasKeyboardFocus(&tree));
  EXPECT_TRUE(tree.OnKeyboardEvent(TKeyboardKey(kKeyCodeEscape, kKeyModifierNone), 0, false));
  EXPECT_TRUE(folder.IsCanceled());
  EXPECT_EQ(Paths(folder.SelectedPaths()), "");
}

TEST(OpenFileDialogHooksTest, TheStartHookInstallsTheDialogsOnlyWhileTheOptionIsOn) {
  // No fixture restores the hooks here, so the test keeps a copy and puts it back itself.
  const TFileDialogHooks before = InstalledFileDialogHooks();
  // Fatal, because with the option off the start would install nothing and the comparisons below
  // would mean little.
  ASSERT_TRUE(ToolkitFileDialogsEnabled());
  DiskBrowserModuleInit();
  const TFileDialogHooks hooks = InstalledFileDialogHooks();
  EXPECT_EQ(hooks.mpBrowseForFolder, &TOpenFileDialog::BrowseForFolderHook);
  EXPECT_EQ(hooks.mpOpenFile, &TOpenFileDialog::OpenFileHook);
  EXPECT_EQ(hooks.mpOpenMultipleFiles, &TOpenFileDialog::OpenMultipleFilesHook);
  EXPECT_EQ(hooks.mpSaveFile, &TOpenFileDialog::SaveFileHook);
  // Also needed for the exit check that follows: its child process can inherit the hooks, and it
  // expects mpOpenFile to be null. The option is turned off only in that child, which ends with
  // _exit, so other tests keep it on. Exit code 0 requires both the null hook and an empty answer
  // from OpenFileDialog.
  InstallFileDialogHooks(before);
  // A process that turns the option off first keeps the cancel answer.
  EXPECT_EXIT(
      {
        DisableToolkitFileDialogs();
        DiskBrowserModuleInit();
        _exit(InstalledFileDialogHooks().mpOpenFile == nullptr &&
                      OpenFileDialog(TStringList(), TDirectory(), TString()).IsEmpty()
                  ? 0
                  : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace velmora
