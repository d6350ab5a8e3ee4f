/*
 * Checks a routing table through its contents and through the text lines a log makes from its
 * events, and checks how a screen keyboard's notes reach a router. Each table test fills a table
 * of its own and compares exact lines or entries. The log is declared after the table it watches,
 * so it is destroyed first. The keyboard test instead runs a layer and needs its idle step, or a
 * message from a device, before anything posted arrives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_io/midi/MidiInputRoutingTable.h"
#include "audio_io/midi/MidiTestSupport.h"

namespace velmora {

namespace {

using namespace MidiTest;
using TTable = TMidiInputRoutingTable;

// Writes each event of the table as a line, with the size of the table
// at the moment it heard it.
class TEventLog : public TObserver {
 public:
  // One handler serves all three observables; the sender's type later tells the events apart.
  explicit TEventLog(TTable& table) : TObserver(kThreadRoleGui), mTable(table) {
    mTable.AddedObservable().AddObserver(this, &TEventLog::Heard);
    mTable.ChangedObservable().AddObserver(this, &TEventLog::Heard);
    mTable.RemovedObservable().AddObserver(this, &TEventLog::Heard);
  }
  // Detaches while the members still exist, so that no event can reach a log whose lines are
  // already destroyed.
  ~TEventLog() override { DetachAll(); }

  void Heard(TObservable* sender, TNotificationKind kind) {
    // Only the notification after a change counts, so one change gives one line and the device
    // count is the one the change left.
    if (kind != kNotifyAfterChange) {
      return;
    }
    std::string line;
    // The changed type has to be tried first: it passes as an added event, as the call of Zone
    // shows, so the next branch would take it too and write "added".
    if (auto* changed = dynamic_cast<TMidiInputRoutingChangedObservable*>(sender)) {
      line = "changed " + Zone(*changed);
    } else if (auto* added = dynamic_cast<TMidiInputRoutingAddedObservable*>(sender)) {
      line = "added " + Zone(*added);
    } else if (auto* removed = dynamic_cast<TMidiInputRoutingRemovedObservable*>(sender)) {
      line = "removed " + Utf8(removed->DeviceName()) + " " + std::to_string(removed->Channel()) + " " +
             std::to_string(removed->InstrumentIndex());
    }
    // The count is of devices, not zones: a second zone on a known device leaves it as it was.
    mLines.push_back(line + " / " + std::to_string(mTable.Devices().Count()));
  }
  std::vector<std::string> mLines;

 private:
  static std::string Zone(const TMidiInputRoutingAddedObservable& event) {
    return Utf8(event.DeviceName()) + " " + std::to_string(event.Channel()) + " " +
           std::to_string(event.InstrumentIndex()) + " track " + std::to_string(event.TrackIndex()) + " notes " +
           std::to_string(event.LowestNote()) + "-" + std::to_string(event.HighestNote());
  }

  // Read during every logged event, so the table must outlive the log.
  TTable& mTable;
};

TEST(MidiInputRoutingTable, AddingTheSameZoneAgainChangesIt) {
  const TPtr<TTable> table(new TTable);
  TEventLog events(*table);
  // The last two arguments are the note range and then the instrument index with its track: here
  // notes 0-119, instrument 2, track 5.
  table->AddOrChangeRouting(Text("Keys"), 3, {0, 119}, {2, 5});
  table->AddOrChangeRouting(Text("Keys"), 3, {36, 60}, {2, 6});
  // Device names differ by case, so "keys" opens a second device, and its line ends in 2.
  table->AddOrChangeRouting(Text("keys"), 3, {0, 119}, {2, 5});
  EXPECT_EQ(events.mLines, (std::vector<std::string>{"added Keys 3 2 track 5 notes 0-119 / 1",
                                                     "changed Keys 3 2 track 6 notes 36-60 / 1",
                                                     "added keys 3 2 track 5 notes 0-119 / 2"}));
  ASSERT_EQ(table->Devices().Count(), 2);
  const TTable::TDeviceChannelList& keys = table->Devices()[0];
  // The second call replaced range and track in place, so the device still has one channel with
  // one zone.
  ASSERT_EQ(keys.mChannels.Count(), 1);
  ASSERT_EQ(keys.mChannels[0].mZones.Count(), 1);
  const TTable::TInstrumentZone& zone = keys.mChannels[0].mZones[0];
  EXPECT_EQ(zone.mInstrumentIndex, 2);
  EXPECT_EQ(zone.mLowestNote, 36);
  EXPECT_EQ(zone.mHighestNote, 60);
  EXPECT_EQ(zone.mTrackIndex, 6);
}

TEST(MidiInputRoutingTable, EntriesKeepTheOrderTheyCameIn) {
  const TPtr<TTable> table(new TTable);
  // An instrument on all channels, as the song adds it.
  for (int channel = 0; channel < 16; ++channel) {
    table->AddOrChangeRouting(Text("Pads"), channel, {0, 119}, {0, 0});
  }
  table->AddOrChangeRouting(Text("Keys"), 9, {0, 119}, {1, 1});
  // Device and channel are known but instrument 3 is new there, so channel 4 gains a second zone
  // and "Pads" stays ahead of "Keys".
  table->AddOrChangeRouting(Text("Pads"), 4, {10, 20}, {3, 0});
  ASSERT_EQ(table->Devices().Count(), 2);
  const TTable::TDeviceChannelList& pads = table->Devices()[0];
  EXPECT_EQ(Utf8(pads.mDeviceName), "Pads");
  ASSERT_EQ(pads.mChannels.Count(), 16);
  for (int channel = 0; channel < 16; ++channel) {
    // Position and channel number agree only because the loop added the channels in rising order.
    EXPECT_EQ(pads.mChannels[channel].mChannel, channel);
  }
  ASSERT_EQ(pads.mChannels[4].mZones.Count(), 2);
  EXPECT_EQ(pads.mChannels[4].mZones[1].mInstrumentIndex, 3);
  EXPECT_EQ(Utf8(table->Devices()[1].mDeviceName), "Keys");
}

TEST(MidiInputRoutingTable, RemoveAllTellsOfEveryZoneAfterEmptying) {
  const TPtr<TTable> table(new TTable);
  TEventLog events(*table);
  // An empty table has nothing to report, so removing all from it writes no line.
  table->RemoveAll();
  EXPECT_TRUE(events.mLines.empty());
  for (const char* device : {"Keys", "Pads"}) {
    for (int channel = 0; channel < 16; ++channel) {
      // The channel doubles as the instrument index, which makes every removed line distinct: 2
      // devices with 16 channels give 32 lines.
      table->AddOrChangeRouting(Text(device), channel, {0, 119}, {channel, 0});
    }
  }
  // Drops the lines of the additions, so that the indices below count removals alone.
  events.mLines.clear();
  table->RemoveAll();
  EXPECT_EQ(table->Devices().Count(), 0);
  ASSERT_EQ(events.mLines.size(), 32u);
  // The 0 at the end shows that the table was already empty when the first removal was told; the
  // removals follow the order of adding.
  EXPECT_EQ(events.mLines[0], "removed Keys 0 0 / 0");
  EXPECT_EQ(events.mLines[15], "removed Keys 15 15 / 0");
  EXPECT_EQ(events.mLines[16], "removed Pads 0 0 / 0");
  EXPECT_EQ(events.mLines[31], "removed Pads 15 15 / 0");
}

TEST(MidiInputRoutingTable, SavesAnEmptyElement) {
  const TPtr<TTable> table(new TTable);
  table->AddOrChangeRouting(Text("Keys"), 0, {0, 119}, {0, 0});
  TByteArray bytes;
  table->SaveToMemory(bytes, true);
  const std::string xml = FromBytes(bytes);
  // The tag is searched without its closing bracket, so attributes or a self-closing form pass as
  // well.
  EXPECT_NE(xml.find("<MidiInputRoutingTable"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("Keys"), std::string::npos) << xml;
}

TEST(MidiScreenKeyboard, NotesReachTheRouterWhereMidiIsServed) {
  TLayerScope scope(0);
  TMidiIOImpl& layer = scope.Layer();
  const TPtr<TRecordingRouter> router(new TRecordingRouter);
  layer.Initialize(router.Get());
  const TString keyboard = Text("Velmora Screen Keyboard");
  PostMidiToInputRouter(layer.InputRouter(), keyboard, Note(60, 127), layer.IsRunning());
  // Without a router the note goes nowhere: 61 is missing from the calls checked after the idle
  // step.
  PostMidiToInputRouter(nullptr, keyboard, Note(61, 127), false);
  // Posting only queues; the router hears nothing until the role "MIDI" is served.
  EXPECT_TRUE(router->mCalls.empty());
  layer.Idle();
  ASSERT_EQ(router->mCalls.size(), 1u);
  const TRecordingRouter::TCall& call = router->mCalls[0];
  EXPECT_EQ(call.mDevice, "Velmora Screen Keyboard");
  EXPECT_EQ(call.mPortFlags, 32);
  EXPECT_EQ(call.mRecord.mData1, 60);
  EXPECT_EQ(call.mRecord.mData2, 127);
  EXPECT_EQ(call.mFrameOffset, 0);
  // The running state is the one passed when posting, before the layer was started.
  EXPECT_FALSE(call.mRunning);
  EXPECT_EQ(call.mRole, kThreadRoleMidi);

  // A device's message takes the screen keyboard's along, ahead of itself.
  layer.Start();
  PostMidiToInputRouter(layer.InputRouter(), keyboard, Note(62, 127), layer.IsRunning());
  const TPtr<TFakeInDevice> keys(new TFakeInDevice("Keys"));
  HandleShortMessage(*keys, Note(63));
  // One call came from the idle step; the device's message brings two more, the waiting 62 and
  // then its own 63.
  ASSERT_EQ(router->mCalls.size(), 3u);
  EXPECT_EQ(router->mCalls[1].mRecord.mData1, 62);
  EXPECT_TRUE(router->mCalls[1].mRunning);
  EXPECT_EQ(router->mCalls[2].mDevice, "Keys");
  // Shuts the layer down while router and device are still held here; both are declared after the
  // scope and so let go before it.
  layer.Shutdown();
}

}  // namespace

}  // namespace velmora
