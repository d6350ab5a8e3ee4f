#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "audio_io/midi/MidiIO.h"
#include "audio_io/midi/RecordingMidiOut.h"
#include "document/DocumentTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "player/instrument/NoteColumnTestSupport.h"
#include "support/RealtimeExpectations.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using TType = TInstrumentTypes::TMidiInstrumentType;

using MidiTest::SetAdditionalOutputs;
using TRecordingOutDevice = MidiTest::TRecordingMidiOut;

// Instruments 0 and 1 of the note-column fixture (48 kHz, lines of 6000
// frames) play "Synth" on channels 1 and 3 through track 0.
class TrackMidiDevicePlayer : public NoteColumnTest::NoteColumnFixture {
 protected:
  void SetUp() override {
    NoteColumnFixture::SetUp();
    mpEngine->SetSampleRate(48000);
    mPreviousMode = MidiDeviceMode();
    SetMidiDeviceMode(kMidiDeviceModeAdditionalDevices);
    InitializeMidiIO();
    SetAdditionalOutputs({mpSynth});
    TMidiIO::Instance()->Initialize(nullptr);
    TMidiIO::Instance()->Start();
    // The fixture's track writes its calls down instead of playing them.
    Song().Track(0)->SetMidiDevicePlayer(
        new TPlayerTrackMidiDevicePlayer(&Song(), Song().Track(0)));
    for (int32_t i : {0, 1}) {
      TInstrumentMidiGenerator& midi = Generator(i);
      midi.Channel() = char(i == 0 ? 1 : 3);
      midi.SetDeviceName(TString(u"Synth"));
    }
    Settle();
    mpSynth->mSent.clear();
  }
  void TearDown() override {
    ShutdownMidiIO();
    VelmoraTest::ProcessCommands();
    SetMidiDeviceMode(mPreviousMode);
    NoteColumnFixture::TearDown();
  }
  TInstrumentMidiGenerator& Generator(int32_t instrument) {
    return mInstruments[instrument]->Document()->MidiGenerator();
  }
  TInstrumentGlobalProperties& Global(int32_t instrument) {
    return mInstruments[instrument]->Document()->GlobalProperties();
  }
  TPlayerTrackMidiDevicePlayer& Midi() { return *Song().Track(0)->MidiDevicePlayer(); }
  void NoteOn(int32_t instrument, int32_t column, int32_t sub, int32_t note, int32_t velocity,
              int32_t delay = 0, int32_t flag = 0) {
    Song().TrackMidiNoteOn(instrument, 0, column, sub, note, velocity, delay, flag);
  }
  std::vector<std::string> TakeSent() {
    std::vector<std::string> texts = mpSynth->Texts();
    mpSynth->mSent.clear();
    return texts;
  }

  int32_t mPreviousMode = 0;
  TPtr<TRecordingOutDevice> mpSynth{new TRecordingOutDevice(u"Synth")};
  TPtr<TRecordingOutDevice> mpDrums{new TRecordingOutDevice(u"Drums")};
};

// The note sent is the played note moved by the instrument's and the
// generator's transpose, kept in 0..119; the record keeps the played note,
// so the note-off is computed alike. The velocity is scaled by the
// instrument's volume and cut to 127.
TEST_F(TrackMidiDevicePlayer, TransposeAndVolumeShapeNotesAndTheirEnds) {
  struct TCase {
    int32_t mNote;
    int32_t mInstrumentTranspose;
    int32_t mGeneratorTranspose;
    int32_t mVelocity;
    float mVolume;
    const char* mNoteOn;
    const char* mNoteOff;
  };
  const TCase cases[] = {
      {118, 0, 5, 100, 1.0f, "91 77 64 @0", "81 77 00 @0"},
      {2, -3, -2, 100, 1.0f, "91 00 64 @0", "81 00 00 @0"},
      {60, 12, -24, 100, 1.5f, "91 30 7f @0", "81 30 00 @0"},
      {60, 0, 0, 100, 0.5f, "91 3c 32 @0", "81 3c 00 @0"},
      {60, 0, 0, 101, 0.5f, "91 3c 32 @0", "81 3c 00 @0"},
  };
  for (const TCase& c : cases) {
    Global(0).Transpose() = c.mInstrumentTranspose;
    Global(0).Volume() = c.mVolume;
    Generator(0).Transpose() = c.mGeneratorTranspose;
    Settle();
    NoteOn(0, 2, -1, c.mNote, c.mVelocity);
    EXPECT_EQ(c.mNote, Midi().NoteOf(0, 2));
    EXPECT_EQ(c.mVelocity, Midi().VelocityOf(0, 2));
    Song().SendTrackMidiNoteOff(0, 2, -1, 0, 0);
    EXPECT_EQ((std::vector<std::string>{c.mNoteOn, c.mNoteOff}), TakeSent()) << c.mNote;
    EXPECT_FALSE(Midi().IsNoteActive(2, -1));
  }
}

