// The time and dynamics editors over a song the instance's engine plays:
// "Set" reads the engine's line length and rate, the meters and lamps read
// the audio side's mirrors while its blocks run on a thread of their own
// (built for the ThreadSanitizer tree as well).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/registry/NativeDevices.h"
#include "devices/time_dynamics/BusCompressorDevice.h"
#include "devices/time_dynamics/BusCompressorDspDevice.h"
#include "devices/time_dynamics/CompressorDevice.h"
#include "devices/time_dynamics/CompressorDspDevice.h"
#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/ConvolverDspDevice.h"
#include "devices/time_dynamics/DelayDevice.h"
#include "devices/time_dynamics/Gate2Device.h"
#include "devices/time_dynamics/Gate2DspDevice.h"
#include "devices/time_dynamics/MaximizerDevice.h"
#include "devices/time_dynamics/MaximizerDspDevice.h"
#include "devices/time_dynamics/MultitapDevice.h"
#include "devices/time_dynamics/MultitapDspDevice.h"
#include "editors/SongEngineTestSupport.h"
#include "editors/device_editors/CompressorDeviceEditors.h"
#include "editors/device_editors/DelayDeviceEditors.h"
#include "editors/device_editors/ReverbDeviceEditors.h"
#include "editors/device_editors/SongDeviceEditorTestSupport.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/instrument/Sample.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

using DeviceEditorTest::SongDeviceEditorFixture;

class TimeDynamicsEngineTest : public SongDeviceEditorFixture {
 protected:
  TimeDynamicsEngineTest() {
    if (mOwnPlayerPrefs) TPlayerPrefs::Create(false);
  }
  ~TimeDynamicsEngineTest() override {
    mEngine.reset();
    if (mOwnDspFactory) TPlayerDspDeviceFactory::Destroy();
    if (mOwnPlayerPrefs) TPlayerPrefs::Destroy();
  }
  // The dynamics devices' audio sides, which the engine makes for the
  // chains.
  void ProvideDspDevices() {
    if (!TPlayerDspDeviceFactory::Instance()) {
      TPlayerDspDeviceFactory::Create();
      mOwnDspFactory = true;
    }
    TList<TPlayerDspDeviceFactory::TDeviceInfo> infos;
    infos.Append({DeviceTypeName<TCompressorDevice>(),
                  &NewDspDevice<TCompressorDevice, TCompressorDspDevice>});
    infos.Append({DeviceTypeName<TBusCompressorDevice>(),
                  &NewDspDevice<TBusCompressorDevice, TBusCompressorDspDevice>});
    infos.Append({DeviceTypeName<TGate2Device>(), &NewDspDevice<TGate2Device, TGate2DspDevice>});
    infos.Append({DeviceTypeName<TMaximizerDevice>(),
                  &NewDspDevice<TMaximizerDevice, TMaximizerDspDevice>});
    infos.Append({DeviceTypeName<TMultitapDevice>(),
                  &NewDspDevice<TMultitapDevice, TMultitapDspDevice>});
    infos.Append({DeviceTypeName<TConvolverDevice>(),
                  &NewDspDevice<TConvolverDevice, TConvolverDspDevice>});
    TPlayerDspDeviceFactory::Instance()->RegisterDeviceInfos(infos);
  }
  void StartEngine() {
    mEngine.emplace(mpSong.Get(), 44100, 256);
    mEngine->Render(1);
  }
  // A new tempo, lines per beat and rate, taken in by one block.
  void SetTiming(float bpm, int lpb, int32_t rate) {
    mpSong->GlobalSongData()->BeatsPerMin() = bpm;
    mpSong->GlobalSongData()->LinesPerBeat() = lpb;
    {
      TScopedThreadRole role(kThreadRoleAudio);
      mEngine->Get()->SetSampleRate(rate);
      mEngine->Get()->ApplySampleRate(rate);
    }
    mEngine->Render(1);
  }
  // A click on the button as one gesture; the step's name.
  std::string ClickStep(const TView& button) {
    Draw();
    return VelmoraTest::Gesture(*mpSong, [&] { ClickCentre(button); });
  }

  const bool mOwnPlayerPrefs = !TPlayerPrefs::Instance();
  bool mOwnDspFactory = false;
  std::optional<TScopedSongEngine> mEngine;
};

