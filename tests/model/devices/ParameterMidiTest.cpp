/*
 * Checks which value a parameter derives from a MIDI message through a mapping, and how mappings
 * are added to and removed from a parameter. The value tests are tables: ExpectValues passes each
 * row to ValueFor, which sets up a parameter and a mapping of its own and asks for the resulting
 * value without storing it. The fixture tests work on a real device's parameters instead. There,
 * adding a mapping binds handlers that do store the value, and undo, redo and clearing must keep
 * that binding in step with the parameter's list of mappings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/devices/DeviceTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::ProcessCommands;
using VelmoraTest::RunInRole;

// Selects which of the parameter's three MIDI methods ValueFor calls.
enum TMessage { kNoteOn, kNoteOff, kController };

struct TMidiCase {
  const char* mWhat;
  int mKind;
  float mMax;  // the range starts at 0
  int mBipolar;
  // The parameter's value before the message; relative controllers, triggers and the snap to the
  // centre depend on it.
  float mCurrent;
  int mControllerMode;
  int mNoteMode;
  // The mapping's ends are fractions of the parameter's range: 0.2 .. 0.6 of 0 .. 10 covers 2 ..
  // 6. A start above the end reverses the mapping.
  float mMappingMin;
  float mMappingMax;
  // Mirrors the incoming number, 127 to 0 and 0 to 127, apart from any reversal by the mapping's
  // ends.
  bool mInverse;
  TMessage mMessage;
  int mValue;  // velocity or controller value
  float mExpected;
};

constexpr int kAbs = TMidiMapping::kAbsolute7Bit;
// Relative movement counted from 64: 69 is +5 and 60 is -4.
constexpr int kBin = TMidiMapping::kRelativeBinOffset;
// Relative movement as a signed 7-bit number: 3 is +3 and 127 is -1.
constexpr int kTwos = TMidiMapping::kRelativeTwosComp;
constexpr int kTrig = TMidiMapping::kTrigger;
// A gate sends the mapping's end on note on, whatever the velocity, and its start on note off.
constexpr int kGate = TMidiMapping::kGate;
constexpr int kVal = TMidiMapping::kValue;

float ValueFor(const TMidiCase& c) {
  TPtr<TFilterDeviceParameter> parameter(new TFilterDeviceParameter(
      TString(u"P"), TRange<float>{0.0f, c.mMax}, 0.0f, c.mKind, c.mBipolar, 1));
  // Set before the message is worked out, since the result may build on it.
  parameter->SetValue(c.mCurrent);
  TPtr<TMidiMapping> mapping(new TMidiMapping());
  mapping->ControllerModeObservable().SetValue(c.mControllerMode);
  mapping->NoteModeObservable().SetValue(c.mNoteMode);
  mapping->MinObservable() = c.mMappingMin;
  mapping->MaxObservable() = c.mMappingMax;
  mapping->InverseObservable() = c.mInverse;
  switch (c.mMessage) {
    case kNoteOn:
      return parameter->ValueForMidiNoteOn(*mapping, c.mValue);
    case kNoteOff:
      return parameter->ValueForMidiNoteOff(*mapping);
    default:
      return parameter->ValueForMidiController(*mapping, c.mValue);
  }
}

void ExpectValues(const std::vector<TMidiCase>& cases) {
  for (const TMidiCase& c : cases) {
    // The tolerance covers float rounding in results such as 65 / 127.
    EXPECT_NEAR(c.mExpected, ValueFor(c), 1e-5f) << c.mWhat;
  }
}

TEST(ParameterMidiValues, AbsoluteControllers) {
  // The number divided by 127 is the position between the mapping's ends; kind 2 then rounds to a
  // step, so 64 gives 5.04 and ends at 5. A bipolar parameter snaps to its centre within 1/128 of
  // the span: 64 / 127 is 0.504 and becomes 0.5, while 65 / 127 is 0.512 and stays. A parameter
  // already at the centre doesn't snap, or a slow turn could not leave it.
  ExpectValues({
      {"continuous 127", 3, 1, 0, 0.3f, kAbs, kVal, 0, 1, false, kController, 127, 1.0f},
      {"continuous 0", 3, 1, 0, 0.3f, kAbs, kVal, 0, 1, false, kController, 0, 0.0f},
      {"inverted 127", 3, 1, 0, 0.3f, kAbs, kVal, 0, 1, true, kController, 127, 0.0f},
      {"inverted 0", 3, 1, 0, 0.3f, kAbs, kVal, 0, 1, true, kController, 0, 1.0f},
      {"part of the range", 3, 10, 0, 0, kAbs, kVal, 0.2f, 0.6f, false, kController, 127, 6.0f},
      {"stepped 64 is 5.04, quantised", 2, 10, 0, 0, kAbs, kVal, 0, 1, false, kController, 64, 5.0f},
      {"kind 0 above the middle", 0, 1, 0, 0, kAbs, kVal, 0, 1, false, kController, 70, 1.0f},
      {"kind 0 below the middle", 0, 1, 0, 1, kAbs, kVal, 0, 1, false, kController, 60, 0.0f},
      {"bipolar snaps to the centre", 3, 1, 1, 0.2f, kAbs, kVal, 0, 1, false, kController, 64, 0.5f},
      {"bipolar beyond span/128", 3, 1, 1, 0.2f, kAbs, kVal, 0, 1, false, kController, 65, 65.0f / 127.0f},
      {"bipolar already centred", 3, 1, 1, 0.5f, kAbs, kVal, 0, 1, false, kController, 64, 64.0f / 127.0f},
      {"bipolar reversed: no snap", 3, 1, 1, 0.2f, kAbs, kVal, 1, 0, false, kController, 64, 1.0f - 64.0f / 127.0f},
  });
}

TEST(ParameterMidiValues, RelativeControllers) {
  // A stepped parameter moves one step whatever the size of the movement, with 0 counting as up;
  // for kind 0 a movement of 0 counts as down. Continuous ones add movement / 127 and stop at the
  // ends. Inversion comes before decoding: 127 - 63 = 64, which is no movement, so 0.5 stays. For
  // the bipolar row, 0.45 + 6 / 127 = 0.497 lies within 1/128 of the centre and becomes 0.5.
  ExpectValues({
      {"stepped +5 is one step", 2, 10, 0, 3, kBin, kVal, 0, 1, false, kController, 69, 4.0f},
      {"stepped +1 is one step", 2, 10, 0, 3, kBin, kVal, 0, 1, false, kController, 65, 4.0f},
      {"stepped 0 goes up", 2, 10, 0, 3, kBin, kVal, 0, 1, false, kController, 64, 4.0f},
      {"stepped -4 is one step down", 2, 10, 0, 3, kBin, kVal, 0, 1, false, kController, 60, 2.0f},
      {"stepped stops at the top", 2, 10, 0, 10, kBin, kVal, 0, 1, false, kController, 65, 10.0f},
      {"stepped stops at the low end", 2, 10, 0, 4, kBin, kVal, 0.4f, 1, false, kController, 60, 4.0f},
      {"reversed mapping stops too", 2, 10, 0, 0, kBin, kVal, 1, 0, false, kController, 60, 0.0f},
      {"kind 0 up", 0, 1, 0, 0, kTwos, kVal, 0, 1, false, kController, 3, 1.0f},
      {"kind 0 zero is down", 0, 1, 0, 1, kBin, kVal, 0, 1, false, kController, 64, 0.0f},
      {"continuous +10", 3, 1, 0, 0.5f, kTwos, kVal, 0, 1, false, kController, 10, 0.5f + 10.0f / 127.0f},
      {"continuous -1", 3, 1, 0, 0.5f, kTwos, kVal, 0, 1, false, kController, 127, 0.5f - 1.0f / 127.0f},
      {"continuous clamped", 3, 1, 0, 0.95f, kTwos, kVal, 0, 1, false, kController, 10, 1.0f},
      {"inverse before decoding", 3, 1, 0, 0.5f, kBin, kVal, 0, 1, true, kController, 63, 0.5f},
      {"bipolar snaps", 3, 1, 1, 0.45f, kTwos, kVal, 0, 1, false, kController, 6, 0.5f},
  });
}

TEST(ParameterMidiValues, Notes) {
  // A trigger ignores the velocity: stepped parameters go one step on and wrap at the end, and
  // those without a step flip to the far side of the middle, so 0.2 gives 1 and 0.7 gives 0. A
  // gate's value is still rounded to a step: 0.55 of 10 is 5.5 and becomes 6. On note off in value
  // mode, kind 0 falls to the start of its own range, 0, not to the mapping's 0.2.
  ExpectValues({
      {"value 127", 3, 1, 0, 0, kAbs, kVal, 0, 1, false, kNoteOn, 127, 1.0f},
      {"value stepped", 2, 10, 0, 0, kAbs, kVal, 0, 1, false, kNoteOn, 64, 5.0f},
      {"value inverted", 3, 1, 0, 0, kAbs, kVal, 0, 1, true, kNoteOn, 127, 0.0f},
      {"gate on", 3, 1, 0, 0, kAbs, kGate, 0.2f, 0.8f, false, kNoteOn, 1, 0.8f},
      {"gate on quantised", 2, 10, 0, 0, kAbs, kGate, 0, 0.55f, false, kNoteOn, 1, 6.0f},
      {"switch from 0", 1, 1, 0, 0, kAbs, kTrig, 0, 1, false, kNoteOn, 100, 1.0f},
      {"switch from 1 wraps", 1, 1, 0, 1, kAbs, kTrig, 0, 1, false, kNoteOn, 100, 0.0f},
      {"kind 0 toggles up", 0, 1, 0, 0.2f, kAbs, kTrig, 0, 1, false, kNoteOn, 100, 1.0f},
      {"kind 0 toggles down", 0, 1, 0, 0.7f, kAbs, kTrig, 0, 1, false, kNoteOn, 100, 0.0f},
      {"kind 3 without step toggles", 3, 1, 0, 0.7f, kAbs, kTrig, 0, 1, false, kNoteOn, 100, 0.0f},
      {"stepped steps up", 2, 10, 0, 3, kAbs, kTrig, 0, 1, false, kNoteOn, 100, 4.0f},
      {"stepped wraps", 2, 10, 0, 10, kAbs, kTrig, 0, 1, false, kNoteOn, 100, 0.0f},
      {"reversed steps down", 2, 10, 0, 3, kAbs, kTrig, 1, 0, false, kNoteOn, 100, 2.0f},
      {"reversed wraps", 2, 10, 0, 0, kAbs, kTrig, 1, 0, false, kNoteOn, 100, 10.0f},
      {"off trigger", 3, 1, 0, 0.6f, kAbs, kTrig, 0, 1, false, kNoteOff, 0, 0.6f},
      {"off gate", 3, 1, 0, 0.6f, kAbs, kGate, 0.2f, 0.8f, false, kNoteOff, 0, 0.2f},
      {"off value kind 0: range min", 0, 1, 0, 0.6f, kAbs, kVal, 0.2f, 0.8f, false, kNoteOff, 0, 0.0f},
      {"off value kind 3: unchanged", 3, 1, 0, 0.6f, kAbs, kVal, 0.2f, 0.8f, false, kNoteOff, 0, 0.6f},
  });
}

class ParameterMidiMappings : public DeviceModelTest {
 protected:
  // Bound to the device of the base fixture, which is constructed before this member.
  TFilterDeviceParameter& mLevel = *mDevice.mpLevel;
};

// Inserting a mapping binds its handlers to the parameter; they set the
// value through the first mapping. Removing it unbinds them.
TEST_F(ParameterMidiMappings, HandlersBoundOnInsertionAndClearedOnRemoval) {
  // Wrapped in one gesture, so the single Undo below takes back the whole addition.
  Gesture([&] { mLevel.AddDefaultMidiMapping(TMidiMapping::kControllers, 1, 7); });
  // Holds its own reference, so the mapping can still be examined after Undo has taken it out of
  // the parameter.
  const TPtr<TMidiMapping> pMapping(mLevel.FirstMidiMapping());
  ASSERT_NE(nullptr, pMapping.Get());
  EXPECT_EQ(1, pMapping->Channel());
  EXPECT_EQ(7, pMapping->CCNumberOrNote());
  // A copy of the action, because its handlers are called again below after the mapping's own
  // descriptor has been unbound.
  const TMidiMappingAction action = *pMapping->MappingDescriptor();
  EXPECT_EQ(TMidiMappingAction::kBoundToParameter, action.mBindingKind);
  // mpInvoker holds the base class pointer, so the parameter's address is converted before the
  // comparison.
  EXPECT_EQ(static_cast<TReferenceCountable*>(&mLevel), action.mpInvoker);

  // The handler is called in the MIDI thread's role here, while the other handlers run in the
  // test's own.
  RunInRole(kThreadRoleMidi, [&] { action.mControllerHandler(127); });
  EXPECT_FLOAT_EQ(1.0f, mLevel.Value());
  // The note handlers use the first mapping too, although it was added for a controller: velocity
  // 0 gives the range's start, and note off then leaves the value alone.
  action.mNoteOnHandler(0);
  EXPECT_FLOAT_EQ(0.0f, mLevel.Value());
  action.mNoteOffHandler();
  EXPECT_FLOAT_EQ(0.0f, mLevel.Value());

  mDocument.Undo();
  EXPECT_EQ(nullptr, mLevel.FirstMidiMapping());
  EXPECT_EQ(TMidiMappingAction::kUnbound, pMapping->MappingDescriptor()->mBindingKind);
  // A parameter without mappings ignores its handlers.
  action.mControllerHandler(64);
  // With a mapping, 64 would have moved the value to about the middle; it stays at 0.
  EXPECT_FLOAT_EQ(0.0f, mLevel.Value());
  mDocument.Redo();
  ASSERT_NE(nullptr, mLevel.FirstMidiMapping());
  EXPECT_EQ(TMidiMappingAction::kBoundToParameter,
            mLevel.FirstMidiMapping()->MappingDescriptor()->mBindingKind);
  ProcessCommands();
}

// A parameter gets one default mapping; clearing removes the last mapping
// only; a mapping of another document is copied in.
TEST_F(ParameterMidiMappings, DefaultAddAndClear) {
  mLevel.AddDefaultMidiMapping(TMidiMapping::kNotes, 2, 60);
  // The parameter already has a mapping, so this call adds nothing and the note mapping stays
  // first.
  mLevel.AddDefaultMidiMapping(TMidiMapping::kControllers, 3, 10);
  ASSERT_EQ(1, mLevel.MidiMappings().NodeCount());
  EXPECT_EQ(TMidiMapping::kNotes, mLevel.FirstMidiMapping()->MappingMode());

  TFilterDeviceParameter& pan = *mDevice.mpPan;
  pan.AddDefaultMidiMapping(TMidiMapping::kControllers, 5, 20);
  TMidiMapping* pOther = pan.FirstMidiMapping();
  // pOther belongs to pan already. The level takes a copy bound to itself, and pan keeps the
  // original.
  mLevel.AddMidiMapping(pOther);
  ASSERT_EQ(2, mLevel.MidiMappings().NodeCount());
  TMidiMapping* pCopy = mLevel.MidiMappings().At(1);
  EXPECT_NE(pOther, pCopy);
  EXPECT_EQ(20, pCopy->CCNumberOrNote());
  EXPECT_EQ(TMidiMappingAction::kBoundToParameter, pCopy->MappingDescriptor()->mBindingKind);
  EXPECT_EQ(static_cast<TReferenceCountable*>(&mLevel), pCopy->MappingDescriptor()->mpInvoker);
  EXPECT_EQ(pOther, pan.FirstMidiMapping());

  // Keeps the copy alive past its removal, so its unbinding can be checked.
  TPtr<TMidiMapping> pRemoved(pCopy);
  // Takes away only the copy at the end of the list; the default mapping for note 60 stays.
  mLevel.ClearMidiMappings();
  ASSERT_EQ(1, mLevel.MidiMappings().NodeCount());
  EXPECT_EQ(60, mLevel.FirstMidiMapping()->CCNumberOrNote());
  EXPECT_EQ(TMidiMappingAction::kUnbound, pRemoved->MappingDescriptor()->mBindingKind);

  // Unlike the parameter's own call, the device's call empties the lists of both parameters.
  mDevice.ClearAllMidiMappings();
  EXPECT_EQ(0, mLevel.MidiMappings().NodeCount());
  EXPECT_EQ(0, pan.MidiMappings().NodeCount());
}

}  // namespace

}  // namespace velmora
