/*
 * Checks how the handler's Load finds the right reader for a file, from a stated kind or by
 * detecting it, and what a load leaves behind: names, undo steps, errors and dialogs. The fixture
 * puts a recording stub in place of the sample reader, so sample cases need no real audio. Its
 * Load helper wraps the call in an undo gesture, and LastStep reads the name of the step that
 * gesture left.
 */
#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "files/FileKinds.h"
#include "files/ZippedDocumentTestSupport.h"
#include "foundation/files/File.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

class LoadDispatcherTest : public ZippedDocumentTest {
 protected:
  LoadDispatcherTest() {
    // The sample reader of the tests takes the sample and tells so.
    Handler().SetSampleReaders(
        [this](const TDirectory&, const TString& fileName, TSample&) {
          mRead.push_back(Utf8(fileName));
          Handler().Counters()->mLoadStarted.store(1);
          return true;
        },
        nullptr);
  }
  // Clears plug-in mode even when a test ends early, so that the test after it doesn't start with
  // the flag set.
  ~LoadDispatcherTest() override { SetPluginModeFlag(false); }

  bool Load(const std::string& name, TFileKind kind) {
    // The result is computed before the scope closes, so the gesture has ended by the time the
    // caller asks for LastStep.
    TUndoManeuverScope gesture(mpSong.Get());
    return Handler().Load(TDirectory(Text(mFolder)), Text(name), kind, {.mTrackChain = true});
  }
  std::string LastStep() const { return mpSong->CanUndo() ? Utf8(mpSong->UndoChain()->UndoName()) : ""; }

  std::vector<std::string> mRead;
};

TEST_F(LoadDispatcherTest, AnyKindReachesItsReader) {
  AddSample(Instrument(), "One");
  ASSERT_TRUE(Handler().SaveInstrument(TDirectory(Text(mFolder)), Text("Keys.xvmi")));
  // With the generator emptied, a sample found after the load must have come from the file.
  Instrument().SampleGenerator().RemoveAllSamples();
  ASSERT_TRUE(Load("Keys.xvmi", kFileKindDetect));
  EXPECT_EQ(Utf8(Instrument().Name()), "Keys");
  EXPECT_TRUE(Instrument().SampleGenerator().Sample(0)->HasSampleData());
  // A free instrument stays behind the one loaded into.
  EXPECT_EQ(mpSong->InstrumentCount(), 2);

  // Four bytes are no playable audio; that is enough because the stub reader only notes the name.
  VelmoraTest::WriteFileText(mFolder + "Snare.wav", "RIFF");
  mpSong->SetSelectedInstrumentIndex(1);
  // A sample to load into: inserting one would name the step first.
  AddSample(Instrument(1), "", 0);
  Instrument(1).SampleGenerator().SetSelectedSampleIndex(0);
  ASSERT_TRUE(Load("Snare.wav", kFileKindDetect));
  // The list has been filling since the test began, so one entry also shows that the instrument
  // load above didn't go through the sample reader.
  EXPECT_EQ(mRead, (std::vector<std::string>{"Snare.wav"}));
  EXPECT_EQ(LastStep(), "Load Sample 'Snare.wav'");
  // An unnamed instrument takes its sample's name.
  EXPECT_EQ(Utf8(Instrument(1).Name()), "Snare");
  EXPECT_EQ(Utf8(Instrument(1).SampleGenerator().Sample(0)->Name()), "Snare");
  // Loading into the free second instrument takes the count from 2 to 3, so a free one follows
  // again.
  EXPECT_EQ(mpSong->InstrumentCount(), 3);
}

TEST_F(LoadDispatcherTest, SamplesInsideArchivesAreNamedBetweenTheOuterParentheses) {
  WriteArchive(mFolder + "Kit.xvms", {});
  TVelmoraInstrument& instrument = Instrument();
  // Instrument and sample start with the same name, which the last check of this test depends on.
  instrument.Name().SetValue(Text("Old"));
  AddSample(instrument, "Old");
  instrument.SampleGenerator().SetSelectedSampleIndex(0);
  ASSERT_TRUE(Handler().Load(TDirectory(Text(mFolder + "Kit.xvms/SampleData/Instrument00 (Kit)/")),
                             Text("Sample03 (Kick (hard)).flac"), kFileKindSample, {.mTrackChain = true}));
  // The name runs from the first opening to the last closing parenthesis, so the inner pair in
  // "Sample03 (Kick (hard)).flac" survives and the number is dropped.
  EXPECT_EQ(Utf8(instrument.SampleGenerator().Sample(0)->Name()), "Kick (hard)");
  // Its only sample was named like it: the instrument follows.
  EXPECT_EQ(Utf8(instrument.Name()), "Kick (hard)");
}

