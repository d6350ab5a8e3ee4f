// Whole instances made by the entry, driven in the orders and from the
// threads real hosts use.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/threads/InstanceGlobals.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PlexaSong.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/TestEnvironment.h"

namespace velmora {

using namespace vst;

namespace {

TIntPtr Dispatch(TEffect* effect, int32_t opcode, int32_t index = 0, TIntPtr value = 0,
                 void* ptr = nullptr, float opt = 0.0f) {
  return effect->mDispatcher(effect, opcode, index, value, ptr, opt);
}

// The sine instrument as a host stores it, made once.
const std::vector<char>& SineChunk() {
  static const std::vector<char> chunk = [] {
    std::vector<char> bytes;
    const std::filesystem::path wav =
        std::filesystem::path(VelmoraTest::MakeTempFolder("host-calls")) / "Sine440.wav";
    if (!PlexaSine::WriteSineWav(wav)) return bytes;
    TEffect* effect = CreatePluginInstance(FakeHostCallback);
    if (!effect) return bytes;
    PlexaSine::LoadSineInstrument(effect, wav);
    void* data = nullptr;
    const TIntPtr size = Dispatch(effect, kEffGetChunk, 0, 0, &data);
    if (size > 0) bytes.assign(static_cast<char*>(data), static_cast<char*>(data) + size);
    Dispatch(effect, kEffClose);
    return bytes;
  }();
  return chunk;
}

int32_t LastSoundingFrame(const std::vector<float>& channel, int32_t frames) {
  for (int32_t i = frames - 1; i >= 0; --i) {
    if (channel[size_t(i)] != 0.0f) return i;
  }
  return -1;
}

class PlexaHostCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
    gHost.Reset();
    ASSERT_FALSE(SineChunk().empty());
  }
  void TearDown() override { EXPECT_EQ(LivePluginInstanceCount(), 0); }

 public:
  // An instance that restored the sine instrument from its chunk.
  static TEffect* CreateSineInstance() {
    TEffect* effect = CreatePluginInstance(FakeHostCallback);
    if (effect) {
      std::vector<char> chunk = SineChunk();
      Dispatch(effect, kEffSetChunk, 0, TIntPtr(chunk.size()), chunk.data());
    }
    return effect;
  }
};

}  // namespace

