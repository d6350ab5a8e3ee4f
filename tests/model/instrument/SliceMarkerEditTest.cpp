/*
 * Checks that edits to a sliced sample's marker list carry through to what depends on it: the
 * slice samples, their keys, the notes and slice effects in phrases and pattern tracks, and the
 * undo chain. The fixture owns a small song, so that instrument and pattern edits can be undone
 * together. Tests change the markers of sample 0, partly inside SongGesture, and then read back
 * positions, samples or lines. Slice n starts at marker n - 1 and sits at sample index n, which
 * ties the expected numbers together.
 */
#include <string>
#include <vector>

#include "document/undo/UndoChain.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/song/Pattern.h"
#include "model/song/PatternPool.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Utf8;

// The slice marker list's edits: where markers land, what happens to the
// slice samples and keyzones, and how phrases and patterns keep playing
// the same slices.
class SliceMarkerEditTest : public SongInstrumentModelTest {
 protected:
  SliceMarkerEditTest() : mpVelmoraSong(new TVelmoraSong()) {
    mpVelmoraSong->SetNumberOfInstruments(1);
    mpVelmoraSong->SetNumberOfTracks(1, 0);
    mpVelmoraSong->PatternPool()->SetNumberOfPatterns(1);
  }

  TVelmoraInstrument& SongInstrument() {
    return static_cast<TVelmoraInstrument&>(*mpVelmoraSong->Instrument(0));
  }
  TInstrumentSampleGenerator& Samples() { return SongInstrument().SampleGenerator(); }
  // Looks up sample 0 on each call. The first test slices a sample at another index, so it has to
  // begin with that sample's own list.
  TSampleSliceMarkerList& Markers() { return Samples().Sample(0)->SliceMarkers(); }
  // Appends a sample of the frames (rate 1000) to the song's instrument.
  TSample& AddSongSample(int frames) {
    TSample* pSample = Samples().InsertSample(Samples().SampleCount(), false, false, 0);
    FillSample(*pSample, frames, 1, {0.25f, 0.5f}, 1000);
    return *pSample;
  }
  std::vector<unsigned> Positions() {
    std::vector<unsigned> positions;
    for (int i = 0; i < Markers().MarkerCount(); ++i)
      positions.push_back(Markers().Marker(i)->Position());
    return positions;
  }
  template <typename TFunction>
  void SongGesture(TFunction function) {
    // Bundles what the function changes into one undo step, complete when the scope ends.
    TUndoManeuverScope scope(mpVelmoraSong.Get());
    function();
  }
  std::string LastSongStep() {
    return mpVelmoraSong->CanUndo() ? Utf8(mpVelmoraSong->UndoChain()->UndoName()) : std::string();
  }
  static TPatternLineNoteColumn Note(int note, int instrument = 255) {
    TPatternLineNoteColumn column;
    column.mNote = TPatternLineNote(uint8_t(note));
    column.mInstrument = TPatternLineInstr(uint8_t(instrument));
    return column;
  }
  // Notes in lines 0 and 1, and a line that plays the sliced sample's key
  // with "0S" and the slice.
  static void Fill(TPatternLineContainer& lines, int instrument, int slice) {
    for (int l = 0; l < 2; ++l) {
      TPatternLine line;
      line.SetNoteColumn(0, Note(l == 0 ? 38 : 40, instrument));
      lines.SetLine(l, line, true);
    }
    TPatternLine line;
    line.SetNoteColumn(0, Note(36, instrument));
    TPatternLineEffectColumn effect;
    effect.mNumber = TPatternLineEffectNumber(MakeCharPair('0', 'S'));
    effect.mValue = TPatternLineEffectValue(uint8_t(slice));
    line.SetEffectColumn(0, effect);
    lines.SetLine(2, line, true);
  }
  // Note of line 0, note of line 1 and the slice of line 2.
  static std::vector<int> Read(const TPatternLineContainer& lines) {
    return {lines.Line(0).NoteColumn(0).mNote.mValue, lines.Line(1).NoteColumn(0).mNote.mValue,
            lines.Line(2).EffectColumn(0).mValue.mValue};
  }

  TPtr<TVelmoraSong> mpVelmoraSong;
};

