#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "editors/sample/SampleWaveView.h"
#include "gui/views/View.h"

namespace velmora {

class TInstrumentSampleGenerator;
class TSample;

// A small overview of one whole sample: per pixel column the smallest and
// largest value of each channel from the sample's overview, with the
// selection, the displayed range, the cursor, the loop and the voices
// playing it. It never changes the sample; a click runs the action the
// owner gave. GUI role.
class TSamplePreviewView : public TView {
 public:
  using TClickAction = std::function<void(TSamplePreviewView&)>;

  TSamplePreviewView();
  ~TSamplePreviewView() override;

  // Shows the sample, or "No sample selected" for none.
  void SetSample(TSample* sample);
  TSample* Sample() const { return mpSample.Get(); }
  // Called with the strip on a click; none: clicks are not taken.
  void SetClickAction(const TClickAction& action) { mClickAction = action; }
  // Where the play positions come from; the instance's engine unless set.
  void SetPlayPositionSource(TSampleWaveView::TPlayPositionSource source, void* owner);

  // The frames of one column, at least 1e-11.
  double FramesPerPixel() const;
  // The columns that touch the frames [first, last]; every column for -1.
  void RebuildColumns(int first, int last);
  int16_t MinimumAt(int channel, int column) const { return mMinimum[channel][column]; }
  int16_t MaximumAt(int channel, int column) const { return mMaximum[channel][column]; }
  // How many column reads the last rebuild made; tests count them.
  int LastRebuildReads() const { return mLastRebuildReads; }
  const std::vector<TSamplePlayPosition>& PlayPositions() const { return mPlayPositions; }
  void UpdatePlayPositions();

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void Refresh() override;
  void OnResized() override;
  void OnSkinChanged() override;

 private:
  bool HasData() const;
  void Unbind();
  void DrawLoopMarkers(TSurface& surface) const;
  void DrawPlayPositions(TSurface& surface) const;
  void OnSampleRemoved(TObservable* sender, TNotificationKind kind);
  void OnOverviewChanged(TObservable* sender, TNotificationKind kind);
  void OnBufferChanged(TObservable* sender, TNotificationKind kind);
  void OnShownStateChanged(TObservable* sender, TNotificationKind kind);

  std::vector<int16_t> mMinimum[2];
  std::vector<int16_t> mMaximum[2];
  std::vector<TSamplePlayPosition> mPlayPositions;
  std::vector<TSamplePlayPosition> mReadPositions;
  TClickAction mClickAction;
  TSampleWaveView::TPlayPositionSource mPlayPositionSource;
  void* mpPlayPositionOwner = nullptr;
  int mLastRebuildReads = 0;
  TPtr<TSample> mpSample;
  TPtr<TSample::TBuffer> mpBuffer;
  TWeakPtr<TInstrumentSampleGenerator> mSampleList;
};

}  // namespace velmora
