/*
 * Checks the instrument as a whole document: the XML it writes, what it takes from XML it reads,
 * the name it shows, and how clearing and undo treat its children. The tests work on the fixture's
 * instrument, which sits in a song so that a gesture becomes an undo step; some loads go into a
 * separate TInstrumentDocument instead. Input documents are put together from one shared opening
 * plus the elements under test. The last tests go through real files in the fixture's folder,
 * first a bare XML document and then zip archives built by the helper at the top.
 */
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/instrument/VelmoraInstrumentMetaData.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

// Leaves the root element open: a test appends the children and the closing tag, or leaves the
// closing tag out to get a document that can't be parsed.
const char kDocumentStart[] = "<?xml version=\"1.0\"?><VelmoraInstrument doc_version=\"0\">";

// Turns the list into plain UTF-8 strings, so that one EXPECT_EQ compares count, order and empty
// lines together.
std::vector<std::string> Lines(const TStringList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(Utf8(list[i]));
  return lines;
}

// An archive holding the files under the given entry names.
void MakeArchive(const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& files) {
  TZipArchive archive(Text(path));
  // ASSERT_TRUE returns from this helper only: a failure here marks the test as failed, but the
  // caller still runs on.
  ASSERT_TRUE(archive.Open(TZipArchive::kCreate));
  for (const auto& [source, entry] : files)
    ASSERT_TRUE(archive.AddNewFile(Text(source), Text(entry), 0));
  archive.Close();
}

}  // namespace

class InstrumentRootTest : public InstrumentModelTest {};

TEST_F(InstrumentRootTest, ChildrenAreWrittenInOrderAndTheEditorStateIsNot) {
  mInstrument.Name() = TString(u"Pad");
  mInstrument.PhraseEditorVisible() = true;
  // Sets note 0 to 3 and the other notes to 0. The map has to hold something, or its absence from
  // the XML below would prove nothing.
  int table[TVelmoraInstrument::kLegacySplitMapSize] = {3};
  mInstrument.SetLegacySplitMap(table);
  const std::string xml = VelmoraTest::SavedXml(mInstrument);
  // The fragments stop at the next "<", which ties an element to its exact value: "<Program>-1<"
  // would not match -10. Apart from the name, the values listed are those of an instrument that
  // hasn't been edited.
  VelmoraTest::ExpectElementsInOrder(xml, {"<VelmoraInstrument",
                                           "<SelectedPresetName>Init<",
                                           "<SelectedPresetLibrary>Bundled Content<",
                                           "<SelectedPresetIsModified>",
                                           "<Name>Pad<",
                                           "<CopyIntoNewSampleNameCounter>0<",
                                           "<CopyIntoNewInstrumentNameCounter>0<",
                                           "<GlobalProperties>",
                                           "<Volume>",
                                           "<Scale>None<",
                                           "<ScaleKey>C<",
                                           "<MidiInputProperties>",
                                           "<Channel>-1<",
                                           "<NoteRangeEnd>119<",
                                           "<PhraseGenerator>",
                                           "<PlaybackMode>Selective<",
                                           "<SelectedPhraseIndex>-1<",
                                           "<SampleGenerator>",
                                           "<PluginGenerator>",
                                           "<AutoSuspend>true<",
                                           "<MidiGenerator>",
                                           "<InstrumentType>ext. MIDI<",
                                           "<Program>-1<",
                                           "<Length>8000<",
                                           "<ActiveGeneratorTab>Samples<",
                                           "</VelmoraInstrument>"});
  // The flag was set to true above, so it is absent because it isn't saved, not because it holds
  // its default.
  EXPECT_EQ(xml.find("PhraseEditorVisible"), std::string::npos);
  // The sample generator writes its keyzone map; the instrument's older
  // table stays unwritten.
  EXPECT_EQ(xml.find("SplitMap", xml.find("</SampleGenerator>")), std::string::npos);
  EXPECT_EQ(xml.find("CurrentlyMappedMacro"), std::string::npos);

  // Only the instrument is told its new index; the plugin generator has to report the same one.
  mInstrument.SetInstrumentIndex(4);
  EXPECT_EQ(mInstrument.PluginGenerator().InstrumentIndex(), 4);
}

