/*
 * Turns the recording and aborting switches of the record manager document into takes of audio
 * input, and meters and monitors that input block by block. The observers run in the thread that
 * changed the document; they carry the request into the Audio role, where mArmed is what was asked
 * for and mRecording what runs. Synced requests wait for OnLineStart to bring the two together.
 * ProcessBlock, or TakeTrackOutput for a linked track recorded after its chain, feeds RecordInput,
 * whose signed mPendingFrames moves a take's start and end by the latency. Countdown values return
 * to the document by command in the GUI role.
 */
#include "player/engine/PlayerRecordManager.h"

#include <algorithm>
#include <bit>

#include "audio_io/AudioIO.h"
#include "audio_io/BufferOperations.h"
#include "dsp/library/MeterLevels.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/MirrorListChange.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineMixer.h"
#include "player/engine/PlayerEnginePdc.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

// Frames a take's feed holds while the GUI role catches up with it.
constexpr int32_t kFeedSeconds = 10;
constexpr int32_t kLeastFeedBlocks = 64;
constexpr int32_t kMostFeedBlocks = 8192;

// A level at which the input counts as clipped.
constexpr float kClipLevel = 32767.0f;

TPlayerPrefs* Prefs() { return TPlayerPrefs::Instance(); }

// Zero levels, bit for bit: writing them again would change nothing.
bool IsSilence(const TRecordManager::TInputLevels& levels) {
  // One OR over the four bit patterns is zero only when all are +0.0; a -0.0 has its sign bit set
  // and counts as sound. The clip flag is not looked at.
  return (std::bit_cast<uint32_t>(levels.mLeft) | std::bit_cast<uint32_t>(levels.mRight) |
          std::bit_cast<uint32_t>(levels.mLeftPeak) | std::bit_cast<uint32_t>(levels.mRightPeak)) == 0;
}

template <typename T>
TObservableBaseType<T>* PrefSource(TObservableBaseType<T> TPlayerPrefs::*member) {
  // Without preferences the source is null, and the constructor's default beside it is what the
  // audio value is given.
  TPlayerPrefs* pPrefs = Prefs();
  return pPrefs ? &(pPrefs->*member) : nullptr;
}

// What the Audio role writes of the record manager document, written in
// the GUI role: the audio thread never takes the document's locks.
class TRecordDocumentWrite : public TCommand {
 public:
  enum TWhat : int32_t { kCountdown, kResetState };

  TRecordDocumentWrite(TRecordManager* document, TWhat what, int32_t takeLength = 0,
                       int32_t countdown = 0)
      : mpDocument(document), mWhat(what), mTakeLength(takeLength), mCountdown(countdown) {}

  void Execute() override {
    if (mWhat == kResetState) {
      mpDocument->ResetState();
      return;
    }
    mpDocument->TakeLengthLinesObservable() = mTakeLength;
    mpDocument->LinesUntilSyncedStartObservable() = mCountdown;
  }

 private:
  // Holds the document until the command has run, even if the record manager that posted it is
  // gone by then.
  TPtr<TRecordManager> mpDocument;
  TWhat mWhat;
  int32_t mTakeLength;
  int32_t mCountdown;
};

// A null command (the pool had no room) is dropped.
void PostToGui(TCommand* command) {
  // Holding the command before the test frees it on return when there is no communicator to post
  // it to.
  const TPtr<TCommand> held(command);
  if (TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
      command && pCommunicator) {
    pCommunicator->PostCommand(kThreadRoleGui, command);
  }
}

}  // namespace

TPlayerRecordManager::TPlayerRecordManager(TPlayerSong* song, TRecordManager* document)
    : mpSong(song),
      mpDocument(document),
      mActive(this, &document->DialogVisibleObservable()),
      mInputPair(this, PrefSource(&TPlayerPrefs::mRecordInputChannel), -1),
      mChannelMode(this, Prefs() ? &Prefs()->mRecordInputChannelMode : nullptr,
                   TAudioTypes::kChannelLeftAndRight),
      mLinkedTrack(this, &document->LinkedTrackIndex(), -1),
      mSyncMode(this, Prefs() ? &Prefs()->mRecordSyncMode : nullptr, TRecordManagerTypes::kNone),
      mExtraLatencyMs(this, PrefSource(&TPlayerPrefs::mRecordExtraInputLatency), 0),
      mCompensateLatency(this, PrefSource(&TPlayerPrefs::mRecordCompensateLatency), true),
      mMonitor(this, PrefSource(&TPlayerPrefs::mRecordPrehear), false),
      mRecordDry(this, PrefSource(&TPlayerPrefs::mRecordDry), false) {
  // Direct delivery runs the handlers in the changing thread, so the feed is allocated there and
  // not in the Audio role.
  document->RecordingObservable().AddObserver(this, &TPlayerRecordManager::OnRecordingChanged,
                                              kDeliverDirect);
  document->AbortingObservable().AddObserver(this, &TPlayerRecordManager::OnAbortingChanged,
                                             kDeliverDirect);
}

