#include "editors/small_views/IdenticonView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/Pattern.h"
#include "model/song/SongModelClasses.h"
#include "model/song/SongTestSupport.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;

const TColor kBase(100, 150, 200);

class IdenticonViewTest : public ControlsFixture {
 protected:
  IdenticonViewTest() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{400, 100});
    mpFrame->SetSize(400, 100);
  }
  ~IdenticonViewTest() override {
    for (const TPtr<TTrackIdenticonView>& view : mViews) mpFrame->RemoveChild(view.Get());
  }

  static TPtr<TInstrumentPhrase> Phrase(int32_t lines, int32_t columns = 1) {
    TPtr<TInstrumentPhrase> phrase(new TInstrumentPhrase());
    phrase->SetNumberOfLines(lines);
    phrase->SetNumberOfVisibleNoteColumns(columns);
    return phrase;
  }
  // A value of 120 is a note-off, 121 leaves the note empty but stores a
  // volume so that the line is not empty.
  static void Put(TInstrumentPhrase& phrase, int32_t line, int32_t column, int32_t note = 48) {
    TPatternLine stored(phrase.Line(line));
    stored.SetNote(column, TPatternLineNote(uint8_t(note)));
    if (note == kPatternLineNoteEmpty)
      stored.SetVolume(column, TPatternLineVolPan(MakeCharPair('4', '0')));
    phrase.SetLine(line, stored, true);
  }
  TTrackIdenticonView& View(TPatternLineContainer* container, const TRect& rect) {
    TPtr<TTrackIdenticonView> view(new TTrackIdenticonView(container));
    view->SetColor(kBase);
    mViews.push_back(Place(view, rect));
    return *view;
  }
  // Two coloured tracks in two patterns; the first pattern's first track
  // has a note on line 3 and the second pattern's aliases it.
  static TSequencerTrack& AliasedSong(TFakeSong& song, const TColor& first, const TColor& second) {
    TSequencerTrack* track = song.AddTrack<TSequencerTrack>(u"Track 01");
    song.AddTrack<TSequencerTrack>(u"Track 02")->SetColor(second);
    song.AddPatterns(2);
    track->SetColor(first);
    TPatternLine line;
    line.SetNote(0, TPatternLineNote(uint8_t(60)));
    song.Lines(0, 0).SetLine(3, line, true);
    song.MakeAlias(1, 0, 0);
    return *track;
  }
  TMemorySurface* Draw() { return mRig.Draw(mpWindow.Get()); }
  static TColor Dark() { return DivideColor(kBase, 1.75f); }
  static TColor Bright() { return ScaleColor(kBase, 1.35f); }
  // The colours down the first column of pixels of a view.
  std::vector<TColor> Column(const TTrackIdenticonView& view, int32_t x = 0) {
    TMemorySurface* surface = Draw();
    std::vector<TColor> colors;
    const TPoint origin = view.AbsoluteOrigin();
    for (int32_t y = 0; y < view.Height(); ++y) {
      colors.push_back(surface->Pixel(TPoint{origin.mX + x, origin.mY + y}));
    }
    return colors;
  }

  std::vector<TPtr<TTrackIdenticonView>> mViews;
};

TEST_F(IdenticonViewTest, LinesPerPixelTakeTheCoarsestStepThatLeavesAtMostTwoLines) {
  struct TCase {
    int32_t mLines, mHeight;
    float mLinesPerPixel;
    int32_t mCounted;
  };
  for (const TCase& c :
       {TCase{64, 32, 2.0f, 64}, TCase{100, 32, 3.125f, 100}, TCase{256, 68, 3.75f, 255},
        TCase{10, 32, 0.25f, 8}, TCase{16, 68, 16.0f / 68.0f, 16}, TCase{1, 32, 0.0001f, 1}}) {
    SCOPED_TRACE(std::to_string(c.mLines) + " in " + std::to_string(c.mHeight));
    const TPtr<TInstrumentPhrase> phrase = Phrase(c.mLines);
    for (int32_t line = 0; line < c.mLines; ++line) Put(*phrase, line, 0);
    const TTrackIdenticonView& view = View(phrase.Get(), TRect{0, 0, 20, c.mHeight});
    EXPECT_FLOAT_EQ(view.LinesPerPixel(), c.mLinesPerPixel);
    ASSERT_EQ(view.DensityMap().size(), 1u);
    ASSERT_EQ(view.DensityMap()[0].size(), size_t(c.mHeight));
    int32_t counted = 0;
    for (const int32_t count : view.DensityMap()[0]) counted += count;
    // Lines past the view's end are dropped.
    EXPECT_EQ(counted, c.mCounted);
  }
}

