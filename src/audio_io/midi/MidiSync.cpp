#include "audio_io/midi/MidiSync.h"

namespace velmora {

TRingBuffer::TRingBuffer() {
  mValues.SetSize(kSize);
  for (int i = 0; i < kSize; ++i) {
    mValues[i] = 0.0f;
  }
}

}  // namespace velmora
