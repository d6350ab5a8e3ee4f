#include <chrono>
#include <string>
#include <vector>

#include "files/FileKinds.h"
#include "files/MidiFileBytes.h"
#include "files/MidiImporter.h"
#include "files/ZippedDocumentTestSupport.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/memory/ScopeExit.h"
#include "model/devices/Envelope.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/MidiControlSlots.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/instrument/InstrumentMidiGenerator.h"
#include "model/song/GlobalSongData.h"
#include "model/song/Pattern.h"
#include "model/song/PatternLine.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/PatternTrackAutomation.h"
#include "model/song/SequencerTrack.h"
#include "support/TestText.h"
#include "support/ThreadProcessorTime.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::TMidiBytes;
using VelmoraTest::Utf8;

using TTexts = std::vector<std::string>;

// The import of an 8 kB file of 882 slots takes a third to half a second
// of the processor in an optimised build (making its 8000 pattern tracks
// is most of it), about five seconds with the sanitizers; freeing the song
// a tenth of that.
constexpr std::chrono::seconds kQuickImport = WorkBound(std::chrono::seconds(1), std::chrono::seconds(20));
constexpr std::chrono::seconds kQuickFree = WorkBound(std::chrono::seconds(1), std::chrono::seconds(10));

class MidiImporterTest : public ZippedDocumentTest {
 protected:
  MidiImporterTest() : mpOptions(new TMidiImportPrefs()) {}

  // A new song converted from the tracks, at 12 ticks a line.
  TVelmoraSong& Import(const std::vector<TMidiBytes>& tracks, int division = 96) {
    const std::string path = mFolder + "Import.mid";
    VelmoraTest::WriteFileBytes(path, VelmoraTest::MidiFileOfTracks(division, tracks));
    mpImported = new TVelmoraSong(127);
    mpImported->GlobalSongData()->TicksPerLine().SetValue(12);
    TMidiImporter importer(*mpImported, *mpOptions);
    importer.Load(Text(path));
    importer.Convert();
    return *mpImported;
  }

  // "note instrument volume panning" of a note column.
  std::string Cell(int track, int line, int column, int pattern = 0) const {
    const TPatternLineNoteColumn& cell =
        mpImported->PatternPool()->PatternTrack(pattern, track)->Line(line).NoteColumn(column);
    return Utf8(NoteToText(cell.mNote) + u" " + InstrumentToText(cell.mInstrument) + u" " + VolPanToText(cell.mVolume) +
                u" " + VolPanToText(cell.mPanning));
  }
  // "number amount" of the master's first effect column.
  std::string MasterEffect(int line, int pattern = 0) const {
    const TPatternLineEffectColumn& cell =
        mpImported->PatternPool()->PatternTrack(pattern, mpImported->SequencerTrackCount())->Line(line).EffectColumn(0);
    return Utf8(EffectNumberToText(cell.mNumber) + u" " + EffectValueToText(cell.mValue));
  }
  // 2000 notes on 8 channels, a chord each 85 ticks: 882 patterns at one
  // line a pattern, in a file of 8 kB. Its name.
  std::string WriteCrowdedFile() const {
    TMidiBytes track;
    for (int step = 0; step < 250; ++step) {
      for (int channel = 0; channel < 8; ++channel) {
        track.NoteOn(channel == 0 && step > 0 ? 85 : 0, channel, 36 + step % 48, 100);
      }
    }
    const std::vector<uint8_t> bytes = VelmoraTest::MidiFileOfTracks(96, {track});
    EXPECT_GT(bytes.size(), 7000u);
    EXPECT_LT(bytes.size(), 9000u);
    VelmoraTest::WriteFileBytes(mFolder + "Crowded.mid", bytes);
    return "Crowded.mid";
  }
  TSequencerTrack& Track(int index) const { return *mpImported->Tracks().At(index); }
  std::string InstrumentName(int index) const { return Utf8(mpImported->Instrument(index)->Name().Value()); }
  TInstrumentMidiGenerator& Generator(int index) const {
    return static_cast<TVelmoraInstrument*>(mpImported->Instrument(index))->MidiGenerator();
  }

