/*
 * Checks folder and file handling in two halves: path functions that work on text alone, and
 * operations on a real disk. The text half mostly runs tables of inputs against expected strings.
 * In the disk half SetUp puts a folder for the test into mRoot; the test builds files, folders and
 * links there, calls TDirectory or the free functions and looks at what they return and leave on
 * disk. The disk tests share one trash folder, chosen before the first of them runs, because
 * copying over an existing file also moves the old one there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/files/FileExtensionFilters.h"
#include "foundation/files/FileProperties.h"
#include "foundation/system/FileSystemObservers.h"
#include "foundation/system/SystemServices.h"
#include "foundation/files/TestPaths.h"
#include "support/TestEnvironment.h"
#include "foundation/system/TestPluginInstance.h"

namespace velmora {

namespace {

TStringList List(std::initializer_list<const char*> items) {
  TStringList list;
  for (const char* item : items) {
    list.Append(T(item));
  }
  return list;
}

std::vector<std::string> Strings(const TStringList& list) {
  std::vector<std::string> result;
  for (const TString& item : list) {
    result.push_back(S(item));
  }
  return result;
}

// A failed ASSERT leaves this helper only, not the calling test. The failure is recorded with the
// path, but the test goes on without the file.
void WriteFile(const std::string& path, const std::string& content = "x") {
  ASSERT_TRUE(VelmoraTest::WriteFileText(path, content)) << path;
}

}  // namespace

// ---- paths as text

TEST(PathTextTest, SetPathNormalises) {
  // Doubled separators collapse, "." steps vanish, ".." takes away the name before it and a
  // closing separator is added: "/a//b/./c/../" loses c and becomes "/a/b/". An empty path stays
  // empty instead of turning into the root, and the relative "rel/../x" keeps its parent step.
  const struct {
    const char* mInput;
    const char* mExpected;
  } kCases[] = {
      {"/a//b/./c/../", "/a/b/"},
      {"/../x", "/../x/"},             // climbs above the start: left as it was
      {"", ""},
      {"//net//share", "/net/share/"},  // no network paths here
      {"/a/./././b", "/a/b/"},
      {"/a/b/c/../../d", "/a/d/"},
      {"/a/..hidden/x/", "/a/..hidden/x/"},  // a name starting with dots is no parent step
      {"rel/../x", "rel/../x/"},
      {"a\\b", "a\\b/"},  // a backslash is a name character
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(S(TDirectory(T(c.mInput)).Path()), c.mExpected) << c.mInput;
  }
}

// ToParent and Descend change the object they are called on, so the expectations for folder build
// on each other: "/a/b/", "/a/", "/", then "/x/y/". The order of these lines must stay. At the
// root ToParent has no effect, and an empty name makes Descend do nothing.
TEST(PathTextTest, DepthParentAndDescend) {
  TDirectory root(T("/"));
  EXPECT_EQ(root.Depth(), 0);
  EXPECT_EQ(S(root.ToParent().Path()), "/");
  TDirectory folder(T("/a/b/"));
  EXPECT_EQ(folder.Depth(), 2);
  EXPECT_EQ(S(folder.ToParent().Path()), "/a/");
  EXPECT_EQ(S(folder.ToParent().Path()), "/");
  EXPECT_EQ(S(folder.Descend(T("x/y")).Path()), "/x/y/");
  EXPECT_EQ(S(folder.Descend(TString()).Path()), "/x/y/");
  // An unset directory has depth -1, which keeps it apart from the root with depth 0.
  EXPECT_EQ(TDirectory().Depth(), -1);
}

TEST(PathTextTest, FileNameParts) {
  // The extension starts after the last dot of the name, unless that dot is the first character,
  // as in ".profile". A dot in a folder name does not count. "name." has an empty extension and
  // still loses its dot. For a folder path the closing separator stays with the name: "sub/".
  const struct {
    const char* mPath;
    const char* mName;
    const char* mFolder;
    const char* mExtension;
    const char* mWithoutExtension;
  } kCases[] = {
      {"/dir/file.txt", "file.txt", "/dir/", "txt", "/dir/file"},
      {"/dir/sub/", "sub/", "/dir/", "", "/dir/sub/"},
      {"name.", "name.", "", "", "name"},
      {"a.b.c", "a.b.c", "", "c", "a.b"},
      {".profile", ".profile", "", "", ".profile"},
      {"/x/.hidden", ".hidden", "/x/", "", "/x/.hidden"},
      {"/d.d/file", "file", "/d.d/", "", "/d.d/file"},
      {"/w/back\\slash.wav", "back\\slash.wav", "/w/", "wav", "/w/back\\slash"},
  };
  for (const auto& c : kCases) {
    const TString path = T(c.mPath);
    EXPECT_EQ(S(ExtractFileName(path)), c.mName) << c.mPath;
    EXPECT_EQ(S(ExtractDirectory(path).Path()), c.mFolder) << c.mPath;
    EXPECT_EQ(S(ExtractFileExtension(path)), c.mExtension) << c.mPath;
    EXPECT_EQ(S(RemoveFileExtension(path)), c.mWithoutExtension) << c.mPath;
  }
  EXPECT_EQ(S(ExtractFileNameWithoutExtension(T("/a/b.c/d.e.wav"))), "d.e");
}

TEST(PathTextTest, ExtensionFilters) {
  const struct {
    const char* mName;
    std::vector<const char*> mFilters;
    bool mMatches;
  } kCases[] = {
      {"a.WAV", {"*.wav"}, true},  // file kinds match regardless of case
      {"wav", {"*.wav"}, false},
      {".wav", {"*.wav"}, true},
      {"ar.gz", {"*.tar.gz", "*.gz"}, true},  // a failing filter hands over to the next
      {"a.wave", {"*.wav"}, false},
      {"anything", {"*"}, true},
      {"anything", {"*.*"}, true},
      {"a.aif", {"*.ai*"}, true},
      {"a.txt", {}, false},
  };
  for (const auto& c : kCases) {
    TStringList filters;
    for (const char* filter : c.mFilters) {
      filters.Append(T(filter));
    }
    EXPECT_EQ(MatchesFileExtensionFilter(T(c.mName), filters), c.mMatches) << c.mName;
  }
  // "*.*" in the list names no extension to remove: "/x/a.wav" would match it, yet stays whole.
  // "a.TAR.gz" loses both parts, as "*.tar.gz" is known and case does not matter.
  const TStringList known = List({"*.*", "*.tar.gz", "*.gz"});
  EXPECT_EQ(S(RemoveKnownFileExtension(T("/x/a.TAR.gz"), known)), "/x/a");
  EXPECT_EQ(S(ExtractFileNameWithoutKnownExtension(T("/x/a.gz"), known)), "a");
  EXPECT_EQ(S(RemoveKnownFileExtension(T("/x/a.wav"), known)), "/x/a.wav");
}

// A plain "*.ext" filter compared by the lowered extensions decides as the
// filter matcher does; the other filters are not plain.
TEST(PathTextTest, PlainExtensionFiltersMatchLikeTheMatcher) {
  // The accented filter and names check that lowering goes beyond ASCII on both sides.
  const char* plain[] = {"*.wav", "*.WAV", "*.xvms", "*.\u00C9t"};
  const char* names[] = {"a.wav", "a.WAV", "wav", ".wav", "a.b.wav", "a.wave", "a.xvms",
                         "a.xvms.wav", "x", "a.", "b.\u00E9T", "b.\u00C9t"};
  // Both strings are reused on purpose: a call that returns false must also clear what an earlier
  // call left in them.
  std::u16string filterExtension, nameExtension;
  for (const char* filter : plain) {
    ASSERT_TRUE(PlainFilterExtension(T(filter), filterExtension)) << filter;
    for (const char* name : names) {
      // The result has to be tested beside the comparison, since a name without a dot must not
      // match whatever the string holds.
      const bool hasDot = LowerNameExtension(T(name), nameExtension);
      EXPECT_EQ(hasDot && nameExtension == filterExtension,
                MatchesFileExtensionFilter(T(name), List({filter})))
          << name << " " << filter;
    }
  }
  EXPECT_TRUE(LowerNameExtension(T("Kick.WAV"), nameExtension));
  EXPECT_EQ(nameExtension, u"wav");
  EXPECT_FALSE(LowerNameExtension(T("README"), nameExtension));
  EXPECT_TRUE(nameExtension.empty());
  // Each of these needs more than comparing one extension: match-all, two dots, wildcards or a set
  // inside it, nothing after the dot, or no leading "*.".
  for (const char* filter : {"*", "*.*", "*.tar.gz", "*.ai*", "*.w?v", "*.[ab]", "*.", "x.wav", ""}) {
    EXPECT_FALSE(PlainFilterExtension(T(filter), filterExtension)) << filter;
    EXPECT_TRUE(filterExtension.empty()) << filter;
  }
}

TEST(PathTextTest, FileNameCharacters) {
  // Character 0 is not reported as invalid, unlike the control character 31 below.
  EXPECT_FALSE(IsInvalidFileNameChar(0));
  EXPECT_TRUE(IsInvalidFileNameChar(31));
  EXPECT_FALSE(IsInvalidFileNameChar(u' '));
  for (char16_t c : std::u16string(u"\"*/:<>?\\|")) {
    EXPECT_TRUE(IsInvalidFileNameChar(c)) << char(c);
  }
  // One underscore stands in for each invalid character, so the length stays the same.
  EXPECT_EQ(S(MakeValidFileName(T("a:b/c?.xml"))), "a_b_c_.xml");
  EXPECT_TRUE(IsValidFileName(T("Kick (soft) 01.wav")));
  EXPECT_FALSE(IsValidFileName(TString()));
  EXPECT_FALSE(IsValidFileName(T("a/b")));
  EXPECT_FALSE(IsValidFileName(T("..")));
  EXPECT_TRUE(IsAbsolutePath(T("/x")));
  EXPECT_TRUE(IsRelativePath(T("x/y")));
  EXPECT_TRUE(IsPathSeparatorChar(u'/'));
  // No separator, although the loop above refuses the backslash in file names.
  EXPECT_FALSE(IsPathSeparatorChar(u'\\'));
}

