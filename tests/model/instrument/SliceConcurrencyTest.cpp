#include <atomic>
#include <thread>

#include "model/instrument/InstrumentTestSupport.h"
#include "model/instrument/SampleSliceMarker.h"

namespace velmora {

class SliceThreads : public InstrumentModelTest {};

// The player reads the slice buffer it holds while the GUI drags the
// slice's markers: the moves come as new buffers, never under its reads.
TEST_F(SliceThreads, ThePlayersSliceBufferStaysWhileMarkersMove) {
  TSample& first = AddSample();
  FillSample(first, 4000, 1, {1.0f});
  first.SliceMarkers().Append(new TSampleSliceMarker(1000));
  first.SliceMarkers().Append(new TSampleSliceMarker(1500));
  AddSample().InitializeAsSlice();
  AddSample().InitializeAsSlice();
  TSample& slice = *Generator().Sample(1);
  const TPtr<TSample::TBuffer> pPlayed = slice.Buffer();
  const TSample::TBuffer* pBuffer = pPlayed.Get();

  // Each side goes on until the other has done its share.
  constexpr int kMoves = 200;
  constexpr int kReads = 200;
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  double sum = 0.0;
  std::thread player([&] {
    do {
      const float* pData = pBuffer->LeftData();
      const int frames = pBuffer->FrameCount();
      for (int i = 0; i < frames; ++i) sum += pData[i];
      ++reads;
    } while (!done || reads < kReads);
  });
  for (int i = 0; i < kMoves || reads < kReads; ++i) {
    first.SliceMarkers().Marker(0)->SamplePosition() = unsigned(500 + i % 400);
    first.SliceMarkers().Marker(1)->SamplePosition() = unsigned(1500 + i % 400);
  }
  done = true;
  player.join();

  EXPECT_EQ(pPlayed->FrameCount(), 500);
  EXPECT_EQ(sum, 500.0 * reads);
  EXPECT_EQ(slice.FrameCount(), 1000);
}

}  // namespace velmora
