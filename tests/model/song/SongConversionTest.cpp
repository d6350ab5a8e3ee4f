#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/upgrades/UpgradeCallbacks.h"
#include "model/devices/Envelope.h"
#include "model/devices/MetaDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/LineTestSupport.h"
#include "model/song/PatternTrackAutomation.h"
#include "model/song/SongTestSupport.h"
#include "model/song/TrackColorProvider.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;
using TStrings = std::vector<std::string>;

// Songs as the older song loaders and the module importers hand them over:
// two sequencer tracks and the master, one pattern, two instruments.
class SongConversion : public TSongModelSuite {
 protected:
  void SetUp() override {
    TPlayerPrefs::Create(false);
    mpSong = new TVelmoraSong();
    mpSong->SetNumberOfTracks(2, 1);
    mpSong->SetNumberOfInstruments(2);
    mpSong->PatternPool()->SetNumberOfPatterns(1);
  }
  void TearDown() override {
    mpSong = nullptr;
    TPlayerPrefs::Destroy();
  }

  TPatternTrack& Lines(int track) const { return *mpSong->PatternPool()->PatternTrack(0, track); }
  TTrackFilterDeviceChain& Chain(int track) const {
    return *mpSong->Tracks().At(track)->TrackDeviceChain();
  }
  void PutNote(int track, int line, int instrument, const char* volume) {
    TPatternLine text(Lines(track).Line(line));
    text.SetNote(0, TPatternLineNote(48));
    text.SetInstrument(0, TPatternLineInstr(uint8_t(instrument)));
    text.SetVolume(0, TPatternLineVolPan(Pair(volume)));
    Lines(track).SetLine(line, text, true);
  }
  void PutEffect(int track, int line, int column, const char* number, int amount) {
    TPatternLine text(Lines(track).Line(line));
    text.SetEffectNumber(column, TPatternLineEffectNumber(Pair(number)));
    text.SetEffectAmount(column, TPatternLineEffectValue(uint8_t(amount)));
    Lines(track).SetLine(line, text, true);
  }
  static std::string PairText(TPatternLineCharPair pair) {
    return std::string(1, char(FirstChar(pair))) + char(SecondChar(pair));
  }
  // "0L C0"; "" for an empty column.
  std::string Effect(int track, int line, int column) const {
    const TPatternLine& text = Lines(track).Line(line);
    if (column >= text.EffectColumnCount() || text.EffectColumn(column).IsEmpty()) {
      return "";
    }
    const TPatternLineEffectColumn& effect = text.EffectColumn(column);
    char amount[3];
    std::snprintf(amount, sizeof(amount), "%02X", effect.mValue.mValue);
    return PairText(effect.mNumber.mValue) + " " + amount;
  }
  std::string Volume(int track, int line) const {
    return PairText(Lines(track).Line(line).NoteColumn(0).mVolume.mValue);
  }
  TFilterDevice& AddDevice(int track, const char16_t* name) {
    return Append(track, new TFilterDevice(TString(name), TString(), TString()));
  }
  TMetaDevice& AddMetaDevice(int track, const char16_t* name) {
    return Append(track, new TMetaDevice(TString(name), TString(), TString(), 1));
  }
  // A parameter of the kind (1 switch, 2 stepped, 3 continuous) added to
  // the device.
  static void AddParameter(TFilterDevice& device, const char16_t* name, float maximum, int kind) {
    const TPtr<TFilterDeviceParameter> pParameter(
        new TFilterDeviceParameter(TString(name), TRange<float>{0.0f, maximum}, 0.0f, kind, 0, 1));
    device.AddParameter(pParameter.Get());
  }
  // An envelope of the device's parameter (by its stored index) with the
  // points, in the play mode.
  TEnvelope& AddEnvelope(int track, int device, int parameter, std::vector<TEnvelopePoint> points,
                         TEnvelope::TPlayMode mode = TEnvelope::kPoints) {
    TEnvelopePointList list;
    for (const TEnvelopePoint& point : points) list.Append(point);
    TEnvelope& envelope =
        Lines(track).Automation().CreateEnvelope(device, parameter, 0, 0.0f, 1, TEnvelopePointList())->Envelope();
    envelope.LengthObservable() = 4096;
    envelope.PlayModeObservable().SetEnumValue(mode);
    envelope.AddPoints(list);
    return envelope;
  }
  // A device command before the conversion, and the command it becomes.
  struct TCommandCase {
    const char* mOld;
    int mAmount;
    const char* mNew;  // "number amount"
  };
  // Puts each case's old command into effect column 0 of its own line.
  void PutCommands(int track, const std::vector<TCommandCase>& cases) {
    for (int i = 0; i < int(cases.size()); ++i) {
      PutEffect(track, i, 0, cases[size_t(i)].mOld, cases[size_t(i)].mAmount);
    }
  }
  void ExpectCommands(int track, const std::vector<TCommandCase>& cases) const {
    for (int i = 0; i < int(cases.size()); ++i) {
      EXPECT_EQ(cases[size_t(i)].mNew, Effect(track, i, 0)) << cases[size_t(i)].mOld << " " << cases[size_t(i)].mAmount;
    }
  }
  static std::vector<TEnvelopePoint> PointsOf(const TEnvelope& envelope) {
    std::vector<TEnvelopePoint> points;
    for (int i = 0; i < envelope.PointCount(); ++i) points.push_back(envelope.Point(i));
    return points;
  }
  template <typename TDevice>
  TDevice& Append(int track, TDevice* device) {
    TPtr<TDevice> pDevice(device);
    Chain(track).AppendDevice(pDevice.Get());
    return *pDevice;
  }

