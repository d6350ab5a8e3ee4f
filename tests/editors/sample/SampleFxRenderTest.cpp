/*
 * Renders a sample through its device chain with kSampleProcessFxChain and compares the result
 * with the input. Most chains contain a gainer at one half, so a correct render is the input times
 * 0.5. A test adds a sample with a chain, appends devices, starts an engine on one of three driver
 * setups, selects a range and processes. The tests also check what a render must give back: undo
 * steps, the state of line input and send devices, and the audio driver with its channel setup.
 * Engine, audio layer and song are torn down in a fixed order, because the engine and the audio
 * layer are global instances.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SampleEditorTestSupport.h"
#include "audio_io/AudioIO.h"
#include "audio_io/DummyAudioDriver.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/ModulationCharacterDevices.h"
#include "devices/modulation_character/PdcTestDelayDevice.h"
#include "devices/modulation_character/StereoExpanderDevice.h"
#include "devices/registry/VelmoraTrackDspsFactory.h"
#include "devices/registry/routing/LineInDevice.h"
#include "devices/registry/routing/RoutingDevices.h"
#include "devices/registry/routing/SendDevice.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineSong.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/SampleMixerDspDevice.h"

namespace velmora {

namespace {

constexpr float kHalf = 0.5f;  // -6.02 dB

// The channels differ in frequency and offset, so a swapped or mixed channel cannot pass for the
// right one. Counting from frame + 1 keeps the first frame off zero, and the peak stays near 8100,
// far from clipping.
float FxTestSignal(int channel, int frame) {
  return 8000.0f * std::sin(0.01f * float(frame + 1) * float(channel + 1)) +
         float(channel) * 100.0f;
}

// A driver that keeps a channel setup of its own and opens as told; no
// thread, so the Audio role's commands run in place.
class TSetupDriver : public TAudioIOArchitecture {
 public:
  TSetupDriver() {
    mInputDeviceNames.Append(TString(u"In"));
    mOutputDeviceNames.Append(TString(u"Out"));
    mInputDeviceIndex = 0;
  }
  int32_t ArchitectureType() const override { return kDirectSoundType; }
  TString Name() const override { return TString(u"Setup"); }
  int32_t NumInputPairs() const override { return 1; }
  int32_t NumOutputPairs() const override { return 1; }
  void EnumerateDevices() override {}
  int32_t OpenDevice(int32_t sampleRate) override {
    ++mOpenings;
    mSampleRate = sampleRate;
    // There may be no player yet. If there is one, it gets its rate, block size and output count
    // here, the same values StartEngine sets by hand when no driver is used.
    if (TAudioPlayer* pPlayer = CurrentPlayer()) {
      pPlayer->SetSampleRate(sampleRate);
      pPlayer->SetBlockSize(mBlockSize);
      pPlayer->SetNumOutputs(1);
    }
    mOpen = true;
    mRunning = true;
    // Every opening empties both channel setups. Entries survive a close and reopen only if the
    // caller saves them first and restores them afterwards.
    mInputs = TAudioSetupList();
    mOutputs = TAudioSetupList();
    return 0;
  }
  void CloseDevice() override {
    mRunning = false;
    mOpen = false;
  }
  TAudioSetupList SaveInputSetup() override { return mInputs; }
  void RestoreInputSetup(const TAudioSetupList& setup) override { mInputs = setup; }
  TAudioSetupList SaveOutputSetup() override { return mOutputs; }
  void RestoreOutputSetup(const TAudioSetupList& setup) override { mOutputs = setup; }

  static std::string Names(const TAudioSetupList& setup) {
    std::string names;
    for (int i = 0; i < setup.Count(); ++i) {
      names += VelmoraTest::Utf8(setup[i].mName) + ";";
    }
    return names;
  }

  TAudioSetupList mInputs;
  TAudioSetupList mOutputs;
  int mOpenings = 0;
};

// Points at the driver made last by AddSetupDriver and does not own it; the driver list holds it
// through a TPtr. It is valid only while that TAudioIO exists.
TSetupDriver* gSetupDriver = nullptr;

// The values an int observable took, in order, heard as they change.
class TValueLog : public TObserver {
 public:
  explicit TValueLog(TObservableBaseType<int>& value) : TObserver(kThreadRoleNone), mValue(value) {
    // Direct delivery runs Heard during the change itself, so a value that is set and soon set
    // back is still recorded.
    value.AddObserver(this, &TValueLog::Heard, kDeliverDirect);
  }
  // The observed value is used here once more, so it has to outlive the log.
  ~TValueLog() override { mValue.RemoveObserver(this, &TValueLog::Heard); }
  void Heard(TObservable* /*sender*/, TNotificationKind kind) {
    // Only the notification after a change counts; at that moment Value() already returns the new
    // value.
    if (kind == kNotifyAfterChange) {
      mValues.push_back(mValue.Value());
    }
  }
  TObservableBaseType<int>& mValue;
  std::vector<int> mValues;
};

