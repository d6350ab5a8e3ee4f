/*
 * Checks how envelopes and pattern commands drive the parameters, routing and tempo of a playing
 * song, and that the audio work for them neither allocates nor calls the system. A test edits the
 * document, lets the Audio role take the change over into the player's mirror, then runs a single
 * line, a chase or whole blocks on the engine and reads the parameters. What the engine writes
 * travels the other way and needs the GUI role's turn before the document shows it. Fixture,
 * document and engine are shared by all helpers, so a check made before the matching drain would
 * see old state. Envelope positions count 256 units per line, and point values are normalized.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/text/Exceptions.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/SequencerTrack.h"
#include "player/engine/DocumentEngineFixture.h"
#include "player/engine/LineTestSupport.h"
#include "player/engine/PlayerPatternPool.h"
#include "player/engine/PlayerPatternTrackAutomation.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerTrack.h"
#include "player/engine/devices/DspDeviceTestSupport.h"
#include "support/RealtimeProbe.h"

namespace velmora {

using DspTest::RegisterProbeDevice;
using DspTest::TProbeDspDevice;
using DspTest::TProbeModel;
using LineTest::DocumentLineOf;
using LineTest::Pair;

// Two slots of 16-line patterns 0 and 1 at 4 lines per beat and 12 ticks
// per line. Track 0 sits in a group inside a group and carries three probe
// devices after its mixer; every sequencer track shows two effect
// columns. The engine plays the song on its own.
class TrackAutomationTest : public TDocumentEngineFixture {
 protected:
  void PrepareDocument() override {
    if (RecordsDevices()) {
      RegisterProbeDevice();
    }
    TGlobalSongData& data = *mpDocument->GlobalSongData();
    data.LinesPerBeat() = 4;
    data.TicksPerLine() = 12;
    TPatternSequence& sequence = *mpDocument->PatternSequence();
    sequence.SetSongLength(2);
    // Slot and pattern share their number, so a test can use a slot of the sequence as the index
    // of its pattern.
    for (int slot = 0; slot < 2; ++slot) {
      sequence.SetPatternAt(slot, slot, false);
      mpDocument->PatternPool()->SetNumberOfLines(slot, 16);
    }
    // The mixer holds index 0, so the probes take 1 to 3. Tests address them by these numbers, in
    // envelopes as well as in command codes and in the amount of "0X".
    TFilterDeviceContainer& chain = *DocumentTrack(0).TrackDeviceChain();
    for (int d = 1; d <= 3; ++d) {
      chain.InsertDevice(new TProbeModel(), d);
    }
    // The order of these four calls gives the track indices: track 0 is wrapped by a group that
    // lands at 1, then that group is selected and wrapped by another at 2. The free track moves to
    // 3, as the enum below expects.
    mpDocument->SetSelectedTrackIndex(0);
    mpDocument->InsertGroupTrack(1, true);
    mpDocument->SetSelectedTrackIndex(1);
    mpDocument->InsertGroupTrack(2, true);
    for (int t = 0; t < mpDocument->Tracks().NodeCount(); ++t) {
      DocumentTrack(t).SetNumberOfVisibleEffectColumns(2);
    }
  }
  bool PluginMode() const override { return false; }
  // The probes write down what they do; without them the chain holds
  // stand-ins that only keep the parameters.
  virtual bool RecordsDevices() const { return true; }
  // The asserts guard the layout that the track enum names. If grouping ever ordered the tracks
  // differently, each test would stop here instead of failing on the wrong track.
  void SetUp() override {
    TDocumentEngineFixture::SetUp();
    ASSERT_EQ(2, DocumentTrack(0).GroupNestingLevel());
    ASSERT_EQ(TSequencerTrack::kGroup, DocumentTrack(kInner).Type());
    ASSERT_EQ(TSequencerTrack::kGroup, DocumentTrack(kOuter).Type());
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->SetSampleRate(44100);
  }

  // The song's tracks: the nested track, its groups, a free track.
  enum : int { kNested = 0, kInner = 1, kOuter = 2, kFree = 3 };

  TSequencerTrack& DocumentTrack(int index) { return *mpDocument->Tracks().At(index); }
  // The master follows directly after the sequencer tracks, so their count is its index.
  int MasterIndex() { return mpDocument->SequencerTrackCount(); }
  TPlayerTrack& Track(int index) { return *mpEngine->PlayerSong().Track(index); }
  // The player's mirror of a pattern track. It reflects an edit made through DocumentLines only
  // after the Audio role has drained its commands.
  TPlayerPatternTrack& Lines(int pattern, int track) {
    return *mpEngine->PlayerSong().PatternPool()->Pattern(pattern)->Track(track);
  }
  TPatternTrack& DocumentLines(int pattern, int track) {
    return *mpDocument->PatternPool()->PatternTrack(pattern, track);
  }
  // Relies on device 0 of a chain being a mixer. The cast result is dereferenced unchecked, so a
  // track index without such a device crashes the test rather than failing it.
  TTrackMixerDevice& Mixer(int track) {
    return *dynamic_cast<TTrackMixerDevice*>(DocumentTrack(track).TrackDeviceChain()->Device(0));
  }
  TProbeDspDevice& Probe(int device) {
    return *dynamic_cast<TProbeDspDevice*>(Track(kNested).DeviceChain().Device(device));
  }
  TProbeModel& ProbeModel(int device) {
    return *dynamic_cast<TProbeModel*>(DocumentTrack(kNested).TrackDeviceChain()->Device(device));
  }
  // Runs the call at once on the calling thread, holding the Audio role just for its duration.
  // Edits to the document belong outside of it.
  template <typename TCall>
  void Audio(TCall call) {
    TScopedThreadRole role(kThreadRoleAudio);
    call(*mpEngine);
  }
  // The engine's writes reach the song in the GUI role, and come back.
  void Settle() {
    {
      // The role is confined to this inner scope, so that it has ended when the Audio role drains.
      // The order matters too: the GUI side first applies what the engine sent, and the drain then
      // takes in whatever that sends back.
      TScopedThreadRole role(kThreadRoleGui);
      TThreadCommunicator::Instance()->ProcessCommands();
    }
    DrainAudioRole();
  }
  // Draining right away means the caller can run the line on the player in its next statement.
  void WriteLine(int pattern, int track, int line, const TPatternLine& content) {
    DocumentLines(pattern, track).SetLine(line, content, true);
    DrainAudioRole();
  }
  TPatternTrackEnvelope* AddEnvelope(int pattern, int track, int device, int parameter,
                                     const std::vector<TEnvelopePoint>& points,
                                     TEnvelope::TPlayMode mode = TEnvelope::kPoints) {
    TEnvelopePointList list;
    for (const TEnvelopePoint& point : points) {
      list.Append(point);
    }
    TPatternTrackEnvelope* envelope = DocumentLines(pattern, track)
                                          .Automation()
                                          .CreateEnvelope(device, parameter, 0, 0.0f, 1, list);
    envelope->Envelope().PlayModeObservable().SetEnumValue(mode);
    DrainAudioRole();
    return envelope;
  }
  // The effect passes of a line for one track, as the engine runs them.
  void RunLine(int pattern, int track, int line, int32_t flags = 7) {
    // The default mask 7 holds the bit for track commands, while the tests that pass 8 reach the
    // tempo command "ZT" and leave track commands such as "0J" alone.
    Audio([&](TPlayerEngine&) {
      Track(track).ProcessLineEffects(Lines(pattern, track), line, flags);
    });
  }
};

TEST_F(TrackAutomationTest, EnvelopesMirrorTheDocumentAndAreReadAtTheirTicks) {
  const int steps = ProbeModel(1).mpSteps->ParameterIndex();
  TPatternTrackEnvelope* document =
      AddEnvelope(0, kNested, 1, steps, {{768, 0.2f}, {1024, 0.8f}}, TEnvelope::kLinear);
  const TPlayerPatternTrackAutomation& automation = Lines(0, kNested).Automation();
  ASSERT_EQ(1, automation.EnvelopeCount());
  const TPlayerPatternTrackEnvelope& envelope = *automation.Envelope(0);
  EXPECT_EQ(1, envelope.DeviceIndex());
  EXPECT_EQ(TEnvelope::kLinear, envelope.PlayMode());
  EXPECT_EQ(2, envelope.Points().Count());
  EXPECT_EQ(ProbeModel(1).mpSteps.Get(), envelope.Parameter());
  EXPECT_EQ(&envelope, automation.FindEnvelope(ProbeModel(1).mpSteps.Get()));
  EXPECT_EQ(nullptr, automation.FindEnvelope(ProbeModel(2).mpSteps.Get()));

  // Line 3, tick 2 of 12.
  const float position = TPlayerPatternTrackEnvelope::ToEnvelopePosition(3.0 + 2.0 / 12.0);
  // The position is (3 + 2/12) * 256 = 810.67, and the envelope takes its whole and fractional
  // parts separately. That is 42.67 of the 256 units between the points, one sixth of the way, so
  // the value is 0.2 + 0.6 / 6 = 0.3.
  const int32_t whole = int32_t(position);
  EXPECT_EQ(810, whole);
  EXPECT_NEAR(0.67f, position - float(whole), 0.01f);
  EXPECT_NEAR(0.2f + 0.6f * (810.67f - 768.0f) / 256.0f,
              envelope.ValueAtPosition(whole, position - float(whole)), 1e-3f);
  EXPECT_EQ(0.2f, Lines(0, kNested).AutomationCache().AutomationValue(0, 1, steps));

  // Points moved in the document reach the mirror; a removal empties it.
  document->Envelope().PlayModeObservable().SetEnumValue(TEnvelope::kPoints);
  DrainAudioRole();
  EXPECT_EQ(TEnvelope::kPoints, automation.Envelope(0)->PlayMode());
  DocumentLines(0, kNested).Automation().RemoveEnvelope(1, steps);
  DrainAudioRole();
  EXPECT_EQ(0, automation.EnvelopeCount());
  // Without an envelope for the parameter the cache answers -1, which lies outside the normalized
  // range and so can't be mistaken for a point's value.
  EXPECT_EQ(-1.0f, Lines(0, kNested).AutomationCache().AutomationValue(0, 1, steps));
}

TEST_F(TrackAutomationTest, EnvelopesFollowTheDevicesOfTheChain) {
  const TPlayerPatternTrackAutomation& automation = Lines(0, kNested).Automation();
  const int steps = ProbeModel(1).mpSteps->ParameterIndex();
  // Device 1 gets no envelope, so its removal must take none away: both survive and only their
  // numbers drop from 2 and 3 to 1 and 2.
  AddEnvelope(0, kNested, 2, steps, {{0, 0.5f}});
  AddEnvelope(0, kNested, 3, steps, {{0, 0.5f}});
  // Removing device 1 in the document moves the envelopes down with their
  // devices.
  TPtr<TFilterDevice> removed(DocumentTrack(kNested).TrackDeviceChain()->Device(1));
  DocumentTrack(kNested).TrackDeviceChain()->RemoveDevice(removed.Get());
  DrainAudioRole();
  ASSERT_EQ(2, automation.EnvelopeCount());
  EXPECT_EQ(1, automation.Envelope(0)->DeviceIndex());
  EXPECT_EQ(2, automation.Envelope(1)->DeviceIndex());
  // Beyond the number, each envelope must point at the player device that now has that index; a
  // mirror that renumbered without looking up the device would fail here.
  EXPECT_EQ(&Probe(1), automation.Envelope(0)->Device());
  EXPECT_EQ(&Probe(2), automation.Envelope(1)->Device());

  // The renumbering itself, as the chain asks for it: where envelopes of
  // devices 1 and 2 end.
  const struct {
    TPlayerDspChainSong::TDeviceEdit mEdit;
    // The index the edit applies to. The second one, mB, counts for a swap only and is 0 in the
    // other rows.
    int32_t mA;
    int32_t mB;
    int32_t mFirst;
    int32_t mSecond;
  } cases[] = {
      {TPlayerDspChainSong::kDeviceRemoved, 1, 0, 1, 1},
      {TPlayerDspChainSong::kDeviceRemoved, 0, 0, 0, 1},
      {TPlayerDspChainSong::kDeviceInserted, 1, 0, 2, 3},
      {TPlayerDspChainSong::kDeviceInserted, 2, 0, 1, 3},
      {TPlayerDspChainSong::kDevicesSwapped, 1, 2, 2, 1},
  };
  for (const auto& row : cases) {
    // Each row builds a new mirror from the document, whose envelopes stand at devices 1 and 2 by
    // now. The rows thus don't build on each other's renumbering.
    TPtr<TPlayerPatternTrackAutomation> mirror(new TPlayerPatternTrackAutomation(
        &mpEngine->PlayerSong(), &DocumentLines(0, kNested).Automation()));
    // A removal lowers the indices above the removed one: removing 1 leaves the first envelope at
    // 1 and brings the second from 2 to 1. An insertion raises those at or above it: inserting at
    // 2 keeps 1 and turns 2 into 3.
    switch (row.mEdit) {
      case TPlayerDspChainSong::kDeviceRemoved: mirror->DeviceRemoved(row.mA); break;
      case TPlayerDspChainSong::kDeviceInserted: mirror->DeviceInserted(row.mA); break;
      case TPlayerDspChainSong::kDevicesSwapped: mirror->DevicesSwapped(row.mA, row.mB); break;
    }
    EXPECT_EQ(row.mFirst, mirror->Envelope(0)->DeviceIndex()) << row.mEdit << " " << row.mA;
    EXPECT_EQ(row.mSecond, mirror->Envelope(1)->DeviceIndex()) << row.mEdit << " " << row.mA;
  }
}

TEST_F(TrackAutomationTest, TheCommandCacheReadsThePlayersLinesByVersion) {
  const TPatternLineCharPair zl = Pair("ZL");
  WriteLine(0, kFree, 5, DocumentLineOf({{}, {"ZL", 40}}));
  WriteLine(0, kFree, 9, DocumentLineOf({{"ZT", 0x1F}, {"ZT", 0x90}}));
  const TPatternTrackAutomationCache& cache = Lines(0, kFree).AutomationCache();
  // "ZL" counts as a command from playback engine version 3 on. The same line is searched under
  // both versions without being written again, so the cache has to notice the change of version
  // itself. The loop leaves version 3 in force, which the range check below needs to see "ZL" as
  // lowest.
  for (int version : {2, 3}) {
    mpDocument->GlobalSongData()->PlaybackEngineVersion() = version;
    DrainAudioRole();
    const TPatternTrackAutomationCache::TEvent found = cache.FindCommand(zl, 0, 16, false);
    EXPECT_EQ(version >= 3 ? 5 : -1, found.mLine) << version;
    EXPECT_EQ(version >= 3 ? 40 : 0, found.mValue) << version;
  }
  // Backwards from the end; the valid tempo of the two columns.
  EXPECT_EQ((TPatternTrackAutomationCache::TEvent{9, 0x90}),
            cache.FindCommand(Pair("ZT"), 15, 0, true));
  EXPECT_EQ((TPatternTrackAutomationCache::TEvent{9, 0x90}),
            cache.FindCommandInColumn(Pair("ZT"), 1, 0, 16, false));
  EXPECT_TRUE(cache.FindCommandInColumn(Pair("ZT"), 0, 0, 16, false).IsNone());
  TPatternLineCharPair lowest = 0;
  TPatternLineCharPair highest = 0;
  cache.CommandRange(lowest, highest);
  EXPECT_EQ(Pair("ZL"), lowest);
  EXPECT_EQ(Pair("ZT"), highest);

  // Line changes keep the map current, for the aliases of the track too.
  DocumentLines(1, kFree).SetAlias(0);
  DrainAudioRole();
  const TPatternTrackAutomationCache& alias = Lines(1, kFree).AutomationCache();
  EXPECT_TRUE(alias.HasCommand(Pair("ZT")));
  // An empty line takes away the only "ZT" of the pattern. The alias has no lines of its own here,
  // so its answer has to change with its target's.
  WriteLine(0, kFree, 9, TPatternLine());
  EXPECT_FALSE(cache.HasCommand(Pair("ZT")));
  EXPECT_FALSE(alias.HasCommand(Pair("ZT")));
  WriteLine(0, kFree, 2, DocumentLineOf({{"ZG", 1}}));
  EXPECT_EQ((TPatternTrackAutomationCache::TEvent{2, 1}),
            alias.LastCommandAtOrBefore(2, Pair("ZG"), 15));
  // The player's song time reads the mirrors' caches.
  EXPECT_EQ(&cache, mpEngine->PlayerSong().SongTime().CommandCache(0, kFree));

  // A disabled cache forgets and stays empty.
  Audio([&](TPlayerEngine&) { Lines(0, kFree).AutomationCache().Disable(); });
  // Written after the cache was disabled, "ZB" must not enter it, and the earlier "ZG", though
  // still in the lines, must be gone.
  WriteLine(0, kFree, 3, DocumentLineOf({{"ZB", 1}}));
  EXPECT_FALSE(cache.HasCommand(Pair("ZB")));
  EXPECT_FALSE(cache.HasCommand(Pair("ZG")));
}

TEST_F(TrackAutomationTest, AnEnvelopeOnTheMastersTempoMovesSongTime) {
  Audio([](TPlayerEngine& engine) { engine.StartPlayingAt(0, 0, true, true); });
  const int master = MasterIndex();
  auto& mixer = *dynamic_cast<TMasterTrackMixerDevice*>(&Mixer(master));
  // A line start handles what is pending.
  const auto clean = [&] {
    // Brings the dirty flag back to false, so that each following check sees only the effect of
    // its own edit.
    Audio([](TPlayerEngine& engine) { engine.OnSequenceChanged(); });
    EXPECT_FALSE(mpEngine->SongTimeCachesDirty());
  };
  clean();
  // The counterexample: an envelope on the master's volume doesn't touch time and must leave the
  // caches valid. Adding or removing one on the tempo parameter must not.
  AddEnvelope(0, master, 0, Mixer(master).mpVolume->ParameterIndex(), {{0, 0.5f}});
  EXPECT_FALSE(mpEngine->SongTimeCachesDirty());
  AddEnvelope(0, master, 0, mixer.BpmParameter()->ParameterIndex(), {{0, 0.5f}});
  EXPECT_TRUE(mpEngine->SongTimeCachesDirty());
  clean();
  DocumentLines(0, master).Automation().RemoveEnvelope(0, mixer.BpmParameter()->ParameterIndex());
  DrainAudioRole();
  EXPECT_TRUE(mpEngine->SongTimeCachesDirty());

  // While the master automates the tempo in a pattern, its "ZT" there is
  // left to the envelope.
  AddEnvelope(0, master, 0, mixer.BpmParameter()->ParameterIndex(), {{0, 0.5f}});
  WriteLine(0, kFree, 4, DocumentLineOf({{"ZT", 0x90}}));
  WriteLine(1, kFree, 4, DocumentLineOf({{"ZT", 0x90}}));
  const float before = mpEngine->CurrentBpm();
  RunLine(0, kFree, 4, 8);
  EXPECT_EQ(before, mpEngine->CurrentBpm());
  RunLine(1, kFree, 4, 8);
  EXPECT_EQ(144.0f, mpEngine->CurrentBpm());
}

TEST_F(TrackAutomationTest, TrackCommandsRouteTheTrackWithinItsGroupsAndThePairs) {
  // The expected routings depend on this count, since positive routings stop at the number of
  // output pairs.
  ASSERT_EQ(2, mpEngine->NumOutputPairs());
  const int master = MasterIndex();
  const struct {
    int mTrack;
    int mAmount;
    // Amounts above 0x80 read as negative steps outward through the groups: 0xFF is -1, the inner
    // group, 0xFE is -2, the outer. They stop at the track's nesting depth, so 0x81 gives -2 on
    // the nested track and 0 on the free one. The others, 0x80 included, are positive and stop at
    // the output pairs: 0x80 gives 2 on a track, but 1 on the master.
    int mRouting;
  } cases[] = {
      {kNested, 0xFF, -1}, {kNested, 0xFE, -2}, {kNested, 0x81, -2},
      {kNested, 0x80, 2},  {kNested, 0x01, 1},  {kNested, 0x00, 0},
      {kFree, 0x81, 0},    {master, 0x00, 0},   {master, 0x80, 1},
  };
  for (const auto& row : cases) {
    WriteLine(0, row.mTrack, 6, DocumentLineOf({{}, {"0J", row.mAmount}}));
    RunLine(0, row.mTrack, 6);
    // The routing in the document changes only once the GUI role has processed the engine's
    // command; the player track's own value is compared after it.
    Settle();
    EXPECT_EQ(row.mRouting, DocumentTrack(row.mTrack).TrackRouting())
        << row.mTrack << " 0J" << row.mAmount;
    EXPECT_EQ(row.mRouting, Track(row.mTrack).mTrackRouting.Value());
    WriteLine(0, row.mTrack, 6, TPatternLine());
  }
  // Without the track-command bit nothing happens.
  WriteLine(0, kNested, 6, DocumentLineOf({{"0J", 0xFF}}));
  RunLine(0, kNested, 6, 8);
  Settle();
  // The last row for this track left the routing at 0. Had the mask let 0xFF through, it would be
  // -1.
  EXPECT_EQ(0, DocumentTrack(kNested).TrackRouting());
  EXPECT_EQ(-1, DocumentTrack(kInner).TrackRouting());
}

TEST_F(TrackAutomationTest, TrackAndDeviceCommandsSetParameters) {
  TTrackMixerDevice& mixer = Mixer(kNested);
  TFilterDeviceParameter& steps = *ProbeModel(2).mpSteps;
  const struct {
    const char* mCommand;
    int mAmount;
    TFilterDeviceParameter* mParameter;
  } cases[] = {
      {"0L", 0x00, mixer.mpVolume.Get()},   {"0L", 0xFF, mixer.mpVolume.Get()},
      {"0P", 0x00, mixer.mpPanning.Get()},  {"0P", 0xFF, mixer.mpPanning.Get()},
      {"0W", 0x40, mixer.mpSurround.Get()}, {"0W", 0x00, mixer.mpSurround.Get()},
  };
  for (const auto& row : cases) {
    WriteLine(0, kNested, 2, DocumentLineOf({{row.mCommand, row.mAmount}}));
    RunLine(0, kNested, 2);
    const TRange<float> range = row.mParameter->Range();
    // The two ends of the amount map to the ends of the parameter's range. For 0x40 the value -1
    // marks that no exact result is expected, just one above the minimum.
    const float expected = row.mAmount == 0 ? range.mMin : row.mAmount == 0xFF ? range.mMax : -1.0f;
    // The second condition keeps rows with amount 0 in the exact comparison even if the
    // parameter's minimum is itself below zero.
    if (expected >= 0.0f || row.mAmount == 0) {
      EXPECT_NEAR(expected, row.mParameter->Value(), 1e-3f) << row.mCommand << row.mAmount;
    } else {
      EXPECT_GT(row.mParameter->Value(), range.mMin) << row.mCommand << row.mAmount;
    }
  }
  // Device 2's parameter by its command digit; a device past the chain and
  // a digit no parameter has are skipped.
  const char digit = char(steps.CommandIndex() < 10 ? '0' + steps.CommandIndex()
                                                    : 'A' + steps.CommandIndex() - 10);
  // The first character of the code picks the device in the chain and the second the parameter by
  // its command index, 0 to 9 as digits and from 10 on as letters: index 10 is 'A'.
  const std::string command = std::string("2") + digit;
  WriteLine(0, kNested, 2, DocumentLineOf({{command.c_str(), 0xFF}, {"9", 0x10}}));
  RunLine(0, kNested, 2);
  EXPECT_EQ(steps.Range().mMax, steps.Value());
  // Neither code finds a target: there is no device 5, and device 2 has no parameter 'Z'. The
  // value must stay at the maximum that the previous line set.
  WriteLine(0, kNested, 2, DocumentLineOf({{"5Z", 0x10}, {"2Z", 0x10}}));
  RunLine(0, kNested, 2);
  EXPECT_EQ(steps.Range().mMax, steps.Value());
}

TEST_F(TrackAutomationTest, StopCommandsReachTheMembersOfAGroup) {
  WriteLine(0, kOuter, 1, DocumentLineOf({{"0X", 0x00}}));
  RunLine(0, kOuter, 1);
  for (int d = 1; d <= 3; ++d) {
    // The nested track lies two groups below the commanded one, yet each of its devices must be
    // stopped exactly once, not once per group level. The events are then cleared, so the next
    // part counts from zero.
    EXPECT_EQ(1u, Probe(d).Only("stopped").size()) << d;
    Probe(d).mEvents.clear();
  }
  // One device of the nested track itself.
  WriteLine(0, kNested, 1, DocumentLineOf({{"0X", 0x02}}));
  // Amount 0x02 names device 2, where 0x00 above meant the whole chain.
  RunLine(0, kNested, 1);
  for (int d = 1; d <= 3; ++d) {
    EXPECT_EQ(d == 2 ? 1u : 0u, Probe(d).Only("stopped").size()) << d;
  }
}

TEST_F(TrackAutomationTest, CommandSearchesGoThroughTheGroupsAndTheMaster) {
  const int master = MasterIndex();
  WriteLine(0, kNested, 7, DocumentLineOf({{"0L", 0x10}}));
  WriteLine(0, kInner, 7, DocumentLineOf({{}, {"0L", 0x20}}));
  WriteLine(0, master, 7, DocumentLineOf({{"0L", 0x30}}));
  WriteLine(0, kOuter, 8, DocumentLineOf({{"0L", 0x40}}));
  WriteLine(0, master, 9, DocumentLineOf({{"0P", 0x50}}));
  const struct {
    int mTrack;
    int mLine;
    bool mAny;
    bool mFound;
    int32_t mAmount;
  } cases[] = {
      // The master's wins over the groups', a group's over the track's.
      {kNested, 7, true, true, 0x30}, {kNested, 8, true, true, 0x40},
      {kInner, 8, true, true, 0x40},  {kFree, 8, false, false, -1},
      {kFree, 9, true, false, -1},    {kNested, 10, false, false, -1},
  };
  for (const auto& row : cases) {
    Audio([&](TPlayerEngine&) {
      const TPlayerPatternTrack& lines = Lines(0, row.mTrack);
      EXPECT_EQ(row.mAny, Track(row.mTrack).HasEffectCommands(lines, row.mLine))
          << row.mTrack << ":" << row.mLine;
      // Preset to a value no row finds, so a failed search is also checked to leave the caller's
      // amount untouched.
      int32_t amount = -1;
      EXPECT_EQ(row.mFound,
                Track(row.mTrack).FindEffectCommand(lines, row.mLine, Pair("0L"), amount))
          << row.mTrack << ":" << row.mLine;
      EXPECT_EQ(row.mAmount, amount) << row.mTrack << ":" << row.mLine;
    });
  }
}

TEST_F(TrackAutomationTest, AutomationAppliesALinesPointsThenInterpolatesPerTick) {
  TFilterDeviceParameter& steps = *ProbeModel(1).mpSteps;
  TFilterDeviceParameter& volume = *Mixer(kFree).mpVolume;
  // Whole numbers switch at once: the last point of the line shows.
  AddEnvelope(0, kNested, 1, steps.ParameterIndex(), {{512, 0.3f}, {600, 0.7f}});
  AddEnvelope(0, kFree, 0, volume.ParameterIndex(), {{256, 0.0f}, {768, 1.0f}}, TEnvelope::kLinear);
  Audio([&](TPlayerEngine& engine) {
    engine.StartPlayingAt(0, 0, true, true);
    Track(kNested).ProcessAutomation(Lines(0, kNested), 2, 0);
    EXPECT_EQ(7.0f, steps.Value());
    // No points on the line and points mode: nothing more.
    Track(kNested).ProcessAutomation(Lines(0, kNested), 2, 5);
    Track(kNested).ProcessAutomation(Lines(0, kNested), 3, 0);
    EXPECT_EQ(7.0f, steps.Value());

    // Linear: the line's own point at its start, then per tick.
    Track(kFree).ProcessAutomation(Lines(0, kFree), 1, 0);
    EXPECT_NEAR(0.0f, volume.NormalizedValue(), 1e-4f);
    Track(kFree).ProcessAutomation(Lines(0, kFree), 1, 6);
    EXPECT_NEAR(0.25f, volume.NormalizedValue(), 1e-3f);
    Track(kFree).ProcessAutomation(Lines(0, kFree), 2, 0);
    EXPECT_NEAR(0.5f, volume.NormalizedValue(), 1e-3f);
  });
}

TEST_F(TrackAutomationTest, TheChaseRestoresParametersAndRoutingAfterAJump) {
  TFilterDeviceParameter& steps = *ProbeModel(1).mpSteps;
  TFilterDeviceParameter& other = *ProbeModel(2).mpSteps;
  AddEnvelope(0, kNested, 1, steps.ParameterIndex(), {{4 * 256, 0.4f}, {12 * 256, 0.9f}});
  const int digit = other.CommandIndex();
  const std::string command = std::string("2") + char(digit < 10 ? '0' + digit : 'A' + digit - 10);
  WriteLine(0, kNested, 6, DocumentLineOf({{command.c_str(), 0x05}, {"0J", 0xFF}}));
  struct TCase {
    int32_t mSlot;
    int32_t mLine;
    float mSteps;
    float mOther;
    int mRouting;
  };
  DocumentTrack(kNested).SetTrackRouting(0);
  DrainAudioRole();
  const TCase cases[] = {
      {0, 5, 4.0f, 0.0f, 0},
      {0, 8, 4.0f, 5.0f, -1},
      {0, 13, 9.0f, 5.0f, -1},
      // From the next slot back into the pattern's end.
      {1, 0, 9.0f, 5.0f, -1},
  };
  for (const TCase& row : cases) {
    Audio([&](TPlayerEngine& engine) {
      // The song is stopped and placed by hand, so no played line can set a value. What the checks
      // find comes from the chase alone.
      engine.StopSong();
      engine.SetCurrentPosInSequencer(row.mSlot);
      engine.SetCurrentLine(row.mLine);
      engine.Chase(true, row.mSlot, row.mLine);
    });
    Settle();
    const std::string where = std::to_string(row.mSlot) + ":" + std::to_string(row.mLine);
    EXPECT_EQ(row.mSteps, steps.Value()) << where;
    EXPECT_EQ(row.mOther, other.Value()) << where;
    EXPECT_EQ(row.mRouting, DocumentTrack(kNested).TrackRouting()) << where;
    // Puts the parameters and the routing back to 0. Otherwise a chase that does nothing would
    // pass on the values of the row before it.
    steps.SetValue(0.0f);
    other.SetValue(0.0f);
    DocumentTrack(kNested).SetTrackRouting(0);
    DrainAudioRole();
  }
}

TEST_F(TrackAutomationTest, TheChaseFailsReadablyWithoutStackRoom) {
  Audio([](TPlayerEngine& engine) {
    // Leaves the chase too little room to run. It must then report this with an exception that
    // carries a message for the user, and the test catches it within the Audio role.
    engine.SetChaseStackRoom(8);
    try {
      engine.Chase(true, 0, 0);
      ADD_FAILURE() << "no exception";
    } catch (const TReadableException& error) {
      EXPECT_EQ(TString(u"Fatal Error: Running out of stack memory."), error.Message());
    }
  });
}

TEST_F(TrackAutomationTest, OfflineRenderingCountsFromZeroAndEndsAtRest) {
  Audio([](TPlayerEngine& engine) {
    // The song stands at beat 2 before the render, so that counting from zero and returning
    // afterwards can be told apart.
    engine.SetPositionInBeats(2.0);
    engine.BeginOfflineRender();
    EXPECT_TRUE(engine.IsOfflineRendering());
    EXPECT_TRUE(engine.BlocksLiveInput());
    EXPECT_EQ(0.0, engine.TimeInfo(1).mBeatPosition);
    EXPECT_EQ(0, engine.TotalFrames());
    const double beat = engine.FramesPerLine() * 4.0;
    // The beat is cut to whole frames before it is multiplied, which loses less than three frames
    // over the three beats. The tolerance on the beat position covers that, while the frame total
    // must match exactly.
    engine.AdvanceOffline(int32_t(beat) * 3);
    EXPECT_EQ(int64_t(int32_t(beat) * 3), engine.TotalFrames());
    EXPECT_NEAR(3.0, engine.TimeInfo(0).mBeatPosition, 1e-3);
    engine.EndOfflineRender();
    EXPECT_FALSE(engine.IsOfflineRendering());
    EXPECT_FALSE(engine.BlocksLiveInput());
    // Back where the song stands.
    EXPECT_NEAR(2.0, engine.StraightSongPositionInBeats(), 1e-9);
  });
  // Exactly one stop reaches the device over the whole render, begin and end together.
  EXPECT_EQ(1u, Probe(1).Only("stopped").size());
}

// ---- blocks on the audio thread

// Plug-in mode plays the ticks and the automation of the tracks, but no
// lines: both modes play a song of envelopes and commands for hundreds of
// blocks with jumps, and no block allocates, locks or calls the system.
class TrackAutomationBlocksTest : public TrackAutomationTest,
                                  public ::testing::WithParamInterface<bool> {
 protected:
  bool PluginMode() const override { return GetParam(); }
  bool RecordsDevices() const override { return false; }
};

TEST_P(TrackAutomationBlocksTest, PlaybackAppliesAutomationAndCommandsInRealtime) {
  TFilterDeviceParameter& steps = *ProbeModel(1).mpSteps;
  TFilterDeviceParameter& volume = *Mixer(kFree).mpVolume;
  AddEnvelope(0, kNested, 1, steps.ParameterIndex(), {{0, 0.0f}, {15 * 256, 1.0f}},
              TEnvelope::kLinear);
  AddEnvelope(1, kNested, 1, steps.ParameterIndex(), {{0, 1.0f}, {8 * 256, 0.0f}},
              TEnvelope::kCurve);
  for (int pattern = 0; pattern < 2; ++pattern) {
    WriteLine(pattern, kFree, 0, DocumentLineOf({{"0L", 0x00}, {"ZT", 0x90}}));
    WriteLine(pattern, kNested, 8, DocumentLineOf({{"0X", 0x02}, {"10", 0x40}}));
    WriteLine(pattern, kOuter, 3, DocumentLineOf({{"0P", 0x20}}));
  }
  mpEngine->SetSequencerProbe(nullptr);
  Audio([](TPlayerEngine& engine) {
    engine.SetBlockSize(512);
    engine.StartPlayingAt(0, 0, true, true);
  });
  // The index is taken here because the probe's callback has to enter the instance's context, and
  // the Audio role, by itself.
  const int32_t instance = CurrentInstanceIndex();
  // Room for two output pairs with two sides of 512 samples: the left sides take the first half of
  // the buffer, the right sides the second.
  std::vector<float> samples(4 * 512);
  float* left[] = {&samples[0], &samples[512]};
  float* right[] = {&samples[1024], &samples[1536]};
  std::vector<float> seen;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    TPlayerEngine& engine = *mpEngine;
    for (int block = 0; block < 400; ++block) {
      // The first eight blocks run uncounted, so work done only once at the start of playback
      // isn't charged to the steady state.
      const bool counted = block >= 8;
      if (counted) {
        probe.Begin();
      }
      // Jumps at blocks 37, 87 and so on up to 387, eight in all, to beats 0 to 6. They come after
      // the count has begun, so a jump is held to the same limits as a block.
      if (block % 50 == 37) {
        engine.SetPositionInBeats(double(block % 7));
      }
      // The lengths cycle through 64, 128, 256 and 512 frames and never exceed the block size set
      // above or the buffers.
      engine.Process({}, {}, {left, 2}, {right, 2}, 64 << (block % 4), nullptr);
      if (counted) {
        probe.End();
      }
      // Stands after the end of the count, because the vector allocates as it grows.
      seen.push_back(steps.Value());
    }
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u);
  }
  EXPECT_TRUE(mpEngine->IsPlaying());
  // The envelope moved the parameter up and down as the song played.
  EXPECT_GT(*std::max_element(seen.begin(), seen.end()), 5.0f);
  // The parameter starts at 0, which would satisfy this check by itself. Leaving out the first 100
  // blocks makes it prove a low value later on.
  EXPECT_LT(*std::min_element(seen.begin() + 100, seen.end()), 5.0f);
  Settle();
  // Plug-in mode runs no lines, so "0L" never reaches the volume and it keeps its default. In song
  // mode amount 0x00 sets the minimum, and "ZT" with 0x90 sets 144 beats per minute.
  if (GetParam()) {
    EXPECT_EQ(volume.DefaultValue(), volume.Value());
  } else {
    EXPECT_EQ(volume.Range().mMin, volume.Value());
    EXPECT_EQ(144.0f, mpEngine->SongBpm());
  }
}

class TrackAutomationEditsTest : public TrackAutomationTest {
 protected:
  bool RecordsDevices() const override { return false; }
};

// Lines that bring new commands into a track reach the player's command
// cache in the Audio role's drain before a block, also after the pattern
// grew: neither the drain nor the blocks allocate or call the system.
TEST_F(TrackAutomationEditsTest, NewCommandsReachTheCacheBetweenBlocksInRealtime) {
  // The song plays the other pattern meanwhile (these devices don't exist).
  const std::vector<const char*> codes = {"10", "11", "12", "13", "14", "15", "16", "17",
                                          "18", "19", "1A", "1B", "1C", "1D", "1E", "1F",
                                          "20", "21", "22", "23", "24", "25", "26", "27"};
  // Slot 1 plays pattern 1, while the rounds below write into pattern 0. The new commands
  // therefore reach the cache without being played.
  Audio([](TPlayerEngine& engine) {
    engine.SetBlockSize(512);
    engine.StartPlayingAt(1, 0, true, true);
  });
  constexpr int kRounds = 48;
  constexpr int kGrowAt = 16;
  // Rounds before this one warm up what runs once per thread and type; the
  // watched ones still bring ten new codes.
  constexpr int kWarmUp = 8;
  const int32_t instance = CurrentInstanceIndex();
  std::vector<float> samples(4 * 512);
  float* left[] = {&samples[0], &samples[512]};
  float* right[] = {&samples[1024], &samples[1536]};
  std::vector<int> commandCounts;
  commandCounts.reserve(kRounds);
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    for (int round = 0; round < kRounds; ++round) {
      {
        // The edit is made and queued in the GUI role before the count begins, and may allocate.
        // This scope has to close before the Audio role is taken.
        TScopedThreadRole gui(kThreadRoleGui);
        // Round 16 is the first to write past the original 16 lines, so the pattern grows just
        // before its line is needed.
        if (round == kGrowAt) {
          mpDocument->PatternPool()->SetNumberOfLines(0, 64);
        }
        // Each round uses two codes that lie seven apart in the list, so most rounds bring a code
        // the cache hasn't seen until the list is used up.
        const char* first = codes[size_t(round) % codes.size()];
        const char* second = codes[size_t(round + 7) % codes.size()];
        DocumentLines(0, kFree).SetLine(round, DocumentLineOf({{first, 0x10}, {second, 0x20}}),
                                        true);
      }
      TScopedThreadRole audio(kThreadRoleAudio);
      if (round >= kWarmUp) probe.Begin();
      // The drain is measured together with the block, since both happen on the audio thread's
      // time.
      TThreadCommunicator::Instance()->ProcessCommands();
      mpEngine->Process({}, {}, {left, 2}, {right, 2}, 256, nullptr);
      if (round >= kWarmUp) probe.End();
      commandCounts.push_back(Lines(0, kFree).AutomationCache().CommandCount());
    }
  });
  EXPECT_EQ(0u, counts.mAllocations);
  // One lock per drain, the receiver's own.
  EXPECT_EQ(uint64_t(kRounds - kWarmUp), counts.mLocks);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(0u, counts.mSystemCalls);
  }
  EXPECT_EQ(2, commandCounts[0]);
  // Rounds 0 to 8 wrote the codes 0 to 8 in the first column and 7 to 15 in the second, which
  // together are 16 different ones. By the last round all 24 have appeared.
  EXPECT_EQ(16, commandCounts[kWarmUp]);
  EXPECT_EQ(24, commandCounts.back());
  const TPatternTrackAutomationCache& cache = Lines(0, kFree).AutomationCache();
  EXPECT_GE(cache.ReservedLines(), 64);
  const TPatternTrackAutomationCache::TEvent late =
      cache.LastCommandAtOrBefore(2, Pair(codes[(kRounds - 1) % codes.size()]), -1);
  EXPECT_EQ(kRounds - 1, late.mLine);
  EXPECT_EQ(0x10, late.mValue);
  Settle();
}

// An alias made in the writing thread builds its cache in the Audio role,
// once its target is there, without allocating.
TEST_F(TrackAutomationEditsTest, AnAliasBuildsItsCacheWithoutAllocating) {
  DocumentLines(0, kFree).SetLine(3, DocumentLineOf({{"ZT", 0x90}}), true);
  DocumentLines(0, kFree).SetLine(40, DocumentLineOf({{"ZL", 8}}), true);
  mpDocument->PatternPool()->SetNumberOfLines(0, 64);
  mpDocument->PatternPool()->SetNumberOfLines(1, 64);
  Settle();
  TPlayerPatternPool* pool = mpEngine->PlayerSong().PatternPool();
  TPtr<TPlayerPatternTrack> alias(
      new TPlayerPatternTrack(&mpEngine->PlayerSong(), pool, nullptr, kFree, 1, 0, 64));
  TPtr<TPlayerPatternTrack> unaliased(
      new TPlayerPatternTrack(&mpEngine->PlayerSong(), pool, nullptr, kFree, 1, 0, 64));
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedThreadRole audio(kThreadRoleAudio);
    // The tracks are constructed before the count begins, so memory reserved in the constructor
    // isn't held against them. Filling the cache from the target, and giving up the alias, must
    // manage with that room.
    probe.Begin();
    alias->BuildAliasCache();
    unaliased->SetAlias(-1);
    probe.End();
  });
  EXPECT_EQ(0u, counts.mAllocations);
  const TPatternTrackAutomationCache& cache = alias->AutomationCache();
  EXPECT_GE(cache.ReservedLines(), 64);
  EXPECT_EQ(2, cache.CommandCount());
  EXPECT_EQ(40, cache.LastCommandAtOrBefore(1, Pair("ZL"), -1).mLine);
  // A track whose alias is taken back before its cache was built must end up with no commands, not
  // with those of the former target.
  EXPECT_EQ(0, unaliased->AutomationCache().CommandCount());
}

// Runs the block test once in each mode and puts the mode's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Modes, TrackAutomationBlocksTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "PluginMode" : "SongMode";
                         });

}  // namespace velmora
