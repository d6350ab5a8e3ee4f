/*
 * Checks the passes that finish a song after its import from another format: decoding pattern
 * bytes, converting speed commands, adding start commands and start values for automation, and the
 * passes over all samples. Each pass changes the song in place, so tests with several cases call
 * MakeSong before each one. SetEffect writes the input into the patterns, and Contents turns all
 * patterns into a set of short texts, which ChangesOf compares before and after a pass. The
 * expected texts therefore show both what a pass must write and that it leaves the rest alone.
 */
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "files/ImportedSongFixups.h"
#include "files/LegacySongFiles.h"
#include "files/ZippedDocumentTestSupport.h"
#include "model/devices/Envelope.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMap.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/Pattern.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/PatternTrackAutomation.h"
#include "model/song/SequencerTrack.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Utf8;

namespace {

// Reads the first two characters, so `text` needs at least two. Their case is kept, which the "f0"
// case of the speed commands depends on.
TPatternLineCharPair Code(const std::string& text) { return MakeCharPair(char16_t(text[0]), char16_t(text[1])); }

}  // namespace

// A song of two sequencer tracks and the master, each showing one effect
// column, and two patterns played at positions 0 and 1.
class ImportedSongFixups : public ZippedDocumentTest {
 protected:
  ImportedSongFixups() { MakeSong(); }

  // A new song of that form in place of the last one.
  void MakeSong() {
    mpSong = new TVelmoraSong();
    TVelmoraSong& song = *mpSong;
    // Tracks 0 and 1 become the sequencer tracks and track 2 the master; the tests use these
    // indices directly.
    song.SetNumberOfTracks(2, 1);
    song.PatternPool()->SetNumberOfPatterns(2);
    song.PatternSequence()->SetSongLength(2);
    // Pattern and position have the same number, so writing to pattern 1 means writing to a later
    // position of the song.
    song.PatternSequence()->SetPatternAt(0, 0, false);
    song.PatternSequence()->SetPatternAt(1, 1, false);
    for (int t = 0; t < song.TrackCount(); ++t) {
      // With a single column shown, one effect is enough to fill a track's line. The cases about
      // taken columns rely on this.
      song.SetNumberOfVisibleEffectColumns(t, 1);
    }
    // These start values come back in the expected commands: 125 is 7D in "F0 7D", and 6 is 06 in
    // "F1 06".
    song.GlobalSongData()->BeatsPerMin().SetValue(125.0f);
    song.GlobalSongData()->TicksPerLine().SetValue(6);
  }