TEST(PathTextTest, SplitPathComponents) {
  TStringList parts;
  SplitPathComponents(TDirectory(T("/a/b/")), parts);
  EXPECT_EQ(Strings(parts), (std::vector<std::string>{"/", "a", "b"}));
  // With a base folder the first part is that base without its closing separator, and only the
  // names below it follow. The call replaces the earlier content of parts; an empty directory
  // leaves it empty.
  SplitPathComponents(TDirectory(T("/a/b/c/")), parts, T("/a/"));
  EXPECT_EQ(Strings(parts), (std::vector<std::string>{"/a", "b", "c"}));
  SplitPathComponents(TDirectory(), parts);
  EXPECT_TRUE(parts.IsEmpty());
}

TEST(PathTextTest, StoredPathsAndComparisons) {
  TDirectory folder;
  // Stored text may come from a system with backslashes, so here they become separators. The
  // constructor of TDirectory keeps them as name characters.
  EXPECT_TRUE(StringToDirectory(T("C:\\Samples\\Kicks"), folder));
  EXPECT_EQ(S(folder.Path()), "C:/Samples/Kicks/");
  TString text;
  DirectoryToString(folder, text);
  EXPECT_EQ(S(text), "C:/Samples/Kicks/");
  EXPECT_EQ(S(ConvertStoredPathSeparators(T("a\\b/c"))), "a/b/c");

  const TDirectory a(T("/a/")), upperA(T("/A/")), ab(T("/a/b/")), upperAb(T("/A/b/")), a2(T("/ab/"));
  EXPECT_FALSE(IsSameDirectory(a, upperA));
  EXPECT_TRUE(IsDifferentDirectory(a, upperA));
  EXPECT_TRUE(a.IsParentOf(ab));
  EXPECT_TRUE(IsInsideDirectory(ab, a));
  EXPECT_FALSE(a.IsParentOf(a));
  EXPECT_FALSE(a.IsParentOf(upperAb));
  // "/ab/" begins with the letters of "/a" but is no child of it: the closing separator belongs to
  // the comparison.
  EXPECT_FALSE(a.IsParentOf(a2));
  EXPECT_TRUE(a.IsLessNoCase(TDirectory(T("/B/"))));
  // Exactly one of the two is less. Paths that differ in case alone sort next to each other
  // without counting as equal, so a sorted container would keep both.
  EXPECT_NE(upperA.IsLessNoCase(a), a.IsLessNoCase(upperA));  // strict, still apart
  EXPECT_EQ(ListLogicalDrives().Count(), 1);
}

