/*
 * Saves, exports and loads audio files through the instrument file handler and compares the result
 * on disk and in the song. Single samples come first, then multi-sample export to an sfz file with
 * a folder of audio files beside it, then loading such a set back, and last the keyzone presets
 * that use the same export and load. The fixture supplies the song, a scratch folder and the
 * recorded messages, which the tests compare word for word. Exported sfz files are checked by
 * reading them back as region lists, and sox and flac serve as outside judges of the audio files
 * where they are installed.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/FileKinds.h"
#include "files/ZippedDocumentTestSupport.h"
#include "files/audio/MultiSampleFile.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/formats/zip/ZipTestTools.h"
#include "foundation/system/FileDialogs.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSplitMap.h"
#include "model/instrument/SampleSplitMapping.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::FileThere;
using VelmoraTest::RangeText;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

class SampleFilesTest : public ZippedDocumentTest {
 protected:
  TVelmoraSongViewsPrefs& Prefs() const { return *TVelmoraSongViewsPrefs::Instance(); }
  TDirectory Folder() const { return TDirectory(Text(mFolder)); }
  // Stays on the first instrument whatever is selected in the song, so tests can select another
  // instrument and still reach the source samples through it.
  TInstrumentSampleGenerator& Generator() const { return Instrument().SampleGenerator(); }

  // Messages are recorded as "kind: text", for example "1: The following...". The kind is stripped
  // here, while Errors() hands its texts out with the "2: " still in front.
  std::vector<std::string> MessagesOfKind(int kind) const {
    std::vector<std::string> found;
    const std::string prefix = std::to_string(kind) + ": ";
    for (const std::string& message : mMessages.mMessages) {
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix and ignores the same characters further inside a message.
      if (message.rfind(prefix, 0) == 0) found.push_back(message.substr(prefix.size()));
    }
    return found;
  }
  // "rate bits channels" as sox reads the file.
  static std::string SoxInfo(const std::string& path) {
    // Needs sox to print a line for each option, so tests that call this skip first when HaveSox()
    // is false. A 16-bit stereo file at 44.1 kHz gives "44100 16 2".
    std::string info;
    for (const char* option : {"-r", "-b", "-c"}) {
      std::string output;
      ZipTest::RunTool({"sox", "--i", option, path}, "", &output);
      info += (info.empty() ? "" : " ") + ZipTest::Lines(output).front();
    }
    return info;
  }
  static bool HaveSox() { return HaveTools(); }
  // The regions the multi-sample file at `path` holds, read by its reader.
  static TPtr<TMultiSampleFile> ReadBack(const std::string& path) {
    TString error;
    TPtr<TMultiSampleFile> file = OpenMultiSampleFile(Text(path), error);
    // A fatal assertion can't be used in a function that returns a value, so a failed open is
    // reported here and null is returned. Callers have to check the pointer before they use it.
    EXPECT_TRUE(file) << Utf8(error);
    if (file) file->Read();
    return file;
  }
  // Writes regions through the project's own multi-sample writer.
  static void WriteSfz(const std::string& path, const std::vector<TPtr<TMultiSampleFile::TSampleFile>>& regions,
                       int overlapping) {
    TString error;
    TPtr<TMultiSampleFile> file = OpenMultiSampleFile(Text(path), error);
    // Leaves only this helper when it fails; the calling test goes on and then fails at its own
    // load.
    ASSERT_TRUE(file);
    TMultiSampleFile::TSampleList list;
    for (const auto& region : regions) list.Append(region);
    file->SetSampleList(list);
    file->SetOverlappingMode(overlapping);
    file->Write();
  }
  static TPtr<TMultiSampleFile::TSampleFile> Region(const std::string& path, const std::string& name) {
    TPtr<TMultiSampleFile::TSampleFile> region(new TMultiSampleFile::TSampleFile());
    region->mPath = Text(path);
    region->mName = Text(name);
    // The loop mode of a region that states no loop of its own. Tests that need another mode, or
    // loop points, set them on the returned region.
    region->mLoopMode = TMultiSampleFile::kLoopFromFile;
    return region;
  }
  bool Export(const std::string& name) { return Handler().ExportSfz(Folder(), Text(name)); }
  // Loads into the instrument selected in the song, which need not be the one Generator() returns.
  bool LoadSfz(const std::string& name) { return Handler().LoadMultiSampleFile(Folder(), Text(name)); }
};

// ---- single samples

TEST_F(SampleFilesTest, SaveChoosesFormatAndNameByRequestAndData) {
  if (!HaveSox()) GTEST_SKIP() << "sox and flac are needed";
  struct TCase {
    std::string mRequested;
    int mBits;
    int mRate;
    std::string mWritten;
  };
  // FLAC is written only if the name asks for it and the data fits: a rate of 700000 or a depth of
  // 12 bits turns the request into a WAV file. A name without an ending gets ".wav", and an
  // unknown ending is kept in front of it, so "Kick.txt" becomes "Kick.txt.wav".
  const TCase cases[] = {
      {"Kick.FLAC", 16, 44100, "a/Kick.flac"}, {"Kick.FLAC", 16, 700000, "b/Kick.wav"},
      {"Kick.flac", 12, 44100, "c/Kick.wav"},  {"Kick", 16, 44100, "d/Kick.wav"},
      {"Kick.wav", 16, 44100, "e/Kick.wav"},   {"Kick.txt", 16, 44100, "f/Kick.txt.wav"},
  };
  AddSample(Instrument(), "Kick");
  int sub = 0;
  for (const TCase& test : cases) {
    // Clears the sample of the previous round, and in the first round the one added above the
    // loop, so that index 0 is the sample with this case's depth and rate.
    Generator().RemoveAllSamples();
    AddSample(Instrument(), "Kick", 500, 2, test.mBits, test.mRate);
    Generator().SetSelectedSampleIndex(0);
    // Gives each case its own folder, "a/" to "f/", so the directory listing below can't pick up a
    // file from an earlier case.
    const std::string folder = mFolder + std::string(1, char('a' + sub++)) + "/";
    ASSERT_TRUE(TDirectory(Text(folder)).Create(true));
    // The message list is compared as a whole further down, so nothing from the setup may remain
    // in it.
    mMessages.mMessages.clear();
    ASSERT_TRUE(Handler().SaveSample(TDirectory(Text(folder)), Text(test.mRequested))) << test.mRequested;
    const std::string written = mFolder + test.mWritten;
    EXPECT_TRUE(FileThere(written)) << written;
    // Compares the name as the folder lists it. On a file system that ignores case, FileThere
    // alone would also accept "Kick.FLAC" for "Kick.flac".
    EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().string(), written);
    EXPECT_EQ(MessagesOfKind(0), (std::vector<std::string>{"Writing the sample file '" + written + "'...",
                                                           "Successfully saved '" + written + "'."}));
    if (written.ends_with(".flac")) {
      // flac decodes the whole file in test mode and returns 0 only if that succeeds, so this
      // covers the audio data and not just the header.
      EXPECT_EQ(ZipTest::RunTool({"flac", "-t", "-s", written}), 0);
      EXPECT_EQ(SoxInfo(written), "44100 16 2");
    }
  }
}

// With nothing to save, the handler returns false without a message and without creating a file.
TEST_F(SampleFilesTest, SaveWithoutSelectedSampleDoesNothing) {
  ASSERT_EQ(Generator().SampleCount(), 0);
  EXPECT_FALSE(Handler().SaveSample(Folder(), Text("Kick.wav")));
  EXPECT_TRUE(mMessages.mMessages.empty());
  EXPECT_FALSE(FileThere(mFolder + "Kick.wav"));
}

TEST_F(SampleFilesTest, SamplePresetSaveRestoresBothSelections) {
  mpSong->SetNumberOfInstruments(2);
  AddSample(Instrument(0), "First", 100);
  AddSample(Instrument(0), "Second", 333);
  AddSample(Instrument(1), "Other", 50);
  Generator().SetSelectedSampleIndex(0);
  mpSong->SetSelectedInstrumentIndex(1);
  TSample& second = *Generator().Sample(1);
  // The sample saved here is neither in the selected instrument nor the selected sample of its
  // own. Both selections must read the same afterwards, whatever the save does with them in
  // between.
  ASSERT_TRUE(second.SavePresetFile(Text(mFolder + "Preset.wav")));
  EXPECT_EQ(mpSong->SelectedInstrumentIndex(), 1);
  EXPECT_EQ(Generator().SelectedSampleIndex(), 0);
  TPtr<TSample> check(new TSample());
  check->LoadFromFile(Text(mFolder + "Preset.wav"), false);
  // The three samples differ in length (100, 333 and 50 frames), so 333 proves that the second one
  // was written and not a selected one.
  EXPECT_EQ(check->FrameCount(), 333);

  // This sample has data but belongs to no instrument, and its preset save is refused without
  // leaving a file.
  TPtr<TSample> loose(new TSample());
  ASSERT_TRUE(loose->CreateSampleData(10, 1, 16, 44100));
  EXPECT_FALSE(loose->SavePresetFile(Text(mFolder + "Loose.wav")));
  EXPECT_FALSE(FileThere(mFolder + "Loose.wav"));
}

namespace {

// The dialog hook is a free function without a place for state, so the test talks to it through
// these: gAnswer goes in as the chosen path, gProposed and gTitle come out.
std::string gProposed;
std::string gTitle;
std::string gAnswer;
TString AnswerSave(const TStringList&, const TDirectory&, const TString& proposedName, const TString& title) {
  gProposed = Utf8(proposedName);
  gTitle = Utf8(title);
  return Text(gAnswer);
}

}  // namespace

TEST_F(SampleFilesTest, SaveAsDialogProposesTheNameAndSavesTheChoice) {
  TSample& sample = AddSample(Instrument(), "");
  Generator().SetSelectedSampleIndex(0);
  // No dialog plugged in: the dialog answers as cancelled.
  Handler().SaveSampleAsFromDialog(false, 0);
  EXPECT_TRUE(std::filesystem::is_empty(mFolder));

  // The hooks outlive the test, so the earlier ones are put back at the end. Only EXPECT checks
  // stand in between; an ASSERT would return early and leave AnswerSave installed for later tests.
  const TFileDialogHooks before = InstalledFileDialogHooks();
  TFileDialogHooks hooks;
  hooks.mpSaveFile = &AnswerSave;
  InstallFileDialogHooks(hooks);
  gAnswer = mFolder + "Chosen.wav";
  Handler().SaveSampleAsFromDialog(true, 0);
  // Still empty, so the dialog was not asked: even for this unnamed sample it would have been
  // offered "Untitled".
  EXPECT_TRUE(gProposed.empty());
  Handler().SaveSampleAsFromDialog(false, 0);
  EXPECT_EQ(gProposed, "Untitled");
  EXPECT_EQ(gTitle, "Save Sample As...");
  EXPECT_TRUE(FileThere(gAnswer));
  sample.Name().SetValue(Text("Snare"));
  Handler().SaveSampleAsFromDialog(false, 0);
  EXPECT_EQ(gProposed, "Snare");
  InstallFileDialogHooks(before);
}

// ---- multi-sample export

TEST_F(SampleFilesTest, ExportWritesSamplesAndRegions) {
  if (!HaveSox()) GTEST_SKIP() << "sox and flac are needed";
  // Samples with data sit at indexes 0, 3 and 5, with empty ones between them, to show that empty
  // samples are left out while the numbers in file names still follow the sample index.
  TSample& kick = AddSample(Instrument(), "Kick", 400, 1, 16, 44100);
  kick.Volume().SetValue(1.0f);
  kick.Finetune().SetValue(100);
  kick.OneShotTrigger().SetValue(true);
  kick.Mapping().SetNoteRange({0, 119});
  AddSample(Instrument(), "Empty", 0);
  AddSample(Instrument(), "Tail", 0);
  TSample& second = AddSample(Instrument(), "Kick", 300, 2, 24, 48000);
  second.Volume().SetValue(0.0f);
  second.Mapping().Layer().SetValue(1);
  second.Mapping().SetNoteRange({10, 20});
  AddSample(Instrument(), "Hat", 0);
  AddSample(Instrument(), "Kick", 200, 1, 12, 22050);
  Instrument().SampleGenerator().KeyzoneOverlappingModeObservable().SetValue(1);

  Prefs().mSampleExportMode.SetValue(TVelmoraSongViewsPrefs::kFlac);
  ASSERT_TRUE(Export("Drums.sfz"));
  const std::string samples = mFolder + "Drums Samples/";
  struct TFileCase {
    std::string mName;
    std::string mInfo;
  };
  // The first "Kick" keeps its plain name; later ones add their two-digit index, so index 3 gives
  // "Kick-03". The 12-bit sample can't become FLAC and ends up as a 16-bit WAV despite the export
  // mode.
  const TFileCase files[] = {
      {"Kick.flac", "44100 16 1"}, {"Kick-03.flac", "48000 24 2"}, {"Kick-05.wav", "22050 16 1"}};
  for (const TFileCase& file : files) {
    ASSERT_TRUE(FileThere(samples + file.mName)) << file.mName;
    EXPECT_EQ(SoxInfo(samples + file.mName), file.mInfo) << file.mName;
    if (file.mName.ends_with(".flac")) {
      EXPECT_EQ(ZipTest::RunTool({"flac", "-t", "-s", samples + file.mName}), 0);
    }
  }
  EXPECT_EQ(MessagesOfKind(0),
            (std::vector<std::string>{"Saving 'Drums.sfz' (Sample Kick.flac)...",
                                      "Saving 'Drums.sfz' (Sample Kick-03.flac)...",
                                      "Saving 'Drums.sfz' (Sample Kick-05.wav)...", "Saving 'Drums.sfz' (sfz file)...",
                                      "Multi-sample file was successfully saved."}));

  TPtr<TMultiSampleFile> file = ReadBack(mFolder + "Drums.sfz");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->OverlappingMode(), 1);
  const TMultiSampleFile::TSampleList regions = file->SampleList();
  ASSERT_EQ(regions.Count(), 3);
  EXPECT_EQ(Utf8(regions[0]->mPath), samples + "Kick.flac");
  // Volume is linear in the sample and in decibels in the region: 1.0 becomes 0 dB, and 0.0, which
  // has no finite decibel value, becomes -200.
  EXPECT_FLOAT_EQ(regions[0]->mVolume, 0.0f);
  // The full finetune of 100 maps to the full region tune of 127.
  EXPECT_EQ(regions[0]->mTune, 127);
  EXPECT_EQ(regions[0]->mLoopMode, TMultiSampleFile::kOneShot);
  EXPECT_EQ(regions[0]->mKeyRange[0], 0);
  // Notes end at 119 in the instrument and at 127 in the region, so a range that reaches the top
  // is stretched to 127. The range 10 to 20 of the second sample stays as it is.
  EXPECT_EQ(regions[0]->mKeyRange[1], 127);
  EXPECT_EQ(regions[0]->mReleaseTrigger, 0);
  EXPECT_FLOAT_EQ(regions[1]->mVolume, -200.0f);
  // The second sample is on layer 1, which the region expresses as a release trigger; layer 0
  // gives 0.
  EXPECT_EQ(regions[1]->mReleaseTrigger, 1);
  EXPECT_EQ(regions[1]->mKeyRange[0], 10);
  EXPECT_EQ(regions[1]->mKeyRange[1], 20);
  EXPECT_EQ(regions[1]->mLoopMode, TMultiSampleFile::kLoopFromFile);

  Prefs().mSampleExportMode.SetValue(TVelmoraSongViewsPrefs::kWavUncompressed);
  // Exports over the existing sfz file and samples folder, which must not make it fail.
  ASSERT_TRUE(Export("Drums.sfz"));
  EXPECT_TRUE(FileThere(samples + "Kick.wav"));
  EXPECT_EQ(SoxInfo(samples + "Kick-03.wav"), "48000 24 2");
}

TEST_F(SampleFilesTest, ExportKeepsEveryFileAndTheUsersOwn) {
  Prefs().mSampleExportMode.SetValue(TVelmoraSongViewsPrefs::kWavUncompressed);
  AddSample(Instrument(), "Kick", 100);
  // Takes the very name that the second "Kick", at index 3, would get from its index. That one has
  // to move on to "Kick-03-2" instead of overwriting this file.
  AddSample(Instrument(), "Kick-03", 110);
  AddSample(Instrument(), "a/b", 120);
  AddSample(Instrument(), "Kick", 130);
  const std::string samples = mFolder + "Set Samples/";
  ASSERT_TRUE(TDirectory(Text(samples)).Create(true));
  std::ofstream(samples + "notes.txt") << "mine";
  ASSERT_TRUE(Export("Set.sfz"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(samples)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // In sorted order "-" comes before ".", which puts "Kick-03-2.wav" ahead of "Kick-03.wav". The
  // slash in "a/b" is written as "_", since it would otherwise name a subfolder, and the user's
  // notes.txt is still there.
  EXPECT_EQ(names, (std::vector<std::string>{"Kick-03-2.wav", "Kick-03.wav", "Kick.wav", "a_b.wav", "notes.txt"}));
  TPtr<TMultiSampleFile> file = ReadBack(mFolder + "Set.sfz");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->SampleList().Count(), 4);
  EXPECT_EQ(Utf8(file->SampleList()[3]->mPath), samples + "Kick-03-2.wav");
}

TEST_F(SampleFilesTest, ExportFailsWhenTheSamplesFolderCannotBeMade) {
  AddSample(Instrument(), "Kick", 100);
  // A plain file already has the name of the samples folder, so the folder can't be created. The
  // export then ends before an sfz file is written.
  std::ofstream(mFolder + "Drums Samples") << "a file in the way";
  EXPECT_FALSE(Export("Drums.sfz"));
  EXPECT_EQ(Errors(), (std::vector<std::string>{"2: Failed to create folder '" + mFolder +
                                                "Drums Samples/' for the samples. Export failed."}));
  EXPECT_FALSE(FileThere(mFolder + "Drums.sfz"));
}

// ---- multi-sample load

TEST_F(SampleFilesTest, LoadTurnsRegionsIntoSamples) {
  AddSample(Instrument(), "Old", 10);
  AddSample(Instrument(), "Older", 10);
  const std::string wav = mFolder + "Tone.wav";
  {
    // Borrows a third sample only to write a 1000-frame WAV file, then deletes it at index 2, so
    // that "Old" and "Older" are what the load has to replace.
    TSample& scratch = AddSample(Instrument(), "scratch", 1000);
    scratch.SaveToFile(Text(wav), 0, false);
    Generator().DeleteSample(2, false, false);
  }
  std::vector<TPtr<TMultiSampleFile::TSampleFile>> regions;
  auto loud = Region(wav, "Loud");
  loud->mVolume = 24.0f;
  loud->mTune = 127;
  loud->mKeyRange[0] = 0;
  loud->mKeyRange[1] = 127;
  loud->mLoopMode = TMultiSampleFile::kLoopContinuous;
  loud->mLoopStart = 100;
  loud->mLoopEnd = 199;
  loud->mReleaseTrigger = 1;
  regions.push_back(loud);
  auto silent = Region(wav, "Silent");
  silent->mVolume = -200.0f;
  silent->mLoopMode = TMultiSampleFile::kLoopSustain;
  // The loop starts after its end, which makes it unusable. The loaded sample falls back to a loop
  // over the whole data, 0 to 1000.
  silent->mLoopStart = 300;
  silent->mLoopEnd = 200;
  silent->mPitchKeyTracking = 0;
  silent->mAmplitudeVelocityTracking = 40.0f;
  regions.push_back(silent);
  auto missing = Region(mFolder + "gone/Missing.wav", "Missing");
  missing->mKeyRange[0] = 30;
  missing->mKeyRange[1] = 40;
  regions.push_back(missing);
  WriteSfz(mFolder + "Set.sfz", regions, 2);

  mMessages.mMessages.clear();
  ASSERT_TRUE(Handler().Load(Folder(), Text("Set.sfz"), kFileKindDetect, {}));
  // Three regions give three samples: the two old ones are gone, and the region whose file is
  // missing still gets its place.
  ASSERT_EQ(Generator().SampleCount(), 3);
  EXPECT_EQ(int(Generator().KeyzoneOverlappingModeObservable().Value()), 2);
  TSample& first = *Generator().Sample(0);
  // The format keeps no names: a region is named after its file.
  EXPECT_EQ(Utf8(first.Name().Value()), "Tone");
  EXPECT_EQ(first.FrameCount(), 1000);
  // The region asks for 24 dB but the sample stops at 12 dB, which is a linear factor of about
  // 3.98.
  EXPECT_FLOAT_EQ(first.Volume().Value(), std::pow(10.0f, 12.0f / 20.0f));
  EXPECT_EQ(int(first.Finetune().Value()), 100);
  EXPECT_EQ(RangeText(first.Mapping().NoteRange()), "{0,119}");
  EXPECT_EQ(first.LoopStart().Value(), 100u);
  // A region's loop end is the last frame played, a sample's is the one after it, so 199 becomes
  // 200.
  EXPECT_EQ(first.LoopEnd().Value(), 200u);
  EXPECT_FALSE(first.LoopRelease().Value());
  EXPECT_EQ(first.Mapping().Layer().Value(), 1);
  EXPECT_EQ(Utf8(first.FileName().Value()), "//File:" + wav);
  TSample& second = *Generator().Sample(1);
  EXPECT_EQ(second.Volume().Value(), 0.0f);
  EXPECT_EQ(second.LoopStart().Value(), 0u);
  EXPECT_EQ(second.LoopEnd().Value(), 1000u);
  // The sustain loop mode sets LoopRelease, while the continuous mode of the first region leaves
  // it off.
  EXPECT_TRUE(second.LoopRelease().Value());
  EXPECT_FALSE(second.Mapping().MapKeyToPitch().Value());
  // Velocity to volume is a switch in the sample, and the region's partial tracking of 40 turns it
  // off.
  EXPECT_FALSE(second.Mapping().MapVelocityToVolume().Value());
  TSample& third = *Generator().Sample(2);
  EXPECT_EQ(Utf8(third.Name().Value()), "Missing");
  // A sample without data keeps the key range of its region, so the keyzone layout survives a
  // missing file. The load still succeeds and names the path in a warning.
  EXPECT_FALSE(third.HasSampleData());
  EXPECT_EQ(RangeText(third.Mapping().NoteRange()), "{30,40}");
  EXPECT_EQ(MessagesOfKind(1),
            (std::vector<std::string>{"The following sample files failed to load or could not be found:\n" + mFolder +
                                      "gone/Missing.wav"}));
  EXPECT_EQ(Utf8(Generator().SplitMap().SelectedPresetName()), "Set");
}

TEST_F(SampleFilesTest, ExportThenLoadGivesEqualKeyzonesAndData) {
  Prefs().mSampleExportMode.SetValue(TVelmoraSongViewsPrefs::kFlac);
  TSample& a = AddSample(Instrument(), "Low", 300, 2, 16, 44100);
  a.Mapping().SetNoteRange({0, 59});
  a.Mapping().BaseNote().SetValue(36);
  a.Mapping().SetVelocityRange({10, 90});
  a.Panning().SetValue(0.25f);
  a.Transpose().SetValue(-5);
  TSample& b = AddSample(Instrument(), "High", 200, 1, 24, 48000);
  b.Mapping().SetNoteRange({60, 119});
  b.Mapping().MapVelocityToVolume().SetValue(false);
  b.Volume().SetValue(0.5f);
  ASSERT_TRUE(Export("Pair.sfz"));

  mpSong->SetNumberOfInstruments(2);
  // Directs the load into the second instrument, so the originals in the first remain available
  // for comparison.
  mpSong->SetSelectedInstrumentIndex(1);
  ASSERT_TRUE(LoadSfz("Pair.sfz"));
  TInstrumentSampleGenerator& loaded = Instrument(1).SampleGenerator();
  ASSERT_EQ(loaded.SampleCount(), 2);
  for (int i = 0; i < 2; ++i) {
    TSample& from = *Generator().Sample(i);
    TSample& to = *loaded.Sample(i);
    EXPECT_EQ(Utf8(to.Name().Value()), Utf8(from.Name().Value()));
    EXPECT_EQ(RangeText(to.Mapping().NoteRange()), RangeText(from.Mapping().NoteRange()));
    EXPECT_EQ(RangeText(to.Mapping().VelocityRange()), RangeText(from.Mapping().VelocityRange()));
    EXPECT_EQ(to.Mapping().BaseNote().Value(), from.Mapping().BaseNote().Value());
    EXPECT_EQ(to.Mapping().MapVelocityToVolume().Value(), from.Mapping().MapVelocityToVolume().Value());
    // Volume passes through decibels on its way, 0.5 being about -6.02 dB, so it comes back with a
    // small rounding error. Whole-number settings must match exactly.
    EXPECT_NEAR(to.Volume().Value(), from.Volume().Value(), 1e-5);
    EXPECT_NEAR(to.Panning().Value(), from.Panning().Value(), 1e-5);
    EXPECT_EQ(to.Transpose().Value(), from.Transpose().Value());
    ASSERT_EQ(to.FrameCount(), from.FrameCount());
    EXPECT_EQ(to.Buffer()->ChannelCount(), from.Buffer()->ChannelCount());
    EXPECT_EQ(to.Buffer()->SampleRate(), from.Buffer()->SampleRate());
    for (int c = 0; c < from.Buffer()->ChannelCount(); ++c) {
      for (int f = 0; f < from.FrameCount(); ++f) {
        // FLAC is lossless and both samples have depths it can store, so frames are compared one
        // by one. The check is fatal to stop at the first difference instead of reporting
        // hundreds.
        ASSERT_FLOAT_EQ(to.Buffer()->ChannelData(c)[f], from.Buffer()->ChannelData(c)[f]) << i << " " << f;
      }
    }
  }
}

TEST_F(SampleFilesTest, UnreadableFileEndsTheLoadWithItsError) {
  AddSample(Instrument(), "Kept", 10);
  EXPECT_FALSE(LoadSfz("Nowhere.sfz"));
  ASSERT_EQ(Errors().size(), 1u);
  // Only the start is fixed; the reader's own error text follows it. The existing sample must
  // survive, so the instrument may not be cleared before the file has been opened.
  EXPECT_EQ(Errors()[0].rfind("2: Loading failed with the error:\n", 0), 0u) << Errors()[0];
  EXPECT_EQ(Generator().SampleCount(), 1);
}

TEST_F(SampleFilesTest, KeyzonePresetSaveExportsItsInstrument) {
  Prefs().mSampleExportMode.SetValue(TVelmoraSongViewsPrefs::kWavUncompressed);
  mpSong->SetNumberOfInstruments(2);
  AddSample(Instrument(0), "Pad", 100);
  mpSong->SetSelectedInstrumentIndex(1);
  // The map belongs to the first instrument while the second, empty one is selected. Finding "Pad"
  // in the folder shows that the map's own instrument was exported.
  ASSERT_TRUE(Generator().SplitMap().SavePresetFile(Text(mFolder + "Map.sfz")));
  EXPECT_EQ(mpSong->SelectedInstrumentIndex(), 1);
  EXPECT_TRUE(FileThere(mFolder + "Map Samples/Pad.wav"));
}

TEST_F(SampleFilesTest, KeyzonePresetLoadReplacesItsInstrumentsSamples) {
  Prefs().mSampleExportMode.SetValue(TVelmoraSongViewsPrefs::kWavUncompressed);
  mpSong->SetNumberOfInstruments(3);
  AddSample(Instrument(0), "Pad", 100);
  AddSample(Instrument(0), "Lead", 50);
  ASSERT_TRUE(Export("Map.sfz"));
  AddSample(Instrument(1), "Old", 10);
  // Source, target and selection are three different instruments, so a load that went to the
  // selected one would show up as samples in the third.
  mpSong->SetSelectedInstrumentIndex(2);

  TSampleSplitMap& map = Instrument(1).SampleGenerator().SplitMap();
  ASSERT_TRUE(map.LoadPresetFile(Text(mFolder + "Map.sfz")));
  EXPECT_EQ(mpSong->SelectedInstrumentIndex(), 2);
  TInstrumentSampleGenerator& loaded = Instrument(1).SampleGenerator();
  ASSERT_EQ(loaded.SampleCount(), 2);
  EXPECT_EQ(Utf8(loaded.Sample(0)->Name().Value()), "Pad");
  EXPECT_EQ(loaded.Sample(1)->FrameCount(), 50);
  EXPECT_EQ(Utf8(map.SelectedPresetName()), "Map");
  EXPECT_EQ(Instrument(2).SampleGenerator().SampleCount(), 0);

  // Outside a song nothing loads.
  TPtr<TVelmoraInstrument> alone(new TVelmoraInstrument());
  EXPECT_FALSE(alone->SampleGenerator().SplitMap().LoadPresetFile(Text(mFolder + "Map.sfz")));
  EXPECT_EQ(alone->SampleGenerator().SampleCount(), 0);
}

}  // namespace velmora
