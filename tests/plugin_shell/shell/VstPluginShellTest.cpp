#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakeHost.h"
#include "FakePluginParts.h"
#include "plugin_shell/HostBlock.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "platform/ShellGuiTimer.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/VstPluginShell.h"
#include "support/AllocationCounter.h"
#include "support/RealtimeProbe.h"

namespace velmora {

using namespace vst;
using PluginHost::Midi;

class VstShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHost.Reset();
    gFakeParts = TFakePluginParts();
    mpEffect = CreatePluginInstance(FakeHostCallback);
    ASSERT_NE(mpEffect, nullptr);
    mpShell = TVstPluginShell::FromEffect(mpEffect);
    mpDocument = gFakeParts.mpLastDocument;
    mpEngine = gFakeParts.mpLastEngine;
    mIndex = mpShell->InstanceIndex();
  }
  void TearDown() override {
    if (mpEffect) {
      Dispatch(kEffClose);
    }
    EXPECT_EQ(LivePluginInstanceCount(), 0);
    EXPECT_EQ(LivePluginShellCount(), 0);
  }

  TIntPtr Dispatch(int32_t opcode, int32_t index = 0, TIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return mpEffect->mDispatcher(mpEffect, opcode, index, value, ptr, opt);
  }
  void Process(PluginHost::TBlock& buffers, int32_t frames) {
    mpEffect->mProcessReplacing(mpEffect, buffers.mInputPointers.data(), buffers.mOutputPointers.data(), frames);
  }
  void Accumulate(PluginHost::TBlock& buffers, int32_t frames) {
    mpEffect->mProcess(mpEffect, buffers.mInputPointers.data(), buffers.mOutputPointers.data(), frames);
  }
  TIntPtr SetArrangement(int32_t inputs, int32_t outputs) {
    TSpeakerArrangement input = {}, output = {};
    input.mNumChannels = inputs;
    output.mNumChannels = outputs;
    return Dispatch(kEffSetSpeakerArrangement, 0, reinterpret_cast<TIntPtr>(&input), &output);
  }
  // A host change lands while the user holds a gesture open: the document
  // takes it and nothing goes back to the host.
  void ExpectHostChangeInsideAGestureNotEchoed() {
    {
      TScopedInstanceContext context(mIndex);
      mpDocument->BeginManeuver();
      mpEffect->mSetParameter(mpEffect, 4, 0.75f);
      Dispatch(kEffEditIdle);
      mpDocument->EndManeuver();
    }
    EXPECT_EQ(mpDocument->mValues[4], 0.75f);
    EXPECT_TRUE(gHost.TakeNotifications().empty());
  }
  void SendEvents(std::vector<TMidiEvent> events) {
    PluginHost::TEventList list(std::move(events));
    Dispatch(kEffProcessEvents, 0, 0, list.List());
  }
  std::string Text(int32_t opcode, int32_t index = 0) {
    char text[256];
    std::memset(text, 'x', sizeof(text));
    text[255] = '\0';
    Dispatch(opcode, index, 0, text);
    return text;
  }

  TEffect* mpEffect = nullptr;
  TVstPluginShell* mpShell = nullptr;
  TFakeDocument* mpDocument = nullptr;
  TFakeEngine* mpEngine = nullptr;
  int32_t mIndex = -1;
};

TEST_F(VstShellTest, TheEffectRecordAndNamesIdentifyTheInstrument) {
  EXPECT_EQ(mpEffect->mMagic, FourCharacters('V', 's', 't', 'P'));
  EXPECT_EQ(mpEffect->mUniqueId, 1447907416);  // 'VMPX'
  EXPECT_EQ(mpEffect->mVersion, 100);
  EXPECT_EQ(mpEffect->mNumPrograms, 128);
  EXPECT_EQ(mpEffect->mNumParams, 8);
  EXPECT_EQ(mpEffect->mNumInputs, 2);
  EXPECT_EQ(mpEffect->mNumOutputs, 24);
  EXPECT_EQ(mpEffect->mFlags, kFlagIsSynth | kFlagCanReplacing | kFlagProgramChunks);  // no editor yet
  EXPECT_EQ(Text(kEffGetEffectName), "Velmora Plexa");
  EXPECT_EQ(Text(kEffGetProductString), "Velmora Plexa");
  EXPECT_EQ(Text(kEffGetVendorString), "Velmora");
  EXPECT_EQ(Dispatch(kEffGetVendorVersion), 100);
  EXPECT_EQ(Dispatch(kEffGetPlugCategory), kPlugCategorySynth);
  EXPECT_EQ(Dispatch(kEffGetVstVersion), 2400);
  EXPECT_EQ(Dispatch(kEffKeysRequired), 1);  // 1: no keys wanted
  EXPECT_EQ(Dispatch(kEffEditOpen, 0, 0, this), 0);
  EXPECT_EQ(Dispatch(kEffCanBeAutomated, 3), 1);
}

TEST_F(VstShellTest, CanDoAnswersItsTable) {
  const struct {
    const char* mText;
    TIntPtr mAnswer;
  } cases[] = {{"receiveVstEvents", 1},      {"receiveVstMidiEvent", 1},   {"receiveVstMidiEvents", 1},
               {"sendVstEvents", -1},        {"sendVstMidiEvent", -1},     {"sendVstMidiEvents", -1},
               {"receiveVstTimeInfo", 1},    {"conformsToWindowRules", 1}, {"openCloseAnyThread", -1},
               {"midiProgramNames", -1},     {"canSerializeParameters", 1}, {"receiveVstEventsX", 0},
               {"bypass", 0},                {"", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Dispatch(kEffCanDo, 0, 0, const_cast<char*>(c.mText)), c.mAnswer) << c.mText;
  }
  EXPECT_EQ(Dispatch(kEffCanDo, 0, 0, nullptr), -1);
  mpEngine->mCanReceiveMidi = false;
  EXPECT_EQ(Dispatch(kEffCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")), -1);
}

TEST_F(VstShellTest, PinsAreNamedAndUnknownPinsRefused) {
  TPinProperties pin;
  const struct {
    int32_t mOpcode;
    int32_t mIndex;
    const char* mLabel;
  } named[] = {{kEffGetInputProperties, 0, "In 01"},
               {kEffGetInputProperties, 1, "In 01"},
               {kEffGetOutputProperties, 2, "Out 02"},
               {kEffGetOutputProperties, 23, "Out 12"}};
  for (const auto& c : named) {
    std::memset(&pin, 0x55, sizeof(pin));
    ASSERT_EQ(Dispatch(c.mOpcode, c.mIndex, 0, &pin), 1);
    EXPECT_STREQ(pin.mLabel, c.mLabel);
    EXPECT_EQ(std::string(pin.mShortLabel), std::string(c.mLabel).substr(0, 6));
    EXPECT_EQ(pin.mFlags, kPinIsActive | kPinIsStereo);
    EXPECT_EQ(pin.mArrangementType, 0);
  }
  for (const auto& [opcode, index] : {std::pair{kEffGetInputProperties, 2}, std::pair{kEffGetInputProperties, -1},
                                      std::pair{kEffGetOutputProperties, 24}}) {
    EXPECT_EQ(Dispatch(opcode, index, 0, &pin), 0) << index;
  }
  EXPECT_EQ(Dispatch(kEffGetOutputProperties, 0, 0, nullptr), 0);

  // A pin outside the current configuration exists without a name.
  ASSERT_EQ(SetArrangement(2, 4), 1);
  ASSERT_EQ(Dispatch(kEffGetOutputProperties, 5, 0, &pin), 1);
  EXPECT_STREQ(pin.mLabel, "");
  EXPECT_EQ(pin.mFlags, 0);
}

TEST_F(VstShellTest, SetParameterClampsAndIgnoresBadIndexes) {
  const struct {
    float mSent;
    float mStored;
  } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f},
               {0.25f, 0.25f}, {std::numeric_limits<float>::infinity(), 1.0f}};
  for (const auto& c : cases) {
    mpDocument->mValues[2] = 0.5f;
    mpEffect->mSetParameter(mpEffect, 2, c.mSent);
    EXPECT_EQ(mpEffect->mGetParameter(mpEffect, 2), c.mStored) << c.mSent;
  }
  mpEffect->mSetParameter(mpEffect, 8, 0.5f);
  mpEffect->mSetParameter(mpEffect, -1, 0.5f);
  EXPECT_EQ(mpEffect->mGetParameter(mpEffect, 8), 0.0f);
  EXPECT_EQ(mpEffect->mGetParameter(mpEffect, -3), 0.0f);
  // Host changes are never echoed, not even inside a gesture.
  ExpectHostChangeInsideAGestureNotEchoed();
}