// round(lines) x frames per line / (rate x 0.001), held to 1 .. 2000 ms
// (Delay) and 1 .. 5000 ms (Multitap), each click one undo step.
TEST_F(TimeDynamicsEngineTest, SetWritesTheSyncTimeInMillisecondsAtTheEnginesTempo) {
  const TPtr<TDelayDevice> delay(new TDelayDevice());
  const TPtr<TMultitapDevice> multitap(new TMultitapDevice());
  TrackChain(0).AppendDevice(delay.Get());
  TrackChain(0).AppendDevice(multitap.Get());
  const TPtr<TDelayDeviceView> delayView = ShowIn<TDelayDeviceView>(delay.Get(), 10);
  const TPtr<TMultitapDeviceView> multitapView = ShowIn<TMultitapDeviceView>(multitap.Get(), 140);
  multitap->VisiblePanel() = true;
  StartEngine();
  struct TCase {
    float mBpm;
    int mLpb;
    int32_t mRate;
    float mLines;
    float mDelayMs;
    float mMultitapMs;
  };
  // 120 BPM at 4 lines a beat is 125 ms a line, 60 BPM 250 ms; the stored
  // sync times outside 0 .. 255 lines are held by their parameters first.
  const TCase cases[] = {
      {120.0f, 4, 44100, 3.0f, 375.0f, 375.0f},     {120.0f, 4, 44100, 2.5f, 375.0f, 375.0f},
      {120.0f, 4, 44100, 0.0f, 1.0f, 1.0f},         {120.0f, 4, 44100, 255.0f, 2000.0f, 5000.0f},
      {60.0f, 4, 48000, 7.0f, 1750.0f, 1750.0f},    {60.0f, 4, 48000, 10.0f, 2000.0f, 2500.0f},
      {135.0f, 3, 96000, 1.0f, 148.0f, 148.0f},     {120.0f, 4, 44100, 1000.0f, 2000.0f, 5000.0f},
      {120.0f, 4, 44100, -20.0f, 1.0f, 1.0f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mBpm) + " BPM " + std::to_string(c.mLpb) + " LPB " +
                 std::to_string(c.mRate) + " Hz, " + std::to_string(c.mLines) + " lines");
    SetTiming(c.mBpm, c.mLpb, c.mRate);
    EXPECT_EQ(mEngine->Get()->PublishedLineTiming().mSampleRate, c.mRate);
    struct TSide {
      TFilterDeviceParameter* mSyncTime;
      TFilterDeviceParameter* mDelay;
      const TView* mButton;
      float mExpected;
    };
    std::vector<TSide> sides = {
        {delay->mpLSyncTime.Get(), delay->mpLDelay.Get(), &delayView->SetButton(0), c.mDelayMs},
        {delay->mpRSyncTime.Get(), delay->mpRDelay.Get(), &delayView->SetButton(1), c.mDelayMs},
    };
    for (int tap = 0; tap < TMultitapDevice::kTaps; ++tap) {
      const TMultitapDevice::TTap& t = multitap->Tap(tap);
      sides.push_back({t.mpLSyncTime.Get(), t.mpDelayLeft.Get(), &multitapView->SetButton(tap, 0),
                       c.mMultitapMs});
      sides.push_back({t.mpRSyncTime.Get(), t.mpDelayRight.Get(),
                       &multitapView->SetButton(tap, 1), c.mMultitapMs});
    }
    for (size_t i = 0; i < sides.size(); ++i) {
      const TSide& side = sides[i];
      SCOPED_TRACE(i);
      // The multitap's buttons show with their tap.
      if (i >= 2) multitap->VisibleTap() = int(i - 2) / 2;
      side.mSyncTime->SetValue(c.mLines);
      // A delay that differs from the result, so the click shows.
      side.mDelay->SetValue(c.mDelayMs == 1000.0f ? 900.0f : 1000.0f);
      mpSong->ClearUndoHistory();
      const float before = side.mDelay->Value();
      ASSERT_TRUE(side.mButton->IsVisible());
      EXPECT_FALSE(ClickStep(*side.mButton).empty());
      EXPECT_EQ(side.mDelay->Value(), side.mExpected);
      mpSong->Undo();
      EXPECT_EQ(side.mDelay->Value(), before);
    }
  }
  multitap->VisibleTap() = 0;
}

