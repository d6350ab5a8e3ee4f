/*
 * Tests how an instrument's MIDI generator and input properties work with the MIDI layer, with
 * recording devices in place of real ports. Naming a device leads to an open or close that runs as
 * a GUI command, so a test sees it only after RunGuiCommands. Program changes go out at once or
 * through the same queue, depending on the flag passed in. Sent messages land in a list of each
 * output device, opens and closes in one shared list that shows their order. The last tests go
 * through a whole song, which builds the input routing table and reaches all its generators.
 */
#include <string>
#include <vector>

#include "audio_io/midi/MidiIO.h"
#include "audio_io/midi/MidiInputRoutingTable.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/song/FakeEngine.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// The opens and closes of all test devices, in order: "+Synth", "-Keys".
std::vector<std::string> gDeviceEvents;

// How often a test device was opened and closed, and whether it is open.
struct TOpenCounts {
  // A call on a device that is already open counts as well, so a double open shows up in mOpens
  // and in the event list. Opening can't fail here.
  bool Open(const TString& name) {
    ++mOpens;
    mOpen = true;
    gDeviceEvents.push_back("+" + Utf8(name));
    return true;
  }
  void Close(const TString& name) {
    ++mCloses;
    mOpen = false;
    gDeviceEvents.push_back("-" + Utf8(name));
  }
  bool mOpen = false;
  int mOpens = 0;
  int mCloses = 0;
};

// An output port that writes down what it is sent and how often it was
// opened and closed.
class TRecordingOutDevice : public TMidiOutDevice {
 public:
  explicit TRecordingOutDevice(const char* name) : TMidiOutDevice(Text(name)) {}
  TString TypeName() const override { return TString(u"Test"); }
  bool IsOpen() const override { return mCounts.mOpen; }
  bool Open() override { return mCounts.Open(Name()); }
  void Close() override { mCounts.Close(Name()); }
  bool HasOwnClock() const override { return false; }
  // Makes this a device that gets nothing while the engine restricts sends, which the test with
  // the fake engine relies on.
  bool AcceptsRestrictedSends() const override { return false; }
  void SendSysex(const TMidiSysexMessageRecord& /*record*/, float /*delayMs*/) override {}
  // Entry i of mSent and entry i of mTimes come from the same call. This holds only while both
  // lists are cleared together, so a test that clears mSent alone must not read mTimes.
  void SendShort(const TMidiMessageRecord& record, float /*delayMs*/) override {
    mSent.push_back({record.mStatus, record.mData1, record.mData2});
    mTimes.push_back(record.mTime);
  }

  TOpenCounts mCounts;
  std::vector<std::vector<int>> mSent;
  std::vector<float> mTimes;
};

// An input port that only counts its opens and closes. It delivers no messages, so the input tests
// look at device events and routing tables instead of received notes.
class TRecordingInDevice : public TMidiInDevice {
 public:
  explicit TRecordingInDevice(const char* name) : TMidiInDevice(Text(name)) {}
  TString TypeName() const override { return TString(u"Test"); }
  bool IsOpen() const override { return mCounts.mOpen; }
  bool Open() override { return mCounts.Open(Name()); }
  void Close() override { mCounts.Close(Name()); }

  TOpenCounts mCounts;
};

// The layer opens and closes devices through the GUI role's queue.
void RunGuiCommands() {
  // The delayer runs first and queues the command it wraps.
  TThreadCommunicator::Instance()->ProcessCommands();
  TThreadCommunicator::Instance()->ProcessCommands();
}

}  // namespace

