/*
 * Exercises the name dialogs for folders and files, and the functions behind them, against a real
 * temporary folder. The plain tests call the functions directly and compare three results: what is
 * on disk, how often the browser was asked to rescan, and which messages were raised. The window
 * tests reach the same functions by typing and clicking in real dialogs. Messages land in one
 * global list through hooks that the fixture installs and removes, so a test reads only its own.
 */
#include "editors/browser/DirOrFileDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editors/browser/BrowserTestSupport.h"
#include "editors/browser/FileListBrowser.h"
#include "editors/browser/FileListTestSupport.h"
#include "foundation/system/Messages.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using ControlsTest::TScopedFonts;
using DialogTest::CentreOf;
using DialogTest::CharKey;
using DialogTest::FindButton;
using DialogTest::NamedKey;
using DialogTest::TDialogRig;

// Replaces the real rescan by a count, so a test sees how often a rescan was asked for without a
// listing being read.
class TRescanCounter : public TFileListBrowser {
 public:
  void Rescan() override { ++mRescans; }
  int mRescans = 0;
};

// Global because the hooks are plain function pointers and cannot capture the fixture. The
// fixture's constructor empties it, or a test would see the messages of the one before.
std::vector<std::string> sDialogMessages;
// Stores the kind as a number, a space and the text, which is why expected messages start with "2
// ". It answers "OK" at once, so no test waits for a user.
TString RecordDialogBox(TMessageKind kind, const TString& text, const TString& /*caption*/,
                        const TStringList& /*buttons*/, const TString& /*icon*/) {
  sDialogMessages.push_back(std::to_string(int(kind)) + " " + TPathBytes(text).CStr());
  return TString(u"OK");
}

// Writes the same format as the box hook, so a test need not care which of the two ways a message
// took.
void RecordDialogMessage(void* /*owner*/, const TString& text, TMessageKind kind) {
  sDialogMessages.push_back(std::to_string(int(kind)) + " " + TPathBytes(text).CStr());
}

// The view rig's instance holds the message hooks.
class DirOrFileDialogsTest : public ControlsFixture {
 protected:
  DirOrFileDialogsTest() {
    // Emptied before the hooks go in, so whatever the list holds afterwards came from this test.
    sDialogMessages.clear();
    SetMessageBoxHook(&RecordDialogBox);
    SetStatusViewMessagePresenter(this, &RecordDialogMessage);
  }
  // Runs before the base fixture is torn down, while the instance that holds the hooks still
  // exists. The presenter is cleared with the same owner and function it was set with.
  ~DirOrFileDialogsTest() override {
    ClearStatusViewMessagePresenter(this, &RecordDialogMessage);
    SetMessageBoxHook(nullptr);
  }

  TString Folder() const { return mFolder.Folder().Path(); }
  // Joins the name without a separator, so it relies on the folder's path ending in a slash.
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(mFolder.Path() + name);
  }

  TFileListFixtureFolder mFolder;
  TRescanCounter mBrowser;
};

// The answer is the index of the last dot, used as the end of a selection that starts at 0.
// "archive.tar.gz" gives 11, the second dot, so "archive.tar" is selected. No dot, or only a
// leading one, gives 0.
TEST_F(DirOrFileDialogsTest, RenameSelectsTheNameWithoutItsExtension) {
  const struct {
    const char16_t* mName;
    int32_t mEnd;
  } cases[] = {{u"kick.wav", 4},
               {u"readme", 0},
               {u".hidden", 0},
               {u"archive.tar.gz", 11},
               {u".config.xml", 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.mEnd, RenameSelectionEnd(TString(c.mName))) << TPathBytes(c.mName).CStr();
  }
}

// The fonts of the skin's graph port measure the paths.
class DirOrFileDialogWidthTest : public ControlsFixture {
 protected:
  TScopedFonts mFonts;
};