// ---- the disk

class DirectoryDiskTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The trash of these tests lives below the test folder, never the user's.
    setenv("XDG_DATA_HOME", VelmoraTest::MakeTempFolder("data-home").c_str(), 1);
  }
  void SetUp() override {
    // Ends with a separator: the tests append names to it directly.
    mRoot = CurrentTestFolder("disk-");
  }
  std::string mRoot;
};

TEST_F(DirectoryDiskTest, ListingsFollowFiltersAndNames) {
  for (const char* name : {"b.wav", "A.WAV", "c.txt", "noext", ".hidden.wav"}) {
    WriteFile(mRoot + name, "12345");
  }
  mkdir((mRoot + "sub.wav").c_str(), 0755);
  mkdir((mRoot + "Zeta").c_str(), 0755);
  const TDirectory folder(T(mRoot));

  TStringList names;
  // The repeated "*.wav" is dropped because its text is the same. "*.WAV" further down is another
  // text, so the three wav files are listed twice there, giving 6.
  folder.FileNames(names, List({"*.wav", "*.txt", "*.wav"}));
  EXPECT_EQ(Strings(names), (std::vector<std::string>{".hidden.wav", "A.WAV", "b.wav", "c.txt"}));
  folder.FileNames(names, List({"*.*"}));
  EXPECT_EQ(names.Count(), 5);
  folder.FileNames(names, List({"*.wav", "*.WAV"}));
  EXPECT_EQ(names.Count(), 6);  // a file matching two filters is listed twice

  folder.SubDirectoryNames(names, T("*"));
  // "sub.wav" before "Zeta" shows that sorting ignores case; by character code the capital Z would
  // come first.
  EXPECT_EQ(Strings(names), (std::vector<std::string>{"sub.wav", "Zeta"}));
  folder.SubDirectoryNames(names, T("z*"));
  EXPECT_TRUE(names.IsEmpty());  // folder names compare case-sensitively
  EXPECT_TRUE(folder.HasSubFolders());
  EXPECT_TRUE(ShellFolderHasSubFolders(T(mRoot)));

  // One read for both: files matching two filters once, in name order, and
  // a link to a folder among the folders.
  symlink((mRoot + "Zeta").c_str(), (mRoot + "link").c_str());
  TStringList folders;
  folder.SubDirectoryAndFileNames(folders, names, List({"*.txt", "*.wav", "*.WAV"}));
  EXPECT_EQ(Strings(folders), (std::vector<std::string>{"link", "sub.wav", "Zeta"}));
  EXPECT_EQ(Strings(names), (std::vector<std::string>{".hidden.wav", "A.WAV", "b.wav", "c.txt"}));
  // The link must go before the folder count at the end of this test, which expects 2 and would
  // otherwise find 3.
  unlink((mRoot + "link").c_str());

  chmod((mRoot + "c.txt").c_str(), 0444);
  TFilePropertiesList properties;
  folder.FileProperties(properties, List({"*.txt", "*.wav"}));
  ASSERT_EQ(properties.Count(), 4);
  // Entries are grouped by filter, so c.txt comes first although ".hidden.wav" sorts before it.
  // The flags are compared as whole values: neither file may carry a second flag.
  EXPECT_EQ(S(properties[0]->mName), "c.txt");
  EXPECT_EQ(properties[0]->mSize, 5);
  EXPECT_EQ(properties[0]->mFlags, uint32_t(TFileProperties::kReadOnly));
  EXPECT_EQ(properties[1]->mFlags, uint32_t(TFileProperties::kHidden));
  EXPECT_GT(properties[0]->mModificationDate.mYear, 2000);
  folder.SubDirectoryProperties(properties, T("*"));
  EXPECT_EQ(properties.Count(), 2);
}

