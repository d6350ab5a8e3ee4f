/*
 * Sets up and tears down the shared signal processing resources, and measures how much of the
 * available time audio rendering uses. The meter turns each block's rendering time into a load,
 * stores it in a ring and averages the whole ring on request.
 */
#include "audio_io/AudioBase.h"

#include "audio_io/BufferOperations.h"
#include "audio_io/VectorLibrary.h"
#include "dsp/library/CurveTables.h"
#include "dsp/library/filters/VACombDelayLinePool.h"
#include "foundation/system/Log.h"

namespace velmora {

void InitializeAudioBase() {
  TLog::Log("IPP", "Detected CPU type: 0x%x", VectorProcessorType());
  SelectBufferLoops();
  SetDspBufferRoutines(&VectorDspBufferRoutines());
  InitCurveLookupTables();
  TVACombFilterDelayLineAllocator::CreateSingleton();
}

void ShutdownAudioBase() {
  TVACombFilterDelayLineAllocator::ReleaseSingleton();
  SetDspBufferRoutines(nullptr);
}

// ---- TDspLoadMeter

TDspLoadMeter::TDspLoadMeter() : mLoads(kRingSize) { Reset(); }

void TDspLoadMeter::Stop(int32_t frames, int32_t sampleRate, float extraMs) {
  AddBlock(frames, sampleRate, mTimer.ElapsedMs() + extraMs);
}

void TDspLoadMeter::AddBlock(int32_t frames, int32_t sampleRate, float renderMs) {
  if (frames <= 0) {
    return;
  }
  // The load is rendering time over block duration: 480 frames at 48000 Hz last 10 ms, so 2.5 ms
  // of rendering gives 0.25.
  float load = float(double(renderMs) * 1000.0 * (double(sampleRate) * 0.000001) / double(frames));
  if (load > kLargestLoad) {
    load = kLargestLoad;
  }
  mLoads[mWriteIndex] = load;
  mWriteIndex = (mWriteIndex + 1) % kRingSize;
}

float TDspLoadMeter::AveragePercent() const {
  // Slots not yet written count as 0, so after 64 blocks at 0.5 the mean shows 12.5 percent.
  const float percent = MeanOfFloats(mLoads.Data(), kRingSize) * 100.0f;
  // The int cast drops further decimals: 12.37 becomes 123, then 12.3.
  const float cut = float(int32_t(percent * 9.99999985f)) * 0.1f;
  if (cut > 99.9f) return 99.9f;
  if (cut < 0.0f) return 0.0f;
  return cut;
}

void TDspLoadMeter::Reset() { mLoads.Fill(0.0f); }

float TDspLoadMeter::MeanOfFloats(const float* values, int32_t count) {
  if (count <= 0) {
    return 0.0f;
  }
  float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    sums[0] += values[i];
    sums[1] += values[i + 1];
    sums[2] += values[i + 2];
    sums[3] += values[i + 3];
  }
  float sum = sums[0] + sums[1] + sums[2] + sums[3];
  for (; i < count; ++i) {
    sum += values[i];
  }
  return sum / float(count);
}

}  // namespace velmora
