/*
 * Builds a small song with its engine and renders it block by block into memory, so tests can
 * compare output samples with expected gains. Document models are edited first; draining the audio
 * role's commands then lets the engine side catch up before a block is rendered. The source adds
 * constants rather than a waveform, so a gain along the route can be read from one output sample.
 * Setup and teardown also install and remove process-wide makers and subsystems.
 */
#include "player/instrument/MixerTestSupport.h"

#include "document/DocumentTestSupport.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/devices/TrackMixerDspDevice.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"
#include "player/instrument/SampleMixerDspDevice.h"

namespace velmora {

namespace MixerTest {

// Adds to the buffers instead of overwriting them. A start frame of 100 with 256 frames fills 100
// to 255; the reset to 0 makes the next call fill from its first frame.
bool TSourceColumnPlayer::RenderInto(const TResampler& /*resampler*/, float* outLeft,
                                     float* outRight, int32_t frames, float* /*scratchLeft*/,
                                     float* /*scratchRight*/) {
  if (!mPlaying) {
    return false;
  }
  if (mOnRender) mOnRender();
  for (int32_t i = mStart; i < frames; ++i) {
    outLeft[i] += kSourceLeft;
    outRight[i] += kSourceRight;
  }
  mStart = 0;
  return true;
}

void TMixerFixture::SetUp() {
  TThreadCommunicator::Instance()->SetWaitLimits(10000, 0);
  InitPlayerSubsystems();
  // The audio thread alone, as the plug-in sets it before it builds an engine.
  TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
  TVelmoraSongMixerDeviceFactory::Create();
  InstallMixerDspDevices();
  TPlayerInstrument::Register();
  if (mRealVoices) {
    TPlayerTrackNoteColumnPlayer::Register();
  }

  mpDocument = new TVelmoraSong(mCreationOptions);
  mpDocument->SetNumberOfTracks(1, 2);
  // The insert index must agree with the track enum, where kTrack is 0, kGroup 1, kMaster 2 and
  // kSend 3, because everything below addresses tracks by those values.
  mpDocument->InsertGroupTrack(1, false);
  Document(kTrack).SetGroupNestingLevel(1);
  Document(kTrack).SetTrackRouting(-1);
  for (int32_t track = kTrack; track <= kSend; ++track) {
    Mixer(track).mSmoothParameterChanges = false;
  }

  mpEngine = TPlayerEngine::Create(new TVelmoraEngineSong(mpDocument.Get()), mPluginMode);
  mpEngine->SetNumOutputs(kPairs);
  mpEngine->SetBlockSize(kBlock);
  DrainAudioRole();

  mpSendModel = new TMultiSendDevice(TString(u"SendTest"), 1);
  mpSendModel->SmoothParameterChangesObservable() = false;
  mpSendModel->ReceiverParameter(0).SetValue(0.0f);
  // Keeps the direct path to the group open beside the send. With group volume 0.8, send amount
  // 0.5 and send volume 0.6, the two paths sum to 0.8 + 0.5 * 0.6 = 1.1.
  mpSendModel->MuteSourceObservable(0) = false;
  const TPtr<TDspDevice> pSend(new TMultiSendDspDevice(mpSendModel.Get()));
  TPlayerDspDeviceChain& chain = Track(kTrack).DeviceChain();
  chain.InsertDevice(pSend.Get(), chain.DeviceCount());
  auto* pMaster =
      dynamic_cast<TPlayerMasterTrackMixerDspDevice*>(Track(kMaster).DeviceChain().Device(0));
  ASSERT_NE(nullptr, pMaster);
  // The source is a constant, which is pure DC, so a correction would alter the very level being
  // measured.
  pMaster->mAutoDcCorrection.mValue = false;
  if (!mRealVoices) {
    Track(kTrack).SetNoteColumnPlayer(0, new TSourceColumnPlayer(0));
  }

  // One block per side, left before right: pair 0 starts at 0 and 256, pair 1 at 512 and 768. The
  // stored pointers hold only while mOutput is not resized.
  mOutput.assign(size_t(2 * kPairs * kBlock), 0.0f);
  for (int32_t pair = 0; pair < kPairs; ++pair) {
    mLeftPointers.push_back(&mOutput[size_t(2 * pair * kBlock)]);
    mRightPointers.push_back(&mOutput[size_t((2 * pair + 1) * kBlock)]);
  }
  mpEngine->OnOutputRoutingChanged();
}

// The engine goes first, then the pending commands are run while the subsystems still exist, and
// the models are released last. The makers are static and would otherwise carry over into the next
// test.
void TMixerFixture::TearDown() {
  TPlayerEngine::Destroy();
  mpEngine = nullptr;
  DrainAudioRole();
  VelmoraTest::ProcessCommands();
  TVelmoraSongMixerDeviceFactory::Destroy();
  ShutdownPlayerSubsystems();
  mpSendModel.Reset();
  mpDocument.Reset();
  TPlayerSongInstrument::SetMaker(nullptr);
  TPlayerTrack::SetColumnPlayerMaker(nullptr);
}

void TMixerFixture::DrainAudioRole() {
  TScopedThreadRole role(kThreadRoleAudio);
  TThreadCommunicator::Instance()->ProcessCommands();
}

void TMixerFixture::RenderOneBlock() {
  TScopedThreadRole role(kThreadRoleAudio);
  ProcessOneBlock();
}

void TMixerFixture::ProcessOneBlock() {
  // Counted from the left side alone, so a test must give the right side as many pointers.
  const int32_t inputs = int32_t(mInputLeftPointers.size());
  mpEngine->Process({mInputLeftPointers.data(), inputs}, {mInputRightPointers.data(), inputs},
                    {mLeftPointers.data(), kPairs}, {mRightPointers.data(), kPairs}, kBlock,
                    nullptr);
}

void TMixerFixture::RenderCountedBlock(TRealtimeProbe& probe, bool counted) {
  TScopedThreadRole role(kThreadRoleAudio);
  // Run before the probe begins, so the count covers only the engine's block.
  TThreadCommunicator::Instance()->ProcessCommands();
  if (counted) {
    probe.Begin();
  }
  ProcessOneBlock();
  if (counted) {
    probe.End();
  }
}

void TMixerFixture::RenderBlocks(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    RenderOneBlock();
  }
}

TTrackMixerDevice& TMixerFixture::Mixer(int32_t track) const {
  return *static_cast<TTrackMixerDevice*>(Document(track).TrackDeviceChain()->Device(0));
}

TMasterTrackMixerDevice& TMixerFixture::MasterMixer() const {
  return static_cast<TMasterTrackMixerDevice&>(Mixer(kMaster));
}

void TMixerFixture::SetMixer(int32_t track, float volume, float panning) {
  Mixer(track).mpVolume->SetValue(volume);
  Mixer(track).mpPanning->SetValue(panning);
}

void TMixerFixture::SetSendAmount(float amount) {
  mpSendModel->AmountParameter(0).SetValue(amount);
}

// Column 0 must hold the constant source, so this cannot be used with mRealVoices. The flag is set
// before the track updates its active columns, because HasActiveVoices() answers from it.
void TMixerFixture::StartSource(int32_t track, int32_t frame) {
  auto* pSource = static_cast<TSourceColumnPlayer*>(Track(track).NoteColumnPlayer(0));
  pSource->mPlaying = true;
  pSource->mStart = frame;
  Track(track).UpdateActiveNoteColumns(pSource);
}

void TMixerFixture::StopSource(int32_t track) {
  auto* pSource = static_cast<TSourceColumnPlayer*>(Track(track).NoteColumnPlayer(0));
  pSource->mPlaying = false;
  Track(track).UpdateActiveNoteColumns(pSource);
}

}  // namespace MixerTest

}  // namespace velmora