TEST_F(DirectoryDiskTest, ListingsMatchEachFilterKind) {
  for (const char* name : {"a.tar.gz", "b.gz", "c.wav.bak", ".wav", "wav", "d.Wav", "e.wave",
                           "f.aif", "g.w[v", "noext"}) {
    WriteFile(mRoot + name);
  }
  // A folder whose name fits several filters; no case may list it among the files.
  mkdir((mRoot + "h.wav").c_str(), 0755);
  const TDirectory folder(T(mRoot));
  // Plain "*.ext" filters, filters with more than one dot or wildcards in the
  // extension, and the match-all ones, each alone and mixed.
  const struct {
    std::vector<const char*> mFilters;
    std::vector<std::string> mNames;
  } kCases[] = {
      {{"*.wav"}, {".wav", "d.Wav"}},
      {{"*.WAV", "*.gz"}, {".wav", "d.Wav", "a.tar.gz", "b.gz"}},
      {{"*.tar.gz"}, {"a.tar.gz"}},
      {{"*.w?v", "*.ai*"}, {"f.aif"}},  // "?" is a plain letter to the ending test
      {{"*.w[v"}, {}},  // a set that never closes matches nothing
      {{"*.bak", "*"}, {"c.wav.bak", ".wav", "a.tar.gz", "b.gz", "c.wav.bak", "d.Wav", "e.wave",
                         "f.aif", "g.w[v", "noext", "wav"}},
      {{"B.GZ"}, {"b.gz"}},  // without a star the whole name
  };
  TStringList names;
  for (const auto& c : kCases) {
    TStringList filters;
    for (const char* filter : c.mFilters) {
      filters.Append(T(filter));
    }
    folder.FileNames(names, filters);
    EXPECT_EQ(Strings(names), c.mNames) << c.mFilters[0];
  }
}

