#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/PlayerTrack.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/SampleDspDeviceChain.h"

namespace velmora {

namespace InstrumentControlTest {

// A fake instrument plug-in "Synth" without inputs and with parameters
// "P0", "P1" ...
VelmoraTest::TFakePluginSetup SynthSetup(int parameters);

// The messages the players and instruments of the rig got, in order, in
// fixed room, so that real-time rounds can send through them:
// "midi 0 cc 7 100", "plugin 0 bend 64 0" (most significant part first),
// "controls 0 pressure 127", "midi 1 program 5".
class TMessageLog {
 public:
  void Add(const char* who, int32_t instrument, const char* what, int32_t a, int32_t b = -1);
  // The messages so far, as text; the log is empty afterwards.
  std::vector<std::string> Take();

 private:
  struct TMessage {
    const char* mWho;
    int32_t mInstrument;
    const char* mWhat;
    int32_t mA;
    int32_t mB;
  };
  static constexpr int kRoom = 512;
  TMessage mMessages[kRoom];
  int mCount = 0;
  int mDropped = 0;
};

// A stored preset of the device holds `kept` but not the link; a compare
// preset keeps `link`, the link's element and value.
void ExpectStoredPresetsLeaveOutTheLink(TFilterDevice& device, const char* kept, const char* link);
// The document without the first `element` in it.
std::string WithoutElement(std::string xml, const std::string& element);

// A controller device read from `xml` without `nameElement`, slot `slot`'s
// name: that name stays empty, the slot before keeps the default one.
template <typename TDevice>
TPtr<TDevice> ReadWithoutSlotName(const std::string& xml, int slot,
                                  const std::string& nameElement) {
  TPtr<TDevice> pUnnamed(new TDevice());
  pUnnamed->LoadFromMemory(VelmoraTest::ToBytes(WithoutElement(xml, nameElement)));
  EXPECT_EQ(VelmoraTest::Utf8(pUnnamed->ControllerName(slot).Value()), "");
  EXPECT_EQ(VelmoraTest::Utf8(pUnnamed->ControllerName(slot - 1).Value()), "Untitled");
  return pUnnamed;
}

// "Init Parameters" drops the link and empties slot `slot`; the pages shown
// (two in these tests) stay.
template <typename TDevice>
void ExpectInitParametersEmptySlot(TDevice& device, int slot) {
  device.InitParameters();
  EXPECT_EQ(device.mLinkedInstrument.Value(), 0);
  EXPECT_EQ(device.ControllerNumber(slot).Value(), -1);
  EXPECT_EQ(VelmoraTest::Utf8(device.ControllerName(slot).Value()), "Untitled");
  EXPECT_EQ(VelmoraTest::Utf8(device.ControllerValue(slot).DisplayName()), "Disabled");
  EXPECT_FLOAT_EQ(device.ControllerValue(slot).Value(), 0.0f);
  EXPECT_EQ(device.VisiblePages().Value(), 2);
}

// A track's MIDI or plug-in device player that logs the channel messages.
template <typename TBase>
class TLoggingPlayer : public TBase {
 public:
  TLoggingPlayer(TMessageLog& log, const char* name) : mLog(log), mName(name) {}
  void Controller(int32_t instrument, int32_t number, int32_t value) override {
    mLog.Add(mName, instrument, "cc", number, value);
  }
  void ChannelPressure(int32_t instrument, int32_t value) override {
    mLog.Add(mName, instrument, "pressure", value);
  }
  void PitchBend(int32_t instrument, int32_t low, int32_t high) override {
    mLog.Add(mName, instrument, "bend", high, low);
  }
  void ProgramChange(int32_t instrument, int32_t program) override {
    mLog.Add(mName, instrument, "program", program);
  }

 private:
  TMessageLog& mLog;
  const char* mName;
};

// A player instrument over a document of its own that has an external
// MIDI output and a plug-in when the test says so, and logs what reaches
// its own controls ("controls") before they take it.
class TControlledInstrument : public TPlayerInstrument {
 public:
  TControlledInstrument(TPlayerSong* song, int32_t index, TMessageLog& log);

  bool MidiOutput(TPlayerMidiOutput& output) const override;
  bool HasPluginOutput() const override { return mPluginOut; }
  void ApplyController(int32_t track, int32_t column, int32_t subColumn, int32_t number,
                       int32_t value, int32_t delay, int32_t flag) override;
  void ApplyChannelPressure(int32_t subColumn, int32_t value, int32_t delay) override;
  void ApplyPitchBend(int32_t subColumn, int32_t high, int32_t low, int32_t delay) override;

  bool mMidiOut = true;
  bool mPluginOut = true;

 private:
  TMessageLog& mLog;
};

// An engine at 48 kHz with a sequencer track (0) and the master (1), both
// with logging players ("midi", "plugin"; "master midi", "master plugin")
// and a plain chain, and two controlled instruments.
// Runs in the Audio role.
class InstrumentControlRig : public EngineTest::TEngineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  TPlayerSong& Song() { return mpEngine->PlayerSong(); }
  TPlayerDspDeviceChain& TrackChain(int32_t track) { return Song().Track(track)->DeviceChain(); }
  // Runs what the GUI role posted and then the Audio role's queue.
  void Settle();
  // The change made in the GUI role, then settled.
  template <typename TChange>
  void FromGui(TChange change) {
    {
      TScopedThreadRole gui(kThreadRoleGui);
      change();
    }
    Settle();
  }
  // Instrument i's first sample effect chain on the audio side, made when
  // missing.
  TPlayerSampleDspDeviceChain& InstrumentChain(int32_t instrument);
  std::vector<std::string> Sent() { return mLog.Take(); }

  std::unique_ptr<TScopedThreadRole> mpAudioRole;
  TMessageLog mLog;
  std::vector<TPtr<TControlledInstrument>> mInstruments;
};

// The device model TModel with its audio side TDsp on track 0's chain,
// linked to instrument 0.
template <typename TModel, typename TDsp>
class InstrumentControlDeviceTest : public InstrumentControlRig {
 protected:
  void SetUp() override {
    InstrumentControlRig::SetUp();
    mpModel->mLinkedInstrument = 0;
    mpDsp = new TDsp(mpModel.Get());
    TrackChain(0).InsertDevice(mpDsp.Get(), 0);
    Settle();
  }
  void TearDown() override {
    MoveInto(nullptr);
    mpDsp.Reset();
    InstrumentControlRig::TearDown();
  }
  // Out of its chain and to the end of another (null: none).
  void MoveInto(TPlayerDspDeviceChain* chain) {
    if (TPlayerDspDeviceChain* pChain = mpDsp->Chain()) {
      pChain->RemoveDevice(pChain->IndexOfDevice(mpDsp.Get()));
    }
    if (chain) {
      chain->InsertDevice(mpDsp.Get(), chain->DeviceCount());
    }
  }

  TPtr<TModel> mpModel{new TModel()};
  TPtr<TDsp> mpDsp;
};

// A song of four unnamed instruments and two sequencer tracks, with the
// instrument and song models' classes; the device classes named register
// for copies.
class InstrumentControlSong : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  TVelmoraInstrument& Instrument(int index) const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(index));
  }
  TFilterDeviceContainer& TrackChain(int track) const;
  // Instrument i's first sample effect chain, made when missing.
  TFilterDeviceContainer& SampleChain(int instrument) const;

  TDeviceModelScope mModel;
  TPtr<TVelmoraSong> mpSong;
};

}  // namespace InstrumentControlTest

}  // namespace velmora
