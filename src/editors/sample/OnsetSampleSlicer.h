#pragma once

#include <vector>

#include "document/observables/Observable.h"

namespace velmora {

class TOnsetDetector;
class TSample;

// "Detect Beats": slice markers at the onsets of a sample. Follows the
// sample editor's onset sensitivity; made for one run (GUI role).
class TOnsetSampleSlicer : public TGuiObject {
 public:
  // The most markers a sample holds.
  static constexpr int kMaxOnsets = 255;

  TOnsetSampleSlicer();
  ~TOnsetSampleSlicer() override;

  // x from 0 to 1: higher means shorter frames, faster whitening and a
  // lower threshold within each frame band.
  void SetSensitivity(float x);
  // Replaces the sample's markers by its onsets, in one "Set Markers" step.
  void Run(TSample& sample);
  // The onsets Run would mark, before the zero-crossing step.
  std::vector<int> DetectOnsets(const TSample& sample) const;

  // One frame of the channels' mean (scaled to +-0.5) from `start` on, past
  // the data silent, given to the detector; its answer.
  static bool AnalyseFrameAt(const TSample& sample, TOnsetDetector& detector, int start,
                             int frames);
  static void SnapOnsetsToZeroCrossings(std::vector<int>& onsets, const TSample& sample);

  int mWindowSize = 0;
  float mMedianTime = 0.0f;
  float mWhiteningDecay = 0.0f;
  float mThreshold = 0.0f;

 private:
  void OnSensitivityChanged(TObservable* sender, TNotificationKind kind);
};

}  // namespace velmora
