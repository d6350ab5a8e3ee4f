/*
 * Holds the table of names and sleep rules that the compatibility devices are built from, with the
 * small helpers their models and audio sides share. A device finds its row by the text of its
 * model class; the model takes its three names from it and the audio side its sleep rule. The
 * other helpers make parameters, tell whether ramps have come to rest, and turn raw values into
 * ranges the filter banks can index. Apart from the constant table nothing is stored here.
 */
#include "devices/compatibility/CompatibilityFrame.h"

#include <algorithm>
#include <cmath>

#include "dsp/library/filters/FilterBank2Texts.h"
#include "foundation/text/String.h"

namespace velmora {

namespace {

// An empty text falls back on the one before it, so only Comb Filter sets a short name of its own,
// and *Formula leaves its display name empty too. The first row doubles as the fallback of the
// lookup below, so moving it changes what a failed lookup returns.
constexpr TCompatibilityDeviceRow kCompatibilityRows[] = {
    {u"Filter", u"Filter", u"TFilter1Device", u"Filter", u"Filter", u"", u"TFilter1DspDevice", 0},
    {u"Filter 2", u"Filter", u"TFilter2Device", u"Filter 2", u"Filter", u"", u"TFilter2DspDevice",
     2},
    {u"Filter 3", u"Filter", u"TFilter3Device", u"Filter 3", u"Filter", u"", u"TFilter3DspDevice",
     2},
    {u"mpReverb", u"mpReverb", u"TReverb2Device", u"mpReverb", u"mpReverb", u"",
     u"TReverb2DspDevice", 1},
    {u"Shaper", u"Shaper", u"TShaperDevice", u"Shaper", u"Shaper", u"", u"TShaperDspDevice", 0},
    {u"Stutter", u"Stutter", u"TStutterDevice", u"Stutter", u"Stutter", u"", u"TStutterDspDevice",
     2},
    {u"Comb Filter", u"Comb Filter", u"TCombDevice", u"Comb Filter", u"Comb Filter", u"Comb",
     u"TCombDspDevice", 1},
    {u"Distortion", u"Distortion", u"TDistortionDevice", u"Distortion", u"Distortion", u"",
     u"TDistortionDspDevice", 0},
    {u"Gate", u"Gate", u"TGateDevice", u"Gate", u"Gate", u"", u"TGateDspDevice", 0},
    {u"LofiMat", u"LofiMat", u"TLofiDevice", u"LofiMat", u"LofiMat", u"", u"TLofiDspDevice", 0},
    {u"Chorus", u"Chorus", u"TChorusDevice", u"Chorus", u"Chorus", u"", u"TChorusDspDevice", 1},
    {u"Flanger", u"Flanger", u"TFlangerDevice", u"Flanger", u"Flanger", u"", u"TFlangerDspDevice",
     1},
    {u"Phaser", u"Phaser", u"TPhaserDevice", u"Phaser", u"Phaser", u"", u"TPhaserDspDevice", 1},
    {u"RingMod", u"RingMod", u"TRingModDevice", u"RingMod", u"RingMod", u"", u"TRingModDspDevice",
     2},
    {u"*Instr. MIDI-CC", u"*Instr. MIDI-CC", u"TMidiCCDevice", u"*Instr. MIDI-CC",
     u"*Instr. MIDI-CC", u"", u"TMidiCCDspDevice", 3},
    {u"*Formula", u"*Formula", u"TFormulaMetaDevice", u"*Formula", u"", u"",
     u"TFormulaMetaDspDevice", 3},
};

}  // namespace

std::span<const TCompatibilityDeviceRow> CompatibilityDeviceRows() { return kCompatibilityRows; }

// Compares the texts and not the pointers, since equal literals in different source files need not
// share an address. The reference points into the constant table and stays valid for the whole
// run.
const TCompatibilityDeviceRow& CompatibilityDeviceRow(const char16_t* modelClass) {
  const TString wanted(modelClass);
  for (const TCompatibilityDeviceRow& row : kCompatibilityRows) {
    if (wanted == TString(row.mModelClass)) {
      return row;
    }
  }
  // Only the device classes of the table ask.
  return kCompatibilityRows[0];
}

TCompatibilityEffectDevice::TCompatibilityEffectDevice(const TCompatibilityDeviceRow& row)
    : TEffectDevice(TString(row.mModelName), TString(row.mModelDisplayName),
                    TString(row.mModelShortName)) {}

TPtr<TFilterDeviceParameter> NewCompatibilityParameter(const char16_t* name,
                                                       const TRange<float>& range,
                                                       float defaultValue, int valueKind) {
  return TPtr<TFilterDeviceParameter>(new TFilterDeviceParameter(
      TString(name), range, defaultValue, valueKind, 0, TFilterDeviceParameter::kDeviceOnly));
}

TPtr<TFilterDeviceParameter> NewBipolarCompatibilityParameter(const char16_t* name,
                                                              float defaultValue) {
  return TPtr<TFilterDeviceParameter>(new TFilterDeviceParameter(
      TString(name), {-1.0f, 1.0f}, defaultValue, TFilterDeviceParameter::kContinuousParameter, 1,
      TFilterDeviceParameter::kDeviceOnly));
}

// The factor is read once, so all ramps are judged at the same rate. One moving ramp is enough for
// false; an empty list gives true.
bool RampsSettled(std::initializer_list<const TRampable<float>*> ramps) {
  const float factor = DspSampleRateFactor();
  for (const TRampable<float>* pRamp : ramps) {
    if (!pRamp->IsSettled(factor)) {
      return false;
    }
  }
  return true;
}

// The test is written so that NaN fails it: -5 and NaN give 0, 200 gives 127.
float ClampFilterBankControl(float value) {
  // NaN goes to 0 with the values below.
  return value >= 0.0f ? std::min(value, 127.0f) : 0.0f;
}

// A value of 2.5 rounds to 3 and selects type 4; -1 selects type 1 and 40 selects type 20.
int32_t FilterBank2TypeOfValue(float value) {
  return std::clamp(RoundHalfAwayFromZero(value), 0, 19) + 1;
}

// The cutoff's converter and both names depend on the type, while the resonance converter is the
// same for every type.
void RelabelFilterBank2Parameters(TFilterDeviceParameter& cutoff, TFilterDeviceParameter& resonance,
                                  float typeValue) {
  const int32_t type = FilterBank2TypeOfValue(typeValue);
  cutoff.SetValueConverter(FilterBank2CutoffConverter(type));
  cutoff.DisplayNameObservable() = FilterBank2CutoffParameterName(type);
  resonance.SetValueConverter(FilterBank2ResonanceConverter());
  resonance.DisplayNameObservable() = FilterBank2ResonanceParameterName(type);
}

}  // namespace velmora
