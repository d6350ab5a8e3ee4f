/*
 * Saves and loads instruments as ZIP archives that hold an Instrument.xml and, under SampleData,
 * one file for each sample with data. Archives come either from the handler's own save or from
 * WriteArchive, which packs the document of InstrumentXml and the file of Wav under names a test
 * chooses. A successful load puts a new instrument in the place of the selected one, so tests
 * fetch Instrument() again afterwards. Failures are read from the collected messages, and the
 * unzip and flac tools check some archives independently of the program.
 */
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "files/CommentDialogHooks.h"
#include "files/FileKinds.h"
#include "files/ZippedDocumentTestSupport.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/formats/zip/ZipTestTools.h"
#include "foundation/system/Messages.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/playback/PlayerPrefs.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::ReadFileBytes;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Works on the selected instrument and keeps its files in mFolder, apart from the tests that need
// the temporary folder.
class InstrumentFilesTest : public ZippedDocumentTest {
 protected:
  TVelmoraSongViewsPrefs& Prefs() const { return *TVelmoraSongViewsPrefs::Instance(); }

  // Saves the selected instrument into the test's folder.
  bool Save(const std::string& name) { return Handler().SaveInstrument(TDirectory(Text(mFolder)), Text(name)); }
  // Goes straight to the archive loader, unlike Handler().Load, which is told a file kind.
  bool LoadZipped(const std::string& name) {
    return Handler().LoadZippedInstrument(TDirectory(Text(mFolder)), Text(name));
  }
  // An instrument document of `samples` samples, named "Loaded", written
  // as XML: the first sample loops forward over 10 .. 20.
  std::string InstrumentXml(int samples) {
    TPtr<TVelmoraInstrument> instrument(new TVelmoraInstrument());
    instrument->Name().SetValue(Text("Loaded"));
    for (int i = 0; i < samples; ++i) {
      // The samples get no data, so after a load just those whose data came from an archive entry
      // have some.
      instrument->SampleGenerator().InsertSample(i, false, false, 0);
    }
    // `samples` has to be at least 1, as the loop is set on the first sample.
    TSample& first = *instrument->SampleGenerator().Sample(0);
    first.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
    first.SetLoopStart(10);
    first.SetLoopEnd(20);
    // Every call writes to this same path, so a document has to be packed before the next one is
    // made.
    const std::string path = mFolder + "document.xml";
    instrument->SaveToFile(Text(path));
    return path;
  }
  // A WAV of 100 frames without a loop, written by the handler's writer.
  std::string Wav(const std::string& name) {
    // Borrows the selected instrument and removes all its samples at the end, so call this before
    // adding samples a test wants to keep.
    TVelmoraInstrument& scratch = Instrument();
    TSample& sample = AddSample(scratch, "scratch");
    const std::string path = mFolder + name;
    sample.SaveToFile(Text(path), 0, false);
    scratch.SampleGenerator().RemoveAllSamples();
    return path;
  }
};

// ---- saving

TEST_F(InstrumentFilesTest, EntriesFollowTheSampleListWithPortableNames) {
  TVelmoraInstrument& instrument = Instrument();
  Prefs().mSampleExportMode.SetValue(TVelmoraSongViewsPrefs::kWavUncompressed);
  // The characters '/' and ':' can't stand in portable file names and become '_'.
  AddSample(instrument, "a/b:c");
  // A sample of zero frames gets no entry but still uses up its number 01.
  AddSample(instrument, "", 0);
  AddSample(instrument, "");
  TSample& slice = AddSample(instrument, "slice");
  // A slice shares another sample's data and gets no entry either. "Kick" keeps the 04 of its
  // place in the list, which loading needs to find the right sample.
  slice.IsAliasObservable().SetValue(true);
  AddSample(instrument, "Kick");
  ASSERT_TRUE(Save("Piano.xvmi"));
  const std::string path = mFolder + "Piano.xvmi";
  EXPECT_EQ(EntryNames(path), (std::vector<std::string>{"Instrument.xml", "SampleData/Sample00 (a_b_c).wav",
                                                         "SampleData/Sample02 (Unnamed).wav",
                                                         "SampleData/Sample04 (Kick).wav"}));
  EXPECT_EQ(ZipTest::RunTool({"unzip", "-tq", path}), 0);
}

