/*
 * Pins down how a sample stores, limits and derives its values: the XML it writes and reads,
 * clamping, loop and beat sync arithmetic, selection and display state, slice names and preset
 * file types. Tests of stored members work on free-standing objects and feed them XML text. Those
 * that need audio take samples from the fixture, give them data with FillSample and compare the
 * results with small tables. Frame count and rate are the inputs that matter there, since the
 * expected loops, durations and ranges follow from them.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>

#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/SampleSplitMapping.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Saves with the force flag, so members that a plain save skips show up too. A check that an
// element is missing from this text can't pass merely because the member was empty.
std::string ForcedXml(TDocumentNode& node) {
  TMemoryStream bytes;
  node.SaveToMemory(bytes, true);
  return VelmoraTest::FromBytes(bytes);
}

// "<Name>text</Name>" of each element directly inside the root, in order;
// child elements as their name alone.
std::vector<std::string> TopElements(const std::string& xml) {
  std::vector<std::string> elements;
  // Scanning starts behind the root's own tag, so depth 0 means a direct child of the root.
  const size_t rootEnd = xml.find('>', xml.find("<Sample"));
  int depth = 0;
  // The groups are the slash of a closing tag, the name, the slash of a self-closing tag and the
  // text up to the next tag. The lazy middle part leaves that second slash to its own group.
  std::regex tag(R"(<(/?)([A-Za-z]+)[^>]*?(/?)>([^<]*))");
  for (auto it = std::sregex_iterator(xml.begin() + long(rootEnd) + 1, xml.end(), tag); it != std::sregex_iterator();
       ++it) {
    const std::smatch& m = *it;
    if (m[1] == "/") {
      --depth;
      continue;
    }
    if (depth == 0) {
      // Text with a line break is the indentation before a child, not a value. A Volume element
      // holding 1.0 gives "Volume=1.0", a self-closed Name gives "Name=", and Mapping gives its
      // bare name.
      const bool hasText = m[3] != "/" && !m[4].str().empty() && m[4].str().find('\n') == std::string::npos;
      elements.push_back(m[2].str() + (hasText ? "=" + m[4].str() : m[3] == "/" ? "=" : ""));
    }
    // A self-closing tag has no closing tag to lower the depth again.
    if (m[3] != "/") {
      ++depth;
    }
  }
  if (!elements.empty() && elements.back() == "Sample") elements.pop_back();
  return elements;
}

}  // namespace

class SampleTest : public InstrumentModelTest {};

// ---- stored members

TEST_F(SampleTest, NewSampleWritesItsDefaultsInOrderAndNeverTheBaseNote) {
  TPtr<TSample> pSample(new TSample());
  // Names, values and order are compared at once, so a member added, dropped or moved in the
  // document fails here. So would a BaseNote directly inside the root; the one expected sits
  // inside Mapping.
  const std::vector<std::string> expected{
      "SelectedPresetName=Init",    "SelectedPresetLibrary=Bundled Content", "SelectedPresetIsModified=false",
      "Name=",                      "FileName=",                             "FileModificationDate=",
      "FileModificationDayTime=",   "Volume=1.0",                              "Panning=0.5",
      "Transpose=0",                "Finetune=0",                            "BeatSyncIsActive=false",
      "BeatSyncLines=16",           "OneShotTrigger=false",                  "NewNoteAction=NoteOff",
      "Oversample=false",           "InterpolationMode=Cubic",               "AutoSeek=false",
      "AutoFade=false",             "LoopMode=Off",                          "LoopRelease=false",
      "LoopStart=0",                "LoopEnd=0",                             "SliceMarkers=",
      "SingleSliceTriggerEnabled=true", "IsAlias=false",                     "MuteGroupIndex=-1",
      "ModulationSetIndex=-1",      "DeviceChainIndex=-1",                   "Mapping",
      "DisplayStart=0",             "DisplayLength=1",                       "SelectionRangeStart=-1",
      "SelectionRangeEnd=-1",       "SelectedChannel=L+R",                   "VZoomFactor=1.0"};
  const std::string xml = ForcedXml(*pSample);
  EXPECT_EQ(TopElements(xml), expected) << xml;
  std::string compact = xml;
  // Makes the search independent of indentation, but also removes spaces within values, hence
  // "Note-OnLayer" below.
  compact.erase(std::remove_if(compact.begin(), compact.end(), [](char c) { return c == '\n' || c == ' '; }),
                compact.end());
  EXPECT_NE(compact.find("<Mapping><Layer>Note-OnLayer</Layer><BaseNote>48</BaseNote><NoteStart>0</NoteStart>"
                     "<NoteEnd>119</NoteEnd><MapKeyToPitch>true</MapKeyToPitch><VelocityStart>0</VelocityStart>"
                     "<VelocityEnd>127</VelocityEnd><MapVelocityToVolume>true</MapVelocityToVolume></Mapping>"),
            std::string::npos)
      << xml;
  // Saved without force, empty texts and lists are left out.
  const std::string plain = VelmoraTest::SavedXml(*pSample);
  EXPECT_EQ(plain.find("<FileName"), std::string::npos) << plain;
}

TEST_F(SampleTest, OlderBaseNoteIsReadButNotWrittenAgain) {
  TPtr<TSample> pSample(new TSample());
  // The LoopEnd lies above 2147483647, so it would come back wrong if loading or saving went
  // through a signed 32-bit int.
  pSample->LoadFromMemory(VelmoraTest::ToBytes(
      "<?xml version=\"1.0\"?><Sample doc_version=\"0\"><Name>Old</Name><BaseNote>36</BaseNote>"
      "<Transpose>-12</Transpose><BeatSyncLines>32</BeatSyncLines><LoopEnd>4000000000</LoopEnd>"
      "<NewNoteAction>None</NewNoteAction><SelectedChannel>R</SelectedChannel></Sample>"));
  EXPECT_EQ(int(pSample->BaseNoteLegacy()), 36);
  EXPECT_EQ(int(pSample->Transpose()), -12);
  EXPECT_EQ(int(pSample->BeatSyncLines()), 32);
  EXPECT_EQ(unsigned(pSample->LoopEnd()), 4000000000u);
  EXPECT_EQ(pSample->NewNoteAction().EnumValue(), TInstrumentTypes::TSampleNewNoteAction::kNone);
  EXPECT_EQ(pSample->SelectedChannel().EnumValue(), TAudioTypes::kChannelRight);
  const std::string xml = ForcedXml(*pSample);
  // The search includes the value 36, because the keyzone inside Mapping writes a BaseNote of its
  // own that the bare element name would match.
  EXPECT_EQ(xml.find("<BaseNote>36"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<LoopEnd>4000000000</LoopEnd>"), std::string::npos);
}

// Values out of range, from a document or from code, are clamped before
// any arithmetic reads them; NaN and infinities are refused, the value
// stays.
TEST_F(SampleTest, ValuesOutOfRangeAreClampedAndNonFiniteOnesRefused) {
  struct TCase {
    const char* mXml;  // inside <Sample>
    std::function<double(TSample&)> mRead;
    double mExpected;
  };
  const auto volume = [](TSample& s) { return double(s.Volume().Value()); };
  const auto baseNote = [](TSample& s) { return double(s.Mapping().BaseNote().Value()); };
  // A refused value leaves the volume at a new sample's 1.0, while a clamped one ends at the
  // nearest limit, 4.0 or 0.0. 1e39 is beyond the largest float, about 3.4e38, and is refused like
  // infinity. The -128 of Transpose and Finetune fits a signed byte, so the limits -120 and -127
  // have to come from the members' ranges, not from the type.
  const TCase cases[] = {
      {"<Volume>1000</Volume>", volume, 4.0},
      {"<Volume>-2</Volume>", volume, 0.0},
      {"<Volume>inf</Volume>", volume, 1.0},
      {"<Volume>-inf</Volume>", volume, 1.0},
      {"<Volume>nan</Volume>", volume, 1.0},
      {"<Volume>1e39</Volume>", volume, 1.0},
      {"<Panning>7.5</Panning>", [](TSample& s) { return double(s.Panning().Value()); }, 1.0},
      {"<Transpose>-128</Transpose>", [](TSample& s) { return double(s.Transpose().Value()); },
       -120.0},
      {"<Finetune>-128</Finetune>", [](TSample& s) { return double(s.Finetune().Value()); },
       -127.0},
      {"<BeatSyncLines>0</BeatSyncLines>",
       [](TSample& s) { return double(s.BeatSyncLines().Value()); }, 1.0},
      {"<Mapping><BaseNote>-2147483648</BaseNote></Mapping>", baseNote, 0.0},
      {"<Mapping><BaseNote>2147483647</BaseNote></Mapping>", baseNote, 119.0},
      {"<Mapping><NoteEnd>500</NoteEnd></Mapping>",
       [](TSample& s) { return double(s.Mapping().NoteRange().mMax); }, 119.0},
      {"<Mapping><VelocityStart>-5</VelocityStart></Mapping>",
       [](TSample& s) { return double(s.Mapping().VelocityRange().mMin); }, 0.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mXml);
    TPtr<TSample> pSample(new TSample());
    pSample->LoadFromMemory(VelmoraTest::ToBytes(
        std::string("<?xml version=\"1.0\"?><Sample doc_version=\"0\">") + c.mXml + "</Sample>"));
    EXPECT_EQ(c.mRead(*pSample), c.mExpected);
  }

  TPtr<TSample> pSample(new TSample());
  // 2.0 differs from the default 1.0, so the check can tell a kept value from a reset one.
  pSample->Volume() = 2.0f;
  for (const float bad : {std::nanf(""), INFINITY, -INFINITY}) pSample->Volume() = bad;
  EXPECT_EQ(pSample->Volume().Value(), 2.0f);
  pSample->Mapping().BaseNote() = -1;
  EXPECT_EQ(pSample->Mapping().BaseNote().Value(), 0);
}

// ---- arithmetic

TEST_F(SampleTest, ClampLoopToDataKeepsTheLoopInsideTheData) {
  struct TCase {
    unsigned start, end, clampedStart, clampedEnd;
  };
  // With 100 frames the end may be at most 100, one past the last frame. The reversed loop 150..0
  // comes out in order as 1..100. Equal bounds get one frame of length where there is room, 40..40
  // as 40..41, but 100..100 stays empty because its end can't grow.
  const TCase cases[] = {{150, 0, 1, 100},  {40, 40, 40, 41}, {100, 100, 100, 100},
                         {10, 500, 10, 100}, {0, 0, 0, 1},     {99, 99, 99, 100}};
  TSample& sample = AddSample();
  FillSample(sample, 100, 1, {0.0f});
  for (const TCase& c : cases) {
    sample.SetLoopStart(c.start);
    sample.SetLoopEnd(c.end);
    sample.ClampLoopToData();
    EXPECT_EQ(unsigned(sample.LoopStart()), c.clampedStart) << c.start << ".." << c.end;
    EXPECT_EQ(unsigned(sample.LoopEnd()), c.clampedEnd) << c.start << ".." << c.end;
  }
  // Without data nothing is clamped.
  TSample& empty = AddSample();
  empty.SetLoopStart(150);
  empty.ClampLoopToData();
  EXPECT_EQ(unsigned(empty.LoopStart()), 150u);
}

TEST_F(SampleTest, BeatSyncTransposeAndFinetune) {
  struct TCase {
    int frames, rate, lines, a, b;
    bool result;
    int transpose, finetune;
  };
  // With 16 lines, the arguments 1 and 16 make a target of one second, so 44100 frames at rate
  // 44100 give ratio 1. The result is 12 * log2(ratio), cut towards zero: 33075 frames give -4.98,
  // so -4 semitones, and the remaining 0.98 * 128 = 125.5 becomes -125. In the last case the
  // target is 16 seconds and the result about -153 semitones, which is refused.
  const TCase cases[] = {
      {88200, 44100, 16, 1, 16, true, 11, 127},  // the logarithm lies just below 12
      {44100, 44100, 16, 1, 16, true, 0, 0},     // ratio 1
      {22050, 44100, 16, 1, 16, true, -11, -127}, // an octave down, the logarithm just above -12
      {33075, 44100, 16, 1, 16, true, -4, -125}, // -4.98 semitones
      {44100, 44100, 16, 0, 16, false, 0, 0},    // no target length
      {44100, 44100, 16, -1, 16, false, 0, 0},
      {100, 44100, 16, 1, 1, false, 0, 0},       // beyond 120 semitones down
  };
  for (const TCase& c : cases) {
    TSample& sample = AddSample();
    FillSample(sample, c.frames, 1, {0.0f}, c.rate);
    sample.BeatSyncLines() = short(c.lines);
    // Starting at 99 shows that a failing call writes its outputs too: they have to come back as
    // 0.
    int transpose = 99;
    int finetune = 99;
    EXPECT_EQ(sample.BeatSyncTransposeAndFinetune(c.a, c.b, transpose, finetune), c.result) << c.frames;
    EXPECT_EQ(transpose, c.transpose) << c.frames;
    EXPECT_EQ(finetune, c.finetune) << c.frames;
  }
  int transpose = 99;
  int finetune = 99;
  EXPECT_FALSE(AddSample().BeatSyncTransposeAndFinetune(1, 16, transpose, finetune));
  EXPECT_EQ(transpose, 0);
}

TEST_F(SampleTest, DurationInLinesAndBeatGuesses) {
  struct TCase {
    double seconds;
    float beats;
    int linesAt4;
  };
  // The guess depends on the span the duration falls in: 4 beats from 1.5 seconds, 8 from 3, 16
  // from 6 and 32 from 12 up to, but not including, 24. Lines are beats times lines per beat, so
  // 3.0 seconds give 8 * 4 = 32. Outside these spans the guess is 0 beats and the line count -1.
  const TCase cases[] = {{1.0, 0, -1},   {1.5, 4, 16},   {2.0, 4, 16},   {2.999, 4, 16}, {3.0, 8, 32},
                         {5.99, 8, 32},  {6.0, 16, 64},  {12.0, 32, 128}, {23.9, 32, 128}, {24.0, 0, -1},
                         {30.0, 0, -1}};
  for (const TCase& c : cases) {
    EXPECT_EQ(GuessBeatCount(c.seconds), c.beats) << c.seconds;
    TSample& sample = AddSample();
    // At rate 1000 a frame is a millisecond, so 2.999 seconds stay just below the edge at 3.0.
    // Rounding keeps a product slightly under a whole number from losing a frame.
    FillSample(sample, int(std::lround(c.seconds * 1000)), 1, {0.0f}, 1000);
    EXPECT_EQ(sample.DurationInLines(4), c.linesAt4) << c.seconds;
  }
  EXPECT_EQ(AddSample().DurationInLines(4), -1);
}

// ---- sample editor state

TEST_F(SampleTest, SelectionEditsSwapAndClamp) {
  struct TCase {
    const char* what;
    int start, end;
    void (TSample::*edit)(int);
    int value;
    int newStart, newEnd;
  };
  // An edit that crosses the other end makes the two change roles: with 10..20, a start of 30
  // gives 20..30. Values outside the 100 frames land on 0 or 100.
  const TCase cases[] = {
      {"start past end", 10, 20, &TSample::SetSelectionStart, 30, 20, 30},
      {"end before start", 10, 20, &TSample::SetSelectionEnd, 5, 5, 10},
      {"start inside", 10, 20, &TSample::SetSelectionStart, 15, 15, 20},
      {"end past data", 10, 20, &TSample::SetSelectionEnd, 500, 10, 100},
      {"start before data", 10, 20, &TSample::SetSelectionStart, -7, 0, 20},
  };
  TSample& sample = AddSample();
  FillSample(sample, 100, 1, {0.0f});
  VelmoraTest::TBangCounter counter;
  sample.SelectionChangedObservable().AddObserver(&counter, &VelmoraTest::TBangCounter::Heard);
  for (const TCase& c : cases) {
    sample.SetSelectionRange(TRange<int>{c.start, c.end});
    (sample.*c.edit)(c.value);
    EXPECT_EQ(sample.SelectionRange(), (TRange<int>{c.newStart, c.newEnd})) << c.what;
  }
  // Five cases with two calls each: a call notifies once, even where both ends change.
  EXPECT_EQ(counter.mCount, 10);
  sample.SetSelectionRange(TRange<int>{-1, -1});
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{-1, -1}));
  // The counter is local to this test while the sample is owned elsewhere, so it has to be taken
  // off before it goes out of scope.
  sample.SelectionChangedObservable().RemoveObserver(&counter, &VelmoraTest::TBangCounter::Heard);
}

TEST_F(SampleTest, DisplayEditsClampToTheData) {
  TSample& sample = AddSample();
  // Without data the length can't fall below 1 and the start has nowhere to go but 0.
  sample.SetDisplayLength(0);
  EXPECT_EQ(int(sample.DisplayLength()), 1);
  sample.SetDisplayStart(50);
  EXPECT_EQ(int(sample.DisplayStart()), 0);

  FillSample(sample, 1000, 1, {0.0f});
  EXPECT_EQ(sample.DisplayRange(), (TRange<int>{0, 1000}));
  VelmoraTest::TBangCounter counter;
  sample.DisplayChangedObservable().AddObserver(&counter, &VelmoraTest::TBangCounter::Heard);
  sample.SetDisplayRange(TRange<int>{100, 300});
  EXPECT_EQ(sample.DisplayRange(), (TRange<int>{100, 300}));
  // Start and length both changed, yet observers hear one notification; setting the same range
  // again gives none.
  EXPECT_EQ(counter.mCount, 1);
  sample.SetDisplayRange(TRange<int>{100, 300});
  EXPECT_EQ(counter.mCount, 1);
  // Growing takes the start first, so the length isn't cut by the old one.
  sample.SetDisplayRange(TRange<int>{0, 1000});
  EXPECT_EQ(sample.DisplayRange(), (TRange<int>{0, 1000}));
  // The length of 300 is kept and the range moves back to end at frame 1000, so it starts at 700.
  // The same limit stops the start of 5000 below.
  sample.SetDisplayRange(TRange<int>{900, 1200});
  EXPECT_EQ(sample.DisplayRange(), (TRange<int>{700, 1000}));
  sample.SetDisplayStart(5000);
  EXPECT_EQ(int(sample.DisplayStart()), 700);

  sample.SetVZoomFactor(2.0f);
  sample.SetSelectionRange(TRange<int>{10, 20});
  sample.SetSelectedChannel(TAudioTypes::kChannelLeft);
  sample.ResetDisplayAndSelection();
  EXPECT_EQ(sample.DisplayRange(), (TRange<int>{0, 1000}));
  EXPECT_EQ(float(sample.VZoomFactor()), 1.0f);
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{-1, -1}));
  EXPECT_EQ(sample.SelectedChannel().EnumValue(), TAudioTypes::kChannelLeftAndRight);
  sample.DisplayChangedObservable().RemoveObserver(&counter, &VelmoraTest::TBangCounter::Heard);
}

TEST_F(SampleTest, ClampDisplayAndSelectionFollowsShorterData) {
  TSample& sample = AddSample();
  FillSample(sample, 1000, 1, {0.0f});
  sample.SetDisplayRange(TRange<int>{600, 1000});
  sample.SetSelectionRange(TRange<int>{900, 950});
  FillSample(sample, 500, 1, {0.0f});
  // Written straight to the members, because the Set methods would clamp the values on the way in.
  // They describe a view of the former 1000 frames while the data now has 500.
  sample.DisplayStart() = 600;
  sample.DisplayLength() = 400;
  sample.SelectionRangeStart() = 950;
  sample.SelectionRangeEnd() = 900;
  sample.ClampDisplayAndSelection();
  // The length of 400 still fits and is kept, so the start becomes 500 - 400 = 100. Both selection
  // ends lie past the data and meet at 500.
  EXPECT_EQ(sample.DisplayRange(), (TRange<int>{100, 500}));
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{500, 500}));
  // No data: the display never starts before the first frame.
  sample.ClearSampleData();
  sample.DisplayLength() = 10;
  sample.ClampDisplayAndSelection();
  EXPECT_EQ(sample.DisplayRange(), (TRange<int>{0, 1}));
}

// ---- slices' names and properties

TEST_F(SampleTest, SlicesAreNamedAfterTheFirstSampleAndFollowItsRenames) {
  TSample& first = AddSample();
  FillSample(first, 4000, 1, {100.0f});
  first.Name() = TString(u"Loop");
  first.Volume() = 0.5f;
  first.Transpose() = char(3);
  first.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kPingPong);
  // The slice samples are added by hand along with the markers. Sample 0 is the sliced one, so
  // sample i is the slice that starts at marker i - 1.
  for (int i = 1; i <= 10; ++i) {
    first.SliceMarkers().Append(new TSampleSliceMarker(unsigned(i * 100)));
    AddSample();
  }
  TSample& slice = *Generator().Sample(10);
  slice.InitializeAsSlice();
  // The slice number in the name is hexadecimal, so slice 10 reads 0A.
  EXPECT_EQ(Utf8(slice.Name()), "Loop (S#0A)");
  EXPECT_TRUE(slice.IsAlias());
  EXPECT_EQ(float(slice.Volume()), 0.5f);
  EXPECT_EQ(int(slice.Transpose()), 3);
  EXPECT_EQ(slice.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kPingPong);
  // Loop points count from the slice's own start: it begins at frame 1000 of 4000, which leaves
  // 3000.
  EXPECT_EQ(unsigned(slice.LoopStart()), 0u);
  EXPECT_EQ(unsigned(slice.LoopEnd()), 3000u);  // to the end: marker 10 doesn't exist

  TSample& other = *Generator().Sample(1);
  other.InitializeAsSlice();
  EXPECT_EQ(Utf8(other.Name()), "Loop (S#01)");
  first.Name() = TString(u"Kick");
  EXPECT_EQ(Utf8(other.Name()), "Kick (S#01)");
  EXPECT_EQ(Utf8(slice.Name()), "Kick (S#0A)");
}

// ---- keyzones

TEST_F(SampleTest, KeyzoneRangesAreOrderedAndOlderFieldsOnlyRead) {
  TSampleSplitMapping mapping;
  mapping.NoteStart() = 60;
  mapping.NoteEnd() = 40;
  EXPECT_EQ(mapping.NoteRange(), (TRange<int>{40, 60}));
  EXPECT_EQ(mapping.VelocityRange(), (TRange<int>{0, 127}));
  mapping.LoadFromMemory(VelmoraTest::ToBytes(
      "<?xml version=\"1.0\"?><SampleSplitMapping><UseEnvelopes>false</UseEnvelopes>"
      "<SampleIndex>3</SampleIndex></SampleSplitMapping>"));
  EXPECT_FALSE(mapping.UseEnvelopesLegacy());
  EXPECT_EQ(mapping.SampleIndexLegacy(), 3);
  EXPECT_EQ(ForcedXml(mapping).find("SampleIndex"), std::string::npos);
}

// ---- presets

TEST_F(SampleTest, PresetWildcardsFollowTheData) {
  TSample& sample = AddSample();
  EXPECT_EQ(Utf8(sample.PresetTypeName()), "Sample");
  EXPECT_EQ(Utf8(sample.PresetFileWildcard()), "*.wav");
  // This fill and the next differ only in the rate, which alone turns the choice back to wav.
  // FLAC's stream header has 20 bits for the rate, at most 1048575, so 2000000 doesn't fit.
  FillSample(sample, 10, 1, {0.0f}, 44100, 24);
  EXPECT_EQ(Utf8(sample.PresetFileWildcard()), "*.flac");
  FillSample(sample, 10, 1, {0.0f}, 2000000, 24);
  EXPECT_EQ(Utf8(sample.PresetFileWildcard()), "*.wav");
  EXPECT_EQ(sample.PresetFileWildcards().Count(), 2);
  EXPECT_TRUE(Utf8(sample.UserPresetFolder().Path()).find("Samples") != std::string::npos);
}

}  // namespace velmora