// The width is the path's text width plus a margin, held between a minimum of 200 and a maximum.
// The maximum is 600 for a new folder but 500 for a rename.
TEST_F(DirOrFileDialogWidthTest, WidthsFollowThePath) {
  EXPECT_EQ(200, NewDirectoryDialogWidth(u"/a/"));
  EXPECT_EQ(200, RenameDialogWidth(u"/a/", u"b.wav"));
  const TString longPath = TString(u"/") + TString(std::u16string(300, u'w').c_str()) + u"/";
  // Guards the two checks below: they prove the upper limit only if the text alone is already
  // wider than it.
  ASSERT_GT(TextWidthInRole(longPath, TFontRole::kStandard), 600);
  EXPECT_EQ(600, NewDirectoryDialogWidth(longPath));
  EXPECT_EQ(500, RenameDialogWidth(longPath, u"b.wav"));
  const TString middle(u"/some/folder/of/middle/length/");
  // Between the limits the margin is exactly 40. The path was chosen to fall in that range, since
  // a clamped width would hide the margin.
  EXPECT_EQ(TextWidthInRole(middle, TFontRole::kStandard) + 40, NewDirectoryDialogWidth(middle));
}

TEST_F(DirOrFileDialogsTest, CreateNewFolders) {
  mFolder.AddFolder("existing");
  const struct {
    const char16_t* mName;
    const char* mMade;
    int mRescans;
  } cases[] = {
      {u"", nullptr, 0},
      {u"existing", "existing", 0},  // silently, without a rescan
      {u"new", "new", 1},
      {u"x/../y", "y", 1},  // resolved before it is made
  };
  for (const auto& c : cases) {
    // Reset per case, so the table holds the rescans of one call and not a running total.
    mBrowser.mRescans = 0;
    // True even for the empty name and for a folder that is already there: having nothing to do
    // counts as success.
    EXPECT_TRUE(CreateNamedDirectory(&mBrowser, Folder(), TString(c.mName)));
    EXPECT_EQ(c.mRescans, mBrowser.mRescans) << TPathBytes(c.mName).CStr();
    if (c.mMade) {
      EXPECT_TRUE(Exists(c.mMade));
    }
  }
  // "x/../y" is reduced to "y" first, so the "x" in the middle must not appear on disk.
  EXPECT_FALSE(Exists("x"));
  EXPECT_TRUE(sDialogMessages.empty());

  // Missing parents are not made: the attempt fails, rescans and says so.
  mBrowser.mRescans = 0;
  // "a" does not exist, so "a/b" cannot be made in one step. The rescan still happens, unlike
  // after a failed rename.
  EXPECT_FALSE(CreateNamedDirectory(&mBrowser, Folder(), u"a/b"));
  EXPECT_EQ(1, mBrowser.mRescans);
  ASSERT_EQ(1u, sDialogMessages.size());
  // The message names the folder that was to receive the new one, not the name that was typed.
  EXPECT_EQ("2 Failed to create a new directory in '" + mFolder.Path() +
                "'.\n\nPlease make sure that you have permissions to modify the given directory.",
            sDialogMessages[0]);
}

