/*
 * Works out how far apart the ticks of a sample ruler lie and what text stands at them, with
 * positions in frames. GridSteps takes the pixel width of a model label from LabelWidth and passes
 * it to StepsFor, which picks the major and minor steps from that width and the zoom; LabelText
 * turns one position into text. These branch on mFormat through FormatOf, and steps and texts use
 * the same beat, pitch and offset arithmetic, so both sides must change together.
 */
#include "editors/sample/SampleTimePixelConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editors/sample/SampleEditorPrefs.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using TFormat = TSampleEditorPrefs::TSampleRulerFormat;

// Room beside a label's text, and beside the two digits of an offset.
constexpr int32_t kTimeLabelPadding = 16;
constexpr int32_t kOffsetLabelPadding = 4;
// The offset command counts in blocks of this many frames in compatibility
// mode, else in 1/256 of the sample.
constexpr double kOffsetSteps = 256.0;
// Past this many frames per label the compatible offset ruler has no
// further ticks.
constexpr double kNoFurtherTicks = 1e14;

// The range is checked before the cast because mFormat is a public plain integer that can hold any
// value.
TFormat FormatOf(int32_t format) {
  return format >= 0 && format < TSampleEditorPrefs::kNumRulerFormats ? TFormat(format)
                                                                      : TSampleEditorPrefs::kRulerOffsetEffect;
}

// The largest entry not above `ratio`, or 0 when none is.
template <size_t N>
double LargestDivisor(const double (&divisors)[N], int64_t ratio) {
  double best = 0.0;
  for (const double divisor : divisors) {
    // Later matches overwrite earlier ones, so a table must ascend: a ratio of 30 against 1, 5,
    // 25, 50, 100 ends at 25.
    if (divisor <= double(ratio)) best = divisor;
  }
  return best;
}

TString FormattedText(const char* format, int64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, format, int(value));
  return TString(text);
}

}  // namespace

TSampleTimePixelConverter::TSampleTimePixelConverter(TVelmoraSong* song, int32_t format)
    : mFormat(format), mpSong(song) {}

TSampleTimePixelConverter::~TSampleTimePixelConverter() = default;

double TSampleTimePixelConverter::PitchFactor(TSample& sample) {
  // Finetune counts 128 to the semitone, so 64 is half a semitone; transpose 12 alone gives a
  // factor of 2.
  const double semitones =
      double(sample.Transpose().Value()) + double(sample.Finetune().Value()) / 128.0;
  const double exact = std::pow(2.0, semitones / 12.0);
  return double(int64_t(exact * 4294967296.0)) / 4294967296.0;
}

double TSampleTimePixelConverter::FramesPerBeat(TSample& sample, double linesPerBeat, double bpm) {
  if (sample.BeatSyncIsActive().Value()) {
    const int lines = sample.BeatSyncLines().Value();
    // Tempo and pitch play no part here: 64000 frames over 32 lines at 4 lines per beat make 8000.
    return lines != 0 ? double(sample.FrameCount()) / double(lines) * linesPerBeat : 1.0;
  }
  const double rate = sample.Buffer() ? double(sample.Buffer()->SampleRate()) : 44100.0;
  // At 44100 Hz, factor 1 and 120 BPM this is 22050 frames; an octave up doubles it, since a beat
  // then uses twice the frames.
  return rate * 60.0 * PitchFactor(sample) / bpm;
}

double TSampleTimePixelConverter::LinesPerBeat() {
  const TPlayerEngineAccess* engine = TPlayerEngineAccess::Instance();
  return engine ? double(engine->LinesPerBeat()) : 4.0;
}

double TSampleTimePixelConverter::Bpm() {
  const TPlayerEngineAccess* engine = TPlayerEngineAccess::Instance();
  return engine ? double(engine->CurrentBpm()) : 120.0;
}

TSample* TSampleTimePixelConverter::Sample() const {
  return mpSong ? dynamic_cast<TSample*>(mpSong->SelectedSample()) : nullptr;
}

