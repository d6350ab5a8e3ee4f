/*
 * Checks what the sample editor's module sets up and tears down: the snapshot classes that can be
 * created by name, and the preferences instance. The last test takes a processed sample through
 * undo and redo and compares its bytes.
 */
#include <gtest/gtest.h>

#include <memory>

#include "SampleEditorTestSupport.h"
#include "document/undo/RestorableState.h"
#include "editors/sample/RestoreableSampleState.h"
#include "editors/sample/SampleEditorModule.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

using SampleEditorModuleTest = SampleEditorTest;

// Goes from name to object and back to the name, so a class registered under another's name fails
// too.
TEST_F(SampleEditorModuleTest, RegistersTheThreeSnapshotClassesUnderTheirOwnNames) {
  for (const char* name :
       {"TRestoreableSampleState", "TRestoreableSampleRangeState", "TVoidRestoreableSampleState"}) {
    const TPtr<TRestorableState> pState(CreateRestorableState(Text(name)));
    ASSERT_TRUE(pState) << name;
    EXPECT_EQ(Utf8(RestorableStateClassName(pState.Get())), name);
  }
}

TEST_F(SampleEditorModuleTest, TheEndHookReleasesThePreferencesOnceAndIsSafeTwice) {
  ASSERT_NE(TSampleEditorPrefs::Instance(), nullptr);
  FinalizeSampleEditor();
  EXPECT_EQ(TSampleEditorPrefs::Instance(), nullptr);
  // A second call finds no instance left and has to leave it that way.
  FinalizeSampleEditor();
  EXPECT_EQ(TSampleEditorPrefs::Instance(), nullptr);
  // The fixture ends it once more.
  InitializeSampleEditor();
  EXPECT_NE(TSampleEditorPrefs::Instance(), nullptr);
}

// Undo reads every step back from the chain's file, re-creating each
// snapshot by its class name.
TEST_F(SampleEditorModuleTest, AStepOfSnapshotsReadBackFromTheUndoFileRestoresTheFrames) {
  // Every frame of both channels gets its own value, for example 51 for frame 5 of channel 1, so
  // misplaced frames or swapped channels change the bytes.
  AddSample(64, 2, 16, 44100, [](int c, int i) { return float(i * 10 + c); });
  const std::vector<uint8_t> before = Bytes();
  mpProcessor->Process(kSampleReverse);
  const std::vector<uint8_t> after = Bytes();
  // Without a real change the comparisons after undo and redo would prove nothing.
  ASSERT_NE(after, before);
  ASSERT_EQ(LastStepName(), "Reverse Sample");
  Undo();
  EXPECT_EQ(Bytes(), before);
  Redo();
  EXPECT_EQ(Bytes(), after);
}

}  // namespace velmora