  TPtr<TMidiImportPrefs> mpOptions;
  TPtr<TVelmoraSong> mpImported;
};

TEST_F(MidiImporterTest, NotesLandOnLinesWithDelaysAndVolumes) {
  // 96 ticks a quarter, 4 lines a beat, 12 ticks a line: 24 MIDI ticks a
  // line, 2 a song tick.
  Import({TMidiBytes()
              .NoteOn(24, 0, 60, 127)
              .NoteOff(72, 0, 60)     // 96: line 4
              .NoteOn(6, 1, 62, 100)  // 102: line 4, 3 ticks in
              .NoteOff(48, 1, 62)     // 150: line 6, 3 ticks in
              .NoteOn(0, 0, 64, 0x7E)
              .NoteOn(1, 0, 65, 1)         // 151: rounds up to the 76th song tick
              .Event(49, {0x90, 120, 64})  // no note above 119
              .NoteOn(0, 2, 119, 0)});     // a note-off of a note never played
  EXPECT_EQ(mpImported->SequencerTrackCount(), 3);
  EXPECT_EQ(mpImported->GlobalSongData()->LinesPerBeat().Value(), 4);
  EXPECT_EQ(mpImported->GlobalSongData()->BeatsPerMin().Value(), 125.0f);
  EXPECT_EQ(Cell(0, 1, 0), "C-5 00 .. ..");
  EXPECT_EQ(Cell(0, 4, 0), "OFF .. .. ..");
  EXPECT_EQ(Cell(0, 6, 0), "E-5 00 7E Q3");
  EXPECT_EQ(Cell(0, 6, 1), "F-5 00 01 Q4");
  EXPECT_EQ(Cell(0, 8, 2), "--- .. .. ..");
  // Each channel has an instrument of its own.
  EXPECT_EQ(Cell(1, 4, 0), "D-5 01 64 Q3");
  EXPECT_EQ(Cell(1, 6, 0), "OFF .. .. Q3");
  EXPECT_EQ(Track(0).NumberOfVisibleNoteColumns(), 2);
  EXPECT_EQ(Track(1).NumberOfVisibleNoteColumns(), 1);
  EXPECT_TRUE(Track(0).VolumeColumnIsVisible());
  EXPECT_TRUE(Track(1).PanningColumnIsVisible());
  EXPECT_EQ(Track(2).Name(), Text("Track 01"));
  EXPECT_TRUE(mpImported->PatternPool()->PatternTrack(0, 2)->Line(0).IsEmpty());
}

TEST_F(MidiImporterTest, NotesEndingOnTheirLineAreCut) {
  struct TCase {
    const char* mName;
    TMidiBytes mBytes;
    std::string mCell;
  };
  const TCase cases[] = {
      {"on and off at once", TMidiBytes().NoteOn(0, 0, 60, 127).NoteOff(0, 0, 60), "C-5 00 .. C1"},
      {"off later on the line", TMidiBytes().NoteOn(0, 0, 60, 127).NoteOff(8, 0, 60), "C-5 00 .. C4"},
      {"velocity 0 ends the note", TMidiBytes().NoteOn(0, 0, 60, 100).NoteOn(8, 0, 60, 0), "C-5 00 64 C4"},
      // A delayed note keeps its delay: the cut goes into the volume.
      {"delayed, full velocity", TMidiBytes().NoteOn(2, 0, 60, 127).NoteOff(4, 0, 60), "C-5 00 C3 Q1"},
      {"delayed, loud", TMidiBytes().NoteOn(2, 0, 60, 0x50).NoteOff(4, 0, 60), "C-5 00 C3 Q1"},
      {"delayed, soft", TMidiBytes().NoteOn(2, 0, 60, 0x20).NoteOff(4, 0, 60), "C-5 00 C3 Q1"},
      {"pressure then the cut", TMidiBytes().NoteOn(0, 0, 60, 127).Event(0, {0xA0, 60, 0x10}).NoteOff(4, 0, 60),
       "C-5 00 10 C2"},
      {"delayed pressure then the cut",
       TMidiBytes().NoteOn(2, 0, 60, 0x7E).Event(2, {0xA0, 60, 0x10}).NoteOff(2, 0, 60), "C-5 00 C3 Q2"},
  };
  for (const TCase& test : cases) {
    Import({test.mBytes});
    EXPECT_EQ(Cell(0, 0, 0), test.mCell) << test.mName;
  }
}

