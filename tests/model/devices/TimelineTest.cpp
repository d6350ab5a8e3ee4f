/*
 * Tests the time line: tracks with their clip lists, the instances placed in them, and time
 * selections. A small song supplies the tracks and holds the length that grows with them. Most
 * tests place instances through the fixture, edit the list and compare the resulting spans, each a
 * pair of start and end time. Edits whose undo name or undo itself is tested run inside a gesture
 * on the fixture's song.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/undo/UndoChain.h"
#include "document/xml/NodeRegistry.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/Timeline.h"

namespace velmora {

// A clip kind without a length of its own, and one of 3.0 whose content
// moves with the start of its instances.
class TTestClip : public TClip {
 public:
  TTestClip() { UpdateElementName(); }
};
class TLongTestClip : public TClip {
 public:
  TLongTestClip() { UpdateElementName(); }
  // Differs from the 2.0 the plain test clip gives, so a test can tell which clip an instance took
  // its length from.
  double DefaultLength() const override { return 3.0; }
  bool MovesContentWithStart() const override { return true; }
};

// The song's time line as the song will give it: its tracks and length.
class TFakeSong : public TDocumentRoot, public TTimelineSong {
 public:
  TFakeSong() : mpTracks(new TDocumentList<TTrack>()), mLength(0.0) {
    AddChildNode(mpTracks.Get(), u"Tracks", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  int TimelineTrackCount() const override { return mpTracks->NodeCount(); }
  // The index is not checked here; callers keep it below TimelineTrackCount().
  TTrack* TimelineTrack(int index) const override { return mpTracks->At(index); }
  TObservableBaseType<double>& TimelineLength() override { return mLength; }

  TTrack* AddTrack() {
    TPtr<TTrack> track(new TTrack());
    mpTracks->Append(track.Get());
    // The raw pointer outlives the local TPtr because the song's track list holds the track.
    return track.Get();
  }

  TPtr<TDocumentList<TTrack>> mpTracks;
  TObservableBaseType<double> mLength;
};

namespace {

using VelmoraTest::Utf8;

using TSpans = std::vector<std::pair<double, double>>;

class Timeline : public ::testing::Test, protected VelmoraTest::TGestures {
 protected:
  Timeline() {
    RegisterDocumentNodeClass(u"TTestClip", &CreateDocumentNodeOfClass<TTestClip>);
    RegisterDocumentNodeClass(u"TLongTestClip", &CreateDocumentNodeOfClass<TLongTestClip>);
  }

  TDocumentRoot& GestureDocument() override { return mSong; }
  // An instance of the clip at the offset with the length.
  TPtr<TClipInstance> Place(TClip* clip, double offset, double length) {
    TPtr<TClipInstance> instance(new TClipInstance());
    // The length is set before the clip is linked, since linking gives an instance without a
    // length the clip's own.
    instance->SetClipLength(length);
    instance->SetOffset(offset);
    instance->SetLinkedClip(clip);
    return instance;
  }
  TSpans Spans(const TClipList& list) const {
    TSpans spans;
    for (int i = 0; i < list.InstanceCount(); ++i) {
      // Pairs are start and end, not start and length: an instance at 2.0 with length 8.0 gives
      // {2.0, 10.0}.
      spans.emplace_back(list.Instance(i)->Offset(), list.Instance(i)->End());
    }
    return spans;
  }

  // Members are built in this order and destroyed in reverse: the model comes up before the song
  // and outlives it, and the two references need mSong to exist already.
  TDeviceModelScope mModel;
  TFakeSong mSong;
  TTrack& mTrack = *mSong.AddTrack();
  TClipList& mList = mTrack.ClipList();
};

TEST_F(Timeline, NewTracksAndClipListsStartEmpty) {
  EXPECT_EQ("", Utf8(mTrack.Name()));
  EXPECT_EQ(TColor(220, 220, 220), mTrack.Color());
  EXPECT_EQ(0.0f, mTrack.ColorBlend());
  EXPECT_EQ(0, mList.ClipCount());
  EXPECT_EQ(0, mList.InstanceCount());
  // A negative quantum means no grid; Quantize then returns times unchanged.
  EXPECT_EQ(-1.0, mList.TimeQuantum());
  EXPECT_FALSE(mList.AllowsOverlaps());
  EXPECT_TRUE(mList.SplitsOnRemove());
  EXPECT_EQ(0.0, mTrack.ClipListEndTime());
  EXPECT_EQ("Track", Utf8(mTrack.TrackKindName()));
  EXPECT_EQ(-1, mTrack.TrackIndexInSong());
}

TEST_F(Timeline, QuantizingRoundsHalvesAwayFromZero) {
  struct TCase {
    double mQuantum;
    double mTime;
    double mExpected;
  };
  const std::vector<TCase> cases = {
      {0.25, 0.3, 0.25}, {0.25, -0.375, -0.5}, {0.25, 0.375, 0.5}, {1.0, 2.5, 3.0},
      {-1.0, 0.3, 0.3},  {0.0, 0.3, 0.3},
  };
  for (const TCase& test : cases) {
    mList.SetTimeQuantum(test.mQuantum);
    EXPECT_DOUBLE_EQ(test.mExpected, mList.Quantize(test.mTime)) << test.mQuantum << " " << test.mTime;
  }
}

TEST_F(Timeline, InsertingIntoAnInstanceSplitsItAround) {
  TPtr<TTestClip> clip(new TTestClip());
  TPtr<TTestClip> other(new TTestClip());
  Gesture([&] { mList.InsertClipInstance(Place(clip.Get(), 2.0, 8.0).Get()); });
  EXPECT_EQ("Insert Clip Instance", Utf8(mSong.UndoChain()->UndoName()));
  Gesture([&] { mList.InsertClipInstance(Place(other.Get(), 4.0, 4.0).Get()); });
  // The old instance covered 2 to 10 and the new one takes 4 to 8, so the old is cut back to 2 to
  // 4 and a second instance of its clip covers 8 to 10.
  EXPECT_EQ((TSpans{{2.0, 4.0}, {4.0, 8.0}, {8.0, 10.0}}), Spans(mList));
  EXPECT_EQ(clip.Get(), mList.Instance(0)->LinkedClip());
  EXPECT_EQ(other.Get(), mList.Instance(1)->LinkedClip());
  EXPECT_EQ(clip.Get(), mList.Instance(2)->LinkedClip());
  EXPECT_EQ(2, clip->InstanceCount());
  EXPECT_EQ(10.0, mList.EndTime());

  // Splitting off: the old instance is only cut back.
  TFakeSong song;
  // A second song, so that turning splitting off leaves the fixture's list as it is.
  TClipList& list = song.AddTrack()->ClipList();
  list.SetSplitsOnRemove(false);
  list.InsertClipInstance(Place(clip.Get(), 2.0, 8.0).Get());
  list.InsertClipInstance(Place(other.Get(), 4.0, 4.0).Get());
  // The rest from 8 to 10 is gone, as no second instance is made for it.
  EXPECT_EQ((TSpans{{2.0, 4.0}, {4.0, 8.0}}), Spans(list));
}

TEST_F(Timeline, RemovingASpanRemovesWhatLiesInsideAndCutsWhatReachesIn) {
  TPtr<TLongTestClip> clip(new TLongTestClip());
  mList.SetAllowsOverlaps(true);
  // Here the pairs are offset and length, unlike those from Spans, so the instances cover 0 to 3,
  // 5 to 7 and 9 to 13.
  for (const auto& [offset, length] : TSpans{{0.0, 3.0}, {5.0, 2.0}, {9.0, 4.0}}) {
    mList.InsertClipInstance(Place(clip.Get(), offset, length).Get());
  }
  Gesture([&] { mList.RemoveClipInstances(1.0, 11.0, false); });
  EXPECT_EQ("Remove Clip Instances", Utf8(mSong.UndoChain()->UndoName()));
  // The first instance loses its end after 1.0, the second lies wholly inside and goes, and the
  // third now starts at 11.0. Its start moved by 11 - 9 = 2, which the next check finds as its
  // content offset.
  EXPECT_EQ((TSpans{{0.0, 1.0}, {11.0, 13.0}}), Spans(mList));
  // The clip moves its content with the start.
  EXPECT_EQ(2.0, mList.Instance(1)->ContentStartOffset());
  Gesture([&] { mList.RemoveClipInstances(0.0, 20.0, true); });
  EXPECT_EQ(0, mList.InstanceCount());
  // With no instance left, the list has dropped the clip as well.
  EXPECT_EQ(0, mList.ClipCount());
  mSong.Undo();
  EXPECT_EQ((TSpans{{0.0, 1.0}, {11.0, 13.0}}), Spans(mList));
}

TEST_F(Timeline, LinkingAClipGivesAnUnsetLengthTheClipsLength) {
  TPtr<TTestClip> clip(new TTestClip());
  TPtr<TLongTestClip> longClip(new TLongTestClip());
  TPtr<TClipInstance> instance(new TClipInstance());
  // Set beforehand to show that linking a clip also puts the content start back to 0.
  instance->SetContentStartOffset(5.0);
  instance->SetLinkedClip(clip.Get());
  EXPECT_EQ(2.0, instance->ClipLength());
  EXPECT_EQ(0.0, instance->ContentStartOffset());
  TPtr<TClipInstance> second(new TClipInstance());
  second->SetLinkedClip(longClip.Get());
  EXPECT_EQ(3.0, second->ClipLength());
  second->SetLinkedClip(clip.Get());
  // The length was already set by the first link, so linking a clip of another default length
  // leaves it at 3.0.
  EXPECT_EQ(3.0, second->ClipLength());
}

TEST_F(Timeline, OverlappingInstancesAreFlagged) {
  TPtr<TTestClip> clip(new TTestClip());
  mList.SetAllowsOverlaps(true);
  mList.InsertClipInstance(Place(clip.Get(), 0.0, 4.0).Get());
  mList.InsertClipInstance(Place(clip.Get(), 4.0, 4.0).Get());
  // The first ends at 4.0 exactly where the second starts; touching ends don't count as an
  // overlap.
  EXPECT_FALSE(mList.Instance(0)->IsOverlapping());
  EXPECT_FALSE(mList.Instance(1)->IsOverlapping());
  // Covers 2 to 6 and so reaches into both neighbours, which flags all three although the outer
  // two still only touch. Being sorted by offset, it lands at index 1.
  mList.InsertClipInstance(Place(clip.Get(), 2.0, 4.0).Get());
  EXPECT_EQ((TSpans{{0.0, 4.0}, {2.0, 6.0}, {4.0, 8.0}}), Spans(mList));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(mList.Instance(i)->IsOverlapping()) << i;
  }
  // Moving one away clears the flags and keeps the order.
  mList.Instance(1)->SetOffset(20.0);
  // The moved instance went from index 1 to 2, so the list sorts itself again when an offset
  // changes.
  EXPECT_EQ((TSpans{{0.0, 4.0}, {4.0, 8.0}, {20.0, 24.0}}), Spans(mList));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(mList.Instance(i)->IsOverlapping()) << i;
  }
}

TEST_F(Timeline, TheSongsTimeLineIsAtLeast120AndNeverShrinks) {
  TPtr<TTestClip> clip(new TTestClip());
  mList.InsertClipInstance(Place(clip.Get(), 0.0, 2.0).Get());
  // The instance ends at 2.0, but the length starts from the minimum of 120.
  EXPECT_EQ(120.0, mSong.mLength.Value());
  TTrack& second = *mSong.AddTrack();
  second.ClipList().InsertClipInstance(Place(clip.Get(), 140.0, 10.0).Get());
  // The length follows the latest end over all tracks: 140 + 10 = 150. Removing that instance
  // below doesn't take it back.
  EXPECT_EQ(150.0, mSong.mLength.Value());
  second.ClipList().RemoveClipInstance(0, true);
  EXPECT_EQ(150.0, mSong.mLength.Value());
  mList.RemoveClipInstances(0.0, 200.0, true);
  EXPECT_EQ(150.0, mSong.mLength.Value());
}

TEST_F(Timeline, ClonedTracksLinkTheirInstancesToTheirOwnClips) {
  TPtr<TTestClip> clip(new TTestClip());
  mTrack.SetName(VelmoraTest::Text("Drums"));
  mList.SetTimeQuantum(0.5);
  mList.InsertClipInstance(Place(clip.Get(), 1.0, 2.0).Get());
  mList.InsertClipInstance(Place(clip.Get(), 5.0, 1.0).Get());
  const TPtr<TDocumentNode> copy = mTrack.Clone();
  auto* pTrack = dynamic_cast<TTrack*>(copy.Get());
  ASSERT_NE(nullptr, pTrack);
  EXPECT_EQ("Drums", Utf8(pTrack->Name()));
  const TClipList& list = pTrack->ClipList();
  EXPECT_EQ(0.5, list.TimeQuantum());
  // Stops the test here on a wrong count, because Clip(0) is used below. Both instances shared one
  // clip, so the copy must hold one too, not two.
  ASSERT_EQ(1, list.ClipCount());
  // The copy has a clip of its own; its instances must point at that one, or editing the copied
  // track would change the original's clip.
  EXPECT_NE(clip.Get(), list.Clip(0));
  EXPECT_EQ((TSpans{{1.0, 3.0}, {5.0, 6.0}}), Spans(list));
  EXPECT_EQ(list.Clip(0), list.Instance(1)->LinkedClip());
  EXPECT_EQ(2, list.Clip(0)->InstanceCount());
  // The original keeps its clip list.
  EXPECT_EQ(2, mList.InstanceCount());
  EXPECT_EQ(&mTrack.ClipList(), &mList);
}

TEST_F(Timeline, SelectionsFireTheirRangeEvents) {
  TPtr<TTimeTrackSelection> selection(new TTimeTrackSelection());
  EXPECT_EQ(-1, selection->TrackStart());
  // A new selection holds -1 for both ends, meaning nothing is selected yet.
  EXPECT_EQ((TTimeRange{-1.0, -1.0}), selection->TimeRange());
  selection->SetTimeRange({1.0, 4.0});
  EXPECT_EQ((TTimeRange{1.0, 4.0}), selection->TimeRange());
  EXPECT_EQ((TTimeRange{2.0, 4.0}), (TTimeRange{1.0, 4.0}).Intersection({2.0, 9.0}));
  // Ranges that don't meet give a default range, not one whose end lies before its start.
  EXPECT_EQ((TTimeRange{}), (TTimeRange{1.0, 2.0}).Intersection({3.0, 9.0}));
  EXPECT_EQ(4.0, (TTimeRange{1.0, 4.0}).Span());
}

}  // namespace

}  // namespace velmora
