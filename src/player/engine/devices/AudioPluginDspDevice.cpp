/*
 * Runs a hosted plug-in as an effect that changes a stereo signal in place, or as an instrument
 * that renders into one buffer set per output bus. Either runs the plug-in directly on each
 * sub-block or, with fixed blocks, collects frames until a whole block is due, which delays the
 * output by that block. Buffers and pin pointers live in a TLayout that is built whole and then
 * put in place. A block goes through BeginBlock, Process or Generate for its sub-blocks, then
 * EndBlock; mFramePosition, mFifoPosition and mPending carry the state between these calls.
 */
#include "player/engine/devices/AudioPluginDspDevice.h"

#include <algorithm>
#include <cmath>

#include "audio_io/BufferOperations.h"
#include "hosting/api/AudioPlugin.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "player/engine/MirrorListChange.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

// The plug-in side's scale.
constexpr float kToPlugin = 1.0f / 32767.0f;
// Undoes kToPlugin: a sample of 32767 enters the plug-in as 1.0 and returns as 32767.
constexpr float kFromPlugin = 32767.0f;

// Negative bus counts are taken as 0 so that they cannot cancel another bus's channels: 2 and -1
// sum to 2.
int32_t ChannelSum(const TAudioPlugin& plugin, bool inputs) {
  int32_t channels = 0;
  const int buses = inputs ? plugin.NumInputs() : plugin.NumOutputs();
  for (int bus = 0; bus < buses; ++bus) {
    channels +=
        std::max(0, inputs ? plugin.InputChannelCount(bus) : plugin.OutputChannelCount(bus));
  }
  return channels;
}

bool AllFinite(const float* buffer, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    if (!std::isfinite(buffer[i])) {
      return false;
    }
  }
  return true;
}

// Gate mode 0 for plug-ins that are silent while stopped, else 1.
int32_t GateModeOf(const TAudioPluginDevice* device) {
  const TAudioPlugin* pPlugin = device ? device->Plugin() : nullptr;
  return pPlugin && pPlugin->NoSoundInStop() ? 0 : 1;
}

}  // namespace

// ---- buffer sets

void TAudioPluginDspDevice::TBufferSet::Resize(int32_t frames) {
  mLeft.SetSize(frames);
  mRight.SetSize(frames);
  Zero();
}

// The enable switch stays as it was; only the samples and the written mark go.
void TAudioPluginDspDevice::TBufferSet::Release() {
  mLeft.Empty();
  mRight.Empty();
  mWritten = false;
}

void TAudioPluginDspDevice::TBufferSet::Zero() {
  ZeroFloatBuffer(mLeft.Data(), mLeft.Size());
  ZeroFloatBuffer(mRight.Data(), mRight.Size());
}

// ---- construction

TAudioPluginDspDevice::TAudioPluginDspDevice(TAudioPluginDevice* device)
    : TAudioPluginDspDevice(device, true) {}

// The instrument passes `bind` as false, so the model does not get a device whose derived part is
// not built yet. mFixedBlocks has to be set before Relayout, since BufferFrames sizes the buffers
// by it.
TAudioPluginDspDevice::TAudioPluginDspDevice(TAudioPluginDevice* device, bool bind)
    : TDspDevice(device, GateModeOf(device)),
      mpPlugin(device ? device->Plugin() : nullptr),
      mpModel(device) {
  if (mpModel) {
    mFixedBlocks = mpModel->UsesStaticProcessing();
    TDspDevice::SetAutoSuspend(mpModel->AutoSuspendEnabled());
  }
  if (mpPlugin) {
    mMultiProcessor = mpPlugin->SupportsMultiProcessors();
  }
  Relayout();
  mpDryDelay = MakeDryDelay();
  ObservePlugin(true);
  if (bind) {
    BindToModel();
  }
}

// For an instrument this is the second unbinding, after the one in its own destructor.
TAudioPluginDspDevice::~TAudioPluginDspDevice() {
  UnbindFromModel();
  ObservePlugin(false);
}

void TAudioPluginDspDevice::BindToModel() {
  if (mpModel) {
    mpModel->SetPlayerDevice(this);
  }
}

void TAudioPluginDspDevice::UnbindFromModel() {
  if (mpModel) {
    mpModel->UnbindPlayerDevice(this);
  }
}

// Both branches must list the same observers, or a notification could reach a destroyed device.
// The program observer hangs on the model but is added only when there is a plug-in too.
void TAudioPluginDspDevice::ObservePlugin(bool observe) {
  if (!mpPlugin) {
    return;
  }
  if (observe) {
    // Direct: the new dry lines are made in the notifying thread, never the
    // audio thread's.
    mpPlugin->LatencyChangedObservable().AddObserver(this, &TAudioPluginDspDevice::OnLatencyChanged,
                                                     kDeliverDirect);
    // Direct as well: the plug-in goes off and its new buffers are made
    // in the notifying thread.
    mpPlugin->BusSetupChangedObservable().AddObserver(
        this, &TAudioPluginDspDevice::OnBusSetupChanged, kDeliverDirect);
    if (mpModel) {
      mpModel->ProgramObservable().AddObserver(this, &TAudioPluginDspDevice::OnProgramChanged);
    }
    return;
  }
  mpPlugin->LatencyChangedObservable().RemoveObserver(this,
                                                      &TAudioPluginDspDevice::OnLatencyChanged);
  mpPlugin->BusSetupChangedObservable().RemoveObserver(this,
                                                       &TAudioPluginDspDevice::OnBusSetupChanged);
  if (mpModel) {
    mpModel->ProgramObservable().RemoveObserver(this, &TAudioPluginDspDevice::OnProgramChanged);
  }
}