bool TSampleTimePixelConverter::OffsetCompatibility() const {
  TGlobalSongData* global = mpSong ? mpSong->GlobalSongData() : nullptr;
  return global && global->SampleOffsetCompatibilityMode().Value();
}

void TSampleTimePixelConverter::GridSteps(double& major, double& minor) {
  StepsFor(LabelWidth(), major, minor);
}

void TSampleTimePixelConverter::StepsFor(int32_t labelWidth, double& major, double& minor) {
  // Set before the early return, so a caller without sample data still gets steps of one frame.
  // The samples format also keeps these values when a label covers one frame or less.
  major = minor = 1.0;
  TSample* sample = Sample();
  if (!sample || !sample->HasSampleData()) return;
  const double zoom = Zoom();
  // Zoom is in frames per pixel: a length times ppx is in pixels, and a label width times zoom is
  // in frames.
  const double ppx = 1.0 / zoom;
  const double lw = labelWidth;
  switch (FormatOf(mFormat)) {
    case TSampleEditorPrefs::kRulerBeats: {
      const double lpb = LinesPerBeat();
      const double fpb = FramesPerBeat(*sample, lpb, Bpm());
      const double fpl = fpb / lpb;
      const double sub = fpl / 256.0;
      if (lw < sub * ppx) {
        major = minor = sub;
      } else if (lw < fpl * ppx) {
        // Picks a power of two that still leaves room for the labels: a line of 100 pixels and a
        // label of 30 give wanted = 2, so n = 2 and a label every 50 pixels.
        const float wanted = float(int(fpl * ppx / lw) + 1) * 0.5f;
        int n = 1;
        while (float(n) < wanted) n *= 2;
        major = fpl / n;
        minor = std::max(sub, major / 8.0);
      } else {
        // Moves in groups of four beats once a label is at least a beat wide: 1.25 beats give i =
        // 4 and n = 4. Below one beat i is 3 and max holds n at 1.
        const int i = int(lw / (fpb * ppx) + 3.0);
        const int n = std::max(1, 4 * (i / 4));
        major = n * fpb;
        minor = n * fpl;
      }
      return;
    }
    case TSampleEditorPrefs::kRulerSamples: {
      const double lf = lw * zoom;
      if (lf > 10.0) {
        // Cut down to a multiple of ten: a label covering 57 frames gives major 50 and minor 5.
        major = double(int64_t(lf * 0.1)) * 10.0;
        minor = major * 0.1;
      } else if (lf > 1.0) {
        major = 10.0;
        minor = 1.0;
      }
      return;
    }
    case TSampleEditorPrefs::kRulerMinutes: {
      const double fps = double(sample->Buffer()->SampleRate()) * PitchFactor(*sample);
      const double fms = fps * 0.001;
      const double fpm = fps * 60.0;
      const double fph = fpm * 60.0;
      if (lw < fms * ppx) {
        major = minor = fms;
        return;
      }
      if (lw < fps * ppx) {
        static const double kPerSecond[] = {1, 5, 25, 50, 100};
        // A second 300 pixels wide and a label of 10 give the ratio 30, so 25 labels per second,
        // 40 ms apart, with minor ticks every 8 ms.
        major = fps / std::max(1.0, LargestDivisor(kPerSecond, int64_t(fps * ppx / lw)));
        minor = major * 0.2;
        return;
      }
      if (lw < fpm * ppx) {
        static const double kPerMinute[] = {1, 2, 3, 6, 12, 15, 20, 30, 60};
        major = fpm / std::max(1.0, LargestDivisor(kPerMinute, int64_t(fpm * ppx / lw)));
        minor = major * 0.1;
        return;
      }
      static const double kPerHour[] = {1, 2, 5, 10, 20, 40, 50, 60, 70, 80, 90, 100};
      const double divisor = LargestDivisor(kPerHour, int64_t(fph * ppx / lw));
      if (divisor > 0.0) {
        major = fph / divisor;
      } else {
        // No divisor matches once a label is wider than an hour, so the step grows in whole hours:
        // 2.3 becomes 3.
        major = std::max(1.0, std::ceil(lw / (fph * ppx))) * fph;
      }
      minor = major * 0.1;
      return;
    }
    default: break;
  }
  if (!OffsetCompatibility()) {
    minor = double(sample->FrameCount()) / kOffsetSteps;
    // Every step gets a label if one fits, otherwise every sixteenth, where the high hex digit
    // changes.
    major = lw * zoom < minor ? minor : minor * 16.0;
    return;
  }
  const double lf = lw * zoom;
  if (lf > 4096.0) {
    major = minor = kNoFurtherTicks;
  } else if (lf > 256.0) {
    major = 4096.0;
    minor = 256.0;
  } else {
    major = minor = 256.0;
  }
}