TEST_F(IdenticonViewTest, OnlyNotesCountNotNoteOffsEmptyNotesOrUnstoredColumns) {
  const TPtr<TInstrumentPhrase> phrase = Phrase(32, 4);
  Put(*phrase, 0, 0, kPatternLineNoteOff);
  Put(*phrase, 0, 1);
  Put(*phrase, 1, 0, kPatternLineNoteEmpty);
  Put(*phrase, 2, 2, 0);
  const TTrackIdenticonView& view = View(phrase.Get(), TRect{0, 0, 40, 32});
  ASSERT_EQ(view.DensityMap().size(), 4u);
  const auto counts = [&](int32_t column) {
    return std::vector<int32_t>(view.DensityMap()[size_t(column)].begin(),
                                view.DensityMap()[size_t(column)].begin() + 3);
  };
  EXPECT_EQ(counts(0), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(counts(1), (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(counts(2), (std::vector<int32_t>{0, 0, 1}));
  // Line 0 stores only three columns: the fourth counts as empty.
  EXPECT_EQ(counts(3), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_TRUE(view.HasContent());
}

TEST_F(IdenticonViewTest, ABucketWithOneNoteIsHalfwayAndTwoAreBright) {
  // 128 lines in 32 pixels: four lines a pixel.
  const TPtr<TInstrumentPhrase> phrase = Phrase(128);
  Put(*phrase, 0, 0);
  Put(*phrase, 8, 0);
  Put(*phrase, 9, 0);
  Put(*phrase, 40, 0);
  Put(*phrase, 41, 0);
  Put(*phrase, 42, 0);
  const TTrackIdenticonView& view = View(phrase.Get(), TRect{0, 0, 10, 32});
  EXPECT_FLOAT_EQ(view.LinesPerPixel(), 4.0f);
  const TColor half((Dark().mRed * 128 + Bright().mRed * 128) / 256,
                    (Dark().mGreen * 128 + Bright().mGreen * 128) / 256,
                    (Dark().mBlue * 128 + Bright().mBlue * 128) / 256);
  EXPECT_EQ(view.PixelColor(1), half);
  EXPECT_EQ(view.PixelColor(2), Bright());
  EXPECT_EQ(view.PixelColor(3), Bright());
  const std::vector<TColor> column = Column(view);
  // Pixels 0, 2 and 10 hold notes; the pixel after a run is drawn in its
  // colour unless the next run starts there, the rest is the background.
  EXPECT_EQ(column[0], half);
  EXPECT_EQ(column[1], Dark());
  EXPECT_EQ(column[2], Bright());
  EXPECT_EQ(column[3], Bright());
  EXPECT_EQ(column[4], Dark());
  EXPECT_EQ(column[10], Bright());
  EXPECT_EQ(column[11], Bright());
  EXPECT_EQ(column[12], Dark());
  EXPECT_EQ(column[31], Dark());
}

TEST_F(IdenticonViewTest, RunsAreLengthenedByOnePixelUnlessAnotherRunFollows) {
  // Fewer lines than pixels: every note is bright.
  const TPtr<TInstrumentPhrase> phrase = Phrase(16);
  for (const int32_t line : {0, 1, 3, 6, 15}) Put(*phrase, line, 0);
  const TTrackIdenticonView& view = View(phrase.Get(), TRect{0, 0, 10, 32});
  EXPECT_FLOAT_EQ(view.LinesPerPixel(), 0.5f);
  std::string drawn;
  for (const TColor& color : Column(view)) drawn += color == Bright() ? '#' : '.';
  // Lines land on pixels 0, 2, 6, 12 and 30; the one after 0 is not drawn
  // because a run follows at once, the last run's tail falls on 31.
  EXPECT_EQ(drawn, "#.##..##....##................##");
}

TEST_F(IdenticonViewTest, AnEmptyPhraseDrawsTheBackgroundAndTheMarkersOnly) {
  const TPtr<TInstrumentPhrase> phrase = Phrase(64, 2);
  TTrackIdenticonView& view = View(phrase.Get(), TRect{0, 0, 10, 32});
  EXPECT_FALSE(view.HasContent());
  EXPECT_TRUE(view.DensityMap().empty());
  EXPECT_FLOAT_EQ(view.LinesPerPixel(), 1.0f);
  view.SetMarkerPositions({0.0f, 0.5f, 1.0f});
  const TColor marker = AutomationThemeColor(TSkinColors::kAutomationMarkerPlay);
  const TColor half = ScaleColor(marker, 0.5f);
  const std::vector<TColor> column = Column(view, 9);
  for (int32_t y = 0; y < 32; ++y) {
    SCOPED_TRACE(y);
    // A marker at 0 has its half row below; one at 1 only the row above.
    const TColor expected = y == 0 || y == 16                         ? marker
                            : y == 1 || y == 15 || y == 17 || y == 31 ? half
                                                                      : Dark();
    EXPECT_EQ(column[size_t(y)], expected);
  }
}

TEST_F(IdenticonViewTest, EditsColumnCountsAndLengthsRecomputeTheMap) {
  const TPtr<TInstrumentPhrase> phrase = Phrase(32, 2);
  TTrackIdenticonView& view = View(phrase.Get(), TRect{0, 0, 20, 32});
  EXPECT_FALSE(view.HasContent());
  // A line edit reaches the view through its line listener.
  Put(*phrase, 4, 1);
  EXPECT_TRUE(view.HasContent());
  ASSERT_EQ(view.DensityMap().size(), 2u);
  EXPECT_EQ(view.DensityMap()[1][4], 1);
  phrase->SetNumberOfVisibleNoteColumns(3);
  EXPECT_EQ(view.DensityMap().size(), 3u);
  phrase->SetNumberOfLines(64);
  EXPECT_FLOAT_EQ(view.LinesPerPixel(), 2.0f);
  EXPECT_EQ(view.DensityMap()[1][2], 1);
  // Emptied again, the map goes.
  phrase->SetLine(4, TPatternLine(), true);
  EXPECT_FALSE(view.HasContent());
  EXPECT_TRUE(view.DensityMap().empty());
  // Another phrase, and none: the old one no longer reaches the view.
  const TPtr<TInstrumentPhrase> other = Phrase(32);
  Put(*other, 0, 0);
  view.SetContainer(other.Get());
  EXPECT_TRUE(view.HasContent());
  Put(*phrase, 5, 0);
  EXPECT_EQ(view.DensityMap().size(), 1u);
  view.SetContainer(nullptr);
  EXPECT_FALSE(view.HasContent());
  Draw();
  // Views of no size and of one pixel compute without dividing by zero.
  TTrackIdenticonView& tiny = View(other.Get(), TRect{0, 40, 1, 1});
  EXPECT_EQ(tiny.DensityMap()[0][0], 1);
  tiny.SetSize(0, 0);
  EXPECT_TRUE(tiny.DensityMap().empty());
  Draw();
}

TEST_F(IdenticonViewTest, APatternTrackDrawsInItsOwnColourAndAPhraseLetGoStaysShown) {
  const TPtr<TPatternTrack> track(new TPatternTrack());
  track->SetNumberOfLines(32);
  TPatternLine line;
  line.SetNote(0, TPatternLineNote(uint8_t(60)));
  track->SetLine(3, line, true);
  TTrackIdenticonView& view = View(track.Get(), TRect{0, 0, 10, 32});
  // Without its colour switched on, the view's own colour.
  EXPECT_EQ(view.PixelColor(1), Bright());
  const TColor own(200, 60, 20);
  track->ColorObservable() = own;
  track->ColorEnabledObservable() = true;
  EXPECT_EQ(view.PixelColor(2), ScaleColor(own, 1.35f));
  EXPECT_EQ(Column(view)[3], ScaleColor(own, 1.35f));
  EXPECT_EQ(Column(view)[10], DivideColor(own, 1.75f));

  // A phrase its owner lets go of while shown stays as it was.
  TPtr<TInstrumentPhrase> phrase = Phrase(16);
  Put(*phrase, 0, 0);
  TTrackIdenticonView& shown = View(phrase.Get(), TRect{20, 0, 10, 32});
  TInstrumentPhrase* held = phrase.Get();
  phrase = nullptr;
  EXPECT_EQ(shown.Container(), held);
  Put(*held, 1, 0);
  EXPECT_EQ(shown.DensityMap()[0][2], 1);
  Draw();
  shown.SetContainer(nullptr);
  EXPECT_FALSE(shown.HasContent());
}

// A phrase deleted from its instrument while shown keeps its picture and
// no longer reaches the view once another phrase takes its place.
TEST_F(IdenticonViewTest, APhraseDeletedFromItsInstrumentWhileShownStaysDrawable) {
  RegisterInstrumentModelClasses();
  RegisterSongModelClasses();
  const TPtr<TVelmoraSong> song(new TVelmoraSong());
  song->SetNumberOfInstruments(1);
  TInstrumentPhraseGenerator& phrases =
      static_cast<TVelmoraInstrument&>(*song->Instrument(0)).PhraseGenerator();
  TInstrumentPhrase* shown = phrases.InsertPhrase(0);
  TInstrumentPhrase* next = phrases.InsertPhrase(1);
  ASSERT_TRUE(shown && next);
  shown->SetNumberOfLines(32);
  next->SetNumberOfLines(32);
  Put(*shown, 4, 0);
  Put(*next, 9, 0);
  TTrackIdenticonView& view = View(shown, TRect{0, 0, 10, 32});
  ASSERT_EQ(view.DensityMap()[0][4], 1);
  phrases.DeletePhrase(0);
  ASSERT_EQ(phrases.PhraseCount(), 1);
  EXPECT_EQ(view.Container(), shown);
  EXPECT_EQ(view.DensityMap()[0][4], 1);
  EXPECT_EQ(Column(view)[4], Bright());
  view.SetContainer(phrases.PhraseAt(0));
  EXPECT_EQ(view.DensityMap()[0][9], 1);
  EXPECT_EQ(view.DensityMap()[0][4], 0);
}

// A pattern track without a colour of its own shows its song track's; an
// alias's target decides for it.
TEST_F(IdenticonViewTest, APatternTrackWithoutItsOwnColourTakesItsSongTracksColour) {
  TFakeSong song;
  const TColor trackColour(20, 180, 60);
  AliasedSong(song, trackColour, TColor(90, 40, 160));
  TPatternTrack& lines = song.Lines(0, 0);
  const TTrackIdenticonView& own = View(&lines, TRect{0, 0, 10, 32});
  const TTrackIdenticonView& alias = View(&song.Lines(1, 0), TRect{20, 0, 10, 32});
  const TTrackIdenticonView& other = View(&song.Lines(0, 1), TRect{40, 0, 10, 32});
  EXPECT_EQ(own.PixelColor(2), ScaleColor(trackColour, 1.35f));
  EXPECT_EQ(alias.PixelColor(2), ScaleColor(trackColour, 1.35f));
  EXPECT_EQ(Column(own)[1], ScaleColor(trackColour, 1.35f));  // 64 lines, two a pixel
  EXPECT_EQ(Column(own)[20], DivideColor(trackColour, 1.75f));
  EXPECT_EQ(other.PixelColor(2), ScaleColor(TColor(90, 40, 160), 1.35f));
  // Its own colour switched on wins, for the alias too.
  const TColor patternColour(200, 60, 20);
  lines.ColorObservable() = patternColour;
  lines.ColorEnabledObservable() = true;
  EXPECT_EQ(own.PixelColor(2), ScaleColor(patternColour, 1.35f));
  EXPECT_EQ(alias.PixelColor(2), ScaleColor(patternColour, 1.35f));
}

// The colour is followed: recolouring the song track, or switching the
// pattern track's own colour, shows on the next paint, for an alias too.
TEST_F(IdenticonViewTest, RecolouringTheSongTrackOrThePatternTrackRepaintsInTheNewColour) {
  TFakeSong song;
  TSequencerTrack& first = AliasedSong(song, TColor(20, 180, 60), TColor(90, 40, 160));
  TPatternTrack& lines = song.Lines(0, 0);
  const TTrackIdenticonView& own = View(&lines, TRect{0, 0, 10, 32});
  const TTrackIdenticonView& alias = View(&song.Lines(1, 0), TRect{20, 0, 10, 32});
  ASSERT_EQ(Column(own)[1], ScaleColor(TColor(20, 180, 60), 1.35f));

  const TColor recoloured(220, 40, 90);
  EXPECT_FALSE(DirtyAfter([&] { first.SetColor(recoloured); }).empty());
  EXPECT_EQ(Column(own)[1], ScaleColor(recoloured, 1.35f));
  EXPECT_EQ(Column(own)[20], DivideColor(recoloured, 1.75f));
  EXPECT_EQ(Column(alias)[1], ScaleColor(recoloured, 1.35f));

  const TColor patternColour(200, 60, 20);
  lines.ColorObservable() = patternColour;
  EXPECT_FALSE(DirtyAfter([&] { lines.ColorEnabledObservable() = true; }).empty());
  EXPECT_EQ(Column(own)[1], ScaleColor(patternColour, 1.35f));
  EXPECT_EQ(Column(alias)[1], ScaleColor(patternColour, 1.35f));
  const TColor patternRecoloured(30, 30, 230);
  EXPECT_FALSE(DirtyAfter([&] { lines.ColorObservable() = patternRecoloured; }).empty());
  EXPECT_EQ(Column(alias)[1], ScaleColor(patternRecoloured, 1.35f));
}

// The colours followed move with the view's track: to a new alias target,
// and to its song track's new place when a track is inserted in front.
// Sources given up no longer reach the view, and none is subscribed twice:
// a recolour invalidates the view once, and nothing once it lets go.
TEST_F(IdenticonViewTest, ColoursFollowANewAliasTargetAndTheSongTrackAfterAnInsert) {
  RegisterInstrumentModelClasses();
  RegisterSongModelClasses();
  const TPtr<TVelmoraSong> song(new TVelmoraSong());
  song->SetNumberOfTracks(2, 1);
  song->PatternPool()->SetNumberOfPatterns(3);
  const auto lines = [&](int pattern, int track) -> TPatternTrack& {
    return *song->PatternPool()->PatternTrack(pattern, track);
  };
  TPatternLine line;
  line.SetNote(0, TPatternLineNote(uint8_t(60)));
  for (const int pattern : {0, 1, 2}) lines(pattern, 0).SetLine(3, line, true);
  TPatternTrack& oldTarget = lines(0, 0);
  TPatternTrack& newTarget = lines(1, 0);
  TPatternTrack& alias = lines(2, 0);
  oldTarget.ColorObservable() = TColor(200, 60, 20);
  oldTarget.ColorEnabledObservable() = true;
  alias.SetAlias(0);
  TTrackIdenticonView& aliasView = View(&alias, TRect{0, 0, 10, 32});
  TTrackIdenticonView& ownView = View(&newTarget, TRect{20, 0, 10, 32});
  ASSERT_EQ(aliasView.PixelColor(2), ScaleColor(TColor(200, 60, 20), 1.35f));
  TSequencerTrack& songTrack = *song->SequencerTrack(0);
  // Both views show the song track's colour while their own is off.
  const auto both = [&](const auto& change) {
    std::vector<TRect> dirty = DirtyAfter(change);
    std::sort(dirty.begin(), dirty.end(),
              [](const TRect& a, const TRect& b) { return a.mX < b.mX; });
    return dirty == std::vector<TRect>{aliasView.AbsoluteRect(), ownView.AbsoluteRect()};
  };

  alias.SetAlias(1);
  ASSERT_EQ(alias.AliasTarget(), &newTarget);
  const TColor recoloured(220, 40, 90);
  EXPECT_TRUE(both([&] { songTrack.SetColor(recoloured); }));
  EXPECT_EQ(Column(aliasView)[1], ScaleColor(recoloured, 1.35f));
  const TColor targetColour(30, 30, 230);
  newTarget.ColorObservable() = targetColour;
  EXPECT_FALSE(DirtyAfter([&] { newTarget.ColorEnabledObservable() = true; }).empty());
  EXPECT_EQ(Column(aliasView)[1], ScaleColor(targetColour, 1.35f));
  EXPECT_TRUE(DirtyAfter([&] { oldTarget.ColorObservable() = TColor(10, 10, 10); }).empty());
  newTarget.ColorEnabledObservable() = false;

  // The inserted track takes index 0; the pattern tracks move to 1 with
  // their song track.
  song->InsertTrack(0);
  ASSERT_EQ(song->SequencerTrack(1), &songTrack);
  ASSERT_EQ(newTarget.TrackIndex(), 1);
  const TColor moved(40, 200, 120);
  EXPECT_TRUE(both([&] { songTrack.SetColor(moved); }));
  EXPECT_EQ(Column(ownView)[1], ScaleColor(moved, 1.35f));
  EXPECT_EQ(Column(aliasView)[1], ScaleColor(moved, 1.35f));
  TSequencerTrack& inserted = *song->SequencerTrack(0);
  EXPECT_TRUE(DirtyAfter([&] { inserted.SetColor(TColor(250, 250, 0)); }).empty());
  EXPECT_EQ(Column(ownView)[1], ScaleColor(moved, 1.35f));

  aliasView.SetContainer(nullptr);
  ownView.SetContainer(nullptr);
  EXPECT_TRUE(DirtyAfter([&] {
                songTrack.SetColor(TColor(1, 2, 3));
                newTarget.ColorObservable() = TColor(4, 5, 6);
                newTarget.ColorEnabledObservable() = true;
                alias.SetAlias(0);
                song->InsertTrack(0);
              }).empty());
}

TEST_F(IdenticonViewTest, RedrawsOnlyOnChangesAndAnIdleFrameAllocatesNothing) {
  const TPtr<TInstrumentPhrase> phrase = Phrase(64, 4);
  for (int32_t line = 0; line < 64; line += 3) Put(*phrase, line, line % 4);
  TTrackIdenticonView& view = View(phrase.Get(), TRect{0, 0, 40, 32});
  view.SetMarkerPositions({0.25f});
  EXPECT_TRUE(DirtyAfter([&] {
                view.SetColor(kBase);
                view.SetMarkerPositions({0.25f});
              }).empty());
  EXPECT_FALSE(DirtyAfter([&] { view.SetMarkerPositions({0.5f}); }).empty());
  ExpectIdleRefreshPass();
}

TEST_F(IdenticonViewTest, ScreenshotsOfDenseSparseAndEmptyPhrases) {
  const TPtr<TInstrumentPhrase> dense = Phrase(256, 8);
  for (int32_t line = 0; line < 256; ++line) {
    for (int32_t column = 0; column < 8; ++column) {
      if ((line * 7 + column * 5) % 11 < 6) Put(*dense, line, column, 36 + column);
    }
  }
  const TPtr<TInstrumentPhrase> sparse = Phrase(64, 3);
  for (const int32_t line : {0, 8, 16, 17, 40, 63}) Put(*sparse, line, line % 3);
  const TPtr<TInstrumentPhrase> empty = Phrase(64, 2);
  View(dense.Get(), TRect{10, 10, 68, 68}).SetMarkerPositions({0.3f});
  View(sparse.Get(), TRect{90, 10, 68, 68}).SetMarkerPositions({0.75f});
  View(empty.Get(), TRect{170, 10, 68, 68}).SetMarkerPositions({0.0f});
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "identicon-screenshots", "phrases").empty());
}

}  // namespace

}  // namespace velmora