void TAudioPluginDspDevice::OnLatencyChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    RebuildDryDelay();
  }
}

// Before the change the plug-in is switched off and its state remembered. Afterwards the new
// layout is built here, in the notifying thread, and only the swap runs in the Audio role.
void TAudioPluginDspDevice::OnBusSetupChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (!mpPlugin) {
    return;
  }
  if (kind == kNotifyBeforeChange) {
    mSwitchedOffForChange = mpPlugin->IsActive();
    if (mSwitchedOffForChange) {
      mpPlugin->SetActive(false);
    }
  } else if (kind == kNotifyAfterChange) {
    // The plug-in stays off until the Audio role runs the new layout: the
    // switch on comes with the old layout's freeing, back in the GUI role.
    const bool switchOn = mSwitchedOffForChange;
    // Cleared so that a later after-change without its own before-change cannot switch the plug-in
    // on.
    mSwitchedOffForChange = false;
    // A shared_ptr runs its deleter even for a null pointer, so this one serves purely as an
    // action at the end of its life, when the last closure holding it is destroyed.
    std::shared_ptr<void> pSwitchOn(
        nullptr, [self = TPtr<TAudioPluginDspDevice>(this), switchOn](std::nullptr_t) {
          // Asked again at this late point, because the device may have gone inactive while the
          // swap was pending.
          if (switchOn && self->IsActive()) {
            self->mpPlugin->SetActive(true);
          }
        });
    // The swap leaves the old layout in the closure's shared pointer, so its buffers are freed
    // with the closure and not inside the swap.
    LinkInAudioRole(
        [self = TPtr<TAudioPluginDspDevice>(this),
         pLayout = std::make_shared<TLayout>(MakeLayout()),
         pSwitchOn = std::move(pSwitchOn)]() mutable { std::swap(self->mLayout, *pLayout); });
  }
}

void TAudioPluginDspDevice::OnProgramChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // An inactive device stays as it is; a program change alone does not resume it.
  if (kind == kNotifyAfterChange && IsActive()) {
    TDspDevice::Resume();
  }
}

// The lines delay the dry signal by the plug-in's cached latency, so that bypassed audio keeps its
// place in time. Fixed blocks add their own delay through the FIFO.
std::shared_ptr<TStereoDelayCompensation> TAudioPluginDspDevice::MakeDryDelay() const {
  auto pLines = std::make_shared<TStereoDelayCompensation>();
  pLines->SetDelay(mpPlugin ? mpPlugin->CachedLatency() : 0);
  return pLines;
}

void TAudioPluginDspDevice::RebuildDryDelay() {
  // The new lines are allocated before the Audio role is involved, which merely swaps pointers.
  // Observers are told after the swap, when the new delay is already in use.
  LinkInAudioRole([self = TPtr<TAudioPluginDspDevice>(this), pLines = MakeDryDelay()]() mutable {
    self->mpDryDelay.swap(pLines);
    self->IoObservable().NotifyAfterChange();
  });
}

// Without a plug-in the change is not run at all, so work that is needed either way must stand
// outside the call. The plug-in is switched on again only if it was active before.
template <typename TChange>
void TAudioPluginDspDevice::WithPluginSwitchedOff(TChange change) {
  if (!mpPlugin) {
    return;
  }
  const bool wasActive = mpPlugin->IsActive();
  if (wasActive) {
    mpPlugin->SetActive(false);
  }
  change(*mpPlugin);
  if (wasActive) {
    mpPlugin->SetActive(true);
  }
}

// ---- layout

int32_t TAudioPluginDspDevice::BufferFrames() const {
  return mFixedBlocks ? TAudioPlugin::kStaticProcessingBlockSize : BlockSize();
}

// The order matters: the buses decide which sets are in use, resizing fixes where their samples
// lie, and only then can the pins point at them. The running layout is not written to.
TAudioPluginDspDevice::TLayout TAudioPluginDspDevice::MakeLayout() const {
  TLayout layout;
  RebuildBuses(layout);
  ResizeBuffers(layout);
  RebuildChannelPointers(layout);
  return layout;
}

void TAudioPluginDspDevice::Relayout() { mLayout = MakeLayout(); }

// A set exists only if that side has at least one channel; the later steps and RunPlugin go by
// IsUsed instead of counting channels again.
void TAudioPluginDspDevice::RebuildBuses(TLayout& layout) const {
  if (mpPlugin && ChannelSum(*mpPlugin, true) > 0) {
    layout.mInputBuffers.Resize(BufferFrames());
  } else {
    layout.mInputBuffers.Release();
  }
  if (mpPlugin && ChannelSum(*mpPlugin, false) > 0) {
    layout.mOutputBuffers.Resize(BufferFrames());
  } else {
    layout.mOutputBuffers.Release();
  }
}

