/*
 * Tests the file list rows of the disk browser: which row class and icon a file name gets, and how
 * archive rows unfold into the samples inside them. The chooser tests pass bare names, while the
 * unfolding tests write small zip archives into the test's own folder and open rows on them. An
 * archive is read when its row is first unfolded and the rows are then kept, so the tests check
 * the state before, during and after that step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "editors/plugin_views/VelmoraFileListNodes.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/system/Log.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/ViewTestSupport.h"
#include "scripting/ScriptingFileImportHooks.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {
namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// A folder of the test's own with the skin's icons at hand.
class VelmoraFileListNodesTest : public ::testing::Test {
 protected:
  VelmoraFileListNodesTest() : mFolder(VelmoraTest::CurrentTestFolder("nodes-")) {}

  // An archive of empty entries with these names, in this order.
  std::string WriteArchive(const std::string& name, const std::vector<std::string>& entries) {
    // One small file serves as the content of each entry, since the tests look at names and order
    // and not at sound data.
    const std::string source = mFolder + "entry.bin";
    VelmoraTest::WriteFileText(source, "data");
    TZipArchive archive(Text(mFolder + name));
    EXPECT_TRUE(archive.Open(TZipArchive::kCreate));
    for (const std::string& entry : entries) {
      EXPECT_TRUE(archive.AddNewFile(Text(source), Text(entry), 0));
    }
    // Closed before the name is returned, so the archive is complete on disk when a row opens it.
    // The name is returned without the folder, as ArchiveNode adds that itself.
    archive.Close();
    return name;
  }
  TPtr<TFileProperties> Entry(const std::string& name) {
    TPtr<TFileProperties> entry(new TFileProperties);
    // Nothing but the name is filled in, and no file of that name has to exist for a row to be
    // made.
    entry->mName = Text(name);
    return entry;
  }
  template <typename TNodeClass>
  TPtr<TNodeClass> ArchiveNode(const std::string& name) {
    return TPtr<TNodeClass>(new TNodeClass(Text(mFolder), Entry(name)));
  }
  static std::vector<std::string> ChildTexts(const TNodeListViewNode& node) {
    std::vector<std::string> texts;
    for (int i = 0; i < node.ChildCount(); ++i) texts.push_back(Utf8(node.ChildAt(i)->DisplayText()));
    return texts;
  }

  // Declared before the skin, so it is constructed first and destroyed after it.
  SkinRig::TImageFilePort mPort;
  ViewsTest::TScopedSkin mSkin;
  std::string mFolder;
};

TEST_F(VelmoraFileListNodesTest, TheChooserGivesEachKindItsRowAndIcon) {
  const struct {
    const char* mName;
    const char* mClass;
    const char* mIcon;  // the icon's size shows it loaded; null: none
  } cases[] = {
      {"Demo.xvms", "TXVmsAudioFileListNode", "song"},
      {"Bass.XVMI", "TXVmiAudioFileListNode", "instrument"},
      {"Old.xi", "TVelmoraInstrumentFileNode", "instrument"},
      {"Kick.wav", "TAudioFileNode", "audio"},
      {"Pad.flac", "TAudioFileNode", "audio"},
      {"Chain.xvmt", "TVelmoraDeviceChainFileNode", "chain"},
      {"Mod.xvmo", "TVelmoraModulationSetFileNode", "modulation"},
      {"Line.xvmz", "TVelmoraPhraseFileNode", "phrase"},
      {"Night.xvmc", "TVelmoraThemeFileNode", "theme"},
      // Themes load from XML too, but any XML file is no theme row.
      {"Config.xml", "TFileListViewNode", nullptr},
      {"notes.txt", "TFileListViewNode", nullptr},
  };
  const TVelmoraFileNodeChooser chooser;
  std::vector<TBitmap*> icons;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    const TPtr<TFileListViewNode> node = chooser.Make(Text(mFolder), Entry(c.mName));
    ASSERT_TRUE(node);
    // The text of typeid names depends on the compiler and may carry extra characters, so the
    // class name is searched for in it instead of compared.
    const std::string type = typeid(*node).name();
    EXPECT_NE(std::string::npos, type.find(c.mClass)) << type;
    EXPECT_EQ(Text(mFolder + c.mName), node->FullPath());
    if (c.mIcon) {
      ASSERT_NE(nullptr, node->Icon());
      // Both states share one bitmap; its width above 0 shows that the image was really loaded and
      // is no empty placeholder.
      EXPECT_EQ(node->Icon(), node->SelectedIcon());
      EXPECT_GT(SafeBitmapSize(node->Icon()).mWidth, 0);
    } else {
      EXPECT_EQ(nullptr, node->Icon());
    }
  }
}

// Extensions the scripting tools register join their kinds: a plain one
// stays with the first kind that names it, one with a dot of its own
// ("b.wav") still outranks the later kinds' plain extensions.
TEST_F(VelmoraFileListNodesTest, TheChooserTakesRegisteredExtensionsInTheKindsOrder) {
  // The hooks are created and filled before the chooser is constructed below, so it finds them
  // when it is made.
  TScriptingFileImportHooks::Create(false);
  const auto addHook = [](const char* kind, std::initializer_list<const char*> extensions) {
    TScriptingFileImportHooks::TFileImportHook hook;
    hook.mCategory = Text(kind);
    for (const char* extension : extensions) hook.mExtensions.Append(Text(extension));
    // A stub: choosing a row runs no import, so the result has no effect here.
    hook.mImport = [](const TString&) { return true; };
    TScriptingFileImportHooks::Instance()->AddFileImportHook(hook);
  };
  // "pat" is claimed by instruments and samples and goes to the instruments, the earlier kind.
  // "a.b.wav" ends in "b.wav" and becomes an instrument, but "a.c.wav" matches plain "wav" and
  // stays audio, even though phrases claim "wav" too.
  addHook("Instrument", {"b.wav", "pat"});
  addHook("Sample", {"tar.gz", "pat"});
  addHook("Phrase", {"wav", "phr"});
  const struct {
    const char* mName;
    const char* mClass;
  } cases[] = {
      {"a.b.wav", "TVelmoraInstrumentFileNode"}, {"a.B.WAV", "TVelmoraInstrumentFileNode"},
      {"a.c.wav", "TAudioFileNode"},            {"Loop.TAR.GZ", "TAudioFileNode"},
      {"Loop.gz", "TFileListViewNode"},         {"Piano.PAT", "TVelmoraInstrumentFileNode"},
      {"Kick.wav", "TAudioFileNode"},           {"Line.phr", "TVelmoraPhraseFileNode"},
      {".wav", "TAudioFileNode"},               {"wav", "TFileListViewNode"},
  };
  {
    // Lives in a block of its own so that it is gone before the hooks are destroyed.
    const TVelmoraFileNodeChooser chooser;
    for (const auto& c : cases) {
      const TPtr<TFileListViewNode> node = chooser.Make(Text(mFolder), Entry(c.mName));
      ASSERT_TRUE(node);
      const std::string type = typeid(*node).name();
      EXPECT_NE(std::string::npos, type.find(c.mClass)) << c.mName << ": " << type;
      // The plain row's class name is part of every row's: no other kind.
      if (std::string(c.mClass) == "TFileListViewNode") {
        EXPECT_EQ(typeid(TFileListViewNode), typeid(*node)) << c.mName;
      }
    }
  }
  // The hooks are a single shared instance; left standing, they would change the kinds seen by
  // later tests.
  TScriptingFileImportHooks::Destroy();
}

TEST_F(VelmoraFileListNodesTest, ASongUnfoldsIntoItsSamplesAndKeepsTheRowsWhenRefolded) {
  WriteArchive("Demo.xvms", {"Song.xml", "SampleData/Instrument00 (Bass)/Sample00 (Sub).wav",
                             "SampleData/Instrument00 (Bass)/Sample01 (Pluck).flac",
                             "SampleData/Instrument01 (Drums)/Sample00 (Kick).wav"});
  const auto node = ArchiveNode<TXVmsAudioFileListNode>("Demo.xvms");
  // Before unfolding the row claims children without having read the archive, so the count is
  // still 0. A list can thus offer the unfolding at no cost.
  EXPECT_TRUE(node->HasChildren());
  EXPECT_EQ(0, node->ChildCount());
  node->SetFolded(false);
  // The song's XML is no row; the instruments keep their number.
  EXPECT_EQ((std::vector<std::string>{"00 (Bass)/00 (Sub).wav", "00 (Bass)/01 (Pluck).flac",
                                      "01 (Drums)/00 (Kick).wav"}),
            ChildTexts(*node));
  auto* first = static_cast<TFileListViewNode*>(node->ChildAt(0));
  EXPECT_EQ(Text(mFolder + "Demo.xvms/SampleData/Instrument00 (Bass)/Sample00 (Sub).wav"),
            first->FullPath());
  EXPECT_NE(nullptr, dynamic_cast<TZipEntryAudioFileListNode*>(first));
  // Keeps the addresses of the rows: equal addresses after folding and unfolding prove that the
  // same rows came back and no new ones were built.
  std::vector<TNodeListViewNode*> rows;
  for (int i = 0; i < 3; ++i) rows.push_back(node->ChildAt(i));
  node->SetFolded(true);
  node->SetFolded(false);
  ASSERT_EQ(3, node->ChildCount());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[size_t(i)], node->ChildAt(i)) << i;
  // A refresh of the folded node reads nothing.
  node->SetFolded(true);
  // With the archive gone, an attempt to read it again would lose the rows; three rows after
  // BuildChildren show that none was made.
  std::filesystem::remove(mFolder + "Demo.xvms");
  node->BuildChildren();
  EXPECT_EQ(3, node->ChildCount());
}

TEST_F(VelmoraFileListNodesTest, AnInstrumentWithoutSamplesHasChildrenUntilUnfolded) {
  WriteArchive("Empty.xvmi", {"Instrument.xml"});
  const auto node = ArchiveNode<TXVmiAudioFileListNode>("Empty.xvmi");
  // The claim to have children is a guess until the archive is read. Unfolding finds no sample
  // entry and turns it into false.
  EXPECT_TRUE(node->HasChildren());
  node->SetFolded(false);
  EXPECT_FALSE(node->HasChildren());
  EXPECT_EQ(0, node->ChildCount());
}

TEST_F(VelmoraFileListNodesTest, ANonZipIsSilentlyEmptyAndADamagedOneIsLogged) {
  const std::string logFolder = mFolder + "log/";
  // Holds the log in use while the test's own stands in for it, so it can be put back afterwards.
  const TPtr<TLog> previousLog(TLog::Instance());
  SetLog(new TLog(Text(logFolder), TString(u"Log.txt")));
  VelmoraTest::WriteFileText(mFolder + "Fake.xvms", "<?xml version=\"1.0\"?><Song/>");
  WriteArchive("Whole.xvms", {"SampleData/Instrument00 (A)/Sample00 (B).wav"});
  // The signature stays, the central directory is cut away.
  const std::vector<uint8_t> whole = VelmoraTest::ReadFileBytes(mFolder + "Whole.xvms");
  // The end record of a zip without a comment takes 22 bytes, so cutting 30 removes it and 8 bytes
  // before it. The start of the file still looks like a zip, which is what separates it from the
  // fake one.
  VelmoraTest::WriteFileBytes(mFolder + "Broken.xvms", whole.data(), whole.size() - 30);

  const auto fake = ArchiveNode<TXVmsAudioFileListNode>("Fake.xvms");
  fake->SetFolded(false);
  EXPECT_FALSE(fake->HasChildren());
  const auto broken = ArchiveNode<TXVmsAudioFileListNode>("Broken.xvms");
  broken->SetFolded(false);
  EXPECT_FALSE(broken->HasChildren());
  EXPECT_EQ(0, broken->ChildCount());
  // Restored before the file is read and before the one assertion that could leave the test early.
  SetLog(previousLog.Get());

  const std::string log = VelmoraTest::ReadFileText(logFolder + "Log.txt");
  EXPECT_EQ(std::string::npos, log.find("Fake.xvms")) << log;
  // The message is searched in two parts because the exception's own text stands between the
  // brackets. The second search starts at the first hit, so both parts are found in order.
  const std::string line = "DiskBrowser: Caught an exception (";
  const size_t at = log.find(line);
  ASSERT_NE(std::string::npos, at) << log;
  EXPECT_NE(std::string::npos,
            log.find(") while trying to access the zip file '" + mFolder + "Broken.xvms'", at))
      << log;
}

TEST_F(VelmoraFileListNodesTest, EntryRowTexts) {
  const struct {
    const char* mName;
    const char* mText;
  } cases[] = {
      {"Bass.xvmi/SampleData/Sample01 (Kick).wav", "01 (Kick).wav"},
      {"Demo.xvms/SampleData/Instrument00 (Bass)/Sample03 (Sub).flac", "00 (Bass)/03 (Sub).flac"},
      // Only a leading word goes, and only once.
      {"Bass.xvmi/SampleData/Sample02 (Instrument Pad).wav", "02 (Instrument Pad).wav"},
      {"Demo.xvms/SampleData/Instrument01 (Sample Set)/Sample00 (Sample).wav",
       "01 (Sample Set)/00 (Sample).wav"},
      {"Other.xvmi/Loops/break.wav", "break.wav"},
  };
  // The archive's name and the sample folder are dropped, and "Sample" or "Instrument" is cut from
  // the start of a part: "Sample01 (Kick).wav" gives "01 (Kick).wav". The same words inside the
  // brackets stay.
  for (const auto& c : cases) {
    EXPECT_EQ(c.mText, Utf8(ArchiveEntryDisplayText(Text(c.mName)))) << c.mName;
  }
}

TEST_F(VelmoraFileListNodesTest, ArchiveRowsShareOneIconReleasedWithTheLast) {
  // Must be 0 at the start, which also shows that the earlier tests released their rows. The
  // counter belongs to the class, and songs and instruments count separately.
  EXPECT_EQ(0, TXVmsAudioFileListNode::LiveCount());
  auto first = ArchiveNode<TXVmsAudioFileListNode>("A.xvms");
  // A plain pointer, good for comparing while a song row lives. The archives named here are never
  // written, so an icon does not depend on the file.
  TBitmap* icon = first->Icon();
  ASSERT_NE(nullptr, icon);
  {
    const auto second = ArchiveNode<TXVmsAudioFileListNode>("B.xvms");
    EXPECT_EQ(icon, second->Icon());
    EXPECT_EQ(2, TXVmsAudioFileListNode::LiveCount());
    // The instruments' icon is another one.
    const auto instrument = ArchiveNode<TXVmiAudioFileListNode>("C.xvmi");
    EXPECT_NE(icon, instrument->Icon());
    EXPECT_EQ(1, TXVmiAudioFileListNode::LiveCount());
  }
  EXPECT_EQ(1, TXVmsAudioFileListNode::LiveCount());
  EXPECT_EQ(0, TXVmiAudioFileListNode::LiveCount());
  // Releases the last song row before the test ends, so the count can be seen going from 1 to 0.
  first = nullptr;
  EXPECT_EQ(0, TXVmsAudioFileListNode::LiveCount());
}

}  // namespace
}  // namespace velmora
