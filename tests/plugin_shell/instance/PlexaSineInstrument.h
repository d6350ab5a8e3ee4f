#pragma once

#include <string>
#include <vector>

#include "platform/vst/VstAbi.h"

namespace velmora {

// The project's own test instrument: one sine sample made by sox, played
// at its pitch by note 69.
namespace PlexaSine {

constexpr int kNote = 69;
constexpr double kFrequency = 440.0;

bool HaveSox();
// Writes a one second 440 Hz sine to `path`; false when sox fails.
bool WriteSineWav(const std::string& path);
// Makes the sine the one sample of the instance's instrument.
void LoadSineInstrument(vst::TEffect* effect, const std::string& wav);

// The Goertzel power of `frequency` over the samples.
double TonePower(const std::vector<float>& samples, double frequency, double sampleRate);

}  // namespace PlexaSine

}  // namespace velmora
