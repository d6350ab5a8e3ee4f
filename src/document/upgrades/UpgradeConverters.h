#pragma once

#include "foundation/text/String.h"

namespace velmora {

// The value converters of the upgrade rules: each gets the old text of a
// stored value and returns its new text. Numbers are read and written with
// the document formats; most converters return the old text itself when it
// does not parse.

TString ConvertLfoFrequency(const TString& text);
TString ConvertAhdsrTime(const TString& text);
TString ConvertLfoDelay(const TString& text);
TString ConvertFaderTime(const TString& text);
TString ConvertChorusDelay(const TString& text);
TString ConvertCombFrequency(const TString& text);
TString ConvertBaseNoteToTranspose(const TString& text);
TString DecrementIntText(const TString& text);
TString IncrementIntText(const TString& text);
TString ConvertMidiMappingMode(const TString& text);
TString ConvertIsBypassedToIsActive(const TString& text);
TString ConvertBoolToParameterValue(const TString& text);
TString ConvertUseParameterByteBag(const TString& text);
TString ConvertMappingsEnabledToPlaybackMode(const TString& text);
TString ConvertUseOldFiltersToFilterBankVersion(const TString& text);
TString ConvertVstChunkToChunk(const TString& text);

}  // namespace velmora