  TPtr<TVelmoraSong> mpSong;
};

TEST_F(SongConversion, RemapsLinksAutomationAndCommandsOfDevicesByName) {
  // Track 0: the mixer, "*Hydra" at 1, "Delay" at 2, "#Send" at 3 and a
  // meta device linked to the Hydra's old parameter 5.
  AddMetaDevice(0, u"*Hydra");
  AddDevice(0, u"Delay");
  AddDevice(0, u"#Send");
  TMetaDeviceLink& link = AddMetaDevice(0, u"Meta").Link(0);
  link.TrackParameter().SetValue(-1.0f);
  link.EffectParameter().SetValue(1.0f);
  link.ParameterParameter().SetValue(5.0f);
  Lines(0).Automation().CreateEnvelope(1, 5, 0, 0.0f, 1, TEnvelopePointList());
  const struct {
    const char* mOld;
    const char* mNew;
  } kCommands[] = {
      {"15", "17 10"},  // Hydra 5 -> 7
      {"19", "1C 10"},  // Hydra 9 -> 12
      {"2F", "2F 10"},  // parameter F is beyond the maps' reach
      {"25", "26 10"},  // Delay 5 -> 6
      {"21", "20 10"},  // Delay 1 -> 0
      {"31", "32 10"},  // Send 1 -> 2
      {"3E", ""},       // Send 14 -> 15: no command reaches it
      {"45", "45 10"},  // the meta device keeps its parameters
      {"95", "95 10"},  // no device there
  };
  for (int i = 0; i < int(std::size(kCommands)); ++i) {
    PutEffect(0, i, 0, kCommands[i].mOld, 0x10);
  }

  for (auto list : {&ModulatorParameterRemaps, &EffectParameterRemaps, &SendParameterRemaps}) {
    int count = 0;
    const TMetaDeviceRemap* pRemaps = list(count);
    for (int r = 0; r < count; ++r) {
      mpSong->RemapDeviceParameters(TString(pRemaps[r].mDeviceName), pRemaps[r].mMapping);
    }
  }
  EXPECT_EQ(7.0f, link.ParameterParameter().Value());
  EXPECT_EQ(7, Lines(0).Automation().Envelope(0)->ParameterIndex());
  for (int i = 0; i < int(std::size(kCommands)); ++i) {
    EXPECT_EQ(kCommands[i].mNew, Effect(0, i, 0)) << kCommands[i].mOld;
  }
}

