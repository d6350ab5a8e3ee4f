#pragma once

#include "document/nodes/DocumentNode.h"
#include "foundation/threads/Singleton.h"
#include "model/playback/PlayerPrefsTypes.h"

namespace velmora {

// The user's preferences of playback, recording, synchronisation, the OSC
// server, sample pre-listening and rendering: one per plug-in instance, a
// node of the application's preferences. The engine mirrors what the audio
// thread reads of them; everything else reads the values directly. Changed
// in the GUI role only.
class TPlayerPrefs : public TSingleton<TPlayerPrefs>, public TDocumentNode {
 public:
  using TObservableTransportSyncMode =
      TObservableNamedEnum<TAudioTypes::TTransportSyncMode, TAudioTypes::kTransportSyncModeNames>;
  using TObservableChannelMixMode =
      TObservableNamedEnum<TAudioTypes::TChannelMixMode, TAudioTypes::kChannelMixModeNames>;
  using TObservableQuantizationMode =
      TObservableNamedEnum<TRecordManagerTypes::TQuantizationMode,
                           TRecordManagerTypes::kQuantizationModeNames>;
  using TObservableSocketProtocol = TObservableNamedEnum<TSocketProtocol, kSocketProtocolNames>;
  using TObservableTrackState = TObservableNamedEnum<TSequencerTrackTypes::TTrackState,
                                                     TSequencerTrackTypes::kTrackStateNames>;
  using TObservableRenderPriority =
      TObservableNamedEnum<TRenderToDiskOptions::TRenderPriority,
                           TRenderToDiskOptions::kRenderPriorityNames>;
  using TObservableRenderFormat =
      TObservableNamedEnum<TRenderToDiskOptions::TFormat, TRenderToDiskOptions::kFormatNames>;
  using TObservableRenderQuality = TObservableNamedEnum<TRenderToDiskOptions::TQualityMode,
                                                        TRenderToDiskOptions::kQualityModeNames>;

  // -3 dB.
  static constexpr float kDefaultMetronomeVolume = 0.70794578f;

  TPlayerPrefs();

  // A render folder that is gone reads as none; the thread count is kept
  // within 1 and the processors.
  void LoadingEnds(bool success) override;

  // ---- in the order they live in memory; the XML has its own order

  // "Metronome"; the switch itself is never saved: every start has it off.
  TObservableBaseType<bool> mMetronomeIsOn{false};
  TObservableBaseType<int> mMetronomeBeatsPerBar{4};
  // 0 or less: the song's lines per beat.
  TObservableBaseType<int> mMetronomeLinesPerBeat{0};
  TObservableBaseType<float> mMetronomeVolume{kDefaultMetronomeVolume};
  TObservableBaseType<bool> mMetronomePrecountIsOn{false};
  TObservableBaseType<int> mMetronomePrecountBars{1};

  // "Auto-Panic": the CPU threshold in percent.
  TObservableBaseType<bool> mAutoPanicIsOn{true};
  TObservableBaseType<int> mAutoPanicCpuThreshold{90};
  TObservableBaseType<int> mAutoPanicTimeThreshold{500};

  // "Sample Prehearing"
  TObservableBaseType<bool> mPrehearSampleFiles{true};
  TObservableBaseType<bool> mPrehearSampleFilesOnMaster{true};
  TObservableBaseType<bool> mSampleEditorPrehearSampleFilesOnMaster{true};
  TObservableBaseType<float> mPrehearSampleVolume{1.0f};

  // "Recording"
  TObservableQuantizationMode mRecordSyncMode{TRecordManagerTypes::kNone};
  TObservableBaseType<bool> mRecordCreateNewInstrument{true};
  TObservableBaseType<bool> mRecordPrehear{false};
  TObservableBaseType<bool> mRecordDry{false};
  TObservableBaseType<int> mRecordInputChannel{0};
  TObservableChannelMixMode mRecordInputChannelMode{TAudioTypes::kChannelLeftAndRight};
  TObservableBaseType<int> mRecordExtraInputLatency{0};
  TObservableBaseType<bool> mRecordCompensateLatency{true};

  // "Osc Server"
  TObservableBaseType<bool> mOscServerEnabled{false};
  TObservableBaseType<int> mOscServerPort{8000};
  TObservableSocketProtocol mOscServerProtocol{kSocketProtocolUdp};

  // "Playback & Recording"
  TObservableBaseType<bool> mFt2SpaceMode{false};
  TObservableBaseType<bool> mRecordQuantizationEnabled{false};
  TObservableBaseType<int> mRecordQuantizationAmount{1};
  TObservableBaseType<bool> mRecordMidiMappedParameters{true};
  TObservableBaseType<int> mRecordBatchManeuverTimeout{500};
  TObservableBaseType<bool> mComputerKeyboardVelocityEnabled{false};
  TObservableBaseType<int> mComputerKeyboardVelocity{127};
  TObservableBaseType<bool> mFollowPlayer{true};
  TObservableBaseType<bool> mStopNotesOnSongPosChanges{true};
  TObservableBaseType<bool> mSyncToMidiClock{true};
  TObservableBaseType<bool> mDetachSequencerWithPatternFollow{true};
  TObservableBaseType<bool> mAutoSoloSelectedTrack{false};
  TObservableBaseType<bool> mAutoCaptureInstrument{false};
  TObservableTrackState mDefaultTrackMuteMode{TSequencerTrackTypes::kOff};
  TObservableBaseType<bool> mRealSoloEnabled{false};
  TObservableBaseType<int> mGenerateDrumKitStartNote{36};
  TObservableBaseType<bool> mGenerateDrumKitFirstOctaveTranspose{false};
  TObservableBaseType<bool> mGenerateDrumKitWhiteKeysOnly{false};

  // "Render To Disk": defaults kept for the rendering code of other parts.
  TObservableBaseType<TString> mRenderToDiskDefaultPath;
  TObservableBaseType<bool> mRenderInRealtimeDefault{false};
  TObservableRenderPriority mRenderToDiskDefaultPriority{TRenderToDiskOptions::kLow};
  TObservableRenderFormat mRenderToDiskDefaultSampleFormatMode{TRenderToDiskOptions::k16Bit};
  TObservableRenderQuality mRenderToDiskDefaultQualityMode{TRenderToDiskOptions::kDefaultQuality};
  TObservableBaseType<bool> mRenderToDiskDefaultTracksIndividually{false};
  TObservableBaseType<bool> mRenderToDiskDefaultPatternsIndividually{false};
  TObservableBaseType<bool> mRenderToDiskDefaultUseAutomaticNaming{false};
  TObservableBaseType<TString> mRenderToDiskDefaultAutomaticNamingFilename;
  TObservableBaseType<bool> mRenderToDiskDefaultOpenDestFolder{false};

  // "CPU Options", "PDC", "Transport Sync"
  TObservableBaseType<int> mNumberOfConcurrentAudioThreads;
  TObservableBaseType<bool> mPluginDelayCompensationIsOn{true};
  TObservableTransportSyncMode mTransportSlaveMode{TAudioTypes::kFullTransportSync};
  TObservableBaseType<bool> mCompensateLatenciesAsTransportSlave{false};
};

// The drum-kit generator's settings of the instance's preferences; their
// defaults without preferences.
struct TDrumKitSettings {
  int mStartNote = 36;
  bool mWhiteKeysOnly = false;
  bool mFirstOctaveTranspose = false;
};
TDrumKitSettings CurrentDrumKitSettings();

}  // namespace velmora
