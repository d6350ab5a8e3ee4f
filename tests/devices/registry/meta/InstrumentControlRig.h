#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/engine/EngineTestSupport.h"
#include "player/engine/PlayerTrack.h"
#include "player/instrument/PlayerInstrument.h"

namespace velmora {

namespace InstrumentControlTest {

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
  std::vector<std::string> Sent() { return mLog.Take(); }

  std::unique_ptr<TScopedThreadRole> mpAudioRole;
  TMessageLog mLog;
  std::vector<TPtr<TControlledInstrument>> mInstruments;
};

}  // namespace InstrumentControlTest

}  // namespace velmora
