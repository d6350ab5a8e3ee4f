/*
 * Drives TAudioPluginDevice against a fake host and a fake audio side, and checks that the device
 * and its plug-in stay in step in both directions. Tests mostly enter a setup in the host's table,
 * let the device create its plug-in from type and identifier, change one side and read the other.
 * Device parameter 0 is the device's own, so plug-in parameter n is device parameter n + 1
 * throughout. Work posted to another thread role has no effect until that role processes its
 * commands. A test that binds a local player device unbinds it before returning.
 */
#include <bit>
#include <cstring>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/AudioPluginDeviceTestSupport.h"
#include "support/RealtimeProbe.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using VelmoraTest::ProcessCommands;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

TFakePluginSetup SetupWithParameters(std::vector<TFakeParameter> parameters) {
  TFakePluginSetup setup;
  setup.mParameters = std::move(parameters);
  return setup;
}

TEST_F(PluginDeviceTest, BlankDeviceHasNoPluginAndTheFallbackNames) {
  TAudioPluginDevice device;
  // -1 means no type is chosen; the "no type" case of the next test sets the same value and gets
  // no plug-in.
  EXPECT_EQ(-1, device.PluginType().Value());
  EXPECT_EQ(nullptr, device.Plugin());
  EXPECT_EQ(1, device.ParameterCount());  // IsActive only
  EXPECT_EQ("PlugInDevice", Utf8(device.DeviceTypeName()));
  EXPECT_EQ("PlugInDevice", Utf8(device.BaseDisplayName()));
  EXPECT_EQ("PlugInDevice", Utf8(device.BaseShortName()));
  EXPECT_TRUE(device.LibraryPresets().IsEmpty());
  EXPECT_FALSE(device.ApplyPreset(0));
}

TEST_F(PluginDeviceTest, TypeAndIdentifierCreateThePluginOnce) {
  mHost.mSetups["fx"] = PlainPluginSetup(2, 0);
  struct TCase {
    const char* mName;
    int mType;
    const char* mIdentifier;
    int mCreated;
  };
  const TCase cases[] = {
      {"type then identifier", kPluginArchitectureVst, "fx", 1},
      {"empty identifier", kPluginArchitectureVst, "", 0},
      {"no type", -1, "fx", 0},
      {"unknown plug-in", kPluginArchitectureVst, "missing", 0},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // The host outlives the loop, so the creation counts of the previous case must go first.
    mHost.mCreated.clear();
    TAudioPluginDevice device;
    device.PluginType().SetValue(test.mType);
    device.PluginIdentifier() = Text(test.mIdentifier);
    // The subscript adds a zero entry when the host never created "fx", so the cases without a
    // plug-in compare 0 with 0.
    EXPECT_EQ(test.mCreated, mHost.mCreated["fx"]);
    EXPECT_EQ(test.mCreated == 1, device.Plugin() != nullptr);
    // IsActive plus the two parameters of the setup gives 3; without a plug-in only IsActive is
    // left.
    EXPECT_EQ(test.mCreated == 1 ? 3 : 1, device.ParameterCount());
  }
  mHost.mCreated.clear();
  // Unlike the member route above, which quietly leaves the device without a plug-in, this
  // constructor throws. The message carries the display name 'Missing', not the identifier
  // 'missing'.
  EXPECT_EQ("Failed to initialize the plugin 'Missing'.", VelmoraTest::ThrownText([] {
              TAudioPluginDevice(kPluginArchitectureVst, TString(u"missing"), TString(u"Missing"),
                                 TString(), true);
            }));
}

