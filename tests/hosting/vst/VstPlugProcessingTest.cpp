/*
 * Runs loaded test plug-ins and checks how the host drives them: how pins become buses, how blocks
 * and MIDI events are handed over, and which opcodes reach the plug-in. The fixture's library is
 * shared by the loads of a test, and what is written to Control() before a load shapes the next
 * effect; later changes go to the effect record directly. The test plug-in records the events and
 * calls it receives, and the tests compare those records with the host's own view. The last test
 * repeats block processing on a measured thread and counts allocations, locks and system calls.
 */
#include <algorithm>

#include "hosting/vst/VstTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/RealtimeExpectations.h"
#include "support/RealtimeProbe.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::TestEffectOf;
using VelmoraTest::TestPlugPath;
using VelmoraTest::TTestBlock;
using VelmoraTest::TTestPlugEffect;
using VelmoraTest::TTestPlugEvent;
using VelmoraTest::TTestPlugLibrary;
using VelmoraTest::Utf8;

// Event offsets below are worked out against this length: frames 0 to 255 belong to the current
// block, higher ones wait.
constexpr int kBlockFrames = 256;

class VstPlugProcessingTest : public VelmoraTest::TVstTest {
 protected:
  VstPlugProcessingTest() : mLibrary(TestPlugPath("VelmoraTestPlug")) {}

  TTestPlugControl& Control() { return mLibrary.Control(); }

  // Replaces the flags completely, and the settings stay in Control() for later loads of the same
  // test. Set the number of outputs before the call.
  TPtr<TVstPlug> LoadSynth() {
    Control().mFlags = vst::kFlagIsSynth | vst::kFlagCanReplacing;
    Control().mNumInputs = 0;
    return Load(TestPlugPath("VelmoraTestPlug"));
  }

  std::vector<TTestPlugEvent> Events(const TVstPlug& plug) {
    const TTestPlugEffect& effect = TestEffectOf(plug);
    // The plug-in's list grows over the blocks. After a first block with three events, index 3 is
    // the first event of the second block.
    return std::vector<TTestPlugEvent>(effect.mEvents, effect.mEvents + effect.mEventCount);
  }

  void Block(TVstPlug& plug, int frames = kBlockFrames) {
    // At least one channel is made for either side, so a synth without inputs still gets a usable
    // buffer.
    TTestBlock block(std::max(plug.Effect()->mNumInputs, 1),
                     std::max(plug.Effect()->mNumOutputs, 1), frames);
    plug.ProcessBlock(block.Inputs(), block.Outputs(), mTime, frames);
  }

  struct TBusRow {
    std::vector<std::vector<int>> mChannels;
    std::vector<std::string> mNames;
  };

  static TBusRow OutputBuses(const TVstPlug& plug) {
    TBusRow row;
    for (int bus = 0; bus < plug.NumOutputs(); ++bus) {
      row.mNames.push_back(Utf8(plug.OutputName(bus)));
      row.mChannels.push_back({});
      for (int channel = 0; channel < plug.OutputChannelCount(bus); ++channel) {
        row.mChannels.back().push_back(channel);
      }
    }
    return row;
  }

  TAudioTimeInfo mTime;
  TTestPlugLibrary mLibrary;
};