TEST_F(DirectoryDiskTest, UniqueListingsPutEachFileUnderItsFirstFilter) {
  for (const char* name : {"b.wav", "A.WAV", "c.txt", "noext"}) {
    WriteFile(mRoot + name, "12345");
  }
  const TDirectory folder(T(mRoot));
  // "*.WAV" and "*.wav" differ as text but match the same files, "*.*" matches all four, and the
  // last "*.txt" repeats the first.
  const TStringList filters = List({"*.txt", "*.WAV", "*.wav", "*.*", "*.txt"});
  const auto names = [](const TFilePropertiesList& list) {
    std::vector<std::string> result;
    for (const TPtr<TFileProperties>& entry : list) {
      result.push_back(S(entry->mName));
    }
    return result;
  };
  TFilePropertiesList properties;
  folder.FileProperties(properties, filters);
  // 1 + 2 + 2 + 4 = 9 entries; the repeated "*.txt" adds none. The unique listing keeps a file
  // only under the first filter that takes it, which leaves noext for "*.*".
  EXPECT_EQ(names(properties), (std::vector<std::string>{"c.txt", "A.WAV", "b.wav", "A.WAV", "b.wav",
                                                         "A.WAV", "b.wav", "c.txt", "noext"}));
  folder.UniqueFileProperties(properties, filters);
  EXPECT_EQ(names(properties), (std::vector<std::string>{"c.txt", "A.WAV", "b.wav", "noext"}));
  ASSERT_EQ(properties.Count(), 4);
  EXPECT_EQ(properties[3]->mSize, 5);

  // Folders and files of one read: folders apart, files as above.
  mkdir((mRoot + "sub.wav").c_str(), 0755);
  mkdir((mRoot + "Zeta").c_str(), 0755);
  TFilePropertiesList folders;
  folder.SubDirectoryAndUniqueFileProperties(folders, properties, filters);
  // Folders are not filtered: "Zeta" fits none of the extension filters except "*.*", and neither
  // folder shows up among the files.
  EXPECT_EQ(names(folders), (std::vector<std::string>{"sub.wav", "Zeta"}));
  EXPECT_EQ(names(properties), (std::vector<std::string>{"c.txt", "A.WAV", "b.wav", "noext"}));
  ASSERT_EQ(folders.Count(), 2);
  EXPECT_GT(folders[1]->mModificationDate.mYear, 2000);

  const TDirectory missing(T(mRoot + "missing/"));
  // The list still holds four entries from the call above, so this also checks that a folder that
  // cannot be read clears the result.
  missing.UniqueFileProperties(properties, filters);
  EXPECT_TRUE(properties.IsEmpty());
  missing.SubDirectoryAndUniqueFileProperties(folders, properties, filters);
  EXPECT_TRUE(folders.IsEmpty());
  EXPECT_TRUE(properties.IsEmpty());
}

TEST_F(DirectoryDiskTest, NamesThatAreNoUtf8AreNotListed) {
  // Read as text, the Latin-1 name would come back as the other file's.
  WriteFile(mRoot + "\xe9.wav", "1");
  WriteFile(mRoot + "\xc3\xa9.wav", "2");
  // The byte 0xff occurs nowhere in UTF-8, so folder names are held to the same rule; "ok" shows
  // that the listing carries on without the bad entry.
  mkdir((mRoot + "\xff").c_str(), 0755);
  mkdir((mRoot + "ok").c_str(), 0755);
  const TDirectory folder(T(mRoot));
  TStringList folders;
  TStringList files;
  folder.SubDirectoryAndFileNames(folders, files, List({"*.*"}));
  EXPECT_EQ(Strings(folders), (std::vector<std::string>{"ok"}));
  EXPECT_EQ(Strings(files), (std::vector<std::string>{"\xc3\xa9.wav"}));
  TFilePropertiesList properties;
  folder.FileProperties(properties, List({"*.wav"}));
  ASSERT_EQ(properties.Count(), 1);
  EXPECT_EQ(S(properties[0]->mName), "\xc3\xa9.wav");
}

