/*
 * Checks how a sample's file name text, a path behind "//File:" or "//Temp:" with an optional "*"
 * mark, ties the sample to audio on disk. The fixture writes a WAV, tests load it into samples,
 * and assignments inside Gesture become undo steps that can trigger a reload. Expected frames come
 * from sox, loads are counted in mHandler.mLoads, and temporary files are tracked through mSong.
 * Several checks depend on order, because reading a reference through FileReference() or
 * TempFileReferences() also empties it.
 */
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <ctime>

#include "files/audio/AudioTestTools.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/instrument/SampleSliceMarker.h"

namespace velmora {

namespace {

using InstrumentTest::FileNameOf;
using InstrumentTest::Interleaved;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Relies on stat succeeding, so a directory counts as existing too, and an unreadable parent
// folder looks the same as a missing file.
bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Sets a file's modification time to a local date and time.
void SetModificationTime(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  // tm counts months from 0 and years from 1900, so May 2020 becomes month 4 and year 120.
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value makes mktime work out daylight saving for that date itself; a fixed 0 would
  // shift summer times by an hour in zones that use it.
  local.tm_isdst = -1;
  const std::time_t time = std::mktime(&local);
  utimbuf times{time, time};
  // A failed assertion here returns from this helper alone; the calling test is marked as failed
  // but runs on.
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

}  // namespace

// Gives each test a freshly written WAV file and the frames expected from it, on top of the
// instrument document of the base class.
class SampleFileReferenceTest : public InstrumentModelTest {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so no test sees an empty mWav.
    if (!InstrumentTest::HaveTools()) GTEST_SKIP() << "sox or flac missing";
    mWav = InstrumentTest::SoxFile(mFolder + "Beat.wav", AudioTest::MakeSignal(1000, 2, 3), 2, 44100,
                                   {"-e", "signed-integer", "-b", "16"});
    // The frames are read back from the written file instead of reusing the generated signal, so
    // comparisons already include the effect of 16-bit storage.
    mWavFrames = InstrumentTest::SoxFrames(mWav);
  }