TEST_F(VstPlugProcessingTest, PinsBecomeBusesByVersionClassAndLabels) {
  // Outputs are grouped in pairs and an odd last one stands alone: 3 gives {2, 1}, 70 gives 35
  // pairs. Different labels are joined as "Main L/Main R", equal ones shortened to "Out". The 1.0
  // row has labelled pins too, but its names stay empty and it gets no arrangement call.
  const struct {
    const char* mWhat;
    int32_t mVersion;
    int mOutputs;
    VelmoraTest::TTestPlugPins mPins;
    std::vector<int> mBusSizes;
    std::vector<std::string> mNames;
    bool mArrangement;
  } rows[] = {
      {"1.0, three outputs", 0, 3, VelmoraTest::kPinsMainLeftRight, {2, 1}, {"", ""}, false},
      {"2.3, labelled pair",
       2300,
       2,
       VelmoraTest::kPinsMainLeftRight,
       {2},
       {"Main L/Main R"},
       true},
      {"2.4, equal labels", 2400, 2, VelmoraTest::kPinsOutOut, {2}, {"Out"}, true},
      {"2.4, no pins", 2400, 3, VelmoraTest::kPinsNone, {2, 1}, {"", ""}, true},
      {"2.4, one channel", 2400, 1, VelmoraTest::kPinsNone, {1}, {""}, true},
      {"2.4, seventy channels", 2400, 70, VelmoraTest::kPinsNone, std::vector<int>(35, 2),
       std::vector<std::string>(35, ""), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mWhat);
    // Version, outputs and pins are set before Load, because the buses are already built when it
    // returns.
    Control().mVersion = row.mVersion;
    Control().mNumOutputs = row.mOutputs;
    Control().mPins = row.mPins;
    TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
    ASSERT_TRUE(plug);
    std::vector<int> sizes;
    std::vector<std::string> names;
    for (int bus = 0; bus < plug->NumOutputs(); ++bus) {
      sizes.push_back(plug->OutputChannelCount(bus));
      names.push_back(Utf8(plug->OutputName(bus)));
    }
    EXPECT_EQ(sizes, row.mBusSizes);
    EXPECT_EQ(names, row.mNames);
    EXPECT_EQ(TestEffectOf(*plug).mArrangementCalls, row.mArrangement ? 1 : 0);
    if (row.mArrangement) {
      // The proposal covers the first bus and not the whole plug-in: with 70 outputs it is still
      // stereo with two channels. Just the row with a single output gets mono.
      EXPECT_EQ(TestEffectOf(*plug).mOutputArrangementType,
                row.mOutputs == 1 ? vst::kSpeakerArrangementMono : vst::kSpeakerArrangementStereo);
      EXPECT_EQ(TestEffectOf(*plug).mOutputArrangementChannels, row.mOutputs == 1 ? 1 : 2);
    }
  }
}

TEST_F(VstPlugProcessingTest, SynthsProposeEveryOutputAndNoInput) {
  Control().mNumOutputs = 11;
  TPtr<TVstPlug> plug = LoadSynth();
  ASSERT_TRUE(plug);
  EXPECT_EQ(TestEffectOf(*plug).mInputArrangementType, vst::kSpeakerArrangementEmpty);
  EXPECT_EQ(TestEffectOf(*plug).mOutputArrangementType, vst::kSpeakerArrangementStereo);
  // Unlike an effect, a synth is offered its full channel count, 11, although the type stays
  // stereo. The buses are still pairs: five of two channels and a sixth, index 5, with one.
  EXPECT_EQ(TestEffectOf(*plug).mOutputArrangementChannels, 11);
  ASSERT_EQ(plug->NumOutputs(), 6);
  EXPECT_EQ(plug->OutputChannelCount(5), 1);
}

TEST_F(VstPlugProcessingTest, OnlyChangedChannelListsAnnounceANewBusSetup) {
  Control().mPins = VelmoraTest::kPinsMainLeftRight;
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  // Attached after Load, so the first bus setup is not counted.
  VelmoraTest::TListBangCount changes(plug->BusSetupChangedObservable());
  // New labels alone change nothing.
  Control().mPins = VelmoraTest::kPinsOutOut;
  // The pins now carry new labels, but the channel lists are equal. The update is dropped as a
  // whole, which is why the old name stays in place below.
  plug->UpdateBuses(false);
  EXPECT_EQ(changes.mCount, 0);
  EXPECT_EQ(Utf8(plug->OutputName(0)), "Main L/Main R");
  EXPECT_EQ(LogCount("requested bus setup changes"), 0);
  // Two more outputs: a second bus, the names taken over.
  plug->Effect()->mNumOutputs = 4;
  // The channel lists now differ, {2} against {2, 2}, so the new setup is taken over together with
  // the label change that was left out before.
  plug->UpdateBuses(false);
  EXPECT_EQ(changes.mCount, 1);
  ASSERT_EQ(plug->NumOutputs(), 2);
  EXPECT_EQ(Utf8(plug->OutputName(0)), "Out");
  EXPECT_EQ(plug->OutputChannelCount(1), 2);
  EXPECT_EQ(LogCount("Plugin 'Velmora Tests: VelmoraTestPlug' requested bus setup changes..."), 1);
}

