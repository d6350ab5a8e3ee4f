#pragma once

#include <cstdint>

#include "document/observables/ObservableListTemplate.h"
#include "dsp/library/AudioTypes.h"
#include "files/options/ImportPrefs.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The song views' preferences of automatic backups, playback after
// loading, the meters and scopes, sample export, document validation, the
// stored import options, the groove presets and the mixers' meter scale.
// One per plug-in instance, made by file handling's start hook.
class TVelmoraSongViewsPrefs : public TSingleton<TVelmoraSongViewsPrefs>, public TDocumentNode {
 public:
  enum TSampleExportMode : int32_t { kWavUncompressed = 0, kWavGzipped = 1, kFlac = 2, kNumSampleExportModes = 3 };
  static const char* const kSampleExportModeNames[kNumSampleExportModes];

  TVelmoraSongViewsPrefs();

  // Brings the groove presets back to ten of four amounts.
  void LoadingEnds(bool success) override;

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

  // "Shuffle": the user's groove presets, ten of four amounts (0 .. 100);
  // preset i starts as 10 x i four times.
  static constexpr int kUserShufflePresets = 10;
  static constexpr int kShuffleAmounts = 4;
  using TShufflePreset = TObservableList<TObservableBaseType<int>>;
  TObservableList<TShufflePreset> mUserShuffles;

  // "Mixer": the scale of the mixers' level meters and faders' dB legends.
  TObservableEnum<TAudioTypes::TMeterMode, TAudioTypes::TMeterModeNames> mMixerMeterMode{
      TAudioTypes::kMeter48Db};
};

}  // namespace velmora
