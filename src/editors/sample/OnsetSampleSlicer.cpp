/*
 * Finds the beats of a sample and turns them into slice markers. A coarse pass feeds consecutive
 * windows of the channels' mean to an onset detector, passes with halved windows then shift the
 * hits, and Run snaps the result to zero crossings before it replaces the markers. Window size,
 * whitening decay and threshold come from SetSensitivity, which must have run before DetectOnsets
 * can find anything.
 */
#include "editors/sample/OnsetSampleSlicer.h"

#include <algorithm>

#include "document/undo/ActionRecord.h"
#include "dsp/library/OnsetDetector.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "foundation/system/SystemServices.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"

namespace velmora {

TOnsetSampleSlicer::TOnsetSampleSlicer() {
  if (TSampleEditorPrefs* pPrefs = TSampleEditorPrefs::Instance()) {
    pPrefs->mOnsetDetectionSensitivity.AddObserver(this, &TOnsetSampleSlicer::OnSensitivityChanged);
  } else {
    SetSensitivity(0.5f);
  }
}

TOnsetSampleSlicer::~TOnsetSampleSlicer() {
  if (TSampleEditorPrefs* pPrefs = TSampleEditorPrefs::Instance()) {
    pPrefs->mOnsetDetectionSensitivity.RemoveObserverObject(this);
  }
}

void TOnsetSampleSlicer::OnSensitivityChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyBeforeChange || kind == kNotifyDetached) {
    return;
  }
  if (TSampleEditorPrefs* pPrefs = TSampleEditorPrefs::Instance()) {
    SetSensitivity(float(pPrefs->mOnsetDetectionSensitivity.Value()) * 0.01f);
  }
}

// For x = 0.5 the window is 256, band is 0.17, the threshold 0.2 * 0.49 + 0.4 = 0.498 and the
// whitening decay 24.9 * 0.5 + 0.1 = 12.55. The threshold jumps up again where a new band begins:
// just below 0.33 it is near 0.5, at 0.33 it is 0.6.
void TOnsetSampleSlicer::SetSensitivity(float x) {
  mMedianTime = 0.12f;
  mWhiteningDecay = (25.0f - 0.1f) * (1.0f - x) + 0.1f;
  float low = 0.4f;
  float high = 0.6f;
  float band = x;
  if (x < 0.33f) {
    mWindowSize = 512;
    low = 0.5f;
    high = 0.8f;
  } else if (x < 0.66f) {
    mWindowSize = 256;
    band = x - 0.33f;
  } else {
    mWindowSize = 128;
    band = x - 0.66f;
  }
  mThreshold = (high - low) * (1.0f - 3.0f * band) + low;
}

bool TOnsetSampleSlicer::AnalyseFrameAt(const TSample& sample, TOnsetDetector& detector, int start,
                                        int frames) {
  std::vector<float> buffer(size_t(std::max(frames, 0)), 0.0f);
  const TSample::TBuffer& data = *sample.Buffer();
  const int channels = data.ChannelCount();
  const float scale = (1.0f / float(channels)) * (1.0f / 65536.0f);
  // Frames outside the data keep the zeros the buffer starts with, and the index stays relative to
  // start, so a negative start is padded in front.
  const int first = std::max(start, 0);
  const int last = std::min(start + frames, data.FrameCount());
  for (int channel = 0; channel < channels; ++channel) {
    const float* pData = data.ChannelData(channel);
    for (int i = first; i < last; ++i) {
      buffer[size_t(i - start)] += pData[i] * scale;
    }
  }
  return detector.ProcessFrame(buffer.data());
}

std::vector<int> TOnsetSampleSlicer::DetectOnsets(const TSample& sample) const {
  std::vector<int> onsets;
  if (!sample.HasSampleData() || mWindowSize < 4) {
    return onsets;
  }
  const float rate = float(sample.Buffer()->SampleRate());
  const int frames = sample.FrameCount();
  int window = mWindowSize;
  {
    TOnsetDetector detector(rate, uint32_t(window), mWhiteningDecay, mThreshold, mMedianTime,
                            0.05f);
    for (int position = 0; position < frames && int(onsets.size()) < kMaxOnsets;
         position += window) {
      if (AnalyseFrameAt(sample, detector, position, window)) {
        onsets.push_back(position);
      }
    }
  }
  // A 512 window is refined at 256 and 128, a 256 window at 128, a 128 window not at all.
  while (window / 128 > 1) {
    const int w = window / 2;
    TOnsetDetector detector(rate, uint32_t(w), mWhiteningDecay, mThreshold, mMedianTime, 0.06f);
    int lower = 0;
    const int history = w * int(detector.MedianLength());
    // The first onset stays where the coarse pass put it.
    for (size_t k = 1; k < onsets.size(); ++k) {
      const int m = onsets[k];
      // These answers are ignored: the frames before the onset only build up the detector's
      // history. The lower bound keeps it from going back over frames given for the previous
      // onset.
      for (int f = std::max(lower, m - history); f < m - w; f += w) {
        AnalyseFrameAt(sample, detector, f, w);
      }
      const bool a = AnalyseFrameAt(sample, detector, m - w, w);
      const bool b = AnalyseFrameAt(sample, detector, m, w);
      const bool c = AnalyseFrameAt(sample, detector, m + w, w);
      // An onset moves by one halved window when a neighbouring frame fires and its own does not;
      // the earlier neighbour wins. With w = 128, an onset at 1024 can become 896 or 1152.
      if (a && !b) {
        onsets[k] = m - w;
      } else if (c && !b) {
        onsets[k] = m + w;
      }
      lower = m + 3 * w;
    }
    window = w;
  }
  return onsets;
}

void TOnsetSampleSlicer::SnapOnsetsToZeroCrossings(std::vector<int>& onsets,
                                                   const TSample& sample) {
  for (int& onset : onsets) {
    onset = sample.SnapToZeroCrossing(onset, 128, 2);
  }
}

void TOnsetSampleSlicer::Run(TSample& sample) {
  TBusyCursor busyCursor;
  TUndoManeuverScope step(sample.DocumentRoot());
  std::vector<int> onsets = DetectOnsets(sample);
  if (sample.HasSampleData()) {
    SnapOnsetsToZeroCrossings(onsets, sample);
  }
  TList<unsigned int> positions;
  for (int onset : onsets) {
    positions.Append(unsigned(std::max(onset, 0)));
  }
  sample.SliceMarkers().SetMarkers(positions);
}

}  // namespace velmora