TEST_F(VstPlugProcessingTest, ConnectingBusesTellsOnlyPluginsBefore24) {
  for (int32_t version : {2300, 2400}) {
    Control().mVersion = version;
    TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
    ASSERT_TRUE(plug);
    Control().mOpcodeCount = 0;
    plug->ConnectOutput(0, false);
    plug->ConnectInput(0, true);
    // Before 2.4 one message goes out per channel, so a stereo bus gives two for each call. From
    // 2.4 on nothing is sent.
    const std::vector<int32_t> expected =
        version < 2400 ? std::vector<int32_t>{vst::kEffConnectOutput, vst::kEffConnectOutput,
                                              vst::kEffConnectInput, vst::kEffConnectInput}
                       : std::vector<int32_t>{};
    EXPECT_EQ(mLibrary.Opcodes(), expected) << version;
  }
}

TEST_F(VstPlugProcessingTest, EffectsScaleTheirInputAndAccumulatorsAddToTheOutput) {
  for (bool replacing : {true, false}) {
    SCOPED_TRACE(replacing);
    Control().mFlags = replacing ? vst::kFlagCanReplacing : 0;
    TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
    ASSERT_TRUE(plug);
    plug->SetParameterValue(0, 0.25f);  // gain 0.5
    TTestBlock block(2, 2, kBlockFrames, 0.5f);
    // The output starts at 1.0 to tell the two ways apart. The input 0.5 at gain 0.5 gives 0.25:
    // replacing leaves 0.25, accumulating 1.25. These values are exact in binary, so they can be
    // compared with ==.
    std::fill(block.mOutputs[0].begin(), block.mOutputs[0].end(), 1.0f);
    plug->ProcessBlock(block.Inputs(), block.Outputs(), mTime, kBlockFrames);
    EXPECT_EQ(block.mOutputs[0][10], replacing ? 0.25f : 1.25f);
    EXPECT_EQ(plug->CanReplaceUnlessSynth(), replacing);
  }
}

TEST_F(VstPlugProcessingTest, QueuedEventsArriveInOffsetOrderAndLaterBlocks) {
  TPtr<TVstPlug> plug = LoadSynth();
  ASSERT_TRUE(plug);
  // Queued out of order on purpose. The first block delivers 62 at 0, then 61 and 63, both at 10
  // and in the order they were queued. Note 60 at 300 lies behind the block and comes in the next
  // one at 300 - 256 = 44. The last argument set to false gives an event the realtime flag.
  plug->QueueMidiEvent(0x90, 60, 100, 300, true);
  plug->QueueMidiEvent(0x90, 61, 100, 10, false);
  plug->QueueMidiEvent(0x90, 62, 100, 0, true);
  plug->QueueMidiEvent(0x90, 63, 100, 10, true);
  Block(*plug);
  std::vector<TTestPlugEvent> events = Events(*plug);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].mData1, 62);
  EXPECT_EQ(events[1].mData1, 61);
  EXPECT_EQ(events[1].mDeltaFrames, 10);
  EXPECT_EQ(events[1].mFlags, vst::kMidiEventIsRealtime);
  EXPECT_EQ(events[2].mData1, 63);
  EXPECT_EQ(events[2].mFlags, 0);
  EXPECT_TRUE(plug->HasPendingMidi());
  Block(*plug);
  events = Events(*plug);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3].mData1, 60);
  EXPECT_EQ(events[3].mDeltaFrames, 44);
  EXPECT_FALSE(plug->HasPendingMidi());
}

TEST_F(VstPlugProcessingTest, EventsLeftForLaterBlocksGoBeforeLaterQueuedOnesOfTheirOffset) {
  TPtr<TVstPlug> plug = LoadSynth();
  ASSERT_TRUE(plug);
  plug->QueueMidiEvent(0x90, 60, 100, 300, true);
  plug->QueueMidiEvent(0x90, 61, 100, 0, true);
  Block(*plug);
  // Note 60 has moved from 300 to 44 by now, the offset used here. It was queued earlier and so
  // goes before 62, while 63 at 20 passes both. Note 64 at 600 is behind the block and stays
  // pending.
  plug->QueueMidiEvent(0x90, 62, 100, 44, true);
  plug->QueueMidiEvent(0x90, 63, 100, 20, true);
  plug->QueueMidiEvent(0x90, 64, 100, 600, true);
  Block(*plug);
  const std::vector<TTestPlugEvent> events = Events(*plug);
  std::vector<int> order;
  for (const TTestPlugEvent& event : events) {
    order.push_back(event.mData1);
  }
  EXPECT_EQ(order, (std::vector<int>{61, 63, 60, 62}));
  EXPECT_TRUE(plug->HasPendingMidi());
}

