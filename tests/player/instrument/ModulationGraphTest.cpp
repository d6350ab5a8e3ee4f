#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationDevices.h"
#include "player/engine/devices/DspDevice.h"
#include "player/instrument/ModulationGraphContext.h"
#include "player/instrument/NoteColumnTestSupport.h"

namespace velmora {

namespace {

class ModulationGraph : public NoteColumnTest::NoteColumnFixture {
 protected:
  TSampleModulationSet& Set() { return *mInstruments[0]->Samples().ModulationSet(0); }
  // Calculates until done; the number of calls.
  static int Run(TCalcSampleModulationGraphContextImpl& context, std::vector<float>& buffer) {
    int calls = 1;
    while (!context.Calculate(buffer.data())) ++calls;
    return calls;
  }
};

// An AHDSR of no times holds its sustain and falls to 0 at the release.
TEST_F(ModulationGraph, HeldThenReleasedInChunksOfTheDomainsWeight) {
  TPtr<TSampleAhdsrModulationDevice> ahdsr(new TSampleAhdsrModulationDevice());
  Set().InsertDeviceForTarget(ahdsr.Get(), 0);
  ahdsr->Operator().SetValue(int(TInstrumentTypes::TModulationOperator::kMultiply));
  for (auto* p : {ahdsr->Attack(), ahdsr->Hold(), ahdsr->Decay(), ahdsr->Release()}) {
    p->SetValue(0.0f);
  }
  ahdsr->Sustain()->SetValue(0.5f);
  Settle();
  std::vector<float> buffer(6144, -1.0f);
  bool compatibility = true;
  TPtr<TCalcSampleModulationGraphContextImpl> context =
      CreateModulationGraphContext(&Song(), 0, 0, buffer.data(), 6144, compatibility, 0);
  ASSERT_TRUE(context);
  EXPECT_FALSE(compatibility);
  EXPECT_EQ(6144, context->TotalLength());
  EXPECT_EQ(4608, context->ReleasePoint());
  EXPECT_EQ(CurrentBlockSize() * 20 / 3, context->Chunk());
  const int calls = Run(*context, buffer);
  // Each chunk renders held values up to the release point, then released
  // ones.
  int expectedCalls = 0;
  for (int position = 0; position < 6144; ++expectedCalls) {
    const int held = std::max(0, std::min(context->Chunk(), 4608 - position));
    position += held + std::min(context->Chunk() - held, 6144 - position - held);
  }
  EXPECT_EQ(expectedCalls, calls);
  EXPECT_FLOAT_EQ(0.5f, buffer[100]);
  EXPECT_FLOAT_EQ(0.5f, buffer[4607]);
  EXPECT_FLOAT_EQ(0.0f, buffer[4620]);
  EXPECT_FLOAT_EQ(0.0f, buffer[6143]);
}

// A saw LFO rises by the same amount every 4 positions, across the
// runs the context renders in and across the release: no run start drops
// a step or holds the one before.
TEST_F(ModulationGraph, ASawLfoRisesEvenlyAcrossTheRuns) {
  TPtr<TSampleLfoModulationDevice> lfo(new TSampleLfoModulationDevice());
  Set().InsertDeviceForTarget(lfo.Get(), 0);
  lfo->Mode().SetEnumValue(TSampleLfoModulationDevice::TMode::kSaw);
  lfo->Frequency()->SetValue(0.25f);
  Settle();
  std::vector<float> buffer(6144, -1.0f);
  bool compatibility = true;
  TPtr<TCalcSampleModulationGraphContextImpl> context =
      CreateModulationGraphContext(&Song(), 0, 0, buffer.data(), 6144, compatibility, 0);
  ASSERT_TRUE(context);
  ASSERT_LT(context->Chunk(), 4608);
  Run(*context, buffer);
  const float rise = buffer[4] - buffer[0];
  ASSERT_GT(rise, 0.0f);
  for (int i = 4; i < 6144; ++i) {
    SCOPED_TRACE(testing::Message() << "position " << i << " of runs of " << context->Chunk());
    const float change = buffer[i] - buffer[i - 1];
    // A new cycle starts a whole height (1) lower.
    const float expected = i % 4 != 0 ? 0.0f : change < 0.0f ? rise - 1.0f : rise;
    ASSERT_NEAR(change, expected, rise * 1e-2f);
  }
}

TEST_F(ModulationGraph, CompatibilityTimingRendersATenth) {
  TPtr<TSampleCompatibilityModulationDevice> device(new TSampleCompatibilityModulationDevice());
  Set().InsertDeviceForTarget(device.Get(), 3);
  Settle();
  std::vector<float> buffer(6144, -1.0f);
  bool compatibility = false;
  TPtr<TCalcSampleModulationGraphContextImpl> context =
      CreateModulationGraphContext(&Song(), 0, 0, buffer.data(), 6144, compatibility, 3);
  ASSERT_TRUE(context);
  EXPECT_TRUE(compatibility);
  EXPECT_EQ(614, context->TotalLength());
  EXPECT_EQ(460, context->ReleasePoint());
  Run(*context, buffer);
  EXPECT_EQ(614, context->Position());
  EXPECT_FLOAT_EQ(-1.0f, buffer[614]);
}

TEST_F(ModulationGraph, BadIndicesGiveZerosAndShortBuffersTheirLength) {
  for (const auto& [instrument, set] : {std::pair{-1, 0}, {9, 0}, {0, -1}, {0, 4}}) {
    std::vector<float> buffer(64, 1.0f);
    bool compatibility = true;
    EXPECT_FALSE(CreateModulationGraphContext(&Song(), instrument, set, buffer.data(), 64,
                                              compatibility, 0));
    EXPECT_EQ(std::vector<float>(64, 0.0f), buffer) << instrument << " " << set;
  }
  std::vector<float> buffer(1000, -1.0f);
  bool compatibility = false;
  TPtr<TCalcSampleModulationGraphContextImpl> context =
      CreateModulationGraphContext(&Song(), 0, 0, buffer.data(), 1000, compatibility, 1);
  ASSERT_TRUE(context);
  Run(*context, buffer);
  EXPECT_EQ(1000, context->Position());
  // The mixer's centre panning, drawn in 0..1.
  EXPECT_FLOAT_EQ(0.5f, buffer[999]);
}

// The graph takes its note from a voice of the selected track sounding the
// instrument, and the next graph keeps it once the voice is gone.
TEST_F(ModulationGraph, NoteFromASoundingVoiceStaysForTheNextGraph) {
  std::vector<float> buffer(6144);
  bool compatibility = false;
  auto graph = [&] {
    return CreateModulationGraphContext(&Song(), 0, 0, buffer.data(), 6144, compatibility, 0);
  };
  TPtr<TCalcSampleModulationGraphContextImpl> context = graph();
  ASSERT_TRUE(context);
  EXPECT_EQ(48, context->Note());
  EXPECT_EQ(127, context->Velocity());
  mInstruments[0]->AddSample({});
  Settle();
  Note(67, 0, 0.5f);
  ASSERT_NE(nullptr, ChannelOfNote(67));
  context = graph();
  EXPECT_EQ(67, context->Note());
  EXPECT_EQ(63, context->Velocity());
  Direct().Reset();
  context = graph();
  EXPECT_EQ(67, context->Note());
  EXPECT_EQ(63, context->Velocity());
}

}  // namespace

}  // namespace velmora