TEST_F(SongConversion, TheFixupsConvertColumnsAndCommandsInOrder) {
  static_cast<TTestSongInstrument*>(mpSong->Instrument(1))->mPlaysExternalMidi = true;
  mpSong->Tracks().At(0)->SetVolumeColumnVisible(false);
  mpSong->Tracks().At(0)->SetDelayColumnVisible(false);
  PutNote(0, 0, 0, "30");
  PutNote(0, 1, 0, "50");
  PutNote(0, 2, 0, "90");
  PutNote(0, 3, 1, "30");  // an external MIDI instrument kept its scale
  PutEffect(0, 4, 0, "0C", 0xFF);
  PutEffect(0, 5, 0, "F2", 0x10);
  // The master's set-volume moves there; its own volume commands go.
  PutEffect(1, 6, 0, "FC", 0x40);
  PutEffect(2, 6, 0, "1A", 0x01);
  PutEffect(2, 4, 0, "0C", 0x20);
  ASSERT_EQ(1, Lines(2).NumberOfVisibleEffectColumns());

  mpSong->RunCompatibilityFixups();
  EXPECT_EQ("60", Volume(0, 0));
  EXPECT_EQ("80", Volume(0, 1));
  // 0x90 stays a value above the old range; its letter is the current one.
  EXPECT_EQ("I0", Volume(0, 2));
  EXPECT_EQ("30", Volume(0, 3));
  EXPECT_EQ("0L C0", Effect(0, 4, 0));
  EXPECT_EQ("0J 10", Effect(0, 5, 0));
  EXPECT_EQ("", Effect(1, 6, 0));
  EXPECT_EQ("1B 01", Effect(2, 6, 0));
  EXPECT_EQ("0L 40", Effect(2, 6, 1));
  EXPECT_EQ(2, Lines(2).NumberOfVisibleEffectColumns());
  EXPECT_EQ("", Effect(2, 4, 0));

  EXPECT_EQ(0.5f, mpSong->GlobalSongData()->GlobalTrackHeadroom().Value());
  EXPECT_TRUE(mpSong->Tracks().At(0)->VolumeColumnIsVisible());
  EXPECT_FALSE(mpSong->Tracks().At(0)->DelayColumnIsVisible());
}

// Pass 3: an old LFO's amount (parameter 5) ran in quarters: its commands
// take the nearest quarter of the old range, its envelopes three quarters
// of their values. Commands of other parameters and devices keep theirs.
TEST_F(SongConversion, LfoAmountsBecomeQuartersInCommandsAndEnvelopes) {
  AddDevice(0, u"*LFO");
  AddDevice(0, u"Gainer");
  // Old number, amount; the number after the later renumbering passes
  // (the LFO's parameters moved up by one, then every device's), amount.
  const std::vector<TCommandCase> commands = {
      {"15", 0x80, "17 7F"},  // 2 quarters of 255
      {"15", 0xFF, "17 BF"},  // 3 quarters
      {"15", 0x20, "17 00"},  // nearer none
      {"16", 0x80, "18 80"},  // another parameter of the LFO
      {"25", 0x80, "26 80"},  // parameter 5 of another device
  };
  PutCommands(0, commands);
  TEnvelope& amount = AddEnvelope(0, 1, 5, {{0, 0.8f}, {256, 0.4f}});
  TEnvelope& other = AddEnvelope(0, 2, 5, {{0, 0.8f}});

  mpSong->RunCompatibilityFixups();
  ExpectCommands(0, commands);
  const std::vector<TEnvelopePoint> points = PointsOf(amount);
  ASSERT_EQ(2u, points.size());
  EXPECT_FLOAT_EQ(0.6f, points[0].mValue);
  EXPECT_FLOAT_EQ(0.3f, points[1].mValue);
  EXPECT_EQ(256, points[1].mTime);
  EXPECT_FLOAT_EQ(0.8f, other.Point(0).mValue);
}