TEST_F(VstPlugProcessingTest, TheQueueHolds512EventsAndDropsMore) {
  TPtr<TVstPlug> plug = LoadSynth();
  ASSERT_TRUE(plug);
  for (int i = 0; i < 513; ++i) {
    // The velocity counts the rounds of 128 notes, so it is 1 to 4 for the first 512 events and 5
    // for the one too many. Offsets below 200 put everything into one block, and because they
    // start over every 200 events, the queue has to sort them.
    plug->QueueMidiEvent(0x90, i % 128, 1 + i / 128, i % 200, true);
  }
  Block(*plug);
  const std::vector<TTestPlugEvent> events = Events(*plug);
  ASSERT_EQ(events.size(), 512u);
  EXPECT_TRUE(std::is_sorted(events.begin(), events.end(),
                             [](const TTestPlugEvent& a, const TTestPlugEvent& b) {
                               return a.mDeltaFrames < b.mDeltaFrames;
                             }));
  // The one dropped was the last: 512 % 128 = 0 with velocity 5.
  EXPECT_TRUE(std::none_of(events.begin(), events.end(),
                           [](const TTestPlugEvent& e) { return e.mData2 == 5; }));
  plug->QueueMidiEvent(0x80, 1, 0, 0, true);
  plug->ClearPendingMidi();
  EXPECT_FALSE(plug->HasPendingMidi());
}

TEST_F(VstPlugProcessingTest, AProgramChangeReReadsTheProgramAfterTheBlock) {
  TPtr<TVstPlug> plug = LoadSynth();
  ASSERT_TRUE(plug);
  Control().mNumPrograms = 8;
  // The effect exists already, so its record has to be changed as well; program 3 must lie within
  // the count.
  plug->Effect()->mNumPrograms = 8;
  TestEffectOf(*plug).mProgram = 3;  // what the plug-in does with the message
  // 0xC5 is a program change on the sixth MIDI channel. The cached program is read again after the
  // block, when the plug-in has seen the message.
  plug->QueueMidiEvent(0xC5, 3, 0, 0, true);
  Block(*plug);
  EXPECT_EQ(plug->CachedProgram(), 3);
}

TEST_F(VstPlugProcessingTest, EffectsTakeMidiOnlyWhenTheyAnswerYes) {
  for (int answer : {-1, 0, 1}) {
    Control().mCanDoMidi = answer;
    TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
    ASSERT_TRUE(plug);
    // Only a clear yes counts: 0, which means "don't know", is treated like the no of -1. A
    // plug-in that takes no MIDI has its events dropped when they are queued, so nothing stays
    // pending.
    EXPECT_EQ(plug->ReceivesMidi(), answer > 0) << answer;
    plug->QueueMidiEvent(0x90, 60, 100, 0, true);
    EXPECT_EQ(plug->HasPendingMidi(), answer > 0) << answer;
  }
}

TEST_F(VstPlugProcessingTest, ResetKeepsTheSwitchAndIdleSkips24Plugins) {
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  plug->SetActive(false);
  // Reset may switch the plug-in off and on inside, but has to end in the state it found, off here
  // and on below.
  plug->Reset();
  EXPECT_EQ(TestEffectOf(*plug).mMainsOn, 0);
  plug->SetActive(true);
  plug->Reset();
  EXPECT_EQ(TestEffectOf(*plug).mMainsOn, 1);

  for (int32_t version : {2300, 2400}) {
    Control().mVersion = version;
    TPtr<TVstPlug> idler = Load(TestPlugPath("VelmoraTestPlug"));
    ASSERT_TRUE(idler);
    // The plug-in's request for idle calls is accepted with 1 before 2.4 and refused with 0 from
    // then on. WantsIdle and Idle below follow that answer.
    const vst::TIntPtr answer =
        idler->HostCallback()(idler->Effect(), vst::kHostNeedIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(answer, version < 2400 ? 1 : 0);
    Control().mOpcodeCount = 0;
    EXPECT_EQ(idler->WantsIdle(), version < 2400);
    idler->Idle();
    const std::vector<int32_t> opcodes = mLibrary.Opcodes();
    EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), vst::kEffIdle), version < 2400 ? 1 : 0);
  }
}

