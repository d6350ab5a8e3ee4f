/*
 * Registers the preferences as members of a document node, grouped under XML comments, and adjusts
 * two of them after a load. The constructor's order of registration is the order of the XML, which
 * differs from that of the fields in memory. LoadingEnds then replaces a render folder or a thread
 * count that does not fit the machine the file is read on. Callers that may run without
 * preferences get the drum-kit values through a function that falls back to defaults.
 */
#include "model/playback/PlayerPrefs.h"

#include <algorithm>

#include "foundation/files/Directory.h"
#include "foundation/threads/ProcessorInfo.h"

namespace velmora {

// The two values set here have no initialiser in the class. The thread count starts at the number
// of logical processors, the same figure that LoadingEnds later uses as its upper limit.
TPlayerPrefs::TPlayerPrefs()
    : mRenderToDiskDefaultAutomaticNamingFilename(TString(u"%SONG_NAME% (%SONG_BPM% BPM)")),
      mNumberOfConcurrentAudioThreads(LogicalProcessorCount()) {
  AddXmlComment(TString(u"Metronome"));
  // Flags of 0 leave out kMemberWritten, which keeps the switch out of the saved file. With the
  // flag its neighbours carry, a start could come up with the metronome running.
  VELMORA_ADD_MEMBER(mMetronomeIsOn, 0);
  VELMORA_ADD_MEMBER(mMetronomeBeatsPerBar, kMemberWritten);
  VELMORA_ADD_MEMBER(mMetronomeLinesPerBeat, kMemberWritten);
  VELMORA_ADD_MEMBER(mMetronomeVolume, kMemberWritten);
  VELMORA_ADD_MEMBER(mMetronomePrecountIsOn, kMemberWritten);
  VELMORA_ADD_MEMBER(mMetronomePrecountBars, kMemberWritten);

  AddXmlComment(TString(u"Auto-Panic"));
  VELMORA_ADD_MEMBER(mAutoPanicIsOn, kMemberWritten);
  VELMORA_ADD_MEMBER(mAutoPanicCpuThreshold, kMemberWritten);
  VELMORA_ADD_MEMBER(mAutoPanicTimeThreshold, kMemberWritten);

  AddXmlComment(TString(u"PDC"));
  VELMORA_ADD_MEMBER(mPluginDelayCompensationIsOn, kMemberWritten);

  AddXmlComment(TString(u"Transport Sync"));
  VELMORA_ADD_MEMBER(mTransportSlaveMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mCompensateLatenciesAsTransportSlave, kMemberWritten);

  AddXmlComment(TString(u"CPU Options"));
  VELMORA_ADD_MEMBER(mNumberOfConcurrentAudioThreads, kMemberWritten);

  AddXmlComment(TString(u"Sample Prehearing"));
  VELMORA_ADD_MEMBER(mPrehearSampleFiles, kMemberWritten);
  VELMORA_ADD_MEMBER(mPrehearSampleFilesOnMaster, kMemberWritten);
  VELMORA_ADD_MEMBER(mSampleEditorPrehearSampleFilesOnMaster, kMemberWritten);
  VELMORA_ADD_MEMBER(mPrehearSampleVolume, kMemberWritten);

  AddXmlComment(TString(u"Recording"));
  VELMORA_ADD_MEMBER(mRecordSyncMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mRecordCreateNewInstrument, kMemberWritten);
  VELMORA_ADD_MEMBER(mRecordPrehear, kMemberWritten);
  VELMORA_ADD_MEMBER(mRecordDry, kMemberWritten);
  VELMORA_ADD_MEMBER(mRecordInputChannel, kMemberWritten);
  VELMORA_ADD_MEMBER(mRecordInputChannelMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mRecordExtraInputLatency, kMemberWritten);
  VELMORA_ADD_MEMBER(mRecordCompensateLatency, kMemberWritten);

  AddXmlComment(TString(u"Osc Server"));
  VELMORA_ADD_MEMBER(mOscServerEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mOscServerPort, kMemberWritten);
  VELMORA_ADD_MEMBER(mOscServerProtocol, kMemberWritten);

  AddXmlComment(TString(u"Playback & Recording"));
  VELMORA_ADD_MEMBER(mDefaultTrackMuteMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mRealSoloEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mAutoCaptureInstrument, kMemberWritten);
  VELMORA_ADD_MEMBER(mAutoSoloSelectedTrack, kMemberWritten);
  VELMORA_ADD_MEMBER(mFt2SpaceMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mRecordQuantizationEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mRecordQuantizationAmount, kMemberWritten);
  VELMORA_ADD_MEMBER(mRecordMidiMappedParameters, kMemberWritten);
  VELMORA_ADD_MEMBER(mRecordBatchManeuverTimeout, kMemberWritten);
  VELMORA_ADD_MEMBER(mComputerKeyboardVelocityEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mComputerKeyboardVelocity, kMemberWritten);
  VELMORA_ADD_MEMBER(mDetachSequencerWithPatternFollow, kMemberWritten);
  VELMORA_ADD_MEMBER(mFollowPlayer, kMemberWritten);
  VELMORA_ADD_MEMBER(mStopNotesOnSongPosChanges, kMemberWritten);
  VELMORA_ADD_MEMBER(mSyncToMidiClock, kMemberWritten);
  VELMORA_ADD_MEMBER(mGenerateDrumKitStartNote, kMemberWritten);
  VELMORA_ADD_MEMBER(mGenerateDrumKitFirstOctaveTranspose, kMemberWritten);
  VELMORA_ADD_MEMBER(mGenerateDrumKitWhiteKeysOnly, kMemberWritten);

  AddXmlComment(TString(u"Render To Disk"));
  VELMORA_ADD_MEMBER(mRenderToDiskDefaultPath, kMemberWritten);
  VELMORA_ADD_MEMBER(mRenderInRealtimeDefault, kMemberWritten);
  VELMORA_ADD_MEMBER(mRenderToDiskDefaultPriority, kMemberWritten);
  VELMORA_ADD_MEMBER(mRenderToDiskDefaultSampleFormatMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mRenderToDiskDefaultQualityMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mRenderToDiskDefaultTracksIndividually, kMemberWritten);
  VELMORA_ADD_MEMBER(mRenderToDiskDefaultPatternsIndividually, kMemberWritten);
  VELMORA_ADD_MEMBER(mRenderToDiskDefaultUseAutomaticNaming, kMemberWritten);
  VELMORA_ADD_MEMBER(mRenderToDiskDefaultAutomaticNamingFilename, kMemberWritten);
  VELMORA_ADD_MEMBER(mRenderToDiskDefaultOpenDestFolder, kMemberWritten);
  UpdateElementName();
}

void TPlayerPrefs::LoadingEnds(bool success) {
  // The base class goes first, so that the checks below have the last word on both values.
  TDocumentNode::LoadingEnds(success);
  if (!DirectoryExists(mRenderToDiskDefaultPath.Value())) {
    mRenderToDiskDefaultPath = TString();
  }
  // At least 1, so that the upper limit can't fall below the lower one even if the processor count
  // came back as 0.
  const int processors = std::max(1, int(LogicalProcessorCount()));
  // With 8 processors a stored 16 becomes 8, a stored 0 or -3 becomes 1, and a stored 6 stays. A
  // file from a larger machine therefore can't ask for more threads than this one has processors.
  mNumberOfConcurrentAudioThreads =
      std::max(1, std::min(mNumberOfConcurrentAudioThreads.Value(), processors));
}

// Copies the values into a plain struct, so a later change of the preferences does not reach a
// struct already returned. Without preferences the struct's own initialisers stand; they repeat
// those of TPlayerPrefs (36, false, false) and have to be changed together with them.
TDrumKitSettings CurrentDrumKitSettings() {
  TDrumKitSettings settings;
  if (const TPlayerPrefs* pPrefs = TPlayerPrefs::Instance()) {
    settings.mStartNote = pPrefs->mGenerateDrumKitStartNote;
    settings.mWhiteKeysOnly = pPrefs->mGenerateDrumKitWhiteKeysOnly;
    settings.mFirstOctaveTranspose = pPrefs->mGenerateDrumKitFirstOctaveTranspose;
  }
  return settings;
}

}  // namespace velmora