TEST_F(SliceMarkerEditTest, MarkersLandAtTheirSortedPlaceWithTheirSlices) {
  AddSongSample(4000);
  AddSongSample(100);
  TSample& sliced = AddSongSample(4000);
  sliced.Name() = TString(u"Loop");
  SongGesture([&] { sliced.SliceMarkers().AddMarker(new TSampleSliceMarker(1000), true); });
  EXPECT_EQ(LastSongStep(), "Add Marker");
  // The sliced sample is the only one besides its slice.
  ASSERT_EQ(Samples().SampleCount(), 2);
  EXPECT_EQ(Samples().Sample(0), &sliced);
  EXPECT_TRUE(sliced.IsSliced());
  EXPECT_TRUE(Samples().Sample(1)->IsAlias());
  EXPECT_EQ(Samples().Sample(1)->FrameCount(), 3000);

  Markers().AddMarker(new TSampleSliceMarker(3000), true);
  auto* pEqual = new TSampleSliceMarker(1000);
  Markers().AddMarker(pEqual, true);
  EXPECT_EQ(Markers().Marker(1), pEqual);  // after the one at the same place
  EXPECT_EQ(Positions(), (std::vector<unsigned>{1000, 1000, 3000}));
  ASSERT_EQ(Samples().SampleCount(), 4);
  EXPECT_EQ(Samples().Sample(2)->FrameCount(), 2000);
  EXPECT_EQ(Utf8(Samples().Sample(3)->Name()), "Loop (S#03)");

  // Deleting from the back keeps the index valid as the list shrinks. It is one gesture, so the
  // single Undo at the end restores three markers and their slices.
  SongGesture([&] {
    while (Markers().MarkerCount() > 0) Markers().DeleteMarker(Markers().MarkerCount() - 1, true);
  });
  EXPECT_EQ(Samples().SampleCount(), 1);
  EXPECT_FALSE(sliced.IsSliced());
  EXPECT_EQ(sliced.Mapping().NoteRange(), (TRange<int>{0, 119}));
  EXPECT_EQ(sliced.Mapping().BaseNote().Value(), 48);
  // Indices outside the list change nothing.
  Markers().DeleteMarker(0, true);
  Markers().MoveMarker(0, 3);
  EXPECT_EQ(Samples().SampleCount(), 1);

  // The calls with indices outside the list left no undo step, or this Undo would take back one of
  // those instead.
  mpVelmoraSong->Undo();
  EXPECT_EQ(Samples().SampleCount(), 4);
  EXPECT_EQ(Positions(), (std::vector<unsigned>{1000, 1000, 3000}));
}

TEST_F(SliceMarkerEditTest, SampleEditsMoveAndDropMarkers) {
  AddSongSample(4000);
  // The cut removes 50 frames: the marker at 200, the end of the range, is dropped and 300 becomes
  // 250. Moving the edit point from 150 to 170 adds 20 to the markers behind it. Scaling cuts 301
  // * 0.5 = 150.5 down to 150.
  const struct {
    const char* mWhat;
    std::vector<unsigned> mBefore;
    void (*mEdit)(TSampleSliceMarkerList& markers);
    std::vector<unsigned> mAfter;
  } kCases[] = {
      {"cut",
       {100, 200, 300},
       [](TSampleSliceMarkerList& m) {
         m.DeleteMarkersInRange({150, 200});
       },
       {100, 250}},
      {"insert",
       {100, 200, 300},
       [](TSampleSliceMarkerList& m) { m.AdjustMarkersForEdit(150, 170); },
       {100, 220, 320}},
      {"scale", {301}, [](TSampleSliceMarkerList& m) { m.ScaleMarkerPositions(0.5); }, {150}},
  };
  for (const auto& c : kCases) {
    TList<unsigned int> positions;
    for (unsigned position : c.mBefore) positions.Append(position);
    Markers().SetMarkers(positions);
    c.mEdit(Markers());
    EXPECT_EQ(Positions(), c.mAfter) << c.mWhat;
    EXPECT_EQ(Samples().SampleCount(), int(c.mAfter.size()) + 1) << c.mWhat;
  }
}