void AddSetupDriver(TAudioDriverList& drivers) {
  gSetupDriver = new TSetupDriver();
  drivers.Append(TPtr<TAudioIOArchitecture>(gSetupDriver));
}

}  // namespace

class SampleFxRenderTest : public SampleEditorTest {
 protected:
  // kNone runs the engine without any TAudioIO, kDummy uses the dummy driver, and kSetup uses a
  // TSetupDriver whose openings and channel setups can be inspected.
  enum class TDriver { kNone, kDummy, kSetup };

  SampleFxRenderTest() {
    TFilterDeviceViewFactory::Create();
    RegisterTrackDeviceDocumentClasses();
    ProvideModulationCharacterDevices();
    ProvideRoutingDevices();
    TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
    InstallMixerDspDevices();
    TPlayerInstrument::Register();
    TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
  }
  ~SampleFxRenderTest() override {
    SetHardwareAudioDriverFactory(nullptr);
    SetAudioLayerMode(mLayerMode);
    // The engine goes before the audio layer it plays through. The pointer is null if no engine
    // was started or if the test already destroyed it.
    if (mpEngine) {
      TPlayerEngine::Destroy();
    }
    if (TAudioIO::Instance()) {
      TAudioIO::Instance()->Shutdown();
      TAudioIO::Destroy();
    }
    gSetupDriver = nullptr;
    {
      // Commands still queued for the Audio role are run now, while the song is alive.
      TScopedThreadRole role(kThreadRoleAudio);
      TThreadCommunicator::Instance()->ProcessCommands();
    }
    // The song's chains hold devices, so the song is released before the device classes and the
    // view factory are taken down.
    mpSong = nullptr;
    FinalizeTrackDeviceDocumentClasses();
    TFilterDeviceViewFactory::Destroy();
  }

  TInstrumentSampleGenerator& Generator() const { return Instrument().SampleGenerator(); }

  // A stereo sample of the test signal routed through a new chain.
  TSampleFilterDeviceChain& SampleWithChain(int frames = 3000, int channels = 2) {
    TSample& sample = AddSample(frames, channels, 16, 44100, FxTestSignal);
    // The count before the insertion is the index of the chain about to be added at the end.
    const int chain = Generator().DeviceChainCount();
    Generator().InsertDeviceChain(chain);
    sample.DeviceChainIndex() = chain;
    return *Generator().SampleDeviceChain(chain);
  }
  static TPtr<TGainerDevice> HalfGainer() {
    TPtr<TGainerDevice> pGainer(new TGainerDevice());
    // With smoothing the gain would glide to its value and the first frames would not be exactly
    // half.
    pGainer->mSmoothParameterChanges = false;
    pGainer->mpVolume->SetValue(kHalf);
    return pGainer;
  }

  // The engine of `song` (the test's own without one), on the driver.
  void StartEngine(TDriver driver, TVelmoraSong* song = nullptr) {
    if (driver != TDriver::kNone) {
      SetAudioLayerMode(driver == TDriver::kSetup ? 5 : 4);
      SetHardwareAudioDriverFactory(driver == TDriver::kSetup ? &AddSetupDriver : nullptr);
      TAudioIO::Create(false);
      TAudioIO& audio = *TAudioIO::Instance();
      if (driver == TDriver::kDummy) {
        audio.Driver(0)->StoreInputDeviceIndex(0);
        ASSERT_TRUE(audio.SetActiveDeviceType(TAudioIOArchitecture::kDummyType));
      } else {
        ASSERT_TRUE(audio.SetActiveDeviceType(TAudioIOArchitecture::kDirectSoundType));
        ASSERT_EQ(audio.CurrentDriver(), gSetupDriver);
      }
    }
    mpEngine = TPlayerEngine::Create(new TVelmoraEngineSong(song ? song : mpSong.Get()), false);
    if (driver == TDriver::kNone) {
      // No driver sets up the engine in this case, so the fixture takes the Audio role, sets the
      // format itself and runs the commands this queued.
      TScopedThreadRole role(kThreadRoleAudio);
      mpEngine->SetSampleRate(44100);
      mpEngine->SetBlockSize(256);
      mpEngine->SetNumOutputs(1);
      TThreadCommunicator::Instance()->ProcessCommands();
    }
  }
  TAudioIOArchitecture* Driver() const {
    return TAudioIO::Instance() ? TAudioIO::Instance()->CurrentDriver() : nullptr;
  }

