/*
 * Checks how renaming and deleting a multi-sample preset treats the SFZ text and the folder of
 * samples beside it, which for "Drums.sfz" is "Drums Samples". The fixture builds real presets and
 * samples on disk, and the tests then act on them through the split map of the song's first
 * instrument. After a success the tests look for the moved or removed files. After a refusal they
 * expect exactly one error message and compare a snapshot of the folder taken before the call with
 * one taken after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files/FileHandlerTestSupport.h"
#include "files/audio/AudioFile.h"
#include "files/audio/SfzMultiSampleFile.h"
#include "foundation/files/Directory.h"
#include "foundation/formats/zip/ZipTestTools.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleSplitMap.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;
using VelmoraTest::Text;

// The helpers take names relative to mFolder, with "/" between folders, and Path makes them
// absolute.
class MultiSamplePresetsTest : public FileHandlerTest {
 protected:
  std::string Path(const std::string& name) const { return (fs::path(mFolder) / name).string(); }

  // The cast is unchecked: it relies on instrument 0 of the song being a TVelmoraInstrument.
  TSampleSplitMap& SplitMap() {
    return static_cast<TVelmoraInstrument*>(mpSong->Instrument(0))->SampleGenerator().SplitMap();
  }

  // A preset written by our writer, with its samples (made by sox) in the
  // given folder.
  void MakePreset(const std::string& name, const std::string& sampleFolder, const std::vector<std::string>& samples) {
    // The folder has to exist before sox writes into it; one that is already there is no error.
    fs::create_directories(Path(sampleFolder));
    TMultiSampleFile::TSampleList list;
    for (const std::string& sample : samples) {
      const std::string path = Path(sampleFolder + "/" + sample);
      EXPECT_EQ(ZipTest::RunTool({"sox", "-n", "-r", "44100", "-b", "16", path, "synth", "0.05", "sine", "440"}), 0);
      TPtr<TMultiSampleFile::TSampleFile> entry(new TMultiSampleFile::TSampleFile());
      entry->mPath = Text(path);
      // Count() is read before the append, so the first sample gets key 36, the second 37, each a
      // range of a single key. The rename test looks for these numbers in the rewritten text.
      entry->mKeyRange[0] = entry->mKeyRange[1] = 36 + int(list.Count());
      list.Append(entry);
    }
    TPtr<TSfzMultiSampleFile> file(new TSfzMultiSampleFile(Text(Path(name))));
    file->SetSampleList(list);
    file->Write();
  }

  // Presets no rename or delete takes: one without a sample folder, one
  // that is no SFZ file and one with a sample outside its folder.
  void MakeRefusedPresets() {
    // The region is there but no "Lonely Samples" folder, so the folder check is what refuses it.
    VelmoraTest::WriteFileText(Path("Lonely.sfz"), "<region> sample=a.wav");
    VelmoraTest::WriteFileText(Path("Broken.sfz"), "<group> sample=x.wav");
    // With its folder in place, Broken.sfz gets past the folder check and is refused for its
    // content.
    fs::create_directories(Path("Broken Samples"));
    MakePreset("Foreign.sfz", "Foreign Samples", {"tom.wav"});
    MakePreset("Elsewhere.sfz", "Other", {"tom.wav"});
    // Foreign.sfz now holds the text of Elsewhere.sfz, which points to Other/tom.wav, while
    // "Foreign Samples" still exists. The folder check passes and the sample's location is what
    // refuses it.
    fs::copy_file(Path("Elsewhere.sfz"), Path("Foreign.sfz"), fs::copy_options::overwrite_existing);
  }

  // Every entry below the folder with the contents of its files.
  std::map<std::string, std::string> Tree() const {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(mFolder)) {
      const std::string relative = fs::relative(entry.path(), mFolder).string();
      // Leaves out whatever has a relative path starting with "trash", so that changes there don't
      // count as a difference.
      if (relative.rfind("trash", 0) == 0) continue;
      const std::vector<uint8_t> bytes =
          entry.is_regular_file() ? VelmoraTest::ReadFileBytes(entry.path().string()) : std::vector<uint8_t>();
      // Folders are entered with empty contents, so a folder that appears or vanishes shows up
      // too, even an empty one.
      tree[relative] = std::string(bytes.begin(), bytes.end());
    }
    return tree;
  }

  std::string Read(const std::string& name) const {
    const std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(Path(name));
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(MultiSamplePresetsTest, RenameRewritesMovesAndLoads) {
  MakePreset("Drums.sfz", "Drums Samples", {"kick.wav", "snare.wav"});
  VelmoraTest::TDialogScript messages;
  ASSERT_TRUE(SplitMap().RenamePresetFile(Text(Path("Drums.sfz")), Text(Path("Kit.sfz"))));
  EXPECT_TRUE(messages.mShown.empty());
  EXPECT_FALSE(fs::exists(Path("Drums.sfz")));
  EXPECT_FALSE(fs::exists(Path("Drums Samples")));
  EXPECT_TRUE(fs::exists(Path("Kit Samples/kick.wav")));
  const std::string text = Read("Kit.sfz");
  EXPECT_NE(text.find("\nsample=Kit Samples/kick.wav\nlokey=36 hikey=36\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nsample=Kit Samples/snare.wav\nlokey=37 hikey=37\n"), std::string::npos) << text;

  TString error;
  TPtr<TMultiSampleFile> file = OpenMultiSampleFile(Text(Path("Kit.sfz")), error);
  ASSERT_TRUE(file);
  // The sample list is looked at only after Read(); opening alone is not relied on to fill it.
  file->Read();
  ASSERT_EQ(file->SampleList().Count(), 2);
  for (const TPtr<TMultiSampleFile::TSampleFile>& sample : file->SampleList()) {
    EXPECT_TRUE(FileExists(sample->mPath)) << sample->mPath.CString(kStringEncodingUtf8);
    TString audioError;
    EXPECT_TRUE(OpenAudioFile(sample->mPath, audioError));
  }
}

TEST_F(MultiSamplePresetsTest, RenameRefusalsLeaveEverythingAsItWas) {
  MakePreset("Drums.sfz", "Drums Samples", {"kick.wav"});
  MakePreset("Taken.sfz", "Taken Samples", {"hat.wav"});
  // Occupies the folder that renaming Drums.sfz to Kit.sfz would need, which makes that case a
  // refusal.
  fs::create_directories(Path("Kit Samples"));
  MakeRefusedPresets();
  struct TCase {
    const char* mOld;
    std::string mNew;
    std::string mText;
  };
  // In the last case the target's parent folder "missing" doesn't exist, so moving the samples
  // fails; the snapshot also proves that no rewritten preset stays behind.
  const TCase cases[] = {
      {"Lonely.sfz", "New.sfz", "Multi-sample file's sample folder does not exist. Aborting rename operation."},
      {"Drums.sfz", "Kit.sfz", "Multi-sample file's sample folder does not exist. Aborting rename operation."},
      {"Broken.sfz", "Mended.sfz", "Failed to parse or rewrite multi-sample file. Aborting rename operation."},
      {"Foreign.sfz", "Local.sfz",
       "Multi-sample contains unknown samples - probably was saved with another application. Aborting rename "
       "operation."},
      {"Taken.sfz", "missing/Taken.sfz", "Failed to rename samples directory. Aborting rename operation."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mOld);
    const auto before = Tree();
    // A new script for each case, so mShown holds the message of this case alone.
    VelmoraTest::TDialogScript messages;
    EXPECT_FALSE(SplitMap().RenamePresetFile(Text(Path(c.mOld)), Text(Path(c.mNew))));
    EXPECT_EQ(messages.mShown, std::vector<std::string>{"Error: " + c.mText});
    EXPECT_EQ(Tree(), before);
  }

  // The folder is compared without case.
  const std::string drums = Read("Drums.sfz");
  std::string shouted = drums;
  // 14 is the length of "Drums Samples/". Replacing the first match is enough, as the preset has
  // one sample; the folder on disk keeps its spelling.
  shouted.replace(shouted.find("Drums Samples/"), 14, "DRUMS SAMPLES/");
  VelmoraTest::WriteFileText(Path("Drums.sfz"), shouted);
  EXPECT_TRUE(SplitMap().RenamePresetFile(Text(Path("Drums.sfz")), Text(Path("Loud.sfz"))));
  EXPECT_NE(Read("Loud.sfz").find("sample=Loud Samples/kick.wav\n"), std::string::npos);
}

TEST_F(MultiSamplePresetsTest, DeleteTakesTheSamplesAlong) {
  MakePreset("Drums.sfz", "Drums Samples", {"kick.wav", "snare.wav"});
  VelmoraTest::TDialogScript messages;
  ASSERT_TRUE(SplitMap().DeletePresetFile(Text(Path("Drums.sfz"))));
  EXPECT_TRUE(messages.mShown.empty());
  EXPECT_FALSE(fs::exists(Path("Drums.sfz")));
  EXPECT_FALSE(fs::exists(Path("Drums Samples")));

  // Made only after the successful delete, so the snapshots below hold just the presets to be
  // refused and their folders.
  MakeRefusedPresets();
  struct TCase {
    const char* mName;
    const char* mText;
  };
  const TCase cases[] = {
      {"Lonely.sfz", "Failed to delete samples directory. Sample folder does not exist."},
      {"Broken.sfz", "Failed to parse or rewrite multi-sample file. Delete operation failed."},
      {"Foreign.sfz",
       "Multi-sample contains unknown samples - probably was saved with another application. Delete operation "
       "failed."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    const auto before = Tree();
    VelmoraTest::TDialogScript refusal;
    EXPECT_FALSE(SplitMap().DeletePresetFile(Text(Path(c.mName))));
    EXPECT_EQ(refusal.mShown, std::vector<std::string>{std::string("Error: ") + c.mText});
    EXPECT_EQ(Tree(), before);
  }
}

}  // namespace

}  // namespace velmora
