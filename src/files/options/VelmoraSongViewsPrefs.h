#pragma once

#include <cstdint>

#include "dsp/library/AudioTypes.h"
#include "files/options/ImportPrefs.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The song views' preferences of automatic backups, playback after
// loading, the meters and scopes, sample export, document validation and
// the stored import options. One per plug-in instance, made by file handling's start hook.
class TVelmoraSongViewsPrefs : public TSingleton<TVelmoraSongViewsPrefs>, public TDocumentNode {
 public:
  enum TSampleExportMode : int32_t { kWavUncompressed = 0, kWavGzipped = 1, kFlac = 2, kNumSampleExportModes = 3 };
  static const char* const kSampleExportModeNames[kNumSampleExportModes];

  TVelmoraSongViewsPrefs();

  // "Autosave/Autoplay"
  TObservableBaseType<bool> mAutosaveBackups{false};
  TObservableBaseType<bool> mSaveBackupsWhilePlaying{true};
  // Minutes.
  TObservableBaseType<int> mAutosaveBackupInterval{10};
  TObservableBaseType<int> mAutosaveKeepNoOfBackups{2};
  // A folder path; empty: beside the song.
  TObservableBaseType<TString> mAutoBackupPath;
  TObservableBaseType<bool> mAutoPlaySongsAfterLoading{false};

  // "Scopes/Meters"
  TObservableEnum<TAudioTypes::TMeterMode, TAudioTypes::TMeterModeNames> mMasterMeterMode{
      TAudioTypes::kMeter48Db};
  TObservableBaseType<bool> mShowTrackNamesInScopes{true};
  TObservableBaseType<int> mMasterScopeWidthInSamples{1024};
  TObservableBaseType<bool> mMasterScopeSnapToZero{true};
  TObservableBaseType<int> mTrackScopeWidthInSamples{512};
  TObservableBaseType<bool> mTrackScopeSnapToZero{true};
  TObservableBaseType<bool> mShowTrackColorsInScopes{false};

  // "File Import"
  TObservableNamedEnum<TSampleExportMode, kSampleExportModeNames> mSampleExportMode{kFlac};
  TObservableBaseType<bool> mValidateDocumentsOnLoad{false};
  TObservableBaseType<bool> mValidateDocumentsOnSave{true};

  // The stored defaults of the import options.
  TPtr<TWavImportPrefs> mpWavImportPrefs;
  TPtr<TRawSampleImportPrefs> mpRawImportPrefs;
  TPtr<TDeviceChainImportPrefs> mpDeviceChainImportPrefs;
  TPtr<TMidiImportPrefs> mpMidiImportPrefs;
};

}  // namespace velmora