// A second note in the same record ends the first; the first's automatic
// note-off then finds another note there and sends nothing, while the
// second's comes after 500 ms of 48 kHz: in the sub-block starting 24000
// frames after its note-on. Length 8000 never ends a note.
TEST_F(TrackMidiDevicePlayer, NoteLengthEndsOnlyItsOwnNote) {
  Generator(0).Length() = 500;
  Settle();
  NoteOn(0, 0, -1, 60, 100);
  Song().ProcessFrames(1000);
  NoteOn(0, 0, -1, 62, 100);
  EXPECT_EQ((std::vector<std::string>{"91 3c 64 @0", "81 3c 00 @0", "91 3e 64 @0"}), TakeSent());
  Song().ProcessFrames(23001);
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_TRUE(Midi().IsNoteActive(0, -1));
  Song().ProcessFrames(999);
  EXPECT_TRUE(TakeSent().empty());
  Song().ProcessFrames(1);
  EXPECT_EQ((std::vector<std::string>{"81 3e 00 @0"}), TakeSent());
  EXPECT_FALSE(Midi().IsNoteActive(0, -1));
  EXPECT_FALSE(Midi().HasDueCommand());

  Generator(0).Length() = 8000;
  Settle();
  NoteOn(0, 0, 3, 60, 100);
  EXPECT_FALSE(Midi().HasDueCommand());
  EXPECT_TRUE(Midi().IsNoteActive(0, 3));
}

// A panic sends "all sound off" and "all notes off" on the 16 channels of
// every instrument with an output device, sounding or not, and forgets
// every note.
TEST_F(TrackMidiDevicePlayer, PanicSilencesEveryChannelOfEveryInstrument) {
  NoteOn(1, 4, 2, 60, 100);
  TakeSent();
  Midi().Panic();
  std::vector<std::string> expected;
  for (int32_t instrument = 0; instrument < 2; ++instrument) {
    for (int32_t channel = 0; channel < 16; ++channel) {
      for (const char* controller : {"78", "7b"}) {
        char text[20];
        std::snprintf(text, sizeof text, "b%x %s 00 @0", channel, controller);
        expected.emplace_back(text);
      }
    }
  }
  EXPECT_EQ(expected, TakeSent());
  EXPECT_FALSE(Midi().IsNoteActive(4, 2));
  // A reset of the track panics too.
  Song().Track(0)->Reset();
  EXPECT_EQ(64u, TakeSent().size());
}

// When the generator's device goes, its notes end on the device while it
// is still known and the instrument's entry goes: later events send
// nothing. Unknown instruments and places outside the grid send nothing.
TEST_F(TrackMidiDevicePlayer, AVanishedDeviceEndsItsNotes) {
  SetAdditionalOutputs({mpSynth, mpDrums});
  Settle();
  NoteOn(0, 1, -1, 60, 100);
  Generator(0).SetDeviceName(TString(u"Drums"));
  Settle();
  EXPECT_EQ((std::vector<std::string>{"91 3c 64 @0", "81 3c 00 @0"}), TakeSent());
  EXPECT_FALSE(Midi().IsNoteActive(1, -1));
  NoteOn(0, 1, -1, 61, 100);
  EXPECT_EQ((std::vector<std::string>{"91 3d 64 @0"}), mpDrums->Texts());

  Generator(0).SetDeviceName(TString(u"Gone"));
  Settle();
  EXPECT_FALSE(Midi().KnowsInstrument(0));
  EXPECT_FALSE(Midi().IsNoteActive(1, -1));
  mpDrums->mSent.clear();
  NoteOn(0, 1, -1, 62, 100);
  Song().SendTrackMidiController(0, 0, 7, 100);
  Midi().NoteOn(5, 0, -1, 60, 100, 0, 0);
  Midi().NoteOn(1, 12, -1, 60, 100, 0, 0);
  Midi().NoteOn(1, 0, 12, 60, 100, 0, 0);
  Midi().NoteOn(1, 0, -2, 60, 100, 0, 0);
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_TRUE(mpDrums->mSent.empty());
}

