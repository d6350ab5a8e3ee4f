/*
 * Drives the content library module against real folders and zip archives: bundles are checked by
 * their manifest, installed, updated and cancelled, and the cached list is compared with the files
 * on disk. The fixture starts the module for a test and ends it afterwards. A hook stores the
 * progress values in globals and can cancel from inside the running installation, which makes the
 * moment of a cancel exact. Two tests use a second thread instead and take the hook out first.
 * Folders written by hand appear in the list after a rescan, not before.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "files/ContentLibraries.h"
#include "files/FileHandlerTestSupport.h"
#include "foundation/formats/zip/ZipTestTools.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/SampleModulationSet.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Quotes the entry name that MakeEscapingBundle writes, as stored in the archive; the two have to
// change together.
const std::string kEscapeError = "The Zip archive entry '../outside.txt' points outside the destination folder!";

// The defaults pass the manifest checks, so {} makes an acceptable bundle and a test sets just
// what it is about. The brace lists fill the fields by position, so their order here is part of
// what the cases mean.
struct TManifest {
  std::string mId = "acme.drums.demo";
  std::string mName = "Acme Drums";
  std::string mAuthor = "Acme";
  double mVersion = 1.0;
};

// What the progress hook saw, and when it cancels.
std::vector<float> gProgressSeen;
// Counted from 1, since RecordProgress compares after it has stored the value; 0 therefore never
// cancels.
size_t gCancelAtCall = 0;

// Runs inside the installation, so the cancel is set before the next entry is reached. With
// gCancelAtCall at 3 and the values -1, 0, 0, the third call cancels. The vector has no lock:
// tests that bring in a second thread remove the hook before starting it.
void RecordProgress(float progress) {
  gProgressSeen.push_back(progress);
  if (gProgressSeen.size() == gCancelAtCall) CancelContentLibraryInstall();
}

class ContentLibrariesTest : public FileHandlerTest {
 protected:
  // The globals outlive a test, so they are reset before the hook goes in; values left by an
  // earlier test would shift the call at which a cancel comes.
  ContentLibrariesTest() {
    gProgressSeen.clear();
    gCancelAtCall = 0;
    SetContentLibraryProgressHook(&RecordProgress);
    ContentLibraryModuleInit();
  }
  // Takes things down in the reverse order of the constructor. TheScanLogsWhatItFindsAndIgnores
  // has already ended the module when this runs, so ending it twice in a row has to be harmless.
  ~ContentLibrariesTest() override {
    ContentLibraryModuleExit();
    SetContentLibraryProgressHook(nullptr);
  }

  // Paths are joined by plain concatenation, so this folder and mFolder both have to end with a
  // slash.
  std::string Installed() const { return mDevices.mInstalledFolder; }

  // A bundle made by zip of the manifest (under its entry name) and the
  // files, each holding its own name.
  std::string MakeBundle(const std::string& bundle, const TManifest& fields, const std::vector<std::string>& files,
                         const std::string& manifestEntry = "manifest.xml") {
    // The stage is emptied first, but the archive is not: zip adds to an archive that already
    // exists, so a second call with the same bundle name would mix the entries of both. Use a name
    // once per test.
    const std::string stage = mFolder + "stage-" + bundle + "/";
    fs::remove_all(stage);
    fs::create_directories(stage);
    WriteManifest(stage + manifestEntry, fields);
    for (const std::string& file : files) {
      fs::create_directories(fs::path(stage + file).parent_path());
      VelmoraTest::WriteFileText(stage + file, file);
    }
    const std::string path = mFolder + bundle;
    // Runs in the stage folder with "." as input, which keeps the stage's own path out of the
    // entry names: the manifest is stored as "manifest.xml" at the top. If zip fails, the test is
    // marked as failed but the path is still returned.
    EXPECT_EQ(ZipTest::RunTool({"zip", "-q", "-r", path, "."}, stage), 0);
    return path;
  }
  // Saves through the library class itself, so the XML takes the form the loader reads. The values
  // go in unchecked, which is how the tests get manifests that OpenBundle refuses.
  static void WriteManifest(const std::string& path, const TManifest& fields) {
    TPtr<TVelmoraContentLibrary> manifest(new TVelmoraContentLibrary());
    manifest->mId.SetValue(Text(fields.mId));
    manifest->mName.SetValue(Text(fields.mName));
    manifest->mAuthor.SetValue(Text(fields.mAuthor));
    manifest->mVersion.SetValue(fields.mVersion);
    manifest->SaveToFile(Text(path));
  }
  static std::vector<std::string> Names(const TList<TPresetLibrary>& libraries) {
    std::vector<std::string> names;
    for (const TPresetLibrary& library : libraries) names.push_back(Utf8(library.mSecond));
    return names;
  }
  // Reads the cached list without scanning, so a change on disk is not seen until an installation,
  // a cancel or RescanContentLibraries has rebuilt it.
  static std::vector<std::string> InstalledIds() {
    std::vector<std::string> ids;
    for (const TPtr<TVelmoraContentLibrary>& library : InstalledContentLibraries()) ids.push_back(Utf8(library->Id()));
    return ids;
  }
  // The -A also shows names that begin with a dot, so a hidden work folder left behind would be
  // noticed. The whole temp folder is compared, so anything else writing there meanwhile would
  // fail the test too.
  static std::string TempListing() {
    std::string listing;
    ZipTest::RunTool({"ls", "-A", ZipTest::FromPath(TDirectory::Temp().Path())}, "", &listing);
    return listing;
  }
  // A bundle whose second entry would land outside the library folder.
  std::string MakeEscapingBundle(const std::string& name, const TManifest& fields) {
    // The manifest goes in first, so the installation has something extracted before it meets the
    // entry with "..". That order is what lets the tests show that a partly filled folder is
    // removed.
    const std::string manifest = mFolder + "manifest.xml";
    WriteManifest(manifest, fields);
    VelmoraTest::WriteFileText(mFolder + "payload.txt", "payload");
    const std::string bundle = mFolder + name;
    TZipArchive archive(Text(bundle));
    EXPECT_TRUE(archive.Open(TZipArchive::kCreate));
    EXPECT_TRUE(archive.AddNewFile(Text(manifest), Text("manifest.xml"), 0));
    EXPECT_TRUE(archive.AddNewFile(Text(mFolder + "payload.txt"), Text("../outside.txt"), 0));
    archive.Close();
    return bundle;
  }
  // An installed library folder (of any name) holding version 1 of
  // "acme.drums.demo" or "acme.pads.demo" with one phrase.
  void WriteLibrary(const std::string& folder, const std::string& phrase) const {
    // Cuts the folder name before its third dot: "acme.drums.demo.installing-1" gives
    // "acme.drums.demo". A plain id has no third dot, so find returns npos and substr keeps it
    // whole. With fewer than two dots npos + 1 would wrap to 0 and the search start over, so the
    // folder must begin with a three-part id.
    const std::string id = folder.substr(0, folder.find('.', folder.find('.', folder.find('.') + 1) + 1));
    fs::create_directories(Installed() + folder + "/Phrases");
    WriteManifest(Installed() + folder + "/manifest.xml", {id, "Acme", "Acme", 1});
    VelmoraTest::WriteFileText(Installed() + folder + "/Phrases/" + phrase, phrase);
  }
  // Every file below the installed-libraries folder, sorted.
  std::vector<std::string> InstalledFiles() const {
    std::vector<std::string> files;
    // The iterator throws if the folder is missing, so it has to exist even when nothing is
    // installed. Empty folders do not show in the result.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Installed())) {
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), Installed()).string());
    }
    // Directory order is unspecified, so the list is sorted. The order is by bytes: "Phrases/..."
    // comes before "manifest.xml", and expected lists have to be written that way.
    std::sort(files.begin(), files.end());
    return files;
  }
  // No process has this id: the pids stay below the maximum.
  static long GonePid() {
    std::ifstream file("/proc/sys/kernel/pid_max");
    long max = 0;
    file >> max;
    return max;
  }
  // Passing a text object sends a failure into error instead of a dialog box; tests that want the
  // box call TVelmoraContentLibrary::Install with nullptr. A cancel returns false with error
  // empty.
  bool Install(const std::string& path, std::string& error) {
    TString text;
    const bool installed = TVelmoraContentLibrary::Install(Text(path), &text);
    error = Utf8(text);
    return installed;
  }
};

// The refused cases break one rule each. A refusal has to leave the id empty and give the exact
// text; an accepted bundle gives its id and no text. Counting dots is not enough to accept an id:
// "a.b/.c" has two as well, but its slash would name a nested folder.
TEST_F(ContentLibrariesTest, BundlesAreCheckedByTheirManifest) {
  const char* form =
      "Expected a 'Id' text field value in the form 'abc.def.ghi' e.g. 'xyz.qwerty.demo' in the "
      "manifest.xml file.";
  const char* version = "Expected a 'Version' field > 0 (floating point) in the manifest.xml file.";
  struct TCase {
    const char* mBundle;
    TManifest mManifest;
    std::string mError;  // empty: accepted
    const char* mManifestEntry = "manifest.xml";
  } cases[] = {
      {"ok.xvml", {"a.b.c", "N", "A", 0.5}, ""},
      {"upper.XVML", {}, ""},
      {"two.xvml", {"abc.def", "N", "A", 1}, form},
      {"four.xvml", {"a.b.c.d", "N", "A", 1}, form},
      {"slash.xvml", {"a.b/.c", "N", "A", 1}, form},
      // Two dots, but the folder it names is the libraries' parent.
      {"parent.xvml", {"..", "N", "A", 1}, form},
      {"noid.xvml", {"", "N", "A", 1}, "Expected a non empty 'Id' text field in the manifest.xml file."},
      {"noname.xvml", {"a.b.c", "", "A", 1}, "Expected a non empty 'Name' text field in the manifest.xml file."},
      {"noauthor.xvml", {"a.b.c", "N", "", 1}, "Expected a non empty 'Author' text field in the manifest.xml file."},
      {"zero.xvml", {"a.b.c", "N", "A", 0}, version},
      {"negative.xvml", {"a.b.c", "N", "A", -1}, version},
      {"capital.xvml", {}, "No manifest.xml file present in the library zip archive '%s'.", "Manifest.xml"},
  };
  const std::string tempBefore = TempListing();
  for (const TCase& test : cases) {
    const std::string path = MakeBundle(test.mBundle, test.mManifest, {"Phrases/A.xvmz"}, test.mManifestEntry);
    TString id;
    TString error;
    const bool opened = TVelmoraContentLibrary::OpenBundle(Text(path), &id, &error);
    std::string expected = test.mError;
    // Just the missing-manifest text names the bundle, whose path is known only once it has been
    // made, so the case carries %s and the path is put in here.
    if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
    EXPECT_EQ(opened, expected.empty()) << test.mBundle;
    EXPECT_EQ(Utf8(error), expected) << test.mBundle;
    EXPECT_EQ(Utf8(id), expected.empty() ? test.mManifest.mId : "") << test.mBundle;
  }
  // The manifest was read from a folder of its own, gone again.
  EXPECT_EQ(TempListing(), tempBefore);
}

// The file drums.zip exists, so its refusal comes from the extension, and the text is the same
// with and without the Id asked for.
TEST_F(ContentLibrariesTest, FilesThatAreNoBundlesAreNamedInTheError) {
  VelmoraTest::WriteFileText(mFolder + "text.xvml", "no archive");
  VelmoraTest::WriteFileText(mFolder + "drums.zip", "no archive");
  struct TCase {
    std::string mPath;
    bool mWithId;
    bool mOpened;
    std::string mError;
  } cases[] = {
      {mFolder + "drums.zip", true, false, "The file '" + mFolder + "drums.zip' is not a library file."},
      {mFolder + "drums.zip", false, false, "The file '" + mFolder + "drums.zip' is not a library file."},
      {mFolder + "gone.xvml", true, false, "The file '" + mFolder + "gone.xvml' (no longer?) exists."},
      // Without the Id asked for only the extension counts.
      {mFolder + "gone.xvml", false, true, ""},
  };
  for (const TCase& test : cases) {
    TString id;
    TString error;
    EXPECT_EQ(TVelmoraContentLibrary::OpenBundle(Text(test.mPath), test.mWithId ? &id : nullptr, &error), test.mOpened)
        << test.mPath;
    EXPECT_EQ(Utf8(error), test.mError) << test.mPath;
  }
  TString id;
  TString error;
  // Extension and existence are both fine here, so the failure comes from the content. The wording
  // is left open; there just has to be one.
  EXPECT_FALSE(TVelmoraContentLibrary::OpenBundle(Text(mFolder + "text.xvml"), &id, &error));
  EXPECT_FALSE(error.IsEmpty());
}

TEST_F(ContentLibrariesTest, InstallingReplacesTheOldVersionAndListsItsPresets) {
  // Asked for its presets before anything is installed, so the set already has a listing that the
  // installations make stale. The last checks use this same object.
  TPtr<TSampleModulationSet> set(new TSampleModulationSet());
  const size_t listedBefore = set->FactoryPresets().Count();
  // Old is missing from version 2 and has to go with the update; Kept is in both versions and has
  // to be there afterwards.
  const std::string first = MakeBundle("v1.xvml", {}, {"Modulation Sets/Old.xvmo", "Modulation Sets/Kept.xvmo"});
  std::string error;
  ASSERT_TRUE(Install(first, error)) << error;
  EXPECT_TRUE(fs::exists(Installed() + "acme.drums.demo/Modulation Sets/Old.xvmo"));
  // Three entries: the folder, two files and the manifest, in zip's order.
  ASSERT_GE(gProgressSeen.size(), 4u);
  EXPECT_EQ(gProgressSeen.front(), -1.0f);
  EXPECT_EQ(gProgressSeen[1], 0.0f);
  EXPECT_EQ(gProgressSeen.back(), 1.0f);
  // Three values do not belong to an entry: the -1, the first 0 and the final 1. Four entries, for
  // example, give seven values: -1, 0, 0, 0.25, 0.5, 0.75, 1. The ASSERT above keeps this unsigned
  // subtraction from wrapping and makes the loop run at least once.
  const size_t entries = gProgressSeen.size() - 3;
  for (size_t i = 0; i < entries; ++i) EXPECT_FLOAT_EQ(gProgressSeen[i + 2], float(i) / float(entries)) << i;
  EXPECT_EQ(ContentLibraryInstallProgress(), 1.0f);

  TManifest newer;
  newer.mVersion = 2;
  // The id is the same, so this is an update: the folder is replaced whole, not merged, and the
  // list still holds one library, now with version 2.
  ASSERT_TRUE(Install(MakeBundle("v2.xvml", newer, {"Modulation Sets/Kept.xvmo"}), error)) << error;
  EXPECT_FALSE(fs::exists(Installed() + "acme.drums.demo/Modulation Sets/Old.xvmo"));
  EXPECT_TRUE(fs::exists(Installed() + "acme.drums.demo/Modulation Sets/Kept.xvmo"));
  EXPECT_EQ(InstalledIds(), std::vector<std::string>{"acme.drums.demo"});
  EXPECT_EQ(InstalledContentLibraries()[0]->mVersion.Value(), 2.0);

  // A second library without modulation sets is not offered for them.
  ASSERT_TRUE(Install(MakeBundle("pads.xvml", {"acme.pads.demo", "Acme Pads", "Acme", 1}, {"Phrases/P.xvmz"}), error));
  EXPECT_EQ(InstalledIds(), (std::vector<std::string>{"acme.drums.demo", "acme.pads.demo"}));
  // A library is offered for a folder name only if it has that subfolder. After the update Acme
  // Drums has just "Modulation Sets" and Acme Pads just "Phrases", so each query gives one name.
  EXPECT_EQ(Names(TVelmoraContentLibrary::LibraryFoldersFor(Text("Modulation Sets"))),
            std::vector<std::string>{"Acme Drums"});
  EXPECT_EQ(Names(TVelmoraContentLibrary::LibraryFoldersFor(Text("Phrases"))), std::vector<std::string>{"Acme Pads"});

  // The cached listing was rebuilt: the library's preset shows under its name.
  const TList<TPresetDocumentNode::TPresetInfo>& listed = set->FactoryPresets();
  // Old is gone, Kept is left and the pads bring no sets, so the count rises by one. The new
  // preset follows those listed before, hence the index listedBefore.
  ASSERT_EQ(listed.Count(), listedBefore + 1);
  EXPECT_EQ(Utf8(listed[int(listedBefore)].mLibrary), "Acme Drums");
  EXPECT_EQ(Utf8(listed[int(listedBefore)].mName), "Kept");
}

TEST_F(ContentLibrariesTest, CancellingLeavesNoLibraryFolderAndRescans) {
  const std::string bundle = MakeBundle("drums.xvml", {}, {"Phrases/A.xvmz", "Phrases/B.xvmz"});
  // A library put there by hand is found by the rescan of the cancel.
  fs::create_directories(Installed() + "acme.keys.demo");
  WriteManifest(Installed() + "acme.keys.demo/manifest.xml", {"acme.keys.demo", "Keys", "Acme", 1});
  // Shows that the folder written by hand is not listed yet, so it can get into the list below
  // only through the scan that follows the cancel.
  ASSERT_TRUE(InstalledIds().empty());

  // -1, 0, then the first entry's 0: the second entry is not reached.
  gCancelAtCall = 3;
  // With nullptr for the error text a failure would open a box. A cancel is no failure: it has to
  // pass without a box and without a message.
  VelmoraTest::TDialogScript dialogs;
  VelmoraTest::TMessageRecorder messages;
  EXPECT_FALSE(TVelmoraContentLibrary::Install(Text(bundle), nullptr));
  // The values end with the call that cancelled; no closing 1 is reported.
  EXPECT_EQ(gProgressSeen.size(), 3u);
  EXPECT_FALSE(fs::exists(Installed() + "acme.drums.demo"));
  EXPECT_EQ(InstalledIds(), std::vector<std::string>{"acme.keys.demo"});
  EXPECT_TRUE(dialogs.mShown.empty());
  EXPECT_TRUE(messages.mMessages.empty());
}

TEST_F(ContentLibrariesTest, FailuresGoToTheErrorTextOrTheBox) {
  TManifest broken;
  broken.mVersion = 0;
  const std::string bad = MakeBundle("bad.xvml", broken, {});
  const std::string why = "Expected a 'Version' field > 0 (floating point) in the manifest.xml file.";
  std::string error;
  EXPECT_FALSE(Install(bad, error));
  EXPECT_EQ(error, why);
  // Created after the first installation, so it records just the box of the second one, which has
  // no text object to write to.
  VelmoraTest::TDialogScript dialogs;
  EXPECT_FALSE(TVelmoraContentLibrary::Install(Text(bad), nullptr));
  EXPECT_EQ(dialogs.mShown,
            std::vector<std::string>{"Library installation: " + why + "\n\nLibrary installation failed."});
  // A failed installation leaves the progress at -1, where a finished one leaves it at 1.
  EXPECT_EQ(ContentLibraryInstallProgress(), -1.0f);
  EXPECT_FALSE(fs::exists(Installed() + "acme.drums.demo"));
}

TEST_F(ContentLibrariesTest, AnEntryOutsideTheLibraryFolderFailsTheInstallation) {
  std::string error;
  EXPECT_FALSE(Install(MakeEscapingBundle("escape.xvml", {}), error));
  EXPECT_EQ(error, kEscapeError);
  // With Installed() as "/data/libs/", the entry seen from a library folder means
  // "/data/libs/outside.txt". The next line looks one level higher: the first parent_path drops
  // just the trailing slash, the second gives "/data".
  EXPECT_FALSE(fs::exists(Installed() + "outside.txt"));
  EXPECT_FALSE(fs::exists(fs::path(Installed()).parent_path().parent_path() / "outside.txt"));
  // What was extracted before went again: nothing is half installed.
  EXPECT_TRUE(InstalledIds().empty());
  // The disk is checked as well as the list, since files left in a work folder would not be
  // listed.
  EXPECT_EQ(InstalledFiles(), std::vector<std::string>{});
}

// An installation extracts beside the libraries and swaps the new version in
// only when complete; what an ended process left there is never listed and
// is cleaned by the next scan.
TEST_F(ContentLibrariesTest, TheInstalledVersionSurvivesAllButASuccessfulUpdate) {
  // A work folder ends in the process id of its installation. This id belongs to no running
  // process, which is what makes the folder count as left over;
  // AnotherProcessInstallationIsLeftAlone shows the opposite with the id 1.
  const std::string gone = std::to_string(GonePid());
  const std::string v2 = MakeBundle("v2.xvml", {"acme.drums.demo", "Acme Drums", "Acme", 2}, {"Phrases/New.xvmz"});
  const std::string broken = MakeEscapingBundle("broken.xvml", {"acme.drums.demo", "Acme Drums", "Acme", 2});
  const std::vector<std::string> v1Files = {"acme.drums.demo/Phrases/Old.xvmz", "acme.drums.demo/manifest.xml"};
  const std::vector<std::string> v2Files = {"acme.drums.demo/Phrases/New.xvmz", "acme.drums.demo/manifest.xml"};
  struct TCase {
    const char* mName;
    bool mWithV1;
    std::vector<std::string> mLeftovers;  // work folders holding a v1 copy
    std::string mBundle;                  // empty: a rescan only
    size_t mCancelAtCall;
    bool mInstalled;
    std::string mError;
    double mListedVersion;  // 0: none listed
    std::vector<std::string> mFiles;
  } cases[] = {
      {"fresh install", false, {}, v2, 0, true, "", 2, v2Files},
      {"update", true, {}, v2, 0, true, "", 2, v2Files},
      // -1, 0, then the first entry: the second is not reached.
      {"update cancelled", true, {}, v2, 3, false, "", 1, v1Files},
      {"update cancelled at once", true, {}, v2, 2, false, "", 1, v1Files},
      {"update from a broken bundle", true, {}, broken, 0, false, kEscapeError, 1, v1Files},
      {"stale staging ignored and cleaned", true, {"acme.drums.demo.installing-" + gone}, "", 0, false,
       "", 1, v1Files},
      {"stale staging cleaned by an update", true, {"acme.drums.demo.installing-" + gone}, v2, 0, true, "",
       2, v2Files},
      // The process ended between setting the old version aside and moving
      // the new one in: the old one comes back.
      {"set-aside version restored", false, {"acme.drums.demo.replaced-" + gone}, "", 0, false, "", 1,
       v1Files},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // The bundles are made once and shared by the cases, so they have to lie outside the folder
    // removed here.
    fs::remove_all(Installed());
    fs::create_directories(Installed());
    if (test.mWithV1) WriteLibrary("acme.drums.demo", "Old.xvmz");
    for (const std::string& leftover : test.mLeftovers) WriteLibrary(leftover, "Old.xvmz");
    // The cancel goes by the number of stored values, so those of the previous case have to be
    // dropped or mCancelAtCall would not fit.
    gProgressSeen.clear();
    gCancelAtCall = test.mCancelAtCall;
    // Brings the list in step with the folders just written. For the cases without a bundle this
    // is the whole action: stale staging goes, and a set-aside version gets its name back when, as
    // in the last case, none is installed.
    RescanContentLibraries();
    std::string error;
    if (!test.mBundle.empty()) {
      EXPECT_EQ(Install(test.mBundle, error), test.mInstalled);
    }
    EXPECT_EQ(error, test.mError);
    // Has to be an ASSERT, as the lines below read element 0. It ends the whole test, so the cases
    // after a failing one are not run.
    ASSERT_EQ(InstalledContentLibraries().Count(), test.mListedVersion > 0 ? 1 : 0);
    if (test.mListedVersion > 0) {
      EXPECT_EQ(Utf8(InstalledContentLibraries()[0]->Id()), "acme.drums.demo");
      EXPECT_EQ(InstalledContentLibraries()[0]->mVersion.Value(), test.mListedVersion);
    }
    // Files in work folders are listed too, so a staging or set-aside copy that stayed would show
    // beside the installed version.
    EXPECT_EQ(InstalledFiles(), test.mFiles);
  }
}

// Work folders of a running installation (another process's) stay, unlisted.
TEST_F(ContentLibrariesTest, AnotherProcessInstallationIsLeftAlone) {
  // Process 1 exists on a running Linux system, so both folders look like those of an installation
  // still at work.
  WriteLibrary("acme.drums.demo.installing-1", "New.xvmz");
  WriteLibrary("acme.pads.demo.replaced-1", "Old.xvmz");
  const size_t logStart = LogSize();
  RescanContentLibraries();
  EXPECT_TRUE(InstalledIds().empty());
  // Work folders are passed over silently: neither a "Found" nor an "Ignoring" line is written for
  // them.
  for (const std::string& line : LogLinesSince(logStart)) EXPECT_EQ(line.find("Content Libraries"), std::string::npos);
  std::string error;
  // The other process is installing the same id. Both can go on side by side, as the number in the
  // name keeps their work folders apart.
  ASSERT_TRUE(Install(MakeBundle("v1.xvml", {}, {"Phrases/A.xvmz"}), error)) << error;
  EXPECT_EQ(InstalledIds(), std::vector<std::string>{"acme.drums.demo"});
  EXPECT_TRUE(fs::exists(Installed() + "acme.drums.demo.installing-1/Phrases/New.xvmz"));
  EXPECT_TRUE(fs::exists(Installed() + "acme.pads.demo.replaced-1/Phrases/Old.xvmz"));
  // The set-aside copy is not moved back although no "acme.pads.demo" exists, because its process
  // is still there; with a gone process the same state is restored.
  EXPECT_FALSE(fs::exists(Installed() + "acme.pads.demo"));
}

TEST_F(ContentLibrariesTest, TheScanLogsWhatItFindsAndIgnores) {
  // Created first but expected second in the log: the lines follow the order of the folder names.
  fs::create_directories(Installed() + "empty");
  fs::create_directories(Installed() + "a.b.c");
  WriteManifest(Installed() + "a.b.c/manifest.xml", {"a.b.c", "Good", "Me", 1});
  fs::create_directories(Installed() + "x.y.z");
  // This manifest would do in a folder named "q.q.q"; it is refused here because the id differs
  // from the folder's name.
  WriteManifest(Installed() + "x.y.z/manifest.xml", {"q.q.q", "Other", "Me", 1});
  const size_t logStart = LogSize();
  RescanContentLibraries();
  std::vector<std::string> lines;
  for (const std::string& line : LogLinesSince(logStart)) {
    if (line.find("Content Libraries") != std::string::npos)
      lines.push_back(line.substr(line.find("Content Libraries")));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Content Libraries: Found library 'a.b.c'",
                       "Content Libraries: Ignoring library 'empty' (no manifest.xml present)",
                       "Content Libraries: Ignoring library 'x.y.z' (error: Expected the 'Id' text field in the "
                       "manifest.xml file to match the library folder name.)",
                   }));
  EXPECT_EQ(InstalledIds(), std::vector<std::string>{"a.b.c"});
  // Once the module has ended, the list and the folder query still answer, with nothing in them.
  ContentLibraryModuleExit();
  EXPECT_TRUE(InstalledIds().empty());
  EXPECT_TRUE(ContentLibraryFoldersFor(Text("Phrases")).IsEmpty());
}

// The progress dialog reads the progress and cancels from its own thread.
TEST_F(ContentLibrariesTest, TheDialogsThreadFollowsAndCancels) {
  std::vector<std::string> files;
  for (int i = 0; i < 40; ++i) files.push_back("Phrases/P" + std::to_string(i) + ".xvmz");
  const std::string bundle = MakeBundle("many.xvml", {}, files);
  SetContentLibraryProgressHook(nullptr);
  std::atomic<bool> done{false};
  // The done flag ends the wait if the progress never gets to a quarter, as after a failure, which
  // leaves -1; without it the join would hang. When the installation is over first, the cancel
  // comes late and must not undo it.
  std::thread dialog([&] {
    while (!done.load() && ContentLibraryInstallProgress() < 0.25f) std::this_thread::yield();
    CancelContentLibraryInstall();
  });
  std::string error;
  const bool installed = Install(bundle, error);
  done.store(true);
  dialog.join();
  // Either the cancel came in time or the installation had finished.
  EXPECT_EQ(fs::exists(Installed() + "acme.drums.demo"), installed);
  EXPECT_EQ(InstalledIds().size(), installed ? 1u : 0u);
  EXPECT_TRUE(error.empty()) << error;
}

// The progress dialog installs in its own thread while the GUI lists the
// libraries: the list is rebuilt in the GUI role, by a posted command.
TEST_F(ContentLibrariesTest, AnInstallationInAnotherThreadRebuildsTheListInTheGuiRole) {
  const std::string bundle = MakeBundle("drums.xvml", {}, {"Phrases/A.xvmz", "Phrases/B.xvmz"});
  SetContentLibraryProgressHook(nullptr);
  const TScopedThreadRole gui(kThreadRoleGui);
  // Taken in this thread and set in the worker by TScopedInstanceContext, so that both work on the
  // same instance.
  const int32_t instance = CurrentInstanceIndex();
  std::atomic<bool> done{false};
  // A plain bool is enough: the worker writes it before it ends, and it is read after the join.
  bool installed = false;
  std::thread worker([&] {
    const TScopedInstanceContext context(instance);
    const TScopedThreadRole idle(kThreadRoleGuiIdle);
    installed = TVelmoraContentLibrary::Install(Text(bundle), nullptr);
    done.store(true);
  });
  size_t reads = 0;
  while (!done.load()) {
    // The walk and the commands take turns in this one thread, so a rebuild run by
    // ProcessPendingCommands can't replace the list in the middle of a walk. Summing the lengths
    // makes a pass touch the ids it walks over.
    for (const TPtr<TVelmoraContentLibrary>& library : InstalledContentLibraries()) reads += library->Id().Length();
    ProcessPendingCommands();
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_TRUE(installed);
  // The rebuild may be posted after the loop's last look at the commands, since done can be set in
  // between; without this pass the list could still be the old one.
  ProcessPendingCommands();
  EXPECT_EQ(InstalledIds(), std::vector<std::string>{"acme.drums.demo"});
}

}  // namespace

}  // namespace velmora