// A name, if there is one, is what gets shown. Without it the text is built from the MIDI device,
// and it stays empty if there is no device either. Channel, program and bank are held from 0 but
// shown from 1, so channel 0 with program 4 reads "Cha 1, Prg 5", and a program or bank of -1 is
// left out.
TEST_F(InstrumentRootTest, DisplayNameShowsTheMidiDeviceOfAnUnnamedInstrument) {
  struct TCase {
    const char* name;
    const char* device;
    int channel;
    int program;
    int bank;
    const char* shown;
  };
  // A device name that starts with "ReWire:" is shown as it is, without channel, program or bank.
  // The match is case-sensitive: "rewire: Synth" is handled as a plain MIDI device and gets the
  // prefix and the channel.
  const TCase cases[] = {
      {"Lead", "Out A", 0, 4, -1, "Lead"},
      {"", "", 3, 4, 2, ""},
      {"", "Out A", 0, 4, -1, "MIDI: Out A (Cha 1, Prg 5)"},
      {"", "Out A", 15, -1, -1, "MIDI: Out A (Cha 16)"},
      {"", "Out A", 2, 0, 127, "MIDI: Out A (Cha 3, Prg 1, Bank 128)"},
      {"", "Out A", 2, -1, 0, "MIDI: Out A (Cha 3, Bank 1)"},
      {"", "ReWire: Synth", 5, 4, 1, "ReWire: Synth"},
      {"", "rewire: Synth", 0, -1, -1, "MIDI: rewire: Synth (Cha 1)"},
  };
  TInstrumentMidiGenerator& midi = mInstrument.MidiGenerator();
  for (const TCase& c : cases) {
    mInstrument.Name() = Text(c.name);
    // Writing the observable changes the name alone. SetDeviceName can also change the device kind
    // and the channel, as the next test shows, and would disturb the row's values.
    midi.DeviceNameObservable() = Text(c.device);
    midi.Channel() = char(c.channel);
    midi.Program() = c.program;
    midi.Bank() = c.bank;
    EXPECT_EQ(Utf8(mInstrument.DisplayName()), c.shown) << c.device;
  }

  // Each of the five sources tells the views.
  VelmoraTest::TBangCounter heard;
  mInstrument.DisplayNameBang().AddObserver(&heard, &VelmoraTest::TBangCounter::Heard);
  // The values differ from what the last row left behind (channel 0 to 9, program and bank -1 to 7
  // and 3), so these five assignments are real changes.
  mInstrument.Name() = TString(u"Bass");
  midi.Channel() = char(9);
  midi.DeviceNameObservable() = TString(u"Out B");
  midi.Program() = 7;
  midi.Bank() = 3;
  // The transposition isn't part of the shown text, so this sixth change must not raise the count.
  midi.Transpose() = 12;
  EXPECT_EQ(heard.mCount, 5);
  // The counter is a local while the instrument belongs to the fixture and lives longer, so the
  // observer has to go before this function returns.
  mInstrument.DisplayNameBang().RemoveObserver(&heard, &VelmoraTest::TBangCounter::Heard);
}

// SetDeviceName picks the kind from the name: a ReWire name gives internal MIDI, a plain one
// external MIDI. A line-in return is the exception and keeps its kind through later names, even an
// empty one.
TEST_F(InstrumentRootTest, MidiDeviceNamesChooseTheDeviceKindAndTheTab) {
  using TType = TInstrumentTypes::TMidiInstrumentType;
  TInstrumentMidiGenerator& midi = mInstrument.MidiGenerator();
  // Start on a channel other than 0, so that the reset made by the ReWire name can be seen.
  midi.Channel() = char(6);
  midi.SetDeviceName(TString(u"ReWire: Synth"));
  EXPECT_EQ(midi.InstrumentType().EnumValue(), TType::kInternalMidi);
  EXPECT_EQ(midi.Channel().Value(), 0);
  EXPECT_TRUE(midi.IsReWireDevice());
  midi.SetDeviceName(TString(u"Out A"));
  EXPECT_EQ(midi.InstrumentType().EnumValue(), TType::kExternalMidi);
  midi.InstrumentType().SetEnumValue(TType::kLineInReturn);
  midi.SetDeviceName(TString(u"Out B"));
  EXPECT_EQ(midi.InstrumentType().EnumValue(), TType::kLineInReturn);

  // The tab depends on whether a device is named, not on its kind: the kind is a line-in return
  // both times, yet "Out B" gives the external MIDI tab and the empty name gives the samples tab.
  mInstrument.UpdateActiveGeneratorTab();
  EXPECT_EQ(mInstrument.ActiveGeneratorTab().EnumValue(),
            TVelmoraInstrument::TActiveGenerator::kExtMidi);
  midi.SetDeviceName(TString());
  EXPECT_EQ(midi.InstrumentType().EnumValue(), TType::kLineInReturn);
  mInstrument.UpdateActiveGeneratorTab();
  EXPECT_EQ(mInstrument.ActiveGeneratorTab().EnumValue(),
            TVelmoraInstrument::TActiveGenerator::kSamples);

  // A document without a device name leaves the generator off.
  midi.SetDeviceName(TString(u"Out A"));
  TInstrumentDocument document;
  // Name a device first; otherwise HasDeviceName would be false after the load whatever the load
  // did.
  document.mpInstrument->MidiGenerator().SetDeviceName(TString(u"Out A"));
  document.mpInstrument->LoadFromMemory(
      ToBytes(std::string(kDocumentStart) +
              "<MidiGenerator><Program>3</Program></MidiGenerator></VelmoraInstrument>"));
  EXPECT_FALSE(document.mpInstrument->MidiGenerator().HasDeviceName());
  // The program comes from the same element, which shows that the element was read and only the
  // absent device name was reset.
  EXPECT_EQ(document.mpInstrument->MidiGenerator().Program().Value(), 3);
}