// Messages carry their time from now: the line delay in frames of the
// line (of the phrase's line for a sub-column); with the latency flag also
// the place in the block, the generator's delay and (for external gear)
// the audio output's latency. Channel messages go out at once on the
// instrument's channel.
TEST_F(TrackMidiDevicePlayer, TimesFollowDelayOffsetAndInstrumentKind) {
  struct TCase {
    TType mType;
    int32_t mGeneratorDelay;
    int32_t mLineDelay;
    int32_t mFlag;
    const char* mNoteOn;
  };
  // 128/256 of 6000 frames at 48 kHz: 62.5 ms; the note-on runs 480
  // frames (10 ms) into the block.
  const TCase cases[] = {
      {TType::kInternalMidi, 0, 0, 0, "91 3c 64 @0"},
      {TType::kInternalMidi, 20, 0, 0, "91 3c 64 @0"},
      {TType::kInternalMidi, 20, 0, 1, "91 3c 64 @30"},
      {TType::kInternalMidi, 0, 128, 0, "91 3c 64 @62.5"},
      {TType::kInternalMidi, 20, 128, 1, "91 3c 64 @92.5"},
      {TType::kLineInReturn, 0, 128, 0, "91 3c 64 @62.5"},
  };
  class TNoteOnCommand : public TCommand {
   public:
    explicit TNoteOnCommand(std::function<void()> run) : mRun(std::move(run)) {}
    void Execute() override { mRun(); }
    std::function<void()> mRun;
  };
  for (const TCase& c : cases) {
    Generator(0).InstrumentType().SetEnumValue(c.mType);
    Generator(0).Delay() = c.mGeneratorDelay;
    Settle();
    TPtr<TCommand> command(
        new TNoteOnCommand([&] { NoteOn(0, 0, -1, 60, 100, c.mLineDelay, c.mFlag); }));
    mpEngine->SendCommand(command.Get(), 480);
    RenderBlock(1024);
    EXPECT_EQ((std::vector<std::string>{c.mNoteOn}), TakeSent())
        << int(c.mType) << " " << c.mGeneratorDelay << " " << c.mLineDelay << " " << c.mFlag;
    Midi().AllNotesOff();
    TakeSent();
  }
  // External gear: the time spent on the block so far is taken off the
  // place in the block.
  Generator(0).InstrumentType().SetEnumValue(TType::kExternalMidi);
  Generator(0).Delay() = 20;
  Settle();
  TPtr<TCommand> command(new TNoteOnCommand([&] { NoteOn(0, 0, -1, 60, 100, 0, 1); }));
  mpEngine->SendCommand(command.Get(), 480);
  RenderBlock(1024);
  ASSERT_EQ(1u, mpSynth->mSent.size());
  EXPECT_LE(mpSynth->mSent[0].mDelayMs, 30.0f);
  EXPECT_GE(mpSynth->mSent[0].mDelayMs, 20.0f);
  TakeSent();

  Song().SendTrackMidiController(1, 0, 7, 200);
  Song().SendTrackMidiPitchBend(1, 0, 0x12, 0x34);
  Song().SendTrackMidiChannelPressure(1, 0, 64);
  Song().SendTrackMidiProgramChange(1, 0, 5);
  EXPECT_EQ((std::vector<std::string>{"b3 07 48 @0", "e3 12 34 @0", "d3 40 00 @0", "c3 05 00 @0"}),
            TakeSent());
}

// Notes, their automatic ends and a panic over many blocks allocate,
// lock and call the system nowhere on the audio thread.
TEST_F(TrackMidiDevicePlayer, NotesAndTheirEndsStayRealtime) {
  Generator(0).Length() = 20;
  Settle();
  const TRealtimeCounts counts = CountWarmAudioRounds(mpAudioRole, [&] {
    for (int32_t block = 0; block < 40; ++block) {
      NoteOn(block % 2, block % 12, block % 3 - 1, 40 + block, 100, block % 4 * 64, 1);
      Song().SendTrackMidiController(0, 0, 1, block);
      Song().ProcessFrames(256);
    }
    Midi().Panic();
  });
  ExpectNothingCounted(counts);
  EXPECT_GT(mpSynth->mSent.size(), 100u);
}

}  // namespace

}  // namespace velmora