TPlayerRecordManager::~TPlayerRecordManager() { Detach(); }

// Runs twice when the song detaches before the destructor does. The null mpSong ends the second
// call early and also tells requests still queued for the Audio role to do nothing.
void TPlayerRecordManager::Detach() {
  if (!mpSong) {
    return;
  }
  mpDocument->RecordingObservable().RemoveObserver(this, &TPlayerRecordManager::OnRecordingChanged);
  mpDocument->AbortingObservable().RemoveObserver(this, &TPlayerRecordManager::OnAbortingChanged);
  mpSong = nullptr;
}

// ---- requests from the document

void TPlayerRecordManager::OnRecordingChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  const bool armed = mpDocument->RecordingObservable().Value();
  TPtr<TRecordTakeFeed> feed;
  if (armed) {
    // Blocks of the engine's size, enough for some seconds of input.
    const TPlayerEngine* pEngine = mpSong->Engine();
    const int32_t blockFrames = std::max(pEngine ? pEngine->BlockSize() : 0, 64);
    const int32_t rate = pEngine && pEngine->SampleRate() > 0 ? pEngine->SampleRate() : 48000;
    // At 48000 Hz and 512 frames this is 480000 / 512 = 937 blocks. At 96000 Hz and 64 frames the
    // 15000 computed are cut to 8192, about 5.5 seconds.
    const int32_t blocks =
        std::clamp(kFeedSeconds * rate / blockFrames, kLeastFeedBlocks, kMostFeedBlocks);
    feed = new TRecordTakeFeed(*mpDocument, blocks, blockFrames);
  }
  // The captured reference keeps this object alive until the request has run; mpSong is tested
  // there because Detach may come in between.
  const TPtr<TPlayerRecordManager> self(this);
  // The lambda is mutable because OnRecordRequest swaps the old feed into the captured pointer.
  LinkInAudioRole([self, armed, feed]() mutable {
    if (self->mpSong) {
      self->OnRecordRequest(armed, feed);
    }
  });
}

void TPlayerRecordManager::OnAbortingChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  const bool aborting = mpDocument->AbortingObservable().Value();
  const TPtr<TPlayerRecordManager> self(this);
  LinkInAudioRole([self, aborting]() {
    if (self->mpSong) {
      self->OnAbort(aborting);
    }
  });
}

// Takes over a new feed if one came, then starts or stops the take if that need not wait for a
// line.
void TPlayerRecordManager::OnRecordRequest(bool armed, TPtr<TRecordTakeFeed>& feed) {
  if (feed) {
    // The old take's notices go before the new take's start. The GUI role
    // opens no take before that end came, unless it aborted the old one.
    if (mpFeed) {
      mpFeed->RetryPendingNotices();
    }
    // The old feed leaves with the request, back to the GUI role.
    std::swap(mpFeed, feed);
  }
  mArmed = armed;
  const int32_t countdown = LinesToSyncPoint();
  WriteCountdown(TakeLengthLines(), countdown);
  if (armed && countdown == 0) {
    StartTake();
  } else if (!armed && (countdown == 0 || countdown == -1)) {
    StopTake();
  }
}

// Only these two values change what the mixer has planned; the others are read afresh where they
// are used.
void TPlayerRecordManager::AudioValuesChanged(TObservable* source) {
  TPlayerEngine* pEngine = mpSong ? mpSong->Engine() : nullptr;
  if (pEngine && (source == &mpDocument->DialogVisibleObservable() ||
                  source == &mpDocument->LinkedTrackIndex())) {
    pEngine->Mixer().RequestReplan();
  }
}

void TPlayerRecordManager::OnAbort(bool aborting) {
  if (aborting) {
    // The request is void too: a line start before its withdrawal would
    // open another take.
    mArmed = false;
    // With no frames pending, neither a skipped start nor a latency tail lives on after the abort.
    mPendingFrames = 0;
    mRecording = false;
    if (mpFeed) {
      mpFeed->DropPendingNotices();
    }
  }
  // While this is set StopTake returns at once, so withdrawing the request posts no end for the
  // aborted take.
  mAborting = aborting;
}

