/*
 * Carries a recording from captured blocks into a temporary WAV file and from there into the
 * selected instrument. CreateTemporarySampleFile opens the file, WriteRecordedBlock appends blocks
 * with silence for lost input, and LoadRecordedSample drains what is still under way, closes the
 * file and queues the load. mAborting, raised by FinishRecording, turns away blocks and start
 * notices that arrive late, until the next take clears it. When writing or loading fails, the user
 * is offered a backup of the file.
 */
#include "model/song/RecordManager.h"

#include <algorithm>
#include <vector>

#include "audio_io/AudioIO.h"
#include "document/undo/ActionRecord.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/song/GlobalSongData.h"
#include "model/song/SongInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr float kRecordedRange = 32767.0f;

const char16_t* const kBackupTitle = u"Backup recorded sample";

// The running driver, or null.
TAudioIOArchitecture* RunningAudioDriver() {
  TAudioIO* pAudio = TAudioIO::Instance();
  TAudioIOArchitecture* pDriver = pAudio ? pAudio->CurrentDriver() : nullptr;
  return pDriver && pDriver->IsRunning() ? pDriver : nullptr;
}

// The input channel option brought into the running driver's pairs: none
// (-1) becomes the first pair, a channel past them the last one.
int FitInputChannel(int channel, int pairs) {
  // With 4 pairs, -1 becomes 0 and 6 becomes 3. With no pairs the result is -1, meaning no
  // channel.
  if (channel == -1 && pairs > 0) {
    return 0;
  }
  return channel < pairs ? channel : pairs - 1;
}

// Needs existing preferences, as the pointer isn't checked here. The methods below that may run
// without them test TPlayerPrefs::Instance() before they touch an option.
TPlayerPrefs& Prefs() { return *TPlayerPrefs::Instance(); }

void ShowError(const TString& text) {
  ShowMessage(ExpandProductMacros(text), kErrorMessage);
}

}  // namespace

// ---- blocks

TRecordManager::TRecordAudioBuffer::TRecordAudioBuffer(int channels, int capacity)
    : mChannels(static_cast<size_t>(std::max(channels, 1)),
                std::vector<float>(static_cast<size_t>(capacity))),
      mCapacity(capacity) {}

void TRecordManager::TRecordAudioBuffer::Fill(const float* const* sources, int sourceCount,
                                              int frames, int blockNumber, int64_t gapBefore) {
  // Frames beyond the capacity given at construction are dropped, so filling a block never
  // allocates.
  mFrameCount = std::clamp(frames, 0, mCapacity);
  mBlockNumber = blockNumber;
  mGapBefore = std::max<int64_t>(gapBefore, 0);
  for (size_t c = 0; c < mChannels.size(); ++c) {
    // Missing sources are replaced by the last one: a mono input fills both channels of a stereo
    // block. There must be at least one source.
    const float* pSource = sources[std::min(static_cast<int>(c), sourceCount - 1)];
    float* pTarget = mChannels[c].data();
    for (int i = 0; i < mFrameCount; ++i) {
      // Limits samples to -32768 to 32767, the range of signed 16-bit integers, which reaches one
      // step further below zero.
      pTarget[i] = std::clamp(pSource[i], -kRecordedRange - 1.0f, kRecordedRange);
    }
  }
}

bool TRecordManager::TRecordAudioBuffer::WriteTo(TSampleFileWriter& file) const {
  // In a mono block both pointers name the same channel, and the channel count tells the writer
  // how many to use.
  const float* sources[2] = {mChannels[0].data(), mChannels.back().data()};
  try {
    file.WriteFrames(sources, ChannelCount(), mFrameCount);
  } catch (const TReadableException&) {
    return false;
  }
  return true;
}

bool TRecordManager::TRecordAudioBuffer::Claim() {
  bool expected = false;
  // Only the caller that turns the flag from false to true gets the block. The acquire order keeps
  // its reads of the block from moving ahead of the claim.
  return mClaimed.compare_exchange_strong(expected, true, std::memory_order_acquire);
}

