#pragma once

#include <cstdint>

#include "document/nodes/DocumentListTemplate.h"
#include "document/observables/ObservableListTemplate.h"
#include "dsp/library/AudioTypes.h"
#include "files/options/ImportPrefs.h"
#include "foundation/threads/Singleton.h"
#include "gui/platform/fonts/FontSettings.h"
#include "model/devices/Envelope.h"

namespace velmora {

// The song views' preferences: pane widths, a dialog's place, automatic
// backups, playback after loading, the meters, scopes and spectrum, sample
// export, document validation, the stored import options, the groove
// presets, the track envelope presets and the mixers' meter scale. Members
// no view of the plug-in reads are kept so that a file round-trips.
// One per plug-in instance, made by file handling's start hook.
class TVelmoraSongViewsPrefs : public TSingleton<TVelmoraSongViewsPrefs>, public TDocumentNode {
 public:
  enum TSampleExportMode : int32_t { kWavUncompressed = 0, kWavGzipped = 1, kFlac = 2, kNumSampleExportModes = 3 };
  static const char* const kSampleExportModeNames[kNumSampleExportModes];

  static constexpr int kTrackEnvelopePresets = 8;

  TVelmoraSongViewsPrefs();
  ~TVelmoraSongViewsPrefs() override;

  // Repairs what the file may hold wrong: a backup folder that is gone, a
  // dialog place off the monitors, the counts of envelope and groove presets.
  void LoadingEnds(bool success) override;

  // "GUI": list pane widths in pixels.
  TObservableBaseType<int> mDspDeviceListWidth{200};
  TObservableBaseType<int> mAutomationListWidth{200};
  TObservableBaseType<int> mModulationListWidth{150};
  TObservableBaseType<int> mSampleEffectsListWidth{200};

  // "Dialogs": (-1, -1) while none is stored.
  TObservableBaseType<TPoint> mMidiMappingDialogPosition{TPoint{-1, -1}};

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

  // "Spectrum"
  TObservableBaseType<int> mSpectrumWindowSize{2048};
  TObservableNamedEnum<TAudioTypes::TSpectrumMode, TAudioTypes::kSpectrumModeNames> mSpectrumMode{
      TAudioTypes::kSpectrumFilledCurve};
  TObservableNamedEnum<TAudioTypes::TSpectrumScale, TAudioTypes::kSpectrumScaleNames> mSpectrumScale{
      TAudioTypes::kSpectrumLogarithmic};
  TObservableNamedEnum<TAudioTypes::TSpectrumSumming, TAudioTypes::kSpectrumSummingNames> mSpectrumSumming{
      TAudioTypes::kSumLeftPlusRight};
  TObservableNamedEnum<TAudioTypes::TSpectrogramPalette, TAudioTypes::kSpectrogramPaletteNames>
      mSpectrogramPalette{TAudioTypes::kPaletteDefault};
  TObservableBaseType<float> mSpectrumPeakReleaseSeconds{0.5f};
  TObservableBaseType<int> mSpectrogramScrollingPixels{2};
  TObservableBaseType<float> mSpectrumSlopeDb{0.0f};
  TObservableBaseType<bool> mShowSpectrumScopesView{false};
  TObservableBaseType<bool> mShowSpectrumPhaseView{true};

  // "Songtimer"
  TObservableBaseType<bool> mShowRemainingSongTime{false};

  // "Song Browser"
  TObservableBaseType<int> mSongBrowserSplitterHeight{90};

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

  // "Track Envelope Presets": the track envelope editor's eight slots and tools.
  TPtr<TDocumentList<TEnvelope>> mpTrackEnvelopePresets;
  TObservableBaseType<bool> mEnvelopeEditorDrawToolEnabled{false};
  TObservableBaseType<bool> mEnvelopeEditorLineToolEnabled{false};
  TObservableBaseType<bool> mSnapTrackEnvelopes{true};
  TObservableTimeSnapMode mTrackEnvelopeSnapMode{kTimeSnapGrid};
  TObservableBaseType<bool> mTrackEnvelopeZoomLocked{true};

  // "Mixer": the scale of the mixers' level meters and faders' dB legends.
  TObservableEnum<TAudioTypes::TMeterMode, TAudioTypes::TMeterModeNames> mMixerMeterMode{
      TAudioTypes::kMeter48Db};

  // "Macros": never stored, so each instance starts without learning.
  TObservableBaseType<bool> mMidiToMacroLearnMode{false};
};

}  // namespace velmora
