/*
 * Checks the builders of short, sysex and machine control messages, and the state the sync classes
 * start with and take from a preference. The message tests run tables of cases through one loop,
 * with the case named in the failure text where the numbers alone would not tell. The sync classes
 * with a single instance are created and destroyed inside their test, so that none is left for the
 * next one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "audio_io/midi/MidiMessages.h"
#include "audio_io/midi/MidiSync.h"
#include "audio_io/midi/MidiTestSupport.h"

namespace velmora {

namespace {

using namespace MidiTest;

// One row of the builder table: the function fills a record, and the remaining fields are what the
// record must then hold.
struct TBuilderCase {
  const char* mName;
  std::function<void(TMidiMessageRecord&)> mBuild;
  int mStatus;
  int mData1;
  int mData2;
  bool mTimed;  // carries the layer's clock, else time 0
};

TEST(MidiMessages, BuildersFillStatusDataAndTime) {
  TLayerScope scope;
  TManualClock clock;
  scope.Layer().SetClock(&clock);
  // 1234.5 has an exact float form, so the times can be compared for equality below.
  clock.Advance(1234.5);
  // Song positions count four steps to a beat, rounded, low seven bits first: 0.125 beats is 0.5
  // and becomes 1, 32 beats is 128 and gives 0 and 1, and 4096 beats is 16384, which wraps to 0.
  // Note 200 keeps its low seven bits, 72. Bank 300 splits into 300 - 2 * 128 = 44 for the low
  // part and 2 for the high part.
  const std::vector<TBuilderCase> cases = {
      {"clock", [](auto& r) { TMidiMessage::Clock(r); }, 0xF8, 0, 0, false},
      {"start", [](auto& r) { TMidiMessage::Start(r); }, 0xFA, 0, 0, false},
      {"stop", [](auto& r) { TMidiMessage::Stop(r); }, 0xFC, 0, 0, false},
      {"position 0", [](auto& r) { TMidiMessage::SongPosition(r, 0.0); }, 0xF2, 0, 0, false},
      {"position 1", [](auto& r) { TMidiMessage::SongPosition(r, 1.0); }, 0xF2, 4, 0, false},
      {"position 32", [](auto& r) { TMidiMessage::SongPosition(r, 32.0); }, 0xF2, 0, 1, false},
      {"position 0.124", [](auto& r) { TMidiMessage::SongPosition(r, 0.124); }, 0xF2, 0, 0, false},
      {"position 0.125", [](auto& r) { TMidiMessage::SongPosition(r, 0.125); }, 0xF2, 1, 0, false},
      {"position 4096", [](auto& r) { TMidiMessage::SongPosition(r, 4096.0); }, 0xF2, 0, 0, false},
      {"note off", [](auto& r) { TMidiMessage::NoteOff(r, 5, 130); }, 0x85, 2, 0, true},
      {"note on", [](auto& r) { TMidiMessage::NoteOn(r, 3, 200, 130); }, 0x93, 72, 2, true},
      {"poly pressure", [](auto& r) { TMidiMessage::PolyPressure(r, 1, 60, 255); }, 0xA1, 60, 127, true},
      {"control change", [](auto& r) { TMidiMessage::ControlChange(r, 15, 7, 128); }, 0xBF, 7, 0, true},
      {"program change", [](auto& r) { TMidiMessage::ProgramChange(r, 2, 200); }, 0xC2, 200, 0, false},
      {"channel pressure", [](auto& r) { TMidiMessage::ChannelPressure(r, 4, 129); }, 0xD4, 1, 0, true},
      {"pitch bend", [](auto& r) { TMidiMessage::PitchBend(r, 0, 0x80, 0x140); }, 0xE0, 0, 64, true},
      {"all sound off", [](auto& r) { TMidiMessage::AllSoundOff(r, 9); }, 0xB9, 120, 0, true},
      {"all notes off", [](auto& r) { TMidiMessage::AllNotesOff(r, 9); }, 0xB9, 123, 0, true},
      {"bank lsb", [](auto& r) { TMidiMessage::BankSelectLsb(r, 0, 300); }, 0xB0, 32, 44, true},
      {"bank msb", [](auto& r) { TMidiMessage::BankSelectMsb(r, 0, 300); }, 0xB0, 0, 2, true},
  };
  for (const TBuilderCase& c : cases) {
    TMidiMessageRecord record;
    // A time no builder would give, so that one which leaves the field alone fails, even where 0
    // is expected.
    record.mTime = -7.0f;
    c.mBuild(record);
    EXPECT_EQ(record.mStatus, c.mStatus) << c.mName;
    EXPECT_EQ(record.mData1, c.mData1) << c.mName;
    EXPECT_EQ(record.mData2, c.mData2) << c.mName;
    EXPECT_EQ(record.mTime, c.mTimed ? 1234.5f : 0.0f) << c.mName;
  }
  // The clock is declared after the scope and is destroyed before it, so the layer must let go of
  // it first.
  scope.Layer().SetClock(nullptr);
}

// No layer scope exists here, so there is no clock to ask and the time falls back to 0.
TEST(MidiMessages, TimedBuildersWithoutLayerCarryZero) {
  TMidiMessageRecord record;
  TMidiMessage::NoteOn(record, 0, 60, 100);
  EXPECT_EQ(record.mTime, 0.0f);
}

TEST(MidiMessages, SongPositionOutsideTheIntRangeStaysDefined) {
  // Converting such a double to int directly is undefined in C++. The test therefore asks for no
  // particular position, only for the right status and data within seven bits.
  for (double beats : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
    TMidiMessageRecord record;
    TMidiMessage::SongPosition(record, beats);
    EXPECT_EQ(record.mStatus, 0xF2);
    EXPECT_GE(record.mData1, 0);
    EXPECT_LE(record.mData1, 127);
    EXPECT_GE(record.mData2, 0);
    EXPECT_LE(record.mData2, 127);
  }
}

TEST(MidiMessages, ClassifySysexTakesEveryLength) {
  struct TCase {
    std::vector<uint8_t> mBytes;
    int mLength;  // -1: the bytes' count
    int mFraming;
  };
  // The framing depends on whether 0xF0 and 0xF7 occur within the length, not on where: 0x01 0xF7
  // 0x02 0xF0 counts as complete. A length of 0 or below reads nothing and gives the middle part.
  const std::vector<TCase> cases = {
      {{}, 0, kSysexMiddlePart},
      {{0xF0, 0xF7}, 0, kSysexMiddlePart},
      {{0xF0, 0xF7}, -5, kSysexMiddlePart},
      {{0xF0}, -1, kSysexFirstPart},
      {{0xF7}, -1, kSysexLastPart},
      {{0x10}, -1, kSysexMiddlePart},
      {{0xF0, 0xF7}, -1, kSysexComplete},
      {{0xF0, 0x7F, 0x01, 0xF7}, -1, kSysexComplete},
      {{0x01, 0xF7, 0x02, 0xF0}, -1, kSysexComplete},
      {{0xF0, 0x01, 0x02}, -1, kSysexFirstPart},
      {{0x01, 0x02, 0xF7}, -1, kSysexLastPart},
      {{0x01, 0x02, 0x03}, -1, kSysexMiddlePart},
      // Only the given length is read.
      {{0xF0, 0x01, 0xF7}, 2, kSysexFirstPart},
  };
  for (const TCase& c : cases) {
    // Only -1 stands for the full count; other negative lengths, such as -5, are passed on as they
    // are.
    const int length = c.mLength == -1 ? int(c.mBytes.size()) : c.mLength;
    EXPECT_EQ(ClassifySysex(c.mBytes.data(), length), c.mFraming) << c.mBytes.size() << " bytes, length " << length;
  }
  // A null pointer is accepted even with a positive length.
  EXPECT_EQ(ClassifySysex(nullptr, 4), kSysexMiddlePart);
}

TEST(MidiMessages, MachineControlPointsAtTheCommandsBytes) {
  for (int index = 0; index < kMachineControlCommandCount; ++index) {
    TMidiSysexMessageRecord record;
    // A time other than 0, to show that the builder resets it.
    record.mTime = 3.0f;
    ASSERT_TRUE(BuildMidiMachineControlMessage(record, index));
    ASSERT_EQ(record.mLength, 6);
    const std::vector<uint8_t> bytes(record.mpData, record.mpData + 6);
    // Only the fifth byte depends on the command: index 0 gives 1, index 1 gives 2 and so on.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xF0, 0x7F, 0x0D, 0x06, uint8_t(index + 1), 0xF7}));
    EXPECT_EQ(record.mFraming, kSysexComplete);
    EXPECT_EQ(record.mTime, 0.0f);
  }
  // The nearest indices outside the range on either side; the call reports failure and the record
  // has neither data nor length.
  for (int index : {-1, kMachineControlCommandCount}) {
    TMidiSysexMessageRecord record;
    EXPECT_FALSE(BuildMidiMachineControlMessage(record, index));
    EXPECT_EQ(record.mpData, nullptr);
    EXPECT_EQ(record.mLength, 0);
  }
}

TEST(MidiSync, JackTransportIsNeverActive) {
  TJackTransport::Create(false);
  EXPECT_FALSE(TJackTransport::Instance()->IsActive());
  TJackTransport::Destroy();
  EXPECT_EQ(TJackTransport::Instance(), nullptr);
}

TEST(MidiSync, AgentFollowsTheSmoothingPreference) {
  TLayerScope scope;
  TMidiIOImpl& layer = scope.Layer();
  // Created after the layer, whose smoothing preference it reads and observes.
  TMidiSyncAgent::Create(false);
  TMidiSyncAgent& agent = *TMidiSyncAgent::Instance();
  // Value and smoothed value begin at the same 20 as the interval, so the follower has nothing to
  // catch up with.
  EXPECT_EQ(agent.Follower().mValue, 20.0);
  EXPECT_EQ(agent.Follower().mSmoothed, 20.0);
  EXPECT_EQ(agent.mInterval, 20.0f);
  EXPECT_EQ(agent.Ring().mValues.Size(), TRingBuffer::kSize);
  EXPECT_EQ(agent.PlayerEngine(), nullptr);
  // The default smoothing of 40 ms, taken when the agent starts observing.
  EXPECT_DOUBLE_EQ(agent.Follower().mAttack, std::exp(-0.25));
  EXPECT_DOUBLE_EQ(agent.Follower().mSmoothing, std::exp(-0.025));
  EXPECT_DOUBLE_EQ(agent.Follower().mRelease, std::exp(-0.25));
  // A change reaches the agent in the role "MIDI", served by the idle step.
  layer.mSyncInSmoothing.SetValue(10);
  // Still the old factor, because the change waits for the idle step.
  EXPECT_DOUBLE_EQ(agent.Follower().mAttack, std::exp(-0.25));
  layer.Idle();
  EXPECT_DOUBLE_EQ(agent.Follower().mAttack, std::exp(-1.0));
  EXPECT_DOUBLE_EQ(agent.Follower().mSmoothing, std::exp(-0.1));
  EXPECT_DOUBLE_EQ(agent.Follower().mRelease, std::exp(-1.0));
  // A broken value leaves the follower as it was.
  for (int smoothing : {0, -40}) {
    layer.mSyncInSmoothing.SetValue(smoothing);
    layer.Idle();
    EXPECT_DOUBLE_EQ(agent.Follower().mRelease, std::exp(-1.0)) << smoothing;
  }
  // The agent observes a preference of the layer, so it goes before the scope ends the layer.
  TMidiSyncAgent::Destroy();
  EXPECT_EQ(TMidiSyncAgent::Instance(), nullptr);
}

TEST(MidiSync, RingBufferStartsEmpty) {
  const TPtr<TRingBuffer> ring(new TRingBuffer);
  EXPECT_EQ(ring->mPosition, 0);
  EXPECT_FALSE(ring->mFlag);
  // Asserted before the loop, which would otherwise index past a shorter buffer.
  ASSERT_EQ(ring->mValues.Size(), TRingBuffer::kSize);
  for (int i = 0; i < TRingBuffer::kSize; ++i) {
    EXPECT_EQ(ring->mValues[i], 0.0f);
  }
}

}  // namespace

}  // namespace velmora