void TAudioPluginDspDevice::ResizeBuffers(TLayout& layout) const {
  const int32_t frames = BufferFrames();
  for (TBufferSet* pSet : {&layout.mInputBuffers, &layout.mOutputBuffers}) {
    if (pSet->IsUsed()) {
      pSet->Resize(frames);
    }
  }
  // Without output channels there is no FIFO even with fixed blocks, and Process then leaves the
  // signal untouched.
  if (layout.mOutputBuffers.IsUsed() && mFixedBlocks) {
    layout.mFifo.Resize(TAudioPlugin::kStaticProcessingBlockSize);
  } else {
    layout.mFifo.Release();
  }
  // The unused pins cover any call: a whole fixed block or a whole block.
  const int32_t shared = std::max(TAudioPlugin::kStaticProcessingBlockSize, BlockSize());
  layout.mSilence.SetSize(shared);
  layout.mScratch.SetSize(shared);
  ZeroFloatBuffer(layout.mSilence.Data(), shared);
  ZeroFloatBuffer(layout.mScratch.Data(), shared);
}

void TAudioPluginDspDevice::RebuildChannelPointers(TLayout& layout) const {
  const int32_t inputs = mpPlugin ? ChannelSum(*mpPlugin, true) : 0;
  const int32_t outputs = mpPlugin ? ChannelSum(*mpPlugin, false) : 0;
  // Each pin starts on a shared buffer, so the plug-in gets a valid address for channels not
  // carried here. With four outputs, pins 0 and 1 get left and right, while 2 and 3 write to the
  // scratch buffer.
  layout.mInputPins.assign(size_t(inputs), layout.mSilence.Data());
  layout.mOutputPins.assign(size_t(outputs), layout.mScratch.Data());
  if (layout.mInputBuffers.IsUsed()) {
    layout.mInputPins[0] = layout.mInputBuffers.mLeft.Data();
    if (inputs >= 2) {
      layout.mInputPins[1] = layout.mInputBuffers.mRight.Data();
    }
  }
  if (layout.mOutputBuffers.IsUsed()) {
    layout.mOutputPins[0] = layout.mOutputBuffers.mLeft.Data();
    if (outputs >= 2) {
      layout.mOutputPins[1] = layout.mOutputBuffers.mRight.Data();
    }
  }
  // The copies get their full size here, so the render calls can refill them without allocating.
  layout.mInputPinsCopy = layout.mInputPins;
  layout.mOutputPinsCopy = layout.mOutputPins;
}

// The FIFO position belongs to the old buffers and starts over with the new ones. Observers come
// last, because Latency depends on mFixedBlocks.
void TAudioPluginDspDevice::SetBusLayout(bool fixedBlocks) {
  mFixedBlocks = fixedBlocks;
  Relayout();
  mFifoPosition = 0;
  IoObservable().NotifyAfterChange();
}

void TAudioPluginDspDevice::ConnectInputBus(int /*bus*/, bool /*on*/) {
  WithPluginSwitchedOff([this](TAudioPlugin&) { Relayout(); });
}

void TAudioPluginDspDevice::ConnectOutputBus(int bus, bool on) { ConnectInputBus(bus, on); }

// ---- settings and state

void TAudioPluginDspDevice::SampleRateChanged(int32_t rate) {
  WithPluginSwitchedOff([rate](TAudioPlugin& plugin) { plugin.ChangeSampleRate(rate); });
}

void TAudioPluginDspDevice::BlockSizeChanged(int32_t frames) {
  WithPluginSwitchedOff([frames](TAudioPlugin& plugin) { plugin.UpdateBlockSize(frames); });
  // Outside the switched-off section, so that a device without a plug-in resizes its buffers too.
  Relayout();
}

void TAudioPluginDspDevice::Reset() {
  // The plug-in is given the address of the silent buffer as an input, so it is zeroed again along
  // with the buffers meant for writing.
  ZeroFloatBuffer(mLayout.mSilence.Data(), mLayout.mSilence.Size());
  ZeroFloatBuffer(mLayout.mScratch.Data(), mLayout.mScratch.Size());
  mLayout.mFifo.Zero();
  mLayout.mInputBuffers.Zero();
  mLayout.mOutputBuffers.Zero();
}

void TAudioPluginDspDevice::ClearFifo() { mLayout.mFifo.Zero(); }

// Frame position -1 means no block is under way, as after EndBlock. Clearing the FIFO keeps old
// sound from coming out on waking.
void TAudioPluginDspDevice::Suspended() {
  if (mpPlugin) {
    mpPlugin->StopProcessing();
  }
  mFifoPosition = 0;
  mFramePosition = -1;
  mBlockOffset = 0;
  ClearFifo();
}

void TAudioPluginDspDevice::Waking() {
  if (mpPlugin) {
    mpPlugin->StartProcessing();
  }
}

void TAudioPluginDspDevice::PlaybackStarted(double /*position*/) {
  mFifoPosition = 0;
  mBlockOffset = 0;
  if (mpPlugin) {
    mpPlugin->UpdateLatency();
  }
}

// A plug-in latency of 64 frames is reported as 64, or as 64 plus one fixed block when the FIFO is
// in use.
int32_t TAudioPluginDspDevice::Latency() const {
  const int32_t fixed = mFixedBlocks ? TAudioPlugin::kStaticProcessingBlockSize : 0;
  return fixed + (mpPlugin ? mpPlugin->CachedLatency() : 0);
}

bool TAudioPluginDspDevice::CanProcess() const { return mpPlugin && mpPlugin->IsProcessing(); }

// ---- events