TEST_F(MidiImporterTest, ChordsTakeColumnsAndTheOldestGivesWay) {
  TMidiBytes chord;
  for (int i = 0; i < 13; ++i) {
    chord.NoteOn(0, 0, 48 + i, 127);
  }
  // The thirteenth note took column 0: the first note's end finds no column.
  chord.NoteOff(24, 0, 48).NoteOff(0, 0, 60).NoteOff(0, 0, 49);
  Import({chord});
  EXPECT_EQ(Track(0).NumberOfVisibleNoteColumns(), 12);
  EXPECT_EQ(Cell(0, 0, 0), "C-4 00 .. ..");
  EXPECT_EQ(Cell(0, 0, 11), "B-4 00 .. ..");
  EXPECT_EQ(Cell(0, 1, 0), "OFF .. .. ..");
  EXPECT_EQ(Cell(0, 1, 1), "OFF .. .. ..");
  EXPECT_EQ(Cell(0, 1, 2), "--- .. .. ..");

  Import({TMidiBytes().NoteOn(0, 0, 60, 127).NoteOn(0, 0, 64, 127).NoteOff(24, 0, 60).NoteOn(0, 0, 67, 127)});
  EXPECT_EQ(Track(0).NumberOfVisibleNoteColumns(), 2);
  EXPECT_EQ(Cell(0, 0, 1), "E-5 00 .. ..");
  // Column 0 is free again, but its cell holds the note-off: it takes the
  // new note.
  EXPECT_EQ(Cell(0, 1, 0), "G-5 00 .. ..");
}

TEST_F(MidiImporterTest, TempoEventsWriteTheMasterTrack) {
  Import({TMidiBytes()
              .Tempo(0, 500000)
              .Tempo(24, 100000)
              .Tempo(24, 4000000)
              .Tempo(24, 0)
              .Raw({0x18, 0xFF, 0x51, 0x02, 0x07, 0xA1})  // too short
              .NoteOn(0, 0, 60, 127)});
  EXPECT_EQ(MasterEffect(0), "ZT 78");
  EXPECT_EQ(MasterEffect(1), "ZT FF");
  EXPECT_EQ(MasterEffect(2), "ZT 20");
  EXPECT_EQ(MasterEffect(3), "ZT FF");
  EXPECT_EQ(MasterEffect(4), "00 00");
}

