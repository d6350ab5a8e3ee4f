#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/support/DspDeviceRig.h"
#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/ConvolverDspDevice.h"
#include "foundation/threads/Lock.h"

namespace velmora {

namespace ConvolverTest {

// A sound file made by sox from interleaved samples in -1 .. 1, with sox's
// output options (bits, encoding) before the path; "" when sox failed.
std::string SoxImpulse(const std::string& path, const std::vector<float>& samples, int channels,
                       int rate, const std::vector<std::string>& options = {"-b", "16"});
// The same made into FLAC by flac from a 16-bit WAV.
std::string FlacImpulse(const std::string& path, const std::vector<float>& samples, int rate);
bool HaveTools();

// Puts the channels (already scaled) into the device's document and lets it
// take them as a loaded document would.
void SetDocumentImpulse(TConvolverDevice& device, const std::vector<float>& left,
                        const std::vector<float>& right, int rate);

std::vector<float> Samples(const TConvolverDevice::TImpulseBuffer& impulse, int channel);

// Random samples in -0.5 .. 0.5.
std::vector<float> RandomImpulse(int frames, unsigned seed);

// The devices' clock, in milliseconds, moved by the tests.
uint64_t& ConvolverNow();
uint64_t ConvolverTestClock();

// Keeps the thread it was posted to busy until released. It shares its
// events with the test, so neither goes while the other still uses it.
class TBlockingCommand : public TCommand {
 public:
  TBlockingCommand()
      : mpStarted(std::make_shared<TThreadEvent>()), mpRelease(std::make_shared<TThreadEvent>()) {}
  void Execute() override;

  std::shared_ptr<TThreadEvent> mpStarted;
  std::shared_ptr<TThreadEvent> mpRelease;
};

// Returns once the commands posted to the device's thread before have run.
void WaitForThread(TConvolverDspDevice& dsp);

// A wet-only convolver model and its audio side on the test clock, in the
// rig's chain.
class ConvolverDspTest : public DeviceRig::DspDeviceTest {
 protected:
  ConvolverDspTest() { ConvolverNow() = 1000; }

  TPtr<TConvolverDspDevice> Build(TConvolverDevice* model, DeviceRig::TChainHarness& chain) {
    TPtr<TConvolverDspDevice> pDsp(new TConvolverDspDevice(model, &ConvolverTestClock));
    chain.Add(pDsp.Get());
    return pDsp;
  }
  TConvolverDspDevice& Build() {
    mpDsp = Build(mpModel.Get(), mChain);
    return *mpDsp;
  }
  // Lets more than 200 ms pass, ticks, and waits for the preparation.
  static void Prepare(TConvolverDspDevice& dsp) {
    ConvolverNow() += 201;
    dsp.TickStarted();
    WaitForThread(dsp);
  }
  // The blocks' output for the input on both channels, 256 frames at a time.
  using TBlock = DeviceRig::TBlock;

  static TBlock Render(DeviceRig::TChainHarness& chain, const TBlock& input) {
    TBlock output = input;
    for (int32_t done = 0; done < input.Frames(); done += 256) {
      const int32_t frames = std::min(256, input.Frames() - done);
      TBlock block(frames);
      std::copy_n(input.mLeft.begin() + done, frames, block.mLeft.begin());
      std::copy_n(input.mRight.begin() + done, frames, block.mRight.begin());
      chain.Run(block);
      std::copy_n(block.mLeft.begin(), frames, output.mLeft.begin() + done);
      std::copy_n(block.mRight.begin(), frames, output.mRight.begin() + done);
    }
    return output;
  }
  // A wet-only convolver model.
  static TPtr<TConvolverDevice> WetModel(float gain) {
    TPtr<TConvolverDevice> pModel(new TConvolverDevice());
    pModel->mpDry->SetValue(0.0f);
    pModel->mpWet->SetValue(1.0f);
    pModel->mpGain->SetValue(gain);
    return pModel;
  }
  // What the colour filter and the one frame of pre-delay make of the
  // input: a wet-only convolver of the unit impulse with gain 1 at the
  // engine's rate.
  TBlock Coloured(const TBlock& input, float color) {
    TPtr<TConvolverDevice> pModel = WetModel(float(mEngine.SampleRate()) / 44100.0f);
    pModel->mpColor->SetValue(color);
    SetDocumentImpulse(*pModel, {1.0f}, {}, mEngine.SampleRate());
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TConvolverDspDevice> pDsp = Build(pModel.Get(), chain);
    Prepare(*pDsp);
    return Render(chain, input);
  }

  TPtr<TConvolverDevice> mpModel = WetModel(0.5f);
  TPtr<TConvolverDspDevice> mpDsp;
};

}  // namespace ConvolverTest

}  // namespace velmora
