#include <gtest/gtest.h>

#include "SampleModulationPreviewTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

namespace {

// The engine's blocks on an audio thread of their own while the GUI role
// starts, cancels, retargets and takes the preview's queries: the working
// values, the short-scale flag and the cancelled flag cross only through
// the command queues (ThreadSanitizer runs this suite too). Each GUI turn
// waits for three more blocks, so that a query can finish between cancels
// however fast either side runs.
TEST_F(SampleModulationPreviewEngineTest, QueriesRaceFreeAgainstAnAudioThread) {
  TScopedAudioThread audio(mEngine, CurrentInstanceIndex());
  const int targets[] = {TInstrumentTypes::kVolume, TInstrumentTypes::kPanning, TInstrumentTypes::kVolume};
  int answered = 0;
  for (int i = 0; i < 300; ++i) {
    audio.WaitForBlocks(3);
    if (i % 7 == 3) mpPreview->CancelQuery();
    if (i % 11 == 5) mpEditor->SetCurrentTarget(targets[(i / 11) % 3]);
    Draw();
    const bool pending = mpPreview->HasPendingQuery();
    ProcessPendingCommands();
    if (pending && !mpPreview->HasPendingQuery()) ++answered;
  }
  audio.Stop();
  EXPECT_GT(answered, 0);
  mpEditor->SetCurrentTarget(TInstrumentTypes::kVolume);
  mpPreview->CancelQuery();
  Draw();
  RunQueries(400);
  ASSERT_FALSE(mpPreview->HasPendingQuery());
  EXPECT_EQ(Shown(), Expected(TInstrumentTypes::kVolume));
}

}  // namespace

}  // namespace velmora