TEST_F(SliceMarkerEditTest, PhrasesAndPatternsKeepPlayingTheSameSlices) {
  AddSongSample(4000);
  TList<unsigned int> positions;
  for (unsigned position : {0u, 1000u, 2000u, 3000u}) positions.Append(position);
  Markers().SetMarkers(positions);  // keys 36 (sample), 37 .. 40 (slices 1 .. 4)
  // Both references are read again after each edit and after the undos, so these have to change
  // the lines of the same phrase and track.
  TInstrumentPhrase& phrase = *SongInstrument().PhraseGenerator().InsertPhrase(0);
  TPatternTrack& track = *mpVelmoraSong->PatternPool()->Pattern(0)->Track(0);
  Fill(phrase, 255, 3);
  Fill(track, 0, 3);

  // A new slice 3 (at 1500): slices 3 and 4 become 4 and 5, one key up.
  SongGesture([&] { Markers().AddMarker(new TSampleSliceMarker(1500), true); });
  EXPECT_EQ(Read(phrase), (std::vector<int>{38, 41, 4}));
  EXPECT_EQ(Read(track), (std::vector<int>{38, 41, 4}));

  // Slice 2 goes: its notes empty, later slices move one key down.
  SongGesture([&] { Markers().DeleteMarker(1, true); });
  // 121 is how an emptied note reads. Key 41 drops to 40 and the effect's slice 4 to 3.
  EXPECT_EQ(Read(phrase), (std::vector<int>{121, 40, 3}));
  EXPECT_EQ(Read(track), (std::vector<int>{121, 40, 3}));
  EXPECT_TRUE(phrase.Line(0).NoteColumn(0).IsEmpty());

  // Slice 3 (at 2000) moves behind slice 4: they swap numbers and keys.
  SongGesture([&] {
    // Writing a position doesn't sort the list, so MoveMarker has to follow. Key 40 played slice 4
    // at 3000, which is now slice 3 on key 39; the effect's slice 3 is now slice 4, at 3500.
    Markers().Marker(2)->SamplePosition() = 3500u;
    Markers().MoveMarker(2, 3);
  });
  EXPECT_EQ(Positions(), (std::vector<unsigned>{0, 1500, 3000, 3500}));
  EXPECT_EQ(Read(phrase), (std::vector<int>{121, 39, 4}));
  EXPECT_EQ(Read(track), (std::vector<int>{121, 39, 4}));

  // Undo brings every line back in one step each.
  mpVelmoraSong->Undo();
  mpVelmoraSong->Undo();
  EXPECT_EQ(Read(phrase), (std::vector<int>{38, 41, 4}));
  EXPECT_EQ(Read(track), (std::vector<int>{38, 41, 4}));
}

TEST_F(SliceMarkerEditTest, SlicesRenderIntoAPhraseAtTheirLines) {
  AddSongSample(2000);  // two seconds: 4 beats, 16 lines at 4 lines per beat
  TPtr<TInstrumentPhrase> pPhrase(new TInstrumentPhrase());
  const auto render = [&](std::vector<unsigned> positions, bool instrumentColumn, int quantum) {
    TList<unsigned int> list;
    for (unsigned position : positions) list.Append(position);
    Markers().SetMarkers(list);
    Markers().CreatePhraseFromSlices(*pPhrase, instrumentColumn, 4, quantum);
  };
  render({0, 500, 1000, 1500}, false, 1);
  EXPECT_EQ(pPhrase->NumberOfLines(), 16);
  EXPECT_TRUE(pPhrase->DelayColumnIsVisible());
  EXPECT_EQ(pPhrase->NumberOfVisibleNoteColumns(), 1);
  for (int slice = 0; slice < 4; ++slice) {
    const TPatternLineNoteColumn& column = pPhrase->Line(slice * 4).NoteColumn(0);
    EXPECT_EQ(column.mNote.mValue, 37 + slice) << slice;  // the slice's key
    EXPECT_EQ(column.mDelay.mValue, 0) << slice;
    EXPECT_TRUE(column.mInstrument.IsEmpty());
  }
  // Only lines with content are counted here: 4 of the phrase's 16.
  EXPECT_EQ(pPhrase->Lines().Count(), 4);

  // Two slices start within line 0.
  render({0, 50}, true, 1);
  EXPECT_EQ(pPhrase->NumberOfVisibleNoteColumns(), 2);
  EXPECT_TRUE(pPhrase->InstrumentColumnIsVisible());
  // In this mode the instrument column carries the slice number and the note is 48 instead of the
  // slice's own key. 50 frames are 0.4 of a line, and 0.4 * 256 = 102.4 gives the delay 102.
  EXPECT_EQ(pPhrase->Line(0).NoteColumn(0).mInstrument.mValue, 1);
  EXPECT_EQ(pPhrase->Line(0).NoteColumn(1).mInstrument.mValue, 2);
  EXPECT_EQ(pPhrase->Line(0).NoteColumn(1).mNote.mValue, 48);
  EXPECT_EQ(pPhrase->Line(0).NoteColumn(1).mDelay.mValue, 102);

  // 0.976 lines into line 3: the delay 249 rounds to 256 and carries.
  render({0, 497}, true, 16);
  EXPECT_TRUE(pPhrase->LineIsEmpty(3));
  EXPECT_EQ(pPhrase->Line(4).NoteColumn(0).mInstrument.mValue, 2);
  EXPECT_EQ(pPhrase->Line(4).NoteColumn(0).mDelay.mValue, 0);
}

}  // namespace velmora