// A host thread hands over a value while the GUI role copies the
// document's older one for host reads: the host still reads its own value.
TEST_F(VstShellTest, AHostValueHandedOverWhileTheGuiRoleReadsTheDocumentStands) {
  mpEffect->mSetParameter(mpEffect, 6, 0.25f);
  mpDocument->mWhileReading = [this] {
    std::thread host([this] { mpEffect->mSetParameter(mpEffect, 6, 0.75f); });
    host.join();
  };
  Dispatch(kEffGetProgram);  // one GUI-role turn
  EXPECT_EQ(mpDocument->mValues[6], 0.25f);
  EXPECT_EQ(mpEffect->mGetParameter(mpEffect, 6), 0.75f);
  Dispatch(kEffGetProgram);
  EXPECT_EQ(mpDocument->mValues[6], 0.75f);
  EXPECT_EQ(mpEffect->mGetParameter(mpEffect, 6), 0.75f);
}

// Hosts set and read parameters from any thread, the audio thread among
// them: those calls lock and allocate nothing and leave the document to the
// GUI role, which takes the host's value at its next turn.
TEST_F(VstShellTest, HostParameterCallsLeaveTheDocumentToTheGuiRole) {
  mpDocument->mWatchesGuiRole = true;
  std::thread host([this] {
    mpEffect->mSetParameter(mpEffect, 3, 0.6f);
    EXPECT_EQ(mpEffect->mGetParameter(mpEffect, 3), 0.6f);
  });
  host.join();
  EXPECT_EQ(mpDocument->mCallsOutsideGuiRole.load(), 0);
  EXPECT_EQ(mpDocument->mValues[3], 0.0f);
  EXPECT_EQ(Dispatch(kEffEditIdle), 1);
  EXPECT_EQ(mpDocument->mValues[3], 0.6f);

  TEffect* effect = mpEffect;
  const TRealtimeCounts counts = TRealtimeProbe::Run([effect](TRealtimeProbe& probe) {
    effect->mSetParameter(effect, 5, 0.1f);
    probe.Begin();
    for (int i = 0; i < 20; ++i) {
      effect->mSetParameter(effect, i % 8, float(i) / 20.0f);
      EXPECT_EQ(effect->mGetParameter(effect, i % 8), float(i) / 20.0f);
    }
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  EXPECT_EQ(mpDocument->mCallsOutsideGuiRole.load(), 0);
  // The last value of each parameter arrives, and nothing goes back.
  Dispatch(kEffGetProgram);
  EXPECT_EQ(mpDocument->mValues[3], 19.0f / 20.0f);
  EXPECT_EQ(mpDocument->mValues[4], 12.0f / 20.0f);
  EXPECT_TRUE(gHost.TakeNotifications().empty());
}

// The shell's parameter records are rebuilt when a new instrument brings
// new parameters; a host's setParameter under way must not hold on to one.
TEST_F(VstShellTest, SetParameterSurvivesANewInstrumentsParameters) {
  mpDocument->mReplacesInstrumentOnNextSet = true;
  mpEffect->mSetParameter(mpEffect, 3, 0.5f);
  Dispatch(kEffEditIdle);
  EXPECT_TRUE(mpDocument->mUsesOtherParameters);
  EXPECT_EQ(mpEffect->mGetParameter(mpEffect, 3), 0.5f);
  // Host changes on the new parameters are still not echoed.
  gHost.TakeNotifications();
  ExpectHostChangeInsideAGestureNotEchoed();
}

TEST_F(VstShellTest, AGuiGestureSendsOneBeginEditAnAutomateEachChangeAndOneEndEdit) {
  TScopedInstanceContext context(mIndex);
  mpDocument->SetParameter(1, 0.3f);  // outside a gesture: not the user's edit
  mpDocument->BeginManeuver();
  mpDocument->SetParameter(2, 0.1f);
  mpDocument->SetParameter(2, 0.2f);
  mpDocument->SetParameter(3, 0.5f);
  {
    TScopedThreadRole audio(kThreadRoleAudio);  // the engine's changes are no gesture
    mpDocument->SetParameter(5, 0.5f);
  }
  mpDocument->EndManeuver();
  const std::vector<THostNotification> expected = {
      {kHostBeginEdit, 2, 0.0f}, {kHostAutomate, 2, 0.1f}, {kHostAutomate, 2, 0.2f}, {kHostBeginEdit, 3, 0.0f},
      {kHostAutomate, 3, 0.5f},  {kHostEndEdit, 2, 0.0f},  {kHostEndEdit, 3, 0.0f}};
  EXPECT_EQ(gHost.TakeNotifications(), expected);
  mpDocument->SetParameter(2, 0.9f);
  EXPECT_TRUE(gHost.TakeNotifications().empty());
}

TEST_F(VstShellTest, ProgramChangesFromTheHostAreNotEchoed) {
  Dispatch(kEffSetProgram, 0, 5);
  EXPECT_EQ(Dispatch(kEffGetProgram), 5);
  Dispatch(kEffSetProgram, 0, 128);
  Dispatch(kEffSetProgram, 0, -1);
  EXPECT_EQ(Dispatch(kEffGetProgram), 5);
  EXPECT_TRUE(gHost.TakeNotifications().empty());
  {
    TScopedInstanceContext context(mIndex);
    mpDocument->SetProgram(7);
  }
  EXPECT_EQ(gHost.TakeNotifications(), (std::vector<THostNotification>{{kHostUpdateDisplay, 0, 0.0f}}));

  char name[64] = "Lead";
  Dispatch(kEffSetProgramName, 0, 0, name);
  EXPECT_EQ(Text(kEffGetProgramName), "Lead");
  char indexed[64];
  EXPECT_EQ(Dispatch(kEffGetProgramNameIndexed, 5, 0, indexed), 1);
  EXPECT_STREQ(indexed, "Program 5");
  EXPECT_EQ(Dispatch(kEffGetProgramNameIndexed, 128, 0, indexed), 0);
  EXPECT_EQ(Dispatch(kEffGetProgramNameIndexed, -1, 0, indexed), 0);
}

TEST_F(VstShellTest, ANewInstrumentIsSweptToTheHostUnlessTheHostSetItsChunk) {
  {
    TScopedInstanceContext context(mIndex);
    mpDocument->mValues[6] = 0.5f;
    mpDocument->ReplaceInstrument();
  }
  std::vector<THostNotification> notifications = gHost.TakeNotifications();
  ASSERT_EQ(notifications.size(), 9u);
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(notifications[size_t(i)], (THostNotification{kHostAutomate, i, i == 6 ? 0.5f : 0.0f}));
  }
  EXPECT_EQ(notifications[8].mOpcode, kHostUpdateDisplay);

  float values[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  EXPECT_EQ(Dispatch(kEffSetChunk, 0, sizeof(values), values), 0);
  EXPECT_EQ(mpEffect->mGetParameter(mpEffect, 7), 0.8f);
  // The host's bytes, not a copy: a chunk of samples is large.
  EXPECT_EQ(mpDocument->mpSetChunkBytes, reinterpret_cast<const char*>(values));
  EXPECT_EQ(gHost.TakeNotifications(), (std::vector<THostNotification>{{kHostUpdateDisplay, 0, 0.0f}}));
}

TEST_F(VstShellTest, ChunksRoundTripAndACorruptOneChangesNothing) {
  mpEffect->mSetParameter(mpEffect, 0, 0.25f);
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(Dispatch(kEffGetChunk, 0, 0, &first), 32);
  float stored[8];
  std::memcpy(stored, first, sizeof(stored));
  EXPECT_EQ(stored[0], 0.25f);
  ASSERT_EQ(Dispatch(kEffGetChunk, 1, 0, &second), 32);
  std::memcpy(stored, second, sizeof(stored));
  EXPECT_EQ(stored[0], 0.25f);

  const char corrupt[3] = {1, 2, 3};
  EXPECT_EQ(Dispatch(kEffSetChunk, 0, sizeof(corrupt), const_cast<char*>(corrupt)), 0);
  EXPECT_EQ(mpEffect->mGetParameter(mpEffect, 0), 0.25f);
  EXPECT_EQ(Dispatch(kEffSetChunk, 0, 0, nullptr), 0);
  EXPECT_EQ(Dispatch(kEffSetChunk, 0, 32, nullptr), 0);
  EXPECT_EQ(Dispatch(kEffGetChunk, 0, 0, nullptr), 0);
}

TEST_F(VstShellTest, NothingThrownReachesTheHost) {
  mpDocument->mThrows = true;
  mpEffect->mSetParameter(mpEffect, 1, 0.5f);
  EXPECT_EQ(Dispatch(kEffEditIdle), 1);
  // The value the document kept is what the host reads.
  EXPECT_EQ(mpEffect->mGetParameter(mpEffect, 1), 0.0f);
  char name[64] = "old";
  EXPECT_EQ(Dispatch(kEffGetProgramNameIndexed, 3, 0, name), 0);
  Dispatch(kEffGetProgramName, 0, 0, name);
  mpDocument->mThrows = false;
  mpEffect->mSetParameter(mpEffect, 1, 0.5f);
  Dispatch(kEffEditIdle);
  EXPECT_EQ(mpDocument->mValues[1], 0.5f);
  EXPECT_EQ(mpEffect->mGetParameter(mpEffect, 1), 0.5f);
}

TEST_F(VstShellTest, ParameterTextsComeFromTheDocument) {
  mpEffect->mSetParameter(mpEffect, 2, 0.5f);
  EXPECT_EQ(Text(kEffGetParamName, 2), "Macro 3");  // cut at the 8 bytes of the call
  EXPECT_EQ(Text(kEffGetParamLabel, 2), "%");
  EXPECT_EQ(Text(kEffGetParamDisplay, 2), "50");  // the label goes, the blank too
  char untouched[8] = "keep";
  Dispatch(kEffGetParamName, 8, 0, untouched);
  Dispatch(kEffGetParamDisplay, -1, 0, untouched);
  EXPECT_STREQ(untouched, "keep");
}

TEST_F(VstShellTest, VendorSpecificTextCallsNeedTheHostsCanDo) {
  char text[256] = "25";
  EXPECT_EQ(Dispatch(kEffVendorSpecific, 27, 2, text), 0);
  Dispatch(kEffCanDo, 0, 0, const_cast<char*>("canSerializeParameters"));
  EXPECT_EQ(Dispatch(kEffVendorSpecific, 27, 2, text), 1);
  EXPECT_STREQ(text, "0.250000");
  std::strcpy(text, "abc");
  EXPECT_EQ(Dispatch(kEffVendorSpecific, 27, 2, text), -1);
  EXPECT_EQ(Dispatch(kEffVendorSpecific, 7, 3, text, 0.5f), 1);
  EXPECT_STREQ(text, "50 %");
  EXPECT_EQ(Dispatch(kEffVendorSpecific, 7, 8, text, 0.5f), 0);
  EXPECT_EQ(Dispatch(kEffVendorSpecific, 7, -1, text, 0.5f), 0);
  EXPECT_EQ(Dispatch(kEffVendorSpecific, 7, 0, nullptr, 0.5f), 0);
  EXPECT_EQ(Dispatch(kEffVendorSpecific, 8, 0, text, 0.5f), 0);
}

TEST_F(VstShellTest, TheHostsTimeInfoIsFilteredForTheEngine) {
  Dispatch(kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
  Dispatch(kEffSetBlockSize, 0, 64);
  Dispatch(kEffMainsChanged, 0, 1);
  PluginHost::TBlock buffers(64, 0.0f, 0.0f);
  Process(buffers, 64);
  EXPECT_FALSE(mpEngine->mHadTimeInfo);  // no time info from the host

  gHost.mGivesTimeInfo = true;
  gHost.mTimeInfo.mSampleRate = 48000.0;
  gHost.mTimeInfo.mSamplePos = 4800.0;
  const struct {
    double mTempo;
    int32_t mNumerator, mDenominator;
    bool mTempoKept, mSignatureKept;
  } cases[] = {{0.0, 4, 4, false, true},
               {10000.0, 4, 4, false, true},
               {120.0, 7, 8, true, true},
               {120.0, 1000, 4, true, false},
               {9998.0, 0, 4, true, false}};
  for (const auto& c : cases) {
    gHost.mTimeInfo.mTempo = c.mTempo;
    gHost.mTimeInfo.mTimeSigNumerator = c.mNumerator;
    gHost.mTimeInfo.mTimeSigDenominator = c.mDenominator;
    gHost.mTimeInfo.mFlags = kTempoValid | kTimeSigValid | kTransportPlaying;
    Process(buffers, 64);
    ASSERT_TRUE(mpEngine->mHadTimeInfo);
    const TAudioTimeInfo& info = mpEngine->mLastTimeInfo;
    EXPECT_EQ((info.mFlags & TAudioTimeInfo::kTempoValid) != 0, c.mTempoKept) << c.mTempo;
    EXPECT_EQ((info.mFlags & TAudioTimeInfo::kTimeSignatureValid) != 0, c.mSignatureKept) << c.mNumerator;
    EXPECT_EQ(info.mSampleRate, 48000);
    EXPECT_EQ(info.mBlockSize, 64);
    EXPECT_EQ(info.mSamplePosition, 4800.0);
    EXPECT_EQ(info.mPlaying, 1);
  }
  gHost.mProcessLevel = kProcessLevelOffline;
  gHost.mTimeInfo.mFlags = kPpqPosValid | kCyclePosValid | kTransportCycleActive;
  gHost.mTimeInfo.mPpqPos = 3.5;
  gHost.mTimeInfo.mCycleEndPos = 8.0;
  Process(buffers, 64);
  const TAudioTimeInfo& info = mpEngine->mLastTimeInfo;
  EXPECT_EQ(info.mOffline, 1);
  EXPECT_EQ(info.mPlaying, 0);
  EXPECT_EQ(info.mBeatPosition, 3.5);
  EXPECT_EQ(info.mLoopActive, 1);
  EXPECT_EQ(info.mLoopEnd, 8.0);
  gHost.mTimeInfo.mSampleRate = 0.0;
  Process(buffers, 64);
  EXPECT_FALSE(mpEngine->mHadTimeInfo);
}

TEST_F(VstShellTest, SpeakerArrangementsChangeOnlyWhileSuspended) {
  Dispatch(kEffMainsChanged, 0, 1);
  EXPECT_EQ(SetArrangement(2, 24), 1);
  EXPECT_EQ(SetArrangement(2, 4), 0);  // "Host requests channel config change while plugin is running"
  Dispatch(kEffMainsChanged, 0, 0);
  const struct {
    int32_t mInputs, mOutputs;
    TIntPtr mAnswer;
  } cases[] = {{2, 3, 0}, {2, 26, 0}, {4, 24, 0}, {-2, 4, 0}, {1, 2, 0}, {0, 2, 1}, {2, 4, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(SetArrangement(c.mInputs, c.mOutputs), c.mAnswer) << c.mInputs << "/" << c.mOutputs;
  }
  TSpeakerArrangement* inputs = nullptr;
  TSpeakerArrangement* outputs = nullptr;
  ASSERT_EQ(Dispatch(kEffGetSpeakerArrangement, 0, reinterpret_cast<TIntPtr>(&inputs), &outputs), 1);
  EXPECT_EQ(inputs->mType, kSpeakerArrangementStereo);
  EXPECT_EQ(inputs->mNumChannels, 2);
  EXPECT_EQ(outputs->mNumChannels, 4);
  TSpeakerArrangement output = {};
  EXPECT_EQ(Dispatch(kEffSetSpeakerArrangement, 0, 0, &output), 0);
}

// After a narrower arrangement the host's arrays hold only its channels:
// exactly sized here, so that a read or write past them is caught.
TEST_F(VstShellTest, ANarrowedArrangementUsesOnlyTheHostsPointers) {
  ASSERT_EQ(SetArrangement(2, 4), 1);
  Dispatch(kEffMainsChanged, 0, 1);
  std::vector<std::vector<float>> channels(6, std::vector<float>(16, 9.0f));
  std::fill(channels[0].begin(), channels[0].end(), 0.0f);
  std::fill(channels[1].begin(), channels[1].end(), 0.0f);
  const std::unique_ptr<float*[]> inputs(new float* [2] { channels[0].data(), channels[1].data() });
  const std::unique_ptr<float*[]> outputs(new float* [4] {
    channels[2].data(), channels[3].data(), channels[4].data(), channels[5].data()
  });
  mpEffect->mProcessReplacing(mpEffect, inputs.get(), outputs.get(), 16);
  EXPECT_EQ(channels[5][15], 0.5f);
  for (auto& channel : channels) std::fill(channel.begin(), channel.end(), 0.25f);
  mpEffect->mProcess(mpEffect, inputs.get(), outputs.get(), 16);
  EXPECT_EQ(channels[2][0], 0.5f);  // the input pair, added
  EXPECT_EQ(channels[5][15], 0.75f);
}

TEST_F(VstShellTest, InPlaceAndSharedBuffersAreScaledOnce) {
  Dispatch(kEffMainsChanged, 0, 1);
  PluginHost::TBlock buffers(16, 7.0f, 0.25f);
  // In place: the first output pair is the input pair; both inputs share
  // one buffer; outputs 4 and 5 share one too.
  buffers.mInputPointers[1] = buffers.mInputPointers[0];
  buffers.mOutputPointers[0] = buffers.mInputPointers[0];
  buffers.mOutputPointers[1] = buffers.mInputPointers[0];
  buffers.mOutputPointers[5] = buffers.mOutputPointers[4];
  Process(buffers, 16);
  EXPECT_EQ(buffers.mInputs[0][15], 0.25f);
  EXPECT_EQ(buffers.mOutputs[4][0], 0.5f);
  EXPECT_EQ(buffers.mOutputs[23][15], 0.5f);
  // The next block shares less: what was shared is scaled on its own now.
  buffers.mOutputPointers[5] = buffers.mOutputs[5].data();
  Process(buffers, 16);
  EXPECT_EQ(buffers.mOutputs[4][0], 0.5f);
  EXPECT_EQ(buffers.mOutputs[5][15], 0.5f);
}

// Silent inputs skip the scaling both ways; a silent input the host also
// hands as an output still has the engine's sound scaled back in it.
TEST_F(VstShellTest, SilentInputsComeBackAsTheyWereAndSharedOnesAreScaled) {
  struct TCase {
    float mInput;
    bool mSharedWithOutput2;
    float mInputAfter;  // the input buffer after the block
    float mPairZero;    // the engine's copy of the input, scaled back
  };
  const TCase cases[] = {
      {0.0f, false, 0.0f, 0.0f},
      {-0.0f, false, -0.0f, -0.0f},
      {0.25f, false, 0.25f, 0.25f},
      // The engine's level, scaled back, in the buffer the input shares.
      {0.0f, true, 0.5f, 0.0f},
  };
  Dispatch(kEffMainsChanged, 0, 1);
  for (const TCase& c : cases) {
    PluginHost::TBlock buffers(16, 7.0f, c.mInput);
    if (c.mSharedWithOutput2) buffers.mOutputPointers[2] = buffers.mInputPointers[0];
    Process(buffers, 16);
    EXPECT_EQ(std::bit_cast<uint32_t>(buffers.mInputs[0][15]), std::bit_cast<uint32_t>(c.mInputAfter))
        << c.mInput << " " << c.mSharedWithOutput2;
    EXPECT_EQ(std::bit_cast<uint32_t>(buffers.mInputs[1][0]), std::bit_cast<uint32_t>(c.mInput));
    EXPECT_EQ(std::bit_cast<uint32_t>(buffers.mOutputs[1][0]), std::bit_cast<uint32_t>(c.mPairZero));
    EXPECT_EQ(buffers.mOutputs[3][15], 0.5f);
  }
}

// Pairs the engine left silent hold zeros and are not scaled (the fake
// renders them all, so a skipped pair shows the engine's level); outputs
// sharing a buffer are all scaled, since a pair's silence no longer says
// what the buffer holds.
TEST_F(VstShellTest, PairsTheEngineLeftSilentAreNotScaled) {
  Dispatch(kEffMainsChanged, 0, 1);
  mpEngine->mSilentPairs = (uint64_t(1) << 1) | (uint64_t(1) << 11);
  PluginHost::TBlock buffers(16, 7.0f, 0.0f);
  Process(buffers, 16);
  for (int32_t channel = 2; channel < 24; ++channel) {
    const bool silent = channel / 2 == 1 || channel / 2 == 11;
    EXPECT_EQ(buffers.mOutputs[size_t(channel)][15], silent ? TFakeEngine::kEngineLevel : 0.5f)
        << channel;
  }
  buffers.mOutputPointers[5] = buffers.mOutputPointers[4];
  Process(buffers, 16);
  EXPECT_EQ(buffers.mOutputs[2][0], 0.5f);
  EXPECT_EQ(buffers.mOutputs[23][15], 0.5f);
}

// The shell keeps what it worked out from the host's buffers while they
// stay; each change between blocks is followed in the next one.
TEST_F(VstShellTest, TheHostsBuffersAreFollowedBlockByBlock) {
  Dispatch(kEffMainsChanged, 0, 1);
  PluginHost::TBlock buffers(16, 9.0f, 0.25f);
  const auto refill = [&buffers] {
    for (auto& channel : buffers.mOutputs) std::fill(channel.begin(), channel.end(), 9.0f);
  };
  Process(buffers, 16);
  EXPECT_EQ(buffers.mOutputs[0][15], 0.25f);  // the input pair
  EXPECT_EQ(buffers.mOutputs[7][15], 0.5f);
  // Another buffer for output 7: the old one is the host's again.
  std::vector<float> other(16, 9.0f);
  buffers.mOutputPointers[7] = other.data();
  refill();
  Process(buffers, 16);
  EXPECT_EQ(other[15], 0.5f);
  EXPECT_EQ(buffers.mOutputs[7][15], 9.0f);
  // An input left out: no input, and the other one is left as it came.
  buffers.mInputPointers[1] = nullptr;
  Process(buffers, 16);
  EXPECT_EQ(buffers.mOutputs[0][15], 0.5f);
  EXPECT_EQ(buffers.mInputs[0][15], 0.25f);
  buffers.mInputPointers[1] = buffers.mInputs[1].data();
  Process(buffers, 16);
  EXPECT_EQ(buffers.mOutputs[0][15], 0.25f);
  // An output left out: no block, then blocks again once it is back.
  const int32_t blocks = mpEngine->mBlocks;
  buffers.mOutputPointers[7] = nullptr;
  refill();
  Process(buffers, 16);
  Process(buffers, 16);
  EXPECT_EQ(mpEngine->mBlocks, blocks);
  EXPECT_EQ(buffers.mOutputs[3][15], 9.0f);
  buffers.mOutputPointers[7] = buffers.mOutputs[7].data();
  Process(buffers, 16);
  EXPECT_EQ(mpEngine->mBlocks, blocks + 1);
  EXPECT_EQ(buffers.mOutputs[7][15], 0.5f);
  EXPECT_EQ(buffers.mOutputs[3][15], 0.5f);
}

// The engine may keep what it made of lists of the generation it saw: a
// generation stays only while every pointer does.
TEST_F(VstShellTest, TheListsKeepTheirGenerationOnlyWhileTheHostsBuffersStay) {
  Dispatch(kEffMainsChanged, 0, 1);
  PluginHost::TBlock buffers(16, 9.0f, 0.25f);
  std::vector<float> other(16, 9.0f);
  struct TCase {
    const char* mName;
    std::function<void(PluginHost::TBlock&)> mChange;
    bool mNewGeneration;
  };
  const std::vector<TCase> cases = {
      {"the same buffers", [](PluginHost::TBlock&) {}, false},
      {"the same buffers in another array",
       [](PluginHost::TBlock& block) {
         block.mOutputPointers = std::vector<float*>(block.mOutputPointers);
         block.mInputPointers = std::vector<float*>(block.mInputPointers);
       },
       false},
      {"another buffer for an output",
       [&](PluginHost::TBlock& block) { block.mOutputPointers[7] = other.data(); }, true},
      {"the output's buffer back",
       [](PluginHost::TBlock& block) { block.mOutputPointers[7] = block.mOutputs[7].data(); },
       true},
      // The last pointers are compared on their own.
      {"another buffer for the last output",
       [&](PluginHost::TBlock& block) { block.mOutputPointers.back() = other.data(); }, true},
      {"the last output's buffer back",
       [](PluginHost::TBlock& block) {
         block.mOutputPointers.back() = block.mOutputs.back().data();
       },
       true},
      {"an input left out", [](PluginHost::TBlock& block) { block.mInputPointers[1] = nullptr; },
       true},
      {"still left out", [](PluginHost::TBlock&) {}, false},
      {"the input back",
       [](PluginHost::TBlock& block) { block.mInputPointers[1] = block.mInputs[1].data(); }, true},
      {"an input that is an output",
       [](PluginHost::TBlock& block) { block.mInputPointers[0] = block.mOutputs[0].data(); }, true},
      {"the outputs swapped",
       [](PluginHost::TBlock& block) {
         std::swap(block.mOutputPointers[2], block.mOutputPointers[3]);
       },
       true},
  };
  Process(buffers, 16);
  uint64_t generation = mpEngine->mGenerations[0];
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    test.mChange(buffers);
    Process(buffers, 16);
    const uint64_t* seen = mpEngine->mGenerations;
    EXPECT_NE(seen[0], 0u);
    EXPECT_TRUE(seen[1] == seen[0] && seen[2] == seen[0] && seen[3] == seen[0]);
    EXPECT_EQ(seen[0] != generation, test.mNewGeneration);
    generation = seen[0];
    // The lists hold the host's pointers of this block, pair by pair.
    const bool withInput = buffers.mInputPointers[0] && buffers.mInputPointers[1];
    EXPECT_EQ(mpEngine->mListed[0][0], withInput ? buffers.mInputPointers[0] : nullptr);
    EXPECT_EQ(mpEngine->mListed[1][0], withInput ? buffers.mInputPointers[1] : nullptr);
    for (int32_t pair = 0; pair < 12; ++pair) {
      EXPECT_EQ(mpEngine->mListed[2][pair], buffers.mOutputPointers[size_t(2 * pair)]) << pair;
      EXPECT_EQ(mpEngine->mListed[3][pair], buffers.mOutputPointers[size_t(2 * pair + 1)]) << pair;
    }
  }
}

TEST_F(VstShellTest, HostileBlocksGetSaneRatesAndSilenceBeyondTheBlock) {
  Dispatch(kEffSetSampleRate, 0, 0, nullptr, std::numeric_limits<float>::quiet_NaN());
  Dispatch(kEffSetBlockSize, 0, -5);
  PluginHost::TBlock buffers(2000, 9.0f, 0.0f);
  Process(buffers, 7);  // before any resume
  EXPECT_EQ(mpEngine->mResumeCount, 1);
  EXPECT_EQ(mpEngine->SampleRate(), 44100);
  EXPECT_EQ(mpEngine->BlockSize(), 1024);
  EXPECT_EQ(mpEngine->mLastFrames, 7);
  Process(buffers, 1);
  EXPECT_EQ(mpEngine->mLastFrames, 1);
  const int32_t blocks = mpEngine->mBlocks;
  Process(buffers, 0);
  Process(buffers, -10);
  EXPECT_EQ(mpEngine->mBlocks, blocks);

  Dispatch(kEffSetSampleRate, 0, 0, nullptr, -1.0f);
  Dispatch(kEffSetBlockSize, 0, 64);
  Dispatch(kEffMainsChanged, 0, 1);
  EXPECT_EQ(mpEngine->SampleRate(), 44100);
  Process(buffers, 100);
  EXPECT_EQ(mpEngine->mLastFrames, 64);
  EXPECT_EQ(buffers.mOutputs[3][63], 0.5f);
  EXPECT_EQ(buffers.mOutputs[3][64], 0.0f);
  EXPECT_EQ(buffers.mOutputs[23][99], 0.0f);
  EXPECT_EQ(buffers.mOutputs[23][100], 9.0f);
}

TEST_F(VstShellTest, MissingHostChannelsAreSurvived) {
  Dispatch(kEffMainsChanged, 0, 1);
  PluginHost::TBlock buffers(16, 9.0f, 0.25f);
  buffers.mInputPointers[1] = nullptr;
  Process(buffers, 16);  // rendered without input
  EXPECT_EQ(buffers.mOutputs[0][0], 0.5f);
  EXPECT_EQ(buffers.mInputs[0][0], 0.25f);
  buffers = PluginHost::TBlock(16, 9.0f, 0.25f);
  buffers.mOutputPointers[7] = nullptr;
  Process(buffers, 16);
  Accumulate(buffers, 16);
  EXPECT_EQ(buffers.mOutputs[0][0], 9.0f);
  mpEffect->mProcessReplacing(mpEffect, nullptr, nullptr, 16);
}

TEST_F(VstShellTest, DisabledAudioSilencesTheCurrentOutputsAndDropsMidi) {
  ASSERT_EQ(SetArrangement(2, 4), 1);
  mpEngine->mAudioDisabled = true;
  PluginHost::TBlock buffers(8, 9.0f, 0.0f);
  Process(buffers, 8);
  EXPECT_EQ(buffers.mOutputs[3][7], 0.0f);
  EXPECT_EQ(buffers.mOutputs[4][0], 9.0f);  // no channel of the host's
  buffers = PluginHost::TBlock(8, 9.0f, 0.0f);
  Accumulate(buffers, 8);
  EXPECT_EQ(buffers.mOutputs[0][0], 0.0f);
  EXPECT_EQ(buffers.mOutputs[4][0], 9.0f);
  std::vector<TMidiEvent> events = {Midi(0x90, 60, 100, 0)};
  mpEngine->mReceived.Reserve(4);
  SendEvents(events);
  Process(buffers, 8);
  // Nor do they wait for the audio to come back.
  mpEngine->mAudioDisabled = false;
  Process(buffers, 8);
  EXPECT_EQ(mpEngine->mReceived.Count(), 0);
  EXPECT_EQ(mpEngine->mBlocks, 1);
}

TEST_F(VstShellTest, AudioThatGoesOffAsTheBlockTakesItsRoleGivesSilence) {
  Dispatch(kEffMainsChanged, 0, 1);
  // Off after the first look: the block holding the audio role sees it and
  // leaves the engine alone (a render may act as the audio thread now).
  mpEngine->mLooksWhileEnabled = 1;
  mpEngine->mReceived.Reserve(4);
  std::vector<TMidiEvent> events = {Midi(0x90, 60, 100, 0)};
  SendEvents(events);
  PluginHost::TBlock buffers(16, 9.0f, 0.5f);
  Process(buffers, 16);
  EXPECT_EQ(buffers.mOutputs[0][0], 0.0f);
  EXPECT_EQ(buffers.mOutputs[23][15], 0.0f);
  EXPECT_EQ(mpEngine->mBlocks, 0);
  // Its note is dropped, never played late once the audio is back.
  mpEngine->mAudioDisabled = false;
  Process(buffers, 16);
  EXPECT_EQ(mpEngine->mReceived.Count(), 0);
  EXPECT_EQ(mpEngine->mBlocks, 1);
}

TEST_F(VstShellTest, TheAccumulatingCallAddsToTheHostsOutput) {
  Dispatch(kEffSetBlockSize, 0, 32);
  Dispatch(kEffMainsChanged, 0, 1);
  PluginHost::TBlock buffers(32, 0.25f, 0.125f);
  Accumulate(buffers, 32);
  EXPECT_EQ(buffers.mOutputs[0][31], 0.375f);
  EXPECT_EQ(buffers.mOutputs[2][0], 0.75f);
  EXPECT_EQ(buffers.mInputs[0][0], 0.125f);
}

TEST_F(VstShellTest, AFailingEngineGivesSilenceAndTheInputsBack) {
  Dispatch(kEffMainsChanged, 0, 1);
  mpEngine->mThrowInProcess = true;
  PluginHost::TBlock buffers(16, 9.0f, 0.5f);
  Process(buffers, 16);
  EXPECT_EQ(buffers.mInputs[1][0], 0.5f);
  EXPECT_EQ(buffers.mOutputs[0][0], 0.0f);
  EXPECT_EQ(buffers.mOutputs[23][15], 0.0f);
  // The accumulating call adds silence: what the host summed stays.
  PluginHost::TBlock summed(16, 0.25f, 0.5f);
  Accumulate(summed, 16);
  EXPECT_EQ(summed.mInputs[1][0], 0.5f);
  EXPECT_EQ(summed.mOutputs[0][0], 0.25f);
  EXPECT_EQ(summed.mOutputs[23][15], 0.25f);
}

TEST_F(VstShellTest, OnlyChannelMessagesReachTheEngineInOrder) {
  mpEngine->mReceived.Reserve(16);
  std::vector<TMidiEvent> events = {Midi(0x90, 69, 100, 3), Midi(0xF0, 1, 2, 4, kSysExEventType),
                                    Midi(0x45, 10, 0, 5),   Midi(0xF8, 0, 0, 6),
                                    Midi(0x80, 69, 0, 9)};
  SendEvents(events);
  EXPECT_EQ(mpEngine->mReceived.Count(), 0);  // they wait for the block
  PluginHost::TBlock buffers(16);
  Process(buffers, 16);
  ASSERT_EQ(mpEngine->mReceived.Count(), 2);
  EXPECT_EQ(mpEngine->mReceived[0].mMessage.mStatus, 0x90);
  EXPECT_EQ(mpEngine->mReceived[0].mMessage.mData1, 69);
  EXPECT_EQ(mpEngine->mReceived[0].mMessage.mData2, 100);
  EXPECT_EQ(mpEngine->mReceived[0].mFrameOffset, 3);
  EXPECT_EQ(mpEngine->mReceived[1].mMessage.mStatus, 0x80);
  EXPECT_EQ(mpEngine->mReceived[1].mFrameOffset, 9);
  EXPECT_EQ(Dispatch(kEffProcessEvents, 0, 0, nullptr), 1);

  mpEngine->mCanReceiveMidi = false;
  EXPECT_EQ(Dispatch(kEffProcessEvents, 0, 0, nullptr), 0);
}

TEST_F(VstShellTest, FrameOffsetsOutsideTheBlockAreClampedIntoIt) {
  Dispatch(kEffSetBlockSize, 0, 128);
  Dispatch(kEffMainsChanged, 0, 1);
  mpEngine->mReceived.Reserve(16);
  const struct {
    int32_t mSent, mDelivered;
  } cases[] = {{-5, 0}, {0, 0}, {127, 127}, {128, 127}, {100000, 127}, {INT_MIN, 0}, {INT_MAX, 127}};
  std::vector<TMidiEvent> events;
  for (const auto& c : cases) {
    events.push_back(Midi(0x90, 60, 100, c.mSent));
  }
  // Sent from the audio thread, whose events keep the host's order.
  PluginHost::TBlock buffers(128);
  Process(buffers, 128);
  SendEvents(events);
  Process(buffers, 128);
  ASSERT_EQ(mpEngine->mReceived.Count(), int32_t(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(mpEngine->mReceived[int32_t(i)].mFrameOffset, cases[i].mDelivered) << cases[i].mSent;
  }
}

TEST_F(VstShellTest, MoreThan512EventsAllArriveWithoutAllocating) {
  mpEngine->mReceived.Reserve(2000);
  std::vector<TMidiEvent> events;
  for (int32_t i = 0; i < 1200; ++i) {
    events.push_back(Midi(i % 2 ? 0x80 : 0x90, uint8_t(i % 120), 64, i % 256));
  }
  PluginHost::TEventList hostList(std::move(events));
  TEvents* list = hostList.List();
  PluginHost::TBlock buffers(256);
  Dispatch(kEffProcessEvents, 0, 0, list);  // warm-up
  // Sent before the shell knew its audio thread, the list counts as
  // another thread's.
  for (int32_t i = 0; i * TVstPluginShell::kMaxHostEventsPerBlock < 1200; ++i) Process(buffers, 256);
  mpEngine->mReceived.ClearCount();
  const int32_t calls = mpEngine->mMidiCalls;
  const uint64_t before = AllocationCounter::ThreadCount();
  Dispatch(kEffProcessEvents, 0, 0, list);
  Process(buffers, 256);
  EXPECT_EQ(AllocationCounter::ThreadCount(), before);
  EXPECT_EQ(mpEngine->mReceived.Count(), 1200);
  EXPECT_EQ(mpEngine->mMidiCalls - calls, 3);
  EXPECT_EQ(mpEngine->mReceived[1199].mFrameOffset, 1199 % 256);
}

// Other threads' lists, each in time order, reach the engine in frame
// order, events of one frame in the order sent; the audio thread's own
// list keeps the host's order.
TEST_F(VstShellTest, OtherThreadsEventsReachTheEngineInFrameOrder) {
  mpEngine->mReceived.Reserve(16);
  PluginHost::TBlock buffers(64);
  Process(buffers, 64);  // the audio thread known
  std::thread host([this] {
    for (const std::vector<TMidiEvent>& list :
         {std::vector<TMidiEvent>{Midi(0x90, 1, 1, 10), Midi(0x90, 2, 1, 40)},
          std::vector<TMidiEvent>{Midi(0x90, 3, 1, 5), Midi(0x90, 4, 1, 10)},
          std::vector<TMidiEvent>{Midi(0x90, 5, 1, 0)}}) {
      SendEvents(list);
    }
  });
  host.join();
  SendEvents({Midi(0x90, 6, 1, 30), Midi(0x90, 7, 1, 20)});
  Process(buffers, 64);
  std::vector<std::pair<int, int32_t>> received;
  for (const TPluginMidiEvent& event : mpEngine->mReceived) {
    received.emplace_back(event.mMessage.mData1, event.mFrameOffset);
  }
  EXPECT_EQ(received, (std::vector<std::pair<int, int32_t>>{
                          {6, 30}, {7, 20}, {5, 0}, {3, 5}, {1, 10}, {4, 10}, {2, 40}}));
}

// A host that renders each block on another worker sends the block's
// events from that worker first: all come with that block. Another
// thread's flood comes a block's share at a time.
TEST_F(VstShellTest, AWorkerThatSentTheEventsRendersThemAllInItsBlock) {
  mpEngine->mReceived.Reserve(2000);
  std::vector<TMidiEvent> events;
  for (int32_t i = 0; i < 1200; ++i) events.push_back(Midi(0x90, uint8_t(i % 120), 64, i % 64));
  PluginHost::TBlock buffers(64);
  Process(buffers, 64);  // the main thread renders first
  for (const bool sameThread : {true, false}) {
    mpEngine->mReceived.ClearCount();
    std::thread worker([&] {
      SendEvents(events);
      if (sameThread) Process(buffers, 64);
    });
    worker.join();
    if (!sameThread) Process(buffers, 64);
    EXPECT_EQ(mpEngine->mReceived.Count(),
              sameThread ? 1200 : TVstPluginShell::kMaxHostEventsPerBlock)
        << sameThread;
    for (int i = 0; i < 3; ++i) Process(buffers, 64);  // the rest of the flood
  }
}

// A hand-over that fails loses its batch, never the events still waiting:
// they come with the next block, though nothing was sent since.
TEST_F(VstShellTest, EventsAFailedHandOverLeftComeWithTheNextBlock) {
  mpEngine->mReceived.Reserve(1000);
  constexpr int32_t kSent = 600;  // numbered in the two data bytes
  std::vector<TMidiEvent> events;
  for (int32_t i = 0; i < kSent; ++i) {
    events.push_back(Midi(0x90, uint8_t(i >> 7), uint8_t(i & 0x7F), 0));
  }
  SendEvents(events);
  mpEngine->mMidiFailures = 1;
  PluginHost::TBlock buffers(64, 0.5f);
  Process(buffers, 64);
  EXPECT_EQ(mpEngine->mReceived.Count(), 0);
  // The failed block is silent, not the host's old data.
  for (const std::vector<float>& channel : buffers.mOutputs) {
    EXPECT_EQ(*std::max_element(channel.begin(), channel.end()), 0.0f);
  }
  Process(buffers, 64);
  const int32_t count = mpEngine->mReceived.Count();
  ASSERT_GT(count, 0);
  for (int32_t i = 0; i < count; ++i) {
    const TMidiMessageRecord& message = mpEngine->mReceived[i].mMessage;
    EXPECT_EQ(message.mData1 << 7 | message.mData2, kSent - count + i);
  }
}

TEST_F(VstShellTest, ALatencyChangeReachesTheHostOnceOnItsGuiThread) {
  Dispatch(kEffMainsChanged, 0, 1);
  mpEngine->mLatency = 64;
  PluginHost::TBlock buffers(32, 0.0f, 0.0f);
  Process(buffers, 32);
  Process(buffers, 32);
  EXPECT_EQ(mpEffect->mInitialDelay, 64);
  EXPECT_TRUE(gHost.TakeNotifications().empty());  // not from the audio thread
  EXPECT_EQ(Dispatch(kEffOpen), 0);
  {
    TScopedGuiRoleLock hold;  // no timer tick meanwhile
    EXPECT_EQ(Dispatch(kEffEditIdle), 1);
    EXPECT_EQ(Dispatch(kEffIdle), 1);
  }
  EXPECT_EQ(gHost.TakeNotifications(), (std::vector<THostNotification>{{kHostIoChanged, 0, 0.0f}}));
  mpEngine->mLatency = 0;
  Process(buffers, 32);
  {
    TScopedGuiRoleLock hold;
    EXPECT_EQ(Dispatch(kEffIdle), 1);
  }
  EXPECT_EQ(gHost.TakeNotifications().size(), 1u);
  EXPECT_EQ(mpEffect->mInitialDelay, 0);
}

TEST_F(VstShellTest, TheGuiTimerRunsGuiWorkWithoutIdleCalls) {
  Dispatch(kEffOpen);
  Dispatch(kEffOpen);
  EXPECT_TRUE(IsShellGuiTimerRunning(mpShell));
  mpEngine->mLatency = 32;
  PluginHost::TBlock buffers(32, 0.0f, 0.0f);
  Process(buffers, 32);
  EXPECT_TRUE(gHost.WaitFor(kHostIoChanged, 5000));
  EXPECT_EQ(gHost.TakeNotifications().size(), 1u);
  Dispatch(kEffClose);
  mpEffect = nullptr;
}

// While it lives no thread can start: glibc's default stack becomes larger
// than any address space.
class TThreadStartsFail {
 public:
  TThreadStartsFail() {
    pthread_getattr_default_np(&mSaved);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, size_t(1) << 62);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~TThreadStartsFail() {
    pthread_setattr_default_np(&mSaved);
    pthread_attr_destroy(&mSaved);
  }

 private:
  pthread_attr_t mSaved;
};

TEST_F(VstShellTest, WithoutATimerThreadIdleCallsRunTheGuiWork) {
  {
    TThreadStartsFail failing;
    EXPECT_EQ(Dispatch(kEffOpen), 0);  // "Failed to start the GUI timer..."
  }
  EXPECT_TRUE(mpShell->IsOpen());
  EXPECT_FALSE(IsShellGuiTimerRunning(mpShell));
  mpEngine->mLatency = 16;
  mpEffect->mSetParameter(mpEffect, 2, 0.5f);
  PluginHost::TBlock buffers(16, 0.0f, 0.0f);
  Process(buffers, 16);
  EXPECT_TRUE(gHost.TakeNotifications().empty());
  EXPECT_EQ(Dispatch(kEffEditIdle), 1);
  EXPECT_EQ(gHost.TakeNotifications(), (std::vector<THostNotification>{{kHostIoChanged, 0, 0.0f}}));
  EXPECT_EQ(mpDocument->mValues[2], 0.5f);
  // The close stops a timer that never ran (TearDown checks the counts).
}

TEST_F(VstShellTest, AfterAWarmUpBlockTheAudioCallsAllocateNothing) {
  Dispatch(kEffSetBlockSize, 0, 256);
  Dispatch(kEffMainsChanged, 0, 1);
  gHost.mGivesTimeInfo = true;
  gHost.mTimeInfo.mSampleRate = 44100.0;
  gHost.mTimeInfo.mFlags = kTempoValid;
  gHost.mTimeInfo.mTempo = 120.0;
  mpEngine->mReceived.Reserve(64);
  std::vector<TMidiEvent> events = {Midi(0x90, 60, 100, 0), Midi(0x80, 60, 0, 100)};
  PluginHost::TEventList hostList(std::move(events));
  TEvents* list = hostList.List();
  PluginHost::TBlock buffers(256, 0.0f, 0.1f);
  TEffect* effect = mpEffect;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    const auto block = [&] {
      effect->mDispatcher(effect, kEffProcessEvents, 0, 0, list, 0.0f);
      effect->mProcessReplacing(effect, buffers.mInputPointers.data(), buffers.mOutputPointers.data(), 256);
      effect->mProcess(effect, buffers.mInputPointers.data(), buffers.mOutputPointers.data(), 256);
      mpEngine->mReceived.ClearCount();
    };
    block();
    probe.Begin();
    for (int i = 0; i < 20; ++i) {
      block();
    }
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u);
  }
  EXPECT_EQ(mpEngine->mBlocks, 42);
}

// The first block after the host's set-up calls, with or without a resume
// before it, allocates, locks and calls the system for nothing: the set-up
// calls prepared it. Without a resume the block resumes the engine once,
// and a latency reaches the host once either way.
// Waits for the host's audio thread happen only while the host plays:
// between its resume, or a block without one, and its suspend.
TEST_F(VstShellTest, TheAudioThreadIsAwaitedOnlyWhileTheHostPlays) {
  const auto expected = [this] {
    TScopedInstanceContext context(mIndex);
    return TThreadCommunicator::Instance()->IsAudioThreadExpected();
  };
  EXPECT_FALSE(expected());
  Dispatch(kEffMainsChanged, 0, 1);
  EXPECT_TRUE(expected());
  Dispatch(kEffMainsChanged, 0, 0);
  EXPECT_FALSE(expected());
  PluginHost::TBlock buffers(16, 0.0f, 0.0f);
  Process(buffers, 16);
  EXPECT_TRUE(expected());
  {
    TScopedInstanceContext context(mIndex);
    TScopedGuiRole role;
    mpShell->Dispatch(kEffClose, 0, 0, nullptr, 0.0f);
  }
  EXPECT_FALSE(expected());
}

TEST_F(VstShellTest, TheFirstBlockStaysRealtimeWithOrWithoutAResume) {
  Dispatch(kEffOpen);
  const struct {
    const char* mName;
    bool mResumes;
    int32_t mLatency;
  } cases[] = {{"without a resume", false, 64}, {"after a resume", true, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    Dispatch(kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(kEffSetBlockSize, 0, 256);
    mpEngine->mLatency = c.mLatency;
    if (c.mResumes) {
      Dispatch(kEffMainsChanged, 0, 1);
    }
    const int32_t resumes = mpEngine->mResumeCount;
    PluginHost::TBlock buffers(256, 0.0f, 0.1f);
    TEffect* effect = mpEffect;
    const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      probe.Begin();
      // The accumulating call first: it also reads the scratch buffers.
      effect->mProcess(effect, buffers.mInputPointers.data(), buffers.mOutputPointers.data(), 256);
      effect->mProcessReplacing(effect, buffers.mInputPointers.data(),
                                buffers.mOutputPointers.data(), 256);
      probe.End();
    });
    EXPECT_EQ(counts.mAllocations, 0u);
    EXPECT_EQ(counts.mLocks, 0u);
    if (counts.mSystemCallsWatched) {
      EXPECT_EQ(counts.mSystemCalls, 0u);
    }
    EXPECT_TRUE(mpShell->IsResumed());
    EXPECT_EQ(mpEngine->mResumeCount, resumes + (c.mResumes ? 0 : 1));
    EXPECT_EQ(mpEngine->SampleRate(), 48000);
    EXPECT_EQ(mpEngine->BlockSize(), 256);
    EXPECT_EQ(mpEngine->mBlocksBeyondWork, 0);
    EXPECT_EQ(mpEffect->mInitialDelay, c.mLatency);
    {
      TScopedGuiRoleLock hold;
      Dispatch(kEffIdle);
    }
    EXPECT_EQ(gHost.TakeNotifications(),
              (std::vector<THostNotification>{{kHostIoChanged, 0, 0.0f}}));
    Dispatch(kEffMainsChanged, 0, 0);
  }
}

// ---- entry and release

class PluginEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHost.Reset();
    gFakeParts = TFakePluginParts();
  }
  static void Close(TEffect* effect) { effect->mDispatcher(effect, kEffClose, 0, 0, nullptr, 0.0f); }
};