// The meters and lamps of six editors in the first instrument's sample
// chain, refreshed and painted while the engine plays a loud note through
// them on a thread of its own: the mirrors cross without locks, the
// compressor's meters move, and once the blocks stop the views show what
// the devices hold.
TEST_F(TimeDynamicsEngineTest, MetersMoveWhileALoudNotePlays) {
  ProvideDspDevices();
  const TPtr<TCompressorDevice> compressor(new TCompressorDevice());
  const TPtr<TBusCompressorDevice> bus(new TBusCompressorDevice());
  const TPtr<TGate2Device> gate(new TGate2Device());
  const TPtr<TMaximizerDevice> maximizer(new TMaximizerDevice());
  const TPtr<TMultitapDevice> multitap(new TMultitapDevice());
  const TPtr<TConvolverDevice> convolver(new TConvolverDevice());
  for (TFilterDevice* device :
       std::initializer_list<TFilterDevice*>{compressor.Get(), bus.Get(), gate.Get(),
                                             maximizer.Get(), multitap.Get(), convolver.Get()})
    SampleChain(0).AppendDevice(device);
  // A loud 441 Hz square on the chain, looped: the blocks run free, so the
  // note must outlast any number of them.
  TInstrumentSampleGenerator& samples = InstrumentAt(0).SampleGenerator();
  TSample& sample = *samples.InsertSample(0, false, false, 0);
  ASSERT_TRUE(sample.CreateSampleData(4 * 44100, 1, 16, 44100));
  for (int i = 0; i < 4 * 44100; ++i)
    sample.Buffer()->ChannelData(0)[i] = (i / 50) % 2 ? 30000.0f : -30000.0f;
  sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
  sample.SetLoopStart(0);
  sample.SetLoopEnd(4 * 44100);
  sample.DeviceChainIndex().SetValue(0);
  mpSong->ClearUndoHistory();
  mpWindow->Impl()->SetClientSize(TSurfaceSize{1400, 420});
  mpFrame->SetSize(1400, 420);
  const TPtr<TCompressorDeviceView> compressorView =
      ShowIn<TCompressorDeviceView>(compressor.Get(), 0);
  const TPtr<TBusCompressorDeviceView> busView = ShowIn<TBusCompressorDeviceView>(bus.Get(), 130);
  const TPtr<TGate2DeviceView> gateView = ShowIn<TGate2DeviceView>(gate.Get(), 260);
  const TPtr<TMaximizerDeviceView> maximizerView =
      ShowIn<TMaximizerDeviceView>(maximizer.Get(), 0);
  const TPtr<TMultitapDeviceView> multitapView = ShowIn<TMultitapDeviceView>(multitap.Get(), 130);
  const TPtr<TConvolverDeviceView> convolverView =
      ShowIn<TConvolverDeviceView>(convolver.Get(), 260);
  for (TView* view : {static_cast<TView*>(maximizerView.Get()),
                      static_cast<TView*>(multitapView.Get()),
                      static_cast<TView*>(convolverView.Get())})
    view->SetPosition(560, view->Position().mY);
  // Six devices outrun real time under the sanitizers: the engine's CPU
  // guard would stop the note.
  TPlayerPrefs::Instance()->mAutoPanicIsOn = false;
  StartEngine();
  // Values only the audio side writes over.
  for (TDynamicsMeterModel* model :
       std::initializer_list<TDynamicsMeterModel*>{compressor.Get(), bus.Get(), maximizer.Get()})
    model->SetGainMeterValue(-1.0f);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    mEngine->Get()->PlayerSong().TriggerNote(0, 0, 48, 0, 0, 1.0f, false, true);
  }
  float loudest = 0.0f;
  float leastGain = 32768.0f;
  float loudestTap = 0.0f;
  {
    TScopedAudioThread audio(*mEngine, CurrentInstanceIndex());
    for (int turn = 0; turn < 60; ++turn) {
      audio.WaitForBlocks(2);
      // The GUI moves what the audio side reads too.
      bus->mpThreshold->SetValue(-float(turn % 60));
      gate->mpThreshold->SetValue(-float(turn % 60));
      mpFrame->RefreshRecursive();
      Draw();
      loudest = std::max(loudest, compressorView->Meters().mpInput->ReadReport().mLeft);
      const float gain = compressorView->Meters().mpGain->ReadReport().mLeft;
      if (gain >= 0.0f) leastGain = std::min(leastGain, gain);
      loudestTap = std::max(loudestTap, multitapView->TapMeter(0).ReadReport().mLeft);
    }
    audio.Stop();
  }
  Screenshot("time-dynamics-engine");
  // Far above the default threshold (-20 dB): reduced.
  EXPECT_GT(loudest, 3276.7f);
  EXPECT_LT(leastGain, 32768.0f * 0.9f);
  EXPECT_GT(loudestTap, 0.0f);
  for (const TDynamicsMeterViews* meters :
       {&compressorView->Meters(), &busView->Meters(), &maximizerView->Meters()}) {
    EXPECT_GE(meters->mpGain->ReadReport().mLeft, 0.0f);
    EXPECT_GT(meters->mpOutput->ReadReport().mLeft, 0.0f);
  }
  EXPECT_GT(gateView->InputMeter().ReadReport().mLeft, 0.0f);
  // Quiet now: what the views read is what the devices hold.
  compressor->SetGainMeterValue(16384.0f);
  gate->SetGatedLevels(1000.0f, 2000.0f);
  multitap->SetTapMeterLevel(3, 4000.0f);
  maximizer->SetTransientReleaseActive(true);
  mpFrame->RefreshRecursive();
  EXPECT_EQ(compressorView->Meters().mpGain->ReadReport().mLeft, 16384.0f);
  EXPECT_EQ(gateView->EnvelopeMeter().ReadReport().mRight, 2000.0f);
  EXPECT_EQ(multitapView->TapMeter(3).ReadReport().mLeft, 4000.0f);
  EXPECT_EQ(maximizerView->Led().Color(), TColor(180, 80, 40));
  EXPECT_EQ(busView->Meters().mpInput->ReadReport().mMarker,
            DbThresholdMark(bus->mpThreshold->Value()));
}

}  // namespace

}  // namespace velmora