// The rescan count is never reset here, so the expected values add up over the calls: 0, then 1,
// then 2.
TEST_F(DirOrFileDialogsTest, RenameFilesAndFolders) {
  mFolder.AddFile("Kick.wav");
  mFolder.AddFile("snare.wav");
  mFolder.AddFolder("Drums");
  // Unchanged or empty: nothing on disk, no rescan.
  EXPECT_TRUE(RenameDirOrFile(&mBrowser, Folder(), u"Kick.wav", u"Kick.wav"));
  // An empty new name is taken as no change and answers true, like the unchanged name above.
  EXPECT_TRUE(RenameDirOrFile(&mBrowser, Folder(), u"Kick.wav", u""));
  EXPECT_EQ(0, mBrowser.mRescans);
  // A change of case alone renames.
  EXPECT_TRUE(RenameDirOrFile(&mBrowser, Folder(), u"Kick.wav", u"kick.wav"));
  EXPECT_TRUE(Exists("kick.wav"));
  // Both spellings are checked because the old one must be gone. This holds only on a file system
  // that tells case apart.
  EXPECT_FALSE(Exists("Kick.wav"));
  EXPECT_EQ(1, mBrowser.mRescans);
  EXPECT_TRUE(RenameDirOrFile(&mBrowser, Folder(), u"Drums", u"Percussion"));
  EXPECT_TRUE(Exists("Percussion"));
  EXPECT_EQ(2, mBrowser.mRescans);
  EXPECT_TRUE(sDialogMessages.empty());

  // Another entry of the new name stays; the failure names the old path.
  EXPECT_FALSE(RenameDirOrFile(&mBrowser, Folder(), u"kick.wav", u"snare.wav"));
  EXPECT_TRUE(Exists("kick.wav"));
  // Still 2 from the successes above: a rename that fails asks for no rescan.
  EXPECT_EQ(2, mBrowser.mRescans);
  // A missing source fails as well and adds the second message. Only the first message's text is
  // compared below.
  EXPECT_FALSE(RenameDirOrFile(&mBrowser, Folder(), u"gone.wav", u"other.wav"));
  ASSERT_EQ(2u, sDialogMessages.size());
  EXPECT_EQ("2 Failed to rename '" + mFolder.Path() +
                "kick.wav'.\n\nPlease make sure that you have permissions to modify the given "
                "directory.",
            sDialogMessages[0]);
}

// The dialogs as windows over the test's window, which stands in for the
// main window.
class DirOrFileDialogWindowTest : public DirOrFileDialogsTest {
 protected:
  DirOrFileDialogWindowTest() { mRig.mpPlatform->mpMainWindow = mpWindow.Get(); }
  // A test that stops at a failed assertion can leave a dialog open. Such dialogs are closed
  // first, while the window is still the platform's main window, and the pointer is reset so that
  // it does not outlast the test.
  ~DirOrFileDialogWindowTest() override {
    mpWindow->CloseChildWindowsOfKind(kModalDialogKind);
    mRig.mpPlatform->mpMainWindow = nullptr;
  }

  // Turns one byte into one key, so it suits ASCII text only. The keys go to the window rather
  // than to the field, so the text arrives only if the field has the focus.
  static void TypeText(TWindow& window, const char* text) {
    for (const char* c = text; *c; ++c) TDialogRig::Type(&window, CharKey(char16_t(*c)));
  }
  // Takes the first text view among the direct children, so the path has to come before other text
  // views. Without one the result is empty and the comparison fails.
  static std::string PathText(const TDirOrFileNameDialog& dialog) {
    for (const TPtr<TView>& child : dialog.ContentView()->Children()) {
      if (auto* text = dynamic_cast<TTextView*>(child.Get())) {
        return TPathBytes(text->DisplayText()).CStr();
      }
    }
    return std::string();
  }
  // Writes the picture for people to look at; it is compared with nothing. A failed assertion
  // leaves only this helper, and the calling test goes on.
  void Screenshot(TWindow& dialog, const std::string& name) {
    TMemorySurface* surface = mRig.Draw(&dialog);
    ASSERT_NE(surface, nullptr);
    const std::string folder = VelmoraTest::TempRoot() + "/browser-screenshots/";
    std::filesystem::create_directories(folder);
    ViewTest::WritePng(folder + name, ViewTest::ImageOf(*surface));
  }

  TScopedFonts mFonts;
};