TEST_F(DirectoryDiskTest, MissingFoldersGiveEmptyResults) {
  const TDirectory missing(T(mRoot + "missing/"));
  // Filled beforehand, so that an untouched list would be noticed.
  TStringList names = List({"stale"});
  missing.FileNames(names, List({"*.*"}));
  EXPECT_TRUE(names.IsEmpty());
  missing.SubDirectoryNames(names, T("*"));
  EXPECT_TRUE(names.IsEmpty());
  EXPECT_FALSE(missing.Exists());
  EXPECT_FALSE(missing.HasSubFolders());
  EXPECT_FALSE(missing.DeleteTree());
  EXPECT_FALSE(missing.IsWritable());
  EXPECT_EQ(missing.LatestModificationTime(true), 0u);
  EXPECT_FALSE(DirectoryExists(TString()));
  EXPECT_FALSE(FileExists(T(mRoot + "missing.txt")));
  EXPECT_FALSE(FileExists(T(mRoot)));  // a folder is no file
  EXPECT_FALSE(ClearReadOnlyAttribute(T(mRoot + "missing.txt")));
  EXPECT_FALSE(MoveToRecycleBin(T(mRoot + "missing.txt")));
  EXPECT_FALSE(TDirectory(T("/")).DeleteTree());  // never the root
}

TEST_F(DirectoryDiskTest, DeleteTreeRemovesEverythingButFollowsNoLinks) {
  const std::string outside = mRoot + "outside/";
  mkdir(outside.c_str(), 0755);
  WriteFile(outside + "keep.txt");
  const std::string tree = mRoot + "tree/";
  ASSERT_TRUE(TDirectory(T(tree + "a/b/")).Create(true));
  WriteFile(tree + "a/b/deep.txt");
  WriteFile(tree + "readonly.txt");
  chmod((tree + "readonly.txt").c_str(), 0444);
  mkdir((tree + "locked").c_str(), 0755);
  WriteFile(tree + "locked/inner.txt");
  // Removing an entry needs write permission on its folder, so an ordinary user can empty this one
  // only once DeleteTree has changed its mode. The read-only file above is different: its folder
  // is writable.
  chmod((tree + "locked").c_str(), 0555);
  // A delete that went through this link would take keep.txt outside the tree with it.
  ASSERT_EQ(symlink(outside.c_str(), (tree + "link").c_str()), 0);

  EXPECT_TRUE(TDirectory(T(tree)).DeleteTree());
  EXPECT_FALSE(PathExists(tree));
  EXPECT_TRUE(PathExists(outside + "keep.txt"));

  // Deleting a link to a folder removes the link only.
  ASSERT_EQ(symlink(outside.c_str(), (mRoot + "direct-link").c_str()), 0);
  // With the closing separator the system would resolve the path to the folder behind the link, so
  // DeleteTree has to deal with the link itself.
  EXPECT_TRUE(TDirectory(T(mRoot + "direct-link/")).DeleteTree());
  EXPECT_FALSE(PathExists(mRoot + "direct-link"));
  EXPECT_TRUE(PathExists(outside + "keep.txt"));
}

TEST_F(DirectoryDiskTest, CreateReportsEachFolderTopDown) {
  TTestPluginInstance instance;
  // Static, because a member function of the local TRecorder cannot use the test's automatic
  // variables. It outlives the test and is therefore cleared first.
  static std::vector<std::string> sChanged;
  sChanged.clear();
  struct TRecorder {
    void Changed(const TDirectory& folder) { sChanged.push_back(S(folder.Path())); }
  } recorder;
  TFileSystemObserver observer;
  observer.mCallback = TMemberCallback::Make(&recorder, &TRecorder::Changed);
  // The callback is stored without its type, so the invoker must ask for exactly the member type
  // that Make was given above.
  observer.mpInvoker = [](const TMemberCallback& callback, const TDirectory& folder) {
    auto member = callback.Member<void (TRecorder::*)(const TDirectory&)>();
    (static_cast<TRecorder*>(callback.Object())->*member)(folder);
  };
  AddFileSystemObserver(observer);

  EXPECT_TRUE(TDirectory(T(mRoot + "x/y/z")).Create(true));
  // One report for each folder created, parents first. mRoot already existed and is not reported.
  EXPECT_EQ(sChanged, (std::vector<std::string>{mRoot + "x/", mRoot + "x/y/", mRoot + "x/y/z/"}));
  EXPECT_FALSE(TDirectory(T(mRoot + "p/q/")).Create(false));  // no parents: fails

  // The instance's temporary folder and everything inside it stay quiet.
  sChanged.clear();
  const TDirectory temp = TDirectory::Temp();
  TDirectory inside(temp);
  inside.Descend(T("work"));
  EXPECT_TRUE(inside.Create(true));
  // Even a direct notification for the temporary folder reaches no observer.
  NotifyDirectoryChanged(temp);
  EXPECT_TRUE(sChanged.empty());

  // The observer points to the local recorder and must be removed before the test ends. The folder
  // created next shows that it is no longer called.
  RemoveFileSystemObserver(observer);
  EXPECT_TRUE(TDirectory(T(mRoot + "w")).Create(true));
  EXPECT_TRUE(sChanged.empty());
}