TEST_F(PluginEntryTest, TwoInstancesStartAndEndBothLayersOnce) {
  TEffect* first = CreatePluginInstance(FakeHostCallback);
  TEffect* second = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(TVstPluginShell::FromEffect(first)->InstanceIndex(), TVstPluginShell::FromEffect(second)->InstanceIndex());
  EXPECT_EQ(LivePluginInstanceCount(), 2);
  EXPECT_EQ(LivePluginShellCount(), 2);
  EXPECT_EQ(gFakeParts.mProcessApiStarts, 1);
  EXPECT_EQ(gFakeParts.mApplications, 2);
  first->mDispatcher(first, kEffOpen, 0, 0, nullptr, 0.0f);
  Close(first);
  EXPECT_EQ(LivePluginInstanceCount(), 1);
  EXPECT_EQ(gFakeParts.mProcessApiEnds, 0);
  Close(second);  // never opened
  EXPECT_EQ(LivePluginInstanceCount(), 0);
  EXPECT_EQ(LivePluginShellCount(), 0);
  EXPECT_EQ(gFakeParts.mProcessApiEnds, 1);
  EXPECT_EQ(gFakeParts.mApplications, 0);

  // Both layers start again for a later instance.
  TEffect* again = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(gFakeParts.mProcessApiStarts, 2);
  Close(again);
}