  // Compares the frames from first up to but not including last. The input has to be copied before
  // processing, because Channel reads the current sample. The tolerance of 0.05 is far below one
  // 16-bit step, which is 1 in this range.
  void ExpectHalfOf(int channel, const std::vector<float>& input, int first, int last) {
    const std::vector<float> output = Channel(channel);
    for (int i = first; i < last; ++i) {
      ASSERT_NEAR(output[size_t(i)], input[size_t(i)] * kHalf, 0.05f) << channel << " " << i;
    }
  }

  TPlayerEngine* mpEngine = nullptr;
  // Initialised with the fixture, before StartEngine can change the mode, so the destructor can
  // put the old one back.
  const int32_t mLayerMode = AudioLayerMode();
};

TEST_F(SampleFxRenderTest, AHalfGainerNullsAgainstTheInputAlsoBehindALatency) {
  struct TCase {
    const char* mName;
    bool mDelay;
  };
  for (const TCase& c : {TCase{"gainer", false}, TCase{"gainer and 64-frame delay", true}}) {
    TSampleFilterDeviceChain& chain = SampleWithChain();
    chain.AppendDevice(HalfGainer().Get());
    if (c.mDelay) {
      TPtr<TPdcTestDelayDevice> pDelay(new TPdcTestDelayDevice());
      // The parameter is in milliseconds: 64 frames at 44100 Hz are about 1.45 ms.
      pDelay->mpDelayInMs->SetValue(64.0f * 1000.0f / 44100.0f);
      chain.AppendDevice(pDelay.Get());
    }
    // The engine is started once, after the first chain is complete. The second case adds its
    // sample and chain while that engine is running, so the engine has to pick up the change.
    if (!mpEngine) {
      StartEngine(TDriver::kDummy);
    }
    const std::vector<float> left = Channel(0);
    const std::vector<float> right = Channel(1);
    const std::vector<uint8_t> before = Bytes();
    mpSong->ClearUndoHistory();
    Selected().SetSelectionRange(TRange<int>{0, 3000});
    mpProcessor->Process(kSampleProcessFxChain);

    // The delay line fades its first frames in; after them every frame
    // lines up with its input.
    const int settled = c.mDelay ? 32 : 0;
    ExpectHalfOf(0, left, settled, 3000);
    ExpectHalfOf(1, right, settled, 3000);
    EXPECT_EQ(Selected().Buffer()->BitDepth(), 32) << c.mName;
    // The effect is now part of the audio, so the sample lets go of its chain; otherwise playback
    // would apply the gain a second time.
    EXPECT_EQ(Selected().DeviceChainIndex().Value(), -1) << c.mName;
    EXPECT_TRUE(Driver()->IsRunning()) << c.mName;

    const std::vector<uint8_t> rendered = Bytes();
    Undo();
    EXPECT_EQ(Bytes(), before) << c.mName;
    // The chain added in this round is the last one, so undo must bring back exactly that index
    // along with the old bytes.
    EXPECT_EQ(Selected().DeviceChainIndex().Value(), Generator().DeviceChainCount() - 1);
    Redo();
    EXPECT_EQ(Bytes(), rendered) << c.mName;
    EXPECT_EQ(Selected().DeviceChainIndex().Value(), -1) << c.mName;
  }
}