TEST_F(MidiImporterTest, InstrumentsFollowProgramsBanksAndNames) {
  mpOptions->mMidiDeviceName.SetValue(TString());
  Import({TMidiBytes()
              .Program(0, 0, 0)
              .NoteOn(0, 0, 60, 127)
              .Program(0, 0, 5)
              .NoteOn(24, 0, 62, 127)
              .Program(0, 0, 0)
              .NoteOn(24, 0, 64, 127)
              .Control(0, 1, 0, 1)
              .Control(0, 1, 32, 2)
              .NoteOn(0, 1, 60, 127),
          TMidiBytes().Meta(0, 0x04, "Strings").NoteOn(0, 3, 60, 127).Program(24, 3, 7).NoteOn(0, 3, 60, 127)});
  ASSERT_EQ(mpImported->InstrumentCount(), 5);
  EXPECT_EQ(InstrumentName(0), "MIDI Instr.");
  EXPECT_EQ(InstrumentName(1), "MIDI Instr. (2)");
  // Program 0 on channel 0 again: the first instrument.
  EXPECT_EQ(Cell(0, 1, 1), "D-5 01 .. ..");
  EXPECT_EQ(Cell(0, 2, 2), "E-5 00 .. ..");
  // Channel 1 kept program 0 of the track and selected bank 1 * 128 + 2.
  EXPECT_EQ(InstrumentName(2), "MIDI Instr. (3)");
  EXPECT_EQ(Cell(1, 2, 0), "C-5 02 .. ..");
  EXPECT_EQ(Generator(2).Bank().Value(), 130);
  EXPECT_EQ(Generator(2).Program().Value(), 0);
  EXPECT_EQ(Generator(2).Channel().Value(), 1);
  EXPECT_EQ(InstrumentName(3), "Strings");
  EXPECT_EQ(InstrumentName(4), "Strings (2)");
  EXPECT_EQ(Generator(3).Program().Value(), -1);
  EXPECT_EQ(Generator(3).Bank().Value(), -1);
  EXPECT_EQ(Generator(4).Program().Value(), 7);
  EXPECT_EQ(Generator(4).Channel().Value(), 3);

  // With a device the instruments have no base name.
  mpOptions->mMidiDeviceName.SetValue(Text("Synth Out"));
  Import({TMidiBytes().Program(0, 0, 3).NoteOn(0, 0, 60, 127).Program(0, 0, 4).NoteOn(0, 0, 62, 127)});
  EXPECT_EQ(InstrumentName(0), "");
  EXPECT_EQ(InstrumentName(1), "");
  EXPECT_EQ(Utf8(Generator(1).DeviceName()), "Synth Out");
  EXPECT_EQ(Generator(1).Program().Value(), 4);

  // Without instruments to create the generators stay as they are.
  mpOptions->mCreateInstruments.SetValue(false);
  Import({TMidiBytes().Program(0, 0, 3).NoteOn(0, 0, 60, 127)});
  EXPECT_EQ(Utf8(Generator(0).DeviceName()), "");
  EXPECT_EQ(Generator(0).Program().Value(), -1);
}

TEST_F(MidiImporterTest, MoreKeysThanInstrumentsUseTheLast) {
  TMidiBytes programs;
  for (int bank = 0; bank < 3; ++bank) {
    programs.Control(0, 0, 0, bank);
    for (int program = 0; program < 128; ++program) {
      programs.Program(0, 0, program).NoteOn(0, 0, 60, 127).NoteOff(0, 0, 60);
    }
  }
  Import({programs});
  EXPECT_EQ(mpImported->InstrumentCount(), TMidiImporter::kMaxInstruments);
  EXPECT_EQ(InstrumentName(254), "MIDI Instr. (255)");
  // The last instrument keeps the name of its own key.
  EXPECT_EQ(Generator(254).Program().Value(), 126);
}

TEST_F(MidiImporterTest, TracksAreNamedAfterTheirMidiTrack) {
  Import({TMidiBytes().NoteOn(0, 1, 60, 127).NoteOn(0, 9, 36, 127),
          TMidiBytes().Meta(0, 0x03, "Caf\xE9 Bass").Meta(0, 0x02, "Someone").NoteOn(0, 2, 40, 127),
          TMidiBytes().Meta(0, 0x03, "Lead \xC3\xA9").NoteOn(0, 0, 40, 127)});
  ASSERT_EQ(mpImported->SequencerTrackCount(), 4);
  EXPECT_EQ(Track(0).Name(), Text("Track 01"));
  EXPECT_EQ(Track(1).Name(), Text("Track 01"));
  // Windows-1252 text as Windows wrote it; UTF-8 as it is.
  EXPECT_EQ(Utf8(Track(2).Name()), "Caf\xC3\xA9 Bass");
  EXPECT_EQ(Utf8(Track(3).Name()), "Lead \xC3\xA9");
  const auto& comments = mpImported->GlobalSongData()->SongComments();
  ASSERT_EQ(comments.Count(), 2);
  EXPECT_EQ(Utf8(comments.Value(0)), "Copyright by:");
  EXPECT_EQ(Utf8(comments.Value(1)), "Someone");
}

