#pragma once

namespace velmora {

class TSampleEffectsMixerView;
class TSampleGeneratorView;

// Makes the instrument editor's bodies fill their Effects pane with the
// sample FX mixer over the effect chain editor (for every body made
// afterwards).
void InstallSampleEffectsPane();

// The mixer of a body's Effects pane; null when the body was made before
// the install.
TSampleEffectsMixerView* SampleEffectsMixerOf(const TSampleGeneratorView& body);

}  // namespace velmora