// ---- takes

bool TPlayerRecordManager::SyncsToPattern() const {
  return mpSong->SampleRecordingEnabled() && mSyncMode.Value() == TRecordManagerTypes::kPattern;
}

// Adds the user's extra latency, the engine's delay compensation and a running driver's input and
// output latency. With compensation switched off the extra latency is ignored as well.
float TPlayerRecordManager::TakeLatencyMs() const {
  if (!mCompensateLatency.Value()) {
    return 0.0f;
  }
  TPlayerEngine* pEngine = mpSong->Engine();
  float latency = float(mExtraLatencyMs.Value());
  if (pEngine && pEngine->Pdc()) {
    latency += pEngine->Pdc()->LatencyMs(true);
  }
  const TAudioIO* pAudio = TAudioIO::Instance();
  if (TAudioIOArchitecture* pDriver = pAudio ? pAudio->CurrentDriver() : nullptr;
      pDriver && pDriver->IsRunning()) {
    latency += pDriver->InputLatencyMs() + pDriver->OutputLatencyMs();
  }
  return latency;
}

int32_t TPlayerRecordManager::LatencyFrames() const {
  const TPlayerEngine* pEngine = mpSong->Engine();
  const double rate = pEngine ? double(pEngine->SampleRate()) : 0.0;
  // 20 ms at 48000 Hz give 960 frames; fractions are cut off, and without an engine the result is
  // 0.
  return int32_t(rate * double(TakeLatencyMs()) * 0.001);
}

void TPlayerRecordManager::StartTake(int32_t offset) {
  mRecording = true;
  WriteCountdown(TakeLengthLines(), 0);
  mPendingFrames = -LatencyFrames() - offset;
  if (mPendingFrames == 0) {
    PostStarted(true);
  }
}

// The mirror of StartTake: 960 of latency and an offset of 100 leave 1060 frames to record before
// the end is posted.
void TPlayerRecordManager::StopTake(int32_t offset) {
  if (mAborting) {
    return;
  }
  mRecording = false;
  WriteCountdown(TakeLengthLines(), 0);
  mPendingFrames = LatencyFrames() + offset;
  if (mPendingFrames == 0) {
    PostStarted(false);
  }
}

void TPlayerRecordManager::FollowRequest(int32_t offset) {
  if (mArmed) {
    StartTake(offset);
  } else {
    StopTake(offset);
  }
}

void TPlayerRecordManager::PostStarted(bool started) {
  if (mpFeed) {
    mpFeed->PostStarted(started);
  }
}

// Traced with 512-frame blocks, a start at -1060 goes to -548 and -36; the third block skips 36
// frames and records 476. A stop at 1060 records two whole blocks, then 36 frames, and ends.
void TPlayerRecordManager::RecordInput(const float* left, const float* right, int32_t frames) {
  const int32_t pending = mPendingFrames;
  int32_t skip = 0;
  int32_t count = frames;
  bool finishes = false;
  if (pending < 0 && -pending > frames) {
    mPendingFrames = pending + frames;
    return;
  }
  // The start is posted ahead of the first frames. If the skip ends exactly with the block, count
  // is 0 and recording begins with the next one.
  if (pending < 0) {
    mPendingFrames = 0;
    PostStarted(true);
    skip = -pending;
    count = frames - skip;
  } else if (pending > frames) {
    mPendingFrames = pending - frames;
  } else if (pending > 0) {
    mPendingFrames = 0;
    count = pending;
    finishes = true;
  }
  if (count > 0 && mpFeed) {
    mpFeed->PostFrames(left + skip, right + skip, count);
  }
  // The end follows the last frames into the feed, so the take is complete when it is announced.
  if (finishes) {
    PostStarted(false);
  }
}

// ---- blocks

bool TPlayerRecordManager::SelectInput(const float*& left, const float*& right) const {
  const int32_t pair = mInputPair.Value();
  // A pair of -1, the default, means no input, as does an index beyond the engine's pairs.
  if (pair < 0 || pair >= mpSong->InputPairCount()) {
    return false;
  }
  const float* pLeft = mpSong->InputLeft(pair);
  const float* pRight = mpSong->InputRight(pair);
  if (!pLeft || !pRight) {
    return false;
  }
  // A single channel goes out as the same pointer on both sides, which ProcessBlock recognises and
  // meters only once.
  switch (mChannelMode.Value()) {
    case TAudioTypes::kChannelLeft: left = right = pLeft; break;
    case TAudioTypes::kChannelRight: left = right = pRight; break;
    default:
      left = pLeft;
      right = pRight;
      break;
  }
  return true;
}