TEST_F(MidiImporterTest, PatternsSplitTheSongAndStopAtAThousand) {
  mpOptions->mLinesPerPattern.SetValue(16);
  Import({TMidiBytes().NoteOn(0, 0, 60, 127).NoteOff(24, 0, 60).NoteOn(16 * 24, 0, 62, 127)});
  ASSERT_EQ(mpImported->PatternPool()->PatternCount(), 2);
  EXPECT_EQ(mpImported->PatternSequence()->PositionCount(), 2);
  EXPECT_EQ(mpImported->PatternSequence()->Entry(1)->Pattern(), 1);
  EXPECT_EQ(mpImported->PatternPool()->NumberOfLines(1), 16);
  EXPECT_EQ(Cell(0, 1, 0, 1), "D-5 00 .. ..");
  EXPECT_TRUE(mMessages.mMessages.empty());

  // Options out of range are taken at their nearest limit.
  mpOptions->mLinesPerPattern.SetValue(0);
  mpOptions->mLinesPerBeat.SetValue(1000);
  // 32 song ticks a MIDI tick, 12 a pattern.
  Import({TMidiBytes().NoteOn(0, 0, 60, 127).NoteOn(1, 1, 62, 127).NoteOn(1, 2, 64, 127)});
  EXPECT_EQ(mpImported->GlobalSongData()->LinesPerBeat().Value(), 256);
  EXPECT_EQ(mpImported->PatternPool()->PatternCount(), 6);
  EXPECT_EQ(mpImported->PatternPool()->NumberOfLines(5), 1);
  EXPECT_EQ(Cell(2, 0, 0, 5), "E-5 02 .. Q4");

  mpOptions->mLinesPerPattern.SetValue(1);
  mpOptions->mLinesPerBeat.SetValue(1);
  Import({TMidiBytes().NoteOn(0, 0, 60, 127).Tempo(1000 * 96, 500000).NoteOn(1000 * 96, 0, 62, 127)});
  EXPECT_EQ(mpImported->PatternPool()->PatternCount(), 1000);
  EXPECT_EQ(mpImported->PatternSequence()->PositionCount(), 1000);
  EXPECT_EQ(Cell(0, 0, 0, 999), "--- .. .. ..");
  EXPECT_EQ(mMessages.mMessages,
            TTexts{"1: The MIDI file is too big to be imported - some events will be skipped.\nPlease try to "
                   "increase the pattern length in the Im/Export preferences and try again."});
}

namespace {

// The "*Instr. MIDI Control" device as the importer meets it: the slots'
// face over 35 slot parameters after the device's own first one. It writes
// down what it was told.
class TControlTestDevice : public TEffectDevice, public TMidiControlSlots {
 public:
  TControlTestDevice() : TEffectDevice(TString(u"ControlTest"), TString(), TString()) {
    for (int i = 0; i < kSlotCount; ++i) {
      mpSlots[i] = new TFilterDeviceParameter(Text("Slot " + std::to_string(i)), TRange<float>{0.0f, 127.0f}, 0.0f,
                                              TFilterDeviceParameter::kContinuousParameter, 0,
                                              TFilterDeviceParameter::kDeviceOnly);
      RegisterParameter(mpSlots[i].Get(), Text("mpSlot" + std::to_string(i)));
    }
    UpdateElementName();
  }
  void SetLinkedInstrument(int instrument) override { mLinkedInstrument = instrument; }
  void SetSlot(int slot, TControllerType type, int number, const TString& name) override {
    mSlots.push_back(std::to_string(slot) + ": " + std::to_string(type) + " " + std::to_string(number) + " " +
                     Utf8(name));
  }
  void SetVisiblePages(int pages) override { mVisiblePages = pages; }

  TPtr<TFilterDeviceParameter> mpSlots[kSlotCount];
  int mLinkedInstrument = -1;
  TTexts mSlots;
  int mVisiblePages = 0;
};

}  // namespace

class MidiControlImportTest : public MidiImporterTest {
 protected:
  MidiControlImportTest() {
    TList<TFilterDeviceFactory::TDeviceInfo> records;
    TFilterDeviceFactory::TDeviceInfo record;
    record.mCategory = Text("Audio/Effects/Native");
    record.mDisplayName = Text("*Instr. MIDI Control");
    record.mTypeName = Text("TControlTestDevice");
    record.mCreator = [] { return TPtr<TFilterDevice>(new TControlTestDevice()); };
    records.Append(record);
    TFilterDeviceFactory::Instance()->RegisterDevices(records, Text("Audio/Effects/Native"));
  }