bool TAudioPluginDspDevice::HasInputEvents() const {
  return mPendingCount > 0 || (mpPlugin && mpPlugin->HasPendingMidi());
}

// Event frames count from the start of the current block. Without fixed blocks, an event inside
// the block goes straight to the plug-in; one at frame 700 with blocks of 512 is held, and
// EndBlock turns it into frame 188 of the next.
void TAudioPluginDspDevice::SendEvent(const TEvent& event) {
  if (!mpPlugin) {
    return;
  }
  // Fixed blocks hold every event for the call that covers its frame.
  if (event.mFrame < BlockSize() && !mFixedBlocks) {
    HandOver(event);
    return;
  }
  if (mPendingCount == kPendingEventRoom) {
    // A full store: late is better than lost, a note-off above all.
    TEvent late = event;
    // The last frame a call can cover is as late as the event can be placed without being stored.
    late.mFrame = mFixedBlocks ? TAudioPlugin::kStaticProcessingBlockSize - 1 : BlockSize() - 1;
    HandOver(late);
    return;
  }
  mPending[mPendingCount] = event;
  mPending[mPendingCount].mFrame = std::max(event.mFrame, 0);
  ++mPendingCount;
}

void TAudioPluginDspDevice::HandOverFixedBlockEvents(int32_t consumed) {
  // The call after `consumed` frames of the block runs the fixed block
  // that ends with them: an event goes at its frame's place in it.
  const int32_t start = consumed - TAudioPlugin::kStaticProcessingBlockSize;
  int32_t kept = 0;
  for (int32_t i = 0; i < mPendingCount; ++i) {
    TEvent event = mPending[i];
    // If a fixed block had 64 frames and 100 were consumed, the call would cover frames 36 to 99:
    // an event at 50 goes at 14, one at 20 is raised to 0, and one at 100 waits.
    if (event.mFrame < consumed) {
      event.mFrame = std::max(event.mFrame - start, 0);
      HandOver(event);
    } else {
      // Kept events move to the front in their old order, which note-on and note-off pairs depend
      // on.
      mPending[kept++] = event;
    }
  }
  mPendingCount = kept;
}

// Needs a plug-in. SendEvent returns early without one, so the pending list that the other callers
// hand over stays empty then.
void TAudioPluginDspDevice::HandOver(const TEvent& event) {
  TAudioPlugin& plugin = *mpPlugin;
  const int32_t c = event.mChannel;
  const int32_t f = std::max(0, event.mFrame);
  const bool s = event.mFromSequencer;
  switch (event.mKind) {
    case TEvent::kNoteOn: plugin.SendNoteOn(c, event.mData1, event.mData2, f, s); break;
    case TEvent::kNoteOff: plugin.SendNoteOff(c, event.mData1, f, s); break;
    case TEvent::kPolyPressure: plugin.SendPolyPressure(c, event.mData1, event.mData2, f, s); break;
    case TEvent::kController: plugin.SendController(c, event.mData1, event.mData2, f, s); break;
    case TEvent::kProgramChange: plugin.SendProgramChange(c, event.mData1, f, s); break;
    case TEvent::kChannelPressure: plugin.SendChannelPressure(c, event.mData1, f, s); break;
    case TEvent::kPitchBend: plugin.SendPitchBend(c, event.mData1, event.mData2, f, s); break;
    case TEvent::kAllSoundOff: plugin.SendAllSoundOff(c, f); break;
    case TEvent::kAllNotesOff: plugin.SendAllNotesOff(c, f); break;
  }
}

// ---- blocks

void TAudioPluginDspDevice::BeginBlock() { mFramePosition = 0; }

void TAudioPluginDspDevice::EndBlock() {
  // The block is over: held events move on by it, and those that now fall
  // inside the next block go to the plug-in, in their order. With fixed
  // blocks they wait for their call (frames the FIFO still holds count
  // below 0); one that no call took (a plug-in that did not run) goes now.
  const int32_t done = std::max(mFramePosition, 0);
  int32_t kept = 0;
  for (int32_t i = 0; i < mPendingCount; ++i) {
    TEvent event = mPending[i];
    event.mFrame -= done;
    // With fixed blocks of, say, 64 frames, an event at 500 in a block of 512 becomes -12 and
    // still waits. If the next call comes after 20 more frames, it covers -44 to 19 and the event
    // lands at its frame 32.
    const bool due = mFixedBlocks ? event.mFrame < -TAudioPlugin::kStaticProcessingBlockSize
                                  : event.mFrame < BlockSize();
    if (due) {
      event.mFrame = std::max(event.mFrame, 0);
      HandOver(event);
    } else {
      mPending[kept++] = event;
    }
  }
  mPendingCount = kept;
  // Marks that no block is under way until BeginBlock sets 0 again.
  mFramePosition = -1;
}

void TAudioPluginDspDevice::FillTimeInfo() {
  TPlayerEngine* pEngine = Engine();
  if (!pEngine) {
    mTimeInfo = TAudioTimeInfo();
    return;
  }
  mTimeInfo = pEngine->TimeInfo(0);
  // Offline the time moves by the block offset alone. Live it also takes off the device's time
  // offset, and it stands still while the song is not playing.
  if (pEngine->IsOfflineRendering()) {
    if (mBlockOffset != 0) {
      pEngine->AdvanceTimeEvent(mTimeInfo, mBlockOffset);
    }
  } else if (mTimeInfo.mPlaying && mBlockOffset - TimeOffset() != 0) {
    pEngine->AdvanceTimeEvent(mTimeInfo, mBlockOffset - TimeOffset());
  }
}

