#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_io/midi/MidiIO.h"
#include "audio_io/midi/RecordingMidiOut.h"
#include "document/DocumentTestSupport.h"
#include "player/instrument/NoteColumnTestSupport.h"
#include "player/instrument/PlayerInstrumentMidiGenerator.h"

namespace velmora {

namespace {

// An output port that sends nothing anywhere.
class TSilentOutDevice : public TMidiOutDevice {
 public:
  explicit TSilentOutDevice(const char16_t* name) : TMidiOutDevice(TString(name)) {}
  TString TypeName() const override { return TString(u"Test"); }
  bool IsOpen() const override { return mOpen; }
  bool Open() override { return mOpen = true; }
  void Close() override { mOpen = false; }
  bool HasOwnClock() const override { return false; }
  bool AcceptsRestrictedSends() const override { return false; }
  void SendSysex(const TMidiSysexMessageRecord& /*record*/, float /*delayMs*/) override {}
  void SendShort(const TMidiMessageRecord& /*record*/, float /*delayMs*/) override {}

 private:
  bool mOpen = false;
};

// A track's MIDI player writing down its calls with the output device the
// generator knows at that moment: "off -1", "rebuild 1".
class TDeviceWatchingMidiPlayer : public TPlayerTrackMidiDevicePlayer {
 public:
  TDeviceWatchingMidiPlayer(std::vector<std::string>& log,
                            const TPtr<TPlayerInstrumentMidiGenerator>& generator)
      : mLog(log), mGenerator(generator) {}
  void AllNotesOff() override { Write("off"); }
  void RebuildInstrumentList() override { Write("rebuild"); }

 private:
  void Write(const char* what) {
    mLog.push_back(std::string(what) + " " +
                   std::to_string(mGenerator ? mGenerator->OutputDeviceIndex() : -9));
  }
  std::vector<std::string>& mLog;
  const TPtr<TPlayerInstrumentMidiGenerator>& mGenerator;
};

// A MIDI layer whose output devices are the test's ("Synth", later also
// "Drums"), and a generator over a document of its own.
class InstrumentMidiGenerator : public NoteColumnTest::NoteColumnFixture {
 protected:
  void SetUp() override {
    NoteColumnFixture::SetUp();
    mPreviousMode = MidiDeviceMode();
    SetMidiDeviceMode(kMidiDeviceModeAdditionalDevices);
    InitializeMidiIO();
    MidiTest::SetAdditionalOutputs({mpSynth});
    TMidiIO::Instance()->Initialize(nullptr);
    for (int32_t track : {0, 1}) {
      Song().Track(track)->SetMidiDevicePlayer(new TDeviceWatchingMidiPlayer(mLog, mpGenerator));
    }
  }
  void TearDown() override {
    mpGenerator.Reset();
    ShutdownMidiIO();
    VelmoraTest::ProcessCommands();
    SetMidiDeviceMode(mPreviousMode);
    NoteColumnFixture::TearDown();
  }
  TInstrumentMidiGenerator& Document() { return *mpDocument; }

  int32_t mPreviousMode = 0;
  TPtr<TSilentOutDevice> mpSynth{new TSilentOutDevice(u"Synth")};
  TPtr<TSilentOutDevice> mpDrums{new TSilentOutDevice(u"Drums")};
  TPtr<TInstrumentMidiGenerator> mpDocument{new TInstrumentMidiGenerator()};
  TPtr<TPlayerInstrumentMidiGenerator> mpGenerator;
  std::vector<std::string> mLog;
};

// Every track's MIDI player ends its notes on the old device, then
// rebuilds for the new one; a name or device list that resolves as before
// changes nothing.
TEST_F(InstrumentMidiGenerator, ANewOutputDeviceEndsNotesThenRebuilds) {
  Document().SetDeviceName(TString(u"Drums"));
  mpGenerator = new TPlayerInstrumentMidiGenerator(&Document(), &Song());
  EXPECT_EQ(-1, mpGenerator->OutputDeviceIndex());
  MidiTest::SetAdditionalOutputs({mpSynth, mpDrums});
  Settle();
  EXPECT_EQ((std::vector<std::string>{"off -1", "off -1", "rebuild 1", "rebuild 1"}), mLog);
  mLog.clear();
  Document().SetDeviceName(TString(u"Synth"));
  Settle();
  EXPECT_EQ((std::vector<std::string>{"off 1", "off 1", "rebuild 0", "rebuild 0"}), mLog);
  mLog.clear();
  MidiTest::SetAdditionalOutputs({mpSynth, mpDrums});
  Document().Transpose().SetValue(12);
  Settle();
  EXPECT_TRUE(mLog.empty());
  EXPECT_EQ(12, mpGenerator->mTranspose.Value());
  // An instrument plays through MIDI once its generator names a device.
  EXPECT_FALSE(mInstruments[0]->HasMidiGenerator());
  mInstruments[0]->Document()->MidiGenerator().SetDeviceName(TString(u"Synth"));
  Settle();
  EXPECT_TRUE(mInstruments[0]->HasMidiGenerator());
}

}  // namespace

}  // namespace velmora
