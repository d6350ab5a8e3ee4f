#pragma once

#include <cstdint>

namespace velmora {

class TFile;
class TVelmoraSong;

// Reads an Impulse Tracker module (the file at its start) into a new
// song: header, orders, patterns in the older command set the song's
// compatibility passes then convert, the channels' panning and volume on
// the track mixers, and instruments or plain samples. A refusal throws
// TReadableException. The file handler's import runs the song's passes
// after it (TFileHandler::ImportItModule).
//
// Every instrument gets its own copy of each sample its keyboard names, and
// sample headers may share data, so a small file can ask for gigabytes of
// samples: a module whose decoded data would pass `sampleDataBudget` bytes
// is refused before any of it is decoded.
constexpr int64_t kItSampleDataBudget = int64_t(1) << 30;
void ReadItModule(TFile& file, TVelmoraSong& song, int64_t sampleDataBudget = kItSampleDataBudget);

}  // namespace velmora
