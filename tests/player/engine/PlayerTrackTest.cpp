#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SongTestSupport.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/DocumentEngineFixture.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSongTestSupport.h"

namespace velmora {

using PlayerSongTest::MakeRecordingTrack;
using PlayerSongTest::TCallLog;

namespace {

// The song of the routing table, as the song model orders it: two tracks
// in an inner group, the inner group and a track in an outer group, the
// outer group, a free track, the master and two send tracks.
enum : int32_t { kA, kB, kInner, kC, kOuter, kD, kMasterTrack, kSend1, kSend2, kTrackCount };

constexpr int32_t kKinds[kTrackCount] = {
    TSequencerTrack::kSequencer, TSequencerTrack::kSequencer, TSequencerTrack::kGroup,
    TSequencerTrack::kSequencer, TSequencerTrack::kGroup,     TSequencerTrack::kSequencer,
    TSequencerTrack::kMaster,    TSequencerTrack::kSend,      TSequencerTrack::kSend};
constexpr int32_t kLevels[kTrackCount] = {2, 2, 1, 1, 0, 0, 0, 0, 0};

class PlayerTrackRoutingTest : public EngineTest::TEngineFixture {
 protected:
  void SetUp() override {
    TEngineFixture::SetUp();
    TPlayerSong& song = mpEngine->PlayerSong();
    for (int32_t i = 0; i < kTrackCount; ++i) {
      song.InsertTrack(MakeRecordingTrack(song, mCalls, i, kKinds[i]).Get(), i);
      song.Track(i)->mGroupNestingLevel.mValue = kLevels[i];
    }
  }

  TPlayerTrack* Track(int32_t index) { return mpEngine->PlayerSong().Track(index); }

