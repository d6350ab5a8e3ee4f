#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "foundation/threads/InstanceGlobals.h"
#include "model/devices/EnvelopeDocument.h"

namespace velmora {

namespace {

// Envelopes made and destroyed on several threads at once (documents read
// on file threads, preferences) share the step names that the first one
// makes and the last one frees.
TEST(EnvelopeConcurrency, EnvelopesOfSeveralThreadsShareTheStepNames) {
  const int32_t instance = CurrentInstanceIndex();
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([instance] {
        TScopedInstanceContext context(instance);
        for (int i = 0; i < 25; ++i) {
          TPtr<TEnvelope> envelope(new TEnvelope());
          envelope->LengthObservable() = 64;
          envelope->AddPoint(i, 0.5f);
          envelope->MovePoint(i, i + 1);
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    VelmoraTest::ProcessCommands();
  }
  TEnvelopeDocument document;
  {
    TUndoManeuverScope step(&document);
    document.mpEnvelope->AddPoint(0, 0.5f);
  }
  ASSERT_TRUE(document.CanUndo());
  EXPECT_EQ("Add Point in Envelope", VelmoraTest::Utf8(document.UndoChain()->UndoName()));
}

}  // namespace

}  // namespace velmora
