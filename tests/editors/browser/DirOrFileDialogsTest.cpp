#include "editors/browser/DirOrFileDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editors/browser/FileListBrowser.h"
#include "editors/browser/FileListTestSupport.h"
#include "foundation/system/Messages.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/ControlTestSupport.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using ControlsTest::TScopedFonts;

class TRescanCounter : public TFileListBrowser {
 public:
  void Rescan() override { ++mRescans; }
  int mRescans = 0;
};

std::vector<std::string> sDialogMessages;
TString RecordDialogBox(TMessageKind kind, const TString& text, const TString& /*caption*/,
                        const TStringList& /*buttons*/, const TString& /*icon*/) {
  sDialogMessages.push_back(std::to_string(int(kind)) + " " + TPathBytes(text).CStr());
  return TString(u"OK");
}

void RecordDialogMessage(void* /*owner*/, const TString& text, TMessageKind kind) {
  sDialogMessages.push_back(std::to_string(int(kind)) + " " + TPathBytes(text).CStr());
}

// The view rig's instance holds the message hooks.
class DirOrFileDialogsTest : public ControlsFixture {
 protected:
  DirOrFileDialogsTest() {
    sDialogMessages.clear();
    SetMessageBoxHook(&RecordDialogBox);
    SetStatusViewMessagePresenter(this, &RecordDialogMessage);
  }
  ~DirOrFileDialogsTest() override {
    ClearStatusViewMessagePresenter(this, &RecordDialogMessage);
    SetMessageBoxHook(nullptr);
  }

  TString Folder() const { return mFolder.Folder().Path(); }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(mFolder.Path() + name);
  }

  TFileListFixtureFolder mFolder;
  TRescanCounter mBrowser;
};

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

TEST_F(DirOrFileDialogWidthTest, WidthsFollowThePath) {
  EXPECT_EQ(200, NewDirectoryDialogWidth(u"/a/"));
  EXPECT_EQ(200, RenameDialogWidth(u"/a/", u"b.wav"));
  const TString longPath = TString(u"/") + TString(std::u16string(300, u'w').c_str()) + u"/";
  ASSERT_GT(TextWidthInRole(longPath, TFontRole::kStandard), 600);
  EXPECT_EQ(600, NewDirectoryDialogWidth(longPath));
  EXPECT_EQ(500, RenameDialogWidth(longPath, u"b.wav"));
  const TString middle(u"/some/folder/of/middle/length/");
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
    mBrowser.mRescans = 0;
    EXPECT_TRUE(CreateNamedDirectory(&mBrowser, Folder(), TString(c.mName)));
    EXPECT_EQ(c.mRescans, mBrowser.mRescans) << TPathBytes(c.mName).CStr();
    if (c.mMade) {
      EXPECT_TRUE(Exists(c.mMade));
    }
  }
  EXPECT_FALSE(Exists("x"));
  EXPECT_TRUE(sDialogMessages.empty());

  // Missing parents are not made: the attempt fails, rescans and says so.
  mBrowser.mRescans = 0;
  EXPECT_FALSE(CreateNamedDirectory(&mBrowser, Folder(), u"a/b"));
  EXPECT_EQ(1, mBrowser.mRescans);
  ASSERT_EQ(1u, sDialogMessages.size());
  EXPECT_EQ("2 Failed to create a new directory in '" + mFolder.Path() +
                "'.\n\nPlease make sure that you have permissions to modify the given directory.",
            sDialogMessages[0]);
}

TEST_F(DirOrFileDialogsTest, RenameFilesAndFolders) {
  mFolder.AddFile("Kick.wav");
  mFolder.AddFile("snare.wav");
  mFolder.AddFolder("Drums");
  // Unchanged or empty: nothing on disk, no rescan.
  EXPECT_TRUE(RenameDirOrFile(&mBrowser, Folder(), u"Kick.wav", u"Kick.wav"));
  EXPECT_TRUE(RenameDirOrFile(&mBrowser, Folder(), u"Kick.wav", u""));
  EXPECT_EQ(0, mBrowser.mRescans);
  // A change of case alone renames.
  EXPECT_TRUE(RenameDirOrFile(&mBrowser, Folder(), u"Kick.wav", u"kick.wav"));
  EXPECT_TRUE(Exists("kick.wav"));
  EXPECT_FALSE(Exists("Kick.wav"));
  EXPECT_EQ(1, mBrowser.mRescans);
  EXPECT_TRUE(RenameDirOrFile(&mBrowser, Folder(), u"Drums", u"Percussion"));
  EXPECT_TRUE(Exists("Percussion"));
  EXPECT_EQ(2, mBrowser.mRescans);
  EXPECT_TRUE(sDialogMessages.empty());

  // Another entry of the new name stays; the failure names the old path.
  EXPECT_FALSE(RenameDirOrFile(&mBrowser, Folder(), u"kick.wav", u"snare.wav"));
  EXPECT_TRUE(Exists("kick.wav"));
  EXPECT_EQ(2, mBrowser.mRescans);
  EXPECT_FALSE(RenameDirOrFile(&mBrowser, Folder(), u"gone.wav", u"other.wav"));
  ASSERT_EQ(2u, sDialogMessages.size());
  EXPECT_EQ("2 Failed to rename '" + mFolder.Path() +
                "kick.wav'.\n\nPlease make sure that you have permissions to modify the given "
                "directory.",
            sDialogMessages[0]);
}

}  // namespace

}  // namespace velmora