TEST_F(SampleFxRenderTest, OneSelectedChannelIsTheOnlyOneRendered) {
  TSampleFilterDeviceChain& chain = SampleWithChain();
  chain.AppendDevice(HalfGainer().Get());
  StartEngine(TDriver::kNone);
  const std::vector<float> left = Channel(0);
  const std::vector<float> right = Channel(1);
  Selected().SetSelectionRange(TRange<int>{500, 1500});
  Selected().SetSelectedChannel(TAudioTypes::kChannelRight);
  mpProcessor->Process(kSampleProcessFxChain);
  EXPECT_EQ(Channel(0), left);
  const std::vector<float> output = Channel(1);
  // 499 and 1500 are the frames just outside the selection {500, 1500}, whose end is exclusive; 0
  // and 2999 are the ends of the sample.
  for (int i : {0, 499, 1500, 2999}) {
    EXPECT_EQ(output[size_t(i)], right[size_t(i)]) << i;
  }
  ExpectHalfOf(1, right, 500, 1500);

  // Mono: the left output replaces the channel.
  SampleWithChain(1000, 1).AppendDevice(HalfGainer().Get());
  const std::vector<float> mono = Channel(0);
  Selected().SetSelectionRange(TRange<int>{0, 1000});
  mpProcessor->Process(kSampleProcessFxChain);
  ExpectHalfOf(0, mono, 0, 1000);
}