TEST_F(DirectoryDiskTest, TemporaryNamesAreFresh) {
  const TDirectory folder(T(mRoot));
  // Only a name is made, no file; the counter moves on nevertheless, so the second name differs.
  const TString first = TempFileName(folder, T(".tmp"));
  const TString second = TempFileName(folder, T(".tmp"));
  EXPECT_NE(S(first), S(second));
  EXPECT_TRUE(first.StartsWith(folder.Path() + T("Velmora Plexa_TmpFile-")));
  EXPECT_TRUE(first.EndsWith(T(".tmp")));
  EXPECT_FALSE(FileExists(first));

  // Names already taken, by a file or a dangling link, are skipped when the
  // file is created; a link is never followed.
  const std::string next = S(TempFileName(folder, T(".tmp")));
  // The position of the first digit after the last dash; stol reads from there and stops at the
  // dot. If the name ended in "-7.tmp", the link takes 8 and the file takes 9, so CreateTempFile
  // has to arrive at 10.
  const size_t counter = next.rfind('-') + 1;
  const long low = std::stol(next.substr(counter));
  const auto nameAt = [&](long offset) { return next.substr(0, counter) + std::to_string(low + offset) + ".tmp"; };
  ASSERT_EQ(symlink((mRoot + "planted").c_str(), nameAt(1).c_str()), 0);
  WriteFile(nameAt(2), "someone else's");
  const std::string created = S(CreateTempFile(folder, T(".tmp")));
  EXPECT_EQ(created, nameAt(3));
  EXPECT_EQ(ReadWholeFile(created), "");
  // Opening the dangling link for creation would have made this file.
  EXPECT_FALSE(PathExists(mRoot + "planted"));
  EXPECT_EQ(ReadWholeFile(nameAt(2)), "someone else's");
  // An empty name is the sign of failure when the folder does not exist.
  EXPECT_TRUE(CreateTempFile(TDirectory(T(mRoot + "missing/")), T(".tmp")).IsEmpty());

  // Unlike TempFileName, this creates the folder at once.
  const TDirectory a = TDirectory::TempDirectory(folder);
  const TDirectory b = TDirectory::TempDirectory(folder);
  ASSERT_TRUE(a.Exists());
  ASSERT_TRUE(b.Exists());
  EXPECT_NE(S(a.Path()), S(b.Path()));
  EXPECT_TRUE(ExtractFileName(a.Path()).StartsWith(T("Velmora Plexa_TmpPath-")));
  EXPECT_TRUE(folder.IsWritable());
  EXPECT_TRUE(UniqueTempNameSuffix().StartsWith(T("Velmora Plexa-")));
}

TEST_F(DirectoryDiskTest, CopyMoveAndReadOnly) {
  WriteFile(mRoot + "one.txt", "first");
  EXPECT_TRUE(CopyFileOrDirectory(T(mRoot + "one.txt"), T(mRoot + "two.txt")));
  EXPECT_EQ(ReadWholeFile(mRoot + "two.txt"), "first");

  ASSERT_TRUE(TDirectory(T(mRoot + "src/sub/")).Create(true));
  WriteFile(mRoot + "src/sub/a.xml", "a");
  ASSERT_TRUE(TDirectory(T(mRoot + "dst/")).Create(true));
  WriteFile(mRoot + "dst/old.xml", "old");
  EXPECT_TRUE(CopyFileOrDirectory(T(mRoot + "src/"), T(mRoot + "dst/")));
  EXPECT_EQ(ReadWholeFile(mRoot + "dst/sub/a.xml"), "a");
  EXPECT_EQ(ReadWholeFile(mRoot + "dst/old.xml"), "old");  // folders merge

  // Onto itself or into itself: refused before anything is touched (a file
  // at the target would go to the recycle bin first).
  const struct {
    const char* mSource;
    const char* mTarget;
  } kSelfCopies[] = {
      {"two.txt", "two.txt"}, {"src/", "src/"}, {"src/", "src/inner/"}, {"src/", "src/sub/deeper"}, {"src", "./src/../src/x"},
  };
  for (const auto& c : kSelfCopies) {
    EXPECT_FALSE(CopyFileOrDirectory(T(mRoot + c.mSource), T(mRoot + c.mTarget))) << c.mTarget;
  }
  EXPECT_EQ(ReadWholeFile(mRoot + "two.txt"), "first");
  EXPECT_FALSE(PathExists(mRoot + "src/inner"));
  EXPECT_FALSE(PathExists(mRoot + "src/sub/deeper"));
  EXPECT_FALSE(PathExists(mRoot + "src/x"));

  // Letter case alone is a different name here: a plain rename.
  WriteFile(mRoot + "File.txt", "case");
  EXPECT_TRUE(MoveFileOrDirectory(T(mRoot + "File.txt"), T(mRoot + "file.txt")));
  EXPECT_FALSE(PathExists(mRoot + "File.txt"));
  EXPECT_EQ(ReadWholeFile(mRoot + "file.txt"), "case");
  // Moving something onto itself succeeds and leaves it in place, whereas copying onto itself is
  // refused.
  EXPECT_TRUE(MoveFileOrDirectory(T(mRoot + "file.txt"), T(mRoot + "file.txt")));
  EXPECT_TRUE(MoveFileOrDirectory(T(mRoot + "src/"), T(mRoot + "moved/")));
  EXPECT_TRUE(PathExists(mRoot + "moved/sub/a.xml"));
  EXPECT_FALSE(MoveFileOrDirectory(T(mRoot + "nothing"), T(mRoot + "else")));

  chmod((mRoot + "one.txt").c_str(), 0444);
  EXPECT_TRUE(ClearReadOnlyAttribute(T(mRoot + "one.txt")));
  struct stat info;
  ASSERT_EQ(stat((mRoot + "one.txt").c_str(), &info), 0);
  // Only the owner's write bit is checked; the mode was 0444 before.
  EXPECT_TRUE(info.st_mode & S_IWUSR);
}