TEST_F(InstrumentFilesTest, ExportModesChooseFormatAndLevel) {
  if (!HaveTools()) GTEST_SKIP() << "flac and unzip are needed";
  TVelmoraInstrument& instrument = Instrument();
  // 16 bits can go into a FLAC file. The sample of 12 bits below is written as WAV in both modes.
  AddSample(instrument, "Sixteen", 4000, 2, 16, 44100);
  AddSample(instrument, "Twelve", 100, 1, 12, 44100);
  struct TCase {
    TVelmoraSongViewsPrefs::TSampleExportMode mMode;
    std::vector<std::string> mNames;
    uint16_t mMethod;  // of the sample entries
    uint16_t mFlag;
  };
  // FLAC data is already compressed, so that mode stores its sample entries without deflating, the
  // WAV among them. The other mode deflates both.
  const TCase cases[] = {
      {TVelmoraSongViewsPrefs::kFlac,
       {"Instrument.xml", "SampleData/Sample00 (Sixteen).flac", "SampleData/Sample01 (Twelve).wav"},
       TZipFileHeader::kStored,
       0},
      {TVelmoraSongViewsPrefs::kWavGzipped,
       {"Instrument.xml", "SampleData/Sample00 (Sixteen).wav", "SampleData/Sample01 (Twelve).wav"},
       TZipFileHeader::kDeflated,
       0x0006},
  };
  for (const TCase& test : cases) {
    Prefs().mSampleExportMode.SetValue(test.mMode);
    // The name carries the mode's number; the check after the loop refers to it.
    const std::string name = "Mode" + std::to_string(int(test.mMode)) + ".xvmi";
    ASSERT_TRUE(Save(name));
    const std::string path = mFolder + name;
    EXPECT_EQ(EntryNames(path), test.mNames);
    TZipArchive archive(Text(path));
    ASSERT_TRUE(archive.Open(TZipArchive::kOpenForReading));
    // Entry 0 is the document, which is deflated at the same level in both modes. The mask 0x0006
    // picks the two ZIP flag bits that tell the deflate level.
    EXPECT_EQ(archive.GetEntryHeader(0).mMethod, TZipFileHeader::kDeflated);
    EXPECT_EQ(archive.GetEntryHeader(0).mFlag & 0x0006, 0x0002);
    for (int i = 1; i < 3; ++i) {
      EXPECT_EQ(archive.GetEntryHeader(i).mMethod, test.mMethod) << name << i;
      EXPECT_EQ(archive.GetEntryHeader(i).mFlag & 0x0006, test.mFlag) << name << i;
    }
    archive.Close();
    EXPECT_EQ(ZipTest::RunTool({"unzip", "-tq", path}), 0);
  }
  const std::string folder = mFolder + "flac/";
  // "Mode2.xvmi" has to be the archive of kFlac, the one with a FLAC entry, so the enum's numbers
  // matter here.
  ASSERT_EQ(ZipTest::RunTool({"unzip", "-q", "-o", mFolder + "Mode2.xvmi", "-d", folder}), 0);
  EXPECT_EQ(ZipTest::RunTool({"flac", "-t", "-s", folder + "SampleData/Sample00 (Sixteen).flac"}), 0);
}