  // The track belongs to the current song, so a reference to it must not be used after the next
  // MakeSong.
  TPatternTrack& Track(int pattern, int track) const { return *mpSong->PatternPool()->PatternTrack(pattern, track); }
  // Changes a copy of the line and writes the whole copy back, so the notes and other effects of
  // the line stay. The amount is cut to eight bits.
  void SetEffect(int pattern, int track, int line, int column, const std::string& number, int amount) const {
    TPatternLine text(Track(pattern, track).Line(line));
    text.SetEffectNumber(column, TPatternLineEffectNumber(Code(number)));
    text.SetEffectAmount(column, TPatternLineEffectValue(uint8_t(amount)));
    Track(pattern, track).SetLine(line, text, true);
  }
  // "pattern/track/line/column NN AA" of every effect column that holds
  // something, and "pattern/track/line n:..." of every note column 0.
  std::set<std::string> Contents() const {
    std::set<std::string> contents;
    for (int p = 0; p < mpSong->PatternPool()->PatternCount(); ++p) {
      for (int t = 0; t < mpSong->TrackCount(); ++t) {
        // Goes through all lines a pattern can hold and not just those it plays, so anything a
        // pass writes behind the end of a shortened pattern shows up too.
        for (int l = 0; l < TPatternLineContainer::kNumberOfLines; ++l) {
          const TPatternLine& line = Track(p, t).Line(l);
          const std::string place = std::to_string(p) + "/" + std::to_string(t) + "/" + std::to_string(l);
          for (int c = 0; c < line.EffectColumnCount(); ++c) {
            if (!line.EffectColumn(c).IsEmpty()) {
              contents.insert(place + "/" + std::to_string(c) + " " + EffectText(line.EffectColumn(c)));
            }
          }
          if (!line.NoteColumn(0).IsEmpty()) {
            contents.insert(place + " n:" + NoteText(line.NoteColumn(0)));
          }
        }
      }
    }
    return contents;
  }
  static std::string EffectText(const TPatternLineEffectColumn& column) {
    return Utf8(EffectNumberToText(column.mNumber) + u" " + EffectValueToText(column.mValue));
  }
  static std::string NoteText(const TPatternLineNoteColumn& column) {
    return Utf8(NoteToText(column.mNote) + u" " + InstrumentToText(column.mInstrument) + u" " +
                VolPanToText(column.mVolume) + u" " + VolPanToText(column.mPanning));
  }
  // What a pass added to the song's pattern contents (and what it removed,
  // marked "-").
  std::vector<std::string> ChangesOf(const std::function<void()>& pass) const {
    // A cell that changes its content gives two entries: turning "F0 06" into "F1 06" at the first
    // cell yields "0/0/0/0 F1 06" and "-0/0/0/0 F0 06". An empty list means the pass left the
    // contents as they were.
    const std::set<std::string> before = Contents();
    pass();
    const std::set<std::string> after = Contents();
    std::vector<std::string> changes;
    for (const std::string& entry : after) {
      if (!before.count(entry)) changes.push_back(entry);
    }
    for (const std::string& entry : before) {
      if (!after.count(entry)) changes.push_back("-" + entry);
    }
    return changes;
  }
  // Reads the amount from the master's mixer, so the expected volume command follows the mixer's
  // own start value. The mixer has to be the first device of track 2; the cast to a reference
  // throws otherwise.
  std::string PostVolumeAmount() const {
    const auto& mixer =
        dynamic_cast<const TTrackMixerDevice&>(*mpSong->SequencerTrack(2)->TrackDeviceChain()->Device(0));
    // Room for two hex digits and the closing zero.
    char text[3];
    std::snprintf(text, sizeof(text), "%02X", mixer.mpPostVolume->PatternValue());
    return text;
  }
};

TEST_F(ImportedSongFixups, DecodedCellsFillNoteAndEffectColumnZeroOfExistingTracks) {
  // Three patterns of 64 lines in the block; the song has two patterns and
  // two sequencer tracks.
  TModPatternBlock block(3, 64);
  // A cell is addressed by pattern, line and track, and holds note, instrument, volume, panning,
  // effect number and amount. This one becomes "C-4 01 40 80" with the effect "0C 20".
  block.Cell(0, 0, 0) = {48, 1, 0x40, 0x80, 0x0C, 0x20};
  // Note 120 is a note off, and 255 marks an empty instrument, volume or panning. The amount 12
  // reads 0C.
  block.Cell(0, 63, 1) = {120, 255, 255, 255, 0xFB, 12};
  // Note 130 is no note, so just the instrument 3 remains. The effect F0 with 6 comes out as F1
  // 06, because decoding also converts speed commands.
  block.Cell(1, 0, 0) = {130, 3, 255, 255, 0xF0, 6};
  // Note 121 leaves the note column empty, which is why no "n:" entry is expected. The amount 0x7D
  // is too high for a speed, so F0 stays.
  block.Cell(1, 1, 1) = {121, 255, 255, 255, 0xF0, 0x7D};
  // Note 59 lies eleven above the C-4 of 48, hence B-4. An F0 with amount 0 stays as it is.
  block.Cell(1, 2, 1) = {59, 31, 0x90, 255, 0xF0, 0};
  // The master, an unused track and a pattern the song lacks.
  block.Cell(0, 5, 2) = {50, 2, 255, 255, 0x0A, 1};
  block.Cell(0, 5, 31) = {50, 2, 255, 255, 0x0A, 1};
  block.Cell(2, 0, 0) = {50, 2, 255, 255, 0x0A, 1};
  // Whatever a line held before goes.
  TPatternLine old;
  // Fills note column 1 and effect column 2, which decoding itself never writes to, so leftovers
  // would be noticed.
  old.SetNote(1, TPatternLineNote(60));
  old.SetEffectNumber(2, TPatternLineEffectNumber(Code("0D")));
  old.SetEffectAmount(2, TPatternLineEffectValue(4));
  Track(0, 0).SetLine(0, old, true);
  Track(1, 1).SetLine(1, old, true);
  Track(0, 0).SetLine(7, old, true);

  DecodeModPatternBytes(*mpSong, block.Bytes(), block.ByteCount(), block.LastLineIndex());

  EXPECT_EQ(Contents(), (std::set<std::string>{
                            "0/0/0 n:C-4 01 40 80",
                            "0/0/0/0 0C 20",
                            "0/1/63 n:OFF .. .. ..",
                            "0/1/63/0 FB 0C",
                            "1/0/0 n:--- 03 .. ..",
                            "1/0/0/0 F1 06",
                            "1/1/1/0 F0 7D",
                            "1/1/2 n:B-4 1F 90 ..",
                            "1/1/2/0 F0 00",
                        }));
  // The instrument alone brings this line into the contents; the note 130 must be stored as empty
  // and not as a note of its own.
  EXPECT_EQ(Track(1, 0).Line(0).NoteColumn(0).mNote.mValue, kPatternLineNoteEmpty);
  // The extra columns of the old line are removed, not merely emptied.
  EXPECT_EQ(Track(0, 0).Line(0).NoteColumnCount(), 1);
  EXPECT_EQ(Track(0, 0).Line(0).EffectColumnCount(), 1);
}