// One NaN or infinity silences the whole stretch, in both channels for stereo. A mono result is
// copied to the right, whose buffer the plug-in never received.
void TAudioPluginDspDevice::Sanitize(float* left, float* right, int32_t channels, int32_t frames) {
  if (channels <= 0) {
    return;
  }
  if (channels == 1) {
    if (!AllFinite(left, frames)) {
      ZeroFloatBuffer(left, frames);
    }
    std::copy(left, left + frames, right);
    return;
  }
  if (!AllFinite(left, frames) || !AllFinite(right, frames)) {
    ZeroFloatBuffer(left, frames);
    ZeroFloatBuffer(right, frames);
  }
}

// Takes the input from left and right and writes the result back to them; with fixed blocks these
// are the FIFO's own arrays. For more than one sub-block the caller sets mBlockOffset first and
// this method moves it on.
void TAudioPluginDspDevice::RunPlugin(float* left, float* right, int32_t frames) {
  const int32_t inputs = int32_t(mLayout.mInputPins.size());
  const int32_t outputs = int32_t(mLayout.mOutputPins.size());
  if (mLayout.mInputBuffers.IsUsed()) {
    float* inLeft = mLayout.mInputBuffers.mLeft.Data();
    // A single input channel gets both sides mixed into it, so the right one is not lost.
    if (inputs == 1) {
      SumToScaledBuffer(left, right, inLeft, frames);
    } else {
      ScaleStereoFloatBuffers(left, right, inLeft, mLayout.mInputBuffers.mRight.Data(), frames,
                              kToPlugin);
    }
  }
  // The plug-in is given copies of the pointer lists, refilled for each call, so changes it makes
  // to them do not last.
  std::copy(mLayout.mInputPins.begin(), mLayout.mInputPins.end(), mLayout.mInputPinsCopy.begin());
  std::copy(mLayout.mOutputPins.begin(), mLayout.mOutputPins.end(),
            mLayout.mOutputPinsCopy.begin());
  float* outLeft = mLayout.mOutputBuffers.mLeft.Data();
  float* outRight = mLayout.mOutputBuffers.mRight.Data();
  // A plug-in that does not replace its output adds to what is there, which would otherwise be the
  // previous call's sound.
  if (mLayout.mOutputBuffers.IsUsed() && !mpPlugin->CanReplaceUnlessSynth()) {
    ZeroFloatBuffer(outLeft, frames);
    ZeroFloatBuffer(outRight, frames);
  }
  FillTimeInfo();
  mpPlugin->ProcessBlock(mLayout.mInputPinsCopy.data(), mLayout.mOutputPinsCopy.data(), mTimeInfo,
                         frames);
  mBlockOffset += frames;
  // With no output channels, left and right keep the dry signal.
  if (!mLayout.mOutputBuffers.IsUsed()) {
    return;
  }
  Sanitize(outLeft, outRight, std::min(outputs, 2), frames);
  // Scaling and measuring share one pass over the samples; the plain scaling is enough when nobody
  // asks for the signal state.
  if (DetectsSignal()) {
    float meanLeft = 0.0f;
    float meanRight = 0.0f;
    ScaleStereoInPlaceAndMeasure(outLeft, outRight, frames, kFromPlugin, &meanLeft, &meanRight);
    if (BlockStatisticCarriesSignal(meanLeft, meanRight)) {
      MarkProducedSignal();
    }
  } else {
    ScaleStereoFloatBuffersInPlace(outLeft, outRight, frames, kFromPlugin);
  }
  std::copy(outLeft, outLeft + frames, left);
  std::copy(outRight, outRight + frames, right);
}

void TAudioPluginDspDevice::Process(float* left, float* right, int32_t frames) {
  if (!mpPlugin) {
    return;
  }
  if (!mFixedBlocks) {
    mFifoPosition = 0;
    mBlockOffset = FramePosition();
    // A sub-block never exceeds the device's block, which the buffers hold.
    RunPlugin(left, right, std::min(frames, BufferFrames()));
  } else if (mLayout.mFifo.IsUsed()) {
    constexpr int32_t kBlock = TAudioPlugin::kStaticProcessingBlockSize;
    // The next plug-in call starts with the frames already collected, so its time lies that far
    // back and can be negative: at frame 0 with 20 frames collected it is -20. RunPlugin then adds
    // a block per call.
    mBlockOffset = FramePosition() - mFifoPosition;
    float* fifoLeft = mLayout.mFifo.mLeft.Data();
    float* fifoRight = mLayout.mFifo.mRight.Data();
    double sumLeft = 0.0;
    double sumRight = 0.0;
    for (int32_t i = 0; i < frames; ++i) {
      // Read before write: the output is late by exactly one fixed block.
      std::swap(fifoLeft[mFifoPosition], left[i]);
      std::swap(fifoRight[mFifoPosition], right[i]);
      if (++mFifoPosition == kBlock) {
        // Events go in before the call that covers them; handed over afterwards, they would sound
        // a fixed block late.
        HandOverFixedBlockEvents(FramePosition() + i + 1);
        RunPlugin(fifoLeft, fifoRight, kBlock);
        mFifoPosition = 0;
      }
      sumLeft += left[i];
      sumRight += right[i];
    }
    // Tests what leaves the FIFO now, not what the plug-in just made, so sound still queued there
    // counts as signal when it comes out.
    if (DetectsSignal() && BlockStatisticCarriesSignal(float(sumLeft), float(sumRight))) {
      MarkProducedSignal();
    }
  }
  mFramePosition = FramePosition() + frames;
}