TEST_F(VstPlugProcessingTest, EditorCallsReachThePluginsEditor) {
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  Control().mOpcodeCount = 0;
  vst::TEditorRect* pRect = nullptr;
  plug->EditGetRect(&pRect);
  // Just lends an address to pass as the parent window.
  int parent = 0;
  plug->EditOpen(&parent);
  plug->EditIdle();
  plug->EditTop();
  plug->EditMouseWheel(1.0f);
  plug->EditClose();
  // Six calls give seven opcodes, because EditOpen also sets the knob mode. The mouse wheel
  // travels as a vendor specific message.
  EXPECT_EQ(mLibrary.Opcodes(),
            (std::vector<int32_t>{vst::kEffEditGetRect, vst::kEffEditOpen, vst::kEffSetEditKnobMode,
                                  vst::kEffEditIdle, vst::kEffEditTop, vst::kEffVendorSpecific,
                                  vst::kEffEditClose}));
}

TEST_F(VstPlugProcessingTest, ABlockWithMidiAndTimeMakesNoAllocationLockOrSystemCall) {
  TPtr<TVstPlug> plug = LoadSynth();
  ASSERT_TRUE(plug);
  // The plug-in asks for the time once; from then on every block builds it.
  plug->HostCallback()(plug->Effect(), vst::kHostGetTime, 0, 0, nullptr, 0.0f);
  TAudioTimeInfo time;
  time.mFlags = TAudioTimeInfo::kAllValid;
  time.mSampleRate = 48000;
  time.mTempo = 120.0f;
  time.mTimeSignatureNumerator = 4;
  time.mTimeSignatureDenominator = 4;
  // Made before the measured part, so that its own memory is not counted.
  TTestBlock block(1, 2, kBlockFrames);
  auto run = [&](int blocks) {
    for (int i = 0; i < blocks; ++i) {
      for (int e = 0; e < 16; ++e) {
        // The offsets run from 0 to 296. Two of the 16, 259 and 296, fall behind the block and are
        // left for the next one, so the measured blocks also cover events that are carried over.
        plug->SendNoteOn(0, 40 + e, 100, (e * 37) % 300, true);
      }
      time.mBeatPosition += 0.5;
      plug->ProcessBlock(block.Inputs(), block.Outputs(), time, kBlockFrames);
    }
  };
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    // The instance context and the audio role belong to the thread that runs this, so both are set
    // up inside the probe's function.
    TScopedInstanceContext context(mInstance.Index());
    mInstance.Manager().RegisterCurrentThread(kThreadRoleAudio);
    // A first block outside the count takes whatever is done just once on a new thread.
    run(1);
    probe.Begin();
    run(20);
    probe.End();
    mInstance.Manager().UnregisterCurrentThread(kThreadRoleAudio);
  });
  ExpectCleanOnNewThread(counts);
  // 21 blocks queue 336 notes and the last two still wait, so 334 should have arrived. The check
  // makes sure that the clean counts come from blocks that did carry events.
  EXPECT_GT(TestEffectOf(*plug).mEventCount, 300);
  // The zeros mean something: a plug-in that allocates shows in the count.
  Control().mAllocateInProcess = 1;
  const TRealtimeCounts allocating = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(mInstance.Index());
    mInstance.Manager().RegisterCurrentThread(kThreadRoleAudio);
    probe.Begin();
    run(3);
    probe.End();
    mInstance.Manager().UnregisterCurrentThread(kThreadRoleAudio);
  });
  // Three blocks with one allocation each. A higher number would mean that the host allocates as
  // well.
  EXPECT_EQ(allocating.mAllocations, 3u);
}

}  // namespace

}  // namespace velmora