// ---- the record manager

TRecordManager::TRecordManager() : mLinkedTrackIndex(-1) {
  VELMORA_ADD_MEMBER(mLinkedTrackIndex, kMemberWritten);
  UpdateElementName();
  ResetInputLevels();
  // Without a running driver there are no pairs to fit to, so the stored channel stays as it is.
  if (TAudioIOArchitecture* pDriver = RunningAudioDriver(); pDriver && TPlayerPrefs::Instance()) {
    InputChannelObservable() =
        FitInputChannel(InputChannelObservable().Value(), pDriver->NumInputPairs());
  }
  if (TAudioIO* pAudio = TAudioIO::Instance()) {
    pAudio->DeviceChangeObservable().AddObserver(this, &TRecordManager::OnAudioDeviceChanged,
                                                 kDeliverDirect);
  }
}

TRecordManager::~TRecordManager() {
  // The song that would delete the take file is going too.
  if (mpTakeFile && (mStarted.Value() || mRecording.Value())) {
    // Closed before the delete, so that the file is no longer held open by its writer.
    CloseTakeFile();
    TFile file(mTakePath);
    if (file.Exists()) {
      file.Delete();
    }
  }
}

TPlayerPrefs::TObservableQuantizationMode& TRecordManager::SyncModeObservable() {
  return Prefs().mRecordSyncMode;
}
TObservableBaseType<bool>& TRecordManager::NewInstrumentPerTakeObservable() {
  return Prefs().mRecordCreateNewInstrument;
}
TObservableBaseType<bool>& TRecordManager::MonitorInputObservable() {
  return Prefs().mRecordPrehear;
}
TObservableBaseType<bool>& TRecordManager::RecordDryObservable() { return Prefs().mRecordDry; }
TPlayerPrefs::TObservableChannelMixMode& TRecordManager::ChannelModeObservable() {
  return Prefs().mRecordInputChannelMode;
}
TObservableBaseType<int>& TRecordManager::InputChannelObservable() {
  return Prefs().mRecordInputChannel;
}
TObservableBaseType<bool>& TRecordManager::CompensateLatencyObservable() {
  return Prefs().mRecordCompensateLatency;
}
TObservableBaseType<int>& TRecordManager::ExtraLatencyObservable() {
  return Prefs().mRecordExtraInputLatency;
}

// Null when the document's root is not a TVelmoraSong, so callers check the result before using
// it.
TVelmoraSong* TRecordManager::Song() const { return dynamic_cast<TVelmoraSong*>(DocumentRoot()); }

void TRecordManager::SetDialogVisible(bool visible) {
  if (mDialogVisible.Value() && (mStarted.Value() || mRecording.Value())) {
    StopRecording();
  }
  mDialogVisible = visible;
}

bool TRecordManager::CanToggleRecording() const {
  // Drivers report input pairs only while an input device is open; the
  // plug-in's host driver has no device of its own but the host's pairs.
  const TAudioIOArchitecture* pDriver = RunningAudioDriver();
  // The two flags differ while a take is starting or finishing: mRecording rises when the file
  // opens, mStarted only with the start notice. Toggling is refused in between.
  return mDialogVisible.Value() && pDriver && pDriver->NumInputPairs() > 0 &&
         mStarted.Value() == mRecording.Value();
}

void TRecordManager::ResetState() {
  mAborting = false;
  mRecording = false;
}

// ---- a take

