/*
 * Checks the automatic song backups: where they go, how many are kept, when one is due and what a
 * failure leaves behind. The fixture gives the file handler a clock that stands still until a test
 * moves it. Typically a test changes the song, moves the clock and sends a frame event, on which
 * the handler decides whether to save. The outcome is read from the files on disk with ls and
 * unzip, from the collected messages and from the song's modified flags. Clock, song and folders
 * carry over within a test, so the order of its steps matters.
 */
#include <string>
#include <vector>

#include "files/ZippedDocumentTestSupport.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/formats/zip/ZipTestTools.h"
#include "foundation/system/WellKnownFolders.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;
using ZipTest::RunTool;

namespace {

// The interval has to be exceeded: a frame exactly this long after the start is still too early,
// hence the extra millisecond in ChangeAndWaitForBackup.
constexpr uint64_t kTenMinutesMs = 10 * 60 * 1000;

}  // namespace

class BackupsTest : public ZippedDocumentTest {
 protected:
  // The path ends in a slash because the tests append file and folder names to it directly.
  BackupsTest() : mSongs(mFolder + "Songs/") {
    TApplicationState::Instance()->SetInitialized(true);
    // The lambda reads mNow anew at each call, so adding to mNow is all it takes to let time pass.
    // The second function returns at once, so no wait costs real time.
    Handler().SetWaitClock([this] { return mNow; }, [](int) {});
    Prefs().mAutosaveBackups.SetValue(true);
    // EXPECT and not ASSERT, because a fatal assertion returns from the function, which a
    // constructor doesn't allow.
    EXPECT_TRUE(TDirectory(Text(mSongs)).Create(true));
    mpSong->FileNameObservable().SetValue(Text(mSongs + "Demo.xvms"));
    SetFileHandlerPlayer(&mPlayer);
  }
  // The player is a member and dies before the base fixture does, so the handler has to let go of
  // it here.
  ~BackupsTest() override { SetFileHandlerPlayer(nullptr); }

  static TVelmoraSongViewsPrefs& Prefs() { return *TVelmoraSongViewsPrefs::Instance(); }

  // A frame of the application `milliseconds` after the last one.
  void FrameAfter(uint64_t milliseconds) {
    mNow += milliseconds;
    TApplicationEventQueue::Instance()->SendEvent(new TBeginOfNewFrameEvent());
  }
  // The song changed under the given instrument name, then a frame once
  // the interval passed.
  void ChangeAndWaitForBackup(const std::string& name) {
    // The name marks the version of the song, so that InstrumentNameIn can later tell which change
    // a backup holds. It finds only the four names in its own list.
    Instrument(0).Name().SetValue(Text(name));
    mpSong->SetModified();
    FrameAfter(kTenMinutesMs + 1);
  }
  // ls sorts the names, so a test can compare them with a fixed list, and -A includes hidden
  // files, so a stray one would show up too. A folder that doesn't exist gives an empty list.
  std::vector<std::string> Listing(const std::string& folder) const {
    std::string listing;
    if (!DirectoryExists(Text(folder))) return {};
    RunTool({"ls", "-A", folder}, "", &listing);
    std::vector<std::string> names;
    // Cuts the output at its newlines. For "Demo_0.xvms\nDemo_1.xvms\n" the first name runs from 0
    // to 11, the second from 12 to 23, and start 24 equals the size and ends the loop.
    for (size_t start = 0; start < listing.size();) {
      size_t end = listing.find('\n', start);
      // A last name without a newline after it still counts.
      if (end == std::string::npos) end = listing.size();
      if (end > start) names.push_back(listing.substr(start, end - start));
      start = end + 1;
    }
    return names;
  }
  std::vector<std::string> Backups() const { return Listing(mSongs + "Demo_Backups"); }
  // The instrument name stored in a backup.
  static std::string InstrumentNameIn(const std::string& path) {
    std::string xml;
    // With -p unzip writes the entry to standard output, so nothing is unpacked to disk. If none
    // of the names is in it, the result is an empty string.
    RunTool({"unzip", "-p", path, "Song.xml"}, "", &xml);
    for (const char* name : {"First", "Second", "Third", "Fourth"}) {
      if (xml.find(std::string("<Name>") + name + "</Name>") != std::string::npos) return name;
    }
    return "";
  }