// The host's calls before audio, in the orders hosts use: C sets the chunk,
// R the sample rate, B the block size, M resumes (without it, the first
// block does). Then note 69 and blocks
// of the given lengths in turn (at most the block size): each block sounds
// to its last frame, at 440 Hz.
TEST_F(PlexaHostCallsTest, EveryOrderOfStateRateSizeAndResumeGivesWholeBlocksAtPitch) {
  struct TCase {
    const char* mOrder;
    float mRate;
    int32_t mBlockSize;
    std::vector<int32_t> mCalls;
  };
  const TCase cases[] = {
      {"CRBM", 44100.0f, 512, {512}},
      {"CRBM", 48000.0f, 4096, {4096}},
      {"CBRM", 44100.0f, 1024, {1024, 300, 777}},
      {"RBCM", 48000.0f, 1024, {1024}},
      {"RBMC", 44100.0f, 64, {64, 17}},
      {"MCRB", 48000.0f, 2048, {2048}},
      {"BMCR", 96000.0f, 256, {256}},
      {"CB", 44100.0f, 1024, {1024}},
      {"RBC", 48000.0f, 4096, {4096, 1}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::string(test.mOrder) + " at " + std::to_string(test.mBlockSize) + " frames, " +
                 std::to_string(int(test.mRate)) + " Hz");
    TEffect* effect = CreatePluginInstance(FakeHostCallback);
    ASSERT_NE(effect, nullptr);
    std::vector<char> chunk = SineChunk();
    for (const char* step = test.mOrder; *step; ++step) {
      switch (*step) {
        case 'C': Dispatch(effect, kEffSetChunk, 0, TIntPtr(chunk.size()), chunk.data()); break;
        case 'R': Dispatch(effect, kEffSetSampleRate, 0, 0, nullptr, test.mRate); break;
        case 'B': Dispatch(effect, kEffSetBlockSize, 0, test.mBlockSize); break;
        case 'M': Dispatch(effect, kEffMainsChanged, 0, 1); break;
      }
    }
    PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
    Dispatch(effect, kEffProcessEvents, 0, 0, note.List());
    // A quarter of a second and at least three calls: the sample lasts one.
    std::vector<float> left;
    std::string cutCalls;
    for (size_t call = 0; call < 3 || left.size() < size_t(test.mRate / 4.0f); ++call) {
      const int32_t frames = test.mCalls[call % test.mCalls.size()];
      PluginHost::TBlock block(frames);
      block.Process(effect, frames);
      const int32_t last = LastSoundingFrame(block.mOutputs[0], frames);
      if (last != frames - 1 && cutCalls.size() < 200) {
        cutCalls += " call " + std::to_string(call) + " of " + std::to_string(frames) +
                    " frames sounds to " + std::to_string(last) + ";";
      }
      left.insert(left.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
    }
    EXPECT_EQ(cutCalls, "");
    EXPECT_NEAR(PlexaSine::ZeroCrossingPitch(left, test.mRate), PlexaSine::kFrequency, 0.5);
    Dispatch(effect, kEffClose);
  }
}

// Every arrangement the shell accepts, with the host's arrays exactly as
// long as the arrangement says (a read or write past them is caught): the
// note sounds on the first pair whenever there is one.
TEST_F(PlexaHostCallsTest, EveryAcceptedArrangementUsesOnlyTheHostsChannels) {
  TEffect* effect = CreateSineInstance();
  ASSERT_NE(effect, nullptr);
  Dispatch(effect, kEffSetBlockSize, 0, 256);
  int accepted = 0;
  for (int32_t inputs = 0; inputs <= 4; ++inputs) {
    for (int32_t outputs = 0; outputs <= 26; ++outputs) {
      TSpeakerArrangement input = {}, output = {};
      input.mNumChannels = inputs;
      output.mNumChannels = outputs;
      if (Dispatch(effect, kEffSetSpeakerArrangement, 0, reinterpret_cast<TIntPtr>(&input),
                   &output) == 0) {
        continue;
      }
      SCOPED_TRACE(std::to_string(inputs) + " inputs, " + std::to_string(outputs) + " outputs");
      ++accepted;
      Dispatch(effect, kEffMainsChanged, 0, 1);
      std::vector<std::unique_ptr<float[]>> channels;
      const auto exactly = [&](int32_t count) {
        std::unique_ptr<float*[]> pointers(count > 0 ? new float*[size_t(count)] : nullptr);
        for (int32_t i = 0; i < count; ++i) {
          channels.emplace_back(new float[256]());
          pointers[size_t(i)] = channels.back().get();
        }
        return pointers;
      };
      const std::unique_ptr<float*[]> in = exactly(inputs), out = exactly(outputs);
      PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
      Dispatch(effect, kEffProcessEvents, 0, 0, note.List());
      effect->mProcessReplacing(effect, in.get(), out.get(), 256);
      effect->mProcess(effect, in.get(), out.get(), 256);
      if (outputs > 0) {
        EXPECT_NE(out[0][255], 0.0f);
      }
      Dispatch(effect, kEffMainsChanged, 0, 0);
    }
  }
  EXPECT_EQ(accepted, 2 * 13);  // 0 or 2 inputs, each with 0 to 24 outputs in pairs
  Dispatch(effect, kEffClose);
}

// Each text call writes into a host buffer exactly as long as the VST
// interface gives that call (a byte more is caught): the texts are cut,
// never the buffer overrun.
TEST_F(PlexaHostCallsTest, EveryTextCallStaysInsideItsBuffer) {
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(effect, nullptr);
  const auto text = [effect](int32_t opcode, int32_t index, int32_t bytes) {
    const std::unique_ptr<char[]> buffer(new char[size_t(bytes)]);
    std::memset(buffer.get(), 'x', size_t(bytes));
    buffer[size_t(bytes) - 1] = '\0';  // a host's leftovers end somewhere
    Dispatch(effect, opcode, index, 0, buffer.get());
    EXPECT_NE(std::memchr(buffer.get(), '\0', size_t(bytes)), nullptr) << opcode;
    return std::string(buffer.get());
  };
  struct TCall {
    int32_t mOpcode;
    int32_t mBytes;
  };
  const TCall calls[] = {
      {kEffGetParamName, kParameterTextBytes},    {kEffGetParamLabel, kParameterTextBytes},
      {kEffGetParamDisplay, kParameterTextBytes}, {kEffGetProgramNameIndexed, kProgramNameBytes},
      {kEffGetProgramName, kProgramNameBytes},    {kEffGetEffectName, kEffectNameBytes},
      {kEffGetVendorString, kVendorTextBytes},    {kEffGetProductString, kVendorTextBytes}};
  for (const TCall& call : calls) {
    for (int32_t index = 0; index < 128; ++index) {
      text(call.mOpcode, index, call.mBytes);
    }
  }
  EXPECT_EQ(text(kEffGetParamName, 2, kParameterTextBytes), "Macro 3");
  EXPECT_EQ(text(kEffGetProgramNameIndexed, 127, kProgramNameBytes), "Phrase Keymap");
  EXPECT_EQ(text(kEffGetEffectName, 0, kEffectNameBytes), "Velmora Plexa");
  EXPECT_EQ(text(kEffGetVendorString, 0, kVendorTextBytes), "Velmora");
  // The pins' record and the vendor-specific value text (256 bytes).
  for (int32_t pin = 0; pin < 24; ++pin) {
    const std::unique_ptr<TPinProperties> properties(new TPinProperties());
    EXPECT_EQ(Dispatch(effect, kEffGetOutputProperties, pin, 0, properties.get()), 1);
    EXPECT_EQ(std::string(properties->mShortLabel), std::string(properties->mLabel).substr(0, 6));
  }
  Dispatch(effect, kEffCanDo, 0, 0, const_cast<char*>("canSerializeParameters"));
  const std::unique_ptr<char[]> value(new char[256]);
  EXPECT_EQ(Dispatch(effect, kEffVendorSpecific, 7, 2, value.get(), 0.5f), 1);
  Dispatch(effect, kEffClose);
}

// Hosts send a note-off from another thread than the one rendering: it
// reaches the next block and the note ends (the sine lasts a second).
TEST_F(PlexaHostCallsTest, ANoteOffFromAnotherThreadEndsTheNote) {
  TEffect* effect = CreateSineInstance();
  ASSERT_NE(effect, nullptr);
  Dispatch(effect, kEffSetBlockSize, 0, 512);
  Dispatch(effect, kEffMainsChanged, 0, 1);
  PluginHost::TEventList on({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
  Dispatch(effect, kEffProcessEvents, 0, 0, on.List());
  PluginHost::TBlock block(512);
  for (int i = 0; i < 8; ++i) block.Process(effect, 512);
  EXPECT_NE(LastSoundingFrame(block.mOutputs[0], 512), -1);
  std::thread gui([effect] {
    PluginHost::TEventList off({PluginHost::Midi(0x80, PlexaSine::kNote, 0, 0)});
    Dispatch(effect, kEffProcessEvents, 0, 0, off.List());
  });
  gui.join();
  // A quarter of a second for the release.
  for (int i = 0; i < 22; ++i) block.Process(effect, 512);
  EXPECT_EQ(LastSoundingFrame(block.mOutputs[0], 512), -1);
  Dispatch(effect, kEffClose);
}

namespace {

// Records the pre-listening preference each time it changes.
class TPrehearWatch : public TObserver {
 public:
  TPrehearWatch() : TObserver(kThreadRoleNone) {}
  void OnChanged(TObservable* sender, TNotificationKind kind) {
    if (kind == kNotifyAfterChange)
      mSeen.push_back(TPlayerPrefs::Instance()->mPrehearSampleFiles.Value());
  }
  std::vector<bool> mSeen;
};

}  // namespace

// A chunk restore loads samples without pre-listening them, and leaves
// the user's preference alone: no other instance sees it change.
TEST_F(PlexaHostCallsTest, AChunkRestoreDoesNotPreListen) {
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(effect, nullptr);
  Dispatch(effect, kEffSetBlockSize, 0, 512);
  Dispatch(effect, kEffMainsChanged, 0, 1);
  const TPtr<TPrehearWatch> watch(new TPrehearWatch());
  {
    TScopedInstanceContext context(TVstPluginShell::FromEffect(effect)->InstanceIndex());
    ASSERT_TRUE(TPlayerPrefs::Instance()->mPrehearSampleFiles.Value());
    TPlayerPrefs::Instance()->mPrehearSampleFiles.AddObserver(
        watch.Get(), &TPrehearWatch::OnChanged, kDeliverDirect);
  }
  std::vector<char> chunk = SineChunk();
  Dispatch(effect, kEffSetChunk, 0, TIntPtr(chunk.size()), chunk.data());
  EXPECT_EQ(watch->mSeen, std::vector<bool>());
  PluginHost::TBlock block(512);
  std::string sounding;
  for (int i = 0; i < 16; ++i) {
    block.Process(effect, 512);
    if (LastSoundingFrame(block.mOutputs[0], 512) != -1) sounding += " block " + std::to_string(i);
  }
  EXPECT_EQ(sounding, "");
  {
    TScopedInstanceContext context(TVstPluginShell::FromEffect(effect)->InstanceIndex());
    TPlayerPrefs::Instance()->mPrehearSampleFiles.RemoveObserver(watch.Get(),
                                                                 &TPrehearWatch::OnChanged);
  }
  Dispatch(effect, kEffClose);
}

// Hosts that open and close plug-ins on worker threads: two instances at a
// time, each made, played and closed on its own thread.
TEST_F(PlexaHostCallsTest, InstancesComeAndGoOnTwoThreadsAtOnce) {
  std::atomic<int> made{0};
  const auto life = [&made] {
    for (int round = 0; round < 3; ++round) {
      TEffect* effect = CreatePluginInstance(FakeHostCallback);
      if (!effect) continue;
      ++made;
      Dispatch(effect, kEffSetBlockSize, 0, 256);
      Dispatch(effect, kEffMainsChanged, 0, 1);
      PluginHost::TEventList note({PluginHost::Midi(0x90, 60, 100, 0)});
      Dispatch(effect, kEffProcessEvents, 0, 0, note.List());
      PluginHost::TBlock block(256);
      block.Process(effect, 256);
      Dispatch(effect, kEffMainsChanged, 0, 0);
      Dispatch(effect, kEffClose);
    }
  };
  std::thread first(life), second(life);
  first.join();
  second.join();
  EXPECT_EQ(made.load(), 6);
  EXPECT_EQ(LivePluginShellCount(), 0);
}

}  // namespace velmora

namespace velmora {

using namespace vst;

namespace {

std::vector<char> ChunkOf(TEffect* effect) {
  void* data = nullptr;
  const TIntPtr size = Dispatch(effect, kEffGetChunk, 0, 0, &data);
  return size > 0 ? std::vector<char>(static_cast<char*>(data), static_cast<char*>(data) + size)
                  : std::vector<char>();
}

// Archive entries carry the time they were added: a fixed one makes two
// chunks comparable.
void FixedProgramsClock(TDate& date, TDayTime& time) {
  date = TDate(17, 5, 2024);
  time = TDayTime(12, 30, 0);
}

TPlexaPluginDocument& DocumentOf(TEffect* effect) {
  return *static_cast<TPlexaPluginDocument*>(TVstPluginShell::FromEffect(effect)->Document());
}

TVelmoraInstrument& InstrumentOf(TEffect* effect) {
  return *DocumentOf(effect).AttachedInstrument();
}

// The instrument stores its song's tempo, and each new song starts at a
// random one: the host runs every instance at its own.
void SetHostTempo(TEffect* effect) {
  TScopedInstanceContext context(TVstPluginShell::FromEffect(effect)->InstanceIndex());
  TScopedThreadRole gui(kThreadRoleGui);
  DocumentOf(effect).Song()->GlobalSongData()->BeatsPerMin().SetValue(133.0f);
}

}  // namespace

// The host's programs are the instrument's phrases: a chunk with three
// phrases names them, a program selects one, and the chunk comes back as
// it was stored.
TEST_F(PlexaHostCallsTest, TheProgramsAreTheChunksPhrases) {
  TZipArchive::SetClock(&FixedProgramsClock);
  std::unique_ptr<void, void (*)(void*)> clock(&gHost,
                                               [](void*) { TZipArchive::SetClock(nullptr); });
  std::vector<char> chunk;
  {
    // No sample: a sample's data travels through a temporary file whose
    // name each save makes anew.
    TEffect* effect = CreatePluginInstance(FakeHostCallback);
    ASSERT_NE(effect, nullptr);
    SetHostTempo(effect);
    {
      TScopedInstanceContext context(TVstPluginShell::FromEffect(effect)->InstanceIndex());
      TScopedThreadRole gui(kThreadRoleGui);
      TInstrumentPhraseGenerator& phrases = InstrumentOf(effect).PhraseGenerator();
      for (int i = 0; i < 3; ++i) phrases.InsertPhrase(i);
      phrases.PhraseAt(1)->Name() = TString(u"Drums");
      phrases.SetSelectedPhraseIndex(0);
    }
    chunk = ChunkOf(effect);
    Dispatch(effect, kEffClose);
  }
  ASSERT_FALSE(chunk.empty());

  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(effect, nullptr);
  SetHostTempo(effect);
  std::vector<char> restored = chunk;
  Dispatch(effect, kEffSetChunk, 0, TIntPtr(restored.size()), restored.data());
  EXPECT_EQ(ChunkOf(effect), chunk);
  const auto programName = [effect](int32_t program) {
    char name[kProgramNameBytes] = {};
    Dispatch(effect, kEffGetProgramNameIndexed, program, 0, name);
    return std::string(name);
  };
  EXPECT_EQ(programName(0), "No Phrase");
  EXPECT_EQ(programName(1), "Phrase 01");
  EXPECT_EQ(programName(2), "02 - Drums");
  EXPECT_EQ(programName(3), "Phrase 03");
  EXPECT_EQ(programName(4), "04 - Empty");
  EXPECT_EQ(Dispatch(effect, kEffGetProgram), 1);

  Dispatch(effect, kEffSetProgram, 0, 2);
  Dispatch(effect, kEffIdle);
  EXPECT_EQ(Dispatch(effect, kEffGetProgram), 2);
  {
    TScopedInstanceContext context(TVstPluginShell::FromEffect(effect)->InstanceIndex());
    TScopedThreadRole gui(kThreadRoleGui);
    TInstrumentPhraseGenerator& phrases = InstrumentOf(effect).PhraseGenerator();
    EXPECT_EQ(phrases.PlaybackModeValue(), TInstrumentTypes::TPhrasePlaybackMode::kSelective);
    EXPECT_EQ(phrases.SelectedPhraseIndex(), 1);
  }
  // Programs outside 0 .. 127 change nothing.
  Dispatch(effect, kEffSetProgram, 0, 128);
  Dispatch(effect, kEffSetProgram, 0, -1);
  EXPECT_EQ(Dispatch(effect, kEffGetProgram), 2);
  Dispatch(effect, kEffClose);
}

// A new user's effect: the named device put on the sine's chain and set
// up, the instrument handed through the host's chunk to a fresh instance,
// where the note is played for half a second.
void RenderRestoredSineThrough(const char16_t* device,
                               const std::function<void(TFilterDevice&)>& setUp,
                               std::vector<float>& left, std::vector<float>& right) {
  TEffect* source = PlexaHostCallsTest::CreateSineInstance();
  ASSERT_NE(source, nullptr);
  {
    TScopedInstanceContext context(TVstPluginShell::FromEffect(source)->InstanceIndex());
    TScopedThreadRole gui(kThreadRoleGui);
    TInstrumentSampleGenerator& generator = InstrumentOf(source).SampleGenerator();
    generator.InsertDeviceChain(0);
    const TPtr<TFilterDevice> pDevice = TFilterDeviceFactory::Instance()->CreateDevice(
        TString(u"Audio/Effects/Native"), TString(device), false);
    ASSERT_NE(pDevice.Get(), nullptr);
    setUp(*pDevice);
    generator.SampleDeviceChain(0)->AppendDevice(pDevice.Get());
    generator.Sample(0)->DeviceChainIndex() = 0;
  }
  void* data = nullptr;
  const TIntPtr size = Dispatch(source, kEffGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  std::vector<char> chunk(static_cast<char*>(data), static_cast<char*>(data) + size);
  Dispatch(source, kEffClose);

  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(effect, nullptr);
  Dispatch(effect, kEffSetChunk, 0, TIntPtr(chunk.size()), chunk.data());
  Dispatch(effect, kEffSetSampleRate, 0, 0, nullptr, 44100.0f);
  Dispatch(effect, kEffSetBlockSize, 0, 512);
  Dispatch(effect, kEffMainsChanged, 0, 1);
  PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
  Dispatch(effect, kEffProcessEvents, 0, 0, note.List());
  while (left.size() < 22050) {
    PluginHost::TBlock block(512);
    block.Process(effect, 512);
    left.insert(left.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
    right.insert(right.end(), block.mOutputs[1].begin(), block.mOutputs[1].end());
  }
  Dispatch(effect, kEffClose);
}

// "Chorus 2" on the sine: the restored note comes out wider, left and
// right apart, and their sum keeps its pitch.
TEST_F(PlexaHostCallsTest, AChorusOnTheSineWidensTheNoteAfterARestore) {
  std::vector<float> left, right, sum;
  RenderRestoredSineThrough(
      u"Chorus 2",
      [](TFilterDevice& chorus) { chorus.ParameterByName(TString(u"Depth"))->SetValue(1.0f); },
      left, right);
  ASSERT_FALSE(HasFatalFailure());
  double difference = 0.0;
  double level = 0.0;
  for (size_t i = 4410; i < left.size(); ++i) {
    difference += std::fabs(double(left[i]) - double(right[i]));
    level += std::fabs(double(left[i]));
    sum.push_back(left[i] + right[i]);
  }
  ASSERT_GT(level, 0.0);
  EXPECT_GT(difference / level, 0.05);
  EXPECT_NEAR(PlexaSine::ZeroCrossingPitch(sum, 44100.0), PlexaSine::kFrequency, 1.0);
}

// "Distortion 2" driven hard on the sine: the restored note keeps its
// pitch and gains odd harmonics, the even ones staying out.
TEST_F(PlexaHostCallsTest, ADistortionOnTheSineAddsOddHarmonicsAfterARestore) {
  std::vector<float> left, right;
  RenderRestoredSineThrough(
      u"Distortion 2",
      [](TFilterDevice& distortion) {
        distortion.ParameterByName(TString(u"Type"))->SetValue(1.0f);
        distortion.ParameterByName(TString(u"Drive"))->SetValue(1.0f);
      },
      left, right);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<float> held(left.begin() + 4410, left.end());
  const double fundamental = PlexaSine::TonePower(held, PlexaSine::kFrequency, 44100.0);
  ASSERT_GT(fundamental, 0.0);
  EXPECT_GT(PlexaSine::TonePower(held, 3.0 * PlexaSine::kFrequency, 44100.0) / fundamental, 0.01);
  EXPECT_GT(PlexaSine::TonePower(held, 5.0 * PlexaSine::kFrequency, 44100.0) / fundamental, 0.001);
  EXPECT_LT(PlexaSine::TonePower(held, 2.0 * PlexaSine::kFrequency, 44100.0) / fundamental, 1e-4);
  EXPECT_NEAR(PlexaSine::ZeroCrossingPitch(held, 44100.0), PlexaSine::kFrequency, 1.0);
}

}  // namespace velmora