TEST_F(InstrumentFilesTest, TargetNamesAndTheWayOverAnExistingFile) {
  AddSample(Instrument(), "One");
  // A known instrument ending is replaced, giving "Piano.xvmi". The foreign ending ".txt" is kept
  // and the right one added, giving "Piano.txt.xvmi".
  ASSERT_TRUE(Save("Piano.xi"));
  EXPECT_TRUE(FileExists(Text(mFolder + "Piano.xvmi")));
  EXPECT_FALSE(FileExists(Text(mFolder + "Piano.xi")));
  ASSERT_TRUE(Save("Piano.txt"));
  EXPECT_TRUE(FileExists(Text(mFolder + "Piano.txt.xvmi")));
  // The instrument remembers the name really written, not the one asked for.
  EXPECT_EQ(Utf8(Instrument().FileName()), mFolder + "Piano.txt.xvmi");

  // Over an existing file: through "Piano.xvmi.tmp", which is gone after.
  AddSample(Instrument(), "Two");
  ASSERT_TRUE(Save("Piano.xvmi"));
  // The document and two samples, so the archive of one sample has been replaced and not added to.
  EXPECT_EQ(EntryNames(mFolder + "Piano.xvmi").size(), 3u);
  EXPECT_FALSE(FileExists(Text(mFolder + "Piano.xvmi.tmp")));

  // A failed save over it leaves the file as it was: here the ".tmp" can't
  // be made because a folder has its name.
  const std::vector<uint8_t> before = VelmoraTest::ReadFileBytes(mFolder + "Piano.xvmi");
  ASSERT_TRUE(TDirectory(Text(mFolder + "Piano.xvmi.tmp/")).Create(true));
  AddSample(Instrument(), "Three");
  EXPECT_FALSE(Save("Piano.xvmi"));
  EXPECT_EQ(VelmoraTest::ReadFileBytes(mFolder + "Piano.xvmi"), before);
  ASSERT_EQ(Errors().size(), 1u);
  // The message names the file the user chose and not the temporary one that couldn't be made.
  EXPECT_EQ(Errors()[0], "2: Saving failed with the error:\nFailed to open the file '" + mFolder +
                             "Piano.xvmi' for writing.");
}

// ---- loading

TEST_F(InstrumentFilesTest, EntriesAreFoundByTheirNamesAndNumbers) {
  // Ten samples make 0 to 9 valid numbers, so "Sample99" lies outside.
  const std::string xml = InstrumentXml(10);
  const std::string wav = Wav("data.wav");
  struct TCase {
    std::string mName;
    std::vector<std::pair<std::string, std::string>> mEntries;
    std::vector<int> mSamplesWithData;
    std::vector<std::string> mErrors;
  };
  // The document is found in capitals too, but the sample folder has to be spelled exactly, and
  // files in a deeper folder are passed over without an error. A name without a number and one
  // with a number out of range are reported, and the load still goes on to "Sample03".
  const TCase cases[] = {
      {"capitals", {{"INSTRUMENT.XML", xml}, {"SampleData/Sample00 (a).wav", wav}}, {0}, {}},
      {"smallfolder", {{"Instrument.xml", xml}, {"sampledata/Sample00 (a).wav", wav}}, {}, {}},
      {"nested", {{"Instrument.xml", xml}, {"SampleData/x/Sample00.wav", wav}}, {}, {}},
      {"badnumbers",
       {{"Instrument.xml", xml},
        {"SampleData/Kick.wav", wav},
        {"SampleData/Sample99 (x).wav", wav},
        {"SampleData/Sample03 (ok).wav", wav}},
       {3},
       {"2: Loading of sample 'SampleData/Kick.wav' failed with the error:\n\nInvalid sample reference. Sample "
        "index is out of bounds!.",
        "2: Loading of sample 'SampleData/Sample99 (x).wav' failed with the error:\n\nInvalid sample reference. "
        "Sample index is out of bounds!."}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // Emptied for each case, as the errors are compared as a complete list.
    mMessages.mMessages.clear();
    const std::string name = test.mName + ".xvmi";
    WriteArchive(mFolder + name, test.mEntries);
    // Unusable sample entries don't make the load fail: it returns true in all four cases.
    ASSERT_TRUE(LoadZipped(name));
    EXPECT_EQ(Errors(), test.mErrors);
    TVelmoraInstrument& loaded = Instrument();
    // Outside the temporary folder the instrument is named after the file.
    EXPECT_EQ(Utf8(loaded.Name()), test.mName);
    ASSERT_EQ(loaded.SampleGenerator().SampleCount(), 10);
    std::vector<int> withData;
    for (int i = 0; i < 10; ++i) {
      if (loaded.SampleGenerator().Sample(i)->HasSampleData()) withData.push_back(i);
    }
    EXPECT_EQ(withData, test.mSamplesWithData);
    // The loop is the document's, not the file's.
    TSample& first = *loaded.SampleGenerator().Sample(0);
    // In the first case this sample got the data of a WAV without a loop, and its forward loop
    // over 10 .. 20 has to survive that.
    EXPECT_EQ(first.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kForward);
    EXPECT_EQ(first.LoopStart().Value(), 10u);
    EXPECT_EQ(first.LoopEnd().Value(), 20u);
  }
}

// A sample the archive holds as FLAC keeps the entry's own bytes as its
// temporary file, not a second encoding of its data (which would lose the
// loop the entry carries); one the archive holds as WAV gets a file of its
// own. Both sound as saved.
TEST_F(InstrumentFilesTest, FlacEntriesBecomeTheLoadedSamplesTempFiles) {
  Prefs().mSampleExportMode.SetValue(TVelmoraSongViewsPrefs::kFlac);
  TVelmoraInstrument& instrument = Instrument();
  TSample& looped = AddSample(instrument, "Looped", 4000, 2, 16, 44100);
  looped.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
  looped.SetLoopStart(100);
  looped.SetLoopEnd(3000);
  AddSample(instrument, "Twelve", 100, 1, 12, 44100);
  // Every channel of every sample.
  const auto framesOf = [](TVelmoraInstrument& of) {
    // Copies the data, because the load below replaces the instrument the buffers belong to.
    std::vector<std::vector<float>> frames;
    for (int i = 0; i < of.SampleGenerator().SampleCount(); ++i) {
      const TSample::TBuffer& buffer = *of.SampleGenerator().Sample(i)->Buffer();
      for (int c = 0; c < buffer.ChannelCount(); ++c) {
        frames.emplace_back(buffer.ChannelData(c), buffer.ChannelData(c) + buffer.FrameCount());
      }
    }
    return frames;
  };
  const std::vector<std::vector<float>> saved = framesOf(instrument);
  ASSERT_TRUE(Save("Kept.xvmi"));
  TZipArchive archive(Text(mFolder + "Kept.xvmi"));
  ASSERT_TRUE(archive.Open(TZipArchive::kOpenForReading));
  // Entry 0 is the document, so entry 1 is the first sample. It is extracted without its folder,
  // straight into mFolder.
  ASSERT_TRUE(archive.ExtractEntryToFile(1, Text(mFolder), false));
  archive.Close();
  const std::vector<uint8_t> entry = ReadFileBytes(mFolder + "Sample00 (Looped).flac");
  ASSERT_FALSE(entry.empty());

  ASSERT_TRUE(LoadZipped("Kept.xvmi"));
  TInstrumentSampleGenerator& generator = Instrument().SampleGenerator();
  ASSERT_EQ(generator.SampleCount(), 2);
  // The sample of 16 bits was stored as FLAC and keeps the entry's bytes; the one of 12 bits was
  // stored as WAV and gets a new file.
  const bool entryBytes[] = {true, false};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    TSample& sample = *generator.Sample(i);
    // The name marks a temporary file; ReferencedFilePath gives the path where it really lies.
    EXPECT_TRUE(Utf8(sample.FileName()).starts_with("//Temp:"));
    const std::vector<uint8_t> file = ReadFileBytes(Utf8(sample.ReferencedFilePath()));
    EXPECT_FALSE(file.empty());
    EXPECT_EQ(file == entry, entryBytes[i]);
    EXPECT_FALSE(sample.Buffer()->IsModified());
  }
  // Compared without a tolerance: neither format may change a single value.
  EXPECT_EQ(framesOf(Instrument()), saved);
}