void TRecordManager::CreateTemporarySampleFile() {
  // Lowered so that WriteRecordedBlock accepts blocks again after an aborted take.
  mAborting = false;
  mpTakeFile = nullptr;
  TVelmoraSong* pSong = Song();
  if (!pSong || !TPlayerPrefs::Instance()) {
    return;
  }
  const TAudioTypes::TChannelMixMode channelMode = ChannelModeObservable().EnumValue();
  const TAudioIOArchitecture* pDriver = RunningAudioDriver();
  TSampleFileLayout layout;
  layout.mFormat = kSampleFileWav;
  layout.mSampleRate = pDriver ? pDriver->SampleRate() : TAudioIO::kDefaultSampleRate;
  layout.mBitDepth = 32;
  layout.mFloat = true;
  layout.mChannels = ChannelCountOf(channelMode);
  mTakePath = pSong->NewTempSampleFileName(TString(u".wav"));
  try {
    TSampleFileAccess* pAccess = InstalledSampleFileAccess();
    if (!pAccess) {
      // Thrown inside the try so that missing file access ends in the same cleanup and message as
      // a failed open.
      throw TReadableException(TString(u"No audio file access."));
    }
    mpTakeFile = pAccess->OpenForWriting(mTakePath, layout);
  } catch (const TReadableException&) {
    DiscardTakeFile();
    ShowError(u"Failed to create a temporary sample file. Recording was aborted.");
    return;
  }
  mLastBlockNumber = -1;
  mLostFrames = 0;
  mSilencedFrames = 0;
  mRecordedFrames = 0;
  // Kept for the length of the take: the option may change meanwhile, but silence has to be
  // written with the channel count the file was opened with.
  mTakeChannelMode = channelMode;
  // Raised last, so a failed open leaves it alone and its observers find the counters already
  // reset.
  mRecording = true;
}

// Waits for the audio side first and then runs what it sent back; the other way round, blocks sent
// during the wait would stay behind. Pending commands run inside this call, so a write may fail
// here and end the take: callers must check mpTakeFile again.
void TRecordManager::DrainAudioCommands() {
  if (TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance()) {
    pCommunicator->WaitUntilProcessed(kThreadRoleAudio);
  }
  ProcessPendingCommands();
}

void TRecordManager::CloseTakeFile() {
  if (!mpTakeFile) {
    return;
  }
  // The local reference keeps the writer alive through Close while the member is already null, so
  // a second call does nothing.
  const TPtr<TSampleFileWriter> file = mpTakeFile;
  mpTakeFile = nullptr;
  try {
    file->Close();
  } catch (const TReadableException&) {
    // What was written stays; the load reports a broken file.
  }
}

void TRecordManager::FinishRecording(bool discard) {
  // Raised before the drain, so that blocks still on their way are refused instead of written to a
  // file about to close.
  mAborting = true;
  mRecording = false;
  mStarted = false;
  DrainAudioCommands();
  CloseTakeFile();
  // Without discard the path stays set, because the caller still needs the file for a backup.
  if (discard) {
    DiscardTakeFile();
  }
}

void TRecordManager::DiscardTakeFile() {
  // Hands the file to the song's list of temporary files instead of deleting it here. The path is
  // cleared afterwards, so a repeated call adds nothing.
  if (TVelmoraSong* pSong = Song(); pSong && !mTakePath.IsEmpty()) {
    pSong->AddTempSampleFile(mTakePath);
  }
  mTakePath = TString();
}

void TRecordManager::WriteRecordedBlock(const TRecordAudioBuffer& block) {
  if (mAborting.Value() || !mpTakeFile) {
    return;
  }
  mLastBlockNumber = block.BlockNumber();
  // The silence for lost input goes in ahead of the block, which keeps later audio at its place in
  // time. A gap of 480 frames before a block of 512 lengthens the take by 992; WriteSilence counts
  // its own share.
  if (WriteSilence(block.GapBefore()) && block.WriteTo(*mpTakeFile)) {
    mRecordedFrames = mRecordedFrames.Value() + block.FrameCount();
    return;
  }
  // Closes the file but keeps its path, since the backup below moves the file. Only after the user
  // has answered does the path go to the song.
  FinishRecording(false);
  OfferBackup(TString(u"Failed to write the recorded sample to disk. Please make sure that enough "
                      u"disk space is "
                      u"available for temporary files.\n\nWould you like to make a copy of the "
                      u"recorded sample on a "
                      u"different device so you can try loading it later on again?\n\nIf you do "
                      u"not make a copy the "
                      u"recorded sample will be lost forever."),
              true);
  DiscardTakeFile();
}