  TControlTestDevice& Device(int index) const {
    return dynamic_cast<TControlTestDevice&>(*Track(0).TrackDeviceChain()->Device(index));
  }
  // "time value" of each point of the envelope of (device, parameter).
  TTexts Points(int device, int parameter) const {
    const TPatternTrackEnvelope* envelope =
        mpImported->PatternPool()->PatternTrack(0, 0)->Automation().FindEnvelope(device, parameter);
    TTexts points;
    for (int i = 0; envelope && i < envelope->Envelope().PointCount(); ++i) {
      const TEnvelopePoint point = envelope->Envelope().Point(i);
      points.push_back(std::to_string(point.mTime) + " " + std::to_string(point.mValue));
    }
    return points;
  }
};

TEST_F(MidiControlImportTest, ControllersAutomateControlDevicesTwelveEach) {
  TMidiBytes events;
  events.Program(0, 0, 3).Event(0, {0xE0, 0x00, 0x40}).Event(24, {0xD0, 0x40});
  for (int controller = 1; controller <= 13; ++controller) {
    events.Control(controller == 1 ? 24 : 0, 0, controller, 127);
  }
  events.Control(24, 0, 1, 0).Control(0, 0, 32, 5).NoteOn(0, 0, 60, 127);
  Import({events});
  ASSERT_EQ(Track(0).TrackDeviceChain()->DeviceCount(), 3);
  EXPECT_EQ(Device(1).mLinkedInstrument, 0);
  EXPECT_EQ(Device(1).mSlots.size(), 2u + 12u);
  EXPECT_EQ(Device(1).mSlots[0], "0: 0 0 Untitled");
  EXPECT_EQ(Device(1).mSlots[1], "1: 1 0 Untitled");
  EXPECT_EQ(Device(1).mSlots[2], "2: 2 1 Modulation Wheel");
  EXPECT_EQ(Device(1).mSlots[3], "3: 2 2 Breath Contoller");
  EXPECT_EQ(Device(1).mSlots[4], "4: 2 3 CC From File");
  EXPECT_EQ(Device(1).mSlots.back(), "13: 2 12 CC From File");
  EXPECT_EQ(Device(1).mVisiblePages, 3);
  EXPECT_EQ(Device(2).mSlots, TTexts{"2: 2 13 CC From File"});
  EXPECT_EQ(Device(2).mVisiblePages, 1);
  EXPECT_EQ(Points(1, 1), TTexts{"0 0.500000"});
  EXPECT_EQ(Points(1, 2), TTexts{"256 " + std::to_string(64.0f / 127.0f)});
  EXPECT_EQ(Points(1, 3), (TTexts{"512 1.000000", "768 0.000000"}));
  EXPECT_EQ(Points(1, 14), TTexts{"512 1.000000"});
  EXPECT_EQ(Points(2, 3), TTexts{"512 1.000000"});
  // The bank's change after the controllers picks another instrument for
  // the note, not for the devices.
  EXPECT_EQ(Cell(0, 3, 0), "C-5 01 .. ..");
}

TEST_F(MidiControlImportTest, EachSongTrackHasItsOwnDevicesAndSlots) {
  Import({TMidiBytes().Control(0, 0, 7, 100).Control(0, 1, 10, 64).Event(0, {0xD1, 0x7F}).Control(0, 1, 7, 0)});
  ASSERT_EQ(Track(1).TrackDeviceChain()->DeviceCount(), 2);
  const auto& second = dynamic_cast<TControlTestDevice&>(*Track(1).TrackDeviceChain()->Device(1));
  EXPECT_EQ(second.mSlots, (TTexts{"2: 2 10 Pan", "1: 1 0 Untitled", "3: 2 7 Volume"}));
  EXPECT_EQ(second.mLinkedInstrument, 1);
  EXPECT_EQ(Device(1).mSlots, TTexts{"2: 2 7 Volume"});
  EXPECT_EQ(Device(1).mVisiblePages, 1);
}