// A running MIDI layer whose devices are the test's, handed over as the
// layer's additional devices: outputs "Synth" and "ReWire: Bass", inputs
// "Keys" and "Pads".
class InstrumentMidiTest : public SongInstrumentModelTest {
 protected:
  // The body runs after all members are built, so the four devices exist and mPreviousMode already
  // holds the mode from before the switch.
  InstrumentMidiTest() : mPreviousMode(MidiDeviceMode()) {
    SetMidiDeviceMode(kMidiDeviceModeAdditionalDevices);
    InitializeMidiIO();
    TMidiOutDeviceList outputs;
    // The lists take base class pointers; the fixture keeps its own typed ones to read the
    // recordings.
    outputs.Append(TPtr<TMidiOutDevice>(mpSynth.Get()));
    outputs.Append(TPtr<TMidiOutDevice>(mpBass.Get()));
    TMidiInDeviceList inputs;
    inputs.Append(TPtr<TMidiInDevice>(mpKeys.Get()));
    inputs.Append(TPtr<TMidiInDevice>(mpPads.Get()));
    Midi().SetAdditionalOutputDevices(outputs);
    Midi().SetAdditionalInputDevices(inputs);
    Midi().Initialize(nullptr);
    Midi().Start();
    // The list is global and outlives each fixture, so events from an earlier test or from
    // starting the layer have to go before the test body runs.
    gDeviceEvents.clear();
  }
  ~InstrumentMidiTest() override {
    // Songs and generators local to the test are gone by now and may have queued closes. These
    // have to run while the layer still exists.
    RunGuiCommands();
    ShutdownMidiIO();
    // Lets commands queued during the shutdown run before the next test starts.
    TThreadCommunicator::Instance()->ProcessCommands();
    SetMidiDeviceMode(mPreviousMode);
  }

  TMidiIO& Midi() { return *TMidiIO::Instance(); }
  TInstrumentMidiGenerator& Generator() { return mInstrument.MidiGenerator(); }

  // The mode is set through a free function and would carry over to later tests, so the destructor
  // puts this value back.
  int32_t mPreviousMode;
  TPtr<TRecordingOutDevice> mpSynth{new TRecordingOutDevice("Synth")};
  TPtr<TRecordingOutDevice> mpBass{new TRecordingOutDevice("ReWire: Bass")};
  TPtr<TRecordingInDevice> mpKeys{new TRecordingInDevice("Keys")};
  TPtr<TRecordingInDevice> mpPads{new TRecordingInDevice("Pads")};
};

// Each step sets the type first and the name second, so the type read back shows what the name did
// to it. A ReWire name gives "int. MIDI" even from a line-in return, a plain name turns internal
// into external but leaves a line-in return alone, and an empty name changes nothing.
TEST_F(InstrumentMidiTest, AReWireNameTakesTheInternalTypeAndTheFirstChannel) {
  using TType = TInstrumentTypes::TMidiInstrumentType;
  TInstrumentMidiGenerator& generator = Generator();
  // Must differ from 0, so that the first step can show the ReWire name resetting it. The later
  // steps only show that it stays at 0.
  generator.Channel() = 9;
  struct TStep {
    const char* mName;
    TType mTypeBefore;
    const char* mType;
    int mChannel;
  };
  const std::vector<TStep> steps = {
      {"ReWire: Bass", TType::kExternalMidi, "int. MIDI", 0},
      {"Synth", TType::kInternalMidi, "ext. MIDI", 0},
      {"Synth", TType::kLineInReturn, "LineIn Ret", 0},
      {"", TType::kInternalMidi, "int. MIDI", 0},
      {"ReWire: Bass", TType::kLineInReturn, "int. MIDI", 0},
  };
  for (const TStep& step : steps) {
    generator.InstrumentType().SetEnumValue(step.mTypeBefore);
    generator.SetDeviceName(Text(step.mName));
    EXPECT_EQ(Utf8(generator.DeviceName()), step.mName);
    EXPECT_EQ(Utf8(generator.InstrumentType().ToString()), step.mType) << step.mName;
    EXPECT_EQ(int(generator.Channel().Value()), step.mChannel) << step.mName;
    // With position 0, rfind can match only at the start, so this is a prefix test.
    EXPECT_EQ(generator.IsReWireDevice(), std::string(step.mName).rfind("ReWire: ", 0) == 0);
  }
  // Only the exact prefix counts.
  generator.SetDeviceName(Text("rewire: Bass"));
  EXPECT_FALSE(generator.IsReWireDevice());
}

