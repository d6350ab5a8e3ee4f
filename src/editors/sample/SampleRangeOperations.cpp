/*
 * Edits the selected frames of a sample's float buffer in place, one operation per method.
 * RunWorker picks the method by kind and passes its outcome back. A typical method takes the
 * selection as a half-open range, walks the chosen channels and clamps what it computed to the
 * engine's range. Operations that need two channels or a minimum length check this before they
 * write, so their refusal leaves the audio unchanged.
 */
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "dsp/library/DcBlocker.h"
#include "editors/sample/SampleProcessor.h"
#include "editors/sample/SampleProcessorShared.h"
#include "foundation/text/Exceptions.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"

namespace velmora {

namespace {

// The selection's frames {s, e}, e exclusive.
TRange<int> WorkRange(const TSample& sample) { return sample.SelectionRange(); }

// A range-for over the result yields one pointer per channel. It counts from frame 0, not from the
// selection, so callers add range.mMin themselves. The sample must have a buffer, since the
// pointer is dereferenced unchecked.
TProcessedChannels SelectedChannelsOf(TSample& sample) {
  return TProcessedChannels(*sample.Buffer(), sample.SelectedChannel().EnumValue());
}

// Ignores the user's channel choice; CrossFadeLoop needs this because its loop points apply to the
// whole sample.
TProcessedChannels AllChannelsOf(TSample& sample) {
  return TProcessedChannels(*sample.Buffer(), TAudioTypes::kChannelLeftAndRight);
}

// (20^x - 1) / 19, 0 at x = 0.
double LogFadeCurve(double x) {
  // 20^x is computed as e^(x * ln 20), with the logarithm taken once. The curve stays low for
  // long: x = 0.5 gives (4.472 - 1) / 19, about 0.183.
  static const double kLn20 = std::log(20.0);
  return std::exp(x * kLn20) / 19.0 - 1.0 / 19.0;
}

}  // namespace

// kDone means that the operation ran, not that a frame changed: Normalize without any gain also
// ends that way. The four fades share one method and so pass the kind on. A kind without a case is
// refused.
TSampleProcessor::TOutcome TSampleProcessor::RunWorker(TSampleOperation kind, TSample& sample) {
  switch (kind) {
    case kSampleReverse: return Reverse(sample);
    case kSampleCrossReverse: return CrossReverse(sample);
    case kSampleCrossFade: return CrossFade(sample);
    case kSampleNormalize: return Normalize(sample);
    case kSampleDcAdjust: return AdjustDcOffset(sample);
    case kSampleFadeOut:
    case kSampleFadeOutLogarithmic:
    case kSampleFadeIn:
    case kSampleFadeInLogarithmic: return Fade(sample, kind);
    case kSampleSmooth: return Smooth(sample);
    case kSampleProcessFxChain: return ProcessFxChain(sample);
    case kSampleMute: return Mute(sample);
    case kSampleInvert: return Invert(sample);
    case kSampleSwapChannels: return SwapChannels(sample);
    case kSampleCrossFadeLoop: return CrossFadeLoop(sample);
    default: return TOutcome::kRefused;
  }
}

TSampleProcessor::TOutcome TSampleProcessor::Reverse(TSample& sample) {
  ShowSampleMessage(u"Reversing Sample...");
  const TRange<int> range = WorkRange(sample);
  for (float* pData : SelectedChannelsOf(sample)) {
    std::reverse(pData + range.mMin, pData + range.mMax);
  }
  ShowSampleMessage(u"Done.");
  return TOutcome::kDone;
}

TSampleProcessor::TOutcome TSampleProcessor::CrossReverse(TSample& sample) {
  ShowSampleMessage(u"Cross Reversing Sample...");
  TSample::TBuffer& buffer = *sample.Buffer();
  if (buffer.ChannelCount() != 2) {
    ShowSampleMessage(u"Cross Reverse can only be applied to stereo samples.", kWarningMessage);
    return TOutcome::kRefused;
  }
  const TRange<int> range = WorkRange(sample);
  float* pLeft = buffer.ChannelData(0);
  float* pRight = buffer.ChannelData(1);
  // With the selection {0, 6}, half is 3 and right frames 0, 1, 2 trade places with left frames 5,
  // 4, 3. The left channel's first half and the right channel's second half keep their values.
  const int half = range.Width() / 2;
  for (int k = 0; k < half; ++k) {
    std::swap(pRight[range.mMin + k], pLeft[range.mMax - 1 - k]);
  }
  ShowSampleMessage(u"Done.");
  return TOutcome::kDone;
}

TSampleProcessor::TOutcome TSampleProcessor::CrossFade(TSample& sample) {
  ShowSampleMessage(u"XFading Sample...");
  const TRange<int> range = WorkRange(sample);
  // Each frame and its mirror image get their mean: 1, 2, 3, 6 becomes 3.5, 2.5, 2.5, 3.5. With an
  // odd width the middle frame stays as it was. A mean cannot leave the span of its two values, so
  // no clamp is needed.
  for (float* pData : SelectedChannelsOf(sample)) {
    // The second half of the walk meets equal pairs and changes nothing.
    for (int p = range.mMin, q = range.mMax - 1; p < q; ++p, --q) {
      const float mean = (pData[q] + pData[p]) * 0.5f;
      pData[p] = mean;
      pData[q] = mean;
    }
  }
  ShowSampleMessage(u"Done.");
  return TOutcome::kDone;
}

TSampleProcessor::TOutcome TSampleProcessor::Normalize(TSample& sample) {
  ShowSampleMessage(u"Normalizing Sample...");
  const TRange<int> range = WorkRange(sample);
  const TProcessedChannels channels = SelectedChannelsOf(sample);
  // Both peaks start at 0, so lowest never ends above 0 and highest never below it, even for audio
  // on one side only.
  float lowest = 0.0f;
  float highest = 0.0f;
  for (const float* pData : channels) {
    for (int i = range.mMin; i < range.mMax; ++i) {
      lowest = std::min(lowest, pData[i]);
      highest = std::max(highest, pData[i]);
    }
  }
  // Each branch divides only by peaks that are not 0, and silence keeps the gain of 1. Peaks of
  // 16000 and -20000 give about 2.048 and 1.638; the smaller wins, as the larger would push the
  // negative peak past -32768.
  float gain = 1.0f;
  if (highest == 0.0f && lowest != 0.0f) {
    gain = -32768.0f / lowest;
  } else if (lowest == 0.0f && highest != 0.0f) {
    gain = 32767.0f / highest;
  } else if (lowest != 0.0f) {
    gain = std::min(32767.0f / highest, -32768.0f / lowest);
  }
  // Normalising never lowers the level; one gain serves every channel.
  if (gain > 1.0f) {
    for (float* pData : channels) {
      for (int i = range.mMin; i < range.mMax; ++i) {
        pData[i] = ClampToEngineRange(pData[i] * gain);
      }
    }
  }
  ShowSampleMessage(u"Done.");
  return TOutcome::kDone;
}

TSampleProcessor::TOutcome TSampleProcessor::AdjustDcOffset(TSample& sample) {
  ShowSampleMessage(u"DC-Adjusting Sample...");
  // Fifty passes of a first-order high-pass settle the offset also at the
  // start of the range; each filter keeps its state from pass to pass.
  constexpr int kPasses = 50;
  const TRange<int> range = WorkRange(sample);
  TSample::TBuffer& buffer = *sample.Buffer();
  std::unique_ptr<TDcBlocker[]> pFilters;
  try {
    // One filter for every channel of the buffer, selected or not, so that the channel number can
    // index the array. Allocating before the first write means that a failure here leaves the
    // sample unchanged.
    pFilters.reset(new TDcBlocker[size_t(buffer.ChannelCount())]);
  } catch (const std::bad_alloc&) {
    throw TOutOfMemoryException();
  }
  const TAudioTypes::TChannelMixMode selected = sample.SelectedChannel().EnumValue();
  for (int pass = 0; pass < kPasses; ++pass) {
    for (int channel = 0; channel < buffer.ChannelCount(); ++channel) {
      if ((selected == TAudioTypes::kChannelLeft && channel != 0) ||
          (selected == TAudioTypes::kChannelRight && channel != 1)) {
        continue;
      }
      // Filtered in place, then clamped: the filter's state keeps the
      // unclamped output, as it would through a copy.
      float* pData = buffer.ChannelData(channel) + range.mMin;
      TDcBlocker& filter = pFilters[size_t(channel)];
      filter.SetSampleRate(double(buffer.SampleRate()));
      filter.ProcessMono(pData, int32_t(range.Width()));
      for (int i = 0; i < range.Width(); ++i) {
        pData[i] = ClampToEngineRange(pData[i]);
      }
    }
  }
  ShowSampleMessage(u"Done.");
  return TOutcome::kDone;
}

TSampleProcessor::TOutcome TSampleProcessor::Fade(TSample& sample, TSampleOperation kind) {
  ShowSampleMessage(u"Fading Sample...");
  const TRange<int> range = WorkRange(sample);
  const int length = range.Width() > 0 ? range.Width() : 1;
  const bool fadeIn = kind == kSampleFadeIn || kind == kSampleFadeInLogarithmic;
  const bool logarithmic = kind == kSampleFadeInLogarithmic || kind == kSampleFadeOutLogarithmic;
  for (float* pData : SelectedChannelsOf(sample)) {
    for (int k = 0; k < range.Width(); ++k) {
      // Over four frames a fade-in uses x = 0.25, 0.5, 0.75, 1 and a fade-out 1, 0.75, 0.5, 0.25.
      // The loud end keeps its level and the quiet end stops one step short of 0.
      const double x = fadeIn ? double(k + 1) / length : 1.0 - double(k) / length;
      const double factor = logarithmic ? (x == 0.0 ? 0.0 : LogFadeCurve(x)) : x;
      float& value = pData[range.mMin + k];
      value = ClampToEngineRange(float(value * factor));
    }
  }
  ShowSampleMessage(u"Done.");
  return TOutcome::kDone;
}

// The first and last selected frames only serve as neighbours and keep their values, so fewer than
// three frames change nothing. A peak trails to the right: 0, 3, 0, 0 becomes 0, 1, 0.33, 0.
TSampleProcessor::TOutcome TSampleProcessor::Smooth(TSample& sample) {
  ShowSampleMessage(u"Smoothing Sample...");
  const TRange<int> range = WorkRange(sample);
  for (float* pData : SelectedChannelsOf(sample)) {
    // Each frame takes its already smoothed predecessor.
    for (int j = range.mMin + 1; j <= range.mMax - 2; ++j) {
      pData[j] = (pData[j] + pData[j + 1] + pData[j - 1]) * 0.33333334f;
    }
  }
  ShowSampleMessage(u"Done..");
  return TOutcome::kDone;
}

TSampleProcessor::TOutcome TSampleProcessor::Mute(TSample& sample) {
  ShowSampleMessage(u"Muting Sample...");
  const TRange<int> range = WorkRange(sample);
  for (float* pData : SelectedChannelsOf(sample)) {
    std::fill(pData + range.mMin, pData + range.mMax, 0.0f);
  }
  ShowSampleMessage(u"Done.");
  return TOutcome::kDone;
}

TSampleProcessor::TOutcome TSampleProcessor::Invert(TSample& sample) {
  ShowSampleMessage(u"Inverting Sample...");
  const TRange<int> range = WorkRange(sample);
  for (float* pData : SelectedChannelsOf(sample)) {
    // A frame at -32768 turns into 32768, one above the upper limit that Normalize aims for, so
    // the result is clamped.
    for (int i = range.mMin; i < range.mMax; ++i) {
      // 0 - x rather than -x: silence stays +0, which integer files keep.
      pData[i] = ClampToEngineRange(0.0f - pData[i]);
    }
  }
  ShowSampleMessage(u"Done.");
  return TOutcome::kDone;
}

TSampleProcessor::TOutcome TSampleProcessor::SwapChannels(TSample& sample) {
  ShowSampleMessage(u"Swapping Stereo Channels...");
  TSample::TBuffer& buffer = *sample.Buffer();
  if (buffer.ChannelCount() != 2) {
    ShowSampleMessage(u"Swap Stereo Channels can only be applied to stereo samples.",
                      kWarningMessage);
    return TOutcome::kRefused;
  }
  // Only the selected frames are exchanged, and both channels take part whichever is selected.
  const TRange<int> range = WorkRange(sample);
  std::swap_ranges(buffer.ChannelData(0) + range.mMin, buffer.ChannelData(0) + range.mMax,
                   buffer.ChannelData(1) + range.mMin);
  ShowSampleMessage(u"Done.");
  return TOutcome::kDone;
}

TSampleProcessor::TOutcome TSampleProcessor::CrossFadeLoop(TSample& sample) {
  ShowSampleMessage(u"Cross Fade Looping Sample...");
  const TRange<int> range = WorkRange(sample);
  const int s = range.mMin;
  const int e = range.mMax;
  const int length = e - s;
  // With audio after it, the selection splits into lead-in, loop and tail, otherwise into lead-in
  // and loop. {100, 112} with room gives a fade of 4 and a loop from 104 to 108; {100, 108} at the
  // sample's end gives the same loop without a tail. The minimum lengths keep the fade at two
  // frames or more.
  const bool room = e < sample.FrameCount();
  if (length < (room ? 6 : 4)) {
    ShowSampleMessage(u"Selection is too short to cross fade loop.", kWarningMessage);
    return TOutcome::kRefused;
  }
  const int fadeLength = room ? length / 3 : length / 2;
  const int loopStart = room ? s + fadeLength : e - fadeLength;
  const int loopEnd = room ? s + 2 * fadeLength : e;
  const double step = 1.0 / std::max(fadeLength - 1, 1);
  // Every channel: the loop's joins must not jump in any of them.
  for (float* pData : AllChannelsOf(sample)) {
    // The loop starts as itself and fades into the lead-in. In the example its last frame, 107,
    // takes the value of 103, the frame before 104, so the jump back continues the wave.
    for (int j = 0; j < fadeLength; ++j) {
      const float w = float(j * step);
      pData[loopStart + j] = ClampToEngineRange(w * pData[s + j] + (1.0f - w) * pData[loopStart + j]);
    }
    // The tail starts with the value of the loop's first frame and fades back to its own audio, so
    // leaving the loop makes no step either. It reads the loop as rewritten above, so this pass
    // must come second.
    if (room) {
      for (int k = 0; k < fadeLength; ++k) {
        const float w = float(k * step);
        pData[loopEnd + k] =
            ClampToEngineRange((1.0f - w) * pData[loopStart + k] + w * pData[loopEnd + k]);
      }
    }
  }
  sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
  sample.SetLoopStart(unsigned(loopStart));
  sample.SetLoopEnd(unsigned(loopEnd));
  ShowSampleMessage(u"Done.");
  return TOutcome::kDone;
}

// Rendering through the sample's FX chain comes with its own issue; until
// then the operation is refused like one on a sample without a chain.
TSampleProcessor::TOutcome TSampleProcessor::ProcessFxChain(TSample& sample) {
  ShowSampleMessage(u"Processing DSP FX on Sample...");
  const TInstrumentSampleGenerator* pGenerator = sample.SampleGenerator();
  const int chain = sample.DeviceChainIndex().Value();
  if (!pGenerator || chain < 0 || chain >= pGenerator->DeviceChainCount()) {
    ShowSampleMessage(u"Sample is not assigned to a sample FX chain. Nothing to do.");
    return TOutcome::kRefused;
  }
  // The offline render through the engine's chain comes with its own
  // change; until then the sample stays as it is.
  return TOutcome::kRefused;
}

}  // namespace velmora
