/*
 * Applies a sample chain's mixer gains to audio in place and keeps four ramps in step with the
 * model's parameters. The constructor loads the current values directly and then observes each
 * parameter, so later changes arrive through the observer and ramp. The two processing methods
 * read separate pairs of ramps, which lets a chain run them at different points. The last part
 * registers creators that pair mixer models with their processors by class name.
 */
#include "player/instrument/SampleMixerDspDevice.h"

#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/devices/TrackMixerDevice.h"
#include "player/engine/devices/TrackMixerDspDevice.h"

namespace velmora {

TPlayerSampleMixerDspDevice::TPlayerSampleMixerDspDevice(TSampleMixerDevice* device)
    : TDspDevice(device, 0), mpMixer(device) {
  SetUpMixerRamps(*this, mVolume, mPanning, mPostVolume, mPostPanning);
  // Without a model nothing is observed, so ApplyParameter, which uses mpMixer unchecked, is not
  // reached.
  if (!mpMixer) {
    return;
  }
  for (TFilterDeviceParameter* pParameter :
       {mpMixer->mpVolume.Get(), mpMixer->mpPanning.Get(), mpMixer->mpPostVolume.Get(),
        mpMixer->mpPostPanning.Get()}) {
    // The starting value is set without a ramp, before the observer is attached.
    ApplyParameter(pParameter, false);
    pParameter->AudioValueObservable().AddObserver(
        this, &TPlayerSampleMixerDspDevice::OnParameterChanged);
  }
}

void TPlayerSampleMixerDspDevice::ApplyParameter(TFilterDeviceParameter* parameter, bool ramp) {
  const TMixerGainTargets targets = {
      mpMixer->mpVolume.Get(),     &mVolume,     mpMixer->mpPanning.Get(),     &mPanning,
      mpMixer->mpPostVolume.Get(), &mPostVolume, mpMixer->mpPostPanning.Get(), &mPostPanning};
  ApplyMixerGainParameter(targets, parameter, ramp);
}

void TPlayerSampleMixerDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // The sender is the parameter's audio value, not the parameter itself; the cast leads back to
  // its owner, and other senders are ignored.
  if (auto* pValue =
          dynamic_cast<TFilterDeviceParameter::TParameterAudioFloatObservable*>(sender)) {
    ApplyParameter(pValue->Parameter(), true);
  }
}

// Uses only the first pair of ramps; the post pair is left to ProcessVolumePanning.
void TPlayerSampleMixerDspDevice::Process(float* left, float* right, int32_t frames) {
  ApplyMixerGains(mVolume, mPanning, 1.0f, left, right, frames);
}

void TPlayerSampleMixerDspDevice::ProcessVolumePanning(float* left, float* right, int32_t frames) {
  ApplyMixerGains(mPostVolume, mPostPanning, 1.0f, left, right, frames);
}

// ---- the mixers' processors

namespace {

// Builds a creator for one model and processor pair; a device of another class yields a null
// pointer.
template <typename TDsp, typename TModel>
TPlayerDspDeviceFactory::TCreator MixerCreator() {
  return [](TFilterDevice* device, TPlayerDspDeviceFactory::TDeviceType) -> TPtr<TDspDevice> {
    auto* pModel = dynamic_cast<TModel*>(device);
    return pModel ? TPtr<TDspDevice>(new TDsp(pModel)) : TPtr<TDspDevice>();
  };
}

}  // namespace

void InstallMixerDspDevices() {
  TVelmoraSongMixerDeviceFactory::SetProcessorCreator(
      TString(u"TTrackMixerDevice"), MixerCreator<TPlayerTrackMixerDspDevice, TTrackMixerDevice>());
  TVelmoraSongMixerDeviceFactory::SetProcessorCreator(
      TString(u"TGroupTrackMixerDevice"),
      MixerCreator<TPlayerGroupTrackMixerDspDevice, TGroupTrackMixerDevice>());
  TVelmoraSongMixerDeviceFactory::SetProcessorCreator(
      TString(u"TMasterTrackMixerDevice"),
      MixerCreator<TPlayerMasterTrackMixerDspDevice, TMasterTrackMixerDevice>());
  TVelmoraSongMixerDeviceFactory::SetProcessorCreator(
      TString(u"TSendTrackMixerDevice"),
      MixerCreator<TPlayerSendTrackMixerDspDevice, TSendTrackMixerDevice>());
  TVelmoraSongMixerDeviceFactory::SetProcessorCreator(
      TString(u"TSampleMixerDevice"),
      MixerCreator<TPlayerSampleMixerDspDevice, TSampleMixerDevice>());
}

}  // namespace velmora