TEST_F(PluginDeviceTest, BusesStartWithTheFirstInputOfEffectsAndTheFirstOutput) {
  TFakePluginSetup effect = PlainPluginSetup(1, 0);
  effect.mInputs = 2;
  effect.mOutputs = 2;
  TFakePluginSetup instrument = effect;
  instrument.mIsSynth = true;
  TPtr<TAudioPluginDevice> pEffect = MakeDevice("effect", effect);
  // Creation sends the plug-in an explicit on or off for each bus, inputs first, rather than only
  // the ones that are on.
  EXPECT_EQ((std::vector<std::string>{"in 0 on", "in 1 off", "out 0 on", "out 1 off"}),
            FakeOf(*pEffect).mBusCalls);
  EXPECT_EQ(1, pEffect->ConnectedInputBuses().Count());
  TPtr<TAudioPluginDevice> pInstrument = MakeDevice("instrument", instrument);
  EXPECT_EQ((std::vector<std::string>{"in 0 off", "in 1 off", "out 0 on", "out 1 off"}),
            FakeOf(*pInstrument).mBusCalls);
  EXPECT_TRUE(pInstrument->ConnectedInputBuses().IsEmpty());
  EXPECT_TRUE(pInstrument->HasOutputBus(0));
  EXPECT_FALSE(pInstrument->HasOutputBus(1));

  // Twice on keeps one entry; off for a bus not on still reaches the
  // plug-in and an instrument's audio side.
  TFakePlayerDevice player;
  // Set before any bus is switched, because the device forwards bus changes to the audio side of
  // an instrument.
  player.mInstrument = true;
  pInstrument->SetPlayerDevice(&player);
  pInstrument->ConnectInputBus(1, true);
  pInstrument->ConnectInputBus(1, true);
  EXPECT_EQ(1, pInstrument->ConnectedInputBuses().Count());
  pInstrument->ConnectOutputBus(1, false);
  EXPECT_EQ("out 1 off", FakeOf(*pInstrument).mBusCalls.back());
  EXPECT_TRUE(pInstrument->HasOutputBus(0));
  // The bus changes were posted to the audio role, so its queue has to run before the player has
  // recorded anything.
  VelmoraTest::RunInRole(kThreadRoleAudio,
                         [] { TThreadCommunicator::Instance()->ProcessCommands(); });
  // Both "in 1 on" calls arrive although the device keeps one entry for the bus: repeats are
  // dropped from the list, not from the forwarding. The bus states sent at creation are not
  // replayed to a player bound later.
  EXPECT_EQ((std::vector<std::string>{"in 1 on", "in 1 on", "out 1 off"}), player.mCalls);
  // The player is declared after the device and destroyed before it, so the device must let go of
  // the pointer here.
  pInstrument->SetPlayerDevice(nullptr);
}

TEST_F(PluginDeviceTest, ParametersMirrorThePluginsNamedValues) {
  TFakePluginSetup setup = SetupWithParameters({
      {"Cutoff", 0.25f, false, {}, true, ""},
      {"Bypass", 1.0f, true, {}, true, ""},
      {"Mode", 0.5f, false, {"A", "B", "C", "D", "E"}, true, ""},
      {"Raw", 2.0f, false, {}, false, "dB"},
  });
  TPtr<TAudioPluginDevice> pDevice = MakeDevice("p", setup);
  struct TCase {
    int mIndex;
    const char* mName;
    int mKind;
    float mStep;
    float mDefault;
  };
  // The step follows from the plug-in's value names or its switch flag: five names give 1 / (5 -
  // 1) = 0.25, the switch gives 1, anything else is continuous with step 0. The default is the
  // plug-in's initial value limited to 1, so Raw's 2.0 becomes 1.0.
  const TCase cases[] = {
      {1, "Cutoff", TFilterDeviceParameter::kContinuousParameter, 0.0f, 0.25f},
      {2, "Bypass", TFilterDeviceParameter::kStepped, 1.0f, 1.0f},
      {3, "Mode", TFilterDeviceParameter::kStepped, 0.25f, 0.5f},
      {4, "Raw", TFilterDeviceParameter::kContinuousParameter, 0.0f, 1.0f},
  };
  ASSERT_EQ(5, pDevice->ParameterCount());
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TFilterDeviceParameter* pParameter = pDevice->Parameter(test.mIndex);
    // The name is built from the plug-in's index, so device parameter 1 is "Parameter0"; the
    // plug-in's own wording appears only as the display name.
    EXPECT_EQ("Parameter" + std::to_string(test.mIndex - 1), Utf8(pParameter->Name()));
    EXPECT_EQ(test.mName, Utf8(pParameter->DisplayName()));
    EXPECT_EQ(test.mKind, pParameter->ValueKind());
    EXPECT_FLOAT_EQ(test.mStep, pParameter->ValueStep());
    EXPECT_FLOAT_EQ(test.mDefault, pParameter->DefaultValue());
  }
  // A plug-in that converts writes its own text and unit; one that does
  // not shows its current text whatever value is asked for.
  EXPECT_EQ("40.0 ", Utf8(pDevice->Parameter(1)->ValueConverter()->ToString(0.4f, {0.0f, 1.0f})));
  TPtr<TValueConverter<float>> pRaw = pDevice->Parameter(4)->ValueConverter();
  // Raw still holds 2.0 in the plug-in, which prints as 200.0 dB for 0.1 and 0.9 alike.
  EXPECT_EQ("200.0 dB", Utf8(pRaw->ToString(0.1f, {0.0f, 1.0f})));
  EXPECT_EQ("200.0 dB", Utf8(pRaw->ToString(0.9f, {0.0f, 1.0f})));
  EXPECT_NE(pRaw, pDevice->Parameter(4)->EffectiveValueConverter());
  float value = 0.0f;
  // Parsing goes through the plug-in and leaves its parameter changed: "30" returns 0.3 and also
  // replaces the 2.0. The text checks above therefore have to come first.
  EXPECT_TRUE(pRaw->FromString(value, TString(u"30"), {0.0f, 1.0f}));
  EXPECT_FLOAT_EQ(0.3f, value);
  EXPECT_FLOAT_EQ(0.3f, FakeOf(*pDevice).GetParameterValue(3));
}