TEST_F(DirOrFileDialogWindowTest, TheNewFolderDialogCreatesWhatIsTypedOnReturn) {
  // The pointer keeps the object alive after its window closes, so HasHandle() can still be asked
  // at the end.
  const TPtr<TNewDirectoryDialog> dialog(new TNewDirectoryDialog(&mBrowser, Folder()));
  ASSERT_TRUE(dialog->HasHandle());
  const int32_t width = NewDirectoryDialogWidth(Folder());
  EXPECT_EQ(TPathBytes(dialog->SubTitle()).CStr(), std::string("Create a new directory"));
  EXPECT_EQ(dialog->ContentView()->Size(), (TSurfaceSize{width, 82}));
  EXPECT_EQ(dialog->Field()->Position(), (TPoint{8, 26}));
  // The field starts at 8 and is 16 narrower than the content, which leaves 8 on either side.
  EXPECT_EQ(dialog->Field()->Size(), (TSurfaceSize{width - 16, 18}));
  EXPECT_TRUE(dialog->Field()->IsEditing());
  EXPECT_EQ(TPathBytes(dialog->Field()->Text()).CStr(), std::string());
  // The 40 taken off here is the margin that the width function adds. A path of 300 gives a width
  // of 340 and 300 of room, so it is shortened only once the width hits its upper limit.
  EXPECT_EQ(PathText(*dialog), TPathBytes(FitTextMiddleToWidth(Folder(), width - 40,
                                                               TFontRole::kStandard))
                                   .CStr());
  TButton* create = FindButton(dialog->MainFrameView(), "Create");
  TButton* cancel = FindButton(dialog->MainFrameView(), "Cancel");
  ASSERT_NE(create, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(create->Size(), (TSurfaceSize{80, 22}));
  // 18 is the field's height, so the button has to start below the field's lower edge.
  EXPECT_GT(create->AbsoluteRect().mY, dialog->Field()->AbsoluteRect().mY + 18);
  EXPECT_EQ(dialog->OkKey(), 0) << "no button keys";
  EXPECT_EQ(dialog->CancelKey(), 0);
  TypeText(*dialog, "Drums");
  Screenshot(*dialog, "new-folder-dialog.png");
  TDialogRig::Type(dialog.Get(), NamedKey(kKeyCodeReturn));
  EXPECT_TRUE(Exists("Drums"));
  EXPECT_EQ(mBrowser.mRescans, 1);
  EXPECT_FALSE(dialog->HasHandle());
  EXPECT_TRUE(sDialogMessages.empty());
}

TEST_F(DirOrFileDialogWindowTest, EscapeAndCancelCloseTheDialogsWithoutAChange) {
  mFolder.AddFile("kick.wav");
  // Neither way out may change the disk, so the second round can use the same file and names
  // again.
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape);
    const TPtr<TNewDirectoryDialog> create(new TNewDirectoryDialog(&mBrowser, Folder()));
    TypeText(*create, "x");
    const TPtr<TRenameDirOrFileDialog> rename(
        new TRenameDirOrFileDialog(&mBrowser, Folder(), u"kick.wav"));
    TypeText(*rename, "y");
    // The rename dialog opened last and lies on top, so it is closed first.
    TDirOrFileNameDialog* const dialogs[] = {rename.Get(), create.Get()};
    for (TDirOrFileNameDialog* dialog : dialogs) {
      if (escape) {
        TDialogRig::Type(dialog, NamedKey(kKeyCodeEscape));
      } else {
        TDialogRig::Click(dialog, CentreOf(*FindButton(dialog->MainFrameView(), "Cancel")));
      }
      EXPECT_FALSE(dialog->HasHandle());
    }
  }
  EXPECT_FALSE(Exists("x"));
  EXPECT_TRUE(Exists("kick.wav"));
  EXPECT_EQ(mBrowser.mRescans, 0);
}