// The hooks are lambdas without captures, so they count in globals, which the test sets back
// first.
int gInstrumentCommentsShown = 0;
int gCommentDialogsClosed = 0;

// A loaded instrument asks for its comments only with its switch on; a
// song about to load closes the dialogs first.
TEST_F(InstrumentFilesTest, CommentsOpenAfterLoadingByTheSwitch) {
  gInstrumentCommentsShown = 0;
  gCommentDialogsClosed = 0;
  TCommentDialogHooks hooks;
  hooks.mpShowInstrumentComments = [](TVelmoraSong*) { ++gInstrumentCommentsShown; };
  hooks.mpCloseCommentDialogs = [] { ++gCommentDialogsClosed; };
  InstallCommentDialogHooks(hooks);
  AddSample(Instrument(), "a");
  // The switch is saved with the instrument and read back by the load. The counter isn't reset
  // between the rounds: it stays 0 with the switch off and then reaches 1.
  for (const bool show : {false, true}) {
    SCOPED_TRACE(show);
    Instrument().GlobalProperties().ShowCommentsAfterLoading() = show;
    ASSERT_TRUE(Save("Shown.xvmi"));
    ASSERT_TRUE(LoadZipped("Shown.xvmi"));
    EXPECT_EQ(gInstrumentCommentsShown, show ? 1 : 0);
  }
  // Loading an instrument closes no dialogs; making a song for loading does, even before anything
  // is read into it.
  EXPECT_EQ(gCommentDialogsClosed, 0);
  const TPtr<TVelmoraSong> next = NewSongForLoading();
  EXPECT_EQ(gCommentDialogsClosed, 1);
  // Puts empty hooks back, so later tests don't run into these counters.
  InstallCommentDialogHooks(TCommentDialogHooks());
}