// A Stereo Expander at width 0 makes both outputs of one input (its mono
// mix mode): the output shows which signal that input was fed.
TEST_F(SampleFxRenderTest, OneRenderedChannelFeedsBothChainInputs) {
  struct TCase {
    const char* mName;
    int mChannels;
    TAudioTypes::TChannelMixMode mSelected;
    TAudioTypes::TChannelMixMode mExpanderInput;  // the input both outputs copy
    int mRendered;
  };
  // In each case the expander copies the input opposite to the output that is kept. The result
  // matches the rendered channel only if that channel was fed to both inputs. In the stereo case,
  // feeding the chain both channels as they are would put the left signal into the right channel.
  const TCase cases[] = {
      {"mono, left output of the right input", 1, TAudioTypes::kChannelLeftAndRight,
       TAudioTypes::kChannelRight, 0},
      {"stereo R, right output of the left input", 2, TAudioTypes::kChannelRight,
       TAudioTypes::kChannelLeft, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TSampleFilterDeviceChain& chain = SampleWithChain(2000, c.mChannels);
    TPtr<TStereoExpanderDevice> pExpander(new TStereoExpanderDevice());
    pExpander->mMonoMixMode.SetEnumValue(c.mExpanderInput);
    pExpander->mpStereoWidth->SetValue(0.0f);
    chain.AppendDevice(pExpander.Get());
    chain.AppendDevice(HalfGainer().Get());
    if (!mpEngine) {
      StartEngine(TDriver::kNone);
    }
    const std::vector<float> input = Channel(c.mRendered);
    Selected().SetSelectionRange(TRange<int>{0, 2000});
    Selected().SetSelectedChannel(c.mSelected);
    mpProcessor->Process(kSampleProcessFxChain);
    ExpectHalfOf(c.mRendered, input, 0, 2000);
  }
}

// Live input mixed into a render would be lost in the sample; the line
// input takes none for the render's length and its channel back after.
TEST_F(SampleFxRenderTest, ALineInputTakesNoChannelDuringTheRender) {
  TSampleFilterDeviceChain& chain = SampleWithChain();
  TPtr<TLineInDevice> pLineIn(new TLineInDevice());
  pLineIn->mInputChannel = 2;
  chain.AppendDevice(pLineIn.Get());
  chain.AppendDevice(HalfGainer().Get());
  StartEngine(TDriver::kNone);
  const std::vector<float> left = Channel(0);
  mpSong->ClearUndoHistory();
  // The log is declared after the device, so it is destroyed first and can still remove itself
  // from the observable.
  TPtr<TValueLog> pLog(new TValueLog(pLineIn->mInputChannel));
  Selected().SetSelectionRange(TRange<int>{0, 3000});
  mpProcessor->Process(kSampleProcessFxChain);
  // Exactly two changes: the channel is taken away once for the render and set back once.
  EXPECT_EQ(pLog->mValues, (std::vector<int>{-1, 2}));
  EXPECT_EQ(pLineIn->mInputChannel.Value(), 2);
  ExpectHalfOf(0, left, 0, 3000);
  // The round trip left no step of its own.
  Undo();
  // One undo empties the history, so the render was a single step.
  EXPECT_FALSE(mpSong->CanUndo());
  EXPECT_EQ(pLineIn->mInputChannel.Value(), 2);
}

TEST_F(SampleFxRenderTest, ASendThatMutesItsSourcePassesTheRenderAndMutesAgainAfter) {
  TSampleFilterDeviceChain& chain = SampleWithChain();
  chain.AppendDevice(HalfGainer().Get());
  TPtr<TSendDevice> pSend(new TSendDevice());
  // With the mute in force the chain would pass no source signal on and the render would come out
  // silent instead of at half level.
  pSend->MuteSourceObservable(0) = true;
  chain.AppendDevice(pSend.Get());
  // Edit mode is switched on beforehand so that the check after the render can tell whether it was
  // left that way.
  mpSong->GlobalSongData()->EditModeObservable() = true;
  StartEngine(TDriver::kNone);
  const std::vector<float> left = Channel(0);
  mpSong->ClearUndoHistory();
  Selected().SetSelectionRange(TRange<int>{0, 3000});
  mpProcessor->Process(kSampleProcessFxChain);
  ExpectHalfOf(0, left, 0, 3000);
  EXPECT_TRUE(pSend->MuteSourceObservable(0).Value());
  EXPECT_TRUE(mpSong->GlobalSongData()->EditModeObservable().Value());
  // The switch's round trip left no step of its own.
  Undo();
  EXPECT_FALSE(mpSong->CanUndo());
  EXPECT_TRUE(pSend->MuteSourceObservable(0).Value());
}

TEST_F(SampleFxRenderTest, TheDriverEndsAsItBeganAlsoAfterAFailure) {
  TSampleFilterDeviceChain& chain = SampleWithChain();
  chain.AppendDevice(HalfGainer().Get());
  // A failure after the driver closed: the engine plays another song, so
  // the sample's chain is not in it.
  TPtr<TVelmoraSong> pOther(new TVelmoraSong());
  pOther->SetNumberOfInstruments(1);
  struct TCase {
    bool mRunning;
    bool mFails;
  };
  for (const TCase& c :
       {TCase{true, false}, TCase{true, true}, TCase{false, true}, TCase{false, false}}) {
    SCOPED_TRACE(std::to_string(c.mRunning) + " " + std::to_string(c.mFails));
    // Every round needs an engine and driver of its own, since the end of the loop destroys both.
    // In the failing rounds the engine is given the other song while the sample stays in the
    // test's song.
    StartEngine(TDriver::kSetup, c.mFails ? pOther.Get() : nullptr);
    TSetupDriver& driver = *gSetupDriver;
    if (!c.mRunning) {
      driver.Close();
    }
    // The entries are added after the driver was opened, because opening clears the lists.
    driver.mInputs.Append(TAudioSetupEntry{TStringList(), TString(u"Mic")});
    driver.mOutputs.Append(TAudioSetupEntry{TStringList(), TString(u"Monitors")});
    const int openings = driver.mOpenings;
    // A successful round sets the index to -1, so the chain has to be assigned again before the
    // next render.
    Selected().DeviceChainIndex() = 0;
    Selected().SetSelectionRange(TRange<int>{0, 3000});
    const std::vector<uint8_t> before = Bytes();
    // Discards earlier messages, so the ones read after a failure belong to this render.
    TakeMessages();
    mpProcessor->Process(kSampleProcessFxChain);
    EXPECT_EQ(driver.IsRunning(), c.mRunning);
    // A running driver is closed for the render and opened once more afterwards; a closed one must
    // not be opened at all. As the reopening empties the setups, the names checked next prove they
    // were saved and restored.
    EXPECT_EQ(driver.mOpenings, openings + (c.mRunning ? 1 : 0));
    EXPECT_EQ(TSetupDriver::Names(driver.mInputs), "Mic;");
    EXPECT_EQ(TSetupDriver::Names(driver.mOutputs), "Monitors;");
    EXPECT_TRUE(TThreadManager::Instance()->IsCurrentThread(kThreadRoleGui));
    if (c.mFails) {
      EXPECT_EQ(Bytes(), before);
      EXPECT_EQ(Selected().DeviceChainIndex().Value(), 0);
      const std::vector<std::string> messages = TakeMessages();
      // "Done." ends the messages of a failed render too, so the error is the one just before it.
      EXPECT_EQ(messages.back(), "0: Done.");
      EXPECT_EQ(messages[messages.size() - 2].substr(0, 2), "2:") << messages[messages.size() - 2];
    } else {
      EXPECT_EQ(Selected().Buffer()->BitDepth(), 32);
      EXPECT_EQ(Selected().DeviceChainIndex().Value(), -1);
    }
    TPlayerEngine::Destroy();
    // Cleared so that the fixture's destructor does not destroy the engine a second time if this
    // was the last round.
    mpEngine = nullptr;
    TAudioIO::Instance()->Shutdown();
    TAudioIO::Destroy();
  }
}

}  // namespace velmora
