/*
 * Sets up MIDI mappings through their observables and checks what comes out: getters, saved XML,
 * script messages and change events. The fixture holds a fresh mapping for each test, so the
 * settings of one test don't leak into the next. Relative controller values are decoded by a free
 * function, which is first tested on its own with a table of modes and values and then through the
 * messages that a mapping builds. The recorder class stands on the receiving end of the change
 * events.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/devices/DeviceTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::FromBytes;
using VelmoraTest::SavedXml;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

class MidiMapping : public DeviceModelTest {
 protected:
  TPtr<TMidiMapping> mpMapping{new TMidiMapping()};
};

TEST_F(MidiMapping, NewMappingDefaults) {
  const TMidiMapping& mapping = *mpMapping;
  EXPECT_EQ(TMidiMapping::kControllers, mapping.MappingMode());
  EXPECT_EQ(TMidiMapping::kAbsolute7Bit, mapping.ControllerMode());
  EXPECT_EQ(TMidiMapping::kValue, mapping.NoteMode());
  EXPECT_EQ(-1, mapping.Channel());
  EXPECT_EQ(-1, mapping.CCNumberOrNote());
  EXPECT_FLOAT_EQ(0.0f, mapping.Min());
  EXPECT_FLOAT_EQ(1.0f, mapping.Max());
  EXPECT_FALSE(mapping.Inverse());
  EXPECT_EQ(TMidiMappingAction::kUnbound, mapping.MappingDescriptor()->mBindingKind);
  EXPECT_FALSE(mapping.MappingDescriptor()->mNoteOnHandler.IsSet());
}

// Seven members are written, by name; "Inverse" is read but never written.
TEST_F(MidiMapping, WritesSevenMembersAndReadsInverse) {
  mpMapping->MappingModeObservable().SetEnumValue(TMidiMapping::kNotes);
  mpMapping->ControllerModeObservable().SetEnumValue(TMidiMapping::kRelativeTwosComp);
  mpMapping->NoteModeObservable().SetEnumValue(TMidiMapping::kGate);
  mpMapping->ChannelObservable() = 3;
  mpMapping->CCNumberOrNoteObservable() = 64;
  mpMapping->MinObservable() = 0.25f;
  mpMapping->MaxObservable() = 0.75f;
  mpMapping->InverseObservable() = true;
  const std::string xml = SavedXml(*mpMapping);
  const std::string expected =
      "<MidiMapping doc_version=\"0\">\n"
      "  <MappingMode>Notes</MappingMode>\n"
      "  <ControllerMode>Relative two's comp</ControllerMode>\n"
      "  <NoteMode>Gate</NoteMode>\n"
      "  <Channel>3</Channel>\n"
      "  <CCNumberOrNote>64</CCNumberOrNote>\n"
      "  <Min>0.25</Min>\n"
      "  <Max>0.75</Max>\n"
      "</MidiMapping>\n";
  EXPECT_NE(std::string::npos, xml.find(expected)) << xml;

  TPtr<TMidiMapping> read(new TMidiMapping());
  std::string withInverse = xml;
  // A replaced length of 0 makes this an insertion in front of the closing tag. The tag has to be
  // in the text, because replace() throws when find() returns npos.
  withInverse.replace(withInverse.find("</MidiMapping>"), 0, "  <Inverse>true</Inverse>\n");
  read->LoadFromMemory(ToBytes(withInverse));
  EXPECT_TRUE(read->Inverse());
  EXPECT_EQ(TMidiMapping::kGate, read->NoteMode());
  EXPECT_EQ(64, read->CCNumberOrNote());
  // The loaded mapping has Inverse set to true, yet it saves the same text as before the
  // insertion, so the flag is lost in a save and load round trip.
  EXPECT_EQ(xml, SavedXml(*read));
}

// Unknown names keep the default; unparsable numbers keep what was there.
TEST_F(MidiMapping, BadValuesKeepTheDefaults) {
  const std::string xml =
      "<MidiMapping doc_version=\"0\">"
      "<MappingMode>Sliders</MappingMode><ControllerMode>Relative</ControllerMode>"
      "<NoteMode></NoteMode><Channel>x</Channel><CCNumberOrNote>12</CCNumberOrNote>"
      "<Min>low</Min></MidiMapping>";
  // The mapping still holds its defaults here, so "keeps what was there" and "falls back to the
  // default" give the same result. The valid 12 after the unparsable channel shows that a bad
  // element doesn't stop the ones behind it from being read.
  mpMapping->LoadFromMemory(ToBytes(xml));
  EXPECT_EQ(TMidiMapping::kControllers, mpMapping->MappingMode());
  EXPECT_EQ(TMidiMapping::kAbsolute7Bit, mpMapping->ControllerMode());
  EXPECT_EQ(TMidiMapping::kValue, mpMapping->NoteMode());
  EXPECT_EQ(-1, mpMapping->Channel());
  EXPECT_EQ(12, mpMapping->CCNumberOrNote());
  EXPECT_FLOAT_EQ(0.0f, mpMapping->Min());
}

struct TDecodeCase {
  int mMode;
  int mValue;
  int mStep;
};

TEST(MidiMappingDecoding, RelativeControllerValues) {
  // The rows follow one formula per mode. SignedBit gives value - 64 above 64 and -value
  // otherwise, so 65 is 1 but 64 is -64, not 0. SignedBit2 gives the value below 64 and 64 - value
  // from there on, so 65 is -1. BinOffset gives value - 64, so 60 is -4. TwosComp subtracts 128
  // above 64, so 65 is -63 while 64 stays 64. The bare mode 9 gives the results of the SignedBit
  // formula.
  const std::vector<TDecodeCase> cases = {
      {TMidiMapping::kRelativeSignedBit, 65, 1},     {TMidiMapping::kRelativeSignedBit, 64, -64},
      {TMidiMapping::kRelativeSignedBit, 1, -1},     {TMidiMapping::kRelativeSignedBit, 127, 63},
      {TMidiMapping::kRelativeSignedBit2, 63, 63},   {TMidiMapping::kRelativeSignedBit2, 64, 0},
      {TMidiMapping::kRelativeSignedBit2, 65, -1},   {TMidiMapping::kRelativeBinOffset, 64, 0},
      {TMidiMapping::kRelativeBinOffset, 60, -4},    {TMidiMapping::kRelativeTwosComp, 64, 64},
      {TMidiMapping::kRelativeTwosComp, 65, -63},    {TMidiMapping::kRelativeTwosComp, 127, -1},
      {TMidiMapping::kRelativeTwosComp, 5, 5},       {9, 65, 1},
      {9, 3, -3},
  };
  for (const TDecodeCase& c : cases) {
    EXPECT_EQ(c.mStep, DecodeRelativeControllerValue(c.mMode, c.mValue))
        << "mode " << c.mMode << " value " << c.mValue;
  }
}

std::string MessageText(const TMidiActionMessage& message) {
  return std::to_string(message.mKind) + " " + std::to_string(message.mIntValue) + " " +
         (message.mBooleanValue ? "true" : "false") + " " +
         std::to_string(message.mMinScaling).substr(0, 4) + ".." +
         std::to_string(message.mMaxScaling).substr(0, 4);
}

TEST_F(MidiMapping, ScriptMessages) {
  mpMapping->MinObservable() = 0.5f;
  mpMapping->InverseObservable() = true;  // not applied to script messages
  struct TCase {
    int mNoteMode;
    const char* mNoteOn;
    const char* mNoteOff;
  };
  const std::vector<TCase> notes = {
      {TMidiMapping::kTrigger, "1 -1 false 0.50..1.00", "0 -1 false 0.50..1.00"},
      {TMidiMapping::kGate, "2 127 true 0.50..1.00", "2 0 false 0.50..1.00"},
      {TMidiMapping::kValue, "2 100 true 0.50..1.00", "0 -1 false 0.50..1.00"},
  };
  for (const TCase& c : notes) {
    mpMapping->NoteModeObservable().SetValue(c.mNoteMode);
    // The velocity of 100 gets through in value mode only: gate mode sends a fixed 127, and
    // trigger mode sends a message of kind 1 with the integer left at -1. On release, gate mode
    // alone sends a value, 0.
    EXPECT_EQ(c.mNoteOn, MessageText(mpMapping->ToTriggerDescriptor(100)));
    EXPECT_EQ(c.mNoteOff, MessageText(mpMapping->ToValueDescriptor()));
  }
  // The loop leaves the note mode at kValue, which is why 64 passes through unchanged. The boolean
  // turns true above 64, not at 64.
  EXPECT_EQ("2 64 false 0.50..1.00", MessageText(mpMapping->ToTriggerDescriptor(64)));
  EXPECT_EQ("2 64 false 0.50..1.00", MessageText(mpMapping->ToRelativeDescriptor(64)));
  EXPECT_EQ("2 65 true 0.50..1.00", MessageText(mpMapping->ToRelativeDescriptor(65)));
  mpMapping->ControllerModeObservable().SetValue(TMidiMapping::kRelativeBinOffset);
  // A relative mode changes the kind to 3 and sends the decoded step, 60 - 64 = -4. The boolean
  // now tells the direction, true for the step of 3 and false for -4.
  EXPECT_EQ("3 -4 false 0.50..1.00", MessageText(mpMapping->ToRelativeDescriptor(60)));
  EXPECT_EQ("3 3 true 0.50..1.00", MessageText(mpMapping->ToRelativeDescriptor(67)));
}

// Records the mapping each change event names.
class TMappingEventRecorder : public TGuiObject {
 public:
  void Heard(TObservable* sender, TNotificationKind kind) {
    if (IsChangeKind(kind)) {
      // A sender of another type is recorded with a null mapping, so it shows up as a mismatch in
      // the comparison instead of crashing the handler.
      auto* pEvent = dynamic_cast<TMidiMappingChangedObservable*>(sender);
      mEvents.push_back({kind, pEvent ? pEvent->Mapping() : nullptr});
    }
  }
  std::vector<std::pair<int, TMidiMapping*>> mEvents;
};

TEST_F(MidiMapping, ChangeEventsNameTheMappingOnlyWhenObserved) {
  mpMapping->MaxObservable() = 0.5f;  // nobody listens: no event is made
  TPtr<TMappingEventRecorder> recorder(new TMappingEventRecorder());
  mpMapping->ChangedObservable().AddObserver(recorder.Get(), &TMappingEventRecorder::Heard);
  mpMapping->MaxObservable() = 0.25f;
  const std::vector<std::pair<int, TMidiMapping*>> expected = {
      {kNotifyBeforeChange, mpMapping.Get()}, {kNotifyAfterChange, mpMapping.Get()}};
  EXPECT_EQ(expected, recorder->mEvents);
  // The recorder is released at the end of this test body, before the fixture's mapping, so it has
  // to be taken off the observer list first.
  mpMapping->ChangedObservable().RemoveObserver(recorder.Get(), &TMappingEventRecorder::Heard);
}

TEST_F(MidiMapping, ResetAndClearingTheAction) {
  mpMapping->NodeHookA();
  EXPECT_EQ(0, mpMapping->Channel());
  EXPECT_EQ(0, mpMapping->CCNumberOrNote());
  mpMapping->Action().Assign(mpMapping.Get(), {}, {}, {}, TMidiMappingAction::kBoundToScriptAction);
  mpMapping->Action().Clear();
  // The second call finds the action already unbound and must leave it that way.
  mpMapping->Action().Clear();
  EXPECT_EQ(TMidiMappingAction::kUnbound, mpMapping->MappingDescriptor()->mBindingKind);
  EXPECT_EQ(nullptr, mpMapping->MappingDescriptor()->mpInvoker);
}

}  // namespace

}  // namespace velmora
