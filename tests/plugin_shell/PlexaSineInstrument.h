#pragma once

#include <string>
#include <vector>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "platform/ShellGuiTimer.h"
#include "platform/vst/VstAbi.h"
#include "plugin_shell/VstPluginShell.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"

namespace velmora {

class TVelmoraInstrument;

// The project's own test instrument: one sine sample made by sox, played
// at its pitch by note 69.
namespace PlexaSine {

constexpr int kNote = 69;
constexpr double kFrequency = 440.0;

bool HaveSox();
// Writes a one second 440 Hz sine to `path`; false when sox fails.
bool WriteSineWav(const std::string& path);
// An instrument file written by hand: `xml` as its "Instrument.xml" and the
// WAV at `wav` as the data of each sample entry named (in the archive's own
// form, "SampleData\\Sample00 (Tone).wav"); made in `folder`.
std::vector<char> ZippedInstrument(const std::string& folder, const std::string& xml,
                                   const std::string& wav,
                                   const std::vector<std::u16string>& sampleEntries);
// The text of an entry of a chunk (an instrument file); empty when the
// chunk holds none.
std::string EntryOfChunk(const TByteArray& chunk, const char16_t* entry);
std::string EntryOfChunk(const std::vector<char>& chunk, const char16_t* entry);
// Makes the sine the instrument's one sample (GUI role).
void LoadSineSample(TVelmoraInstrument& instrument, const std::string& wav);
// Runs edit(document) on the document of a plug-in instance, in its GUI
// role and holding the GUI-role lock, as an opened instance's timer does
// its own GUI work (inline: the plug-in engine's tests have no entry).
template <typename TEdit>
void EditDocument(vst::TEffect* effect, const TEdit& edit) {
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  TScopedInstanceContext context(shell->InstanceIndex());
  TScopedGuiRole gui;
  edit(*static_cast<TPlexaPluginDocument*>(shell->Document()));
}
// Runs edit(instrument) on the instrument of a plug-in instance, likewise.
template <typename TEdit>
void EditInstrument(vst::TEffect* effect, const TEdit& edit) {
  EditDocument(effect,
               [&edit](TPlexaPluginDocument& document) { edit(*document.AttachedInstrument()); });
}
// The sine as the instrument's one sample, for a plug-in instance.
inline void LoadSineInstrument(vst::TEffect* effect, const std::string& wav) {
  EditInstrument(effect,
                 [&wav](TVelmoraInstrument& instrument) { LoadSineSample(instrument, wav); });
}

// The Goertzel power of `frequency` over the samples.
double TonePower(const std::vector<float>& samples, double frequency, double sampleRate);
// The frequency of a sine from its rising zero crossings (0 without two).
double ZeroCrossingPitch(const std::vector<float>& samples, double sampleRate);

}  // namespace PlexaSine

}  // namespace velmora