int32_t TSampleTimePixelConverter::LabelWidth() {
  const char16_t* text = nullptr;
  switch (FormatOf(mFormat)) {
    case TSampleEditorPrefs::kRulerBeats: text = u"000.0.000"; break;
    case TSampleEditorPrefs::kRulerSamples: text = u"000000000"; break;
    case TSampleEditorPrefs::kRulerMinutes: text = u"00.00,000"; break;
    default:
      return TextWidthInRole(TString(u"00"), TFontRole::kStandard) + kOffsetLabelPadding;
  }
  return TextWidthInRole(TString(text), TFontRole::kStandard) + kTimeLabelPadding;
}

TString TSampleTimePixelConverter::LabelText(double time) {
  TSample* sample = Sample();
  const TFormat format = FormatOf(mFormat);
  if (format == TSampleEditorPrefs::kRulerSamples) return FormattedText("%d", int64_t(time));
  if (format == TSampleEditorPrefs::kRulerOffsetEffect && OffsetCompatibility()) {
    // Shifting by 8 counts blocks of 256 frames: 4096 reads 10, and from 65536 on the label is
    // blank.
    const int64_t v = int64_t(time) >> 8;
    return v > 255 ? TString() : FormattedText("%.2X", v);
  }
  if (!sample || !sample->HasSampleData()) return TString();
  const int frames = sample->FrameCount();
  switch (format) {
    case TSampleEditorPrefs::kRulerBeats: {
      const double lpb = LinesPerBeat();
      const double fpb = FramesPerBeat(*sample, lpb, Bpm());
      const double fpl = fpb / lpb;
      const double sub = fpl / 256.0;
      // A hair below a whole beat still reads as that beat.
      const double b = time / fpb + 1e-13;
      // Beats count from 1, lines and ticks from 0. With 24000 frames per beat and 4 lines, frame
      // 33000 is 1.375 beats and reads 2.1.128.
      const int beat = int(b);
      const double f = b - beat;
      const int line = int(f * fpb / fpl);
      const int tick = int(((f - line / lpb) * lpb) * fpl / sub);
      char text[48];
      std::snprintf(text, sizeof text, "%d.%d.%d", beat + 1, line, tick);
      return TString(text);
    }
    case TSampleEditorPrefs::kRulerMinutes: {
      const double fms = double(sample->Buffer()->SampleRate()) * PitchFactor(*sample) * 0.001;
      // Rounding comes before the split so that it carries: 59999.6 ms reads 01.00.000.
      const int64_t ms = int64_t(time / fms + 0.5);
      const int64_t minutes = ms / 60000;
      const int64_t seconds = (ms - minutes * 60000) / 1000;
      const int64_t millis = ms - (minutes * 60 + seconds) * 1000;
      char text[48];
      std::snprintf(text, sizeof text, "%.2d.%.2d.%.3d", int(minutes), int(seconds), int(millis));
      return TString(text);
    }
    default: break;
  }
  // Half the sample reads 80; its very end gives 256 and is held at FF.
  const int64_t v = int64_t(time * kOffsetSteps / frames);
  return v > 255 ? TString(u"FF") : FormattedText("%.2X", v);
}

}  // namespace velmora
