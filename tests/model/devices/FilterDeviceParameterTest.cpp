/*
 * Checks how a parameter keeps its GUI value and its audio value in step, and which writes become
 * undo steps. Tests write from a chosen thread role with RunInRole, let waiting changes through
 * with ProcessCommands, and count notifications with observers on either side. Writes in the GUI
 * role are undoable and reach both values at once; writes in other roles set the audio value first
 * and reach the GUI value when commands are processed. The remaining tests cover state flags,
 * special parameters and how stored text is clamped on loading.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "document/undo/UndoChain.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/DeviceTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

namespace velmora {

namespace {

using VelmoraTest::ProcessCommands;
using VelmoraTest::RunInRole;
using VelmoraTest::SavedXml;
using VelmoraTest::Utf8;

// Counts the after-change notifications an observable sends it, in its
// home role.
class TChangeCounter : public TObserver {
 public:
  // Registers itself here and unregisters in the destructor, so the observable has to outlive the
  // counter.
  TChangeCounter(TThreadRole homeRole, TObservable& observable)
      : TObserver(homeRole), mObservable(observable) {
    observable.AddObserver(this, &TChangeCounter::Heard);
  }
  ~TChangeCounter() override { mObservable.RemoveObserver(this, &TChangeCounter::Heard); }

  // The comparison adds 1 or 0, so notifications of other kinds, such as those sent before a
  // change, leave the count alone.
  void Heard(TObservable*, TNotificationKind kind) { mChanges += kind == kNotifyAfterChange; }

  TObservable& mObservable;
  std::atomic<int> mChanges{0};
};

class FilterDeviceParameter : public DeviceModelTest {
 protected:
  bool CanUndo() const { return mDocument.CanUndo(); }

  TFilterDeviceParameter& mLevel = *mDevice.mpLevel;
};

// A view writes the GUI value: the audio value follows, and the GUI value
// is not notified a second time by the way back.
TEST_F(FilterDeviceParameter, GuiValueReachesAudioValueOnce) {
  TPtr<TChangeCounter> gui(new TChangeCounter(kThreadRoleGui, mLevel.GuiValueObservable()));
  TPtr<TChangeCounter> audio(new TChangeCounter(kThreadRoleGui, mLevel.AudioValueObservable()));
  Gesture([&] { mLevel.GuiValueObservable().SetValue(0.5f); });
  EXPECT_FLOAT_EQ(0.5f, mLevel.Value());
  EXPECT_EQ(1, gui->mChanges);
  EXPECT_EQ(1, audio->mChanges);
  ASSERT_TRUE(CanUndo());
  // The level starts at 0.25. One undo has to take both values back there, although the gesture
  // wrote the GUI value alone.
  mDocument.Undo();
  EXPECT_FLOAT_EQ(0.25f, mLevel.GuiValueObservable().Value());
  EXPECT_FLOAT_EQ(0.25f, mLevel.Value());
}

TEST_F(FilterDeviceParameter, SetValueInGuiRoleIsUndoable) {
  // Runs without RunInRole, so the write counts as one from the GUI role, and it goes through
  // SetValue instead of the GUI observable. Both ways in have to end in an undo step.
  Gesture([&] { mLevel.SetValue(0.8f); });
  EXPECT_FLOAT_EQ(0.8f, mLevel.GuiValueObservable().Value());
  ASSERT_TRUE(CanUndo());
  mDocument.Undo();
  EXPECT_FLOAT_EQ(0.25f, mLevel.Value());
}

// MIDI, automation and the audio thread change the GUI value without an
// undo step, even while the user's step is open.
TEST_F(FilterDeviceParameter, SetValueOutsideGuiRoleRecordsNoUndoStep) {
  for (TThreadRole role : {kThreadRoleMidi, kThreadRoleAudio, kThreadRoleNone}) {
    SCOPED_TRACE(role);
    // Gives each role a different value, so that a value left over from the previous round cannot
    // pass for the new one.
    const float value = 0.3f + 0.1f * float(role + 1);
    Gesture([&] {
      // The audio value is checked before the commands are processed, as it must not wait for
      // them. ProcessCommands then runs inside the gesture, so the GUI value changes while the
      // user's undo step is open, which is the case that must record nothing.
      RunInRole(role, [&] { mLevel.SetValue(value); });
      EXPECT_FLOAT_EQ(value, mLevel.Value());
      ProcessCommands();
    });
    EXPECT_FLOAT_EQ(value, mLevel.GuiValueObservable().Value());
    EXPECT_FALSE(CanUndo());
    EXPECT_FALSE(mDevice.SelectedPresetIsModified());
  }
}

// The Audio role's SetValue neither allocates nor locks. It stores the value
// at once; the GUI role hears of it once, with the latest value, and passes
// it on to the audio side's observers.
TEST_F(FilterDeviceParameter, AudioRoleSetValueAllocatesNothingAndTakesNoLock) {
  TPtr<TChangeCounter> gui(new TChangeCounter(kThreadRoleGui, mLevel.GuiValueObservable()));
  TPtr<TChangeCounter> mirror(new TChangeCounter(kThreadRoleAudio, mLevel.AudioValueObservable()));
  // Both counts start at the highest value, so a zero below can come only from the measurement
  // itself.
  uint64_t allocations = ~0ull;
  uint64_t locks = ~0ull;
  float seenAtOnce = 0.0f;
  RunInRole(kThreadRoleAudio, [&] {
    // The counters belong to a thread, so they are read inside the role's function and not around
    // RunInRole. Only the three writes lie between the readings.
    const uint64_t allocationsBefore = AllocationCounter::ThreadCount();
    const uint64_t locksBefore = LockCounter::ThreadCount();
    mLevel.SetValue(0.75f);
    mLevel.SetValue(0.5f);
    // The range is 0 to 1, so the normalized value 0.625 is also the plain value. As the last of
    // three writes it is the one that must arrive.
    mLevel.SetNormalizedValue(0.625f);
    locks = LockCounter::ThreadCount() - locksBefore;
    allocations = AllocationCounter::ThreadCount() - allocationsBefore;
    seenAtOnce = mLevel.Value();
  });
  EXPECT_EQ(0u, allocations);
  EXPECT_EQ(0u, locks);
  EXPECT_FLOAT_EQ(0.625f, seenAtOnce);
  // Until commands are processed the GUI side still holds the starting value and has heard
  // nothing.
  EXPECT_FLOAT_EQ(0.25f, mLevel.GuiValueObservable().Value());
  EXPECT_EQ(0, gui->mChanges);

  // Three writes come through as one notification carrying 0.625. The gesture around it would
  // expose an undo step if the delivery recorded one.
  Gesture([&] { ProcessCommands(); });
  EXPECT_FLOAT_EQ(0.625f, mLevel.GuiValueObservable().Value());
  EXPECT_EQ(1, gui->mChanges);
  EXPECT_FALSE(CanUndo());
  EXPECT_FALSE(mDevice.SelectedPresetIsModified());
  // This observer's home is the audio role, so its notification is counted once that role has
  // processed its own commands.
  RunInRole(kThreadRoleAudio, [] { ProcessCommands(); });
  EXPECT_EQ(1, mirror->mChanges);
}

// An audio-role change pending for the GUI role keeps its parameter alive.
TEST_F(FilterDeviceParameter, PendingAudioRoleChangeKeepsParameterAlive) {
  TPtr<TFilterDeviceParameter> parameter(new TFilterDeviceParameter(
      TString(u"Free"), TRange<float>{0.0f, 1.0f}, 0.0f, 3, 0, 1));
  TFilterDeviceParameter* pParameter = parameter.Get();
  RunInRole(kThreadRoleAudio, [&] { pParameter->SetValue(1.0f); });
  parameter = nullptr;
  // The one reference left is held by the waiting change. Once the commands have been processed
  // nothing here keeps the parameter alive, so pParameter must not be used after that.
  EXPECT_EQ(1, pParameter->ReferenceCount());
  ProcessCommands();
}

TEST_F(FilterDeviceParameter, StateFlagsNotifyOnlyWhenTheyChange) {
  TPtr<TChangeCounter> state(new TChangeCounter(kThreadRoleGui, mLevel.StateChangedBang()));
  mLevel.SetIsAutomated(true);
  mLevel.SetIsAutomated(true);
  mLevel.SetHasAutomationEnvelope(true);
  mLevel.SetIsLinked(true);
  mLevel.SetIsLinked(false);
  mLevel.SetHasAutomationEnvelope(true);
  // Four of the six calls change something: automated on, envelope on, linked on and linked off.
  // The two repeated calls stay silent.
  EXPECT_EQ(4, state->mChanges);
  EXPECT_TRUE(mLevel.IsAutomated());
  EXPECT_TRUE(mLevel.HasAutomationEnvelope());
  EXPECT_FALSE(mLevel.IsLinked());
}

TEST_F(FilterDeviceParameter, SpecialParameters) {
  TFilterDeviceIsActiveParameter& active = *mDevice.IsActiveParameter();
  EXPECT_EQ("IsActive", Utf8(active.Name()));
  EXPECT_EQ("Active / Bypassed", Utf8(active.DisplayName()));
  EXPECT_EQ((TRange<float>{0.0f, 1.0f}), active.Range());
  EXPECT_FLOAT_EQ(1.0f, active.DefaultValue());
  EXPECT_EQ(TFilterDeviceParameter::kSwitch, active.ValueKind());
  EXPECT_EQ(TFilterDeviceParameter::kDeviceOnly, active.VisualizationObservable().Value());

  TNonContinuesDeviceParameter& target = *mDevice.mpTarget;
  EXPECT_EQ((TRange<float>{0.0f, 255.0f}), target.Range());
  // The parameter starts at "none", yet its normalized value and its pattern value both read 0 and
  // do not go below the range.
  EXPECT_TRUE(target.IsNone());
  EXPECT_EQ(5, target.Flags());
  EXPECT_FLOAT_EQ(0.0f, target.NormalizedValue());
  EXPECT_EQ(0, target.PatternValue());
  // 51 of a range of 255 gives 51 / 255 = 0.2 as the normalized value.
  target.SetValue(51.0f);
  EXPECT_FLOAT_EQ(0.2f, target.NormalizedValue());
  EXPECT_EQ(51, target.PatternValue());
  target.AddDefaultMidiMapping(TMidiMapping::kControllers, 0, 1);
  // For this kind of parameter a reset removes the MIDI mapping but leaves the value, so 51 stays.
  target.ResetToDefault();
  EXPECT_FLOAT_EQ(51.0f, target.Value());
  EXPECT_EQ(nullptr, target.FirstMidiMapping());
  // Only its mappings are saved.
  const std::string xml = SavedXml(target);
  EXPECT_EQ(std::string::npos, xml.find("<Value>")) << xml;
  EXPECT_EQ(std::string::npos, xml.find("<Visualization>")) << xml;

  EXPECT_EQ(&mDevice, mLevel.FindOwnerFilterDevice());
  TPtr<TFilterDeviceParameter> free(new TFilterDeviceParameter(
      TString(u"Free"), TRange<float>{0.0f, 1.0f}, 0.0f, 3, 0, 1));
  EXPECT_EQ(nullptr, free->FindOwnerFilterDevice());
}

// A stored value loads clamped into the range, whatever its text; one that
// is no number loads as the default, and "None" stays only where it is the
// default or allowed.
TEST_F(FilterDeviceParameter, StoredValuesLoadClampedIntoTheRange) {
  // The default of -1 lies outside the range 0 to 255. It makes the stored text "-1" load as -1,
  // while "-7" is clamped to 0.
  TPtr<TFilterDeviceParameter> pIndex(new TFilterDeviceParameter(
      TString(u"Index"), TRange<float>{0.0f, 255.0f}, -1.0f, TFilterDeviceParameter::kStepped, 0,
      TFilterDeviceParameter::kDeviceOnly));
  TPtr<TFilterDeviceParameter> pReceiver(new TFilterDeviceParameter(
      TString(u"Receiver"), TRange<float>{0.0f, 255.0f}, 0.0f, TFilterDeviceParameter::kStepped, 0,
      TFilterDeviceParameter::kDeviceOnly));
  // The default is 0 here, so it is this call that lets -1 load. It admits just that value: "-2"
  // still becomes 0.
  pReceiver->SetNoneAllowed(true);
  struct TCase {
    TFilterDeviceParameter* mpParameter;
    const char16_t* mText;
    float mLoaded;
  };
  // The cases run in order on shared parameters. The "nan" for mLevel follows a case that left
  // 1.0, so getting 0.25 shows that the default was loaded and the old value not kept. "3.4e38" is
  // still a finite float and is clamped, while "inf" counts as no number.
  const TCase cases[] = {
      {&mLevel, u"0.5", 0.5f},     {&mLevel, u"1e38", 1.0f},      {&mLevel, u"-1e38", 0.0f},
      {&mLevel, u"3.4e38", 1.0f},  {&mLevel, u"nan", 0.25f},      {&mLevel, u"inf", 0.25f},
      {&mLevel, u"-1", 0.0f},      {pIndex.Get(), u"-1", -1.0f},  {pIndex.Get(), u"1e7", 255.0f},
      {pIndex.Get(), u"-7", 0.0f}, {pIndex.Get(), u"nan", -1.0f},
      {pReceiver.Get(), u"-1", -1.0f}, {pReceiver.Get(), u"-2", 0.0f}, {pReceiver.Get(), u"300", 255.0f},
  };
  for (const TCase& c : cases) {
    c.mpParameter->GuiValueObservable().FromString(TString(c.mText));
    // Exact comparison works because each expected value can be held exactly by a float.
    EXPECT_EQ(c.mLoaded, c.mpParameter->Value()) << Utf8(TString(c.mText));
    EXPECT_EQ(c.mLoaded, c.mpParameter->GuiValueObservable().Value()) << Utf8(TString(c.mText));
  }
}

}  // namespace

}  // namespace velmora
