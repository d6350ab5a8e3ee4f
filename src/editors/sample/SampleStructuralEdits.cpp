#include "editors/sample/SampleProcessor.h"

namespace velmora {

// The edits that change a sample's length and the copies come with their
// own issue; the dispatcher already guards, snapshots and finishes them.
void TSampleProcessor::DeleteSelection(TSample&) {}
void TSampleProcessor::CopyToClipboard(TSample&) {}
void TSampleProcessor::Paste(TSample&) {}
void TSampleProcessor::Trim(TSample&) {}
void TSampleProcessor::InsertSilence(TSample&, int) {}
void TSampleProcessor::CopyIntoNewSample(TSample*) {}
void TSampleProcessor::CopyIntoNewInstrument(TSample*) {}

}  // namespace velmora