// Handles the raw input: for an unlinked recording, or for the dry signal of a linked one. A
// linked track recorded after its chain is left to TakeTrackOutput.
[[gnu::hot]] void TPlayerRecordManager::ProcessBlock(int32_t frames) {
  // A take's start or end that found the command pool full goes out as
  // soon as it has room.
  if (mpFeed) {
    mpFeed->RetryPendingNotices();
  }
  const bool linked = mLinkedTrack.Value() != -1;
  const float* left = nullptr;
  const float* right = nullptr;
  if (mActive.Value() && SelectInput(left, right) && (!linked || mRecordDry.Value())) {
    if (left == right) {
      MeterMono(left, frames);
    } else {
      MeterStereo(left, right, frames);
    }
    // Pending frames keep this running after a stop, when mRecording is already false but the
    // latency tail is still to be recorded.
    if (mRecording || mPendingFrames != 0) {
      RecordInput(left, right, frames);
    }
    if (mMonitor.Value() && !linked) {
      const TPlayerTrack* pMaster = mpSong->MasterTrack();
      const int32_t pairs = mpSong->OutputPairCount();
      if (pMaster && pairs > 0) {
        mpSong->MixIntoOutputPair(std::clamp(pMaster->OutputPairIndex(), 0, pairs - 1), left, right,
                                  frames, mpSong->GlobalTrackHeadroom());
      }
    }
  } else if (!linked) {
    // Reached with the panel hidden or no usable input pair; clearing the meter state keeps old
    // peaks from showing up when input returns.
    mLevels[0] = mLevels[1] = mLevels[2] = mLevels[3] = 0.0f;
    // Silence already out is not written again; a reset is.
    if (!IsSilence(mpDocument->InputLevels())) {
      PublishLevels();
    }
  }
}

// The input is added to what the buffers hold. On false they are untouched and the track's own
// sound stays in use.
bool TPlayerRecordManager::MonitorInputIntoTrack(int32_t track, float* left, float* right,
                                                 int32_t frames) {
  const float* inLeft = nullptr;
  const float* inRight = nullptr;
  if (track != mLinkedTrack.Value() || !SelectInput(inLeft, inRight)) {
    return false;
  }
  AddStereoFloatBuffers(inLeft, inRight, left, right, frames);
  return true;
}

void TPlayerRecordManager::TakeTrackOutput(float* left, float* right, int32_t frames) {
  const float headroom = mpSong->GlobalTrackHeadroom();
  // The headroom is divided out for recording and multiplied back in for monitoring: at 0.5 the
  // take gets twice the buffer's level. A headroom of 0 would divide by zero and skips this.
  if (headroom != 0.0f) {
    ScaleStereoFloatBuffersInPlace(left, right, frames, 1.0f / headroom);
  }
  // A dry take was already metered and recorded by ProcessBlock; doing it here too would feed the
  // same block twice.
  if (!mRecordDry.Value()) {
    MeterStereo(left, right, frames);
    if (mRecording || mPendingFrames != 0) {
      RecordInput(left, right, frames);
    }
  }
  if (mMonitor.Value()) {
    ScaleStereoFloatBuffersInPlace(left, right, frames, headroom);
  } else {
    ZeroFloatBuffer(left, frames);
    ZeroFloatBuffer(right, frames);
  }
}

// ---- meters

float TPlayerRecordManager::MeterFallTime() const {
  // The sample rate stands for one second counted in frames; it is 0 without an engine.
  const TPlayerEngine* pEngine = mpSong->Engine();
  return float(pEngine ? pEngine->SampleRate() : 0);
}

void TPlayerRecordManager::MeterMono(const float* samples, int32_t frames) {
  TrackPeakWithRelease(samples, frames, MeterFallTime(), &mLevels[0], &mLevels[2]);
  mLevels[1] = mLevels[0];
  mLevels[3] = mLevels[2];
  PublishLevels();
}

void TPlayerRecordManager::MeterStereo(const float* left, const float* right, int32_t frames) {
  UpdateStereoLevelMeter(left, right, frames, MeterFallTime(), &mLevels[0], &mLevels[1],
                         &mLevels[2], &mLevels[3]);
  PublishLevels();
}

