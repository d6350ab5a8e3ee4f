#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "gui/widgets/PixelTimeConverter.h"

namespace velmora {

class TSample;
class TVelmoraSong;

// The time axis of a sample editor ruler in frames of the song's selected
// sample: ticks and labels in sample-offset steps, beats, frames or
// minutes (a `TSampleEditorPrefs::TSampleRulerFormat`; other values act as
// the offset steps). Beats and minutes count at the sample's base note.
// Every call reads the live sample, song and engine. GUI role.
class TSampleTimePixelConverter : public TPixelTimeConverter {
 public:
  TSampleTimePixelConverter(TVelmoraSong* song, int32_t format);
  ~TSampleTimePixelConverter() override;

  // Transpose and finetune as a playback speed, cut to 32.32 fixed point.
  static double PitchFactor(TSample& sample);
  // Frames of one beat at the lines per beat and tempo: the beat-sync
  // length when it is on (1 with no lines), else the time at the base note.
  static double FramesPerBeat(TSample& sample, double linesPerBeat, double bpm);
  // The engine's lines per beat and tempo, 4 and 120 without one.
  static double LinesPerBeat();
  static double Bpm();

  // The steps for a label of the width at the current zoom; needs a
  // selected sample with data.
  void StepsFor(int32_t labelWidth, double& major, double& minor);

  void GridSteps(double& major, double& minor) override;
  int32_t LabelWidth() override;
  TString LabelText(double time) override;

  int32_t mFormat;

 private:
  TSample* Sample() const;
  bool OffsetCompatibility() const;

  TPtr<TVelmoraSong> mpSong;
};

}  // namespace velmora
