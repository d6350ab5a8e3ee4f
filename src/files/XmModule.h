#pragma once

// FastTracker 2 extended modules (version 0x0104) and instrument files
// (version 0x0102). Both are little-endian, every field is reached by its
// position; a refusal throws TReadableException. GUI role.

#include "foundation/files/File.h"
#include "foundation/text/String.h"

namespace velmora {

class TModPatternBlock;
class TVelmoraInstrument;
class TVelmoraSong;

// The id and the version of an open module file.
void CheckXmModuleHeader(TFile& file);
// The checked module into a new song: header, sequence, patterns,
// instruments with their envelopes and samples, then the passes every
// imported song gets. A song name of blanks takes the file name.
void ReadXmModule(TVelmoraSong& song, TFile& file, const TString& fileName);
// The pattern records from the file's position on into the song's
// patterns' lengths and the block's cells, translated to the song's
// commands.
void ConvertXmPatterns(TFile& file, TVelmoraSong& song, TModPatternBlock& block, int patterns, int channels);
// An instrument file into a new instrument, with its keyzones.
void ReadXiInstrument(TVelmoraInstrument& instrument, TFile& file);

}  // namespace velmora
