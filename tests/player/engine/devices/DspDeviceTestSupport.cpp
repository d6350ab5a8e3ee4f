/*
 * Supplies the doubles that the device and chain tests share: a probe model with its audio-side
 * device, a fake song, and helpers for blocks, indices and queued commands. The probe device turns
 * each notification into a line of text in mEvents, so a test compares strings instead of
 * inspecting audio. Model changes reach a chain only once DrainAudioRole has run, so tests call it
 * between changing a model and checking the chain.
 */
#include "player/engine/devices/DspDeviceTestSupport.h"

#include <random>

#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/PlayerDspDeviceFactory.h"

namespace velmora {

namespace DspTest {

TProbeModel::TProbeModel()
    : TEffectDevice(TString(u"Probe"), TString(), TString()),
      mpLevel(new TFilterDeviceParameter(TString(u"Level"), TRange<float>{0.0f, 1.0f}, 0.25f,
                                         TFilterDeviceParameter::kContinuousParameter, 0,
                                         TFilterDeviceParameter::kDeviceOnly)),
      mpSteps(new TFilterDeviceParameter(TString(u"Steps"), TRange<float>{0.0f, 10.0f}, 0.0f,
                                         TFilterDeviceParameter::kStepped, 0,
                                         TFilterDeviceParameter::kDeviceOnly)) {
  AddParameter(mpLevel.Get());
  AddParameter(mpSteps.Get());
}

TProbeDspDevice::TProbeDspDevice(TFilterDevice* model, int32_t gateMode)
    : TDspDevice(model, gateMode), mBuiltIn(TThreadManager::Instance()->CurrentRole()) {
  // Snap bit 2 keeps the ramp out of the snap at playback start, which takes bit 1; a test wanting
  // that registers the ramp again.
  RegisterRamp(&mRamp, 2);
}

// Unless mProduce is set, the buffers stay as they came, so the input passes through unchanged.
void TProbeDspDevice::Process(float* left, float* right, int32_t frames) {
  const auto* pModel = dynamic_cast<const TProbeModel*>(Device());
  std::string event = "process " + std::to_string(frames);
  if (pModel) {
    // Four characters keep two decimals: 0.25 prints as "0.250000" and is cut to "0.25".
    event += " level=" + std::to_string(pModel->mpLevel->Value()).substr(0, 4);
  }
  mEvents.push_back(event);
  if (mpOrder) {
    mpOrder->push_back(mName);
  }
  if (mProduce) {
    // Overwrites the input rather than adding to it.
    std::fill(left, left + frames, 1000.0f);
    std::fill(right, right + frames, 1000.0f);
    MarkProducedSignal();
  }
}

void TProbeDspDevice::ProcessBypassed(float* left, float* right, int32_t frames) {
  mEvents.push_back("bypassed " + std::to_string(frames));
}

void TProbeDspDevice::Waking() {
  // The cast truncates, so a ramp at 0.9 is logged as 0.
  mEvents.push_back("waking ramp=" + std::to_string(int(mRamp.mCurrent)));
}

void TProbeDspDevice::PlaybackStarted(double position) {
  mEvents.push_back("playback started " + std::to_string(int(position)));
}

void TProbeDspDevice::PositionChanged(double position) {
  mEvents.push_back("position " + std::to_string(int(position)));
}

void TProbeDspDevice::TempoChanged(double bpm) {
  mEvents.push_back("tempo " + std::to_string(int(bpm)));
}

void TProbeDspDevice::TimingChanged(int32_t linesPerBeat, int32_t ticksPerLine) {
  mEvents.push_back("timing " + std::to_string(linesPerBeat) + " " + std::to_string(ticksPerLine));
}

std::vector<std::string> TProbeDspDevice::Only(const std::string& prefix) const {
  std::vector<std::string> events;
  for (const std::string& event : mEvents) {
    // Matches the start of the text only: "process 64" also finds "process 64 level=0.25", and an
    // empty prefix returns every event.
    if (event.compare(0, prefix.size(), prefix) == 0) {
      events.push_back(event);
    }
  }
  return events;
}

TString ProbeClassName() {
  TProbeModel model;
  return TFilterDevice::ClassNameOf(&model);
}

// Must run before a chain is built from a probe model, or the chain gets a placeholder in its
// place.
void RegisterProbeDevice() {
  TList<TPlayerDspDeviceFactory::TDeviceInfo> infos;
  infos.Append({ProbeClassName(), [](TFilterDevice* device, TPlayerDspDeviceFactory::TDeviceType) {
                  return TPtr<TDspDevice>(new TProbeDspDevice(device, 2));
                }});
  TPlayerDspDeviceFactory::Instance()->RegisterDeviceInfos(infos);
}

TPlayerDspDeviceChain* TFakeDspSong::TrackChain(int32_t track) const {
  return track >= 0 && track < TrackCount() ? mChains[size_t(track)] : nullptr;
}

void TFakeDspSong::MixIntoOutputPair(int32_t pair, const float* left, const float* right,
                                  int32_t frames, float gain) {
  // The pair must exist and hold at least 2 * frames samples, since nothing is checked here.
  std::vector<float>& samples = mPairs[size_t(pair)];
  for (int32_t i = 0; i < frames; ++i) {
    samples[size_t(i)] += left[i] * gain;
    // The right side starts at this call's frame count: with 64 frames, left fills 0 to 63 and
    // right 64 to 127. Calls that are to add up need the same count.
    samples[size_t(frames + i)] += right[i] * gain;
  }
}

TBlock RandomBlock(int32_t frames, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> sample(-30000.0f, 30000.0f);
  TBlock block(frames);
  for (int32_t i = 0; i < frames; ++i) {
    // Left and right draw in turn from one generator, so reordering the draws changes the block a
    // seed gives.
    block.mLeft[size_t(i)] = sample(random);
    block.mRight[size_t(i)] = sample(random);
  }
  return block;
}

int32_t IndexIn(const TFilterDevice& device, const TFilterDeviceParameter* parameter) {
  for (int32_t i = 0; i < device.ParameterCount(); ++i) {
    if (device.Parameter(i) == parameter) {
      return i;
    }
  }
  return -1;
}

void DrainAudioRole() {
  // Commands run on the calling thread, which takes the Audio role first.
  TScopedThreadRole role(kThreadRoleAudio);
  TThreadCommunicator::Instance()->ProcessCommands();
}

}  // namespace DspTest

}  // namespace velmora