TEST_F(DirectoryDiskTest, RecycleBinIsTheFreedesktopTrash) {
  // The suite shares this trash, so the exact names expected below hold only while no other test
  // throws away files called "gone file.wav" or "target.xml".
  const std::string trash = std::string(getenv("XDG_DATA_HOME")) + "/Trash/";
  WriteFile(mRoot + "gone file.wav", "1");
  EXPECT_TRUE(MoveToRecycleBin(T(mRoot + "gone file.wav")));
  EXPECT_FALSE(PathExists(mRoot + "gone file.wav"));
  EXPECT_EQ(ReadWholeFile(trash + "files/gone file.wav"), "1");
  const std::string info = ReadWholeFile(trash + "info/gone file.wav.trashinfo");
  // rfind with position 0 tests for a prefix: the header and the path must open the file.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
  // The path is percent-encoded in the info file, while the trashed file keeps its space. The line
  // break shows that nothing follows the name.
  EXPECT_NE(info.find("/gone%20file.wav\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;

  // A second entry of the same name gets a name of its own.
  WriteFile(mRoot + "gone file.wav", "2");
  EXPECT_TRUE(MoveToRecycleBin(T(mRoot + "gone file.wav")));
  // The number goes behind the whole name, extension included, and the first file is not
  // overwritten.
  EXPECT_EQ(ReadWholeFile(trash + "files/gone file.wav.2"), "2");

  // Copying over an existing file keeps the old one in the trash.
  WriteFile(mRoot + "new.xml", "new");
  WriteFile(mRoot + "target.xml", "older");
  EXPECT_TRUE(CopyFileOrDirectory(T(mRoot + "new.xml"), T(mRoot + "target.xml")));
  EXPECT_EQ(ReadWholeFile(mRoot + "target.xml"), "new");
  EXPECT_EQ(ReadWholeFile(trash + "files/target.xml"), "older");

  ASSERT_TRUE(TDirectory(T(mRoot + "folder/inner/")).Create(true));
  EXPECT_TRUE(MoveToRecycleBin(T(mRoot + "folder/")));
  // A folder is moved whole, with its content.
  EXPECT_TRUE(PathExists(trash + "files/folder/inner"));
  EXPECT_FALSE(MoveToRecycleBin(T("relative/path")));
}

TEST_F(DirectoryDiskTest, LatestModificationTimeLooksInside) {
  ASSERT_TRUE(TDirectory(T(mRoot + "top/sub/")).Create(true));
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  const timespec newer[2] = {{1200000000, 0}, {1200000000, 0}};
  // The times are set after the tree is complete, because creating sub changes the modification
  // time of top. Each pair holds the access time, then the modification time.
  ASSERT_EQ(utimensat(AT_FDCWD, (mRoot + "top/sub").c_str(), newer, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, (mRoot + "top").c_str(), old, 0), 0);
  const TDirectory top(T(mRoot + "top/"));
  EXPECT_EQ(top.LatestModificationTime(false), 1000000000u);
  // The folder below is newer than top, so looking inside raises the result from 1000000000 to
  // 1200000000.
  EXPECT_EQ(top.LatestModificationTime(true), 1200000000u);
}

}  // namespace velmora