// The import holds the marks back to one update at its end: the slots the
// file's controllers automate, in patterns far down the sequence, are
// marked as having envelopes; the others are not.
TEST_F(MidiControlImportTest, TheMarksAreRightAfterAnImportOfManySlots) {
  mpOptions->mLinesPerPattern.SetValue(1);
  Import({TMidiBytes().NoteOn(0, 0, 60, 127).Control(24 * 40, 0, 7, 100).Control(24 * 300, 0, 10, 64)});
  ASSERT_GT(mpImported->PatternSequence()->PositionCount(), 300);
  const TFilterDevice& device = Device(1);
  EXPECT_EQ(Device(1).mSlots, (TTexts{"2: 2 7 Volume", "3: 2 10 Pan"}));
  std::string marked;
  for (int parameter = 1; parameter < device.ParameterCount(); ++parameter) {
    if (device.Parameter(parameter)->HasAutomationEnvelope()) marked += std::to_string(parameter) + " ";
    EXPECT_FALSE(device.Parameter(parameter)->IsAutomated()) << parameter;
  }
  EXPECT_EQ(marked, "3 4 ");
}

TEST_F(MidiImporterTest, WithoutControlDevicesControllersLeaveNoTrace) {
  mpOptions->mCreateMidiCCDevices.SetValue(false);
  Import({TMidiBytes()
              .Control(0, 0, 1, 64)
              .Control(0, 0, 7, 100)
              .Event(0, {0xE0, 0x00, 0x40})
              .Event(0, {0xD0, 0x20})
              .Control(0, 0, 0, 1)
              .NoteOn(0, 0, 60, 127)});
  EXPECT_EQ(Track(0).TrackDeviceChain()->DeviceCount(), 1);
  EXPECT_EQ(mpImported->PatternPool()->PatternTrack(0, 0)->Automation().EnvelopeCount(), 0);
  EXPECT_EQ(Generator(0).Bank().Value(), 128);
}

TEST_F(MidiImporterTest, ControllerNames) {
  const std::pair<int, const char*> names[] = {{0, "Bank Select"}, {1, "Modulation Wheel"}, {2, "Breath Contoller"},
                                               {10, "Pan"},        {64, "Sustain"},         {95, "Phaser Depth"},
                                               {127, "Poly On"},   {3, "CC From File"},     {96, "CC From File"}};
  for (const auto& [controller, name] : names) {
    EXPECT_EQ(Utf8(MidiControllerName(controller)), name) << controller;
  }
}

// ---- the file handler's import

TEST_F(MidiImporterTest, LoadingAMidiFileImportsAndActivatesIt) {
  VelmoraTest::WriteFileBytes(
      mFolder + "My Song.mid",
      VelmoraTest::MidiFileOfTracks(96, {TMidiBytes().NoteOn(0, 0, 60, 127).NoteOn(0, 4, 62, 127)}));
  Handler().MidiImportPrefs().mLinesPerBeat.SetValue(8);
  TVelmoraSongViewsPrefs::Instance()->mpMidiImportPrefs->mLinesPerBeat.SetValue(6);
  ASSERT_TRUE(Handler().Load(TDirectory(Text(mFolder)), Text("My Song.mid"), kFileKindSong, {}));
  TVelmoraSong* song = Handler().LoadedSong();
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(Utf8(song->GlobalSongData()->SongName().Value()), "My Song");
  EXPECT_EQ(Utf8(song->FileName()), mFolder + "My Song.mid");
  // A plain load takes the stored options.
  EXPECT_EQ(song->GlobalSongData()->LinesPerBeat().Value(), 6);
  EXPECT_EQ(song->SequencerTrackCount(), 2);
  EXPECT_EQ(mMessages.mMessages, (TTexts{"0: Importing a MIDI file...", "0: MIDI file was successfully imported."}));
}

