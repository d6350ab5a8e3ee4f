#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

// The options a render into an instrument's sample takes; one shared
// object, made by the instrument editor's start hook and held until its
// end hook, which renders read when they come.
class TRenderToInstrumentOptions : public TReferenceCountable {
 public:
  // The labels of the render-to-disk formats: "16 Bit", "24 Bit", "32 Bit".
  enum TBitDepthMode : int32_t { k16Bit = 0, k24Bit = 1, k32Bit = 2 };

  TBitDepthMode mBitDepthMode = k16Bit;

  // The process-wide holder: assigning takes a reference on the new
  // object and releases the one held before; null clears it.
  static TRenderToInstrumentOptions* Shared() { return Holder().Get(); }
  static void SetShared(TRenderToInstrumentOptions* options) { Holder() = options; }

 private:
  static TPtr<TRenderToInstrumentOptions>& Holder() {
    static TPtr<TRenderToInstrumentOptions> sHeld;
    return sHeld;
  }
};

}  // namespace velmora