// None of these files exists on disk: the dialog opens from the name alone and does not look for
// the entry.
TEST_F(DirOrFileDialogWindowTest, TheRenameDialogSelectsTheNameWithoutItsExtension) {
  const struct {
    const char* mName;
    int32_t mAnchor;
    int32_t mCursor;
  } cases[] = {{"kick.wav", 0, 4}, {"readme", 6, 6}, {".hidden", 7, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    const TString name = PathFromBytes(c.mName);
    const TPtr<TRenameDirOrFileDialog> dialog(
        new TRenameDirOrFileDialog(&mBrowser, Folder(), name));
    const int32_t width = RenameDialogWidth(Folder(), name);
    EXPECT_EQ(TPathBytes(dialog->SubTitle()).CStr(), std::string("Rename a file"));
    EXPECT_EQ(dialog->ContentView()->Size(), (TSurfaceSize{width, 82}));
    // The room for the path is 4 less than in the new-folder dialog, which takes off 40.
    EXPECT_EQ(PathText(*dialog), TPathBytes(FitTextMiddleToWidth(Folder() + name, width - 44,
                                                                 TFontRole::kStandard))
                                     .CStr());
    EXPECT_TRUE(dialog->Field()->IsEditing());
    EXPECT_EQ(dialog->Field()->AnchorPosition(), c.mAnchor);
    EXPECT_EQ(dialog->Field()->CursorPosition(), c.mCursor);
    EXPECT_EQ(dialog->OkKey(), u'r');
    EXPECT_EQ(dialog->CancelKey(), u'c');
    // Only "kick.wav" has its anchor at 0, so one picture is written.
    if (c.mAnchor == 0) Screenshot(*dialog, "rename-dialog.png");
    TDialogRig::Type(dialog.Get(), NamedKey(kKeyCodeEscape));
  }
}

TEST_F(DirOrFileDialogWindowTest, TheRenameDialogRenamesByReturnOrItsButton) {
  mFolder.AddFile("kick.wav");
  mFolder.AddFolder("Drums");
  // Typing replaces the selected "kick"; the extension stays.
  const TPtr<TRenameDirOrFileDialog> file(
      new TRenameDirOrFileDialog(&mBrowser, Folder(), u"kick.wav"));
  TypeText(*file, "snare");
  TDialogRig::Type(file.Get(), NamedKey(kKeyCodeReturn));
  EXPECT_TRUE(Exists("snare.wav"));
  EXPECT_FALSE(Exists("kick.wav"));
  EXPECT_EQ(mBrowser.mRescans, 1);
  EXPECT_FALSE(file->HasHandle());

  const TPtr<TRenameDirOrFileDialog> folder(
      new TRenameDirOrFileDialog(&mBrowser, Folder(), u"Drums"));
  // "Drums" has no dot, so the cursor waits at its end and the typed "2" makes "Drums2".
  TypeText(*folder, "2");
  TDialogRig::Click(folder.Get(), CentreOf(*FindButton(folder->MainFrameView(), "Rename")));
  EXPECT_TRUE(Exists("Drums2")) << "nothing selected: typing appends";
  EXPECT_EQ(mBrowser.mRescans, 2);
  EXPECT_FALSE(folder->HasHandle());

  // Unchanged: nothing on disk, no rescan, the dialog closes.
  const TPtr<TRenameDirOrFileDialog> same(
      new TRenameDirOrFileDialog(&mBrowser, Folder(), u"Drums2"));
  TDialogRig::Type(same.Get(), NamedKey(kKeyCodeReturn));
  EXPECT_EQ(mBrowser.mRescans, 2);
  EXPECT_FALSE(same->HasHandle());
  EXPECT_TRUE(sDialogMessages.empty());
}

TEST_F(DirOrFileDialogWindowTest, ADialogOutlivesTheBrowserThatOpenedIt) {
  mFolder.AddFile("kick.wav");
  // Created on the heap, unlike the fixture's mBrowser, so that it can go away while the dialogs
  // are open.
  TPtr<BrowserTest::TTestDiskBrowser> browser(new BrowserTest::TTestDiskBrowser());
  const TPtr<TRenameDirOrFileDialog> rename(
      new TRenameDirOrFileDialog(browser.Get(), Folder(), u"kick.wav"));
  const TPtr<TNewDirectoryDialog> create(new TNewDirectoryDialog(browser.Get(), Folder()));
  // Drops the test's reference before anything is confirmed. From here the dialogs must do their
  // work on disk without relying on the browser being there.
  browser = nullptr;
  TypeText(*rename, "snare");
  TDialogRig::Type(rename.Get(), NamedKey(kKeyCodeReturn));
  TypeText(*create, "new");
  TDialogRig::Type(create.Get(), NamedKey(kKeyCodeReturn));
  EXPECT_TRUE(Exists("snare.wav"));
  EXPECT_TRUE(Exists("new"));
}

}  // namespace

}  // namespace velmora