// An 8 kB file of 2000 notes on 8 channels spread over 882 one-line
// patterns (24 MIDI ticks a line) fills as many sequence slots: the pool
// grows once and the song's references and marks are counted once for the
// import, not once a slot.
TEST_F(MidiImporterTest, AFileOfManySlotsImportsQuickly) {
  const std::string name = WriteCrowdedFile();
  Handler().MidiImportPrefs().mLinesPerPattern.SetValue(1);
  TVelmoraSongViewsPrefs::Instance()->mpMidiImportPrefs->mLinesPerPattern.SetValue(1);
  const auto start = ThreadProcessorTime();
  ASSERT_TRUE(Handler().Load(TDirectory(Text(mFolder)), Text(name), kFileKindSong, {}));
  const auto took = ThreadProcessorTime() - start;
  TVelmoraSong* song = Handler().LoadedSong();
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->SequencerTrackCount(), 8);
  EXPECT_EQ(song->PatternSequence()->PositionCount(), 882);
  EXPECT_EQ(song->PatternPool()->PatternCount(), 882);
  for (const int slot : {0, 1, 440, 881}) {
    EXPECT_EQ(song->PatternSequence()->Entry(slot)->Pattern(), slot);
  }
  EXPECT_LT(took, kQuickImport) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

// Every preset node of a song, each pattern track among them, hears of
// changed user presets through one notifier, as in the plug-in: freeing
// the song drops thousands of its subscribers one by one.
TEST_F(MidiImporterTest, AnImportedSongOfManySlotsIsFreedQuickly) {
  InitPresetLibraries();
  const TScopeExit finalize([] { FinalizePresetLibraries(); });
  const std::string path = mFolder + WriteCrowdedFile();
  mpOptions->mLinesPerPattern.SetValue(1);
  TPtr<TVelmoraSong> song(new TVelmoraSong(0));
  {
    TMidiImporter importer(*song, *mpOptions);
    importer.Load(Text(path));
    importer.Convert();
  }
  ASSERT_EQ(song->PatternPool()->PatternCount(), 882);
  TList<TObserver*> subscribers;
  UserPresetsChangedNotifier()->CopyObservers(subscribers);
  EXPECT_GT(subscribers.Count(), 882 * 8);

  const auto start = ThreadProcessorTime();
  song = nullptr;
  const auto took = ThreadProcessorTime() - start;
  EXPECT_LT(took, kQuickFree) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  // The pattern tracks went; the few nodes the test player's commands
  // still hold stay.
  UserPresetsChangedNotifier()->CopyObservers(subscribers);
  EXPECT_LT(subscribers.Count(), 882);
}

TEST_F(MidiImporterTest, RefusedFilesActivateNoSong) {
  // A note on every channel of 16 tracks: 256 song tracks.
  std::vector<TMidiBytes> crowded(16);
  for (TMidiBytes& track : crowded) {
    for (int channel = 0; channel < 16; ++channel) track.NoteOn(0, channel, 60, 100);
  }
  const std::vector<std::pair<std::vector<uint8_t>, std::string>> files = {
      {VelmoraTest::MidiFileOfTracks(96, crowded),
       "The MIDI file needs 256 tracks (one for each channel of each track that has events), more than the 255 a "
       "song may hold. Import failed."},
      {TMidiBytes().Id("MThd").Long(6).Word(0).Word(1).Word(0x8000).mBytes, "Sorry, SMPTE timecode is not supported!"},
      {VelmoraTest::MidiFileBytes(96, 2, {VelmoraTest::MidiChunk("MTrk", {})}), "Unexpected end of file!"},
      {TMidiBytes().Id("MThd").Long(7).mBytes, "This is not a MIDI file! Wrong header size."},
  };
  for (const auto& [bytes, error] : files) {
    mMessages.mMessages.clear();
    VelmoraTest::WriteFileBytes(mFolder + "Bad.mid", bytes);
    EXPECT_FALSE(Handler().ImportMidiFile(TDirectory(Text(mFolder)), Text("Bad.mid")));
    EXPECT_EQ(Handler().LoadedSong(), nullptr);
    EXPECT_EQ(CurrentSong(), mpSong.Get());
    EXPECT_EQ(mMessages.mMessages, (TTexts{"0: Importing a MIDI file...", "2: " + error}));
  }
  EXPECT_FALSE(Handler().ImportMidiFile(TDirectory(Text(mFolder)), Text("Missing.mid")));
  EXPECT_EQ(mMessages.mMessages.back(), "2: Could not open the file!");
}

}  // namespace velmora