TEST_F(PluginDeviceTest, StoredParametersMeetPluginsOfOtherSizes) {
  TPluginDeviceDocument document(MakeDevice("p", PlainPluginSetup(3, 0)).Get());
  // Device parameter 3 is the plug-in's last one, index 2. It is the one that loses its
  // counterpart when the plug-in shrinks to two.
  document.mpDevice->Parameter(3)->SetValue(0.75f);
  document.mpDevice->Parameter(3)->AddDefaultMidiMapping(TMidiMapping::kControllers, 1, 7);
  struct TCase {
    int mPluginParameters;
    int mDeviceParameters;
    const char* mThirdName;
  };
  // The device ends up with IsActive plus the larger of the stored and the plug-in's count: 1 + 5
  // = 6 when it grew, 1 + 3 = 4 when it shrank. A stored parameter the plug-in no longer has shows
  // "N/A" but keeps its mapping.
  for (const TCase& test : {TCase{5, 6, "P2"}, TCase{2, 4, "N/A"}}) {
    SCOPED_TRACE(test.mPluginParameters);
    // Replaced before loading, since the loaded device creates its plug-in from whatever the table
    // holds at that moment.
    mHost.mSetups["p"] = PlainPluginSetup(test.mPluginParameters, 0);
    TPtr<TPluginDeviceDocument> pRead = SavedAndLoaded(document);
    TAudioPluginDevice& device = *pRead->mpDevice;
    ASSERT_EQ(test.mDeviceParameters, device.ParameterCount());
    EXPECT_EQ(test.mThirdName, Utf8(device.Parameter(3)->DisplayName()));
    EXPECT_NE(nullptr, device.Parameter(3)->FirstMidiMapping());
  }
  // Without the plug-in the parameters stay plain, with values and mappings.
  mHost.mSetups.clear();
  TPtr<TPluginDeviceDocument> pMissing = SavedAndLoaded(document);
  TAudioPluginDevice& missing = *pMissing->mpDevice;
  // IsActive and the three stored parameters, all taken from the document alone.
  ASSERT_EQ(4, missing.ParameterCount());
  EXPECT_EQ("Parameter2", Utf8(missing.Parameter(3)->Name()));
  EXPECT_EQ(TFilterDeviceParameter::kContinuousParameter, missing.Parameter(3)->ValueKind());
  EXPECT_FLOAT_EQ(0.75f, missing.Parameter(3)->Value());
  EXPECT_NE(nullptr, missing.Parameter(3)->FirstMidiMapping());
}

TEST_F(PluginDeviceTest, ChangesDoNotEchoBetweenDeviceAndPlugin) {
  TPtr<TAudioPluginDevice> pDevice = MakeDevice("p", PlainPluginSetup(2, 0));
  VelmoraTest::TFakeAudioPlugin& plugin = FakeOf(*pDevice);
  plugin.mEchoesWrites = true;
  int automated = 0;
  // Counts only the notification after a change. mpCount has no initial value, so it is set before
  // the observer is added.
  struct TCounter : public TGuiObject {
    void Heard(TObservable*, TNotificationKind kind) {
      *mpCount += kind == kNotifyAfterChange ? 1 : 0;
    }
    int* mpCount;
  };
  TPtr<TCounter> pCounter(new TCounter());
  pCounter->mpCount = &automated;
  plugin.AutomationObservable().AddObserver(pCounter.Get(), &TCounter::Heard, kDeliverDirect);
  pDevice->Parameter(2)->SetValue(0.63f);
  // One write, to plug-in index 1. A second entry would mean the echo had come back through the
  // device as a new change.
  EXPECT_EQ(std::vector<int>{1}, plugin.mParameterWrites);
  // The plug-in's rounded echo and the host's own set are both announced.
  EXPECT_EQ(2, automated);
  // The device keeps the exact value it was given, not the rounded one from the echo.
  EXPECT_FLOAT_EQ(0.63f, pDevice->Parameter(2)->Value());
  plugin.mEchoesWrites = false;

  plugin.mParameterWrites.clear();
  // Now the plug-in is the source: its parameter 0 moves device parameter 1, and the device must
  // not write the value back.
  plugin.OnParameterAutomated(0, 0.35f);
  EXPECT_FLOAT_EQ(0.35f, pDevice->Parameter(1)->Value());
  EXPECT_TRUE(plugin.mParameterWrites.empty());
  // An index beyond the device's parameters is dropped.
  plugin.OnParameterAutomated(7, 0.5f);
  EXPECT_TRUE(plugin.mParameterWrites.empty());
  // The counter is destroyed before the device and its plug-in, so it stops observing first.
  plugin.AutomationObservable().RemoveObserver(pCounter.Get(), &TCounter::Heard);
}