TEST_F(InstrumentMidiTest, BankAndProgramChangesReachTheDeviceInOrder) {
  struct TCase {
    const char* mName;
    int mChannel;
    // -1 stands for no bank, and likewise for no program below.
    int mBank;
    int mProgram;
    std::vector<std::vector<int>> mSent;
  };
  // A bank goes out as two control changes, the low seven bits first: 200 = 1 * 128 + 72 gives
  // controller 32 with 72, then controller 0 with 1, under status 0xB0 + 2 for channel 2. The
  // program follows as 0xC0 plus the channel, with 0 in the second data byte. 16383 = 127 * 128 +
  // 127 is the largest bank that fits.
  const std::vector<TCase> cases = {
      {"bank 200", 2, 200, -1, {{0xB2, 32, 72}, {0xB2, 0, 1}}},
      {"program 5", 0, -1, 5, {{0xC0, 5, 0}}},
      {"both, last channel", 15, 16383, 127, {{0xBF, 32, 127}, {0xBF, 0, 127}, {0xCF, 127, 0}}},
      {"neither", 3, -1, -1, {}},
      // Bytes that would make other messages.
      {"channel 16", 16, 1, 5, {}},
      {"channel -2", -2, 1, 5, {}},
      {"program 128", 0, -1, 128, {}},
      {"program -7", 0, -1, -7, {}},
  };
  TInstrumentMidiGenerator& generator = Generator();
  generator.SetDeviceName(Text("Synth"));
  RunGuiCommands();
  EXPECT_TRUE(mpSynth->mCounts.mOpen);
  // A bad channel holds back the whole set: the rows for channels 16 and -2 have a valid bank and
  // program, and neither is sent.
  for (const TCase& c : cases) {
    mpSynth->mSent.clear();
    mpSynth->mTimes.clear();
    generator.Channel() = char(c.mChannel);
    generator.Bank() = c.mBank;
    generator.Program() = c.mProgram;
    generator.SendProgramChanges(false);
    EXPECT_EQ(mpSynth->mSent, c.mSent) << c.mName;
    if (!mpSynth->mTimes.empty()) {
      // A program change comes last and must have time 0. Without one, the last message is the
      // second half of the bank, which must carry the same time as the first half.
      EXPECT_FLOAT_EQ(mpSynth->mTimes.back(), c.mProgram != -1 ? 0.0f : mpSynth->mTimes.front())
          << c.mName;
    }
  }
  // A name the layer doesn't know sends nothing.
  generator.Channel() = 0;
  // Valid on channel 0, so the unknown name alone keeps the messages back, for the direct and the
  // deferred send. The last row of the table sent nothing, so the list of mpSynth is still empty
  // here.
  generator.Program() = 5;
  generator.SetDeviceName(Text("Nowhere"));
  generator.SendProgramChanges(false);
  generator.SendProgramChanges(true);
  RunGuiCommands();
  EXPECT_TRUE(mpBass->mSent.empty());
  EXPECT_TRUE(mpSynth->mSent.empty());
}

TEST_F(InstrumentMidiTest, DeferredSendsWaitForTheGuiQueueAndNeedTheGenerator) {
  TInstrumentMidiGenerator& generator = Generator();
  generator.SetDeviceName(Text("Synth"));
  RunGuiCommands();
  generator.Program() = 12;
  generator.SendProgramChanges(true);
  EXPECT_TRUE(mpSynth->mSent.empty());
  RunGuiCommands();
  // The channel was not set, so the status 0xC0 also shows that it starts at 0.
  EXPECT_EQ(mpSynth->mSent, (std::vector<std::vector<int>>{{0xC0, 12, 0}}));

  // A generator gone before its command runs sends nothing.
  mpSynth->mSent.clear();
  TPtr<TInstrumentMidiGenerator> pGone(new TInstrumentMidiGenerator());
  pGone->SetDeviceName(Text("Synth"));
  pGone->Program() = 3;
  pGone->SendProgramChanges(true);
  // Drops the test's pointer while the program change is still queued, so the command has to cope
  // with a generator that no longer exists.
  pGone = nullptr;
  RunGuiCommands();
  EXPECT_TRUE(mpSynth->mSent.empty());
  EXPECT_TRUE(mpSynth->mCounts.mOpen);  // the instrument's generator still holds it
}

TEST_F(InstrumentMidiTest, SendsAreRestrictedWhileTheSongRendersNotInRealTime) {
  TInstrumentMidiGenerator& generator = Generator();
  generator.SetDeviceName(Text("Synth"));
  generator.Program() = 1;
  RunGuiCommands();
  TFakeEngine engine;
  // The engine is not handed to the generator here; the send finds the flag by itself.
  engine.mRestrictsMidiSends = true;
  generator.SendProgramChanges(false);
  EXPECT_TRUE(mpSynth->mSent.empty());
  engine.mRestrictsMidiSends = false;
  generator.SendProgramChanges(false);
  // One message, from the second call: the one held back before is not sent later.
  EXPECT_EQ(mpSynth->mSent.size(), 1u);
}

