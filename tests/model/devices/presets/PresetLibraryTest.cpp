/*
 * Runs a test preset kind against real folders: listing, stepping through, saving, renaming,
 * deleting and importing presets, and the cache that keeps the folder listings. Tests write preset
 * files directly, call Refresh() so that the cache reads the folders again, and then work through
 * the node, whose presets are addressed by their index in the listing: Init first, then the
 * factory presets, then the user's. Dialogs are answered by a script and messages are collected by
 * a recorder, so a test can check both what was asked and what happened on disk. The last tests
 * use the cache and the folder walk directly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/undo/UndoChain.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/presets/PresetFileCache.h"
#include "model/devices/presets/TestPresetKind.h"
#include "support/TestEnvironment.h"

namespace velmora {

// Another kind with the same folders, which hears of other changes.
class TOtherTestKind : public TTestKind {
 public:
  // While the base constructor runs, the object still counts as a TTestKind, so the element name
  // is set again once it is a TOtherTestKind.
  TOtherTestKind() { UpdateElementName(); }
};

namespace {

using VelmoraTest::FileThere;
using VelmoraTest::ReadFileText;
using VelmoraTest::TBangCounter;
using VelmoraTest::TDialogScript;
using VelmoraTest::Text;
using VelmoraTest::TMessageRecorder;
using VelmoraTest::TRefusal;
using VelmoraTest::Utf8;
using VelmoraTest::WriteFileText;

using TStrings = std::vector<std::string>;

// Wraps a folder as the single library "L", for tests that ask the cache directly instead of going
// through a kind.
TList<TPresetLibrary> OneLibrary(const TDirectory& folder) {
  TList<TPresetLibrary> libraries;
  libraries.Append({folder, TString(u"L")});
  return libraries;
}

// Gives a test its own device model, a document with one node of the kind, and the kind's factory
// and user folders. The folder strings end in a slash, so file names are simply appended.
class PresetLibrary : public ::testing::Test, protected VelmoraTest::TGestures {
 protected:
  PresetLibrary()
      : mFactory(mModel.mFactoryFolder + "Test Kinds/"), mUser(mModel.mUserFolder + "Test Kinds/") {}

  TDocumentRoot& GestureDocument() override { return mDocument; }

  // A preset file of the kind holding the level.
  void WritePreset(const std::string& path, int level) {
    // Creates the sub-folders on the way, so a path like "Leads/Saw.xvmo" needs no preparation.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileText(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TestKind><Level>" +
                            std::to_string(level) + "</Level></TestKind>\n");
  }
  // Gives the presets in index order as "library|name", so a position in the result is the index
  // that the node's other methods take.
  TStrings Listing() const {
    TStrings names;
    for (int i = 0; i < mKind.PresetCount(); ++i) {
      const TPresetDocumentNode::TPresetInfo info = mKind.PresetInfoAt(i);
      names.push_back(Utf8(info.mLibrary) + "|" + Utf8(info.mName));
    }
    return names;
  }
  // WritePreset() goes past the program's own file classes, so the cache does not hear of its
  // files. Without this call a folder that was listed before would keep its old entries.
  void Refresh() {
    TPresetFileCache::Instance()->InvalidateLibrary();
    TPresetFileCache::Instance()->InvalidateUserLibrary();
  }

  // The order of these members matters: the folders are derived from mModel and mKind refers into
  // mDocument, so both have to be constructed earlier.
  TDeviceModelScope mModel;
  TTestKindDocument mDocument;
  TTestKind& mKind = *mDocument.mpKind;
  const std::string mFactory;
  const std::string mUser;
};

TEST(PresetNames, NamesComeFromPathsBelowTheirLibrary) {
  TStringList wildcards;
  wildcards.Append(Text("*.xvmt"));
  const TDirectory library(Text("/lib/Effect Chains/"));
  // The sub-folder becomes part of the name, joined with " - ", and the extension goes because a
  // wildcard matches it. "Clean.txt" below matches none and keeps its extension.
  EXPECT_EQ("Guitars - Clean", Utf8(PresetNameFromPath(Text("/lib/Effect Chains/Guitars/Clean.xvmt"), library, wildcards)));
  EXPECT_EQ("Clean.txt", Utf8(PresetNameFromPath(Text("/lib/Effect Chains/Clean.txt"), library, wildcards)));
  // The other direction: the extension is taken from the wildcard, and the folder here is given
  // without its closing slash.
  EXPECT_EQ("/lib/x/Warm.xvmt", Utf8(PresetFilePath(Text("Warm"), TDirectory(Text("/lib/x")), Text("*.xvmt"))));
  EXPECT_EQ("Init", Utf8(DefaultPresetName()));
  EXPECT_EQ("User Library", Utf8(UserLibraryName()));
}

TEST(PresetNames, DefaultFoldersLieInTheProductsDocumentsFolder) {
  TDirectory expected = TDirectory::UserDocuments();
  expected.Descend(ExpandProductMacros(TString(u"$MProductString")));
  EXPECT_EQ(Utf8(expected.Path()) + "User Library/", Utf8(UserPresetLibraryPath().Path()));
  EXPECT_EQ(Utf8(expected.Path()) + "Installed Libraries/", Utf8(InstalledPresetLibrariesPath().Path()));
  EXPECT_EQ(Utf8(TDirectory::Resources().Path()) + "Library/", Utf8(FactoryLibraryFolder().Path()));
}

TEST_F(PresetLibrary, AFreshNodeHasInitSelected) {
  EXPECT_EQ(0, mKind.SelectedPresetIndex());
  EXPECT_EQ("", Utf8(mKind.SelectedPresetPath()));
  EXPECT_FALSE(mKind.IsUserPresetSelected());
  EXPECT_EQ((TStrings{"Bundled Content|Init"}), Listing());
  // Indexes just past either end give an empty record instead of failing; with Init alone in the
  // list, 1 is already past it.
  EXPECT_EQ(TPresetDocumentNode::TPresetInfo{}, mKind.PresetInfoAt(1));
  EXPECT_EQ(TPresetDocumentNode::TPresetInfo{}, mKind.PresetInfoAt(-1));
}

// Within a folder the sub-folders come before the files, and numbers compare by value, so "Pad 9"
// precedes "Pad 10". "notes.txt" is left out although its content is a valid preset, because the
// file name decides.
TEST_F(PresetLibrary, ListingsGoDepthFirstInNaturalOrder) {
  WritePreset(mFactory + "Pad 10.xvmo", 10);
  WritePreset(mFactory + "Pad 9.xvmo", 9);
  WritePreset(mFactory + "Leads/Saw.xvmo", 1);
  WritePreset(mFactory + "notes.txt", 0);
  WritePreset(mUser + "a - b.xml", 2);
  WritePreset(mUser + "a/b.xvmo", 3);
  Refresh();
  EXPECT_EQ((TStrings{"Bundled Content|Init", "Bundled Content|Leads - Saw", "Bundled Content|Pad 9",
                      "Bundled Content|Pad 10", "User Library|a - b", "User Library|a - b"}),
            Listing());
  // The one in the sub-folder comes first.
  EXPECT_EQ(4, mKind.IndexOfPreset(Text("a - b"), TString()));
  // "a/b.xvmo" and "a - b.xml" come out with the same name, so the name alone cannot tell them
  // apart; the path shows which one index 4 is.
  EXPECT_EQ(mUser + "a/b.xvmo", Utf8(mKind.PresetInfoAt(4).mPath));
  EXPECT_EQ(2, mKind.IndexOfPreset(Text("Pad 9"), Text("Bundled Content")));
  EXPECT_EQ(-1, mKind.IndexOfPreset(Text("Pad 9"), Text("User Library")));
}

TEST_F(PresetLibrary, NextAndPreviousWrapThroughInit) {
  WritePreset(mFactory + "F1.xvmo", 1);
  Refresh();
  // The list is Init and F1, so going back from index 0 wraps to index 1.
  Gesture([&] { EXPECT_TRUE(mKind.ApplyPreviousPreset()); });
  EXPECT_EQ("Apply Preset", LastStepName());
  EXPECT_EQ("F1", Utf8(mKind.SelectedPresetName()));
  EXPECT_EQ(1, mKind.mLevel.Value());
  WritePreset(mUser + "U1.xvmo", 5);
  Refresh();
  // The list is now Init, F1, U1. Back from Init gives U1 at index 2, and one step on from there
  // wraps to Init, which also returns the level to 0.
  EXPECT_TRUE(mKind.ApplyFirstPreset());
  EXPECT_TRUE(mKind.ApplyPreviousPreset());
  EXPECT_EQ("U1", Utf8(mKind.SelectedPresetName()));
  EXPECT_TRUE(mKind.IsUserPresetSelected());
  EXPECT_EQ(5, mKind.mLevel.Value());
  // Applying changes the level from 0 to 5, yet this does not count as a modification by the user.
  EXPECT_FALSE(mKind.SelectedPresetIsModified());
  EXPECT_TRUE(mKind.ApplyNextPreset());
  EXPECT_EQ(0, mKind.SelectedPresetIndex());
  EXPECT_EQ(0, mKind.mLevel.Value());
}

TEST_F(PresetLibrary, SavingRefusesBadNamesAndAsksBeforeOverwriting) {
  {
    TMessageRecorder messages;
    EXPECT_FALSE(mKind.SaveUserPreset(Text("a/b")));
    EXPECT_EQ((TStrings{"2: A preset name must not contain the letters '/\\|*?<>:\"'\n"
                        "Please use a different name."}),
              messages.mMessages);
  }
  // The refused save has not even created the user folder; the accepted one below does so itself.
  EXPECT_FALSE(FileThere(mUser));
  mKind.mLevel = 4;
  ASSERT_TRUE(mKind.SaveUserPreset(Text("Warm")));
  const std::string xml = ReadFileText(mUser + "Warm.xvmo");
  // A preset file carries neither its own name nor the modified flag, while the library element
  // stays in. The name is derived from the file's path instead.
  EXPECT_EQ(std::string::npos, xml.find("SelectedPresetName")) << xml;
  EXPECT_EQ(std::string::npos, xml.find("SelectedPresetIsModified")) << xml;
  EXPECT_NE(std::string::npos, xml.find("<SelectedPresetLibrary>")) << xml;
  EXPECT_EQ("Warm", Utf8(mKind.SelectedPresetName()));
  EXPECT_TRUE(mKind.IsUserPresetSelected());
  // The node's own members are saved in their old order again.
  const std::string document = VelmoraTest::SavedXml(mDocument);
  EXPECT_LT(document.find("<SelectedPresetName>"), document.find("<SelectedPresetLibrary>"));
  EXPECT_LT(document.find("<SelectedPresetLibrary>"), document.find("<SelectedPresetIsModified>"));
  EXPECT_LT(document.find("<SelectedPresetIsModified>"), document.find("<Level>"));

  TDialogScript dialogs;
  // The answers are used up in order: "No" leaves level 4 in the file, "Yes" replaces it with 6.
  // The first save of "Warm" showed no dialog, as no such file was there.
  dialogs.mAnswers = {"No", "Yes"};
  mKind.mLevel = 6;
  EXPECT_FALSE(mKind.SaveUserPreset(Text("Warm")));
  EXPECT_NE(std::string::npos, ReadFileText(mUser + "Warm.xvmo").find("<Level>4</Level>"));
  EXPECT_TRUE(mKind.SaveUserPreset(Text("Warm")));
  EXPECT_NE(std::string::npos, ReadFileText(mUser + "Warm.xvmo").find("<Level>6</Level>"));
  EXPECT_EQ((TStrings{"Confirm overwrite: Overwrite existing preset?",
                      "Confirm overwrite: Overwrite existing preset?"}),
            dialogs.mShown);
}

// A selection without a library is looked up by name alone. With Init and the factory's "Pad" it
// resolves to index 1; once the user library has a "Pad" as well, that one wins at index 2. "Lone"
// is in neither library and gives -1, though its file was written.
TEST_F(PresetLibrary, SavingOutsideTheUserLibrarySelectsTheFileName) {
  WritePreset(mFactory + "Pad.xvmo", 1);
  Refresh();
  const std::string folder = VelmoraTest::CurrentTestFolder("outside-");
  ASSERT_TRUE(mKind.SavePresetToFile(Text(folder + "Pad.xvmo")));
  EXPECT_EQ("Pad", Utf8(mKind.SelectedPresetName()));
  EXPECT_EQ("", Utf8(mKind.SelectedPresetLibrary()));
  EXPECT_EQ(1, mKind.SelectedPresetIndex());
  ASSERT_TRUE(mKind.SaveUserPreset(Text("Pad")));
  ASSERT_TRUE(mKind.SavePresetToFile(Text(folder + "Pad.xvmo")));
  EXPECT_EQ(2, mKind.SelectedPresetIndex());
  ASSERT_TRUE(mKind.SavePresetToFile(Text(folder + "Lone.xvmo")));
  EXPECT_EQ(-1, mKind.SelectedPresetIndex());
}

TEST_F(PresetLibrary, RenamingAndDeletingRefuseWhatIsNotAUserPreset) {
  for (const char* name : {"A", "B", "C"}) {
    WritePreset(mFactory + name + ".xvmo", 1);
  }
  WritePreset(mUser + "Mine.xvmo", 1);
  Refresh();
  // The indexes rest on the list Init 0, A 1, B 2, C 3, Mine 4. Init counts as a factory preset
  // when deleting. Renaming always passes the bad name "x|y", so the first two cases also show
  // that the origin of the preset is checked before the new name.
  const std::vector<TRefusal> refusals = {
      {"rename unsaved", -1, true, "2: Can not rename a preset which was not (yet) saved."},
      {"rename factory", 3, true, "2: Can not rename factory presets!"},
      {"rename to a bad name", 4, true,
       "2: A preset name must not contain the letters '/\\|*?<>:\"'\nPlease use a different name."},
      {"delete unsaved", -1, false, "2: Can not delete a preset which was not (yet) saved."},
      {"delete factory", 0, false, "2: Can not delete factory presets!"},
      {"delete beyond the end", 9, false, "2: The preset does not or no longer exist!"},
  };
  for (const TRefusal& refusal : refusals) {
    SCOPED_TRACE(refusal.mWhat);
    // A new recorder for each case, so that exactly one message is expected each time.
    TMessageRecorder messages;
    EXPECT_FALSE(refusal.mRename ? mKind.RenamePreset(refusal.mIndex, Text("x|y"))
                                 : mKind.DeletePreset(refusal.mIndex));
    EXPECT_EQ((TStrings{refusal.mMessage}), messages.mMessages);
  }
  // A valid name for an index past the end touches no file.
  TMessageRecorder messages;
  EXPECT_FALSE(mKind.RenamePreset(9, Text("Mine")));
  EXPECT_EQ((TStrings{"2: The preset does not or no longer exist!"}), messages.mMessages);
  EXPECT_TRUE(FileThere(mUser + "Mine.xvmo"));
}

TEST_F(PresetLibrary, RenamingKeepsTheSubFolderAndTrashesAReplacedPreset) {
  WritePreset(mUser + "Sub/Old.xvmo", 1);
  WritePreset(mUser + "Sub/Taken.xvmo", 2);
  WritePreset(mUser + "Other.xvmo", 3);
  Refresh();
  // The listed name contains the sub-folder, while the new name passed to RenamePreset() is only
  // the last part: "Taken" becomes "Sub/Taken.xvmo". The index stays usable after the "No", since
  // nothing was renamed.
  const int old = mKind.IndexOfPreset(Text("Sub - Old"), TString());
  ASSERT_NE(-1, old);
  {
    TDialogScript dialogs;
    dialogs.mAnswers = {"No"};
    EXPECT_FALSE(mKind.RenamePreset(old, Text("Taken")));
    EXPECT_EQ((TStrings{"Confirm overwrite: A preset with the given name already exists.\n"
                        "Do you want to overwrite it?"}),
              dialogs.mShown);
  }
  // Suppressed dialogs answer neither: the rename goes on, the replaced
  // file goes to the trash.
  EXPECT_TRUE(mKind.RenamePreset(old, Text("Taken")));
  EXPECT_FALSE(FileThere(mUser + "Sub/Old.xvmo"));
  EXPECT_NE(std::string::npos, ReadFileText(mUser + "Sub/Taken.xvmo").find("<Level>1</Level>"));
  // This is the trash folder of the freedesktop layout below XDG_DATA_HOME, which must be set in
  // the environment of the test. Level 2 shows that the replaced file ended up there, not the
  // renamed one.
  const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/Taken.xvmo";
  EXPECT_NE(std::string::npos, ReadFileText(trash).find("<Level>2</Level>"));

  // The selected preset keeps its selection under the new name.
  EXPECT_TRUE(mKind.ApplyPreset(mKind.IndexOfPreset(Text("Other"), TString())));
  EXPECT_TRUE(mKind.RenamePreset(mKind.SelectedPresetIndex(), Text("Renamed")));
  EXPECT_EQ("Renamed", Utf8(mKind.SelectedPresetName()));
  EXPECT_TRUE(mKind.IsUserPresetSelected());
}

TEST_F(PresetLibrary, DeletingTheSelectedPresetLeavesAModifiedInit) {
  WritePreset(mUser + "Keep.xvmo", 1);
  WritePreset(mUser + "Doomed.xvmo", 2);
  Refresh();
  ASSERT_TRUE(mKind.ApplyPreset(mKind.IndexOfPreset(Text("Doomed"), TString())));
  TDialogScript dialogs;
  dialogs.mAnswers = {"No", "Yes", "Yes"};
  // The index is taken once and used for both attempts, which works because the refused deletion
  // leaves the list as it is.
  const int doomed = mKind.SelectedPresetIndex();
  EXPECT_FALSE(mKind.DeletePreset(doomed));
  EXPECT_EQ("Confirm delete: Are you sure that you want to delete the preset '" + mUser + "Doomed.xvmo'?",
            dialogs.mShown[0]);
  EXPECT_TRUE(mKind.DeletePreset(doomed));
  EXPECT_FALSE(FileThere(mUser + "Doomed.xvmo"));
  EXPECT_EQ("Init", Utf8(mKind.SelectedPresetName()));
  EXPECT_EQ("Bundled Content", Utf8(mKind.SelectedPresetLibrary()));
  EXPECT_TRUE(mKind.SelectedPresetIsModified());
  // The values of the deleted preset stay in the node. That is why Init is marked modified: its
  // own level would be 0.
  EXPECT_EQ(2, mKind.mLevel.Value());

  // Saving under a new name asks nothing, so the third answer is left for deleting "Keep". As
  // "Keep" is not the selected preset, the selection and its flag stay.
  ASSERT_TRUE(mKind.SaveUserPreset(Text("Chosen")));
  EXPECT_TRUE(mKind.DeletePreset(mKind.IndexOfPreset(Text("Keep"), TString())));
  EXPECT_EQ("Chosen", Utf8(mKind.SelectedPresetName()));
  EXPECT_FALSE(mKind.SelectedPresetIsModified());
}

TEST_F(PresetLibrary, ImportingCopiesIntoTheUserLibrary) {
  const std::string folder = VelmoraTest::CurrentTestFolder("import-");
  WritePreset(folder + "Bass.xml", 7);
  TDialogScript dialogs;
  dialogs.mChosenPaths = {folder + "Bass.xml"};
  // The first import finds no "Bass.xml" in the user library and asks nothing, so this answer
  // serves the second one.
  dialogs.mAnswers = {"No"};
  Gesture([&] { EXPECT_TRUE(mKind.ImportPreset()); });
  EXPECT_EQ("Import Preset", LastStepName());
  EXPECT_EQ(7, mKind.mLevel.Value());
  EXPECT_TRUE(FileThere(mUser + "Bass.xml"));
  EXPECT_EQ("Bass", Utf8(mKind.SelectedPresetName()));
  EXPECT_TRUE(mKind.IsUserPresetSelected());
  // The same file again: asked, and "No" keeps the one there.
  EXPECT_FALSE(mKind.ImportPresetFile(Text(folder + "Bass.xml")));
  EXPECT_EQ((TStrings{"open: Import Test Kind Preset", "Confirm overwrite: Overwrite existing user preset?"}),
            dialogs.mShown);

  // Loading reads the file where it lies, without a copy. The selection therefore gets no library,
  // unlike after the import.
  Gesture([&] { EXPECT_TRUE(mKind.LoadPreset(Text(folder + "Bass.xml"))); });
  EXPECT_EQ("Load Preset", LastStepName());
  EXPECT_EQ("", Utf8(mKind.SelectedPresetLibrary()));
  // A file that does not load changes nothing.
  TMessageRecorder messages;
  // The selection keeps the name from the load before. The recorder takes up what is reported; the
  // text is not checked here.
  EXPECT_FALSE(mKind.ImportPresetFile(Text(folder + "Missing.xml")));
  EXPECT_EQ("Bass", Utf8(mKind.SelectedPresetName()));
}

TEST_F(PresetLibrary, SaveAsAsksForThePath) {
  const std::string folder = VelmoraTest::CurrentTestFolder("save-as-");
  TDialogScript dialogs;
  // One path for two calls: the second SavePresetAs() gets none from the script and returns false,
  // although its dialog was shown.
  dialogs.mChosenPaths = {mUser + "Deep/Chosen.xvmo"};
  std::filesystem::create_directories(mUser + "Deep");
  EXPECT_TRUE(mKind.SavePresetAs());
  // The chosen path lies in the user library, so the name is built from its sub-folder, as in a
  // listing.
  EXPECT_EQ("Deep - Chosen", Utf8(mKind.SelectedPresetName()));
  EXPECT_TRUE(mKind.IsUserPresetSelected());
  EXPECT_FALSE(mKind.SavePresetAs());
  EXPECT_EQ((TStrings{"save: Save Test Kind Preset", "save: Save Test Kind Preset"}), dialogs.mShown);
}

// The two kinds share their folders but not their class, so saving through mKind notifies the
// sibling and not the other kind. The forced notifier without a class name reaches both, which
// brings the counts to 2 and 1.
TEST_F(PresetLibrary, UserPresetChangesReachEveryNodeOfTheClass) {
  TPtr<TTestKind> sibling(new TTestKind());
  TPtr<TOtherTestKind> other(new TOtherTestKind());
  TPtr<TBangCounter> siblingHeard(new TBangCounter());
  TPtr<TBangCounter> otherHeard(new TBangCounter());
  sibling->PresetListChangedBang().AddObserver(siblingHeard.Get(), &TBangCounter::Heard);
  other->PresetListChangedBang().AddObserver(otherHeard.Get(), &TBangCounter::Heard);
  ASSERT_TRUE(mKind.SaveUserPreset(Text("Shared")));
  EXPECT_EQ(1, siblingHeard->mCount);
  EXPECT_EQ(0, otherHeard->mCount);
  // The sibling lists the new preset at once.
  EXPECT_EQ(1, sibling->UserPresetCount());
  ForceUserPresetsChangedNotifier(TString());
  EXPECT_EQ(2, siblingHeard->mCount);
  EXPECT_EQ(1, otherHeard->mCount);
  // The observers are taken off while the counters and both nodes still exist.
  sibling->PresetListChangedBang().RemoveObserver(siblingHeard.Get(), &TBangCounter::Heard);
  other->PresetListChangedBang().RemoveObserver(otherHeard.Get(), &TBangCounter::Heard);
}

// ---- cache

TEST_F(PresetLibrary, ARepeatedListingReadsNoFolder) {
  WritePreset(mFactory + "A/One.xvmo", 1);
  WritePreset(mFactory + "B/Two.xvmo", 2);
  Refresh();
  // Init counts as a factory preset, hence 3 for two files. The call also fills the cache, so it
  // has to come before the folder counter is read.
  EXPECT_EQ(3, mKind.FactoryPresetCount());
  const int64_t before = ListedPresetFolderCount();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(1, mKind.IndexOfPreset(Text("A - One"), TString()));
  }
  EXPECT_EQ(before, ListedPresetFolderCount());
  TPresetFileCache::Instance()->InvalidateLibrary();
  EXPECT_EQ(3, mKind.FactoryPresetCount());
  // Three folders are read again: the library itself, "A" and "B".
  EXPECT_EQ(before + 3, ListedPresetFolderCount());
}

TEST_F(PresetLibrary, CacheKeysFollowTheFolderRuleAndInvalidationsTheirReach) {
  TPresetFileCache& cache = *TPresetFileCache::Instance();
  // These two calls put both listings into the cache while the folders hold no presets. The tests
  // of staleness below depend on it.
  EXPECT_EQ(1, mKind.FactoryPresetCount());
  EXPECT_EQ(0, mKind.UserPresetCount());
  // Written by another program: listed only after an invalidation.
  WritePreset(mUser + "Pads/Soft.xvmo", 1);
  WritePreset(mUser + "pads/Hard.xvmo", 1);
  TStringList wildcards;
  wildcards.Append(Text("*.xvmo"));
  // The two folders differ only in case and must not share a cache entry. The test needs a file
  // system that tells them apart. The reference from the first call is still read after the
  // second, so it has to survive another listing being added.
  const TDirectory upper(Text(mUser + "Pads/"));
  const TDirectory lower(Text(mUser + "pads/"));
  const TList<TPresetDocumentNode::TPresetInfo>& soft =
      cache.PresetInfos(upper, OneLibrary(upper), wildcards, {});
  const TList<TPresetDocumentNode::TPresetInfo>& hard =
      cache.PresetInfos(lower, OneLibrary(lower), wildcards, {});
  ASSERT_EQ(1, soft.Count());
  ASSERT_EQ(1, hard.Count());
  EXPECT_EQ("Soft", Utf8(soft[0].mName));
  EXPECT_EQ("Hard", Utf8(hard[0].mName));

  // A missing folder gives the fixed entries alone.
  const TDirectory missing(Text(mUser + "Nowhere/"));
  TList<TPresetDocumentNode::TPresetInfo> fixed;
  fixed.Append({Text("Bundled Content"), Text("Init"), TString()});
  EXPECT_EQ(fixed, cache.PresetInfos(missing, OneLibrary(missing), wildcards, fixed));

  // The user library's invalidation reaches user listings only.
  EXPECT_EQ(0, mKind.UserPresetCount());
  cache.InvalidateUserLibrary();
  EXPECT_TRUE(cache.IsDirty(TDirectory(Text(mUser))));
  EXPECT_TRUE(cache.IsDirty(upper));
  EXPECT_FALSE(cache.IsDirty(TDirectory(Text(mFactory))));
  cache.InvalidateLibrary();
  EXPECT_TRUE(cache.IsDirty(TDirectory(Text(mFactory))));
  // Counting lists the user folder again and finds both files, which also clears its dirty mark
  // for the next check.
  EXPECT_EQ(2, mKind.UserPresetCount());

  // A file the program writes in a sub-folder marks the listings above.
  EXPECT_FALSE(cache.IsDirty(TDirectory(Text(mUser))));
  ASSERT_TRUE(mKind.SavePresetToFile(Text(mUser + "Pads/Third.xvmo")));
  // Both folders are listed again, so that a dirty mark found on them below comes from creating
  // "New" and not from an earlier step.
  cache.PresetInfos(upper, OneLibrary(upper), wildcards, {});
  cache.PresetInfos(lower, OneLibrary(lower), wildcards, {});
  TDirectory(Text(mUser + "Pads/New/")).Create(true);
  EXPECT_TRUE(cache.IsDirty(TDirectory(Text(mUser))));
  EXPECT_TRUE(cache.IsDirty(upper));
  // The new folder lies below "Pads", so its neighbour "pads" keeps its listing.
  EXPECT_FALSE(cache.IsDirty(lower));
}

TEST_F(PresetLibrary, FolderChangesOfOtherThreadsReachTheCacheInTheGuiRole) {
  TPresetFileCache& cache = *TPresetFileCache::Instance();
  // Lists the user folder once, as the checks below need a listing that can become dirty.
  EXPECT_EQ(0, mKind.UserPresetCount());
  const TDirectory user(Text(mUser));
  VelmoraTest::RunInRole(kThreadRoleFile, [&] { TDirectory(Text(mUser + "Later/")).Create(true); });
  // The folder already exists, but the notice still waits as a command; it takes effect when the
  // commands are processed.
  EXPECT_FALSE(cache.IsDirty(user));
  VelmoraTest::ProcessCommands();
  EXPECT_TRUE(cache.IsDirty(user));
}

TEST_F(PresetLibrary, WalksFollowNoLinkBackIntoTheTree) {
  WritePreset(mFactory + "Sub/One.xvmo", 1);
  WritePreset(mFactory + "Two.xvmo", 2);
  const std::string outside = VelmoraTest::CurrentTestFolder("outside-");
  WritePreset(outside + "Three.xvmo", 3);
  // "Loop", "Again" and "Up" lead to the library itself, to one of its sub-folders and to its
  // parent, so following them would repeat files or never end. "Linked" leads elsewhere and is
  // followed. "Again" sorts before "Sub", yet the preset is listed under "Sub": the real folder
  // wins whatever the order.
  std::filesystem::create_directory_symlink(mFactory, mFactory + "Sub/Loop");
  std::filesystem::create_directory_symlink(mFactory + "Sub", mFactory + "Again");
  std::filesystem::create_directory_symlink(mModel.mFactoryFolder, mFactory + "Up");
  std::filesystem::create_directory_symlink(outside, mFactory + "Linked");
  TStringList wildcards;
  wildcards.Append(Text("*.xvmo"));
  TStrings paths;
  for (const TString& path : ListPresetFilesRecursively(TDirectory(Text(mFactory)), wildcards)) {
    paths.push_back(Utf8(path));
  }
  EXPECT_EQ((TStrings{mFactory + "Linked/Three.xvmo", mFactory + "Sub/One.xvmo", mFactory + "Two.xvmo"}),
            paths);

  const std::string locked = VelmoraTest::CurrentTestFolder("locked-");
  WritePreset(locked + "Hidden.xvmo", 1);
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  // Some accounts, such as root, can read the folder in spite of its permissions, so the result is
  // checked only where access is really denied. The question has to be asked before the
  // permissions return.
  const bool readable = access(locked.c_str(), R_OK) == 0;
  const TStringList lockedPaths = ListPresetFilesRecursively(TDirectory(Text(locked)), wildcards);
  // The permissions are restored before any check, so the folder can be cleaned up whatever the
  // outcome. Listing an unreadable folder is expected to give an empty list.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  if (!readable) {
    EXPECT_EQ(0, lockedPaths.Count());
  }
}

}  // namespace

}  // namespace velmora