// The plug-in is not run. The signal passes the FIFO and then the dry lines, which together delay
// it by the same amount as Latency reports.
void TAudioPluginDspDevice::ProcessBypassed(float* left, float* right, int32_t frames) {
  if (mFixedBlocks && mLayout.mFifo.IsUsed()) {
    // The dry signal keeps the processing latency.
    constexpr int32_t kBlock = TAudioPlugin::kStaticProcessingBlockSize;
    float* fifoLeft = mLayout.mFifo.mLeft.Data();
    float* fifoRight = mLayout.mFifo.mRight.Data();
    for (int32_t i = 0; i < frames; ++i) {
      std::swap(fifoLeft[mFifoPosition], left[i]);
      std::swap(fifoRight[mFifoPosition], right[i]);
      mFifoPosition = (mFifoPosition + 1) % kBlock;
      if (mFifoPosition == 0) {
        // Events still leave the store on the fixed-block grid, so notes ending during bypass
        // reach the plug-in.
        HandOverFixedBlockEvents(FramePosition() + i + 1);
      }
    }
  }
  mpDryDelay->Process(true, left, right, frames);
  mFramePosition = FramePosition() + frames;
}

// ---- the instrument device

TAudioPluginInstrumentDspDevice::TAudioPluginInstrumentDspDevice(TAudioPluginDevice* device)
    : TAudioPluginDspDevice(device, false) {
  // The base built its own layout; the instrument's buses come now.
  Relayout();
  sCount.fetch_add(1, std::memory_order_relaxed);
  // Binding comes last, when the instrument's own layout is in place.
  BindToModel();
}

TAudioPluginInstrumentDspDevice::~TAudioPluginInstrumentDspDevice() {
  // Unbinds while the object is still a whole instrument; the base destructor would do it only
  // after the derived part is gone.
  UnbindFromModel();
  sCount.fetch_sub(1, std::memory_order_relaxed);
}

// Fills a new layout while mLayout is still the current one, from which the switches of existing
// buses are taken. A bus without a predecessor asks the model, or is on when there is no model.
void TAudioPluginInstrumentDspDevice::RebuildBuses(TLayout& layout) const {
  TAudioPluginDspDevice::RebuildBuses(layout);
  const int32_t buses = mpPlugin ? std::max(0, mpPlugin->NumOutputs()) : 0;
  layout.mBusChannels.assign(size_t(buses), 0);
  while (int32_t(layout.mOutputs.size()) < buses) {
    auto pSet = std::make_unique<TBufferSet>();
    auto pBlockSet = std::make_unique<TBufferSet>();
    const int32_t bus = int32_t(layout.mOutputs.size());
    // A bus keeps its switch across layouts.
    pSet->mEnabled = pBlockSet->mEnabled = bus < OutputCount()
                                               ? mLayout.mOutputs[size_t(bus)]->mEnabled
                                               : !mpModel || mpModel->HasOutputBus(bus);
    layout.mOutputs.push_back(std::move(pSet));
    layout.mBlockOutputs.push_back(std::move(pBlockSet));
  }
  layout.mOutputs.resize(size_t(buses));
  layout.mBlockOutputs.resize(size_t(buses));
  for (int32_t bus = 0; bus < buses; ++bus) {
    // At most two channels of a bus are kept; wider buses send the rest to the scratch buffer.
    layout.mBusChannels[size_t(bus)] = std::clamp(mpPlugin->OutputChannelCount(bus), 0, 2);
  }
}

// The plug-in renders into mOutputs. Only with fixed blocks are separate sets of the device's
// block size needed, into which Generate copies.
void TAudioPluginInstrumentDspDevice::ResizeBuffers(TLayout& layout) const {
  TAudioPluginDspDevice::ResizeBuffers(layout);
  for (size_t bus = 0; bus < layout.mOutputs.size(); ++bus) {
    layout.mOutputs[bus]->Resize(BufferFrames());
    if (mFixedBlocks) {
      layout.mBlockOutputs[bus]->Resize(BlockSize());
    } else {
      layout.mBlockOutputs[bus]->Release();
    }
  }
}

void TAudioPluginInstrumentDspDevice::RebuildChannelPointers(TLayout& layout) const {
  // Silent input only; two silent channels for a plug-in that has none.
  const int32_t inputs = mpPlugin ? std::max(2, ChannelSum(*mpPlugin, true)) : 0;
  layout.mInputPins.assign(size_t(inputs), layout.mSilence.Data());
  layout.mOutputPins.clear();
  for (int bus = 0; mpPlugin && bus < mpPlugin->NumOutputs(); ++bus) {
    const int32_t channels = std::max(0, mpPlugin->OutputChannelCount(bus));
    TBufferSet* pSet =
        size_t(bus) < layout.mOutputs.size() ? layout.mOutputs[size_t(bus)].get() : nullptr;
    // Pins run bus by bus. With two stereo buses, the second one switched off, they are left,
    // right, scratch, scratch.
    for (int32_t c = 0; c < channels; ++c) {
      float* pPin = layout.mScratch.Data();
      if (pSet && pSet->mEnabled && c < 2) {
        pPin = c == 0 ? pSet->mLeft.Data() : pSet->mRight.Data();
      }
      layout.mOutputPins.push_back(pPin);
    }
  }
  layout.mInputPinsCopy = layout.mInputPins;
  layout.mOutputPinsCopy = layout.mOutputPins;
}