// Pass 5: an old cut (panning 90 to 92) in a line's last shown note column
// that plays an instrument becomes a cut command, which the later command
// pass renames like any other, and it keeps the line's first effect column
// as it was. Other columns and values are plain panning.
TEST_F(SongConversion, CutsInTheLastNoteColumnsPanningBecomeCommands) {
  const struct {
    int mVisibleColumns;
    bool mInstrument;
    const char* mPanning;
    const char* mConverted;
    const char* mEffect;  // "04 10" in the first effect column afterwards
  } kCases[] = {
      {1, true, "90", "M0", "04 10"},  {1, true, "92", "M2", "04 10"},  {1, true, "93", "J3", "0C 10"},
      {1, false, "90", "J0", "0C 10"}, {2, true, "90", "J0", "0C 10"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(testing::Message() << test.mVisibleColumns << " columns, instrument " << test.mInstrument
                                    << ", panning " << test.mPanning);
    Lines(0).SetNumberOfVisibleNoteColumns(test.mVisibleColumns);
    TPatternLine line;
    line.SetNote(0, TPatternLineNote(48));
    if (test.mInstrument) {
      line.SetInstrument(0, TPatternLineInstr(0));
    }
    line.SetPanning(0, TPatternLineVolPan(Pair(test.mPanning)));
    line.SetEffectNumber(0, TPatternLineEffectNumber(Pair("04")));
    line.SetEffectAmount(0, TPatternLineEffectValue(0x10));
    Lines(0).SetLine(0, line, true);

    mpSong->RunCompatibilityFixups();
    EXPECT_EQ(test.mConverted, PairText(Lines(0).Line(0).NoteColumn(0).mPanning.mValue));
    EXPECT_EQ(test.mEffect, Effect(0, 0, 0));
  }
}

// Pass 10, once the load ends: commands of switches and stepped
// parameters take the parameter's own values instead of 0 to 255; their
// envelopes keep to the steps (a drawn ramp becomes points on the steps).
// A filter's "Type" keeps its commands, its envelope is scaled to the types
// first. Continuous parameters keep everything.
TEST_F(SongConversion, CommandsAndEnvelopesOfSteppedParametersTakeTheirSteps) {
  TFilterDevice& stepper = AddDevice(1, u"Stepper");
  AddParameter(stepper, u"Switch", 1.0f, 1);
  AddParameter(stepper, u"Steps", 4.0f, 2);
  AddParameter(stepper, u"Level", 1.0f, 3);
  TFilterDevice& filter = AddDevice(1, u"Filter");
  AddParameter(filter, u"Type", 20.0f, 2);
  TFilterDevice& ramped = AddDevice(1, u"Ramped");
  AddParameter(ramped, u"Steps", 4.0f, 2);
  // Stored before the parameters moved up by one: command digits and
  // envelope indices one lower.
  const std::vector<TCommandCase> commands = {
      {"10", 0xC0, "11 01"},  // a switch over the half
      {"10", 0x40, "11 00"},  // under it
      {"11", 0x80, "12 02"},  // 128 / 255 of 4 steps
      {"11", 0xFF, "12 04"},
      {"12", 0x80, "13 80"},  // continuous
      {"20", 0x03, "21 03"},  // the filter's type
  };
  PutCommands(1, commands);
  TEnvelope& steps = AddEnvelope(1, 1, 1, {{0, 0.3f}, {256, 0.6f}});
  TEnvelope& ramp = AddEnvelope(1, 3, 0, {{0, 0.0f}, {1024, 1.0f}}, TEnvelope::kLinear);
  TEnvelope& level = AddEnvelope(1, 1, 2, {{0, 0.3f}});
  TEnvelope& type = AddEnvelope(1, 2, 0, {{0, 0.02f}});

  mpSong->BeginLoading();
  mpSong->RunCompatibilityFixups();
  EXPECT_EQ("11 C0", Effect(1, 0, 0));
  EXPECT_FLOAT_EQ(0.3f, steps.Point(0).mValue);
  mpSong->EndLoading(true);

  ExpectCommands(1, commands);
  const std::vector<TEnvelopePoint> stepped = PointsOf(steps);
  ASSERT_EQ(2u, stepped.size());
  EXPECT_FLOAT_EQ(0.25f, stepped[0].mValue);
  EXPECT_FLOAT_EQ(0.5f, stepped[1].mValue);
  EXPECT_FLOAT_EQ(0.25f, steps.ValueQuantum());

  EXPECT_EQ(TEnvelope::kPoints, ramp.PlayMode());
  EXPECT_FLOAT_EQ(0.25f, ramp.ValueQuantum());
  const std::vector<TEnvelopePoint> expectedRamp = {
      {0, 0.0f}, {128, 0.25f}, {384, 0.5f}, {640, 0.75f}, {896, 1.0f}};
  EXPECT_EQ(expectedRamp, PointsOf(ramp));

  EXPECT_FLOAT_EQ(0.3f, level.Point(0).mValue);
  EXPECT_FLOAT_EQ(0.0f, level.ValueQuantum());
  // 0.02 x 255 x 0.05 = 0.255, on the type's steps of 1/20.
  EXPECT_FLOAT_EQ(0.25f, type.Point(0).mValue);
  EXPECT_FLOAT_EQ(0.05f, type.ValueQuantum());
}

// Pass 13: the tracks take the application's colours, the pattern matrix
// fits the tracks and a name column that was shown grows; numbered default
// names follow their places.
TEST_F(SongConversion, TracksTakeColoursAndTheSequenceFitsThem) {
  static int sColours = 0;
  SetTrackColorProvider([] {
    ++sColours;
    return TColor(sColours, 2 * sColours, 3 * sColours);
  });
  mpSong->Tracks().At(0)->SetName(Text("Track 07"));
  mpSong->Tracks().At(1)->SetName(Text("Drums"));
  TPatternSequence& sequence = *mpSong->PatternSequence();
  const struct {
    int mNameWidth;
    int mGrownNameWidth;
  } kWidths[] = {{0, 0}, {30, 41}};
  for (const auto& widths : kWidths) {
    SCOPED_TRACE(widths.mNameWidth);
    sColours = 0;
    sequence.PatternSlotWidthObservable() = 20;
    sequence.PatternNameWidthObservable() = widths.mNameWidth;
    mpSong->RunCompatibilityFixups();
    ASSERT_EQ(3, mpSong->TrackCount());
    for (int t = 0; t < 3; ++t) {
      EXPECT_EQ(TColor(t + 1, 2 * (t + 1), 3 * (t + 1)), mpSong->Tracks().At(t)->Color()) << t;
    }
    EXPECT_EQ(20 * 3 + 8, sequence.PatternMatrixWidthObservable().Value());
    EXPECT_EQ(widths.mGrownNameWidth, sequence.PatternNameWidthObservable().Value());
    EXPECT_EQ("Track 01", Utf8(mpSong->Tracks().At(0)->Name()));
    EXPECT_EQ("Drums", Utf8(mpSong->Tracks().At(1)->Name()));
  }
  SetTrackColorProvider(nullptr);
}

// The steps that need the finished song run at the end of its load, once;
// outside a load they run with the fixups.
TEST_F(SongConversion, PostLoadStepsRunOnceWhenTheLoadEnds) {
  TFilterDevice& mixer = *Chain(0).Device(0);
  int bipolar = -1;
  for (int i = 1; i < mixer.ParameterCount() && bipolar < 0; ++i) {
    bipolar = mixer.Parameter(i)->Bipolar() ? i : -1;
  }
  ASSERT_GT(bipolar, 0);
  // Stored before the parameters moved up by one.
  TPatternTrackEnvelope& envelope = *Lines(0).Automation().CreateEnvelope(
      0, bipolar - 1, TEnvelope::kUnipolar, 0.0f, 1, TEnvelopePointList());

  mpSong->BeginLoading();
  mpSong->RunCompatibilityFixups();
  EXPECT_EQ(bipolar, envelope.ParameterIndex());
  EXPECT_EQ(TEnvelope::kUnipolar, envelope.Envelope().Polarity());
  mpSong->EndLoading(true);
  EXPECT_EQ(TEnvelope::kBipolar, envelope.Envelope().Polarity());

  envelope.Envelope().PolarityObservable().SetEnumValue(TEnvelope::kUnipolar);
  mpSong->LoadingEnds(true);
  EXPECT_EQ(TEnvelope::kUnipolar, envelope.Envelope().Polarity());

  // Stored before the shift again, and converted outside a load.
  envelope.SetParameterIndex(bipolar - 1);
  mpSong->RunCompatibilityFixups();
  EXPECT_EQ(bipolar, envelope.ParameterIndex());
  EXPECT_EQ(TEnvelope::kBipolar, envelope.Envelope().Polarity());
}

}  // namespace

}  // namespace velmora