  uint64_t mNow = 0;
  std::string mSongs;
  TTestPlayer mPlayer;
};

TEST_F(BackupsTest, BackupFolderNamesAndCounts) {
  const std::string chosen = mFolder + "Chosen/";
  ASSERT_TRUE(TDirectory(Text(chosen)).Create(true));
  const std::string preferences = Utf8(TDirectory::UserPreferences().Path());
  struct TCase {
    std::string mSong;
    std::string mChosen;
    int mKeep;
    std::string mFolder;
    int mKept;
  };
  // An untitled song without a chosen folder is held to 8 backups even when 20 are asked for; in a
  // chosen folder the 20 stands.
  const TCase cases[] = {
      {mSongs + "Demo.xvms", "", 2, mSongs + "Demo_Backups/", 2},
      {mSongs + "Old.xm", "", 5, mSongs + "Old_Backups/", 5},
      {"", "", 20, preferences + "UntitledBackups/", 8},
      {"", chosen, 20, chosen + "Untitled_Backups/", 20},
      {mSongs + "Demo.xvms", chosen, 3, chosen + "Demo_Backups/", 3},
      // A chosen folder that does not exist is passed over.
      {mSongs + "Demo.xvms", mFolder + "Missing/", 3, mSongs + "Demo_Backups/", 3},
      // Fewer than one counts as one.
      {mSongs + "Demo.xvms", "", 0, mSongs + "Demo_Backups/", 1},
      {"", "", -4, preferences + "UntitledBackups/", 1},
  };
  for (const TCase& entry : cases) {
    SCOPED_TRACE(entry.mSong + " | " + entry.mChosen + " | " + std::to_string(entry.mKeep));
    Prefs().mAutoBackupPath.SetValue(Text(entry.mChosen));
    Prefs().mAutosaveKeepNoOfBackups.SetValue(entry.mKeep);
    const TFileHandler::TBackupPlace place = TFileHandler::BackupPlaceOf(Text(entry.mSong));
    EXPECT_EQ(Utf8(place.mFolder.Path()), entry.mFolder);
    EXPECT_EQ(place.mKept, entry.mKept);
  }
}

TEST_F(BackupsTest, FrameEventsSaveNumberedBackupsThatLoadBack) {
  // Not due yet, a foreign event, or a song without changes: nothing.
  mpSong->SetModified();
  FrameAfter(kTenMinutesMs);
  struct TOtherEvent : TApplicationEvent {};
  // Now the interval is exceeded, so only the type of the event holds the backup back.
  mNow += 1;
  EXPECT_TRUE(Handler().HandleApplicationEvent(TOtherEvent()));
  EXPECT_TRUE(Backups().empty());

  ChangeAndWaitForBackup("First");
  EXPECT_EQ(Backups(), std::vector<std::string>{"Demo_0.xvms"});
  EXPECT_EQ(mMessages.mMessages.back(), "0: A backup of the current song was successfully saved.");
  // The user still has to save; the name is the song's own again.
  EXPECT_TRUE(mpSong->IsModified());
  // Backups go by this flag and not by IsModified, which stays set; otherwise the long wait below
  // would save the same song again.
  EXPECT_FALSE(mpSong->IsModifiedSinceBackup());
  EXPECT_EQ(Utf8(mpSong->FileName()), mSongs + "Demo.xvms");

  // Unchanged since: no backup, however long it waits; idle events count too.
  const size_t shown = mMessages.mMessages.size();
  mNow += 3 * kTenMinutesMs;
  EXPECT_TRUE(Handler().HandleApplicationEvent(TGuiIdleEvent()));
  EXPECT_EQ(mMessages.mMessages.size(), shown);

  ChangeAndWaitForBackup("Second");
  ChangeAndWaitForBackup("Third");
  // Number 0 is the newest. Saving Third moves Second from 0 to 1, and First drops out because two
  // are kept.
  EXPECT_EQ(Backups(), (std::vector<std::string>{"Demo_0.xvms", "Demo_1.xvms"}));
  EXPECT_EQ(InstrumentNameIn(mSongs + "Demo_Backups/Demo_0.xvms"), "Third");
  EXPECT_EQ(InstrumentNameIn(mSongs + "Demo_Backups/Demo_1.xvms"), "Second");
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  for (const char* name : {"Demo_0.xvms", "Demo_1.xvms"}) {
    // unzip -t checks the stored checksums and returns 0 only for an intact archive.
    EXPECT_EQ(RunTool({"unzip", "-tq", mSongs + "Demo_Backups/" + name}), 0) << name;
  }
  ASSERT_TRUE(Handler().LoadSongFile(TDirectory(Text(mSongs + "Demo_Backups")), Text("Demo_0.xvms")));
  ASSERT_NE(Handler().LoadedSong(), nullptr);
  EXPECT_EQ(Utf8(Handler().LoadedSong()->Instrument(0)->Name().Value()), "Third");
}