TEST_F(ImportedSongFixups, DecodingStopsAtTheEndOfTheBytesAndIgnoresAPartialCell) {
  TModPatternBlock block(1, 64);
  // A cell takes six bytes, and the cell of the next track follows directly. The 11 bytes passed
  // below end one byte short of the second cell, so its D-4 must not appear.
  block.Cell(0, 0, 0) = {48, 1, 255, 255, 0, 0};
  block.Cell(0, 0, 1) = {50, 2, 255, 255, 0, 0};
  // Only the first cell and five bytes of the second.
  DecodeModPatternBytes(*mpSong, block.Bytes(), 11, 63);
  EXPECT_EQ(Contents(), (std::set<std::string>{"0/0/0 n:C-4 01 .. .."}));
  // Without bytes the count is ignored, and the song keeps what it had.
  DecodeModPatternBytes(*mpSong, nullptr, 600, 63);
  EXPECT_EQ(Contents(), (std::set<std::string>{"0/0/0 n:C-4 01 .. .."}));
}

TEST_F(ImportedSongFixups, SpeedCommandsBecomeTicksPerLineBelow32) {
  struct TCase {
    std::string mNumber;
    int mAmount;
    std::string mResult;
  };
  // As F0, amounts 1 to 31 are a speed and become F1: 31 gives "F1 1F". Zero and 32 upwards stay
  // F0. A lower-case number is converted too, while the swapped digits "0F" are another command.
  const std::vector<TCase> cases = {
      {"F0", 0, "F0 00"},  {"F0", 1, "F1 01"}, {"F0", 6, "F1 06"}, {"F0", 31, "F1 1F"},
      {"F0", 32, "F0 20"}, {"f0", 6, "F1 06"}, {"F1", 6, "F1 06"}, {"0F", 6, "0F 06"},
  };
  // Just track 0 shows eight columns; the other tracks still show one. Their column 3 is hidden,
  // and its commands have to be converted all the same.
  mpSong->SetNumberOfVisibleEffectColumns(0, 8);
  for (size_t i = 0; i < cases.size(); ++i) {
    // Effect column 3 of the lines of both patterns and of the master.
    SetEffect(int(i % 2), int(i % 3), int(i), 3, cases[i].mNumber, cases[i].mAmount);
  }
  ConvertLegacySpeedCommands(*mpSong);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(EffectText(Track(int(i % 2), int(i % 3)).Line(int(i)).EffectColumn(3)), cases[i].mResult)
        << cases[i].mNumber << " " << cases[i].mAmount;
  }
}