TEST_F(PluginDeviceTest, ProgramsFollowBetweenDeviceAndPlugin) {
  TPtr<TAudioPluginDevice> pDevice = MakeDevice("p", PlainPluginSetup(1, 4));
  VelmoraTest::TFakeAudioPlugin& plugin = FakeOf(*pDevice);
  pDevice->ProgramObservable() = 2;
  EXPECT_EQ(2, plugin.CurrentProgram());
  // With four programs the last valid index is 3, so 4 does not reach the plug-in, which stays on
  // 2.
  pDevice->ProgramObservable() = 4;
  EXPECT_EQ(2, plugin.CurrentProgram());
  // In the other direction the device follows the plug-in's own program change, without counting
  // it as an edit of the preset.
  plugin.SetProgram(3);
  EXPECT_EQ(3, pDevice->ProgramObservable().Value());
  EXPECT_FALSE(pDevice->SelectedPresetIsModified());
}

TEST_F(PluginDeviceTest, WaitForSuspendEndsWithTheAudioSideOrAfterFiveSeconds) {
  TLogCapture log;
  TPtr<TAudioPluginDevice> pDevice = MakeDevice("p", PlainPluginSetup(1, 0));
  TFakePlayerDevice player;
  ASSERT_TRUE(pDevice->SetPlayerDevice(&player));
  {
    // While commands for the GUI role are held the wait returns without a single pause, even
    // though the player still reports processing.
    TScopedCommandHold hold(kThreadRoleGui);
    pDevice->WaitForSuspend();
    EXPECT_EQ(0.0, sNow);
  }
  pDevice->WaitForSuspend();
  // The clock moves only by the pauses requested, so no real time passes. The wait ends once more
  // than 5000 ms have gone by, and the upper bound limits the overshoot to 10 ms: with pauses of
  // 10 ms, the 501st ends at 5010.
  EXPECT_GT(sNow, 5000.0);
  EXPECT_LE(sNow, 5010.0);
  EXPECT_NE(std::string::npos,
            log.Written().find("Timeout while waiting for the plugin device to suspend!"));
  // With the audio side idle the wait ends before its first pause, so the clock stays at 0.
  player.mProcessing = false;
  sNow = 0.0;
  pDevice->WaitForSuspend();
  EXPECT_EQ(0.0, sNow);
  pDevice->SetPlayerDevice(nullptr);
}