TEST_F(BackupsTest, OneKeptIsReplacedAndAnImportedSongTakesTheSongExtension) {
  Prefs().mAutosaveKeepNoOfBackups.SetValue(1);
  mpSong->FileNameObservable().SetValue(Text(mSongs + "Old.xm"));
  ChangeAndWaitForBackup("First");
  ChangeAndWaitForBackup("Second");
  EXPECT_EQ(Listing(mSongs + "Old_Backups"), std::vector<std::string>{"Old_0.xvms"});
  EXPECT_EQ(InstrumentNameIn(mSongs + "Old_Backups/Old_0.xvms"), "Second");
  EXPECT_EQ(Utf8(mpSong->FileName()), mSongs + "Old.xvms");

  // An untitled song stays untitled.
  mpSong->FileNameObservable().SetValue(TString());
  ChangeAndWaitForBackup("Third");
  EXPECT_EQ(Listing(Utf8(TDirectory::UserPreferences().Path()) + "UntitledBackups"),
            std::vector<std::string>{"Untitled_0.xvms"});
  EXPECT_TRUE(mpSong->FileName().IsEmpty());
}

TEST_F(BackupsTest, PlaybackPutsTheBackupOffUntilTenSecondsAfterItStopped) {
  Prefs().mSaveBackupsWhilePlaying.SetValue(false);
  mPlayer.mPlaying = true;
  ChangeAndWaitForBackup("First");
  EXPECT_TRUE(Backups().empty());
  EXPECT_TRUE(Handler().IsBackupRetryPending());
  // Every 10 s while it plays.
  FrameAfter(10001);
  EXPECT_TRUE(Backups().empty());
  mPlayer.mPlaying = false;
  // The ten seconds run from the last frame that found the player playing: 9999 ms are too few,
  // the 2 ms after them make 10001.
  FrameAfter(9999);
  EXPECT_TRUE(Backups().empty());
  FrameAfter(2);
  EXPECT_EQ(Backups(), std::vector<std::string>{"Demo_0.xvms"});
  EXPECT_FALSE(Handler().IsBackupRetryPending());

  // A song save restarts the timer and drops a put-off backup.
  mPlayer.mPlaying = true;
  ChangeAndWaitForBackup("Second");
  EXPECT_TRUE(Handler().IsBackupRetryPending());
  ASSERT_TRUE(Handler().SaveSongFile(TDirectory(Text(mSongs)), Text("Demo")));
  EXPECT_FALSE(Handler().IsBackupRetryPending());
  mPlayer.mPlaying = false;
  // Far beyond the ten seconds of a put-off backup but not beyond the restarted interval, so a
  // retry that survived the save would show here.
  FrameAfter(kTenMinutesMs);
  // Another backup would have moved the first one to Demo_1.xvms, so a single file means none was
  // written.
  EXPECT_EQ(Backups(), std::vector<std::string>{"Demo_0.xvms"});
}