bool TRecordManager::WriteSilence(int64_t frames) {
  // Nothing to write counts as success, so a block without a gap goes straight on to its own
  // frames.
  if (frames <= 0 || !mpTakeFile) {
    return true;
  }
  const int block = std::max(mpTakeFile->BlockSize(), 1);
  const std::vector<float> silence(static_cast<size_t>(block), 0.0f);
  const float* sources[2] = {silence.data(), silence.data()};
  const int channels = ChannelCountOf(mTakeChannelMode);
  try {
    for (int64_t done = 0; done < frames;) {
      // Writes at most one block at a time: 2500 frames with a block size of 1024 go out as 1024,
      // 1024 and 452.
      const int count = static_cast<int>(std::min<int64_t>(frames - done, block));
      mpTakeFile->WriteFrames(sources, channels, count);
      done += count;
      // Counted piece by piece, so after a failure the counters still tell how much went in.
      mSilencedFrames += count;
      mRecordedFrames = mRecordedFrames.Value() + count;
    }
  } catch (const TReadableException&) {
    return false;
  }
  return true;
}

void TRecordManager::OfferBackup(const TString& text, bool move) const {
  if (AskYesNo(ExpandProductMacros(text), TString(kBackupTitle)) != 1) {
    return;
  }
  TStringList filters;
  filters.Append(TString(u"*.wav"));
  const TString target =
      SaveFileDialog(filters, TDirectory::Desktop(), TString(u"Recorded_Sample Backup"),
                     TString(u"Make a copy of the recorded sample"));
  if (target.IsEmpty()) {
    return;
  }
  const bool done =
      move ? MoveFileOrDirectory(mTakePath, target) : CopyFileOrDirectory(mTakePath, target);
  if (!done) {
    ShowError(u"Failed to copy the recorded sample.");
  }
}

int TRecordManager::PrepareTargetSample(TVelmoraSong& song) {
  TSongInstrument* pInstrument = song.SelectedInstrument();
  const int index = pInstrument ? pInstrument->RecordingTargetSample() : -1;
  // Stops early without a target sample, and also keeps an instrument that already bears a
  // recorded name unchanged. The index test comes first because it rules out a null instrument.
  if (index < 0 || pInstrument->Name().Value().StartsWithNoCase(TString(u"Recorded Sample"))) {
    return index;
  }
  TObservableBaseType<int>& counter = song.GlobalSongData()->RecordSampleNameCounter();
  // The counter holds the last number used: at 0 the name becomes "Recorded Sample 01" and the
  // counter then moves to 1.
  const TString name =
      TString(u"Recorded Sample ") + IntToString(counter.Value() + 1, TString(u"%.2d"));
  pInstrument->SetSampleName(index, name);
  counter = counter.Value() + 1;
  // The instrument takes the sample's name only if none of its samples holds data, so one already
  // in use keeps its own.
  bool holdsData = false;
  for (int i = 0; i < pInstrument->SampleCount() && !holdsData; ++i) {
    holdsData = pInstrument->SampleHoldsData(i);
  }
  if (!holdsData) {
    pInstrument->Name() = name;
  }
  return index;
}

bool TRecordManager::LoadTakeIntoSong(TVelmoraSong& song) {
  // Opened before anything changes, so selecting the instrument, naming and loading fall into one
  // undo step.
  TUndoManeuverScope step(&song);
  static_cast<TDocumentNode*>(&song)->SetUndoActionName(
      ExpandProductMacros(TString(u"Load Recorded Sample")));
  // The file has to be closed before the load is queued, as it is read from its path.
  CloseTakeFile();
  const bool perTake = song.TrackRoutingEnabled() && NewInstrumentPerTakeObservable().Value();
  if (perTake && !song.SelectFirstFreeInstrument()) {
    ShowError(u"No more free instrument slots available. Please delete an instrument first!");
    return false;
  }
  const int index = PrepareTargetSample(song);
  TSongInstrument* pInstrument = song.SelectedInstrument();
  // An index of 0 or more implies a selected instrument. On success the path is forgotten, so no
  // later discard touches the file; on failure it stays for the backup offer.
  if (index >= 0 && pInstrument->QueueRecordedSampleLoad(index, mTakePath)) {
    mTakePath = TString();
    return true;
  }
  ShowError(u"Failed to load the recorded sample. Probably you are running out of free memory.");
  return false;
}

