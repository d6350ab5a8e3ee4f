#pragma once

namespace velmora {

// The four process-wide hooks through which instrument views ask the
// editor frame to show and focus a sample pane; null until the frame
// installs its handlers, and a caller of a null hook does nothing. The
// sample generator view hands them out.
namespace SamplePaneHooks {

using THook = void (*)();

enum TPane : int { kKeyzones = 0, kWaveform = 1, kModulation = 2, kEffects = 3, kPaneCount = 4 };

THook Hook(TPane pane);
void Install(TPane pane, THook hook);
// Calls the hook when one is installed; whether it did.
bool Call(TPane pane);

}  // namespace SamplePaneHooks

}  // namespace velmora
