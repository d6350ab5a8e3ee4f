#pragma once

namespace velmora {

class TSampleGeneratorView;
class TSampleModulationMatrixView;

// Makes the instrument editor's bodies fill their Modulation pane with the
// modulation matrix and preview over the set editor (for every body made
// afterwards).
void InstallSampleModulationPane();

// The matrix of a body's Modulation pane; null when the body was made
// before the install.
TSampleModulationMatrixView* SampleModulationMatrixOf(const TSampleGeneratorView& body);

}  // namespace velmora
