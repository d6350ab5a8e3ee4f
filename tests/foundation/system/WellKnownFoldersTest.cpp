/*
 * Tests how the per-user and per-module folders are found, how preference files of an older
 * program version are imported, and how temporary folders are made and cleaned up. The import
 * tests get a product folder of their own from the fixture; the others work on the real process
 * environment, on variables such as XDG_CONFIG_HOME, TMPDIR and VST_PATH. Several build a
 * std::string straight from getenv, so XDG_CONFIG_HOME and TMPDIR must be set before they run.
 * Tests that change a variable put it back or unset it, because later tests in the same process
 * read the same environment.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/system/WellKnownFolders.h"
#include "foundation/system/ProcessLauncher.h"
#include "foundation/system/SystemServices.h"
#include "foundation/system/TestPluginInstance.h"
#include "foundation/files/TestPaths.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

// Creates the parent folders first, so a test can name a file deep in a tree that isn't there yet.
// The ASSERT leaves only this helper: a failed write marks the test as failed, but the calling
// test goes on.
void MakeFile(const std::string& path, const std::string& content = "x") {
  TDirectory(ExtractDirectory(T(path))).Create(true);
  ASSERT_TRUE(VelmoraTest::WriteFileText(path, content)) << path;
}

}  // namespace

// ---- preferences import

class PreferencesImportTest : public ::testing::Test {
 protected:
  // Import() is handed only the V1.0.0 folder; the older versions that the tests add are its
  // siblings below mProduct.
  void SetUp() override {
    mProduct = CurrentTestFolder("prefs-") + "Velmora Plexa/";
    mPreferences = mProduct + "V1.0.0/";
    TDirectory(T(mPreferences)).Create(true);
  }
  bool Import() { return ImportOlderVersionPreferencesInto(TDirectory(T(mPreferences))); }

  // Both paths end in "/", so the tests append file and folder names directly.
  std::string mProduct;
  std::string mPreferences;
};

// 0.9.12 beats 0.9.5 only if the parts are compared as numbers; as text, "0.9.5" would sort last
// because '5' is above '1'. V2.0.0 is newer than the V1.0.0 target and "Unrelated" is no version,
// so neither may be a source.
TEST_F(PreferencesImportTest, TakesTheNewestOlderVersionAndSkipsWhatItShould) {
  MakeFile(mProduct + "V0.9.5/Old.xml");
  MakeFile(mProduct + "V0.9.12/Config.xml", "0.9.12");
  MakeFile(mProduct + "V0.9.12/Plugins.db");
  MakeFile(mProduct + "V0.9.12/Template Song.xvms");
  MakeFile(mProduct + "V0.9.12/notes.txt");
  MakeFile(mProduct + "V0.9.12/Scripts/tool.lua");
  // A folder whose name merely starts with "CrashBackups" is left out too, while Scripts is taken
  // with its content.
  MakeFile(mProduct + "V0.9.12/CrashBackups-old/crash.xml");
  MakeFile(mProduct + "V0.9.12/CrashBackups/crash.xml");
  MakeFile(mProduct + "V2.0.0/Newer.xml");
  MakeFile(mProduct + "Unrelated/Other.xml");

  EXPECT_TRUE(Import());
  EXPECT_EQ(ReadWholeFile(mPreferences + "Config.xml"), "0.9.12");
  EXPECT_TRUE(PathExists(mPreferences + "Plugins.db"));
  EXPECT_TRUE(PathExists(mPreferences + "Template Song.xvms"));
  EXPECT_TRUE(PathExists(mPreferences + "Scripts/tool.lua"));
  EXPECT_FALSE(PathExists(mPreferences + "notes.txt"));
  EXPECT_FALSE(PathExists(mPreferences + "CrashBackups-old"));
  EXPECT_FALSE(PathExists(mPreferences + "CrashBackups"));
  // The files come from one version only: 0.9.5 is older as well, but its files aren't merged in.
  EXPECT_FALSE(PathExists(mPreferences + "Old.xml"));
  EXPECT_FALSE(PathExists(mPreferences + "Newer.xml"));
  EXPECT_FALSE(PathExists(mPreferences + "Other.xml"));
}

TEST_F(PreferencesImportTest, RunsOnlyIntoFoldersWithoutPreferenceFiles) {
  const struct {
    const char* mPresentFile;  // in the new preferences folder, or null
    bool mImports;
  } kCases[] = {
      {nullptr, true},
      {"readme.txt", true},  // files of other kinds don't count
      {"Config.xml", false},
      {"Cache.db", false},
  };
  for (const auto& c : kCases) {
    // A successful import leaves Keys.xml in the target, and an .xml file there blocks the next
    // import. Each case therefore starts from an emptied folder.
    TDirectory(T(mPreferences)).DeleteTree();
    TDirectory(T(mPreferences)).Create(true);
    MakeFile(mProduct + "V0.1.0/Keys.xml");
    if (c.mPresentFile) {
      MakeFile(mPreferences + c.mPresentFile);
    }
    EXPECT_EQ(Import(), c.mImports) << (c.mPresentFile ? c.mPresentFile : "empty");
    // The return value must agree with the disk: a refused import returns false and copies
    // nothing.
    EXPECT_EQ(PathExists(mPreferences + "Keys.xml"), c.mImports);
  }
}

TEST_F(PreferencesImportTest, ReadsLooseVersionNames) {
  MakeFile(mProduct + "v0.9/Lower.xml");           // "v" of either case, missing part 0
  MakeFile(mProduct + "V0.9.x/Unreadable.xml");  // unreadable part 0: equal to v0.9, found later
  MakeFile(mProduct + "V0.0.0/Zero.xml");          // never better than nothing
  EXPECT_TRUE(Import());
  // With != on two bools, exactly one of the files must be there. Both names read as 0.9.0 and a
  // directory lists its entries in no fixed order, so the test doesn't say which one wins.
  EXPECT_TRUE(PathExists(mPreferences + "Lower.xml") != PathExists(mPreferences + "Unreadable.xml"));
  EXPECT_FALSE(PathExists(mPreferences + "Zero.xml"));

  // Deleting the product folder takes the target with it, so the target is made again. Without
  // this, the imported .xml file and the 0.9 folders would still be there and the next check would
  // prove nothing about "V1.0.0-old".
  TDirectory(T(mProduct)).DeleteTree();
  TDirectory(T(mPreferences)).Create(true);
  MakeFile(mProduct + "V1.0.0-old/Same.xml");  // 1.0.0 again: not older
  EXPECT_FALSE(Import());
}

TEST(WellKnownFoldersTest, PreferencesLiveUnderTheConfigHome) {
  const TDirectory preferences = TDirectory::UserPreferences();
  EXPECT_EQ(S(preferences.Path()), std::string(getenv("XDG_CONFIG_HOME")) + "/Velmora Plexa/V1.0.0/");
  EXPECT_TRUE(preferences.Exists());
  EXPECT_EQ(S(TDirectory::UserPreferencesCopy().Path()), S(preferences.Path()));
}

TEST(WellKnownFoldersTest, UnusableConfigHomeFallsBackToTheModuleFolder) {
  // A fresh process: the folders are computed once per process. The child
  // runs the test program anew, so it gets a test folder of its own (the
  // shared one would be emptied by its start).
  const std::string folder = CurrentTestFolder("no-config-");
  // A path below a regular file can't be created as a folder, whatever rights the user has, so
  // "file/config" is unusable even for root.
  const std::string blocker = folder + "file";
  MakeFile(blocker);
  // Copied into a string before setenv, which may invalidate the pointer that getenv gave. An
  // empty string stands for "not set" when the variable is restored below.
  const std::string testRoot = getenv("VELMORA_TEST_TMP") ? getenv("VELMORA_TEST_TMP") : "";
  setenv("VELMORA_TEST_TMP", (folder + "child").c_str(), 1);
  // In "threadsafe" style the child starts the program again and runs this test from its beginning
  // up to EXPECT_EXIT. The "fast" style only forks, and the child would inherit folders that this
  // process has already computed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(20);  // a hang ends the child instead of the test run
        setenv("XDG_CONFIG_HOME", (blocker + "/config").c_str(), 1);
        const bool fellBack =
            S(TDirectory::UserPreferences().Path()) == S(TDirectory::ModuleDirectory().Path());
        exit(fellBack ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The flag and the variable apply to the whole process, so both are put back for the tests that
  // follow.
  GTEST_FLAG_SET(death_test_style, "fast");
  if (testRoot.empty()) {
    unsetenv("VELMORA_TEST_TMP");
  } else {
    setenv("VELMORA_TEST_TMP", testRoot.c_str(), 1);
  }
}

TEST(WellKnownFoldersTest, ModuleResourcesAndUserFolders) {
  const TDirectory module = TDirectory::ModuleDirectory();
  EXPECT_EQ(S(module.Path()), S(ExtractDirectory(ModuleFileName(false)).Path()));
  EXPECT_FALSE(IsRunningInDevEnvironment());
  // The test folder has neither "<module>.res" nor "Resources".
  EXPECT_EQ(S(TDirectory::Resources().Path()), S(module.Path()));
  EXPECT_EQ(ModuleDirectoryList().Count(), 1);
  // Checked only where HOME is an absolute path to an existing folder; elsewhere this part is
  // passed over. Both sides go through TDirectory, so a missing "/" at the end of HOME makes no
  // difference.
  if (const char* home = getenv("HOME"); home && *home == '/' && DirectoryExists(T(home))) {
    EXPECT_EQ(S(TDirectory::UserHome().Path()), S(TDirectory(T(home)).Path()));
  }
}

TEST(WellKnownFoldersTest, UserFoldersComeFromTheUserDirsFile) {
  const std::string documents = VelmoraTest::MakeTempFolder("my documents");
  // The file holds a comment, an entry that goes through $HOME, and an absolute path in quotes.
  MakeFile(std::string(getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs",
           "# written by xdg-user-dirs-update\n"
           "XDG_DESKTOP_DIR=\"$HOME/no such desktop folder\"\n"
           "XDG_DOCUMENTS_DIR=\"" + documents + "\"\n");
  EXPECT_EQ(S(TDirectory::UserDocuments().Path()), documents + "/");
  EXPECT_TRUE(TDirectory::Desktop().IsEmpty());  // named, but missing
}

TEST(WellKnownFoldersTest, VstFolderComesFromVstPathFirst) {
  const std::string vst = VelmoraTest::MakeTempFolder("vst");
  // The first entry of the colon-separated list doesn't exist, so the lookup has to go on to the
  // second.
  setenv("VST_PATH", ("/no/such/folder:" + vst).c_str(), 1);
  EXPECT_EQ(S(TDirectory::VstPlugins().Path()), vst + "/");
  unsetenv("VST_PATH");
}

// ---- temporary folders

TEST(TempFolderTest, PrivateUnpredictableAndKeptPerInstance) {
  // The temporary folder lives as long as the instance's globals, so the test makes an instance of
  // its own that it can close early.
  TTestPluginInstance instance;
  const TDirectory temp = TDirectory::Temp();
  ASSERT_TRUE(temp.Exists());
  EXPECT_EQ(S(temp.Path()), S(TDirectory::Temp().Path()));
  const std::string path = S(temp.Path());
  // rfind with position 0 can match only at the start, so this is a "starts with" check.
  EXPECT_EQ(path.rfind(std::string(getenv("TMPDIR")) + "/Velmora Plexa-", 0), 0u) << path;
  // The process id stands between dashes in the name, where the clean-up can find it for folders
  // without a record.
  EXPECT_NE(path.find("-" + std::to_string(getpid()) + "-"), std::string::npos) << path;
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // 0700 gives the owner full access and nobody else any.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, getuid());

  // Deleted when the instance's system globals go.
  instance.Close();
  EXPECT_FALSE(PathExists(path));
}

// The clean-up goes by the ".owner" record where there is one and otherwise by the process id in
// the folder's name. One folder is set up for each way to be deleted or kept, then a single call
// has to sort them all. For example, deadByRecord carries this running process's id in its name,
// but goes because its record names an ended one.
TEST(TempFolderTest, CleanUpDeletesOnlyFoldersOfEndedProcesses) {
  const std::string tmp = std::string(getenv("TMPDIR")) + "/";
  const pid_t dead = DeadProcessId();
  // The child stays alive during the checks, yet ends by itself after 30 seconds if the test never
  // gets to kill it.
  const char* sleepArgv[] = {"sleep", "30", nullptr};
  const pid_t live = LaunchChildProcess(sleepArgv);
  ASSERT_GT(live, 0);
  const std::string own = std::to_string(getpid());
  // The record holds "<pid> <start time>". The start time tells the process that made the folder
  // from a later one that was given the same id.
  auto record = [](const std::string& folder, long pid, unsigned long long start) {
    MakeFile(folder + "/.owner", std::to_string(pid) + " " + std::to_string(start) + "\n");
  };
  // Reads field 22 of /proc/<pid>/stat, the start time of the process. The search begins at the
  // last ")" because the command name, field 2, may itself hold spaces or parentheses. Each of the
  // 20 turns moves to the space before the next field: the first stops before field 3, the last
  // before field 22.
  auto startOf = [](pid_t pid) {
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/stat", int(pid));
    std::string text = ReadWholeFile(path);
    size_t at = text.rfind(')');
    for (int field = 2; field < 22; ++field) at = text.find(' ', at + 1);
    return std::stoull(text.substr(at + 1));
  };

  const std::string deadByName = tmp + "Velmora Plexa-1-" + std::to_string(dead) + "-aaaaaa";
  const std::string deadByRecord = tmp + "Velmora Plexa-1-" + own + "-bbbbbb";  // record says otherwise
  // With an own id of 1234 this name holds 12347, which a comparison of the leading digits alone
  // would take for this process.
  const std::string ownLonger = tmp + "Velmora Plexa-1-" + own + "7-cccccc";     // pid of another process
  const std::string liveChild = tmp + "Velmora Plexa-2-" + std::to_string(live) + "-dddddd";
  const std::string reusedId = tmp + "Velmora Plexa-3-" + std::to_string(live) + "-eeeeee";
  const std::string unknown = tmp + "Velmora Plexa-junk";
  // Folders without a record whose names this code doesn't make.
  const std::string usersOwn = tmp + "Velmora Plexa-Presets-" + std::to_string(dead) + "-gggggg";
  const std::string shortName = tmp + "Velmora Plexa-1-" + std::to_string(dead);
  const std::string otherProduct = tmp + "Other Product-1-" + std::to_string(dead) + "-ffffff";
  const std::string linkTarget = tmp + "link-target";
  // The name holds an ended process's id, but the entry is a symbolic link: neither the link nor
  // the folder it points to may be deleted.
  const std::string link = tmp + "Velmora Plexa-1-" + std::to_string(dead) + "-link";

  MakeFile(deadByName + "/file.txt");
  record(deadByRecord, dead, 0);
  MakeFile(ownLonger + "/file.txt");
  record(liveChild, live, startOf(live));
  record(reusedId, live, startOf(live) + 12345);  // the id now belongs to someone else
  MakeFile(unknown + "/file.txt");
  MakeFile(usersOwn + "/file.txt");
  MakeFile(shortName + "/file.txt");
  MakeFile(otherProduct + "/file.txt");
  MakeFile(linkTarget + "/keep.txt");
  ASSERT_EQ(symlink(linkTarget.c_str(), link.c_str()), 0);

  CleanUpTempFolders();

  EXPECT_FALSE(PathExists(deadByName));
  EXPECT_FALSE(PathExists(deadByRecord));
  EXPECT_TRUE(PathExists(liveChild));
  EXPECT_FALSE(PathExists(reusedId));
  EXPECT_TRUE(PathExists(unknown));
  EXPECT_TRUE(PathExists(usersOwn));
  EXPECT_TRUE(PathExists(shortName));
  EXPECT_TRUE(PathExists(otherProduct));
  EXPECT_TRUE(PathExists(link));
  EXPECT_TRUE(PathExists(linkTarget + "/keep.txt"));
  // The running process's own folder must survive its own clean-up.
  EXPECT_TRUE(PathExists(S(TDirectory::Temp().Path())));
  // A process of that id may or may not run; the clean-up asked the system.
  EXPECT_EQ(PathExists(ownLonger), IsProcessRunning(std::stoi(own + "7")));

  // Ends the child and removes what the clean-up rightly kept, since the folders lie directly in
  // the TMPDIR that other tests use.
  EXPECT_TRUE(KillProcess(live));
  for (const std::string& path : {liveChild, unknown, usersOwn, shortName, otherProduct, linkTarget, ownLonger}) {
    TDirectory(T(path)).DeleteTree();
  }
  // unlink removes the link itself and doesn't follow it.
  unlink(link.c_str());
}

}  // namespace velmora