TEST_F(InstrumentFilesTest, FinishingGivesDefaultPartsCleanFlagsAndOneReplaceStep) {
  // With these counts a loaded instrument without parts of its own is given one modulation set and
  // one device chain. The setting is shared, so it goes back to zero after the load.
  SetDefaultInstrumentPartCounts(1, 1);
  // A restored chunk of the host: no renaming after its file.
  const TDirectory temp = TDirectory::Temp();
  WriteArchive(Utf8(temp.Path()) + "Plain.xvmi", {{"Instrument.xml", InstrumentXml(2)}});
  TVelmoraInstrument* before = &Instrument();
  before->Name().SetValue(Text("Before"));
  mpSong->ClearUndoHistory();
  {
    // The undo step is complete once this scope ends, so the undo checks come after it.
    TUndoManeuverScope gesture(mpSong.Get());
    ASSERT_TRUE(Handler().LoadZippedInstrument(temp, Text("Plain.xvmi"), {.mRestoresHostState = true}));
    EXPECT_FALSE(Instrument().IsModified());
    EXPECT_FALSE(Instrument().IsModifiedSinceBackup());
  }
  SetDefaultInstrumentPartCounts(0, 0);
  TFile(temp.Path() + u"Plain.xvmi").Delete();
  TVelmoraInstrument& loaded = Instrument();
  // `before` serves for comparing addresses here; the load has put another object in its place.
  EXPECT_NE(&loaded, before);
  // The document's own name stays, whereas a user's file would have given "Plain".
  EXPECT_EQ(Utf8(loaded.Name()), "Loaded");
  TInstrumentSampleGenerator& generator = loaded.SampleGenerator();
  EXPECT_EQ(generator.ModulationSetCount(), 1);
  EXPECT_EQ(generator.DeviceChainCount(), 1);
  for (int i = 0; i < generator.SampleCount(); ++i) {
    // Index 0 links the samples to the parts that were added; without it they would lie unused.
    EXPECT_EQ(generator.Sample(i)->ModulationSetIndex().Value(), 0);
    EXPECT_EQ(generator.Sample(i)->DeviceChainIndex().Value(), 0);
  }
  ASSERT_TRUE(mpSong->CanUndo());
  EXPECT_EQ(Utf8(mpSong->UndoChain()->UndoName()), "Replace Instrument");
  mpSong->Undo();
  EXPECT_EQ(Utf8(Instrument().Name()), "Before");
  // One undo brings the old instrument back and leaves nothing more to undo, so the whole load was
  // a single step.
  EXPECT_FALSE(mpSong->CanUndo());
}