TEST_F(InstrumentMidiTest, DevicesStayOpenWhileNamedAndRenamingReleasesFirst) {
  TInstrumentMidiGenerator& generator = Generator();
  generator.SetDeviceName(Text("Synth"));
  generator.SetDeviceName(Text("ReWire: Bass"));
  generator.SetDeviceName(TString());
  // All three names are set before any command runs. Each open and close is still carried out, in
  // order; an open is not cancelled against a later close.
  RunGuiCommands();
  EXPECT_EQ(gDeviceEvents,
            (std::vector<std::string>{"+Synth", "-Synth", "+ReWire: Bass", "-ReWire: Bass"}));

  // Counted per name: a second holder keeps the device open.
  TPtr<TInstrumentMidiGenerator> pOther(new TInstrumentMidiGenerator());
  pOther->SetDeviceName(Text("Synth"));
  generator.SetDeviceName(Text("Synth"));
  pOther = nullptr;
  RunGuiCommands();
  EXPECT_TRUE(mpSynth->mCounts.mOpen);
  // One open from the first part of the test and one for both holders together.
  EXPECT_EQ(mpSynth->mCounts.mOpens, 2);

  // A load without a device name lets it go.
  TMemoryStream bytes;
  generator.SaveToMemory(bytes);
  std::string xml = VelmoraTest::FromBytes(bytes);
  // Cuts the element out of the saved text. If it were written differently, find would return npos
  // and replace would throw std::out_of_range.
  xml.replace(xml.find("<DeviceName>Synth</DeviceName>"),
              std::string("<DeviceName>Synth</DeviceName>").size(), "");
  generator.LoadFromMemory(VelmoraTest::ToBytes(xml));
  RunGuiCommands();
  EXPECT_FALSE(generator.HasDeviceName());
  EXPECT_FALSE(mpSynth->mCounts.mOpen);

  // The input properties hold their input device the same way.
  TInstrumentMidiInputProperties& input = mInstrument.MidiInputProperties();
  gDeviceEvents.clear();
  input.DeviceNameObservable() = Text("Keys");
  input.DeviceNameObservable() = Text("Pads");
  {
    // Leaving the block destroys these properties, which has to release "Keys" just as a new name
    // would.
    TPtr<TInstrumentMidiInputProperties> pOwn(new TInstrumentMidiInputProperties());
    pOwn->DeviceNameObservable() = Text("Keys");
  }
  RunGuiCommands();
  // The first three events come from renaming on the instrument, the last two from the short-lived
  // properties. The instrument still names "Pads", so there is no "-Pads".
  EXPECT_EQ(gDeviceEvents, (std::vector<std::string>{"+Keys", "-Keys", "+Pads", "+Keys", "-Keys"}));
  EXPECT_TRUE(mpPads->mCounts.mOpen);
  EXPECT_FALSE(mpKeys->mCounts.mOpen);
}