TEST_F(PluginEntryTest, AFailingCloseStillReleasesTheShellAndRestoresTheCounters) {
  const struct {
    bool mReleasingFails, mFinalizingFails;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    gFakeParts = TFakePluginParts();
    TEffect* effect = CreatePluginInstance(FakeHostCallback);
    ASSERT_NE(effect, nullptr);
    effect->mDispatcher(effect, kEffOpen, 0, 0, nullptr, 0.0f);
    gFakeParts.mFailReleasingApplication = c.mReleasingFails;
    gFakeParts.mFailFinalizing = c.mFinalizingFails;
    EXPECT_EQ(effect->mDispatcher(effect, kEffClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(gFakeParts.mLiveDocuments, 0) << c.mReleasingFails;
    EXPECT_EQ(gFakeParts.mApplications, 0);
    EXPECT_EQ(gFakeParts.mProcessApiEnds, 1);
    EXPECT_EQ(LivePluginInstanceCount(), 0);
    EXPECT_EQ(LivePluginShellCount(), 0);
  }
}

TEST_F(PluginEntryTest, RefusedInstancesRestoreTheCounters) {
  gHost.mVersion = 0;
  EXPECT_EQ(CreatePluginInstance(FakeHostCallback), nullptr);
  EXPECT_EQ(CreatePluginInstance(nullptr), nullptr);
  EXPECT_EQ(gFakeParts.mProcessApiStarts, 0);
  gHost.mVersion = 2400;
  gFakeParts.mFailDocument = true;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(CreatePluginInstance(FakeHostCallback), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                "Plugin failed to initialize: 'no document today'"),
            std::string::npos);
  EXPECT_EQ(gFakeParts.mProcessApiStarts, 1);
  EXPECT_EQ(gFakeParts.mProcessApiEnds, 1);
  EXPECT_EQ(gFakeParts.mApplications, 0);
  EXPECT_EQ(LivePluginInstanceCount(), 0);
  EXPECT_EQ(LivePluginShellCount(), 0);
}

}  // namespace velmora