void TRecordManager::LoadRecordedSample(bool started, int64_t lostFrames) {
  // A start notice the Audio role sent before a stop, and which the stop's
  // drain runs, starts nothing: the take is gone.
  if (started && mAborting.Value()) {
    return;
  }
  mStarted = started;
  TVelmoraSong* pSong = Song();
  // A start notice ends here, with mStarted set. Only a stop with a take still open goes on to
  // load it.
  if (started || mAborting.Value() || !mpTakeFile || !pSong || !TPlayerPrefs::Instance()) {
    return;
  }
  // The last blocks may still be on their way. mAborting is down at this point, so the drain
  // writes them to the file before it is closed.
  DrainAudioCommands();
  if (!mpTakeFile) {
    return;  // a write failed on the way and was reported
  }
  // This is the loss over the whole take, part of which was already filled before later blocks.
  // With 1500 frames lost and 1200 filled, 300 are added at the end.
  mLostFrames = std::max<int64_t>(lostFrames, 0);
  if (mLostFrames > 0) {
    // Input lost after the last captured block; the take still ends where
    // the recording did. Should the silence not go in, what was captured
    // loads all the same.
    WriteSilence(mLostFrames - mSilencedFrames);
    ShowMessage(TString::Format(TString(u"The recording lost %s frames of input because the "
                                        u"system could not keep up. Silence stands in for them "
                                        u"in the recorded sample."),
                                FormatIntegerValue(mLostFrames, TString(u"%lld"))),
                kWarningMessage);
  }
  if (LoadTakeIntoSong(*pSong)) {
    return;
  }
  // Offers a copy rather than a move, which leaves the take file where it is.
  OfferBackup(
      TString(
          u"Loading the recorded sample failed. Would you like to make a copy of the recorded "
          u"sample, "
          u"so you can try loading it later on again?\n\nIf you do not make a copy, the recorded "
          u"sample will be lost forever."),
      false);
}

// ---- levels and devices

void TRecordManager::SetInputLevels(const TInputLevels& levels) {
  // Relaxed order makes each value whole but not the set: a reader may see the new left level
  // beside the old right one, which is enough for a display.
  mLevels[0].store(levels.mLeft, std::memory_order_relaxed);
  mLevels[1].store(levels.mRight, std::memory_order_relaxed);
  mLevels[2].store(levels.mLeftPeak, std::memory_order_relaxed);
  mLevels[3].store(levels.mRightPeak, std::memory_order_relaxed);
  mClipped.store(levels.mClipped, std::memory_order_relaxed);
}

void TRecordManager::OnAudioDeviceChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (!TPlayerPrefs::Instance()) {
    return;
  }
  if (kind == kNotifyBeforeChange) {
    // The take is stopped before its input channel is taken away below.
    if (mStarted.Value()) {
      StopRecording();
    }
    mRememberedInputChannel = InputChannelObservable().Value();
    InputChannelObservable() = -1;
  } else if (kind == kNotifyAfterChange) {
    const TAudioIOArchitecture* pDriver = RunningAudioDriver();
    // Fits the remembered channel to the new driver: channel 5 becomes 1 when there are only 2
    // pairs. Without a running driver the option stays at none.
    InputChannelObservable() =
        pDriver ? FitInputChannel(mRememberedInputChannel, pDriver->NumInputPairs()) : -1;
    mRememberedInputChannel = -1;
  }
}

}  // namespace velmora