TEST_F(InstrumentMidiTest, TheSongRoutesEachInstrumentsOwnInput) {
  TPtr<TVelmoraSong> pSong(new TVelmoraSong());
  pSong->SetNumberOfInstruments(4);
  const auto input = [&](int index) -> TInstrumentMidiInputProperties& {
    return static_cast<TVelmoraInstrument&>(*pSong->Instrument(index)).MidiInputProperties();
  };
  // Its channel is left unset, which means all of them: this instrument gives one zone in each of
  // the 16 channel entries.
  TInstrumentMidiInputProperties& all = input(0);
  all.DeviceNameObservable() = Text("Keys");
  // The start lies above the end. The routing orders the two, so the zones checked below run from
  // 36 to 48.
  all.NoteRangeStart() = 48;
  all.NoteRangeEnd() = 36;
  all.AssignedTrack() = 2;
  TInstrumentMidiInputProperties& one = input(1);
  one.Channel() = 3;
  one.DeviceNameObservable() = Text("Pads");
  // No device, and a stored channel beyond the 16: no routing.
  input(2).Channel() = 5;
  TInstrumentMidiInputProperties& broken = input(3);
  broken.Channel() = 20;
  broken.DeviceNameObservable() = Text("Pads");

  const TList<TMidiInputRoutingTable::TDeviceChannelList>& devices =
      pSong->MidiInputRouting()->Devices();
  // The assertions on counts end the test before a missing entry is indexed.
  ASSERT_EQ(devices.Count(), 2);
  EXPECT_EQ(Utf8(devices[0].mDeviceName), "Keys");
  ASSERT_EQ(devices[0].mChannels.Count(), 16);
  for (int channel = 0; channel < 16; ++channel) {
    const TMidiInputRoutingTable::TChannelZoneList& zones = devices[0].mChannels[channel];
    EXPECT_EQ(zones.mChannel, channel);
    ASSERT_EQ(zones.mZones.Count(), 1);
    const TMidiInputRoutingTable::TInstrumentZone& zone = zones.mZones[0];
    EXPECT_EQ(zone.mInstrumentIndex, 0);
    EXPECT_EQ(zone.mLowestNote, 36);
    EXPECT_EQ(zone.mHighestNote, 48);
    EXPECT_EQ(zone.mTrackIndex, 2);
  }
  EXPECT_EQ(Utf8(devices[1].mDeviceName), "Pads");
  // Only channels with a zone have an entry, so channel 3 stands at index 0 here. The count of 1
  // also shows that instrument 3 added nothing, although it names the same device.
  ASSERT_EQ(devices[1].mChannels.Count(), 1);
  EXPECT_EQ(devices[1].mChannels[0].mChannel, 3);
  ASSERT_EQ(devices[1].mChannels[0].mZones.Count(), 1);
  EXPECT_EQ(devices[1].mChannels[0].mZones[0].mInstrumentIndex, 1);
  // Instrument 1 left its note range and track alone, so these are the defaults: notes 0 to 119,
  // and -1 for no assigned track.
  EXPECT_EQ(devices[1].mChannels[0].mZones[0].mLowestNote, 0);
  EXPECT_EQ(devices[1].mChannels[0].mZones[0].mHighestNote, 119);
  EXPECT_EQ(devices[1].mChannels[0].mZones[0].mTrackIndex, -1);

  // Clearing the device takes the instrument's routings away.
  all.DeviceNameObservable() = TString();
  // Asks the song again instead of reusing the reference taken before the change.
  ASSERT_EQ(pSong->MidiInputRouting()->Devices().Count(), 1);
  EXPECT_EQ(Utf8(pSong->MidiInputRouting()->Devices()[0].mDeviceName), "Pads");
}

TEST_F(InstrumentMidiTest, TheSongHandsItsFlagToEveryInstrumentsGenerator) {
  TPtr<TVelmoraSong> pSong(new TVelmoraSong());
  pSong->SetNumberOfInstruments(3);
  for (int i = 0; i < 3; ++i) {
    TInstrumentMidiGenerator& generator =
        static_cast<TVelmoraInstrument&>(*pSong->Instrument(i)).MidiGenerator();
    generator.Channel() = char(i);
    generator.Program() = 10 + i;
    // Instrument 1 gets a program but no device, so it has to stay silent between its neighbours.
    if (i != 1) {
      generator.SetDeviceName(Text("Synth"));
    }
  }
  pSong->ForEachMidiGenerator(true);
  EXPECT_TRUE(mpSynth->mSent.empty());
  RunGuiCommands();
  // The index goes into the status and 10 plus the index into the data: instrument 2 gives 0xC2
  // and 12.
  EXPECT_EQ(mpSynth->mSent, (std::vector<std::vector<int>>{{0xC0, 10, 0}, {0xC2, 12, 0}}));
  mpSynth->mSent.clear();
  pSong->ForEachMidiGenerator(false);
  // The direct send arrives without another RunGuiCommands.
  EXPECT_EQ(mpSynth->mSent.size(), 2u);

  // A loaded instrument selects its program once it is complete.
  mpSynth->mSent.clear();
  TMemoryStream bytes;
  pSong->Instrument(2)->SaveToMemory(bytes);
  TInstrumentDocument document;
  // The document's instrument takes over device, channel and program from the saved one, so the
  // same message is expected again. It goes through the queue, as with a deferred send.
  document.mpInstrument->LoadFromMemory(bytes);
  EXPECT_TRUE(mpSynth->mSent.empty());
  RunGuiCommands();
  EXPECT_EQ(mpSynth->mSent, (std::vector<std::vector<int>>{{0xC2, 12, 0}}));
}

}  // namespace velmora