void TAudioPluginInstrumentDspDevice::ConnectInputBus(int /*bus*/, bool /*on*/) { ReloadPlugin(); }

void TAudioPluginInstrumentDspDevice::ConnectOutputBus(int bus, bool on) {
  SetOutputEnabled(bus, on);
}

void TAudioPluginInstrumentDspDevice::ReloadPlugin() {
  WithPluginSwitchedOff([this](TAudioPlugin&) { Relayout(); });
}

// A switch needs no new buffers, only new pins: a bus that is off is still rendered by the
// plug-in, but into the scratch buffer. Both sets of the bus must carry the same switch, as
// Generate tests one and FinishRendered the other.
void TAudioPluginInstrumentDspDevice::SetOutputEnabled(int32_t bus, bool on) {
  if (!HasOutput(bus)) {
    return;
  }
  mLayout.mOutputs[size_t(bus)]->mEnabled = on;
  mLayout.mBlockOutputs[size_t(bus)]->mEnabled = on;
  RebuildChannelPointers(mLayout);
}

const TAudioPluginDspDevice::TBufferSet* TAudioPluginInstrumentDspDevice::OutputSet(
    int32_t bus) const {
  if (!HasOutput(bus)) {
    return nullptr;
  }
  // The finished audio lies in the block sets with fixed blocks, and otherwise in the sets the
  // plug-in wrote directly.
  return mFixedBlocks ? mLayout.mBlockOutputs[size_t(bus)].get()
                      : mLayout.mOutputs[size_t(bus)].get();
}

bool TAudioPluginInstrumentDspDevice::OutputWritten(int32_t bus) const {
  const TBufferSet* pSet = OutputSet(bus);
  return pSet && pSet->mWritten;
}

const float* TAudioPluginInstrumentDspDevice::OutputBufferLeft(int32_t bus) const {
  const TBufferSet* pSet = OutputSet(bus);
  return pSet ? pSet->mLeft.Data() : nullptr;
}

const float* TAudioPluginInstrumentDspDevice::OutputBufferRight(int32_t bus) const {
  const TBufferSet* pSet = OutputSet(bus);
  return pSet ? pSet->mRight.Data() : nullptr;
}

// Only the marks are cleared, the old samples remain, so a reader has to ask OutputWritten before
// using a buffer.
void TAudioPluginInstrumentDspDevice::ClearOutputs() {
  for (size_t bus = 0; bus < mLayout.mOutputs.size(); ++bus) {
    mLayout.mOutputs[bus]->mWritten = false;
    mLayout.mBlockOutputs[bus]->mWritten = false;
  }
}

void TAudioPluginInstrumentDspDevice::RenderInto(int32_t at, int32_t frames) {
  for (size_t i = 0; i < mLayout.mOutputPins.size(); ++i) {
    // Bus pins are moved to the sub-block's place in the block; scratch pins are not, because
    // their content is dropped and each call may start at the front.
    mLayout.mOutputPinsCopy[i] = mLayout.mOutputPins[i] == mLayout.mScratch.Data()
                                     ? mLayout.mScratch.Data()
                                     : mLayout.mOutputPins[i] + at;
  }
  std::copy(mLayout.mInputPins.begin(), mLayout.mInputPins.end(), mLayout.mInputPinsCopy.begin());
  if (!mpPlugin->CanReplaceUnlessSynth()) {
    bool anyDisabled = false;
    for (size_t bus = 0; bus < mLayout.mOutputs.size(); ++bus) {
      if (mLayout.mOutputs[bus]->mEnabled) {
        ZeroFloatBuffer(mLayout.mOutputs[bus]->mLeft.Data() + at, frames);
        ZeroFloatBuffer(mLayout.mOutputs[bus]->mRight.Data() + at, frames);
      } else {
        anyDisabled = true;
      }
    }
    if (anyDisabled) {
      ZeroFloatBuffer(mLayout.mScratch.Data(), frames);
    }
  }
  FillTimeInfo();
  mpPlugin->ProcessBlock(mLayout.mInputPinsCopy.data(), mLayout.mOutputPinsCopy.data(), mTimeInfo,
                         frames);
  mBlockOffset += frames;
}

// Cleans and scales what RenderInto just wrote to the enabled buses, with the output gain folded
// into the scale back to 32767. It has to run exactly once per rendered stretch, or the gain would
// apply twice.
void TAudioPluginInstrumentDspDevice::FinishRendered(int32_t at, int32_t frames, bool measure) {
  const float gain = mOutputGain * kFromPlugin;
  for (size_t bus = 0; bus < mLayout.mOutputs.size(); ++bus) {
    TBufferSet& set = *mLayout.mOutputs[bus];
    if (!set.mEnabled) {
      continue;
    }
    float* left = set.mLeft.Data() + at;
    float* right = set.mRight.Data() + at;
    // A bus without channels has no pin, so nothing has written to its buffers and they are
    // silenced here.
    if (mLayout.mBusChannels[bus] == 0) {
      ZeroFloatBuffer(left, frames);
      ZeroFloatBuffer(right, frames);
    } else {
      Sanitize(left, right, mLayout.mBusChannels[bus], frames);
    }
    set.mWritten = true;
    if (measure) {
      float meanLeft = 0.0f;
      float meanRight = 0.0f;
      ScaleStereoInPlaceAndMeasure(left, right, frames, gain, &meanLeft, &meanRight);
      if (BlockStatisticCarriesSignal(meanLeft, meanRight)) {
        MarkProducedSignal();
      }
    } else {
      ScaleStereoFloatBuffersInPlace(left, right, frames, gain);
    }
  }
}

