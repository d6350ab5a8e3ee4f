/*
 * Tests the ALSA driver over a fake PCM layer that counts streams and injects errors, and then
 * through ALSA itself into a WAV file that is analysed afterwards. The fakes share one state
 * object: a test sets limits and errors in it, the driver's thread writes through a fake stream,
 * and the test reads the counters back. A scope class builds the audio layer with the driver over
 * a given PCM system and takes it down again, so the PCM system must outlive the scope. Waiting
 * goes by rendered chunks, with a time limit, instead of fixed sleeps.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio_io/AudioTestSupport.h"
#include "audio_io/DirectSound.h"
#include "audio_io/SampleConversion.h"
#include "audio_io/midi/MidiTestSupport.h"
#include "foundation/application/ApplicationState.h"
#include "platform/SystemEvents.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using namespace AudioTest;

constexpr int kPcmWaitMs = 10000;

// ---- a PCM layer without a sound card

struct TFakePcmState {
  std::vector<std::string> mOutputs{"hw:CARD=One,DEV=0"};
  std::vector<std::string> mInputs;
  bool mTellsRates = true;
  int32_t mSmallest = 8000;
  int32_t mLargest = 48000;
  // Zero means success. The tests store negative errno values in these fields, and the matching
  // call hands them back to the driver.
  int mOpenError = 0;
  int mCaptureOpenError = 0;
  int mConfigureError = 0;
  int mStartError = 0;
  std::atomic<int> mLiveStreams{0};
  std::atomic<int> mXrunsToInject{0};
  std::atomic<int> mRecovers{0};
  std::atomic<int64_t> mFramesWritten{0};
  std::atomic<int64_t> mChunkFrames{0};
  std::string mOpenedOutput;
  int32_t mConfiguredRate = 0;
};

class TFakePcmStream : public TAlsaPcmStream {
 public:
  // Keeps a reference, so the state must outlive the stream. The count rises here and falls in the
  // destructor, which makes a stream left open visible as a nonzero count.
  TFakePcmStream(TFakePcmState& state, bool capture) : mState(state), mCapture(capture) { ++mState.mLiveStreams; }
  ~TFakePcmStream() override { --mState.mLiveStreams; }

  bool RateRange(int32_t& smallest, int32_t& largest) override {
    smallest = mState.mSmallest;
    largest = mState.mLargest;
    return mState.mTellsRates;
  }
  // Rate and buffer size are in-out arguments that stay untouched, so the device seems to grant
  // exactly what was asked. The rate is recorded for playback alone.
  int Configure(int32_t& rate, int32_t& bufferFrames, int32_t periodFrames) override {
    if (!mCapture) {
      mState.mConfiguredRate = rate;
    }
    return mState.mConfigureError;
  }
  int Prepare() override { return 0; }
  int Start() override { return mState.mStartError; }
  int Drop() override { return 0; }
  // Everything written is heard at once.
  int64_t Queued() override { return 0; }
  int64_t Available() override { return 1 << 20; }
  int64_t Write(const int16_t* frames, int64_t count) override {
    int xruns = mState.mXrunsToInject.load();
    // Takes one injected xrun off the count and fails this write with it. With one injected, the
    // next write fails and the one after it succeeds. If the test changes the count between the
    // load and the exchange, the exchange fails and the write goes through. A failed write adds
    // nothing to the frame counters.
    if (xruns > 0 && mState.mXrunsToInject.compare_exchange_strong(xruns, xruns - 1)) {
      return -EPIPE;
    }
    mState.mFramesWritten += count;
    mState.mChunkFrames = count;
    return count;
  }
  int64_t Read(int16_t* frames, int64_t count) override {
    std::memset(frames, 0, sizeof(int16_t) * size_t(2 * count));
    return count;
  }
  int Recover(int error) override {
    ++mState.mRecovers;
    return 0;
  }

 private:
  TFakePcmState& mState;
  bool mCapture;
};

class TFakePcmSystem : public TAlsaPcmSystem {
 public:
  TAlsaPcmDeviceList Devices(bool capture) override {
    TAlsaPcmDeviceList devices;
    for (const std::string& name : capture ? mState.mInputs : mState.mOutputs) {
      devices.Append({TString(name.c_str()), TString(u"Card One")});
    }
    return devices;
  }
  std::unique_ptr<TAlsaPcmStream> Open(const TString& name, bool capture, int& error) override {
    // The error is set on both paths, to zero on success. A failed open returns null before a
    // stream is built, so the live count does not move.
    error = capture ? mState.mCaptureOpenError : mState.mOpenError;
    if (error != 0) {
      return nullptr;
    }
    if (!capture) {
      mState.mOpenedOutput = Utf8(name);
    }
    return std::make_unique<TFakePcmStream>(mState, capture);
  }
  TFakePcmState mState;
};

// Global because MakePcmDriver is handed over as a plain function that receives just the driver
// list. It has to be set before the audio layer is built, since the driver takes the pointer then.
TAlsaPcmSystem* gPcm = nullptr;

// The driver dithers from the shared random generator; other tests of the
// program expect its state untouched.
class TRandomStateKeeper {
 public:
  ~TRandomStateKeeper() { SharedRandomState() = mState; }

 private:
  uint32_t mState = SharedRandomState().load();
};

void MakePcmDriver(TAudioDriverList& drivers) { drivers.Append(TPtr<TAudioIOArchitecture>(new TDirectSound(gPcm))); }

// The audio layer in hardware mode with the PCM driver over `pcm`.
class TPcmDriverScope {
 public:
  explicit TPcmDriverScope(TAlsaPcmSystem& pcm) : mPlayer(new TRecordingPlayer()) {
    gPcm = &pcm;
    mpScope = std::make_unique<TAudioIOScope>(1, &MakePcmDriver);
    mpScope->Audio().SetAudioPlayer(mPlayer.Get());
  }
  ~TPcmDriverScope() {
    Driver().Close();
    mpScope.reset();
    gPcm = nullptr;
  }
  TDirectSound& Driver() { return *static_cast<TDirectSound*>(mpScope->Audio().Driver(0)); }
  TRecordingPlayer& Player() { return *mPlayer; }
  // Waits until the thread rendered `count` more chunks.
  bool WaitForChunks(int64_t count) {
    // The target counts from the present value, so earlier chunks do not satisfy the wait. The
    // event merely wakes the loop; the counter decides, and the limit on the rounds ends the wait
    // if the thread has stopped.
    const int64_t target = Driver().RenderedChunks() + count;
    for (int i = 0; i < kPcmWaitMs && Driver().RenderedChunks() < target; ++i) {
      mPlayer->mBlockDone.Wait(1);
    }
    return Driver().RenderedChunks() >= target;
  }

 private:
  // Declared first and so destroyed last: the random state is put back after the audio layer and
  // the driver are gone.
  TRandomStateKeeper mRandomState;
  TPtr<TRecordingPlayer> mPlayer;
  std::unique_ptr<TAudioIOScope> mpScope;
};

TEST(DirectSoundTest, RateBlockAndWriteAheadArithmetic) {
  struct TRateCase {
    int32_t mRequested, mSmallest, mLargest, mExpected;
  };
  for (const TRateCase& c : std::vector<TRateCase>{{96000, 8000, 48000, 48000},
                                                   {96000, 8000, 22050, 22050},
                                                   {96000, 0, 0, 96000},
                                                   {44100, 8000, 48000, 44100},
                                                   // No fallback rate lies inside: tried unchanged.
                                                   {96000, 50000, 60000, 96000}}) {
    EXPECT_EQ(TDirectSound::ChooseSampleRate(c.mRequested, c.mSmallest, c.mLargest), c.mExpected)
        << c.mRequested << " in " << c.mSmallest << ".." << c.mLargest;
  }
  // 35 ms at 44100 Hz are 1543.5 frames, and the nearest multiple of 256 is 1536. 5 ms are just
  // 220.5 frames, but the block is 512. 500 ms at 48000 Hz are 24000 frames, which round to 94 *
  // 256 = 24064.
  EXPECT_EQ(TDirectSound::BlockSizeFor(44100, 35.0f), 1536);
  EXPECT_EQ(TDirectSound::BlockSizeFor(44100, 5.0f), 512);
  EXPECT_EQ(TDirectSound::BlockSizeFor(48000, 500.0f), 24064);
  EXPECT_EQ(TDirectSound::WriteAheadFor(44100, 35.0f), 4 * 3396);
  // The bytes still queued are the first position minus the second, wrapped at 88200. Here that is
  // 800, and 13584 - 800 = 12784 may be written. Next, 100 - 200 wraps to 88100, more than the
  // write-ahead, so nothing may be written. Last, 100 - 80000 wraps to 8300, which leaves 5284.
  EXPECT_EQ(TDirectSound::WritableBytes(1000, 200, 88200, 13584), 12784);
  EXPECT_EQ(TDirectSound::WritableBytes(100, 200, 88200, 13584), 0);
  EXPECT_EQ(TDirectSound::WritableBytes(100, 80000, 88200, 13584), 5284);
}

TEST(DirectSoundTest, DevicesAndBufferLengths) {
  TFakePcmSystem pcm;
  pcm.mState.mOutputs = {"hw:CARD=One,DEV=0", "plughw:CARD=One,DEV=0"};
  pcm.mState.mInputs = {"hw:CARD=One,DEV=0"};
  TDirectSound driver(&pcm);
  driver.EnumerateDevices();
  ASSERT_EQ(driver.NumOutputDevices(), 3);
  EXPECT_EQ(Utf8(driver.OutputDeviceName(0)), "default");
  EXPECT_EQ(Utf8(driver.OutputDeviceName(1)), "Card One (hw:CARD=One,DEV=0)");
  EXPECT_EQ(Utf8(driver.OutputPcmName(2)), "plughw:CARD=One,DEV=0");
  ASSERT_EQ(driver.NumInputDevices(), 2);
  EXPECT_EQ(Utf8(driver.InputPcmName(0)), "default");

  // Enumerating again replaces the lists. Without outputs a placeholder entry remains, whose PCM
  // name is still "default"; the input list stays empty.
  pcm.mState.mOutputs.clear();
  pcm.mState.mInputs.clear();
  driver.EnumerateDevices();
  ASSERT_EQ(driver.NumOutputDevices(), 1);
  EXPECT_EQ(Utf8(driver.OutputDeviceName(0)), "No ALSA device found");
  EXPECT_EQ(Utf8(driver.OutputPcmName(0)), "default");
  EXPECT_EQ(driver.NumInputDevices(), 0);
  EXPECT_EQ(Utf8(driver.Name()), "ALSA");

  for (const auto& [asked, kept] :
       std::vector<std::pair<float, float>>{{2.0f, 5.0f}, {35.0f, 35.0f}, {900.0f, 500.0f}}) {
    driver.SetBufferLength(asked);
    EXPECT_EQ(driver.BufferLength(), kept) << asked;
  }
  // The loop ended with 900 limited to 500, and the latency is 42 ms more than that. Another last
  // row in the table would change this number.
  EXPECT_EQ(driver.OutputLatencyMs(), 542.0f);
}

TEST(DirectSoundTest, OpensAtARateTheDeviceTakesAndRendersQuarterBlocks) {
  TFakePcmSystem pcm;
  TPcmDriverScope scope(pcm);
  TDirectSound& driver = scope.Driver();
  driver.StoreBufferLength(35.0f);
  ASSERT_EQ(driver.Reopen(96000), 0);
  EXPECT_TRUE(driver.IsRunning());
  EXPECT_EQ(driver.SampleRate(), 48000);
  EXPECT_EQ(pcm.mState.mConfiguredRate, 48000);
  EXPECT_EQ(pcm.mState.mOpenedOutput, "default");
  EXPECT_FALSE(driver.CanUseSampleRate(96000));
  EXPECT_TRUE(driver.CanUseSampleRate(44100));
  EXPECT_EQ(scope.Player().SampleRate(), 48000);

  ASSERT_TRUE(scope.WaitForChunks(3));
  // 48000 Hz and 35 ms: 1680 frames round to a block of 1792, so chunks
  // of 448 frames.
  EXPECT_EQ(driver.BlockSize(), 1792);
  EXPECT_EQ(pcm.mState.mChunkFrames.load(), 448);
  EXPECT_EQ(scope.Player().mLastFrames.load(), 448);

  driver.Close();
  EXPECT_FALSE(driver.IsOpen());
  EXPECT_EQ(pcm.mState.mLiveStreams.load(), 0);

  // Without bounds the rate is tried as asked.
  pcm.mState.mTellsRates = false;
  ASSERT_EQ(driver.Reopen(96000), 0);
  EXPECT_EQ(driver.SampleRate(), 96000);
  EXPECT_TRUE(driver.CanUseSampleRate(192000));
}

TEST(DirectSoundTest, EachFailingStepShowsItsBoxAndClosesWhatItMade) {
  struct TCase {
    const char* mStep;
    int TFakePcmState::*mError;
    bool mWithInput;
    int32_t mResult;
    const char* mBox;
  };
  const std::vector<TCase> cases = {
      {"open", &TFakePcmState::mOpenError, false, 3, "Failed to initialize the audio device 'default'."},
      {"capture", &TFakePcmState::mCaptureOpenError, true, 2, "Failed to initialize the audio device 'default'."},
      {"configure", &TFakePcmState::mConfigureError, false, 3,
       "Failed to initialize audio buffers for device 'default'."},
      {"start", &TFakePcmState::mStartError, false, 1, "Failed to start the audio device 'default'."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mStep);
    TFakePcmSystem pcm;
    pcm.mState.mInputs = {"hw:CARD=One,DEV=0"};
    pcm.mState.*c.mError = -ENODEV;
    TPcmDriverScope scope(pcm);
    TMessageRecorder messages;
    // Input 0 is the "default" entry and -1 means no input, so a capture stream is asked for just
    // in the row that makes it fail.
    scope.Driver().StoreInputDeviceIndex(c.mWithInput ? 0 : -1);
    EXPECT_EQ(scope.Driver().Reopen(44100), c.mResult);
    EXPECT_FALSE(scope.Driver().IsOpen());
    EXPECT_FALSE(scope.Driver().IsRunning());
    // In the configure and start rows a stream was already open when the step failed, so a zero
    // here shows that the failure path released it.
    EXPECT_EQ(pcm.mState.mLiveStreams.load(), 0);
    ASSERT_EQ(messages.mBoxes.size(), 1u);
    EXPECT_EQ(messages.mBoxes[0].mKind, kErrorMessage);
    // A backward search from position 0 can match at the very start alone, which makes this a
    // prefix test; more text may follow.
    EXPECT_EQ(messages.mBoxes[0].mText.rfind(c.mBox, 0), 0u) << messages.mBoxes[0].mText;
    EXPECT_NE(messages.mBoxes[0].mText.find("Audio is disabled. Please try to choose a different device or "
                                            "samplerate."),
              std::string::npos);
  }
}

TEST(DirectSoundTest, AnXrunIsRecoveredWithoutStoppingTheThread) {
  TFakePcmSystem pcm;
  pcm.mState.mInputs = {"hw:CARD=One,DEV=0"};
  TPcmDriverScope scope(pcm);
  TDirectSound& driver = scope.Driver();
  driver.StoreInputDeviceIndex(1);
  ASSERT_EQ(driver.Reopen(44100), 0);
  ASSERT_TRUE(scope.WaitForChunks(2));
  EXPECT_EQ(scope.Player().mLastInputPairs.load(), 1);

  // Injected once chunks flow, so the error meets a running stream. The five further chunks show
  // that the thread went on after the recovery.
  pcm.mState.mXrunsToInject = 1;
  ASSERT_TRUE(scope.WaitForChunks(5));
  EXPECT_EQ(driver.RecoveredXruns(), 1);
  EXPECT_EQ(pcm.mState.mRecovers.load(), 1);
  EXPECT_TRUE(driver.IsRunning());
  EXPECT_NE(LogText().find("ALSA: Restore buffers succeeded"), std::string::npos);
}

TEST(DirectSoundTest, SetBufferLengthWhileRunningRestartsWithTheNewBlock) {
  TFakePcmSystem pcm;
  TPcmDriverScope scope(pcm);
  TDirectSound& driver = scope.Driver();
  ASSERT_EQ(driver.Reopen(44100), 0);
  ASSERT_TRUE(scope.WaitForChunks(1));
  driver.SetBufferLengthNotified(5.0f);
  EXPECT_TRUE(driver.IsRunning());
  EXPECT_EQ(driver.BlockSize(), 512);
  EXPECT_EQ(scope.Player().BlockSize(), 512);
  // The fake keeps the size of the last old chunk until the restarted thread writes. After that it
  // must be a quarter of the new block, 512 / 4 = 128.
  ASSERT_TRUE(scope.WaitForChunks(2));
  EXPECT_EQ(pcm.mState.mChunkFrames.load(), 128);
}

// The machine's sleep as a source tells it, from a thread of its own.
class TSleepOnDemand : public TSleepSignalSource {
 public:
  bool Start(std::function<void(bool)> signal) override {
    mSignal = std::move(signal);
    return true;
  }
  void Stop() override {}
  void Tell(bool goingToSleep) {
    // The join ensures that the callback has returned before ProcessCommands runs what it queued.
    // When Tell returns, the sleep or the waking has been handled and can be checked at once.
    std::thread([this, goingToSleep] { mSignal(goingToSleep); }).join();
    // The news waits for the GUI role, which is this thread's.
    MidiTest::ProcessCommands();
  }

 private:
  std::function<void(bool)> mSignal;
};

TEST(DirectSoundTest, SleepClosesTheAudioDeviceAndMidiPortsAndWakingReopensThem) {
  // The application state may exist already. One created here is destroyed at the end, while an
  // existing one just has its initialized flag set back to false.
  const bool ownState = !TApplicationState::Instance();
  if (ownState) {
    TApplicationState::Create(false);
  }
  TApplicationState::Instance()->SetInitialized(true);
  TFakePcmSystem pcm;
  TPcmDriverScope audio(pcm);
  ASSERT_EQ(audio.Driver().Reopen(44100), 0);
  MidiTest::TLayerScope midi;
  TPtr<MidiTest::TFakeInDevice> keys(new MidiTest::TFakeInDevice("Keys"));
  TMidiInDeviceList inputs;
  inputs.Append(keys);
  midi.Layer().SetAdditionalInputDevices(inputs);
  midi.Layer().Initialize(nullptr);
  midi.Layer().mMasterInDeviceNameA.SetValue(TString(u"Keys"));
  MidiTest::ProcessCommands();
  ASSERT_TRUE(keys->IsOpen());

  // The relay takes ownership below, so this pointer is valid only while the relay lives.
  auto* sleep = new TSleepOnDemand();
  {
    TSystemEventRelay relay(std::unique_ptr<TSleepSignalSource>(sleep), nullptr);
    sleep->Tell(true);
    EXPECT_FALSE(audio.Driver().IsOpen());
    EXPECT_EQ(pcm.mState.mLiveStreams.load(), 0);
    EXPECT_FALSE(keys->IsOpen());
    EXPECT_NE(LogText().find("AudioIO: Suspending: Closing the currently used audio device..."), std::string::npos);
    sleep->Tell(false);
    EXPECT_TRUE(audio.Driver().IsRunning());
    EXPECT_TRUE(keys->IsOpen());
    EXPECT_TRUE(audio.WaitForChunks(1));
  }
  midi.Layer().Shutdown();
  if (ownState) {
    TApplicationState::Destroy();
  } else {
    TApplicationState::Instance()->SetInitialized(false);
  }
}

// ---- through ALSA itself: a file PCM over the null PCM

// Renders a sine into both channels and tells when it has rendered enough.
class TSinePlayer : public TAudioPlayer {
 public:
  TSinePlayer(double frequency, float amplitude)
      : TAudioPlayer(44100, 256), mFrequency(frequency), mAmplitude(amplitude) {}
  bool IsOutputPairActive(int32_t pair) override { return pair == 0; }

  std::atomic<int64_t> mTargetFrames{0};
  TThreadEvent mReachedTarget;

 protected:
  void OnNumInputsChanged(int32_t) override {}
  void OnNumOutputsChanged(int32_t) override {}
  void OnSampleRateChanged(int32_t) override {}
  void OnBlockSizeChanged(int32_t) override {}
  void ProcessBlock(const TAudioInputChannels&, const TAudioInputChannels&, const TAudioOutputChannels& left,
                    const TAudioOutputChannels& right, int32_t frames, TAudioTimeInfo*) override {
    // The phase comes from a frame number that carries on across blocks, so the sine does not jump
    // at a block edge and no error builds up from adding steps.
    const double step = 2.0 * M_PI * mFrequency / double(SampleRate());
    for (int32_t i = 0; i < frames; ++i) {
      const float value = mAmplitude * float(std::sin(step * double(mFrames + i)));
      left.mpChannels[0][i] = value;
      right.mpChannels[0][i] = value;
    }
    mFrames += frames;
    if (mFrames >= mTargetFrames.load()) {
      mReachedTarget.Signal();
    }
  }

 private:
  double mFrequency;
  float mAmplitude;
  int64_t mFrames = 0;
};

// The 16-bit samples of a WAV file's data chunk.
std::vector<int16_t> WavSamples(const std::vector<uint8_t>& file) {
  // The first chunk follows the 12-byte RIFF header, and each chunk starts with a 4-byte name and
  // a 4-byte size. Without a data chunk the result is empty.
  size_t at = 12;
  while (at + 8 <= file.size()) {
    uint32_t size = 0;
    std::memcpy(&size, &file[at + 4], 4);
    if (std::memcmp(&file[at], "data", 4) == 0) {
      const size_t bytes = std::min<size_t>(size, file.size() - at - 8);
      std::vector<int16_t> samples(bytes / 2);
      std::memcpy(samples.data(), &file[at + 8], samples.size() * 2);
      return samples;
    }
    // Chunks are padded to an even length: a size of 5 advances by 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  return {};
}

// Gives back what the command prints to its standard output, or an empty string if no pipe can be
// opened. A tool that is not installed shows up as a failed comparison in the test.
std::string CommandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[256];
    while (fgets(line, sizeof(line), pipe)) {
      output += line;
    }
    pclose(pipe);
  }
  return output;
}

TEST(DirectSoundTest, PlaysASineThroughAlsaIntoAWavFile) {
  const std::string folder = VelmoraTest::CurrentTestFolder();
  const std::string wav = folder + "out.wav";
  const std::string config = folder + "asound.conf";
  ASSERT_TRUE(VelmoraTest::WriteFileText(config,
                                         "pcm.capture_to_file {\n"
                                         "  type file\n"
                                         "  slave { pcm { type null } }\n"
                                         "  file \"" +
                                             wav +
                                             "\"\n"
                                             "  format \"wav\"\n"
                                             "}\n"));
  std::unique_ptr<TAlsaPcmSystem> pcm = NewAlsaPcmSystemFromFile(TString(config.c_str()));
  ASSERT_TRUE(pcm);
  constexpr double kFrequency = 997.0;
  constexpr float kAmplitude = 16384.0f;
  constexpr int32_t kRate = 44100;
  {
    TRandomStateKeeper randomState;
    gPcm = pcm.get();
    TAudioIOScope scope(1, &MakePcmDriver);
    TDirectSound& driver = *static_cast<TDirectSound*>(scope.Audio().Driver(0));
    ASSERT_EQ(driver.NumOutputDevices(), 2);
    EXPECT_EQ(Utf8(driver.OutputDeviceName(1)), "capture_to_file");
    driver.StoreOutputDeviceIndex(1);
    TPtr<TSinePlayer> player(new TSinePlayer(kFrequency, kAmplitude));
    player->mTargetFrames = 2 * kRate;
    scope.Audio().SetAudioPlayer(player.Get());
    ASSERT_EQ(driver.Reopen(kRate), 0);
    ASSERT_TRUE(player->mReachedTarget.Wait(kPcmWaitMs));
    // The WAV file is examined after the driver has closed and the layer is gone, when the driver
    // no longer writes to it.
    driver.Close();
    gPcm = nullptr;
  }

  EXPECT_EQ(CommandOutput("soxi -c '" + wav + "'"), "2\n");
  EXPECT_EQ(CommandOutput("soxi -r '" + wav + "'"), "44100\n");
  EXPECT_EQ(CommandOutput("soxi -b '" + wav + "'"), "16\n");
  const std::vector<int16_t> samples = WavSamples(VelmoraTest::ReadFileBytes(wav));
  // The write-ahead of silence comes first, then the sine.
  const size_t start = size_t(TDirectSound::WriteAheadFor(kRate, 35.0f) / 4);
  ASSERT_GE(samples.size() / 2, start + 2 * kRate);
  std::vector<double> left;
  for (size_t frame = start; frame < start + 2 * kRate; ++frame) {
    // Both channels carry the sine, each with its own dither.
    ASSERT_NEAR(samples[2 * frame], samples[2 * frame + 1], 1) << frame;
    left.push_back(samples[2 * frame]);
  }
  // Frequency from the first and last rising zero crossings, placed
  // between samples; level from the RMS.
  double first = -1.0;
  double last = -1.0;
  // Starts at -1 because the first crossing opens a period without completing one.
  int cycles = -1;
  double squares = 0.0;
  for (size_t i = 1; i < left.size(); ++i) {
    squares += left[i] * left[i];
    // Near zero the sine climbs by about 2300 per sample, far more than the dither can move it, so
    // each period yields one rising crossing.
    if (left[i - 1] < 0.0 && left[i] >= 0.0) {
      // Linear interpolation: between samples of -300 and 900 the crossing lies 300 / 1200 = 0.25
      // of a sample after the first.
      const double at = double(i - 1) + -left[i - 1] / (left[i] - left[i - 1]);
      first = first < 0.0 ? at : first;
      last = at;
      ++cycles;
    }
  }
  // About 1994 periods fit into the two seconds. The check also ensures that the first and last
  // crossing differ before the division below.
  ASSERT_GT(cycles, 1000);
  const double frequency = cycles * double(kRate) / (last - first);
  EXPECT_NEAR(frequency, kFrequency, kFrequency * 0.001);
  // The peak of a sine is the square root of twice its mean square. The sum leaves out sample 0,
  // hence the size minus one.
  const double peak = std::sqrt(2.0 * squares / double(left.size() - 1));
  EXPECT_NEAR(peak, kAmplitude, kAmplitude * 0.001);
}

}  // namespace

}  // namespace velmora