// The host's state travels as a load option: where the file lies and how
// it is named say nothing, and the user's pre-listening stays as it was.
TEST_F(InstrumentFilesTest, TheHostsStateIsAnInstrumentArchiveOfNoUser) {
  // Switched on so that a load which turns it off and doesn't turn it back on is noticed.
  TPlayerPrefs::Instance()->mPrehearSampleFiles.SetValue(true);
  const std::string temp = Utf8(TDirectory::Temp().Path());
  const std::string xml = InstrumentXml(1);
  WriteArchive(temp + "Keys.xvmi", {{"Instrument.xml", xml}});
  WriteArchive(mFolder + "State.chunk", {{"Instrument.xml", xml}});
  // An archive without an Instrument.xml, which has to fail in spite of the option.
  WriteArchive(mFolder + "Empty.chunk", {{"Other.xml", xml}});
  const struct {
    std::string mFolder;
    const char* mName;
    bool mHostState;
    bool mLoads;
    const char* mInstrumentName;
  } cases[] = {
      {temp, "Keys.xvmi", false, true, "Keys"},  // a user's file, wherever it lies
      {temp, "Keys.xvmi", true, true, "Loaded"},
      {mFolder, "State.chunk", true, true, "Loaded"},  // no kind guessed from the name
      {mFolder, "Empty.chunk", true, false, "Before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mName) + (c.mHostState ? " as the host's state" : " as a user's file"));
    // Each case starts from the same name; in the last one it must still be there after the failed
    // load.
    Instrument().Name().SetValue(Text("Before"));
    const bool loaded = Handler().Load(TDirectory(Text(c.mFolder)), Text(c.mName), kFileKindInstrument,
                                       {.mRestoresHostState = c.mHostState});
    EXPECT_EQ(loaded, c.mLoads);
    EXPECT_EQ(Utf8(Instrument().Name()), c.mInstrumentName);
    EXPECT_TRUE(TPlayerPrefs::Instance()->mPrehearSampleFiles.Value());
  }
  TFile(Text(temp + "Keys.xvmi")).Delete();
}

// Counts the opens for reading of the files in a folder that were closed
// again, by the kernel's file events, so the code under test needs no hook.
class TReadOpenCounter {
 public:
  // Non-blocking, so that Take returns once the queue is empty instead of waiting for the next
  // event.
  explicit TReadOpenCounter(const std::string& folder) : mFd(inotify_init1(IN_NONBLOCK)) {
    // Opens are watched too: the kernel folds equal events in a row into one.
    if (mFd >= 0) inotify_add_watch(mFd, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
  }
  ~TReadOpenCounter() {
    if (mFd >= 0) close(mFd);
  }
  bool IsWatching() const { return mFd >= 0; }
  // The events queued since the last call, counted for `name`.
  int Take(const std::string& name) {
    int count = 0;
    // Aligned for inotify_event, because events are read directly out of the buffer.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t size; (size = read(mFd, buffer, sizeof(buffer))) > 0;) {
      // One read can deliver several events. Each is a fixed part followed by `len` bytes of name,
      // so the step to the next one varies.
      for (ssize_t at = 0; at < size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Closing a file that was open for writing gives another event and isn't counted. Events
        // without a name have a length of zero and are skipped before the comparison.
        if ((event->mask & IN_CLOSE_NOWRITE) && event->len > 0 && name == event->name) ++count;
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

 private:
  int mFd;
};

// The host's state is the plug-in's own archive: it is opened once per
// restore, never tested first, and no question is asked about it.
TEST_F(InstrumentFilesTest, TheHostsStateOpensItsArchiveOnce) {
  WriteArchive(mFolder + "State.chunk", {{"Instrument.xml", InstrumentXml(1)}});
  TReadOpenCounter opens(mFolder);
  ASSERT_TRUE(opens.IsWatching());
  VelmoraTest::TDialogScript dialogs;
  // With validation on, a user's archive would be tested first; the host's state must be opened
  // once in both cases.
  for (const bool validate : {false, true}) {
    SCOPED_TRACE(validate ? "validating documents" : "not validating");
    Prefs().mValidateDocumentsOnLoad.SetValue(validate);
    Instrument().Name().SetValue(Text("Before"));
    // Throws away events from earlier work, so that the count below belongs to this load.
    opens.Take("State.chunk");
    ASSERT_TRUE(Handler().Load(TDirectory(Text(mFolder)), Text("State.chunk"), kFileKindInstrument,
                               {.mRestoresHostState = true}));
    EXPECT_EQ(Utf8(Instrument().Name()), "Loaded");
    EXPECT_EQ(opens.Take("State.chunk"), 1);
  }
  Prefs().mValidateDocumentsOnLoad.SetValue(false);
  EXPECT_TRUE(dialogs.mShown.empty());
}

TEST_F(InstrumentFilesTest, DamagedFilesLeaveTheInstrumentAndNameTheDocument) {
  const std::string xml = InstrumentXml(1);
  WriteArchive(mFolder + "NoDocument.xvmi", {{"Other.xml", xml}});
  // The document breaks off inside an element, so the archive itself is fine and the XML is what
  // fails.
  VelmoraTest::WriteFileText(mFolder + "Broken.xml", "<VelmoraInstrument doc_version=\"1\"><Name>");
  WriteArchive(mFolder + "BrokenXml.xvmi", {{"Instrument.xml", mFolder + "Broken.xml"}});
  VelmoraTest::WriteFileText(mFolder + "NoZip.xvmi", "not a zip archive at all");
  TVelmoraInstrument* before = &Instrument();
  TStringList folders;
  // Counts the temporary folders before the loads. One that a failed load leaves behind would make
  // the count at the end higher.
  TDirectory::Temp().SubDirectoryNames(folders, Text("*"));
  for (const char* name : {"NoDocument.xvmi", "BrokenXml.xvmi", "NoZip.xvmi"}) {
    SCOPED_TRACE(name);
    mMessages.mMessages.clear();
    EXPECT_FALSE(LoadZipped(name));
    EXPECT_EQ(&Instrument(), before);
    ASSERT_EQ(Errors().size(), 1u);
    // Searching backwards from position 0 can match just at the start, so this checks how the
    // message begins.
    EXPECT_EQ(Errors()[0].rfind("2: Loading failed with the error:\n", 0), 0u) << Errors()[0];
    // No intermediate folder is named.
    EXPECT_EQ(Errors()[0].find("_TmpPath"), std::string::npos) << Errors()[0];
  }
  // The messages are cleared for each file, so this is the error of the last one, "NoZip.xvmi".
  EXPECT_EQ(Errors()[0], "2: Loading failed with the error:\nZip file location not found!.");
  // Every load cleaned up after itself.
  TStringList left;
  TDirectory::Temp().SubDirectoryNames(left, Text("*"));
  EXPECT_EQ(left.Count(), folders.Count());
}

TEST_F(InstrumentFilesTest, ValidationOnLoadWithDialogsSuppressedLoadsNothing) {
  WriteArchive(mFolder + "Plain.xvmi", {{"Instrument.xml", InstrumentXml(1)}});
  std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(mFolder + "Plain.xvmi");
  // A damaged byte of the deflated document: its CRC fails.
  bytes[60] ^= 0x55;
  VelmoraTest::WriteFileBytes(mFolder + "Damaged.xvmi", bytes);
  Prefs().mValidateDocumentsOnLoad.SetValue(true);
  TVelmoraInstrument* before = &Instrument();
  {
    // Without dialogs nobody can be asked whether to load a damaged file, so the load gives up.
    // The scope ends before the intact file is tried.
    TScopedSuppressDialogs quiet;
    EXPECT_FALSE(LoadZipped("Damaged.xvmi"));
  }
  EXPECT_EQ(&Instrument(), before);
  // Validation is still on: an intact archive passes it and loads.
  EXPECT_TRUE(LoadZipped("Plain.xvmi"));
}

// ---- the instrument's preset load and save

TEST_F(InstrumentFilesTest, PresetSaveAndLoadGoThroughTheHandlerOnAnyInstrument) {
  mpSong->SetNumberOfInstruments(2);
  // Instrument 1 is saved while 0 is selected. The handler works on the selected instrument, so
  // the selection has to be back at 0 afterwards.
  mpSong->SetSelectedInstrumentIndex(0);
  AddSample(Instrument(1), "Bell");
  ASSERT_TRUE(Instrument(1).SavePresetFile(Text(mFolder + "Bell.xvmi")));
  EXPECT_EQ(mpSong->SelectedInstrumentIndex(), 0);
  EXPECT_EQ(EntryNames(mFolder + "Bell.xvmi").size(), 2u);
  ASSERT_TRUE(Instrument(0).LoadPresetFile(Text(mFolder + "Bell.xvmi")));
  EXPECT_EQ(mpSong->SelectedInstrumentIndex(), 0);
  // The name comes from the file, as with any load of a user's archive.
  EXPECT_EQ(Utf8(Instrument(0).Name()), "Bell");
  EXPECT_TRUE(Instrument(0).SampleGenerator().Sample(0)->HasSampleData());
  // Outside a song nothing happens.
  TPtr<TVelmoraInstrument> alone(new TVelmoraInstrument());
  // Without a song there is no handler to go through, so both calls return false.
  EXPECT_FALSE(alone->SavePresetFile(Text(mFolder + "Alone.xvmi")));
  EXPECT_FALSE(alone->LoadPresetFile(Text(mFolder + "Bell.xvmi")));
}

}  // namespace velmora
