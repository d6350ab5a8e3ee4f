#pragma once

#include <cstdint>

#include "gui/views/View.h"

namespace velmora {

// A view that moves and resizes itself smoothly towards a target, one step
// per 10 ms callback of the GUI timer dispatcher, timed by the dispatcher's
// clock. Each step covers 1/speed of the remaining distance for a 10 ms
// frame and lands exactly on the target once it is close. GUI role.
class TSlideableView : public TView {
 public:
  TSlideableView();
  ~TSlideableView() override;

  // After each step and after a forced finish, with whether the position
  // changed.
  virtual void OnSlid(bool /*xChanged*/, bool /*yChanged*/) {}
  virtual void OnSlideStarted() {}
  virtual void OnResizeStarted() {}
  // forced: finished early (true) or arrived by itself (false).
  virtual void OnSlideFinished(bool /*forced*/) {}
  virtual void OnResizeFinished(bool /*forced*/) {}

  // Nothing when the view already stands at the point and no slide runs
  // elsewhere.
  void SlideTo(const TPoint& point);
  void ResizeTo(const TSurfaceSize& size);
  // Jump to the target of a running animation.
  void FinishSlide();
  void FinishResize();

  bool IsSliding() const { return mIsSliding; }
  bool IsResizing() const { return mIsResizing; }
  TPoint TargetPosition() const { return mIsSliding ? mSlideTarget : Position(); }
  TSurfaceSize TargetSize() const { return mIsResizing ? mResizeTarget : Size(); }
  float ScrollSpeed() const { return mScrollSpeed; }
  void SetScrollSpeed(float speed) { mScrollSpeed = speed; }

 private:
  void AnimationStep();
  // Registers the step; false without a timer dispatcher.
  bool StartAnimation();
  void StopAnimationUnlessRunning();
  uint64_t ClockNow() const;
  void SetPositionFromSlide();
  void SetSizeFromResize();
  // Whether the step arrived at the target.
  bool StepTowards(float& x, float& y, const TPoint& start, const TPoint& target,
                   float elapsed) const;

  // Start of the previous animation step on the dispatcher's clock.
  uint64_t mFrameStart = 0;
  float mScrollSpeed = 12.0f;
  TPoint mSlideStart;
  TPoint mSlideTarget;
  TSurfaceSize mResizeStart;
  TSurfaceSize mResizeTarget;
  float mSlideX = 0.0f;
  float mSlideY = 0.0f;
  float mResizeWidth = 0.0f;
  float mResizeHeight = 0.0f;
  bool mIsSliding = false;
  bool mIsResizing = false;
};

}  // namespace velmora