  std::string mWav;
  std::vector<float> mWavFrames;
};

// ---- the reference text

TEST_F(SampleFileReferenceTest, ReferencedPathsAndModificationMarks) {
  struct TCase {
    const char* reference;
    const char* path;
    bool modified;
    const char* afterMark;
  };
  // The mark is split off the path only behind "//File:". A plain "C:\plain.wav*" keeps its star
  // in the path yet counts as modified, and marking it adds no second star. Temporary and empty
  // references never receive a mark.
  const TCase cases[] = {
      {"//File:D:\\Loops\\Beat.wav*", "D:\\Loops\\Beat.wav", true, "//File:D:\\Loops\\Beat.wav*"},
      {"//Temp:D:\\x.flac", "D:\\x.flac", false, "//Temp:D:\\x.flac"},
      {"//File:/a/b.wav", "/a/b.wav", false, "//File:/a/b.wav*"},
      {"C:\\plain.wav*", "C:\\plain.wav*", true, "C:\\plain.wav*"},
      {"", "", false, ""},
  };
  TPtr<TSample> pSample(new TSample());
  // Declared after pSample so that it is destroyed first, while the sample it points to still
  // exists.
  TSampleReloadSuppressor suppress(pSample.Get());
  for (const TCase& c : cases) {
    pSample->FileName() = Text(c.reference);
    EXPECT_EQ(Utf8(pSample->ReferencedFilePath()), c.path) << c.reference;
    EXPECT_EQ(pSample->IsFileReferenceModified(), c.modified) << c.reference;
    EXPECT_FALSE(pSample->HasValidFileReference()) << c.reference;
    pSample->MarkFileReferenceModified();
    EXPECT_EQ(FileNameOf(*pSample), c.afterMark) << c.reference;
  }
}

TEST_F(SampleFileReferenceTest, TakingAReferenceOfTheOtherKindChangesNothing) {
  TSample& sample = AddSampleFromFile(mWav);
  const std::string reference = "//File:" + mWav;
  EXPECT_EQ(FileNameOf(sample), reference);
  EXPECT_EQ(Utf8(sample.TempFileReference()), "");
  EXPECT_EQ(FileNameOf(sample), reference);
  // Taking a matching reference returns the bare path and, as a side effect, empties the file name
  // and the stored date, while the sample data stays in memory.
  Gesture([&] { EXPECT_EQ(Utf8(sample.FileReference()), mWav); });
  EXPECT_EQ(FileNameOf(sample), "");
  EXPECT_EQ(NameOfLastStep(), "Insert Sample");  // not recorded
  EXPECT_EQ(Interleaved(sample), mWavFrames);    // not reloaded either
  EXPECT_EQ(sample.FileModificationDate().Value(), TDate());
}

// ---- reloading

TEST_F(SampleFileReferenceTest, OnlyTheModificationMarkChangingReloadsNothing) {
  TSample& sample = AddSampleFromFile(mWav);
  // A sentinel value that is missing from the file: any reload would overwrite it.
  sample.Buffer()->LeftData()[0] = 12345.0f;
  Gesture([&] { sample.MarkFileReferenceModified(); });
  EXPECT_TRUE(sample.IsFileReferenceModified());
  // The same path without the "*" removes the mark again, so both directions of the change are
  // covered.
  Gesture([&] { sample.FileName() = Text("//File:" + mWav); });
  EXPECT_EQ(sample.Buffer()->LeftData()[0], 12345.0f);
  EXPECT_TRUE(mHandler.mLoads.empty());
}

TEST_F(SampleFileReferenceTest, ClearingTheReferenceClearsTheDataAndUndoReloadsIt) {
  TSample& sample = AddSampleFromFile(mWav);
  sample.Name() = TString(u"Beat");
  Gesture([&] { sample.FileName() = TString(); });
  EXPECT_FALSE(sample.HasSampleData());
  mSong.Undo();
  EXPECT_EQ(FileNameOf(sample), "//File:" + mWav);
  EXPECT_EQ(Interleaved(sample), mWavFrames);
  // The one load comes from the undo; neither adding the sample nor clearing its reference goes
  // through the handler's load.
  EXPECT_EQ(mHandler.mLoads, std::vector<std::string>{mWav});
  EXPECT_EQ(Utf8(sample.Name()), "Beat");  // the reload keeps name and loop
  mSong.Redo();
  EXPECT_FALSE(sample.HasSampleData());
}

TEST_F(SampleFileReferenceTest, AFailedReloadClearsTheDataAndKeepsTheReference) {
  TSample& sample = AddSampleFromFile(mWav);
  const std::string missing = "//File:" + mFolder + "missing.wav";
  Gesture([&] { sample.FileName() = Text(missing); });
  EXPECT_FALSE(sample.HasSampleData());
  EXPECT_EQ(FileNameOf(sample), missing);
  // With the loading flag up, the file handler sets the data itself.
  mSong.mImportFlag = 1;
  // This file exists and could be read, so the missing data afterwards shows that no load was
  // tried.
  Gesture([&] { sample.FileName() = Text("//File:" + mWav); });
  EXPECT_FALSE(sample.HasSampleData());
  mSong.mImportFlag = 0;
  mInstrument.SetLoadingFromFile(true);
  Gesture([&] { sample.FileName() = Text(missing); });
  // Three references were assigned, but only the first was set with both loading flags down, so
  // one load is expected.
  EXPECT_EQ(mHandler.mLoads.size(), 1u);
}

// ---- validity

TEST_F(SampleFileReferenceTest, ChangedFilesAreNoLongerValidAndGetATemporaryCopy) {
  // Must come before the sample is added, since the sample remembers the date the file has at that
  // moment. TDate takes day, month, year.
  SetModificationTime(mWav, 2020, 5, 6, 7, 8, 10);
  TSample& sample = AddSampleFromFile(mWav);
  EXPECT_EQ(sample.FileModificationDate().Value(), TDate(6, 5, 2020));
  EXPECT_EQ(sample.FileModificationDayTime().Value(), TDayTime(7, 8, 10));
  EXPECT_TRUE(sample.HasValidFileReference());
  sample.EnsureTempFile();
  EXPECT_EQ(FileNameOf(sample), "//File:" + mWav);  // still valid: nothing written
  EXPECT_TRUE(mSong.mTempFiles.empty());

  // Only the year differs and the audio is untouched: a date mismatch alone is enough to make the
  // reference invalid.
  SetModificationTime(mWav, 2021, 5, 6, 7, 8, 10);
  EXPECT_FALSE(sample.HasValidFileReference());
  Gesture([&] { sample.EnsureTempFile(); });
  ASSERT_EQ(mSong.mTempFiles.size(), 1u);
  const std::string temp = mSong.mTempFiles[0];
  EXPECT_EQ(temp.substr(temp.size() - 5), ".flac");
  EXPECT_EQ(FileNameOf(sample), "//Temp:" + temp);
  EXPECT_EQ(InstrumentTest::SoxFrames(temp), mWavFrames);
  // Switching from "//File:" to "//Temp:" must not read the data back in, as the buffer already
  // holds it.
  EXPECT_TRUE(mHandler.mLoads.empty());
  EXPECT_FALSE(sample.HasValidFileReference());  // only "//File:" references are

  // A reference without date and time stays valid while the file exists.
  TSample& undated = AddSampleFromFile(mWav);
  undated.FileModificationDate() = TDate();
  undated.FileModificationDayTime() = TDayTime();
  SetModificationTime(mWav, 2022, 1, 1, 0, 0, 0);
  EXPECT_TRUE(undated.HasValidFileReference());
  std::remove(mWav.c_str());
  EXPECT_FALSE(undated.HasValidFileReference());
}

TEST_F(SampleFileReferenceTest, TemporaryFilesAreFlacWhenFlacCanHoldTheData) {
  struct TCase {
    int bits, rate;
    const char* extension;
  };
  // High bit depth alone does not force WAV, as 32 bits at 44100 Hz still gives FLAC. The rate of
  // 2000000 Hz does, because FLAC's 20-bit rate field ends at 1048575.
  const TCase cases[] = {{32, 44100, ".flac"}, {32, 2000000, ".wav"}, {16, 48000, ".flac"}, {8, 44100, ".flac"}};
  for (const TCase& c : cases) {
    TSample& sample = AddSample();
    FillSample(sample, 100, 1, {1000.0f, -2000.0f}, c.rate, c.bits);
    sample.EnsureTempFileHoldingSong();
    const std::string reference = FileNameOf(sample);
    // "//Temp:" has 7 characters, so the path starts at index 7. Asserting the prefix first keeps
    // substr(7) from throwing on a shorter text.
    ASSERT_EQ(reference.substr(0, 7), "//Temp:") << c.bits << "/" << c.rate;
    const std::string path = reference.substr(7);
    EXPECT_EQ(path.substr(path.rfind('.')), c.extension) << c.bits << "/" << c.rate;
    EXPECT_TRUE(Exists(path));
    EXPECT_FALSE(sample.Buffer()->IsModified());
  }
  // A slice's data belongs to the first sample; without a song nothing is
  // written.
  const size_t written = mSong.mTempFiles.size();
  TSample& first = *Generator().Sample(0);
  first.SliceMarkers().Append(new TSampleSliceMarker(10));
  TSample& slice = *Generator().Sample(1);
  slice.InitializeAsSlice();
  slice.EnsureTempFile();
  // A document of its own, outside mSong, which gives the loose sample no song to hold a temporary
  // file.
  TInstrumentDocument document;
  TSample* pLoose = document.mpInstrument->SampleGenerator().InsertSample(0, false, false, 0);
  FillSample(*pLoose, 10, 1, {1.0f});
  pLoose->EnsureTempFile();
  EXPECT_EQ(FileNameOf(*pLoose), "");
  EXPECT_EQ(mSong.mTempFiles.size(), written);
}

TEST_F(SampleFileReferenceTest, ReferencesIntoAnInstrumentArchiveTakeTheEntrysDate) {
  if (AudioTest::FindTool("zip").empty()) GTEST_SKIP() << "zip missing";
  const std::string folder = mFolder + "SampleData/";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string inside = folder + "01 Beat.wav";
  ASSERT_EQ(rename(mWav.c_str(), inside.c_str()), 0);
  // Zip's classic time field counts in steps of two seconds, so the even 42 survives the round
  // trip.
  SetModificationTime(inside, 2019, 12, 24, 18, 30, 42);
  const std::string archive = mFolder + "Kit.xvmi";
  // Changing into the folder first makes the entry names start with "SampleData/", matching the
  // path appended to the archive below.
  ASSERT_EQ(AudioTest::RunTool({"sh", "-c", "cd '" + mFolder + "' && zip -q -r Kit.xvmi SampleData"}), 0);
  // With the loose file gone, the date can only come from the archive entry.
  std::remove(inside.c_str());

  TSample& sample = AddSample();
  FillSample(sample, 10, 1, {1.0f});
  // The archive is addressed like a folder. The entry was stored as "01 Beat.wav", so finding "01
  // beat.WAV" requires a lookup that ignores case.
  sample.SetSourceFile(Text(archive + "/SampleData/01 beat.WAV"), false);
  EXPECT_EQ(sample.FileModificationDate().Value(), TDate(24, 12, 2019));
  EXPECT_EQ(sample.FileModificationDayTime().Value(), TDayTime(18, 30, 42));
  EXPECT_TRUE(sample.HasValidFileReference());
  // Comes last because FileReference() empties the reference and its date.
  EXPECT_EQ(sample.FileReference(), Text(archive + "/SampleData/01 beat.WAV"));

  // A missing entry or a damaged archive: no date, no valid reference.
  VelmoraTest::WriteFileText(mFolder + "Broken.xvmi", "PK\x03\x04 but nothing more");
  for (const std::string& path : {archive + "/SampleData/02 Snare.wav", mFolder + "Broken.xvmi/x.wav"}) {
    sample.SetSourceFile(Text(path), false);
    EXPECT_EQ(sample.FileModificationDate().Value(), TDate()) << path;
    EXPECT_EQ(sample.FileModificationDayTime().Value(), TDayTime()) << path;
    EXPECT_FALSE(sample.HasValidFileReference()) << path;
    EXPECT_TRUE(sample.HasSampleData()) << path;  // setting a reference loads nothing
  }
}

// ---- temporary files of a song being saved

TEST_F(SampleFileReferenceTest, SavingTakesTheTemporaryReferencesButLeavesTheFiles) {
  TSample& cleared = AddSampleFromFile(mWav);
  // The edit makes the buffer differ from the WAV, so undoing the clear cannot rely on that file;
  // ClearSample has to secure the data in a temporary one.
  cleared.Buffer()->LeftData()[3] = 77.0f;
  cleared.MarkFileReferenceModified();
  const std::vector<float> data = Interleaved(cleared);
  Gesture([&] { cleared.ClearSample(); });
  EXPECT_EQ(NameOfLastStep(), "Clear Sample");
  EXPECT_FALSE(cleared.HasSampleData());

  TSample& kept = AddSample();
  FillSample(kept, 100, 1, {3.0f});
  kept.EnsureTempFile();
  const std::string keptPath = FileNameOf(kept).substr(7);
  TSample& plain = AddSampleFromFile(mWav);
  // Reported before the references are taken below, as taking leaves this sample without one. The
  // "//File:" sample reports nothing.
  kept.ReportTempFileToSong();
  plain.ReportTempFileToSong();
  EXPECT_EQ(mSong.mKeptFiles, std::vector<std::string>{keptPath});

  const std::string lastStep = NameOfLastStep();
  // Collects the temporary paths and empties those references in one go, without recording an undo
  // step or dropping the audio.
  const TStringList paths = mInstrument.TempFileReferences();
  ASSERT_EQ(paths.Count(), 1);
  EXPECT_EQ(Utf8(paths[0]), keptPath);
  EXPECT_EQ(FileNameOf(kept), "");
  EXPECT_EQ(FileNameOf(plain), "//File:" + mWav);
  EXPECT_TRUE(kept.HasSampleData());
  EXPECT_EQ(NameOfLastStep(), lastStep);
  for (const std::string& path : mSong.mTempFiles) EXPECT_TRUE(Exists(path)) << path;

  // Undo still finds the data the clearing secured.
  while (NameOfLastStep() != "Clear Sample") mSong.Undo();
  // The loop stops with "Clear Sample" still applied, so one more undo is needed to revert it.
  mSong.Undo();
  EXPECT_EQ(Interleaved(cleared), data);
  EXPECT_EQ(FileNameOf(cleared).substr(0, 7), "//Temp:");
}

// ---- copying and clearing samples

TEST_F(SampleFileReferenceTest, ClearSampleIsOneStepThatUndoRestoresWithItsData) {
  TSample& sample = AddSampleFromFile(mWav);
  sample.Volume() = 0.25f;
  sample.Name() = TString(u"Beat");
  sample.MuteGroupIndex() = 2;
  Gesture([&] { sample.ClearSample(); });
  EXPECT_EQ(NameOfLastStep(), "Clear Sample");
  EXPECT_FALSE(sample.HasSampleData());
  EXPECT_EQ(float(sample.Volume()), 1.0f);
  EXPECT_EQ(Utf8(sample.Name()), "");
  EXPECT_EQ(FileNameOf(sample), "");
  // A single undo has to bring back audio, volume, mute group and name together, which shows the
  // clear was recorded as one step.
  mSong.Undo();
  EXPECT_EQ(Interleaved(sample), mWavFrames);
  EXPECT_EQ(float(sample.Volume()), 0.25f);
  EXPECT_EQ(int(sample.MuteGroupIndex()), 2);
  EXPECT_EQ(Utf8(sample.Name()), "Beat");

  VelmoraTest::TMessageRecorder messages;
  // The failure is expected to end as a recorded message, not as an exception reaching the caller.
  TPtr<TSample> pUnreadable(new TUnreadable<TSample>(u"Sample"));
  pUnreadable->ClearSample();
  EXPECT_EQ(messages.mMessages,
            std::vector<std::string>{"2: Failed to clear a sample (The document could not be read.)."});
}

TEST_F(SampleFileReferenceTest, CopySampleCarriesTheDataThroughItsReference) {
  TSample& source = AddSample();
  FillSample(source, 500, 2, {1.0f, 2.0f, -3.0f});
  source.Name() = TString(u"Source");
  source.ModulationSetIndex() = 3;
  source.DeviceChainIndex() = -1;
  TSample& target = AddSampleFromFile(mWav);
  // The source was filled in memory, so the copy needs a reference that both samples can share;
  // afterwards their file names are equal.
  Gesture([&] { CopySample(target, source); });
  EXPECT_EQ(NameOfLastStep(), "Copy Sample");
  EXPECT_EQ(Utf8(target.Name()), "Source");
  EXPECT_EQ(Interleaved(target), Interleaved(source));
  EXPECT_EQ(int(target.ModulationSetIndex()), -1);  // names no set of the instrument
  EXPECT_EQ(FileNameOf(target), FileNameOf(source));
  mSong.Undo();
  EXPECT_EQ(Interleaved(target), mWavFrames);

  const std::string last = NameOfLastStep();
  // Copying a sample onto itself does nothing and must not leave an empty undo step.
  Gesture([&] { CopySample(target, target); });
  EXPECT_EQ(NameOfLastStep(), last);

  // A slice's alias flag stays out of the copy, on both sides.
  source.SliceMarkers().Append(new TSampleSliceMarker(100));
  TSample& slice = *Generator().Sample(1);
  TSample& plain = AddSample();
  // Copied once before the sample is initialized as a slice, as a baseline, and again below with
  // its alias flag set.
  Gesture([&] { CopySample(plain, slice); });
  EXPECT_FALSE(plain.IsAlias());
  EXPECT_FALSE(slice.IsAlias());
  slice.InitializeAsSlice();
  Gesture([&] { CopySample(plain, slice); });
  EXPECT_FALSE(plain.IsAlias());
  EXPECT_TRUE(slice.IsAlias());
  // The saved XML is checked as well, to show that copying did not strip the flag from the slice
  // itself.
  EXPECT_NE(VelmoraTest::SavedXml(slice).find("<IsAlias>true</IsAlias>"), std::string::npos);

  VelmoraTest::TMessageRecorder messages;
  TPtr<TSample> pUnreadable(new TUnreadable<TSample>(u"Sample"));
  CopySample(*pUnreadable, source);
  EXPECT_EQ(messages.mMessages,
            std::vector<std::string>{"2: Failed to copy a sample (The document could not be read.)."});
}

}  // namespace velmora
