/*
 * Checks the import of older song files, both as whole files and section by section. The section
 * tests build a body as bytes, write it to a real file, let a reader fill a new song, and compare
 * the song's state with literal values. Thrown text comes back as a string, with an empty one
 * meaning success, so good and bad input can share one table. Tests that read several sections
 * keep them in file order and pass the same song through, because the later steps work on what the
 * earlier ones stored.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio_io/midi/MidiIO.h"
#include "files/ImportedSongFixups.h"
#include "files/LegacySongFiles.h"
#include "files/legacy/LegacyTestSupport.h"
#include "foundation/threads/Singleton.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/instrument/InstrumentMidiGenerator.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/song/FakeEngine.h"
#include "model/song/GlobalSongData.h"
#include "model/song/Pattern.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/PatternTrackAutomation.h"
#include "model/song/SequencerTrack.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using namespace LegacyFiles;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// The digit in front tells the kind of message: this failure text carries 2, the progress texts
// compared below carry 0. A full stop follows the thrown text, so an error that ends in an
// exclamation mark is expected as "Unexpected end of file!.".
const std::string kFailed = "2: Loading failed with the error:\n";

// Import runs a whole file through the handler, while Read runs a single reader on bare bytes.
// Cell and Effect turn pattern contents into text, so one comparison covers all fields of a cell
// and a mismatch prints something readable.
class LegacySongs : public LegacyFilesTest {
 protected:
  // The modulation devices are listed as the plug-in lists them.
  LegacySongs() { RegisterSampleModulationDeviceTypes(); }

  // A new song as the import makes it; the current song while it lives.
  static TPtr<TVelmoraSong> NewSong() { return TPtr<TVelmoraSong>(new TVelmoraSong(127)); }

  // The same file name is written each time, replacing the bytes of the call before. Earlier
  // messages are dropped ahead of the import, so a TakeMessages afterwards holds only what this
  // import said.
  bool Import(const std::string& fileTag, const TSongSections& sections) {
    Write("Old.vms", SongFile(fileTag, sections));
    TakeMessages();
    return Handler().ImportLegacySong(Folder(), Text("Old.vms"));
  }

  // Reads the bytes with `read` into the song; the thrown text, or "" and
  // the whole input read.
  std::string Read(TVelmoraSong& song, const TChunkBytes& bytes,
                   const std::function<void(TVelmoraSong&, TFile&)>& read) {
    const std::unique_ptr<TFile> file = Open(bytes.mBytes);
    const std::string error = VelmoraTest::ThrownText([&] { read(song, *file); });
    if (error.empty()) {
      // Stopping short or reading too far would make the next section start at the wrong byte, so
      // success also requires the position to equal the size. After a throw the position is
      // wherever the reader gave up and is not compared.
      EXPECT_EQ(int64_t(bytes.Size()), file->Position());
    }
    return error;
  }

  static TPatternTrack& PatternTrack(const TVelmoraSong& song, int pattern, int track) {
    return *song.PatternPool()->PatternTrack(pattern, track);
  }
  // The order is note, instrument, volume, panning, with dots for an empty value. Note 48 with
  // instrument 3, volume 0x40 and no panning reads "C-4 03 40 ..".
  static std::string Cell(const TVelmoraSong& song, int pattern, int track, int line, int column) {
    const TPatternLineNoteColumn& cell = PatternTrack(song, pattern, track).Line(line).NoteColumn(column);
    return Utf8(NoteToText(cell.mNote)) + " " + Utf8(InstrumentToText(cell.mInstrument)) + " " +
           Utf8(VolPanToText(cell.mVolume)) + " " + Utf8(VolPanToText(cell.mPanning));
  }
  // The number appears as hexadecimal text but the value as a decimal, so number 0x0C with value
  // 0x10 reads "0C 16".
  static std::string Effect(const TVelmoraSong& song, int pattern, int track, int line, int column) {
    const TPatternLineEffectColumn& effect = PatternTrack(song, pattern, track).Line(line).EffectColumn(column);
    return Utf8(EffectNumberToText(effect.mNumber)) + " " + std::to_string(effect.mValue.mValue);
  }
};

// The progress of the sections, each once, in order.
std::vector<std::string> SectionTexts(const std::vector<std::string>& messages) {
  const std::string prefix = "0: Loading Velmora Plexa song -> ";
  std::vector<std::string> texts;
  for (const std::string& message : messages) {
    // Pattern progress differs with the number of patterns, so it is left out here and compared in
    // the pattern test. Messages without the prefix, such as the opening one with the version
    // name, are skipped too.
    if (message.rfind(prefix, 0) != 0 || message.find("PatternData") != std::string::npos) continue;
    const std::string text = message.substr(prefix.size());
    // Only neighbouring repeats are merged. A section reported again after another one would
    // appear twice and break the comparison, which is how the order is checked.
    if (texts.empty() || texts.back() != text) texts.push_back(text);
  }
  return texts;
}

// Each row changes the file tag or one section of the smallest song and runs the whole import. A
// row that loads must replace the current song; a row that fails must leave the current song, the
// loaded song and the held name as they were.
TEST_F(LegacySongs, VersionNamesSectionFramesAndFailures) {
  InitializeMidiIO();
  TMidiIO& midi = *TMidiIO::Instance();
  TTestPlayer player;
  SetFileHandlerPlayer(&player);
  midi.Start();
  mpSong->GlobalSongData()->SongName().SetValue(Text("Held"));
  struct TCase {
    const char* mWhat;
    // Tags with zero bytes inside need the explicit length of 9, as a plain literal would end at
    // the first zero. The short "VMS018" relies on the zeros being filled in behind it.
    std::string mFileTag;
    std::function<void(TSongSections&)> mChange;
    // The version name, or the failure's text.
    std::string mResult;
  };
  const auto none = [](TSongSections&) {};
  // The first three rows load. Rows with a wrong section tag fail after the version is recognised,
  // and the last two are refused for the file tag itself. The padded header tag is 19 bytes long
  // with a zero where the last blank belongs, so a comparison that ignored the padding would
  // wrongly accept it.
  const TCase cases[] = {
      {"oldest", std::string("VMS04\0\0\0\0", 9), none, "1.0 song"},
      {"newest", std::string("VMS018\0\0\0", 9), none, "1.5.1 song"},
      {"beta", std::string("VMS013\0\0\0", 9), none, "1.27 Beta0 song"},
      {"a fourth header version", "VMS018", [](TSongSections& s) { s[0].mTag = "Header V03"; },
       "A header chunk was expected but was not found!"},
      {"a padding blank that is not one", "VMS018",
       [](TSongSections& s) { s[0].mTag = std::string("Header V02        \0", 19); },
       "A header chunk was expected but was not found!"},
      {"sections out of order", "VMS018", [](TSongSections& s) { std::swap(s[1], s[2]); },
       "A Pattern chunk was expected but was not found!"},
      {"a missing sample data section", "VMS018", [](TSongSections& s) { s[8].mTag = "SampleData V01"; },
       "A sample data chunk was expected but was not found!"},
      {"no zero after the number", std::string("VMS04x\0\0\0", 9), none, "This is not a Velmora Plexa file!"},
      {"too old", std::string("VMS03\0\0\0\0", 9), none, "This is not a Velmora Plexa file!"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mWhat);
    TSongSections sections = SmallestSong();
    test.mChange(sections);
    TVelmoraSong* const pBefore = CurrentSong();
    TVelmoraSong* const pLoadedBefore = Handler().LoadedSong();
    // The count is reset for each row, since the player is shared by the whole table.
    player.mMidiReenabled = 0;
    const bool loaded = Import(test.mFileTag, sections);
    const std::vector<std::string> messages = TakeMessages();
    // MIDI stops once the song is begun.
    TLegacyFileTag tag{};
    // The array starts zeroed, so the bytes behind a shorter text stay zero. The text must not be
    // longer than the array, because the copy does not check.
    std::copy(test.mFileTag.begin(), test.mFileTag.end(), tag.begin());
    EXPECT_TRUE(midi.IsRunning());
    // A recognised tag means the import got far enough to stop MIDI, so it must be re-enabled
    // exactly once, even if a section fails later: "sections out of order" expects 1. An unknown
    // tag such as VMS03 expects 0, as MIDI was never touched.
    EXPECT_EQ(LegacySongVersionName(tag) ? 1 : 0, player.mMidiReenabled);
    if (!loaded) {
      EXPECT_EQ(kFailed + test.mResult + ".", messages.back());
      EXPECT_EQ(pBefore, CurrentSong());
      EXPECT_EQ(pLoadedBefore, Handler().LoadedSong());
      EXPECT_EQ("Held", Utf8(mpSong->GlobalSongData()->SongName().Value()));
      continue;
    }
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ("0: Attempting to load a Velmora Plexa " + test.mResult + "...", messages.front());
    EXPECT_EQ(SectionTexts(messages),
              (std::vector<std::string>{"Header...", "Patterns...", "Pattern Sequence...", "Song Properties...",
                                        "DSP Chains...", "Track Automation...", "Instruments...",
                                        "Instrument Envelopes...", "Sample Data..."}));
    ASSERT_NE(nullptr, Handler().LoadedSong());
    EXPECT_EQ(Handler().LoadedSong(), CurrentSong());
    EXPECT_EQ("Song", Utf8(Handler().LoadedSong()->GlobalSongData()->SongName().Value()));
  }
  // A short file and a missing one end the same way.
  std::vector<uint8_t> bytes = SongFile("VMS018", SmallestSong());
  // Cutting 30 bytes off the end leaves the tag and the first sections intact, so the failure
  // comes from running out of data and not from a wrong tag.
  bytes.resize(bytes.size() - 30);
  Write("Short.vms", bytes);
  EXPECT_FALSE(Handler().ImportLegacySong(Folder(), Text("Short.vms")));
  EXPECT_EQ(kFailed + "Unexpected end of file!.", TakeMessages().back());
  EXPECT_FALSE(Handler().ImportLegacySong(Folder(), Text("None.vms")));
  EXPECT_EQ(kFailed + "The file is not accessible!.", TakeMessages().back());
  // The player is a local of this test, so the handler must let go of it before the test returns.
  SetFileHandlerPlayer(nullptr);
  ShutdownMidiIO();
  // With the creator and destroyer cleared after the shutdown, the MIDI singleton set up here does
  // not carry over into later tests.
  SetGlobalSlotCreator(TSingleton<TMidiIO>::Slot(), nullptr);
  SetGlobalSlotDestroyer(TSingleton<TMidiIO>::Slot(), nullptr);
}

TEST_F(LegacySongs, TheDispatcherImportsOlderSongs) {
  Write("Old.vms", SongFile("VMS018", SmallestSong()));
  // Nothing tells Load that the file is an older song: the kind is left to detection, which has to
  // lead to the legacy import. The loaded song must then carry the full path, folder included.
  ASSERT_TRUE(Handler().Load(Folder(), Text("Old.vms"), kFileKindDetect, {}));
  ASSERT_NE(nullptr, Handler().LoadedSong());
  EXPECT_EQ(mFolder + "Old.vms", Utf8(Handler().LoadedSong()->FileName()));
}

TEST_F(LegacySongs, HeaderBodies) {
  struct TCase {
    const char* mWhat;
    int mVersion;
    TChunkBytes mBytes;
    std::string mName;
    int mEngine;
    std::vector<std::string> mComments;
  };
  // Version 0 is spelled out byte by byte: three fixed texts of 20 bytes, a line count, then the
  // lines. Its 0xE9 is one character and must come out as the two UTF-8 bytes C3 A9, while the
  // version 1 row stores UTF-8 already and must keep it.
  const TCase cases[] = {
      {"one character per byte",
       0,
       TChunkBytes().Fixed("Caf\xE9", 20).Fixed("Me", 20).Fixed("x", 20).Int(1).String("Line"),
       "Caf\xC3\xA9",
       0,
       {"Line"}},
      {"third text dropped",
       1,
       HeaderBody({.mVersion = 1, .mName = "N\xC3\xBC", .mComments = {"a", "b"}}),
       "N\xC3\xBC",
       0,
       {"a", "b"}},
      {"engine flag", 2, HeaderBody({.mVersion = 2, .mEngineFlag = true}), "Song", 1, {}},
      {"no comments", 2, HeaderBody({.mVersion = 2}), "Song", 0, {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mWhat);
    const TPtr<TVelmoraSong> song = NewSong();
    // The song already holds a comment before the read, so a reader that appended instead of
    // replacing would show "old" in the result. The row without comments must end with an empty
    // list.
    song->GlobalSongData()->SongComments().Append(Text("old"));
    ASSERT_EQ("", Read(*song, test.mBytes,
                       [&](TVelmoraSong& s, TFile& file) { ReadLegacySongHeader(s, file, test.mVersion); }));
    TGlobalSongData& data = *song->GlobalSongData();
    EXPECT_EQ(test.mName, Utf8(data.SongName().Value()));
    EXPECT_EQ(test.mEngine, data.PlaybackEngineVersion().Value());
    std::vector<std::string> comments;
    for (int i = 0; i < data.SongComments().Count(); ++i) comments.push_back(Utf8(data.SongComments().Value(i)));
    EXPECT_EQ(test.mComments, comments);
  }
}

// Cells of one column over the lines, missing ones empty.
std::vector<TNoteCell> NoteLines(std::initializer_list<std::pair<size_t, TNoteCell>> cells) {
  std::vector<TNoteCell> lines;
  for (const auto& [line, cell] : cells) {
    if (lines.size() <= line) lines.resize(line + 1);
    lines[line] = cell;
  }
  return lines;
}

// Exercises the special panning values of version 0, where column 0 carries values that belong
// elsewhere in the track. Four note columns are visible, so the last column, which receives the
// moved values, has index 3.
TEST_F(LegacySongs, VersionZeroPatternsSpreadTheTracksValues) {
  TPatternBody body;
  body.mVersion = 0;
  body.mTracks = {{.mName = "Drums", .mNoteColumns = 4, .mEffectColumns = 1}};
  TPatternData& pattern = body.mPatterns[0];
  pattern.mLines = 4;
  TTrackCells cells;
  cells.mNotes = {NoteLines({{0, {48, 3, 0x40, 0x95}}, {1, {121, 5, 0x20, 0x91}}, {2, {50, 7, 0x30, 0x30}}}),
                  NoteLines({{2, {52}}}),
                  {},
                  {}};
  cells.mEffects = {{{}, {0x0A, 0x20}}};
  pattern.mTracks = {cells};
  const TPtr<TVelmoraSong> song = NewSong();
  // Spreading is a second pass over the finished patterns, so it must follow the read. Directly
  // after reading, the values are still in the columns where the file stored them.
  ASSERT_EQ("", Read(*song, PatternBody(body), [](TVelmoraSong& s, TFile& file) {
              ReadLegacyPatternsV0(s, file);
              SpreadLegacyColumnValues(s);
            }));
  EXPECT_EQ(1, song->SequencerTrackCount());
  EXPECT_EQ("Drums", Utf8(song->SequencerTrack(0)->Name()));
  EXPECT_EQ(4, song->SequencerTrack(0)->NumberOfVisibleNoteColumns());
  EXPECT_EQ(4, song->PatternPool()->NumberOfLines(0));
  // 0x95: panning and instrument move to the last column.
  EXPECT_EQ("C-4 03 40 ..", Cell(*song, 0, 0, 0, 0));
  EXPECT_EQ("--- 03 .. 95", Cell(*song, 0, 0, 0, 3));
  // 0x91 also swaps the effect's number and amount; without a note column
  // 0 keeps no instrument.
  EXPECT_EQ("--- .. 20 ..", Cell(*song, 0, 0, 1, 0));
  EXPECT_EQ("--- 05 .. 91", Cell(*song, 0, 0, 1, 3));
  // The stored effect was number 0x0A with amount 0x20. After the swap the number is 0x20 and the
  // amount 0x0A, shown as decimal 10.
  EXPECT_EQ("20 10", Effect(*song, 0, 0, 1, 0));
  // Other values stay; notes of other columns take column 0's values.
  EXPECT_EQ("D-4 07 30 30", Cell(*song, 0, 0, 2, 0));
  EXPECT_EQ("E-4 07 30 30", Cell(*song, 0, 0, 2, 1));
}

// Runs one body through both readers, so what differs between the versions stands out: version 2
// adds pattern names, progress messages and empty tracks that store no data.
TEST_F(LegacySongs, VersionOneAndTwoPatterns) {
  TPatternBody body;
  body.mTracks = {{.mName = "Lead", .mNoteColumns = 2, .mEffectColumns = 1, .mPanning = true},
                  {.mName = "Bass", .mNoteColumns = 1, .mEffectColumns = 0, .mVolume = true}};
  // Two entries mean two tracks behind the sequencer tracks, with 2 and 1 effect columns. As there
  // are two sequencer tracks, the first of them is track 2 in the pattern.
  body.mMasterAndSendEffects = {2, 1};
  TTrackCells lead;
  // Note 120 is the note-off. Byte 200 lies beyond it and must be read as no note, while its
  // instrument 2 is kept.
  lead.mNotes = {NoteLines({{0, {60, 1, 0x80, 0x40}}, {5, {120}}}), NoteLines({{1, {200, 2}}})};
  // Three values of the same command F0 probe the speed conversion: 6 becomes F1, while 0 and 32
  // keep the number F0.
  lead.mEffects = {{{0xF0, 6}, {0xF0, 0}, {0xF0, 32}}};
  TTrackCells master;
  master.mEffects = {{{}, {}, {0x0C, 0x10}}};
  body.mPatterns = {{"Intro", 8, {lead, {}, master}}, {"Verse", 16, {{.mEmpty = true}, lead}}, {"Outro", 2, {}}};
  const std::vector<std::string> messages{
      "0: Loading Velmora Plexa song -> PatternData (allocating new Patterns)...",
      "0: Loading Velmora Plexa song -> PatternData (loading Pattern 0 from 3)",
      "0: Loading Velmora Plexa song -> PatternData (loading Pattern 1 from 3)",
      "0: Loading Velmora Plexa song -> PatternData (loading Pattern 2 from 3)",
  };
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    body.mVersion = version;
    // Version 1 stores every track's data.
    body.mPatterns[1].mTracks[0].mEmpty = version == 2;
    const TPtr<TVelmoraSong> song = NewSong();
    // Empties the list so that the comparison after the read sees only the reader's own messages.
    TakeMessages();
    ASSERT_EQ("", Read(*song, PatternBody(body), [version](TVelmoraSong& s, TFile& file) {
                // Speed commands are converted in the cells already in the song, so the conversion
                // has to come after the patterns are read.
                version == 1 ? ReadLegacyPatternsV1(s, file) : ReadLegacyPatternsV2(s, file);
                ConvertLegacySpeedCommands(s);
              }));
    // Version 1 reports no pattern progress. Version 2 reports the allocation once and then each
    // pattern, numbered from 0, so the last of three is "Pattern 2 from 3".
    EXPECT_EQ(version == 2 ? messages : std::vector<std::string>{}, TakeMessages());
    ASSERT_EQ(2, song->SequencerTrackCount());
    ASSERT_EQ(2, song->MasterAndSendTrackCount());
    ASSERT_EQ(3, song->PatternPool()->PatternCount());
    const TSequencerTrack& first = *song->SequencerTrack(0);
    EXPECT_EQ("Lead", Utf8(first.Name()));
    EXPECT_EQ(2, first.NumberOfVisibleNoteColumns());
    EXPECT_TRUE(first.PanningColumnIsVisible());
    EXPECT_FALSE(first.VolumeColumnIsVisible());
    EXPECT_EQ(0, song->SequencerTrack(1)->NumberOfVisibleEffectColumns());
    EXPECT_TRUE(song->SequencerTrack(1)->VolumeColumnIsVisible());
    EXPECT_EQ(2, song->SequencerTrack(2)->NumberOfVisibleEffectColumns());
    // Version 1 is expected to leave the name empty, although the body passed in names the pattern
    // "Verse".
    EXPECT_EQ(version == 2 ? "Verse" : "", Utf8(song->PatternPool()->Pattern(1)->Name()));
    EXPECT_EQ(16, song->PatternPool()->NumberOfLines(1));
    EXPECT_EQ("C-5 01 80 40", Cell(*song, 0, 0, 0, 0));
    EXPECT_EQ("OFF .. .. ..", Cell(*song, 0, 0, 5, 0));
    // A note byte past the note-off is no note.
    EXPECT_EQ("--- 02 .. ..", Cell(*song, 0, 0, 1, 1));
    EXPECT_EQ("F1 6", Effect(*song, 0, 0, 0, 0));
    EXPECT_EQ("F0 0", Effect(*song, 0, 0, 1, 0));
    EXPECT_EQ("F0 32", Effect(*song, 0, 0, 2, 0));
    EXPECT_EQ("0C 16", Effect(*song, 0, 2, 2, 0));
    // An empty track reads no data: the next track's follows at once.
    EXPECT_FALSE(PatternTrack(*song, 1, 0).HasNonEmptyLines() && version == 2);
    // The lead cells sit on track 1 in this pattern. Had the reader consumed bytes for the empty
    // track 0, these values would be shifted or lost.
    EXPECT_EQ("C-5 01 80 40", Cell(*song, 1, 1, 0, 0));
  }
}

TEST_F(LegacySongs, SequenceForms) {
  struct TCase {
    const char* mWhat;
    TSequenceBody mBody;
    int mStart;
    int mEnd;
    std::vector<int> mPositions;
  };
  // Loop ends are limited to the last position, so 5 to 9 in a song of 4 becomes 3 to 3, and
  // swapped ends are put in order. The older forms give only a start and loop to the last
  // position: start 1 of 3 gives 1 to 2, and start 200 of 8 gives 7 to 7. Positions without an
  // entry play pattern 0, and -1 for both ends means no loop.
  const TCase cases[] = {
      {"loop past the end",
       {.mLength = 4, .mLoopStart = 5, .mLoopEnd = 9, .mPatterns = {1, 2, 3, 4}},
       3,
       3,
       {1, 2, 3, 4}},
      {"loop ends swapped",
       {.mLength = 16, .mLoopStart = 9, .mLoopEnd = 2, .mPatterns = {0}},
       2,
       9,
       std::vector<int>(16, 0)},
      {"pattern past the pool", {.mLength = 2, .mPatterns = {40, 7}}, -1, -1, {9, 7}},
      {"short list", {.mLength = 3, .mPatterns = {5}}, -1, -1, {5, 0, 0}},
      {"older tag",
       {.mForm = TSequenceForm::kTagged00, .mLength = 3, .mLoopStart = 1, .mPatterns = {2, 3, 4}},
       1,
       2,
       {2, 3, 4}},
      {"untagged",
       {.mForm = TSequenceForm::kUntagged, .mLength = 8, .mLoopStart = 200, .mPatterns = {6, 5}},
       7,
       7,
       {6, 5, 0, 0, 0, 0, 0, 0}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mWhat);
    const TPtr<TVelmoraSong> song = NewSong();
    // With ten patterns the highest index is 9, which is what the stored pattern 40 must come out
    // as.
    song->PatternPool()->SetNumberOfPatterns(10);
    ASSERT_EQ("", Read(*song, SequenceBody(test.mBody), &ReadLegacySequence));
    const TPatternSequence& sequence = *song->PatternSequence();
    // Starting from -2 keeps an output that was never written apart from -1, the result for no
    // loop.
    int start = -2;
    int end = -2;
    sequence.LoopSelection().OrderedRange(start, end);
    EXPECT_EQ(test.mStart, start);
    EXPECT_EQ(test.mEnd, end);
    std::vector<int> positions;
    for (int p = 0; p < sequence.PositionCount(); ++p) positions.push_back(sequence.Entry(p)->Pattern());
    EXPECT_EQ(test.mPositions, positions);
    // A pattern index past the pool is lowered to fit; the pool must not grow to match it.
    EXPECT_EQ(10, song->PatternPool()->PatternCount());
  }
}

// Each row reads the song properties in one of their forms. Volume and outputs vary by row; the
// other properties are the same for all rows and are set in the loop.
TEST_F(LegacySongs, SongPropertiesAndOutputRouting) {
  TFakeEngine engine;
  engine.mOutputPairs = 4;
  struct TCase {
    const char* mWhat;
    TPropertiesBody mBody;
    // A negative number stands for the upper end of the mixer's own volume range, so the first row
    // does not repeat that limit.
    float mVolume;
    std::vector<int> mRoutings;
  };
  // Once a track names an output other than 0, stored outputs are expected one higher, so 0 and 2
  // become 1 and 3. The result is limited to the engine's 4 pairs, so 9 gives 4. The last track
  // stays at 0 whatever is stored, and a row of zeros leaves every track at 0.
  const TCase cases[] = {
      {"clamped volume", {.mMasterVolume = 9.0f, .mOutputs = {0, 0, 0}}, -1.0f, {0, 0, 0}},
      {"routed", {.mMasterVolume = 0.5f, .mOutputs = {0, 2, 7}}, 0.5f, {1, 3, 0}},
      {"untagged", {.mTagged = false, .mOutputs = {1, 0, 0}}, 1.0f, {2, 1, 0}},
      {"older form", {.mVersion = 0, .mMasterVolume = 0.25f, .mOutputs = {0, 9}}, 0.25f, {1, 4, 0}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mWhat);
    const TPtr<TVelmoraSong> song = NewSong();
    song->SetNumberOfTracks(2, 1);
    // Set to 0 beforehand so that the 1 expected below can only come from the reader.
    song->GlobalSongData()->PlaybackEngineVersion().SetValue(0);
    TPropertiesBody body = test.mBody;
    body.mTempo = 140;
    body.mTicksPerLine = 3;
    body.mCompatibility = true;
    body.mAdjustVstTempo = false;
    body.mShuffle = true;
    body.mShuffleAmounts = {1, 2, 3, 4};
    ASSERT_EQ("", Read(*song, PropertiesBody(body), [&](TVelmoraSong& s, TFile& file) {
                body.mVersion == 0 ? ReadLegacySongPropertiesV0(s, file) : ReadLegacySongProperties(s, file);
              }));
    const TGlobalSongData& data = *song->GlobalSongData();
    // Track 2 follows the two sequencer tracks, and the song's master volume lands in its mixer.
    // The cast is unchecked and relies on the mixer being the first device of the chain.
    auto* pMixer = static_cast<TTrackMixerDevice*>(song->SequencerTrack(2)->TrackDeviceChain()->Device(0));
    EXPECT_FLOAT_EQ(test.mVolume < 0 ? pMixer->mpVolume->Range().mMax : test.mVolume, pMixer->mpVolume->Value());
    EXPECT_FLOAT_EQ(140.0f, const_cast<TGlobalSongData&>(data).BeatsPerMin().Value());
    EXPECT_EQ(3, const_cast<TGlobalSongData&>(data).TicksPerLine().Value());
    // The file has a single compatibility flag, and reading it must switch on both this mode and
    // the one for pitch effects.
    EXPECT_TRUE(const_cast<TGlobalSongData&>(data).SampleOffsetCompatibilityMode().Value());
    EXPECT_TRUE(const_cast<TGlobalSongData&>(data).PitchEffectsCompatibilityMode().Value());
    // Only the tagged form of version 1 stores this setting, so only there does the false from the
    // body arrive. The other forms are expected to end with true.
    EXPECT_EQ(!(body.mVersion == 1 && body.mTagged),
              const_cast<TGlobalSongData&>(data).AdjustVstTempoWithTPL().Value());
    EXPECT_EQ(1, const_cast<TGlobalSongData&>(data).PlaybackEngineVersion().Value());
    EXPECT_TRUE(const_cast<TGlobalSongData&>(data).ShuffleIsActive().Value());
    EXPECT_EQ(4, const_cast<TGlobalSongData&>(data).ShuffleAmounts().Value(3));
    std::vector<int> routings;
    for (int t = 0; t < song->TrackCount(); ++t) routings.push_back(song->SequencerTrack(t)->TrackRouting());
    EXPECT_EQ(test.mRoutings, routings);
  }
}

TEST_F(LegacySongs, TrackRecordsAndAutomation) {
  // The device has to be listed before the chain is read, as the record refers to it by name.
  ListTestDevice("Audio/Effects", u"Gainer");
  TChunkBytes chains;
  TTrackRecord record;
  record.mState = 2;
  // Fourteen states are stored, more than the track has columns; the surplus must be read past
  // without reaching it. The 7 in the third place is out of range and is expected as 2.
  record.mNoteColumnStates = {1, 2, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2};
  record.mName = "Keys";
  record.mNoteColumns = 3;
  record.mEffectColumns = 2;
  record.mVolume = true;
  // The mixer's own state, one the track does not know, leaves the record's.
  record.mChain[0].mData = TrackMixerChunk(0.5f, 1.0f, 0, -1);
  record.mChain.push_back({"Gainer", DeviceBlock(false, {{"Volume", TParameterRecord::kValue, 0.5f}})});
  chains.Append(TrackRecord(record));
  // An untagged record for the second track. Its 99 effect columns are expected to be cut to 8.
  chains.Append(TrackRecord({.mTagged = false, .mName = "Master", .mNoteColumns = 0, .mEffectColumns = 99}));
  // Of these five envelopes three survive. The third names a parameter its device lacks and the
  // fourth a device the chain lacks. In the two older forms the stored numbers 8 and 12 are
  // expected as parameters 0 and 1, while the newest form keeps its 3.
  TChunkBytes automation = TrackAutomation({
      {.mTag = "TrackEnvelope01", .mDevice = 0, .mParameter = 8, .mMode = 1, .mValues = std::vector<uint8_t>(64, 64)},
      {.mTag = "",
       .mDevice = 0,
       .mParameter = 12,
       .mValues =
           [] {
             std::vector<uint8_t> values(256, 255);
             values[0] = 0;
             values[63] = 200;
             values[64] = 10;
             return values;
           }()},
      {.mTag = "TrackEnvelope02", .mDevice = 1, .mParameter = 40, .mValues = {1, 2}},
      {.mTag = "TrackEnvelope03", .mDevice = 5, .mParameter = 0, .mListPoints = {{0, 0.5f}}},
      {.mTag = "TrackEnvelope03", .mDevice = 0, .mParameter = 3, .mListPoints = {{1, 0.25f}}},
  });
  // Automation is stored per track, so the second track needs its own block even though it has no
  // envelopes.
  automation.Append(TrackAutomation({}));
  const TPtr<TVelmoraSong> song = NewSong();
  song->SetNumberOfTracks(1, 1);
  song->PatternPool()->SetNumberOfPatterns(1);
  ASSERT_EQ("", Read(*song, chains.Append(automation), [](TVelmoraSong& s, TFile& file) {
              // The tracks come first because an envelope names its device by position in the
              // chain, and that chain must exist to tell valid envelopes from those to drop.
              for (int t = 0; t < s.TrackCount(); ++t) ReadLegacyTrack(*s.SequencerTrack(t), file);
              ReadLegacyTrackAutomationV2(s, file);
            }));
  TSequencerTrack& track = *song->SequencerTrack(0);
  EXPECT_EQ("Keys", Utf8(track.Name()));
  EXPECT_EQ(TSequencerTrackTypes::TTrackState(2), track.State());
  EXPECT_EQ(1, track.NoteColumnState(0).Value());
  EXPECT_EQ(2, track.NoteColumnState(2).Value());
  EXPECT_EQ(0, track.NoteColumnState(11).Value());
  EXPECT_EQ(3, track.NumberOfVisibleNoteColumns());
  EXPECT_TRUE(track.VolumeColumnIsVisible());
  ASSERT_EQ(2, track.TrackDeviceChain()->DeviceCount());
  EXPECT_EQ(8, song->SequencerTrack(1)->NumberOfVisibleEffectColumns());
  const TPatternTrackAutomation& envelopes = PatternTrack(*song, 0, 0).Automation();
  // Parameters of missing devices and parameters are dropped.
  ASSERT_EQ(3, envelopes.EnvelopeCount());
  const TEnvelope& volume = envelopes.Envelope(0)->Envelope();
  EXPECT_EQ(0, envelopes.Envelope(0)->ParameterIndex());
  EXPECT_EQ(64, volume.PointCount());
  EXPECT_EQ(TEnvelope::kPoints, volume.PlayMode());
  EXPECT_FLOAT_EQ(0.5f, volume.Point(10).mValue);
  const TEnvelope& width = envelopes.Envelope(1)->Envelope();
  EXPECT_EQ(1, envelopes.Envelope(1)->ParameterIndex());
  ASSERT_EQ(2, width.PointCount());
  EXPECT_EQ(63 * 256, width.Point(1).mTime);
  EXPECT_FLOAT_EQ(1.0f, width.Point(1).mValue);
  EXPECT_EQ(64 * 256, width.Length());
  EXPECT_EQ(3, envelopes.Envelope(2)->ParameterIndex());
  // The point list counts its times in lines.
  EXPECT_EQ(256, envelopes.Envelope(2)->Envelope().Point(0).mTime);
  EXPECT_FLOAT_EQ(0.25f, envelopes.Envelope(2)->Envelope().Point(0).mValue);
}

TEST_F(LegacySongs, InstrumentSections) {
  TInstrumentRecord piano;
  piano.mName = "Piano";
  TSampleEntry low;
  low.mBaseNote = 36;
  low.mLeft = {100, 200, -100};
  TSampleEntry high = low;
  high.mBaseNote = 60;
  // The step from -32768 to 32767 is 65535, more than 16 signed bits can hold. The sum gets back
  // to 32767 only by wrapping round.
  high.mLeft = {-32768, 32767, 32767};
  piano.mSamples[0] = low;
  piano.mSamples[2] = high;
  piano.mMidi = {.mPresent = true, .mBaseNote = 36};
  TEnvelopeBlock block;
  block.mRecords[3].mFollower = true;
  block.mFilterType = 3;
  for (const int version : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(version);
    const TPtr<TVelmoraSong> song = NewSong();
    // The envelope section has forms 0 to 2 only, so instrument versions 3 and 4 are paired with
    // form 2.
    const int envelopes = std::min(version, 2);
    // The same tables are handed to the instrument reader and to the sample data reader, so they
    // must live across both calls, with the instruments read first.
    TLegacySongSlotTables slots;
    ASSERT_EQ("", Read(*song,
                       InstrumentsBody(version, {{5, piano}})
                           .Append(EnvelopesBody(envelopes, {{5, block}}))
                           .Append(SongSampleData({{5, piano}})),
                       [&](TVelmoraSong& s, TFile& file) {
                         ReadLegacySongInstruments(s, file, version, slots);
                         // All 128 instruments must be there before the later sections are read,
                         // even though only slot 5 holds a record.
                         EXPECT_EQ(128, s.InstrumentCount());
                         ReadLegacySongEnvelopes(s, file, envelopes);
                         ReadLegacySongSampleData(s, file, slots);
                       }));
    auto& instrument = static_cast<TVelmoraInstrument&>(*song->Instrument(5));
    EXPECT_EQ("Piano", Utf8(instrument.Name().Value()));
    // The MIDI base note 36 is expected as a transpose of 12 from version 2 on; in versions 0 and
    // 1 the transpose stays 0.
    EXPECT_EQ(version <= 1 ? 0 : 12, instrument.MidiGenerator().Transpose().Value());
    const TSample& sample = *instrument.SampleGenerator().Sample(0);
    ASSERT_TRUE(sample.HasSampleData());
    // Sample values keep their 16-bit scale as floats, so 100 stays 100.0 and is not brought into
    // the range of -1 to 1.
    EXPECT_EQ((std::vector<float>{100.0f, 200.0f, -100.0f}),
              std::vector<float>(sample.Buffer()->ChannelData(0), sample.Buffer()->ChannelData(0) + 3));
    // Differences summed past 32767 wrap.
    const TSample& wrapped = *instrument.SampleGenerator().Sample(2);
    EXPECT_EQ(32767.0f, wrapped.Buffer()->ChannelData(0)[2]);
    const TSampleModulationSet& set = *instrument.SampleGenerator().ModulationSet(0);
    // The stored filter type 3 is expected as 4 from envelope form 2, and as 9 from forms 0 and 1.
    EXPECT_EQ(envelopes == 2 ? 4 : 9, const_cast<TSampleModulationSet&>(set).FilterTypeObservable().Value());
    EXPECT_EQ(1, const_cast<TSampleModulationSet&>(set).FilterBankVersionObservable().Value());
  }
}

// Counts size what is read, within the song's limits; outside them the
// import ends with a text naming the count, before anything is read for it.
TEST_F(LegacySongs, BadCountsEndTheImportNamingTheCount) {
  const auto patterns = [](int version) {
    return [version](TVelmoraSong& s, TFile& file) {
      version == 0 ? ReadLegacyPatternsV0(s, file)
                   : (version == 1 ? ReadLegacyPatternsV1(s, file) : ReadLegacyPatternsV2(s, file));
    };
  };
  const auto track = [](TVelmoraSong& s, TFile& file) { ReadLegacyTrack(*s.SequencerTrack(0), file); };
  TPatternBody wide;
  wide.mVersion = 0;
  // Large but valid: 70 tracks here and 300 patterns below must load without an error, so the
  // limits may not be set too tight.
  wide.mTracks.assign(70, TTrackLayout());
  wide.mPatterns[0].mLines = 2;
  TPatternBody many;
  many.mVersion = 1;
  many.mPatterns.assign(300, {.mLines = 1});
  TPatternBody columns;
  columns.mVersion = 1;
  columns.mTracks[0].mNoteColumns = 13;
  TPatternBody lines;
  lines.mPatterns[0].mLines = 513;
  struct TCase {
    const char* mWhat;
    TChunkBytes mBytes;
    std::function<void(TVelmoraSong&, TFile&)> mRead;
    std::string mError;
  };
  // The bytes of most bad rows stop right after the count, so a reader that went on would report
  // the end of the file instead of the count. Track counts are judged by their sum as well: 200
  // and 100 are refused as 300. The 1000 sequence entries pass as a count and then fail for lack
  // of data.
  const TCase cases[] = {
      {"70 tracks of version 0", PatternBody(wide), patterns(0), ""},
      {"300 patterns of version 1", PatternBody(many), patterns(1), ""},
      {"negative tracks", TChunkBytes().Int(-1).Int(1).Int(1), patterns(1), "Invalid number of tracks (-1)"},
      {"too many tracks", TChunkBytes().Int(200).Int(100).Int(1), patterns(1), "Invalid number of tracks (300)"},
      {"too many patterns", TChunkBytes().Int(1).Int(1).Int(5000), patterns(1), "Invalid number of patterns (5000)"},
      {"no patterns", TChunkBytes().Tag("PatternPool01").Int(0).Int(1).Int(0).Byte(1).Int(0), patterns(2),
       "Invalid number of patterns (0)"},
      {"too many note columns", PatternBody(columns), patterns(1), "Invalid number of note columns (13)"},
      {"too many lines", PatternBody(lines), patterns(2), "Invalid number of lines (513)"},
      {"negative song length", TChunkBytes().Tag("PatternSequence00").Int(-3).Int(-1).Int(0), &ReadLegacySequence,
       "Invalid number of sequence positions (-3)"},
      {"negative entry count", TChunkBytes().Tag("PatternSequence00").Int(2).Int(-1).Int(-1), &ReadLegacySequence,
       "Invalid number of sequence entries (-1)"},
      {"entries past the end", TChunkBytes().Tag("PatternSequence00").Int(2).Int(-1).Int(1000).Int(0),
       &ReadLegacySequence, "Unexpected end of file!"},
      {"negative comment count", TChunkBytes().Fixed("", 60).Int(-2),
       [](TVelmoraSong& s, TFile& file) { ReadLegacySongHeader(s, file, 0); }, "Invalid number of comment lines (-2)"},
      {"negative note column states", TChunkBytes().Tag("GlobalTrackDocument00").Int(0).Int(-1), track,
       "Invalid number of note column states (-1)"},
      {"a whole track record", TrackRecord(TTrackRecord()), track, ""},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mWhat);
    const TPtr<TVelmoraSong> song = NewSong();
    song->PatternPool()->SetNumberOfPatterns(1);
    EXPECT_EQ(test.mError, Read(*song, test.mBytes, test.mRead));
  }
  // The whole import shows the failure with the count.
  TSongSections sections = SmallestSong();
  // Valid up to the pattern count of -7, which is where the body stops. In a whole file further
  // sections follow, so running out of bytes cannot be what ends this import.
  sections[1].mBody = TChunkBytes()
                          .Tag("PatternPool01")
                          .Int(1)
                          .Int(1)
                          .Int(0)
                          .String("T")
                          .Byte(1)
                          .Byte(1)
                          .Byte(0)
                          .Byte(0)
                          .Byte(1)
                          .Int(-7);
  EXPECT_FALSE(Import("VMS018", sections));
  EXPECT_EQ(kFailed + "Invalid number of patterns (-7).", TakeMessages().back());
  // A short body anywhere is the end of the file.
  std::vector<uint8_t> bytes = TrackRecord(TTrackRecord()).mBytes;
  // The same record reads without error in the table above, so the three missing bytes are the
  // only cause of the failure.
  bytes.resize(bytes.size() - 3);
  const TPtr<TVelmoraSong> song = NewSong();
  EXPECT_EQ("Unexpected end of file!", Read(*song, TChunkBytes().Bytes(bytes), track));
}

// The first records store no split map: it follows the samples once they
// hold their data, each note going to the last sample at or below it.
TEST_F(LegacySongs, TheOldestSplitMapFollowsTheSampleData) {
  TInstrumentRecord piano;
  piano.mGeneration = TGeneration::kFirst;
  TSampleEntry low;
  low.mBaseNote = 36;
  low.mLeft = {1, 2};
  TSampleEntry high = low;
  high.mBaseNote = 60;
  piano.mSamples[1] = low;
  // Slots 1 and 3 leave gaps on purpose: the map must hold slot numbers, not a running count of
  // samples.
  piano.mSamples[3] = high;
  TSongSections sections = SmallestSong();
  // The three sections are replaced together, each with the tag and the body of its oldest form.
  sections[6] = {"Instruments V00", InstrumentsBody(0, {{0, piano}})};
  sections[7] = {"Envelopes V00", EnvelopesBody(0, {})};
  sections[8] = {"SampleData V00", SongSampleData({{0, piano}})};
  const std::unique_ptr<TFile> file = Open(SongFile("VMS04", sections));
  // Skips the file tag of 9 bytes, since the section reader expects to start at the first section.
  ASSERT_TRUE(file->Seek(9));
  const TPtr<TVelmoraSong> song = NewSong();
  ReadLegacySongSections(*song, *file);
  int map[TVelmoraInstrument::kLegacySplitMapSize] = {};
  static_cast<TVelmoraInstrument&>(*song->Instrument(0)).LegacySplitMap(map);
  // Note 35 lies below the lowest base note and maps to 0. Notes 36 to 59 go to slot 1, and from
  // 60 up to the last note, 119, they go to slot 3.
  EXPECT_EQ(0, map[35]);
  EXPECT_EQ(1, map[36]);
  EXPECT_EQ(1, map[59]);
  EXPECT_EQ(3, map[60]);
  EXPECT_EQ(3, map[119]);
}

}  // namespace

}  // namespace velmora
