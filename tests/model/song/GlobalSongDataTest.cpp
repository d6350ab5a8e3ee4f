/*
 * Pins down the global settings of a song: their defaults, the XML they are written to and read
 * from, the tempo factor for a host, and the rules that tie edit mode and following to playback.
 * Plain value checks build the data by itself, while leaving the edit mode needs a whole fake song
 * with an edit line. Preferences and engine are found through shared state and not passed in, so
 * they are locals that must exist before the call under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "document/DocumentTestSupport.h"
#include "foundation/product/ProductMacros.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternSong.h"
#include "model/song/SongTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::FromBytes;
using VelmoraTest::SavedXml;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

// The saved XML with the element of `name` replaced by `element` (or left
// out when `element` is empty).
std::string WithElement(const std::string& xml, const std::string& name,
                        const std::string& element) {
  // The element has to be present in the text. The cut runs from its two spaces of indentation
  // through the newline after its closing tag, so a replacement brings its own.
  const std::string open = "<" + name + ">";
  const std::string close = "</" + name + ">\n";
  const size_t start = xml.find("  " + open);
  const size_t end = xml.find(close, start) + close.size();
  return xml.substr(0, start) + element + xml.substr(end);
}

// What a new song is to its user: the newest engine's rules, 4/4 at four
// lines a beat and twelve ticks a line, 6 dB of headroom on each track, a
// host tempo that follows the ticks per line, song play, not editing.
TEST(GlobalSongData, ANewSongPlaysByTheNewestRulesInFourFourWithSixDecibelsHeadroom) {
  TGlobalSongData data;
  EXPECT_EQ(data.PlaybackEngineVersion().Value(), TPatternSong::kCurrentPlaybackEngineVersion);
  EXPECT_EQ(data.Octave().Value(), 3);
  EXPECT_EQ(data.LoopCoeff().Value(), 4);
  EXPECT_EQ(data.LinesPerBeat().Value(), 4);
  EXPECT_EQ(data.TicksPerLine().Value(), 12);
  EXPECT_EQ(data.SignatureNumerator().Value(), 4);
  EXPECT_EQ(data.SignatureDenominator().Value(), 4);
  EXPECT_FALSE(data.ShuffleIsActive().Value());
  ASSERT_EQ(data.ShuffleAmounts().Count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(data.ShuffleAmounts().Value(i), 0);
  }
  // The headroom is kept as a linear factor and turned into decibels here: about 0.5012 gives 20 *
  // log10(0.5012) = -6.
  EXPECT_NEAR(20.0 * std::log10(double(data.GlobalTrackHeadroom().Value())), -6.0, 1e-6);
  // Three ticks a line make the host's beat eight ticks long.
  EXPECT_EQ(TGlobalSongData::TplFactor(3, data.AdjustVstTempoWithTPL().Value()), 8);
  EXPECT_EQ(data.SongName().Value(), ExpandProductMacros(TString(u"Untitled")));
  EXPECT_EQ(data.Artist().Value(), ExpandProductMacros(TString(u"Somebody")));
  EXPECT_EQ(data.SongComments().Count(), 0);
  EXPECT_FALSE(data.EditModeObservable().Value());
  EXPECT_EQ(data.PlayModeObservable().ToString(), TString(u"Song"));
  EXPECT_EQ(data.NewSampleNameCounter().Value(), 0);
}

TEST(GlobalSongData, TheDefaultTempoIsAMultipleOfFiveFrom80To155) {
  std::set<int> seen;
  // Sixteen values are possible, (155 - 80) / 5 + 1. At roughly even odds, 2000 draws practically
  // cannot miss one of them, so the count below is stable.
  for (int i = 0; i < 2000; ++i) {
    const float tempo = TGlobalSongData::RandomDefaultTempo();
    ASSERT_EQ(tempo, std::floor(tempo));
    const int bpm = int(tempo);
    ASSERT_GE(bpm, 80);
    ASSERT_LE(bpm, 155);
    ASSERT_EQ(bpm % 5, 0);
    seen.insert(bpm);
  }
  // All sixteen values come up.
  EXPECT_EQ(seen.size(), 16u);
  const float nodeTempo = TGlobalSongData().BeatsPerMin().Value();
  EXPECT_EQ(int(nodeTempo) % 5, 0);
}

TEST(GlobalSongData, TplFactorFollowsTheTicksPerLineOnlyWithTheAdjustment) {
  struct TCase {
    int mTicksPerLine;
    int mAdjusted;
  };
  // Below four ticks the adjusted factor is 24 / ticks: 24, 12 and 8. At four it is 4 and not 24 /
  // 4 = 6, and at twelve it is 4 as well. Zero and negative counts, which make no sensible
  // divisor, also give 4.
  for (const TCase& c : {TCase{1, 24}, TCase{2, 12}, TCase{3, 8}, TCase{4, 4}, TCase{12, 4},
                         TCase{0, 4}, TCase{-1, 4}}) {
    EXPECT_EQ(TGlobalSongData::TplFactor(c.mTicksPerLine, true), c.mAdjusted) << c.mTicksPerLine;
    EXPECT_EQ(TGlobalSongData::TplFactor(c.mTicksPerLine, false), 4) << c.mTicksPerLine;
  }
}

TEST(GlobalSongData, SavesItsMembersInOrderAndNeverTheTempoAdjustment) {
  TGlobalSongData data;
  // Fixed here because a new song draws a random tempo, which would change the expected text from
  // run to run.
  data.BeatsPerMin() = 125.0f;
  data.SongComments().Append(TString(u"first"));
  data.SongComments().Append(TString(u"second"));
  const std::string xml = SavedXml(data);
  // Spelled out in full so that a changed order, indentation or set of elements fails the
  // comparison. AdjustVstTempoWithTPL is absent although the object has a value for it.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<GlobalSongData doc_version=\"0\">\n"
      "  <Octave>3</Octave>\n"
      "  <LoopCoeff>4</LoopCoeff>\n"
      "  <BeatsPerMin>125</BeatsPerMin>\n"
      "  <LinesPerBeat>4</LinesPerBeat>\n"
      "  <TicksPerLine>12</TicksPerLine>\n"
      "  <SignatureNumerator>4</SignatureNumerator>\n"
      "  <SignatureDenominator>4</SignatureDenominator>\n"
      "  <ShuffleIsActive>false</ShuffleIsActive>\n"
      "  <ShuffleAmounts>\n"
      "    <ShuffleAmount>0</ShuffleAmount>\n"
      "    <ShuffleAmount>0</ShuffleAmount>\n"
      "    <ShuffleAmount>0</ShuffleAmount>\n"
      "    <ShuffleAmount>0</ShuffleAmount>\n"
      "  </ShuffleAmounts>\n"
      "  <SongName>" +
      Utf8(ExpandProductMacros(TString(u"Untitled"))) +
      "</SongName>\n"
      "  <Artist>" +
      Utf8(ExpandProductMacros(TString(u"Somebody"))) +
      "</Artist>\n"
      "  <SongComments>\n"
      "    <SongComment>first</SongComment>\n"
      "    <SongComment>second</SongComment>\n"
      "  </SongComments>\n"
      "  <ShowSongCommentsAfterLoading>false</ShowSongCommentsAfterLoading>\n"
      "  <ShowUsedAutomationsOnly>false</ShowUsedAutomationsOnly>\n"
      "  <SampleOffsetCompatibilityMode>false</SampleOffsetCompatibilityMode>\n"
      "  <PitchEffectsCompatibilityMode>false</PitchEffectsCompatibilityMode>\n"
      "  <GlobalTrackHeadroom>" +
      Utf8(data.GlobalTrackHeadroom().ToString()) +
      "</GlobalTrackHeadroom>\n"
      "  <PlaybackEngineVersion>6</PlaybackEngineVersion>\n"
      "  <RenderSelectionNameCounter>0</RenderSelectionNameCounter>\n"
      "  <RecordSampleNameCounter>0</RecordSampleNameCounter>\n"
      "  <NewSampleNameCounter>0</NewSampleNameCounter>\n"
      "</GlobalSongData>\n";
  EXPECT_EQ(xml, expected);
}

TEST(GlobalSongData, TheTempoAdjustmentIsReadButTrueAgainAfterAFileWithoutIt) {
  TGlobalSongData source;
  const std::string saved = SavedXml(source);
  const std::string withFalse =
      WithElement(saved, "GlobalTrackHeadroom",
                  "  <AdjustVstTempoWithTPL>false</AdjustVstTempoWithTPL>\n"
                  "  <GlobalTrackHeadroom>0.25</GlobalTrackHeadroom>\n");

  TGlobalSongData data;
  data.LoadFromMemory(ToBytes(withFalse));
  EXPECT_FALSE(data.AdjustVstTempoWithTPL().Value());
  EXPECT_FLOAT_EQ(data.GlobalTrackHeadroom().Value(), 0.25f);
  // Still false, and still not written.
  const std::string resaved = SavedXml(data);
  EXPECT_FALSE(data.AdjustVstTempoWithTPL().Value());
  EXPECT_EQ(resaved.find("AdjustVstTempoWithTPL"), std::string::npos);

  // The text just saved lacks the element. Loading it gives true, so a load puts the member back
  // to its default instead of keeping the false from before.
  data.LoadFromMemory(ToBytes(resaved));
  EXPECT_TRUE(data.AdjustVstTempoWithTPL().Value());
}

TEST(GlobalSongData, ALoadedTempoReplacesTheRandomOne) {
  TGlobalSongData source;
  // Random default tempos are whole numbers, so 97.5 cannot turn up in the loaded song by chance.
  source.BeatsPerMin() = 97.5f;
  source.SongName() = TString(u"Tune");
  TGlobalSongData data;
  data.LoadFromMemory(ToBytes(SavedXml(source)));
  EXPECT_EQ(data.BeatsPerMin().Value(), 97.5f);
  EXPECT_EQ(data.SongName().Value(), TString(u"Tune"));
}

// The instance's player preferences for the test's time.
class TFollowPrefs {
 public:
  // The flags are set after Create(), so they win over its defaults. The preferences are one
  // shared instance, which is why the loops below declare this object in their body: each case
  // destroys its own before the next one creates another.
  TFollowPrefs(bool followPlayer, bool detach) {
    TPlayerPrefs* pPrefs = TPlayerPrefs::Create(false);
    pPrefs->mFollowPlayer = followPlayer;
    pPrefs->mDetachSequencerWithPatternFollow = detach;
  }
  ~TFollowPrefs() { TPlayerPrefs::Destroy(); }
};

TEST(GlobalSongData, TheSequencerIsCoupledUnlessDetachedWithoutFollowing) {
  struct TCase {
    bool mFollow;
    bool mDetach;
    bool mCoupled;
  };
  // Coupled is "follow or not detach": of the four combinations, detaching without following is
  // the single uncoupled one.
  for (const TCase& c : {TCase{true, true, true}, TCase{true, false, true},
                         TCase{false, false, true}, TCase{false, true, false}}) {
    TFollowPrefs prefs(c.mFollow, c.mDetach);
    EXPECT_EQ(TGlobalSongData::IsSequencerCoupledToPlayback(), c.mCoupled)
        << c.mFollow << c.mDetach;
  }
  // Without preferences their defaults: following.
  EXPECT_TRUE(TGlobalSongData::IsSequencerCoupledToPlayback());
}

TEST(GlobalSongData, EditsAreBlockedWhileFollowingUnlessEditingInAStoppedSong) {
  struct TCase {
    bool mFollow;
    bool mEditMode;
    bool mEngine;
    bool mPlaying;
    bool mBlocked;
  };
  // Blocked means following, unless edit mode is on and nothing plays. Row one is free even during
  // playback because it does not follow. Row two is blocked without an engine because edit mode is
  // off. The last three rows show edit mode lifting the block until the engine plays.
  const TCase cases[] = {
      {false, false, true, true, false}, {true, false, false, false, true},
      {true, true, false, false, false}, {true, true, true, false, false},
      {true, true, true, true, true},
  };
  for (const TCase& c : cases) {
    TFollowPrefs prefs(c.mFollow, true);
    std::optional<TFakeEngine> engine;
    if (c.mEngine) {
      engine.emplace();
      engine->mPlaying = c.mPlaying;
    }
    TGlobalSongData data;
    data.EditModeObservable() = c.mEditMode;
    EXPECT_EQ(data.EditBlockedWhilePlaying(), c.mBlocked)
        << c.mFollow << c.mEditMode << c.mEngine << c.mPlaying;
  }
}

TEST(GlobalSongData, TheSavedLoopCoefficientIsTheEnginesAtTheTimeOfSaving) {
  TGlobalSongData data;
  TByteArray bytes;
  {
    // The engine exists in this block alone. Saving while it does copies its 16 into the data as
    // well as into the bytes, as the checks after the block show.
    TFakeEngine engine;
    engine.mLoopCoefficient = 16;
    data.SaveToMemory(bytes);
  }
  EXPECT_NE(FromBytes(bytes).find("<LoopCoeff>16</LoopCoeff>"), std::string::npos);
  EXPECT_EQ(data.LoopCoeff().Value(), 16);
  // Without an engine the value stays.
  data.SaveToMemory(bytes);
  EXPECT_NE(FromBytes(bytes).find("<LoopCoeff>16</LoopCoeff>"), std::string::npos);
}

TEST(GlobalSongData, LeavingTheEditModeInAStoppedSongPutsPlaybackOnTheEditLine) {
  TFollowPrefs prefs(true, true);
  TFakeEngine engine;
  TPtr<TFakeSong> pSong(new TFakeSong());
  TObservableBaseType<bool>& editMode = pSong->GlobalSongData()->EditModeObservable();

  // Already there: only the automation state is refreshed. (Moving the
  // edit line of a stopped song moves playback too.)
  pSong->PatternPool()->SetEditLine(3);
  // Setting the edit line has just moved playback, so that record is cleared; what appears later
  // comes from leaving the edit mode.
  engine.mPlaybackLines.clear();
  engine.mPlayingLine = 3;
  editMode = true;
  editMode = false;
  EXPECT_EQ(engine.mAutomationUpdates, 1);
  EXPECT_TRUE(engine.mPlaybackLines.empty());

  pSong->PatternPool()->SetEditLine(5);
  engine.mPlaybackLines.clear();
  editMode = true;
  editMode = false;
  ASSERT_EQ(engine.mPlaybackLines.size(), 1u);
  EXPECT_EQ(engine.mPlaybackLines[0], std::make_pair(5, false));

  // Not while playing, nor while a start is pending.
  for (const bool playing : {true, false}) {
    // Round one plays with the state byte at 0, round two is stopped with it at 1. Either
    // condition alone suppresses both the move and the refresh.
    engine.mPlaying = playing;
    engine.mStateByte = !playing;
    editMode = true;
    editMode = false;
  }
  EXPECT_EQ(engine.mPlaybackLines.size(), 1u);
  EXPECT_EQ(engine.mAutomationUpdates, 1);
}

TEST(GlobalSongData, LeavingTheEditModeMovesNothingWhenThePlayerIsNotFollowed) {
  TFollowPrefs prefs(false, true);
  TFakeEngine engine;
  TPtr<TFakeSong> pSong(new TFakeSong());
  // The record is not cleared after this, so the empty check below also shows that moving the edit
  // line leaves playback alone while uncoupled.
  pSong->PatternPool()->SetEditLine(7);
  pSong->GlobalSongData()->EditModeObservable() = true;
  pSong->GlobalSongData()->EditModeObservable() = false;
  EXPECT_TRUE(engine.mPlaybackLines.empty());
  EXPECT_EQ(engine.mAutomationUpdates, 0);
}

}  // namespace

}  // namespace velmora