// A chunk that can't be read leaves what the instrument holds.
TEST_F(InstrumentRootTest, AnUnreadableDocumentKeepsTheMidiDevice) {
  // Gives the failing loads a name, a device and a comment that they could destroy.
  mInstrument.Name() = TString(u"Keep");
  mInstrument.MidiGenerator().SetDeviceName(TString(u"Out A"));
  mInstrument.GlobalProperties().Comments().Append(TString(u"kept"));
  // Three ways to fail: a text cut off inside a closing tag, a well-formed document with another
  // root element, and no bytes at all. The first already carries a complete name, so a loader that
  // applied values while parsing would leave "New" behind.
  const std::string chunks[] = {
      std::string(kDocumentStart) + "<Name>New</Name><MidiGenerator><Program>3</Prog",
      "<?xml version=\"1.0\"?><Other><Name>New</Name></Other>",
      "",
  };
  for (const std::string& chunk : chunks) {
    // The exception is caught inside the lambda, so it doesn't pass through the gesture, which
    // ends normally.
    Gesture([&] {
      EXPECT_THROW(mInstrument.LoadFromMemory(ToBytes(chunk)), TReadableException) << chunk;
    });
    EXPECT_EQ(Utf8(mInstrument.Name()), "Keep") << chunk;
    EXPECT_EQ(Utf8(mInstrument.MidiGenerator().DeviceName()), "Out A") << chunk;
    EXPECT_EQ(Lines(mInstrument.Comments()), std::vector<std::string>{"kept"}) << chunk;
  }

  // A document that names no device still turns the generator off.
  mInstrument.LoadFromMemory(ToBytes(std::string(kDocumentStart) + "</VelmoraInstrument>"));
  EXPECT_FALSE(mInstrument.MidiGenerator().HasDeviceName());
}

