/*
 * Checks that a TAudioPlugin keeps its cached latency, parameters, program, block size and folders
 * in step with the plug-in behind it, and what the plug-in and its observers are told. The plug-in
 * is a fake: a test edits its mSetup, mValues or mProgram directly to play a plug-in that changed
 * by itself, calls the method under test, then compares recorded calls, cached values and notices.
 * Recorded calls pile up, so a test that compares them step by step clears them first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "audio_io/SampleConversion.h"
#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "hosting/api/AudioPlugin.h"
#include "hosting/support/FakeAudioPlugin.h"

namespace velmora {

namespace {

using VelmoraTest::LoadedPlugin;
using VelmoraTest::PlainPluginSetup;
using VelmoraTest::Text;
using VelmoraTest::TFakeAudioPlugin;
using VelmoraTest::TFakePluginHost;
using VelmoraTest::TFakePluginSetup;
using VelmoraTest::TPluginNoticeLog;
using VelmoraTest::Utf8;
using TAutomation = TPluginNoticeLog::TAutomation;

// Installs a fake host for the length of each test. The host seam test does without this fixture
// because it begins with no host installed.
class AudioPluginTest : public ::testing::Test {
 protected:
  TFakePluginHost mHost;
};

// Counts the after-change notices of one bang.
class TSeamBangCount : public TGuiObject {
 public:
  explicit TSeamBangCount(TObservable& bang) { bang.AddObserver(this, &TSeamBangCount::Heard); }
  void Heard(TObservable*, TNotificationKind kind) { mCount += kind == kNotifyAfterChange; }
  int mCount = 0;
};

// Without a host the free functions answer null, false or an empty list, and those without a
// result simply return. With a host, an architecture index outside the range gets the same empty
// answers.
TEST(AudioPluginHostSeam, AnswersNothingWithoutHostAndNothingOutsideTheArchitectures) {
  TAudioPluginCacheEntry entry;
  EXPECT_EQ(nullptr, InstalledAudioPluginHost());
  EXPECT_EQ(nullptr, CreatePluginInstance(1, TString(u"any"), 44100, 512).Get());
  EXPECT_FALSE(LookupPluginByDeviceName(TString(u"Audio/Effects/VST"), TString(u"any"), entry));
  EXPECT_TRUE(EffectPlugins(1).IsEmpty());
  EXPECT_TRUE(InstrumentPlugins(1).IsEmpty());
  EXPECT_EQ(nullptr, EffectPluginsChangedObservable(1));
  EXPECT_EQ(nullptr, InstrumentPluginsChangedObservable(1));
  UpdateCachedPlugin(TString(u"Audio/Effects/VST"), TString(u"any"), entry);
  RestartAllPlugins();

  TFakePluginHost host;
  host.mSetups["any"] = PlainPluginSetup(1, 0);
  host.mSetups["any"].mArchitecture = kPluginArchitectureDssi;
  TAudioPluginCacheEntry synth;
  synth.mDocumentIdentifier = TString(u"Synth");
  synth.mOptions.mIsSynth = true;
  host.mInstruments[kPluginArchitectureDssi].Append(synth);
  // These are the nearest indexes on either side of the range. The host already holds a setup for
  // the name, so a missing setup cannot be the reason for the null.
  for (int outside : {-1, 4}) {
    SCOPED_TRACE(outside);
    EXPECT_EQ(nullptr, CreatePluginInstance(outside, TString(u"any"), 44100, 512).Get());
    EXPECT_TRUE(InstrumentPlugins(outside).IsEmpty());
    EXPECT_EQ(nullptr, EffectPluginsChangedObservable(outside));
    EXPECT_EQ(nullptr, InstrumentPluginsChangedObservable(outside));
  }
  EXPECT_TRUE(host.mCreated.empty());
  TPtr<TAudioPlugin> pPlugin = CreatePluginInstance(3, TString(u"any"), 44100, 512);
  ASSERT_NE(nullptr, pPlugin.Get());
  EXPECT_TRUE(pPlugin->IsInstantiated());
  RestartAllPlugins();
  EXPECT_EQ(1, host.mRestarts);

  // Each architecture has its two lists and their bangs.
  ASSERT_EQ(1, InstrumentPlugins(3).Count());
  EXPECT_EQ("Synth", Utf8(InstrumentPlugins(3)[0].mDocumentIdentifier));
  EXPECT_TRUE(InstrumentPlugins(1).IsEmpty());
  EXPECT_TRUE(EffectPlugins(3).IsEmpty());
  TSeamBangCount instruments(*InstrumentPluginsChangedObservable(3));
  TSeamBangCount effects(*EffectPluginsChangedObservable(3));
  host.mInstrumentsChanged[3].NotifyChange();
  EXPECT_EQ(1, instruments.mCount);
  EXPECT_EQ(0, effects.mCount);
  EXPECT_EQ(&host.mEffectsChanged[1], EffectPluginsChangedObservable(1));

  // Another plug-in instance has a host of its own: none yet.
  const int32_t other = CreateInstanceGlobals();
  {
    // The installed host belongs to the current instance context, so switching the context hides
    // the fake although it still exists. The inner block restores the old context before the other
    // instance's globals are destroyed.
    TScopedInstanceContext context(other);
    EXPECT_EQ(nullptr, InstalledAudioPluginHost());
    EXPECT_TRUE(InstrumentPlugins(3).IsEmpty());
  }
  DestroyInstanceGlobals(other);
  EXPECT_EQ(&host, InstalledAudioPluginHost());
}

// The entry's options are in place before Instantiate runs, so the plug-in can already see them
// there. Its own latency and auto suspending choice are taken only after Instantiate succeeded.
TEST_F(AudioPluginTest, LoadTakesTheCacheEntryThenThePluginsOwnSettings) {
  TAudioPluginCacheEntry entry;
  entry.mOptions.mNeedsStaticProcessingBuffer = true;
  entry.mOptions.mEnableAutoSuspending = true;
  entry.mOptions.mSupportsMultiProcessors = false;
  entry.mDescription.mPresetPath = TDirectory(TString(u"/cache/presets/"));
  entry.mDescription.mBankPath = TDirectory(TString(u"/cache/banks/"));
  struct TCase {
    const char* mName;
    bool mSynth;
    std::vector<std::string> mShellIds;
    bool mInstantiates;
    const TAudioPluginCacheEntry* mpEntry;
    // After the load.
    bool mLoaded;
    const char* mOptionsAtInstantiate;
    bool mAutoSuspending;
    int mLatency;
  };
  // Auto suspending ends up off only for the plain synth: the shell synth keeps the option, and
  // the failing one never gets that far. Those two also show a cached latency of 0 instead of the
  // reported -20.
  const TCase cases[] = {
      {"effect from the cache",
       false,
       {},
       true,
       &entry,
       true,
       "static 1 suspend 1 multi 0",
       true,
       -20},
      {"effect without entry",
       false,
       {},
       true,
       nullptr,
       true,
       "static 0 suspend 1 multi 1",
       true,
       -20},
      {"synth", true, {}, true, &entry, true, "static 1 suspend 1 multi 0", false, -20},
      {"shell synth",
       true,
       {"1234", "5678"},
       true,
       nullptr,
       true,
       "static 0 suspend 1 multi 1",
       true,
       0},
      {"failing", true, {}, false, &entry, false, "static 1 suspend 1 multi 0", true, 0},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TFakePluginSetup setup = PlainPluginSetup(2, 0);
    setup.mIsSynth = test.mSynth;
    setup.mShellPluginIds = test.mShellIds;
    setup.mInstantiates = test.mInstantiates;
    setup.mLatency = -20;
    TPtr<TFakeAudioPlugin> pPlugin(new TFakeAudioPlugin(setup));
    EXPECT_EQ(test.mLoaded,
              pPlugin->Load(TString(u"/p/x.so"), TString(u"77"), test.mpEntry, 0, 48000, 128));
    EXPECT_EQ(test.mLoaded, pPlugin->IsInstantiated());
    EXPECT_EQ(std::vector<std::string>{"Instantiate /p/x.so 77 0"}, pPlugin->mCalls);
    EXPECT_EQ(test.mOptionsAtInstantiate, pPlugin->mOptionsAtInstantiate);
    EXPECT_EQ(test.mAutoSuspending, pPlugin->AutoSuspendingEnabled());
    // Read as reported: only switching on clamps it.
    EXPECT_EQ(test.mLatency, pPlugin->CachedLatency());
    EXPECT_EQ("/p/x.so", Utf8(pPlugin->LocalFilePath()));
    EXPECT_EQ(48000, pPlugin->RequestedSampleRate());
    // Load passes no block size on, so this is still 0. The entry asks for static buffers, which
    // fix the effective size at 256; without it the requested 128 counts.
    EXPECT_EQ(0, pPlugin->BlockSize());
    EXPECT_EQ(test.mpEntry ? 256 : 128, pPlugin->EffectiveBlockSize());
  }
}

// Switching on turns the cached -20 into 0, which is a change and gives the first notice. Going to
// 64 gives the second, and the repeated UpdateLatency finds nothing new.
TEST_F(AudioPluginTest, LatencyIsNeverNegativeAndAnnouncedOncePerChangeWhileInstantiated) {
  TFakePluginSetup setup = PlainPluginSetup(1, 0);
  setup.mLatency = -20;
  TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(setup);
  TPluginNoticeLog log(*pPlugin);
  pPlugin->SetActive(true);
  EXPECT_EQ(0, pPlugin->CachedLatency());
  EXPECT_EQ(1, log.mLatencyChanged);
  pPlugin->mSetup.mLatency = 64;
  pPlugin->UpdateLatency();
  pPlugin->UpdateLatency();
  EXPECT_EQ(64, pPlugin->CachedLatency());
  EXPECT_EQ(2, log.mLatencyChanged);

  pPlugin->SetActive(false);
  // After Unload a changed latency is still cached, but the notice count stays at 2 because
  // notices need an instantiated plug-in.
  pPlugin->Unload();
  pPlugin->mSetup.mLatency = 32;
  pPlugin->UpdateLatency();
  EXPECT_EQ(32, pPlugin->CachedLatency());
  EXPECT_EQ(2, log.mLatencyChanged);
  EXPECT_EQ("Release", pPlugin->mCalls.back());
}

TEST_F(AudioPluginTest, BlockSizeAndSampleRateReachThePluginOnlyWhenTheyChange) {
  // Nothing requested yet, or a broken size: nothing is passed on.
  TPtr<TFakeAudioPlugin> pFresh(new TFakeAudioPlugin(PlainPluginSetup(1, 0)));
  pFresh->UpdateBlockSize(-1);
  pFresh->UpdateBlockSize(0);
  EXPECT_TRUE(pFresh->mCalls.empty());

  TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(PlainPluginSetup(1, 0));
  struct TStep {
    const char* mName;
    bool mStatic;
    int mRequested;
    std::vector<std::string> mCalls;
  };
  // The steps share one plug-in and build on each other. Static buffers move the size from 512 to
  // 256; the requests for 1024 and 64 then send no size of their own, but 64 is remembered and
  // sent when static buffers go off. A request of -1 means that the step makes no UpdateBlockSize
  // call.
  const TStep steps[] = {
      {"first size", false, 512, {"SetBlockSize 512"}},
      {"unchanged", false, 512, {}},
      {"static buffers", true, 1024, {"NotifyNeedsStaticProcessingBuffer 1", "SetBlockSize 256"}},
      {"static, another request", true, 64, {}},
      {"off again: the request",
       false,
       -1,
       {"NotifyNeedsStaticProcessingBuffer 0", "SetBlockSize 64"}},
      {"new request", false, 128, {"SetBlockSize 128"}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.mName);
    pPlugin->mCalls.clear();
    if (step.mStatic != pPlugin->NeedsStaticProcessingBuffer()) {
      pPlugin->SetNeedsStaticProcessingBuffer(step.mStatic);
    }
    if (step.mRequested != -1) {
      pPlugin->UpdateBlockSize(step.mRequested);
    }
    EXPECT_EQ(step.mCalls, pPlugin->mCalls);
  }
  EXPECT_EQ(128, pPlugin->BlockSize());

  TPluginNoticeLog log(*pPlugin);
  pPlugin->mCalls.clear();
  pPlugin->mSetup.mLatency = 10;
  // The first call also reads the latency again, which is why 10 is cached below. The second
  // repeats the rate and neither reaches the plug-in nor gives another notice.
  pPlugin->ChangeSampleRate(48000);
  pPlugin->ChangeSampleRate(48000);
  EXPECT_EQ(std::vector<std::string>{"SetSampleRate 48000"}, pPlugin->mCalls);
  EXPECT_EQ(48000, pPlugin->SampleRate());
  EXPECT_EQ(10, pPlugin->CachedLatency());
  EXPECT_EQ(1, log.mLatencyChanged);
}

// Auto suspending and multi processor support start switched on here, so setting them to true
// sends nothing and only the change to false is passed on.
TEST_F(AudioPluginTest, OptionsAndOwnerLocationTellThePluginOnlyOfChanges) {
  TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(PlainPluginSetup(1, 0));
  // No block size was given yet: switching static buffers sets none.
  pPlugin->SetNeedsStaticProcessingBuffer(true);
  pPlugin->SetAutoSuspendingEnabled(true);
  pPlugin->SetAutoSuspendingEnabled(false);
  pPlugin->SetSupportsMultiProcessors(true);
  EXPECT_FALSE(pPlugin->NeedsMainAudioThread());
  pPlugin->SetSupportsMultiProcessors(false);
  EXPECT_TRUE(pPlugin->NeedsMainAudioThread());
  pPlugin->SetOwnerLocation(-1, 3);
  pPlugin->SetOwnerLocation(-1, 3);
  pPlugin->SetEnforceStereoBusRouting();
  // LoadedPlugin hands the plug-in over with an empty call list, so this is the whole record. The
  // repeated owner location adds no line, and stereo bus routing is kept without telling the
  // plug-in.
  EXPECT_EQ(
      (std::vector<std::string>{"NotifyNeedsStaticProcessingBuffer 1", "NotifyAutoSuspending 0",
                                "NotifySupportsMultiProcessors 0", "NotifyOwnerLocation"}),
      pPlugin->mCalls);
  EXPECT_EQ(3, pPlugin->OwnerInstrumentIndex());
  EXPECT_EQ(-1, pPlugin->OwnerTrackIndex());
  EXPECT_TRUE(pPlugin->EnforcesStereoBusRouting());
}

TEST_F(AudioPluginTest, SettingAParameterStoresSetsAndAnnouncesWhileObserved) {
  TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(PlainPluginSetup(3, 4));
  pPlugin->SetParameterAndNotify(0, 0.5f);
  EXPECT_FLOAT_EQ(0.5f, pPlugin->CachedParameterValue(0));
  EXPECT_FLOAT_EQ(0.5f, pPlugin->GetParameterValue(0));

  // The expected notices hold program, index and value, so this program shows up as their leading
  // 2. The fake keeps its values per program too, hence mValues[2] further down.
  pPlugin->ChangeProgram(2, false);
  TPluginNoticeLog log(*pPlugin);
  pPlugin->mSetup.mLatency = 7;
  pPlugin->SetParameterAndNotify(1, 0.25f);
  EXPECT_EQ(0, pPlugin->CachedLatency());  // inactive: not re-read
  pPlugin->SetActive(true);
  pPlugin->mSetup.mLatency = 9;
  pPlugin->SetParameterAndNotify(2, 0.75f);
  // A parameter can change the latency of an active plug-in, so setting one reads the latency
  // again: 9 arrives without a call to UpdateLatency.
  EXPECT_EQ(9, pPlugin->CachedLatency());
  EXPECT_EQ((std::vector<TAutomation>{{2, 1, 0.25f}, {2, 2, 0.75f}}), log.mAutomations);

  // The plug-in grew a parameter: before the cache follows it takes the
  // value and it is announced, but reading the cache there answers 0.
  // Beyond the plug-in's count nothing happens.
  pPlugin->mSetup.mParameters.push_back(pPlugin->mSetup.mParameters.back());
  // Every program has its own row of values, and the current one needs a slot for the new
  // parameter before index 3 is written.
  for (std::vector<float>& values : pPlugin->mValues) {
    values.push_back(0.0f);
  }
  pPlugin->mParameterWrites.clear();
  pPlugin->SetParameterAndNotify(3, 0.5f);
  pPlugin->SetParameterAndNotify(4, 0.5f);
  pPlugin->SetParameterAndNotify(-1, 0.5f);
  EXPECT_EQ(std::vector<int>{3}, pPlugin->mParameterWrites);
  EXPECT_FLOAT_EQ(0.5f, pPlugin->mValues[2][3]);
  EXPECT_EQ((std::vector<TAutomation>{{2, 1, 0.25f}, {2, 2, 0.75f}, {2, 3, 0.5f}}),
            log.mAutomations);
  EXPECT_EQ(0.0f, pPlugin->CachedParameterValue(3));
  EXPECT_FLOAT_EQ(0.5f, pPlugin->CachedOrPluginParameterValue(3));
  EXPECT_EQ(0.0f, pPlugin->CachedParameterValue(-1));
  EXPECT_EQ(0.0f, pPlugin->CachedOrPluginParameterValue(4));
  // Following the count takes the plug-in's values of the new ones and
  // keeps the cached ones; from then on the new one is stored too.
  const float cached = pPlugin->CachedParameterValue(0);
  // Changed behind the cache's back to show that FollowParameterCount fills only the new slots:
  // parameter 0 keeps its cached value and does not become 0.9.
  pPlugin->mValues[2][0] = 0.9f;
  pPlugin->FollowParameterCount();
  EXPECT_EQ(4, pPlugin->CachedParameterCount());
  EXPECT_FLOAT_EQ(0.5f, pPlugin->CachedParameterValue(3));
  EXPECT_FLOAT_EQ(cached, pPlugin->CachedParameterValue(0));
  pPlugin->SetParameterAndNotify(3, 0.125f);
  EXPECT_FLOAT_EQ(0.125f, pPlugin->CachedParameterValue(3));
  EXPECT_FLOAT_EQ(0.125f, pPlugin->CachedOrPluginParameterValue(3));
  pPlugin->SetActive(false);
}

// OnParameterAutomated reports a move the plug-in made itself, so the value goes to the cache and
// the observers but is not written back, as the empty mParameterWrites shows. The plug-in's
// current count decides what is announced, the size of the cache what is stored.
TEST_F(AudioPluginTest, AutomationOutsideThePluginsCountChangesNothing) {
  TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(PlainPluginSetup(3, 0));
  TPluginNoticeLog log(*pPlugin);
  struct TCase {
    int mParameters;
    int mIndex;
    bool mTaken;
    bool mCached;
  };
  // Grown to five, the new ones are heard before the cache follows.
  const TCase cases[] = {{3, -1, false, false}, {3, 3, false, false}, {3, 0, true, true},
                         {3, 2, true, true},    {5, 4, true, false},  {5, 5, false, false}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mIndex);
    if (pPlugin->NumParameters() != test.mParameters) {
      pPlugin->TakeSetup(PlainPluginSetup(test.mParameters, 0));
    }
    log.mAutomations.clear();
    // With five parameters and a cache of three, index 4 is announced yet reads back as 0, while
    // index 5 is beyond the plug-in's count and is neither announced nor stored.
    pPlugin->OnParameterAutomated(test.mIndex, 0.9f);
    EXPECT_EQ(test.mTaken ? 1u : 0u, log.mAutomations.size());
    EXPECT_FLOAT_EQ(test.mCached ? 0.9f : 0.0f, pPlugin->CachedParameterValue(test.mIndex));
  }
  EXPECT_TRUE(pPlugin->mParameterWrites.empty());
  EXPECT_EQ(3, pPlugin->CachedParameterCount());
  // A count that shrank keeps the cache.
  pPlugin->RefreshParameterCache();
  EXPECT_EQ(5, pPlugin->CachedParameterCount());
  pPlugin->TakeSetup(PlainPluginSetup(2, 0));
  pPlugin->RefreshParameterCache();
  pPlugin->FollowParameterCount();
  EXPECT_EQ(5, pPlugin->CachedParameterCount());
}

// Refreshing compares the plug-in's values with the cached ones. Parameter 0 is equal and stays
// silent, 1 changed to 0.8 and 2 is new with 0.5, so two automations are announced, both carrying
// program 3.
TEST_F(AudioPluginTest, RefreshGrowsTheCacheAndAnnouncesOnlyChangedValues) {
  TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(PlainPluginSetup(2, 4));
  TPluginNoticeLog log(*pPlugin);
  // The plug-in grew a parameter, changed one and chose another program
  // on its own.
  pPlugin->mSetup.mParameters.push_back(pPlugin->mSetup.mParameters.back());
  for (std::vector<float>& values : pPlugin->mValues) {
    values.push_back(0.5f);
  }
  pPlugin->mProgram = 3;
  pPlugin->mValues[3][1] = 0.8f;
  pPlugin->mSetup.mLatency = 12;
  pPlugin->RefreshParameterCache();
  EXPECT_EQ(3, pPlugin->CachedParameterCount());
  EXPECT_EQ((std::vector<TAutomation>{{3, 1, 0.8f}, {3, 2, 0.5f}}), log.mAutomations);
  EXPECT_EQ(3, pPlugin->CachedProgram());
  EXPECT_EQ(1, log.mProgramChanged);
  EXPECT_EQ(1, log.mParametersChanged);
  EXPECT_EQ(1, log.mLatencyChanged);
  EXPECT_FLOAT_EQ(0.8f, pPlugin->CachedParameterValue(1));
  EXPECT_FLOAT_EQ(0.5f, pPlugin->CachedParameterValue(2));
}

// With four programs the valid indexes are 0 to 3. Forcing overrides only the check for the
// current program, not the range: 4 and -1 send nothing and leave the stored 1.
TEST_F(AudioPluginTest, ChangeProgramSkipsTheCurrentOneUnlessForced) {
  struct TCase {
    const char* mName;
    int mStart;
    int mIndex;
    bool mForce;
    bool mSets;
    int mStored;
  };
  const TCase cases[] = {
      {"current", 3, 3, false, false, 3},  {"current, forced", 3, 3, true, true, 3},
      {"another", 0, 2, false, true, 2},   {"outside the programs", 1, 4, true, false, 1},
      {"negative", 1, -1, true, false, 1},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(PlainPluginSetup(1, 4));
    pPlugin->mProgram = test.mStart;
    // Setting mProgram changes only the fake. This call makes the cache take it, so that
    // ChangeProgram compares against the start value.
    pPlugin->CheckProgramChanged();
    pPlugin->mCalls.clear();
    pPlugin->ChangeProgram(test.mIndex, test.mForce);
    EXPECT_EQ(test.mSets, !pPlugin->mCalls.empty());
    EXPECT_EQ(test.mStored, pPlugin->CachedProgram());
  }
  TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(PlainPluginSetup(1, 2));
  pPlugin->SetCurrentProgramNameIfChanged(TString(u"Program 0"));
  // Names are compared with case, so one that differs only in its first letter is still written.
  pPlugin->SetCurrentProgramNameIfChanged(TString(u"program 0"));
  EXPECT_EQ("program 0", pPlugin->mSetup.mPrograms[0]);
}

TEST_F(AudioPluginTest, RandomizingBlendsTheSharedRandomStateIntoEveryParameter) {
  TFakePluginSetup setup = PlainPluginSetup(4, 0);
  // Blending nine tenths of 1 with a tenth of a smaller fraction would lower this value, so the
  // last check can tell that the dropped parameter was left alone.
  setup.mParameters[3].mValue = 1.0f;
  TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(setup);
  // The plug-in drops its last parameter while the first is written: the
  // count is asked again after each.
  pPlugin->mOnParameterWrite = [&](int index) {
    if (index == 0) {
      pPlugin->mSetup.mParameters.pop_back();
    }
  };
  const std::vector<float> before = pPlugin->mValues[0];
  // A fixed start makes the draws repeatable. The state is shared, so nothing else may draw from
  // it before the final comparison, which allows exactly three draws.
  SharedRandomState() = 1u;
  pPlugin->RandomizeParameters();
  EXPECT_EQ((std::vector<int>{0, 1, 2}), pPlugin->mParameterWrites);
  uint32_t state = 1u;
  for (int i = 0; i < 3; ++i) {
    // Repeats the generator: unsigned arithmetic wraps and the mask keeps 31 bits, so 1 leads to
    // 1103527590. Divided by 2 to the power of 31 that is about 0.514, and a parameter at 0.5
    // would become 0.45 + 0.0514 = 0.5014.
    state = (12345u - state * 1043968403u) & 0x7FFFFFFFu;
    const float expected = std::clamp(
        0.9f * before[size_t(i)] + 0.1f * float(double(state) / 2147483648.0), 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(expected, pPlugin->CachedParameterValue(i)) << i;
    EXPECT_FLOAT_EQ(expected, pPlugin->mValues[0][size_t(i)]) << i;
  }
  EXPECT_EQ(state, SharedRandomState().load());
  EXPECT_FLOAT_EQ(1.0f, pPlugin->mValues[0][3]);
}

TEST_F(AudioPluginTest, FoldersFallBackToThePluginsAndAreRecordedInTheCache) {
  const std::string root = VelmoraTest::CurrentTestFolder();
  const TDirectory existing(Text(root));
  const TDirectory missing(Text(root + "gone/"));
  struct TCase {
    const char* mName;
    bool mSynth;
    TDirectory mStored;
    const char* mOrDefault;
    const char* mCacheKey;
  };
  const TCase cases[] = {
      {"nothing stored", false, TDirectory(), "/presets/", "Audio/Effects/VST|Fake"},
      {"stored folder is gone", true, missing, "/presets/", "Audio/Generators/VST|Fake"},
      {"stored folder exists", false, existing, root.c_str(), "Audio/Effects/VST|Fake"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TFakePluginSetup setup = PlainPluginSetup(1, 0);
    setup.mIsSynth = test.mSynth;
    TAudioPluginCacheEntry entry;
    entry.mDescription.mPresetPath = test.mStored;
    entry.mDescription.mBankPath = test.mStored;
    TPtr<TFakeAudioPlugin> pPlugin(new TFakeAudioPlugin(setup));
    ASSERT_TRUE(pPlugin->Load(TString(u"/p/fake.so"), TString(), &entry, 1, 44100, 512));
    EXPECT_EQ(test.mOrDefault, Utf8(pPlugin->PresetFolderOrDefault().Path()));
    // The fake's own folders differ for presets and banks, while a stored folder was given for
    // both.
    EXPECT_EQ(std::string(test.mOrDefault) == "/presets/" ? "/banks/" : test.mOrDefault,
              Utf8(pPlugin->BankFolderOrDefault().Path()));

    // The first and third case share a key, so an entry left behind would let the store into
    // Other/ below be recorded.
    mHost.mCache.clear();
    mHost.mCacheUpdates.clear();
    // The same folder, and an empty one, touch nothing; without a cache
    // entry the folder is only kept here.
    pPlugin->StorePresetFolder(test.mStored);
    pPlugin->StoreBankFolder(TDirectory());
    pPlugin->StorePresetFolder(TDirectory(Text(root + "Other/")));
    EXPECT_TRUE(mHost.mCacheUpdates.empty());
    mHost.mCache[test.mCacheKey] = TAudioPluginCacheEntry();
    // The folder kept by now is Other/. This one differs only in case and still counts as new, so
    // folders are compared with case.
    pPlugin->StorePresetFolder(TDirectory(Text(root + "other/")));
    pPlugin->StoreBankFolder(TDirectory(Text(root + "banks/")));
    EXPECT_EQ((std::vector<std::string>{test.mCacheKey, test.mCacheKey}), mHost.mCacheUpdates);
    EXPECT_EQ(root + "other/", Utf8(mHost.mCache[test.mCacheKey].mDescription.mPresetPath.Path()));
    EXPECT_EQ(root + "banks/", Utf8(mHost.mCache[test.mCacheKey].mDescription.mBankPath.Path()));
  }
}

// The status is the message kind plus the channel: 0x90 with channel 2 gives 0x92. Messages with a
// single data value carry 0 as the second.
TEST_F(AudioPluginTest, MidiSendersBuildTheChannelMessages) {
  using VelmoraTest::TFakeMidiEvent;
  TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(PlainPluginSetup(0, 0));
  struct TCase {
    const char* mName;
    std::function<void(TAudioPlugin&)> mSend;
    TFakeMidiEvent mEvent;
  };
  // All notes off and all sound off are controllers 123 and 120; their senders take no final flag
  // and the event carries true there. Pitch bend passes its two data bytes on in the given order.
  const TCase cases[] = {
      {"note on",
       [](TAudioPlugin& p) { p.SendNoteOn(2, 60, 100, 5, false); },
       {0x92, 60, 100, 5, false}},
      {"note off", [](TAudioPlugin& p) { p.SendNoteOff(15, 61, 6, true); }, {0x8F, 61, 0, 6, true}},
      {"poly pressure",
       [](TAudioPlugin& p) { p.SendPolyPressure(1, 62, 33, 7, false); },
       {0xA1, 62, 33, 7, false}},
      {"controller",
       [](TAudioPlugin& p) { p.SendController(0, 7, 99, 8, true); },
       {0xB0, 7, 99, 8, true}},
      {"all notes off", [](TAudioPlugin& p) { p.SendAllNotesOff(3, 9); }, {0xB3, 123, 0, 9, true}},
      {"all sound off",
       [](TAudioPlugin& p) { p.SendAllSoundOff(4, 10); },
       {0xB4, 120, 0, 10, true}},
      {"program change",
       [](TAudioPlugin& p) { p.SendProgramChange(5, 17, 11, false); },
       {0xC5, 17, 0, 11, false}},
      {"channel pressure",
       [](TAudioPlugin& p) { p.SendChannelPressure(6, 44, 12, true); },
       {0xD6, 44, 0, 12, true}},
      {"pitch bend",
       [](TAudioPlugin& p) { p.SendPitchBend(7, 0x7F, 0x40, 13, false); },
       {0xE7, 0x7F, 0x40, 13, false}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // No block runs between the cases, so earlier events would still be pending and the comparison
    // with a single event would fail.
    pPlugin->ClearPendingMidi();
    test.mSend(*pPlugin);
    EXPECT_EQ(std::vector<TFakeMidiEvent>{test.mEvent}, pPlugin->mPendingMidi);
  }
}

TEST_F(AudioPluginTest, MidiSendersKeepTheChannelInItsNibble) {
  // Older instruments store -1 for the first channel; it must never spill
  // into the message kind (0x90 - 1 would be a note-off on channel 16).
  using VelmoraTest::TFakeMidiEvent;
  TPtr<TFakeAudioPlugin> pPlugin = LoadedPlugin(PlainPluginSetup(0, 0));
  struct TCase {
    int mChannel;
    int mNoteOn;
    int mController;
  };
  // Only the low four bits of the channel count: -1 has all bits set and gives 15, so 0x9F, while
  // 16 gives 0, so 0x90.
  const TCase cases[] = {{-1, 0x9F, 0xBF}, {0, 0x90, 0xB0}, {15, 0x9F, 0xBF}, {16, 0x90, 0xB0}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mChannel);
    pPlugin->ClearPendingMidi();
    pPlugin->SendNoteOn(test.mChannel, 60, 100, 0, true);
    pPlugin->SendController(test.mChannel, 7, 99, 0, true);
    EXPECT_EQ((std::vector<TFakeMidiEvent>{{test.mNoteOn, 60, 100, 0, true},
                                           {test.mController, 7, 99, 0, true}}),
              pPlugin->mPendingMidi);
  }
}

}  // namespace

}  // namespace velmora
