#pragma once

#include <cstdint>

#include "files/ImportedSongFixups.h"

namespace velmora {

class TFile;
class TVelmoraSong;

// Amiga modules (31 samples, 4, 6 or 8 channels) read into a new song: the
// title, instruments 1 to 31 with one 8-bit sample each, the order table as
// the sequence and the pattern cells in note column 0 and effect column 0.
// The file is open for reading at its start. Failures before the sample
// data throw TReadableException; sample data that ends early shows its
// error and keeps what was read.
void ReadModModule(TVelmoraSong& song, TFile& file);
// One pattern cell of the file (period, instrument, effect and parameter in
// four bytes) in the intermediate form.
TModPatternCell TranslateModCell(const uint8_t* bytes);

}  // namespace velmora