void TPlayerRecordManager::PublishLevels() {
  TRecordManager::TInputLevels levels;
  levels.mLeft = mLevels[0];
  levels.mRight = mLevels[1];
  levels.mLeftPeak = mLevels[2];
  levels.mRightPeak = mLevels[3];
  // The flag stays until the panel clears it.
  levels.mClipped =
      mpDocument->InputLevels().mClipped || mLevels[0] >= kClipLevel || mLevels[1] >= kClipLevel;
  mpDocument->SetInputLevels(levels);
}

// ---- lines and transport

void TPlayerRecordManager::WriteCountdown(int32_t takeLength, int32_t countdown) {
  // Line starts call this again and again, so only a pair that differs from the last one costs a
  // command.
  if (takeLength == mWrittenTakeLength && countdown == mWrittenCountdown) {
    return;
  }
  mWrittenTakeLength = takeLength;
  mWrittenCountdown = countdown;
  PostToGui(new TRecordDocumentWrite(mpDocument.Get(), TRecordDocumentWrite::kCountdown, takeLength,
                                     countdown));
}

void TPlayerRecordManager::OnLineStart(int32_t line, bool playing, int32_t offset) {
  // Without sync a request left open is followed at the next line start, with no frame offset.
  if (!SyncsToPattern()) {
    if (mArmed != mRecording) FollowRequest();
    return;
  }
  // While stopped no sync line will come, so a withdrawn request ends its take here, whereas a new
  // one waits for playback.
  if (!playing) {
    if (!mArmed && mRecording) StopTake();
    return;
  }
  const TPlayerEngine* pEngine = mpSong->Engine();
  const int32_t syncLine = pEngine && pEngine->IsBlockLoopOn() ? pEngine->BlockLoopStart() : 0;
  if (mArmed == mRecording || line != syncLine) {
    WriteCountdown(TakeLengthLines(), LinesToSyncPoint());
    return;
  }
  FollowRequest(offset);
}

// Applies to synced takes only: the reset is posted to the GUI role, since the document is not
// written from here.
void TPlayerRecordManager::OnTransportStop(bool starting) {
  if (!starting && mRecording && SyncsToPattern()) {
    PostToGui(new TRecordDocumentWrite(mpDocument.Get(), TRecordDocumentWrite::kResetState));
  }
}

bool TPlayerRecordManager::IsRecordingTrack(int32_t track) const {
  return mActive.Value() && track == mLinkedTrack.Value();
}

// Dereferences the engine untested; both callers check for it first.
TPlayerRecordManager::TSyncPlace TPlayerRecordManager::SyncPlace() const {
  const TPlayerEngine& engine = *mpSong->Engine();
  TSyncPlace place;
  place.mLines = engine.LinesOfSequenceSlot(engine.PlayingSequenceIndex());
  place.mLine = engine.PlayingLineInPattern();
  place.mLoopOn = engine.IsBlockLoopOn();
  place.mLoopStart = engine.BlockLoopStart();
  place.mLoopLength = engine.BlockLoopLength();
  return place;
}

int32_t TPlayerRecordManager::TakeLengthLines() const {
  return SyncsToPattern() && mpSong->Engine() ? TakeLengthLinesAt(SyncPlace()) : 1;
}

int32_t TPlayerRecordManager::LinesToSyncPoint() const {
  const TPlayerEngine* pEngine = mpSong->Engine();
  if (!SyncsToPattern() || !pEngine) {
    return 0;
  }
  return pEngine->IsPlaying() ? LinesToSyncPointAt(SyncPlace()) : -1;
}

int32_t TPlayerRecordManager::TakeLengthLinesAt(const TSyncPlace& place) {
  if (!place.mLoopOn) {
    return place.mLines;
  }
  if (place.mLine >= place.mLoopStart + place.mLoopLength) {
    return place.mLines - place.mLoopLength;
  }
  return place.mLine < place.mLoopStart ? place.mLoopStart : place.mLoopLength;
}

int32_t TPlayerRecordManager::LinesToSyncPointAt(const TSyncPlace& place) {
  if (!place.mLoopOn) {
    return place.mLine == 0 ? 0 : place.mLines - place.mLine;
  }
  if (place.mLine >= place.mLoopStart + place.mLoopLength) {
    return place.mLoopStart + place.mLines - place.mLine;
  }
  if (place.mLine < place.mLoopStart) {
    return place.mLoopStart - place.mLine;
  }
  return place.mLoopStart + place.mLoopLength - place.mLine;
}

}  // namespace velmora