// The audio side unbinds itself from any role at once; a bind posted from
// another role before that unbind never lands.
TEST_F(PluginDeviceTest, AnUnbindFromTheAudioSideOutrunsItsPostedBind) {
  TPtr<TAudioPluginDevice> pDevice = MakeDevice("p", PlainPluginSetup(1, 0));
  TFakePlayerDevice player;
  VelmoraTest::RunInRole(kThreadRoleAudio, [&] {
    // Success here only means the bind was posted; the device has no player until the queue runs.
    EXPECT_TRUE(pDevice->SetPlayerDevice(&player));
    EXPECT_EQ(nullptr, pDevice->PlayerDevice());
    EXPECT_TRUE(pDevice->SetPlayerDevice(nullptr));
  });
  // The earlier bind is still in the queue at this point and must be discarded when it is reached.
  ProcessCommands();
  EXPECT_EQ(nullptr, pDevice->PlayerDevice());

  // The same bind with no unbind after it does land, which shows that the unbind was what stopped
  // the first one.
  VelmoraTest::RunInRole(kThreadRoleAudio, [&] { pDevice->SetPlayerDevice(&player); });
  ProcessCommands();
  EXPECT_EQ(&player, pDevice->PlayerDevice());
  // A parameter change wakes a referenced, active audio side.
  pDevice->Parameter(1)->SetValue(0.2f);
  VelmoraTest::RunInRole(kThreadRoleAudio,
                         [] { TThreadCommunicator::Instance()->ProcessCommands(); });
  EXPECT_EQ(1, player.mResumes);
  // An unreferenced player is left asleep, so the count stays at 1 after the next change.
  player.mReferenced = false;
  pDevice->Parameter(1)->SetValue(0.3f);
  VelmoraTest::RunInRole(kThreadRoleAudio,
                         [] { TThreadCommunicator::Instance()->ProcessCommands(); });
  EXPECT_EQ(1, player.mResumes);
  pDevice->SetPlayerDevice(nullptr);
}
// A plug-in that grew (3 to 12), told by a refresh as the in-process
// wrappers do or by its display notice alone as the bridge does: moves of
// the new parameters in its own editor, on any thread, and values a later
// refresh polls reach the device.
TEST_F(PluginDeviceTest, AGrownPluginsNewParametersReachTheDevice) {
  struct TCase {
    const char* mWhat;
    bool mRefresh;
  };
  for (const TCase& test : {TCase{"refresh", true}, TCase{"display notice", false}}) {
    SCOPED_TRACE(test.mWhat);
    TPtr<TAudioPluginDevice> pDevice = MakeDevice("p", PlainPluginSetup(3, 0));
    VelmoraTest::TFakeAudioPlugin& plugin = FakeOf(*pDevice);
    plugin.TakeSetup(PlainPluginSetup(12, 0));
    if (test.mRefresh) {
      plugin.RefreshParameterCache();
    } else {
      // No refresh is called on this path; the device must bring the plug-in's parameter cache up
      // to date itself, as the count of 12 below confirms.
      plugin.ParametersChangedObservable().NotifyAfterChange();
    }
    ASSERT_EQ(13, pDevice->ParameterCount());
    EXPECT_EQ(12, plugin.CachedParameterCount());
    // Plug-in parameter 9, which did not exist before the growth, arrives with its initial value
    // of 1.0 and not just as an empty slot.
    EXPECT_FLOAT_EQ(0.1f * 10.0f, pDevice->Parameter(10)->Value());

    plugin.OnParameterAutomated(9, 0.42f);
    EXPECT_FLOAT_EQ(0.42f, pDevice->Parameter(10)->Value());
    // A move made in the audio role reaches the device only after the commands are processed.
    VelmoraTest::RunInRole(kThreadRoleAudio, [&] { plugin.OnParameterAutomated(11, 0.24f); });
    ProcessCommands();
    EXPECT_FLOAT_EQ(0.24f, pDevice->Parameter(12)->Value());
    EXPECT_FLOAT_EQ(0.24f, plugin.CachedParameterValue(11));

    // Writing the value directly sends no notice, so only the poll in the refresh can find it.
    plugin.mValues[0][10] = 0.66f;
    plugin.RefreshParameterCache();
    EXPECT_FLOAT_EQ(0.66f, pDevice->Parameter(11)->Value());
    // Automation and polled values came from the plug-in, so none of them may be written back to
    // it.
    EXPECT_TRUE(plugin.mParameterWrites.empty());
  }
}

// Automation from the audio thread stores the value and hands the rest to
// the GUI role, where the plug-in and a referenced audio side hear of it.
TEST_F(PluginDeviceTest, AutomatingAParameterInTheAudioRoleAllocatesNothing) {
  TPtr<TAudioPluginDevice> pDevice = MakeDevice("p", PlainPluginSetup(3, 0));
  TFakePlayerDevice player;
  ASSERT_TRUE(pDevice->SetPlayerDevice(&player));
  TFilterDeviceParameter* pParameter = pDevice->Parameter(2);
  // Read outside the probe so that the probe's body can enter the same instance context before it
  // touches the parameter.
  const int32_t instance = CurrentInstanceIndex();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole audio(kThreadRoleAudio);
    pParameter->SetValue(0.1f);  // the sanitizers' first type checks
    probe.Begin();
    // Only these 64 stores are counted. The last is 63 / 64, the value both the plug-in and the
    // parameter must hold at the end.
    for (int step = 0; step < 64; ++step) {
      pParameter->SetValue(float(step) / 64.0f);
    }
    probe.End();
  });
  EXPECT_EQ(0u, counts.mAllocations);
  EXPECT_EQ(0u, counts.mLocks);
  // The plug-in's write happens here, outside the measured stretch.
  ProcessCommands();
  EXPECT_FLOAT_EQ(63.0f / 64.0f, FakeOf(*pDevice).GetParameterValue(1));
  EXPECT_FLOAT_EQ(63.0f / 64.0f, pParameter->Value());
  pDevice->SetPlayerDevice(nullptr);
}

}  // namespace

}  // namespace velmora