// The values set here differ from the defaults checked after the clear (scale 1 against 0, note
// range start 24 against 0, plugin volume 0.5 against 1). Both the clear and the undo therefore
// have a visible effect on these children.
TEST_F(InstrumentRootTest, ClearingBringsBackEveryChildWithOneUndo) {
  TSample& sample = AddSample();
  FillSample(sample, 50, 1, {2500.0f});
  mInstrument.Name() = TString(u"Organ");
  mInstrument.GlobalProperties().Comments().Append(TString(u"played live"));
  mInstrument.GlobalProperties().Scale().SetValue(1);
  mInstrument.MidiInputProperties().NoteRangeStart() = 24;
  mInstrument.PhraseGenerator().PlaybackMode().SetEnumValue(
      TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  mInstrument.PluginGenerator().Volume() = 0.5f;
  mInstrument.MidiGenerator().SetDeviceName(TString(u"Out A"));
  // The whole clear is one gesture, so the single Undo below has to bring back names, values,
  // comments and sample data together.
  Gesture([&] { mInstrument.ClearInstrument(); });
  EXPECT_EQ(NameOfLastStep(), "Clear Instrument");
  EXPECT_EQ(mInstrument.GlobalProperties().Comments().Count(), 0);
  EXPECT_EQ(mInstrument.GlobalProperties().Scale().Value(), 0);
  EXPECT_EQ(mInstrument.MidiInputProperties().NoteRange().mMin, 0);
  EXPECT_EQ(mInstrument.PhraseGenerator().PlaybackMode().EnumValue(),
            TInstrumentTypes::TPhrasePlaybackMode::kSelective);
  EXPECT_EQ(mInstrument.PluginGenerator().Volume().Value(), 1.0f);
  EXPECT_FALSE(mInstrument.MidiGenerator().HasDeviceName());
  EXPECT_EQ(Generator().SampleCount(), 0);

  mSong.Undo();
  EXPECT_EQ(Utf8(mInstrument.Name()), "Organ");
  EXPECT_EQ(Lines(mInstrument.Comments()), std::vector<std::string>{"played live"});
  EXPECT_EQ(mInstrument.GlobalProperties().Scale().Value(), 1);
  EXPECT_EQ(mInstrument.MidiInputProperties().NoteRangeStart().Value(), 24);
  EXPECT_EQ(mInstrument.PhraseGenerator().PlaybackMode().EnumValue(),
            TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  EXPECT_EQ(mInstrument.PluginGenerator().Volume().Value(), 0.5f);
  EXPECT_EQ(Utf8(mInstrument.DisplayName()), "Organ");
  EXPECT_EQ(Utf8(mInstrument.MidiGenerator().DeviceName()), "Out A");
  // Stop here if the sample didn't return, as the next line dereferences it. The audio has to be
  // back as well: 50 frames in one channel give 50 values of 2500.
  ASSERT_EQ(Generator().SampleCount(), 1);
  EXPECT_EQ(InstrumentTest::Interleaved(*Generator().Sample(0)), std::vector<float>(50, 2500.0f));
}

// The entries count up from 1, so note n reads back as n + 1. Ten entries fill notes 0 to 9 and
// leave note 10 at 0; of 130 entries the last ten are dropped, and note 119 holds 120. An empty
// map reads as zeros.
TEST_F(InstrumentRootTest, TheLegacySplitMapIsReadButHoldsAtMost120Notes) {
  int table[TVelmoraInstrument::kLegacySplitMapSize];
  struct TCase {
    int count;
    int expectedAt119;
  };
  for (const TCase c : {TCase{0, 0}, TCase{10, 0}, TCase{130, 120}}) {
    std::string entries;
    for (int i = 0; i < c.count; ++i) entries += "<Split>" + std::to_string(i + 1) + "</Split>";
    TInstrumentDocument document;
    document.mpInstrument->LoadFromMemory(ToBytes(std::string(kDocumentStart) + "<SplitMap>" +
                                                  entries + "</SplitMap></VelmoraInstrument>"));
    // From the second pass on, the array still holds the reversed map written below, with 109 at
    // note 10. The zeros expected for unfilled notes appear only if this call writes those notes
    // too.
    document.mpInstrument->LegacySplitMap(table);
    EXPECT_EQ(table[0], c.count > 0 ? 1 : 0) << c.count;
    EXPECT_EQ(table[9], c.count >= 10 ? 10 : 0) << c.count;
    EXPECT_EQ(table[10], c.count > 10 ? 11 : 0) << c.count;
    EXPECT_EQ(table[119], c.expectedAt119) << c.count;
    const std::string saved = VelmoraTest::SavedXml(*document.mpInstrument);
    EXPECT_EQ(saved.find("SplitMap", saved.find("</SampleGenerator>")), std::string::npos);

    // A reversed map, 119 at note 0 down to 0 at note 119, so a round trip that shifted or cut off
    // the table would show at its ends.
    for (int note = 0; note < TVelmoraInstrument::kLegacySplitMapSize; ++note)
      table[note] = 119 - note;
    document.mpInstrument->SetLegacySplitMap(table);
    int back[TVelmoraInstrument::kLegacySplitMapSize];
    document.mpInstrument->LegacySplitMap(back);
    EXPECT_EQ(back[0], 119);
    EXPECT_EQ(back[119], 0);
  }
}

// The comments keep their order, and an empty one stays as an empty line. The nested unknown
// elements between the known ones must not stop the reader, and the name "x" inside the sample
// must not replace the instrument's name "Strings".
TEST_F(InstrumentRootTest, MetaDataReadsNameAndCommentsAndSkipsTheRest) {
  const std::string path = mFolder + "Instrument.xml";
  ASSERT_TRUE(VelmoraTest::WriteFileText(
      path,
      std::string(kDocumentStart) +
          "<Name>Strings</Name><GlobalProperties><Volume>0.5</Volume><Comments>"
          "<Comment>first line</Comment><Comment></Comment><Comment>third</Comment></Comments>"
          "</GlobalProperties><SampleGenerator><Samples><Sample><Name>x</Name></Sample>"
          "<Broken><Deeper/></Broken></Samples></SampleGenerator><Unknown>1</Unknown>"
          "</VelmoraInstrument>"));
  TPtr<TVelmoraInstrumentMetaData> pMetaData(new TVelmoraInstrumentMetaData(Text(path)));
  pMetaData->LoadFromFile(Text(path));
  EXPECT_EQ(Utf8(pMetaData->Name()), "Strings");
  EXPECT_EQ(Lines(pMetaData->Comments()), (std::vector<std::string>{"first line", "", "third"}));
  EXPECT_EQ(pMetaData->GlobalProperties().Volume().Value(), 0.5f);

  // The same path is overwritten with a document that has no global properties; a new object then
  // has to offer an empty comment list.
  ASSERT_TRUE(VelmoraTest::WriteFileText(
      path, std::string(kDocumentStart) + "<Name>Plain</Name></VelmoraInstrument>"));
  TPtr<TVelmoraInstrumentMetaData> pPlain(new TVelmoraInstrumentMetaData(Text(path)));
  pPlain->LoadFromFile(Text(path));
  EXPECT_TRUE(pPlain->Comments().IsEmpty());
}

// PresetFileComments reads the comments from the instrument document inside a preset archive. A
// file that can't be read yields a list with one line of text rather than an exception.
TEST_F(InstrumentRootTest, PresetFileCommentsComeFromTheArchiveOrFailAsOneLine) {
  mInstrument.GlobalProperties().Comments().Append(TString(u"Recorded in 2026"));
  mInstrument.GlobalProperties().Comments().Append(TString(u"with a felt piano"));
  EXPECT_EQ(Lines(mInstrument.Comments()),
            (std::vector<std::string>{"Recorded in 2026", "with a felt piano"}));
  const std::string document = mFolder + "Instrument.xml";
  mInstrument.SaveToFile(Text(document), true);
  const std::string instrumentFile = mFolder + "Piano.xvmi";
  MakeArchive(instrumentFile, {{document, "Instrument.xml"}});
  EXPECT_EQ(Lines(mInstrument.PresetFileComments(Text(instrumentFile))),
            (std::vector<std::string>{"Recorded in 2026", "with a felt piano"}));

  // Missing file, no zip, no instrument document, a damaged entry, a broken document.
  const std::string notZip = mFolder + "NotZip.xvmi";
  ASSERT_TRUE(VelmoraTest::WriteFileText(notZip, "plain text, no archive"));
  // The document itself is good here but lies under another entry name, so it is the lookup of the
  // entry that fails.
  const std::string noDocument = mFolder + "NoDocument.xvmi";
  MakeArchive(noDocument, {{document, "Song.xml"}});
  const std::string damaged = mFolder + "Damaged.xvmi";
  {
    std::string bytes = VelmoraTest::ReadFileText(instrumentFile);
    // The word can be found in the raw bytes only as long as the entry is stored uncompressed. The
    // assertion below stops the test if that changes, before the index is used.
    const size_t at = bytes.find("Recorded");
    ASSERT_NE(at, std::string::npos);
    // One letter changes, so the sizes stay the same and the XML stays well-formed; what no longer
    // fits is the checksum that the zip format keeps for the entry.
    bytes[at] = 'X';
    ASSERT_TRUE(VelmoraTest::WriteFileText(damaged, bytes));
  }
  const std::string brokenXml = mFolder + "broken.xml";
  // Here the archive is intact and the entry is found; the parser fails, as neither the name nor
  // the root element is closed.
  ASSERT_TRUE(
      VelmoraTest::WriteFileText(brokenXml, std::string(kDocumentStart) + "<Name>unclosed"));
  const std::string broken = mFolder + "Broken.xvmi";
  MakeArchive(broken, {{brokenXml, "Instrument.xml"}});
  // The instrument still holds two comments of its own, so these cases also show that they aren't
  // returned in place of the file's.
  for (const std::string& path : {mFolder + "Missing.xvmi", notZip, noDocument, damaged, broken}) {
    EXPECT_EQ(Lines(mInstrument.PresetFileComments(Text(path))),
              std::vector<std::string>{"Failed to load comments"})
        << path;
  }
}

}  // namespace velmora
