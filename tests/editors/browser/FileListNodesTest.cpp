/*
 * Tests the rows behind the file list: which files and folders of a directory become nodes, in
 * what order, and which nodes outlive a refresh. TFileListRootNode reads the folder when it is
 * built and compares the folder with its rows again on BuildChildren, so most tests list, change
 * the disk and list again. The fixture folder makes real files with a given size and time, and
 * RowNames turns the result into plain names for comparison. Pointers to nodes are compared where
 * it matters that a row is the same object and not just an equal one. The other tests check the
 * size text, the filter for hidden entries and the folder and audio file nodes by themselves.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "editors/browser/FileListNodes.h"
#include "editors/browser/FileListTestSupport.h"

namespace velmora {
namespace {

using FileListNodesTest = ::testing::Test;

// Lists the fixture folder with defaults for the usual case: each file matches, the option to show
// all is off, and there are no folder rows. A test names only the settings it is about.
TPtr<TFileListRootNode> ListFolder(
    const TFileListFixtureFolder& fixture, TDiskBrowserSortOption sort,
    const TStringList& patterns = Patterns({u"*.*"}), bool showAll = false,
    TFileListRootNode::TListingMode mode = TFileListRootNode::kFilesOnly) {
  return TPtr<TFileListRootNode>(new TFileListRootNode(
      PlainFileRows(), mode, fixture.Folder(), fixture.Folder().Path(), patterns, showAll, sort));
}

// Sizes are rounded up to whole kilobytes of 1024 bytes, so 1025 bytes read "2 KB" and only an
// empty file reads "0 KB". A dot sets off the last three digits, and only those: 1264197632 bytes
// are 1234568 KB and read "1234.568 KB", with no second dot.
TEST(FileListNodesTest, SizeTexts) {
  const struct {
    int64_t mBytes;
    const char* mText;
  } cases[] = {
      {0, "0 KB"},
      {1, "1 KB"},
      {1024, "1 KB"},
      {1025, "2 KB"},
      {999 * 1024, "999 KB"},
      {999 * 1024 + 1, "1.000 KB"},
      {1048576, "1.024 KB"},
      {5000000, "4.883 KB"},
      {1264197632, "1234.568 KB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TString(c.mText), FileListSizeText(c.mBytes)) << c.mBytes;
  }
}

TEST(FileListNodesTest, SortOrders) {
  // The size order runs from the largest file, 8000 bytes, down to the 10 bytes of "Kick 10.wav".
  // The date order runs from the file three days later down to the one at second 0.
  const struct {
    TDiskBrowserSortOption mSort;
    std::vector<std::string> mOrder;
  } cases[] = {
      // WAV before FLAC as the patterns say, natural order inside a kind,
      // then the other kinds by their extension; "readme" has none and
      // "archive.tar.gz" is a "gz".
      {kSortAlphabetic,
       {"Kick 2.wav", "Kick 10.wav", "a.flac", "b.FLAC", "readme", "c.AIFF", "archive.tar.gz",
        "z.txt"}},
      // Newest first: the same day, the later time first.
      {kSortByDate,
       {"readme", "z.txt", "archive.tar.gz", "c.AIFF", "b.FLAC", "a.flac", "Kick 2.wav",
        "Kick 10.wav"}},
      {kSortBySize,
       {"Kick 2.wav", "a.flac", "z.txt", "readme", "c.AIFF", "b.FLAC", "archive.tar.gz",
        "Kick 10.wav"}},
  };
  TFileListFixtureFolder fixture;
  // name, size, seconds after the first: all on one day but the last.
  fixture.AddFile("Kick 10.wav", 10, 0);
  // Sizes and times do not follow the names: "Kick 10.wav" is the smallest and oldest, so each of
  // the three orders puts the files in a different sequence.
  fixture.AddFile("Kick 2.wav", 8000, 1);
  fixture.AddFile("a.flac", 7000, 2);
  fixture.AddFile("b.FLAC", 300, 3);
  fixture.AddFile("c.AIFF", 400, 4);
  fixture.AddFile("archive.tar.gz", 200, 5);
  fixture.AddFile("z.txt", 6000, 6);
  // Three days later, given in seconds, so the order by date also has to compare different days
  // and not only times of one day.
  fixture.AddFile("readme", 500, 86400 * 3);
  for (const auto& c : cases) {
    // Showing all files lists those that match neither pattern too, while the patterns still
    // decide which kinds come first.
    const auto root = ListFolder(fixture, c.mSort, Patterns({u"*.wav", u"*.flac"}), true);
    EXPECT_EQ(c.mOrder, RowNames(*root)) << int(c.mSort);
    // Refreshed unchanged, every row kept: the order stays.
    root->BuildChildren();
    EXPECT_EQ(c.mOrder, RowNames(*root)) << int(c.mSort) << " refreshed";
  }
}

TEST(FileListNodesTest, PatternsSelectTheFilesAndListEachOnce) {
  TFileListFixtureFolder fixture;
  fixture.AddFile("a.wav");
  fixture.AddFile("b.WAV");
  fixture.AddFile("c.txt");
  // "*.*" and "*.wav" both match the wave files.
  const auto root = ListFolder(fixture, kSortAlphabetic, Patterns({u"*.wav", u"*.*"}));
  // Each name appears once even though both patterns match it, and "b.WAV" shows that a pattern
  // ignores case.
  EXPECT_EQ((std::vector<std::string>{"a.wav", "b.WAV", "c.txt"}), RowNames(*root));
  const auto waves = ListFolder(fixture, kSortAlphabetic, Patterns({u"*.wav"}));
  EXPECT_EQ((std::vector<std::string>{"a.wav", "b.WAV"}), RowNames(*waves));
  EXPECT_TRUE(waves->HasChildren());
}

TEST(FileListNodesTest, RefreshKeepsTheRowsOfUnchangedFilesOnly) {
  TFileListFixtureFolder fixture;
  fixture.AddFile("kept.wav", 1, 0);
  fixture.AddFile("rewritten.wav", 1, 0);
  fixture.AddFile("gone.wav", 1, 0);
  const auto root = ListFolder(fixture, kSortAlphabetic);
  ASSERT_EQ(3, root->ChildCount());
  // Holding references keeps the old nodes alive after they leave the list. Their addresses cannot
  // be used again, so comparing pointers below really tells an old row from a new one.
  TPtr<TNodeListViewNode> kept(root->ChildByName(u"kept.wav"));
  TPtr<TNodeListViewNode> rewritten(root->ChildByName(u"rewritten.wav"));

  // Writes the file again with another size and time, so its name stays but the old row no longer
  // describes it.
  fixture.AddFile("rewritten.wav", 2, 60);
  fixture.AddFile("new.wav", 1, 0);
  ASSERT_EQ(0, unlink((fixture.Path() + "gone.wav").c_str()));
  root->BuildChildren();

  EXPECT_EQ((std::vector<std::string>{"kept.wav", "new.wav", "rewritten.wav"}), RowNames(*root));
  // The unchanged file keeps its node, while the rewritten one gets a new node that carries the
  // new size of 2 bytes.
  EXPECT_EQ(kept.Get(), root->ChildByName(u"kept.wav"));
  EXPECT_NE(rewritten.Get(), root->ChildByName(u"rewritten.wav"));
  EXPECT_EQ(2, static_cast<TFileListViewNode*>(root->ChildByName(u"rewritten.wav"))->Entry().mSize);

  // The same again: every row stays.
  TPtr<TNodeListViewNode> fresh(root->ChildByName(u"new.wav"));
  root->BuildChildren();
  EXPECT_EQ(fresh.Get(), root->ChildByName(u"new.wav"));
  EXPECT_EQ((std::vector<std::string>{"kept.wav", "new.wav", "rewritten.wav"}), RowNames(*root));
  // Only a removal: the rows left keep their order without the gone one.
  ASSERT_EQ(0, unlink((fixture.Path() + "kept.wav").c_str()));
  // A refresh that finds nothing new still has to drop the row of the deleted file.
  root->BuildChildren();
  EXPECT_EQ((std::vector<std::string>{"new.wav", "rewritten.wav"}), RowNames(*root));
}

TEST(FileListNodesTest, FolderRowsLeadInTheListingModeWithFolders) {
  TFileListFixtureFolder fixture;
  fixture.AddFolder("Folder10");
  fixture.AddFolder("Folder2");
  fixture.AddFile("a.wav");
  const auto root = ListFolder(fixture, kSortAlphabetic, Patterns({u"*.*"}), false,
                               TFileListRootNode::kFilesAndFolders);
  // "..", then folders, then files. "Folder2" precedes "Folder10" because folder names sort by
  // number too.
  EXPECT_EQ((std::vector<std::string>{"..", "Folder2", "Folder10", "a.wav"}), RowNames(*root));
  auto* parentRow = dynamic_cast<TFlatDirectoryNode*>(root->ChildAt(0));
  ASSERT_NE(nullptr, parentRow);
  EXPECT_TRUE(parentRow->IsParentRow());
  // The name ".." starts with a dot, but the row is drawn at full strength and not faded like a
  // hidden folder.
  EXPECT_EQ(1.0f, parentRow->IconOpacity());

  // Folder rows are made anew; the file row stays.
  TPtr<TNodeListViewNode> folderRow(root->ChildAt(1));
  // Held like the folder row above it, so both old addresses stay taken while the list is rebuilt.
  TPtr<TNodeListViewNode> fileRow(root->ChildAt(3));
  root->BuildChildren();
  EXPECT_NE(folderRow.Get(), root->ChildAt(1));
  EXPECT_EQ(fileRow.Get(), root->ChildAt(3));

  // A folder without sub-folders still gets "..".
  const TDirectory empty(fixture.Folder().Path() + u"Folder2/");
  // "Folder2" is empty, so its single row is the way back up.
  const TPtr<TFileListRootNode> only(
      new TFileListRootNode(PlainFileRows(), TFileListRootNode::kFilesAndFolders, empty,
                            empty.Path(), Patterns({u"*.*"}), false, kSortAlphabetic));
  EXPECT_EQ((std::vector<std::string>{".."}), RowNames(*only));

  // Files only: no folder rows at all.
  const auto files = ListFolder(fixture, kSortAlphabetic);
  EXPECT_EQ((std::vector<std::string>{"a.wav"}), RowNames(*files));
}

TEST(FileListNodesTest, TheRootFolderHasNoParentRow) {
  const TPtr<TFileListRootNode> root(new TFileListRootNode(
      PlainFileRows(), TFileListRootNode::kFilesAndFolders, TDirectory(TString(u"/")),
      TString(u"/"), Patterns({u"*.no-such-kind"}), false, kSortAlphabetic));
  // The pattern matches no file, so the rows are folders. There must be at least one, or the check
  // of the first row would have nothing to look at.
  ASSERT_GT(root->ChildCount(), 0);
  EXPECT_NE(TString(u".."), root->ChildAt(0)->Name());
}

TEST(FileListNodesTest, MissingFoldersListNothing) {
  TFileListFixtureFolder fixture;
  const TPtr<TFileListRootNode> missing(
      new TFileListRootNode(PlainFileRows(), TFileListRootNode::kFilesAndFolders,
                            TDirectory(fixture.Folder().Path() + u"missing/"), TString(u"missing"),
                            Patterns({u"*.*"}), false, kSortAlphabetic));
  // A missing folder does not even get "..", although this mode lists folders and an existing
  // empty one would have that row.
  EXPECT_FALSE(missing->HasChildren());
  EXPECT_EQ(0, missing->ChildCount());

  fixture.AddFolder("sub");
  fixture.AddFile("sub/a.wav");
  const TDirectory sub(fixture.Folder().Path() + u"sub/");
  const TPtr<TFileListRootNode> root(
      new TFileListRootNode(PlainFileRows(), TFileListRootNode::kFilesOnly, sub, sub.Path(),
                            Patterns({u"*.*"}), false, kSortAlphabetic));
  EXPECT_EQ(1, root->ChildCount());
  // The folder is deleted while its node still has a row, so the rebuild has to clear old rows and
  // not only fail to add new ones.
  ASSERT_TRUE(sub.DeleteTree());
  root->BuildChildren();
  EXPECT_EQ(0, root->ChildCount());
  EXPECT_FALSE(root->HasChildren());
}

TEST(FileListNodesTest, NamesThatAreNoUtf8AreLeftOut) {
  TFileListFixtureFolder fixture;
  fixture.AddFile("good.wav");
  // Latin-1 bytes: read as text they would name "\xc3\xa9.wav" instead.
  fixture.AddFile("\xe9.wav");
  // The valid UTF-8 name of the same letter. It must appear exactly once, so a wrongly converted
  // Latin-1 name would show as a second row.
  fixture.AddFile("\xc3\xa9.wav");
  // The byte 0xFF occurs in no UTF-8 text, so the rule is checked for folders as well as files.
  fixture.AddFolder("\xff-folder");
  const auto root = ListFolder(fixture, kSortAlphabetic, Patterns({u"*.*"}), false,
                               TFileListRootNode::kFilesAndFolders);
  EXPECT_EQ((std::vector<std::string>{"..", "good.wav", "\xc3\xa9.wav"}), RowNames(*root));
}

TEST(FileListNodesTest, BrowsableEntries) {
  // The system and the hidden flag each keep an entry out on their own, while read-only has no
  // influence.
  const struct {
    uint32_t mFlags;
    bool mListed;
  } cases[] = {
      {0, true},
      {TFileProperties::kReadOnly, true},
      {TFileProperties::kSystem, false},
      {TFileProperties::kSystem | TFileProperties::kHidden, false},
      // Dot files stay out while the shell hides them, as it does here.
      {TFileProperties::kHidden, false},
  };
  for (const auto& c : cases) {
    TFileProperties entry;
    entry.mFlags = c.mFlags;
    EXPECT_EQ(c.mListed, IsBrowsableEntry(entry)) << c.mFlags;
  }
  TFileListFixtureFolder fixture;
  fixture.AddFile(".hidden");
  fixture.AddFolder(".git");
  // Showing all files is on here, which lifts the patterns but not the filter for hidden entries,
  // so only the parent row remains.
  const auto root = ListFolder(fixture, kSortAlphabetic, Patterns({u"*.*"}), true,
                               TFileListRootNode::kFilesAndFolders);
  EXPECT_EQ((std::vector<std::string>{".."}), RowNames(*root));
}

TEST(FileListNodesTest, FolderRowsShareTheirBitmapsWhileOneLives) {
  // The counts are shared by all nodes of a type, so the test needs none alive at its start and
  // then follows the count up and back to zero.
  EXPECT_EQ(0, TFlatDirectoryNode::LiveCount());
  {
    const TPtr<TFlatDirectoryNode> first(new TFlatDirectoryNode(u"/a/", u".."));
    const TPtr<TFlatDirectoryNode> second(new TFlatDirectoryNode(u"/a/", u".."));
    // Two rows for the same folder count as two, so the count goes by object and not by path.
    EXPECT_EQ(2, TFlatDirectoryNode::LiveCount());
  }
  EXPECT_EQ(0, TFlatDirectoryNode::LiveCount());
  TPtr<TFileProperties> entry(new TFileProperties);
  entry->mName = u"kick.wav";
  {
    const TPtr<TAudioFileNode> row(new TAudioFileNode(u"/a/", entry));
    EXPECT_EQ(1, TAudioFileNode::LiveCount());
    // The path is the folder text followed by the name, with nothing put between them, so the
    // folder has to end in a slash.
    EXPECT_EQ(TString(u"/a/kick.wav"), row->FullPath());
  }
  EXPECT_EQ(0, TAudioFileNode::LiveCount());
}

TEST(FileListNodesTest, HiddenFolderRowsDrawTheirIconFainter) {
  TPtr<TFileProperties> entry(new TFileProperties);
  entry->mName = u".config";
  // Either flag alone is enough for the fainter icon, at 0.75 instead of 1.
  for (const uint32_t flags : {TFileProperties::kHidden, TFileProperties::kSystem}) {
    entry->mFlags = flags;
    // A new node is made after each change of the flags, so every check sees the flags just set.
    EXPECT_EQ(0.75f, TFlatDirectoryNode(u"/home/", entry).IconOpacity());
  }
  entry->mFlags = 0;
  // The entry is still called ".config", so the flags decide about the icon and not the dot in the
  // name.
  EXPECT_EQ(1.0f, TFlatDirectoryNode(u"/home/", entry).IconOpacity());
}

}  // namespace
}  // namespace velmora