void TAudioPluginInstrumentDspDevice::Generate(int32_t frames) {
  if (!mpPlugin) {
    return;
  }
  const int32_t at = FramePosition();
  if (!mFixedBlocks) {
    mFifoPosition = 0;
    mBlockOffset = at;
    // Sub-blocks lie one after another in the bus buffers: 100 and then 156 frames go to 0 and
    // 100. Frames past the buffer's end are not rendered.
    const int32_t n = std::min(frames, BufferFrames() - at);
    if (n > 0) {
      RenderInto(at, n);
      FinishRendered(at, n, DetectsSignal());
    }
  } else {
    constexpr int32_t kBlock = TAudioPlugin::kStaticProcessingBlockSize;
    mBlockOffset = at - mFifoPosition;
    const bool measure = DetectsSignal();
    int32_t done = 0;
    while (done < frames) {
      // A piece ends with the request or with the fixed block. With blocks of 64, position 48 and
      // 100 frames wanted, the pieces are 16, 64 and 20, with a new render after each of the first
      // two.
      const int32_t n = std::min(frames - done, kBlock - mFifoPosition);
      for (size_t bus = 0; bus < mLayout.mOutputs.size(); ++bus) {
        TBufferSet& from = *mLayout.mOutputs[bus];
        TBufferSet& to = *mLayout.mBlockOutputs[bus];
        // A disabled bus, or a piece that would run past the block buffer, is not copied, yet the
        // positions below still advance so that the plug-in stays in step.
        if (!to.mEnabled || at + done + n > to.mLeft.Size()) {
          continue;
        }
        float* left = to.mLeft.Data() + at + done;
        float* right = to.mRight.Data() + at + done;
        std::copy_n(from.mLeft.Data() + mFifoPosition, n, left);
        std::copy_n(from.mRight.Data() + mFifoPosition, n, right);
        to.mWritten = true;
        if (measure) {
          float meanLeft = 0.0f;
          float meanRight = 0.0f;
          MeanOfStereoFloatBuffers(left, right, n, &meanLeft, &meanRight);
          if (BlockStatisticCarriesSignal(meanLeft, meanRight)) {
            MarkProducedSignal();
          }
        }
      }
      mFifoPosition += n;
      done += n;
      if (mFifoPosition == kBlock) {
        HandOverFixedBlockEvents(at + done);
        RenderInto(0, kBlock);
        // Not measured here: these frames are tested when they are copied out, in the loop above.
        FinishRendered(0, kBlock, false);
        mFifoPosition = 0;
      }
    }
  }
  mFramePosition = at + frames;
}

void TAudioPluginInstrumentDspDevice::Suspended() {
  TAudioPluginDspDevice::Suspended();
  // The next fixed block starts from silence, not from the last one.
  for (const std::unique_ptr<TBufferSet>& pSet : mLayout.mOutputs) {
    pSet->Zero();
  }
}

// Only the position moves on. Nothing is rendered and no bus is marked as written.
void TAudioPluginInstrumentDspDevice::GenerateBypassed(int32_t frames) {
  mFramePosition = FramePosition() + frames;
}

// ---- making them

TPtr<TDspDevice> CreateAudioPluginDspDevice(TFilterDevice* device, bool instrument) {
  auto* pModel = dynamic_cast<TAudioPluginDevice*>(device);
  if (!pModel) {
    return TPtr<TDspDevice>();
  }
  // Without a loaded plug-in an effect gets a placeholder device, while an instrument gets none at
  // all, so callers must expect an empty pointer.
  if (!pModel->Plugin()) {
    return instrument ? TPtr<TDspDevice>()
                      : TPtr<TDspDevice>(new TAudioPluginPlaceholderDspDevice(device));
  }
  if (instrument) {
    return TPtr<TDspDevice>(new TAudioPluginInstrumentDspDevice(pModel));
  }
  return TPtr<TDspDevice>(new TAudioPluginDspDevice(pModel));
}

// Does nothing when no factory exists, so the factory has to be there first.
void RegisterAudioPluginDspDevices() {
  TPlayerDspDeviceFactory* pFactory = TPlayerDspDeviceFactory::Instance();
  if (!pFactory) {
    return;
  }
  TList<TPlayerDspDeviceFactory::TDeviceInfo> infos;
  infos.Append({TString(u"TAudioPluginDevice"),
                [](TFilterDevice* device, TPlayerDspDeviceFactory::TDeviceType type) {
                  // One entry serves both kinds; the requested type decides between instrument and
                  // effect.
                  return CreateAudioPluginDspDevice(
                      device, type == TPlayerDspDeviceFactory::kPluginInstrument);
                }});
  pFactory->RegisterDeviceInfos(infos);
}

}  // namespace velmora