// A start command is added where the song changes a value later without having set it at its
// beginning; otherwise a repeated song would start with the last value. F0 carries the tempo, F1
// the ticks per line and FC the master's volume. They are placed in that order, first on the
// master and then from track 0 on.
TEST_F(ImportedSongFixups, StartCommandsGoIntoTheFirstPatternWhereTheSongNeedsThem) {
  struct TCase {
    const char* mName;
    std::function<void()> mSetup;
    std::vector<std::string> mAdded;
  };
  // Read once for all cases, as each MakeSong gives the master's mixer the same start value.
  const std::string volume = PostVolumeAmount();
  const std::vector<TCase> cases = {
      {"no start commands anywhere", [] {}, {}},
      {"tempo set on line 0 of the first position",
       [&] {
         SetEffect(0, 0, 0, 0, "F0", 0x90);
         SetEffect(1, 1, 0, 0, "F0", 0xA0);
       },
       {}},
      {"tempo only at a later position", [&] { SetEffect(1, 1, 4, 0, "F0", 0x90); }, {"0/2/0/0 F0 7D"}},
      {"tempo later equal to the start tempo", [&] { SetEffect(1, 0, 4, 0, "F0", 0x7D); }, {}},
      // Tracks are searched from the last: the master's start tempo wins
      // over track 0's other one.
      {"the last track's command counts",
       [&] {
         // 0x7D equals the start tempo of 125, so nothing is added. It stands on a later line than
         // the 0x90, which shows that the track decides and not the time.
         SetEffect(1, 2, 9, 0, "F0", 0x7D);
         SetEffect(1, 0, 3, 0, "F0", 0x90);
       },
       {}},
      {"tempo set away from line 0 of the only position that has it", [&] { SetEffect(0, 0, 5, 0, "F0", 0x90); }, {}},
      {"speed and volume later go to lines 1 and 2",
       [&] {
         SetEffect(1, 0, 0, 0, "F1", 3);
         SetEffect(1, 1, 0, 0, "FC", 1);
       },
       {"0/2/1/0 F1 06", "0/2/2/0 FC " + volume}},
      // The master's column is taken on line 1; the search wraps to track 0.
      {"a two-line first pattern starts both on line 1",
       [&] {
         mpSong->PatternPool()->SetNumberOfLines(0, 2);
         SetEffect(1, 0, 0, 0, "F1", 3);
         SetEffect(1, 1, 0, 0, "FC", 1);
       },
       {"0/2/1/0 F1 06", "0/0/1/0 FC " + volume}},
      {"a one-line first pattern starts all on line 0",
       [&] {
         mpSong->PatternPool()->SetNumberOfLines(0, 1);
         SetEffect(1, 0, 0, 0, "F0", 0x90);
         SetEffect(1, 0, 1, 0, "F1", 3);
         SetEffect(1, 1, 0, 0, "FC", 1);
       },
       {"0/2/0/0 F0 7D", "0/0/0/0 F1 06", "0/1/0/0 FC " + volume}},
      {"a filled master column moves on to the next track",
       [&] {
         // The search goes on along the same line, not down the master's column.
         SetEffect(0, 2, 0, 0, "0A", 1);
         SetEffect(1, 1, 4, 0, "F0", 0x90);
       },
       {"0/0/0/0 F0 7D"}},
      {"every column filled from the start lines on",
       [&] {
         // Four lines of three tracks with one column each leave no free place. The commands are
         // then left out; overwriting one would show as an entry starting with "-".
         mpSong->PatternPool()->SetNumberOfLines(0, 4);
         for (int line = 0; line < 4; ++line) {
           for (int track = 0; track < 3; ++track) SetEffect(0, track, line, 0, "0A", 1);
         }
         SetEffect(1, 0, 0, 0, "F0", 0x90);
         SetEffect(1, 0, 1, 0, "F1", 3);
         SetEffect(1, 1, 0, 0, "FC", 1);
       },
       {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    MakeSong();
    test.mSetup();
    // Compared after the setup has run, so the commands a case writes itself are not counted as
    // added.
    std::vector<std::string> added = ChangesOf([&] { PostImportSongFixup(*mpSong); });
    std::vector<std::string> expected = test.mAdded;
    // The cases name their commands in the order of placing, the contents come in the order of
    // their texts; sorting both makes them comparable.
    std::sort(added.begin(), added.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(added, expected);
  }
}

TEST_F(ImportedSongFixups, DrivenParametersGetTheirStartValueOnLineZero) {
  struct TCase {
    const char* mName;
    std::function<void(TTestDevice&)> mSetup;
    std::string mEnvelopes;
  };
  // Commands address the delay (device 1) by '1' and the parameter's
  // command index.
  const auto command = [](const TFilterDeviceParameter& parameter) {
    return Utf8(EffectNumberToText(TPatternLineEffectNumber(MakeDeviceEffectNumber(1, parameter.CommandIndex()))));
  };
  const auto envelope = [&](int pattern, const TFilterDeviceParameter& parameter) {
    TEnvelopePointList points;
    // The point lies away from time 0, so a start point added by mistake to an existing envelope
    // would be seen.
    points.Append(TEnvelopePoint{256, 0.75f});
    Track(pattern, 0).Automation().CreateEnvelopeFor(1, parameter.ParameterIndex(), parameter, points);
  };
  const std::vector<TCase> cases = {
      {"nothing drives it", [](TTestDevice&) {}, ""},
      {"a command at a later position", [&](TTestDevice& d) { SetEffect(1, 0, 3, 0, command(*d.mpLevel), 0x40); },
       "1:1 0:0.6"},
      {"a command on line 8 of the first pattern",
       [&](TTestDevice& d) { SetEffect(0, 0, 8, 0, command(*d.mpLevel), 0x40); }, "1:1 0:0.6"},
      {"a command on line 0 of the first pattern",
       [&](TTestDevice& d) { SetEffect(0, 0, 0, 0, command(*d.mpLevel), 0x40); }, ""},
      {"an envelope at a later position", [&](TTestDevice& d) { envelope(1, *d.mpLevel); }, "1:1 0:0.6"},
      {"an envelope in the first pattern", [&](TTestDevice& d) { envelope(0, *d.mpLevel); }, "1:1 256:0.75"},
      {"not automatable",
       [&](TTestDevice& d) {
         // Takes away just the automatable flag; the same command gave an envelope above.
         d.mpLevel->SetFlags(TFilterDeviceParameter::kDefaultFlags & ~TFilterDeviceParameter::kAutomatable);
         SetEffect(1, 0, 3, 0, command(*d.mpLevel), 0x40);
       },
       ""},
      {"the device's first parameter", [&](TTestDevice& d) { envelope(1, *d.Parameter(0)); }, ""},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    MakeSong();
    const TPtr<TTestDevice> pDevice(new TDelayTestDevice());
    // The track's mixer is device 0, so the appended device becomes device 1, as the commands and
    // the expected "1:1" assume.
    mpSong->SequencerTrack(0)->TrackDeviceChain()->AppendDevice(pDevice.Get());
    ASSERT_EQ(pDevice->mpLevel->ParameterIndex(), 1);
    // This is the value the added point has to carry. "%g" prints it as 0.6, without the rounding
    // tail of the float.
    pDevice->mpLevel->SetValue(0.6f);
    test.mSetup(*pDevice);
    AddInitialAutomationPoints(*mpSong);
    // "device:parameter time:value ..." of the first pattern's envelopes.
    std::string envelopes;
    const TPatternTrackAutomation& automation = Track(0, 0).Automation();
    for (int e = 0; e < automation.EnvelopeCount(); ++e) {
      const TPatternTrackEnvelope& found = *automation.Envelope(e);
      envelopes += std::to_string(found.DeviceIndex()) + ":" + std::to_string(found.ParameterIndex());
      for (int i = 0; i < found.Envelope().PointCount(); ++i) {
        char point[32];
        std::snprintf(point, sizeof(point), " %d:%g", found.Envelope().Point(i).mTime,
                      double(found.Envelope().Point(i).mValue));
        envelopes += point;
      }
    }
    EXPECT_EQ(envelopes, test.mEnvelopes);
    EXPECT_EQ(Track(0, 1).Automation().EnvelopeCount(), 0);
  }
}

// An imported song is never loaded as a document: the conversion steps that
// wait for a finished song run when the import finishes it.
TEST_F(ImportedSongFixups, AFinishedOlderSongsEnvelopesTakeTheirParametersPolarity) {
  // Looks for the first bipolar parameter from index 1 on. It can't be 0, because the envelope is
  // stored one index lower.
  const TFilterDevice& mixer = *mpSong->SequencerTrack(0)->TrackDeviceChain()->Device(0);
  int bipolar = -1;
  for (int i = 1; i < mixer.ParameterCount() && bipolar < 0; ++i) {
    bipolar = mixer.Parameter(i)->Bipolar() ? i : -1;
  }
  ASSERT_GT(bipolar, 0);
  // Stored before the parameters moved up by one.
  TPatternTrackEnvelope& envelope =
      *Track(0, 0).Automation().CreateEnvelope(0, bipolar - 1, TEnvelope::kUnipolar, 0.0f, 1, TEnvelopePointList());
  // Changes the envelope in place: its index goes up by one, and its polarity is taken from the
  // parameter it then belongs to, not kept as the unipolar one it was made with.
  FinishLegacySong(*mpSong, true);
  EXPECT_EQ(bipolar, envelope.ParameterIndex());
  EXPECT_EQ(TEnvelope::kBipolar, envelope.Envelope().Polarity());
}

// The song's own speed and tempo commands keep steering the master's tempo;
// an envelope there would hold the start value over them.
TEST_F(ImportedSongFixups, TheMastersTempoCommandsGetNoEnvelope) {
  // One command inside the first pattern and one at a later position: for an ordinary device
  // parameter both would bring a start envelope.
  SetEffect(0, 2, 4, 0, "ZT", 0x90);
  SetEffect(1, 0, 0, 0, "ZK", 3);
  AddInitialAutomationPoints(*mpSong);
  EXPECT_EQ(Track(0, 2).Automation().EnvelopeCount(), 0);
}

TEST_F(ImportedSongFixups, SongWidePassesReachEveryInstrument) {
  // Instruments 0 and 2 get samples, while 1 stays without any at first, so a pass must not stop
  // at an empty instrument.
  mpSong->SetNumberOfInstruments(3);
  int table[TSampleSplitMapping::kNoteCount] = {};
  // Notes 0 to 59 play sample 0 and the rest sample 1, which has to become the note ranges 0..59
  // and 60..119 of the two samples.
  for (int note = 0; note < TSampleSplitMapping::kNoteCount; ++note) table[note] = note < 60 ? 0 : 1;
  for (const int i : {0, 2}) {
    TVelmoraInstrument& instrument = Instrument(i);
    for (const char* name : {"A", "B"}) AddSample(instrument, name, 600);
    instrument.SampleGenerator().SplitMap().CreateFromLegacySplitMap(table);
  }
  mpSong->UpdateAllSampleMappings();
  for (const int i : {0, 2}) {
    TInstrumentSampleGenerator& generator = Instrument(i).SampleGenerator();
    // The old table must be used up by the pass; otherwise the notes would be mapped twice.
    EXPECT_EQ(generator.SplitMap().LegacyNoteOnMappings().NodeCount(), 0) << i;
    EXPECT_EQ(generator.Sample(0)->Mapping().NoteRange(), (TRange<int>{0, 59})) << i;
    EXPECT_EQ(generator.Sample(1)->Mapping().NoteRange(), (TRange<int>{60, 119})) << i;
  }

  // Data written in place leaves the overview behind until the samples are
  // finished; a sample without data is passed over.
  AddSample(Instrument(1), "empty", 0);
  std::vector<TSample*> written;
  for (const int i : {0, 2}) {
    TSample& sample = *Instrument(i).SampleGenerator().Sample(1);
    for (int frame = 0; frame < sample.FrameCount(); ++frame) sample.Buffer()->ChannelData(0)[frame] = 20000.0f;
    written.push_back(&sample);
  }
  // The highest entry in the overview of channel 0; negative maxima count as zero.
  const auto peak = [](const TSample& sample) {
    const TArray<int16_t>& maxima = sample.OverviewMaxima(0);
    int16_t highest = 0;
    for (int i = 0; i < maxima.Size(); ++i) highest = std::max(highest, maxima[i]);
    return highest;
  };
  // Has to be read between writing the data and finishing the samples: it is the peak of the
  // outdated overview.
  const int16_t stale = peak(*written[0]);
  mpSong->FinalizeLoadedSamples();
  for (const TSample* pSample : written) {
    EXPECT_NE(peak(*pSample), stale);
    // The peaks are compared with each other and not with 20000, so the test doesn't depend on how
    // the overview rounds.
    EXPECT_EQ(peak(*pSample), peak(*written[0]));
  }
}

}  // namespace velmora
