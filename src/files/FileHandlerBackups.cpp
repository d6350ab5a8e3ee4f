// Automatic backups: while the user works, the changed song is saved now
// and then as a numbered song file in a folder named after it, keeping the
// newest few. GUI role, driven by the application's frame events.

#include <algorithm>
#include <vector>

#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "files/PreviewCommands.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/files/File.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Messages.h"
#include "foundation/system/WellKnownFolders.h"
#include "foundation/text/ValueText.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// 10 seconds, while a backup put off by playback waits.
constexpr float kRetryIntervalMinutes = 0.16666667f;
constexpr float kMinutesPerMillisecond = 1.6666667e-5f;
constexpr int kMaxUntitledBackups = 8;
const char16_t kBackupTempName[] = u"BackupTemp";

TString SongExtension() {
  TString extension = FileKindSaveWildcard(kFileKindSong);
  extension.RemoveFirstNoCase(TString(u"*"));
  return extension;
}

bool IsInModuleFolder(const TDirectory& folder) {
  const TDirectoryList moduleFolders = ModuleDirectoryList();
  for (int i = 0; i < moduleFolders.Count(); ++i) {
    if (IsSameDirectory(folder, moduleFolders[i]) || IsInsideDirectory(folder, moduleFolders[i])) {
      return true;
    }
  }
  return false;
}

// The player's flags; without a player nothing plays or is being built.
// Rendering to disk and offline renders come with the transport.
bool PlayerIsBusy() {
  const TFileHandlerPlayer* player = FileHandlerPlayer();
  return player && player->IsBusy();
}

bool SongIsPlaying() {
  const TFileHandlerPlayer* player = FileHandlerPlayer();
  return player && player->IsPlaying();
}

}  // namespace

bool TFileHandler::HandleApplicationEvent(const TApplicationEvent& event) {
  const bool frameEvent =
      dynamic_cast<const TBeginOfNewFrameEvent*>(&event) || dynamic_cast<const TGuiIdleEvent*>(&event);
  if (!frameEvent || mBackupNestingCount != 0 || !ApplicationIsInitialized()) {
    return true;
  }
  ++mBackupNestingCount;
  TScopeExit lower([this] { --mBackupNestingCount; });
  const TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  const float interval =
      mBackupRetry ? kRetryIntervalMinutes : static_cast<float>(prefs ? prefs->mAutosaveBackupInterval.Value() : 10);
  const float elapsedMinutes = static_cast<float>(mWaitClock() - mBackupTimerStart) * kMinutesPerMillisecond;
  if (elapsedMinutes > interval) {
    SaveBackupSong();
    mBackupTimerStart = mWaitClock();
  }
  return true;
}

TFileHandler::TBackupPlace TFileHandler::BackupPlaceOf(const TString& songFileName) {
  const TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  TBackupPlace place;
  place.mName = songFileName.IsEmpty() ? TString(u"Untitled") : ExtractFileNameWithoutExtension(songFileName);
  place.mKept = prefs ? prefs->mAutosaveKeepNoOfBackups.Value() : 2;
  const TDirectory chosen(prefs ? prefs->mAutoBackupPath.Value() : TString());
  const TDirectory songFolder = songFileName.IsEmpty() ? TDirectory() : ExtractDirectory(songFileName);
  if (!chosen.IsEmpty() && DirectoryExists(chosen.Path())) {
    place.mFolder = chosen;
    place.mFolder.Descend(place.mName + TString(u"_Backups"));
  } else if (!songFolder.IsEmpty()) {
    place.mFolder = songFolder;
    place.mFolder.Descend(place.mName + TString(u"_Backups"));
  } else {
    place.mFolder = TDirectory::UserPreferences();
    place.mFolder.Descend(TString(u"UntitledBackups"));
    place.mKept = std::min(place.mKept, kMaxUntitledBackups);
  }
  // Fewer than one would keep nothing, not even the backup just written.
  place.mKept = std::max(place.mKept, 1);
  return place;
}

void TFileHandler::SaveBackupSong() {
  const TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  TVelmoraSong* song = CurrentSong();
  if (!ApplicationIsInitialized() || !prefs || !song || PlayerIsBusy() || !prefs->mAutosaveBackups.Value() ||
      !song->IsModifiedSinceBackup()) {
    return;
  }
  if (!prefs->mSaveBackupsWhilePlaying.Value() && SongIsPlaying()) {
    mBackupRetry = true;
    return;
  }
  mBackupRetry = false;

  const TString songFileName = song->FileName();
  const TBackupPlace place = BackupPlaceOf(songFileName);
  const TString extension = SongExtension();
  const auto backupPath = [&](int number) {
    return place.mFolder.Path() + place.mName + TString(u"_") + IntToString(number, TString(u"%d")) + extension;
  };
  // Checked before the folder is made: nothing at all goes into the
  // program's own folders.
  if (IsInModuleFolder(place.mFolder)) {
    return;
  }
  if (!place.mFolder.Exists() && !place.mFolder.Create(true)) {
    ShowMessage(TString(u"Failed to create a directory for the backup!"), kErrorMessage);
    return;
  }

  ShowMessage(TString(u"Saving backup song..."), kInfoMessage);
  const TString tempPath = place.mFolder.Path() + TString(kBackupTempName) + extension;
  bool saved = SaveSongFile(place.mFolder, TString(kBackupTempName));
  if (saved) {
    std::vector<bool> exists(static_cast<size_t>(place.mKept));
    for (int k = 0; k < place.mKept; ++k) {
      exists[static_cast<size_t>(k)] = TFile(backupPath(k)).Exists();
    }
    for (int j = place.mKept - 2; j >= 0; --j) {
      if (exists[static_cast<size_t>(j)]) {
        TFile next(backupPath(j + 1));
        if (next.Exists()) {
          next.Delete();
        }
        MoveFileOrDirectory(backupPath(j), backupPath(j + 1));
        exists[static_cast<size_t>(j)] = TFile(backupPath(j)).Exists();
      }
    }
    TFile newest(backupPath(0));
    if (newest.Exists()) {
      newest.Delete();
    }
    saved = MoveFileOrDirectory(tempPath, backupPath(0));
  }
  if (saved) {
    ShowMessage(TString(u"A backup of the current song was successfully saved."), kInfoMessage);
  } else {
    // Only what this backup itself left; the numbered backups stay.
    for (const TString& leftover : {tempPath, tempPath + TString(u".tmp")}) {
      TFile file(leftover);
      if (file.Exists()) {
        file.Delete();
      }
    }
    ShowMessage(TString(u"Failed to save a backup of the current song!"), kErrorMessage);
  }

  // The user still has to save the song; the next backup waits for the
  // next change.
  song->SetModified();
  song->ClearModifiedSinceBackup();
  song->FileNameObservable().SetValue(
      songFileName.IsEmpty() ? TString() : ExtractDirectory(songFileName).Path() + place.mName + extension);
}

}  // namespace velmora