TEST_F(BackupsTest, NoBackupBeforeStartUpOrWhileTheEngineIsBusyOrWhenSwitchedOff) {
  struct TCase {
    const char* mWhat;
    bool mInitialized;
    bool mBusy;
    bool mEnabled;
  };
  // Each row has just one obstacle, so each condition is shown to be enough by itself to stop the
  // backup.
  const TCase cases[] = {{"starting", false, false, true}, {"busy", true, true, true}, {"off", true, false, false}};
  for (const TCase& entry : cases) {
    SCOPED_TRACE(entry.mWhat);
    TApplicationState::Instance()->SetInitialized(entry.mInitialized);
    mPlayer.mBusy = entry.mBusy;
    Prefs().mAutosaveBackups.SetValue(entry.mEnabled);
    ChangeAndWaitForBackup("First");
    EXPECT_TRUE(Backups().empty());
  }
}

TEST_F(BackupsTest, FailuresLeaveTheOldBackupsAndOnlyTheirOwnLeftoversGo) {
  ChangeAndWaitForBackup("First");
  ChangeAndWaitForBackup("Second");
  const std::string backups = mSongs + "Demo_Backups/";
  // The bytes are kept to show that a failed attempt neither renumbers nor rewrites the existing
  // backups.
  const std::vector<uint8_t> newest = VelmoraTest::ReadFileBytes(backups + "Demo_0.xvms");
  const std::vector<uint8_t> oldest = VelmoraTest::ReadFileBytes(backups + "Demo_1.xvms");
  // This file has the song's name without an extension. It must survive the cleanup after the
  // failure, as the listing below checks.
  VelmoraTest::WriteFileText(backups + "Demo", "not ours");

  // The new backup can't take its temporary name: a folder is in its way.
  ASSERT_TRUE(TDirectory(Text(backups + "BackupTemp.xvms/inside")).Create(true));
  mMessages.mMessages.clear();
  ChangeAndWaitForBackup("Third");
  // Fatal, because calling back() on an empty list is undefined.
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors().back(), "2: Failed to save a backup of the current song!");
  EXPECT_EQ(VelmoraTest::ReadFileBytes(backups + "Demo_0.xvms"), newest);
  EXPECT_EQ(VelmoraTest::ReadFileBytes(backups + "Demo_1.xvms"), oldest);
  EXPECT_EQ(Backups(), (std::vector<std::string>{"BackupTemp.xvms", "Demo", "Demo_0.xvms", "Demo_1.xvms"}));
  // The song still waits for its next backup after the next change.
  EXPECT_FALSE(mpSong->IsModifiedSinceBackup());
  EXPECT_EQ(Utf8(mpSong->FileName()), mSongs + "Demo.xvms");

  // A file where the backup folder should be.
  mpSong->FileNameObservable().SetValue(Text(mSongs + "Blocked.xvms"));
  VelmoraTest::WriteFileText(mSongs + "Blocked_Backups", "a file");
  mMessages.mMessages.clear();
  ChangeAndWaitForBackup("Fourth");
  // The whole list is compared, so a second message about the same failure would fail the test.
  EXPECT_EQ(mMessages.mMessages, std::vector<std::string>{"2: Failed to create a directory for the backup!"});
}

TEST_F(BackupsTest, NothingGoesIntoTheProgramsFolder) {
  const TDirectory module = ModuleDirectoryList()[0];
  Prefs().mAutoBackupPath.SetValue(module.Path());
  mMessages.mMessages.clear();
  ChangeAndWaitForBackup("First");
  // The refusal is silent and doesn't fall back to the song's own folder, since a backup saved
  // there would have posted its success message.
  EXPECT_TRUE(mMessages.mMessages.empty()) << mMessages.mMessages.front();
  EXPECT_FALSE(DirectoryExists(module.Path() + Text("Demo_Backups")));
  // Refused, the backup waits for the next interval like any other.
  FrameAfter(1);
  EXPECT_TRUE(mMessages.mMessages.empty());
}

}  // namespace velmora
