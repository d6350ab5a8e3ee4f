/*
 * Feeds raw MIDI messages to the router in the audio role and checks what comes out the other
 * side: notes held by the live note input, the activity light, and the instrument's phrase
 * program. Notes take effect at once, while a program change waits until the GUI role runs.
 * Messages that are dropped must leave neither a held note nor a lit activity light. The last test
 * counts allocations and locks while messages are routed.
 */
#include <vector>

#include "PlexaTestSupport.h"
#include "audio_io/midi/MidiIO.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "plugin_shell/plugin/PlexaMidiInputRouter.h"
#include "support/RealtimeProbe.h"

namespace velmora {

// The host's MIDI through the router, on the audio thread: what reaches
// the live note input and what is dropped.
class PlexaMidiInputRouterTest : public PlexaInstanceTest {
 protected:
  struct TMessage {
    int mStatus, mData1, mData2;
  };

  // By default messages arrive at the host's port with input running; the tests for dropped
  // messages change one or the other.
  void Send(const std::vector<TMessage>& messages, int32_t ports = kMidiPortHost, bool running = true) {
    TScopedThreadRole audio(kThreadRoleAudio);
    for (const TMessage& message : messages) {
      TMidiMessageRecord record;
      record.mStatus = message.mStatus;
      record.mData1 = message.mData1;
      record.mData2 = message.mData2;
      mRouter.ReceiveMessage(TString(u"Plugin Host"), ports, record, 0, running);
    }
  }
  static TNoteOnOffInputHandler& Input() { return *TNoteOnOffInputHandler::Instance(); }
  static bool ActivityLit() { return TMidiIO::Instance()->PollActivityC(); }
  // The notes the live input holds, in note order.
  static std::vector<int> HeldNotes() {
    std::vector<int> notes;
    for (int note = 0; note < TNoteOnOffInputHandler::kInputNoteCount; ++note) {
      // Counts above 0 are reduced to one entry, so a note appears once however often it is held.
      if (Input().NoteState(note).Count() > 0) notes.push_back(note);
    }
    return notes;
  }
  void SetUp() override {
    // Polls until the light reads off, so activity from before the test cannot be taken for its
    // own.
    while (ActivityLit()) {
    }
  }
  void TearDown() override { Input().ResetAllNotes(); }

  TPlexaMidiInputRouter mRouter;
};

TEST_F(PlexaMidiInputRouterTest, NotesOfEveryChannelPlayAlike) {
  for (int channel = 0; channel < 16; ++channel) {
    // The channel is the low four bits of the status byte: channel 9 sends 0x99 with note 49 and
    // velocity 10. In all, notes 40 to 55 end up held.
    Send({{0x90 | channel, 40 + channel, 1 + channel}});
    EXPECT_EQ(Input().LastVelocity(), 1 + channel) << channel;
  }
  std::vector<int> expected;
  for (int note = 40; note < 56; ++note) expected.push_back(note);
  EXPECT_EQ(HeldNotes(), expected);
  EXPECT_TRUE(ActivityLit());
  // Note-offs of every kind: a velocity 0 note-on on another channel, a
  // note-off whose release velocity goes.
  for (int channel = 0; channel < 16; ++channel) {
    // The note-offs come on channels 3 and 5, whatever channel started the note, so this passes
    // only if channels are ignored. Note 41 ends by 0x93 with velocity 0, note 42 by 0x85 with
    // velocity 127.
    Send({{channel % 2 ? 0x93 : 0x85, 40 + channel, channel % 2 ? 0 : 127}});
  }
  EXPECT_TRUE(HeldNotes().empty());
}

TEST_F(PlexaMidiInputRouterTest, WhatTheRouterCannotUseIsDropped) {
  // Several cases sit next to one that plays: 0x78 is note 120, the first above the range, and
  // note 60 with velocity 100 fails only for its port or the stopped input.
  const struct {
    const char* mWhat;
    std::vector<TMessage> mMessages;
    int32_t mPorts;
    bool mRunning;
  } cases[] = {
      {"note 120", {{0x9F, 0x78, 0x7F}}, kMidiPortHost, true},
      {"note 127", {{0x90, 127, 100}}, kMidiPortHost, true},
      {"system exclusive", {{0xF0, 0x3C, 0x40}}, kMidiPortHost, true},
      {"timing clock", {{0xF8, 0, 0}}, kMidiPortHost, true},
      {"running status", {{0x3C, 0x40, 0}}, kMidiPortHost, true},
      {"no port", {{0x90, 60, 100}}, 0, true},
      {"sync port alone", {{0x90, 60, 100}}, kMidiPortSyncInput, true},
      {"input stopped", {{0x90, 60, 100}}, kMidiPortHost, false},
  };
  for (const auto& c : cases) {
    Send(c.mMessages, c.mPorts, c.mRunning);
    EXPECT_TRUE(HeldNotes().empty()) << c.mWhat;
    EXPECT_FALSE(ActivityLit()) << c.mWhat;
  }
  // The screen keyboards' port plays.
  Send({{0x90, 60, 100}}, kMidiPortScreenKeyboard);
  EXPECT_EQ(HeldNotes(), std::vector<int>{60});
}

TEST_F(PlexaMidiInputRouterTest, AProgramChangeReachesTheInstrumentInTheGuiRole) {
  TInstrumentPhraseGenerator& phrases = Instrument().PhraseGenerator();
  ASSERT_EQ(phrases.ActivePhraseProgram(), 0);
  // Program 5 selects kSelective below, while 127 selects kKeymap. The differing channels, 2 and
  // 15, make no difference.
  Send({{0xC2, 0x05, 0}});
  // Nothing of the document is touched on the audio thread.
  EXPECT_EQ(phrases.ActivePhraseProgram(), 0);
  RunRole(kThreadRoleGui);
  EXPECT_EQ(phrases.ActivePhraseProgram(), 5);
  EXPECT_EQ(phrases.PlaybackMode().EnumValue(), TInstrumentTypes::TPhrasePlaybackMode::kSelective);
  Send({{0xCF, 127, 0}});
  RunRole(kThreadRoleGui);
  EXPECT_EQ(phrases.ActivePhraseProgram(), 127);
  EXPECT_EQ(phrases.PlaybackMode().EnumValue(), TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
}

// After a warm-up, notes, controllers and program changes allocate nothing
// but pooled commands and take no lock.
TEST_F(PlexaMidiInputRouterTest, RoutingStaysRealtime) {
  const int32_t instance = CurrentInstanceIndex();
  // Built ahead of the measured rounds, so that making the string is not counted as an allocation.
  const TString host(u"Plugin Host");
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole audio(kThreadRoleAudio);
    for (int round = 0; round < 40; ++round) {
      // Rounds 0 to 3 are the warm-up; counting covers the other 36.
      if (round == 4) probe.Begin();
      // The note-off at the end matches the round's own note-on, so no notes pile up: round 5
      // starts and ends note 41.
      const TMessage messages[] = {{0x90, 36 + round % 40, 90}, {0xB0, 1, round}, {0xE0, 0, 64},
                                   {0xD0, 30, 0},           {0xA0, 36, 10},    {0x80, 36 + round % 40, 0}};
      for (const TMessage& message : messages) {
        TMidiMessageRecord record;
        record.mStatus = message.mStatus;
        record.mData1 = message.mData1;
        record.mData2 = message.mData2;
        mRouter.ReceiveMessage(host, kMidiPortHost, record, round % 8, true);
      }
      TThreadCommunicator::Instance()->ProcessCommands();
    }
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
}

}  // namespace velmora