TEST_F(LoadDispatcherTest, RefusalsAndTooOldFiles) {
  VelmoraTest::TDialogScript dialogs;
  SetPluginModeFlag(true);
  WriteArchive(mFolder + "Song.xvms", {});
  EXPECT_FALSE(Load("Song.xvms", kFileKindDetect));
  // Passing a kind by number gives the same message as detection: the text names the extension,
  // not the kind.
  EXPECT_FALSE(Load("Song.xvms", TFileKind(9)));
  EXPECT_EQ(dialogs.mShown, (std::vector<std::string>{"Unsupported File Type: Velmora Plexa can't load files of "
                                                      "type xvms.",
                                                      "Unsupported File Type: Velmora Plexa can't load files of "
                                                      "type xvms."}));
  SetPluginModeFlag(false);
  // Missing files are refused silently.
  EXPECT_FALSE(Load("Missing.xvmi", kFileKindDetect));

  // Tags end with their zero byte.
  VelmoraTest::WriteFileText(mFolder + "Old.vms", std::string("VMS02\0 and more", 15));
  // The length is passed because a plain literal would end at the zero byte: 8 tag characters, the
  // zero and 9 more make 18.
  VelmoraTest::WriteFileText(mFolder + "Old.vmi", std::string("VMSINST1\0 and more", 18));
  // Both files are too old and both log an error, yet the song load returns true and the
  // instrument load false. The return value alone doesn't tell that a song was refused.
  EXPECT_TRUE(Load("Old.vms", kFileKindDetect));
  EXPECT_FALSE(Load("Old.vmi", kFileKindDetect));
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(errors[0].rfind("2: Sorry, all Tindelmark and Velmora songs made with versions < 1.1, can no longer", 0),
            0u);
  EXPECT_EQ(errors[1].rfind("2: Sorry, old Tindelmark and Velmora < V1.0 instruments can no longer", 0), 0u);
  EXPECT_EQ(errors[1].find("$M"), std::string::npos);
}

TEST_F(LoadDispatcherTest, UndoStepsAreNamedAfterTheFile) {
  struct TCase {
    const char* mName;
    TFileKind mKind;
    const char* mStep;
  };
  const TCase cases[] = {
      {"Pad.sfz", kFileKindMultiSample, "Load multi-Sample file 'Pad.sfz'"},
      {"Echo.xvmt", kFileKindDeviceChain, "Load DSP Chain 'Echo.xvmt'"},
      {"Wobble.xvmo", kFileKindModulationSet, "Load Modulation Set 'Wobble.xvmo'"},
  };
  for (const TCase& test : cases) {
    VelmoraTest::WriteFileText(mFolder + test.mName, "<x/>");
    // Without this, a load that left no step would let LastStep show the one from the case before.
    mpSong->ClearUndoHistory();
    {
      // The gesture is opened here instead of in the Load helper because the rename below must
      // fall into the same step as the load.
      TUndoManeuverScope gesture(mpSong.Get());
      Handler().Load(TDirectory(Text(mFolder)), Text(test.mName), test.mKind, {.mTrackChain = true});
      // A step that changed nothing is not kept: give it one change.
      Instrument().Name().SetValue(Text(test.mName));
    }
    EXPECT_EQ(LastStep(), test.mStep);
  }
}

// These files don't exist: the answer comes from the name alone, and the case of the extension
// doesn't matter.
TEST_F(LoadDispatcherTest, PlainSampleFiles) {
  const std::pair<const char*, bool> cases[] = {
      {"a.flac", true}, {"a.WAV", true}, {"a.xml", false}, {"a.xi", false}, {"a.txt", false}, {"a.xvms", false}};
  for (const auto& [name, plain] : cases) {
    EXPECT_EQ(IsPlainSampleFile(Text(name)), plain) << name;
  }
}

}  // namespace velmora