  TCallLog mCalls;
};

}  // namespace

TEST_F(PlayerTrackRoutingTest, RoutingQueriesFollowTheNestingAndTheStoredRouting) {
  constexpr int32_t kNone = -1;
  const struct {
    int32_t mTrack;
    int32_t mRouting;
    int32_t mKind;
    int32_t mTarget;
    int32_t mPair;
  } cases[] = {
      {kA, -1, TPlayerTrack::kRoutesToGroup, kInner, -1},
      {kA, -2, TPlayerTrack::kRoutesToGroup, kOuter, -1},
      // More levels than enclose the track: the outermost group.
      {kA, -7, TPlayerTrack::kRoutesToGroup, kOuter, -1},
      {kA, 0, TPlayerTrack::kRoutesToMaster, kMasterTrack, -1},
      {kA, 3, TPlayerTrack::kRoutesToPair, kNone, 2},
      {kC, -1, TPlayerTrack::kRoutesToGroup, kOuter, -1},
      {kInner, -1, TPlayerTrack::kRoutesToGroup, kOuter, -1},
      // No group encloses it: the master takes it.
      {kOuter, -1, TPlayerTrack::kRoutesToGroup, kMasterTrack, -1},
      {kD, -2, TPlayerTrack::kRoutesToGroup, kMasterTrack, -1},
      {kD, 1, TPlayerTrack::kRoutesToPair, kNone, 0},
      {kSend1, 0, TPlayerTrack::kRoutesToMaster, kMasterTrack, -1},
      {kSend2, 2, TPlayerTrack::kRoutesToPair, kNone, 1},
      // The master's routing is a pair counted from 0.
      {kMasterTrack, 0, TPlayerTrack::kRoutesToPair, kNone, 0},
      {kMasterTrack, 5, TPlayerTrack::kRoutesToPair, kNone, 5},
  };
  for (const auto& c : cases) {
    TPlayerTrack& track = *Track(c.mTrack);
    track.mTrackRouting.mValue = c.mRouting;
    const std::string where =
        "track " + std::to_string(c.mTrack) + " routing " + std::to_string(c.mRouting);
    EXPECT_EQ(c.mKind, track.OutputRoutingKind()) << where;
    EXPECT_EQ(c.mTarget == kNone ? nullptr : Track(c.mTarget), track.OutputTargetTrack()) << where;
    EXPECT_EQ(c.mPair, track.OutputPairIndex()) << where;
    track.mTrackRouting.mValue = 0;
  }
}

TEST_F(PlayerTrackRoutingTest, ParentsMembersAndInsideFollowTheTrackOrder) {
  const int32_t parents[kTrackCount] = {kInner, kInner, kOuter, kOuter, -1, -1, -1, -1, -1};
  for (int32_t i = 0; i < kTrackCount; ++i) {
    EXPECT_EQ(parents[i] < 0 ? nullptr : Track(parents[i]), Track(i)->ParentGroup()) << i;
  }

  const struct {
    int32_t mTrack;
    std::vector<int32_t> mMembers;
  } groups[] = {{kInner, {kB, kA}}, {kOuter, {kC, kInner, kB, kA}}, {kD, {}}, {kA, {}}};
  for (const auto& group : groups) {
    TList<int32_t> members;
    Track(group.mTrack)->CollectGroupMembers(members);
    EXPECT_EQ(group.mMembers, std::vector<int32_t>(members.begin(), members.end())) << group.mTrack;
  }

  // Inside follows the routing through groups, not the nesting.
  for (int32_t i : {kA, kB, kInner, kC}) {
    Track(i)->mTrackRouting.mValue = -1;
  }
  EXPECT_TRUE(Track(kA)->IsInside(Track(kInner)));
  EXPECT_TRUE(Track(kA)->IsInside(Track(kOuter)));
  EXPECT_FALSE(Track(kA)->IsInside(Track(kMasterTrack)));
  EXPECT_FALSE(Track(kA)->IsInside(nullptr));
  Track(kInner)->mTrackRouting.mValue = 0;
  EXPECT_TRUE(Track(kA)->IsInside(Track(kInner)));
  EXPECT_FALSE(Track(kA)->IsInside(Track(kOuter)));
  Track(kA)->mTrackRouting.mValue = 2;
  EXPECT_FALSE(Track(kA)->IsInside(Track(kInner)));
  Track(kB)->mTrackRouting.mValue = -2;
  EXPECT_TRUE(Track(kB)->IsInside(Track(kOuter)));
  EXPECT_FALSE(Track(kB)->IsInside(Track(kInner)));
}

TEST_F(PlayerTrackRoutingTest, OutputPairsInUseComeFromTracksRoutedToPairs) {
  mpEngine->SetNumOutputs(3);
  Track(kMasterTrack)->mTrackRouting.mValue = 0;
  Track(kD)->mTrackRouting.mValue = 2;
  // Past the pairs: it plays on the last one.
  Track(kSend1)->mTrackRouting.mValue = 9;
  mpEngine->UpdateOutputPairUsage();
  EXPECT_TRUE(mpEngine->IsOutputPairUsed(0));
  EXPECT_TRUE(mpEngine->IsOutputPairUsed(1));
  EXPECT_TRUE(mpEngine->IsOutputPairUsed(2));
  Track(kSend1)->mTrackRouting.mValue = 0;
  mpEngine->UpdateOutputPairUsage();
  EXPECT_FALSE(mpEngine->IsOutputPairUsed(2));
}

// ---- the mirrors of a song document

namespace {

// Counts the stops a column player is given.
class TStopCountingColumnPlayer : public TPlayerTrackColumnPlayer {
 public:
  using TPlayerTrackColumnPlayer::TPlayerTrackColumnPlayer;
  void DirectStop(int32_t delay, int32_t flag) override { ++mStops; }
  void StopDirectVoicesNow() override { ++mStops; }
  int32_t mStops = 0;
};

// Binds and unbinds phrase sub-columns on demand; counts its phrase frames.
class TPhraseBindingColumnPlayer : public TPlayerTrackColumnPlayer {
 public:
  using TPlayerTrackColumnPlayer::TPlayerTrackColumnPlayer;
  void Bind(bool bound) { SetHasPhraseSubColumns(bound); }
  void AdvancePhrase(int32_t frames) override { mFrames += frames; }
  int32_t mFrames = 0;
};

}  // namespace

// The player tracks of the document's tracks.
class PlayerTrackMirrorTest : public TDocumentEngineFixture {
 protected:
  TSequencerTrack& Document(int32_t track) {
    return *static_cast<TSequencerTrack*>(mpDocument->Track(track));
  }
  TPlayerTrack& Track(int32_t track) { return *mpEngine->PlayerSong().Track(track); }
};

TEST_F(PlayerTrackMirrorTest, MirrorsStartWithTheDocumentsValues) {
  Document(1).SetName(TString(u"Bass"));
  Document(1).SetTrackRouting(2);
  Document(1).NoteColumnState(3).SetEnumValue(TSequencerTrackTypes::kMute);
  TPtr<TPlayerTrack> pTrack(new TPlayerTrack(&mpEngine->PlayerSong(), &Document(1), 1));
  EXPECT_EQ(TString(u"Bass"), pTrack->Name());
  EXPECT_EQ(2, pTrack->mTrackRouting.Value());
  EXPECT_TRUE(pTrack->IsNoteColumnMuted(3));
  EXPECT_FALSE(pTrack->IsNoteColumnMuted(2));
  EXPECT_FALSE(pTrack->IsNoteColumnMuted(12));
}

TEST_F(PlayerTrackMirrorTest, DocumentChangesReachTheMirrorsInTheAudioRoleAndTellTheEngine) {
  TPlayerTrack& track = Track(0);
  auto* pColumn = new TStopCountingColumnPlayer(2);
  track.SetNoteColumnPlayer(2, pColumn);

  Document(0).SetName(TString(u"Lead"));
  Document(0).SetTrackRouting(2);
  Document(0).TrackDelayObservable() = -12.5f;
  Document(0).NoteColumnState(2).SetEnumValue(TSequencerTrackTypes::kMute);
  // Nothing before the Audio role runs.
  EXPECT_EQ(0, track.mTrackRouting.Value());
  EXPECT_FALSE(mpEngine->IsOutputPairUsed(1));
  DrainAudioRole();
  EXPECT_EQ(TString(u"Lead"), track.Name());
  EXPECT_EQ(2, track.mTrackRouting.Value());
  EXPECT_EQ(TPlayerTrack::kRoutesToPair, track.OutputRoutingKind());
  // The engine's pair use follows the routing.
  EXPECT_TRUE(mpEngine->IsOutputPairUsed(1));
  EXPECT_TRUE(mpEngine->Mixer().IsReplanRequested());
  EXPECT_FLOAT_EQ(-12.5f, track.mTrackDelay.Value());
  EXPECT_TRUE(track.IsNoteColumnMuted(2));
  // The muted column's note stops; unmuting stops nothing.
  EXPECT_EQ(1, pColumn->mStops);
  Document(0).NoteColumnState(2).SetEnumValue(TSequencerTrackTypes::kActive);
  DrainAudioRole();
  EXPECT_FALSE(track.IsNoteColumnMuted(2));
  EXPECT_EQ(1, pColumn->mStops);

  // A track that becomes muted or off has its notes stopped.
  Document(0).SetState(TSequencerTrackTypes::kMute);
  DrainAudioRole();
  EXPECT_TRUE(track.IsMuted());
  EXPECT_EQ(2, pColumn->mStops);
  Document(0).SetState(TSequencerTrackTypes::kActive);
  DrainAudioRole();
  EXPECT_FALSE(track.IsMuted());
  EXPECT_EQ(2, pColumn->mStops);
  Document(0).SetState(TSequencerTrackTypes::kOff);
  DrainAudioRole();
  EXPECT_TRUE(track.IsOff());
  EXPECT_EQ(3, pColumn->mStops);

  Document(0).SetTrackRouting(0);
  DrainAudioRole();
  EXPECT_FALSE(mpEngine->IsOutputPairUsed(1));
}

// A track advances exactly the players it holds that hold phrase
// sub-columns, whether they were bound before or after it took them, and
// forgets the players it gave away or outlived.
TEST_F(PlayerTrackMirrorTest, PhrasesAdvanceOnExactlyThePlayersHoldingThem) {
  TPtr<TPlayerTrack> pTrack(new TPlayerTrack(&mpEngine->PlayerSong(), &Document(1), 1));
  TPtr<TPhraseBindingColumnPlayer> pA(new TPhraseBindingColumnPlayer(3));
  TPtr<TPhraseBindingColumnPlayer> pB(new TPhraseBindingColumnPlayer(5));
  pB->Bind(true);
  struct TStep {
    const char* mName;
    std::function<void()> mChange;
    int32_t mFramesA;
    int32_t mFramesB;
  };
  const TStep steps[] = {
      {"A taken unbound", [&] { pTrack->SetNoteColumnPlayer(3, pA.Get()); }, 0, 0},
      {"A binds", [&] { pA->Bind(true); }, 64, 0},
      {"B taken bound", [&] { pTrack->SetNoteColumnPlayer(5, pB.Get()); }, 128, 64},
      {"A binds again", [&] { pA->Bind(true); }, 192, 128},
      {"A given away bound", [&] { pTrack->SetNoteColumnPlayer(3, nullptr); }, 192, 192},
      {"A unbinds elsewhere", [&] { pA->Bind(false); }, 192, 256},
      {"B unbinds", [&] { pB->Bind(false); }, 192, 256},
      {"B binds", [&] { pB->Bind(true); }, 192, 320},
      {"A taken over B", [&] { pTrack->SetNoteColumnPlayer(5, pA.Get()); }, 192, 320},
      {"A binds in B's slot", [&] { pA->Bind(true); }, 256, 320},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.mName);
    step.mChange();
    pTrack->AdvancePhrases(64);
    EXPECT_EQ(pA->mFrames, step.mFramesA);
    EXPECT_EQ(pB->mFrames, step.mFramesB);
  }
  // A player that outlives its track no longer reaches it.
  pTrack = nullptr;
  pA->Bind(false);
  pA->Bind(true);
}

}  // namespace velmora
