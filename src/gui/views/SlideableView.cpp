/*
 * Animates a view's position and size from one 10 ms timer callback. SlideTo and ResizeTo record
 * start and target, register the callback and set a running flag; AnimationStep then moves float
 * copies a fraction of the way, rounds them into the view and reports through the hooks. Both
 * animations share the callback and the frame clock, so the callback is removed only when neither
 * flag is set. When one arrives while the other still runs, the other jumps to its target in the
 * same step.
 */
#include "gui/views/SlideableView.h"

#include <algorithm>
#include <cmath>

#include "foundation/application/TimerDispatcher.h"
#include "gui/platform/surface/SurfaceMath.h"

namespace velmora {

namespace {

constexpr int32_t kAnimationIntervalMs = 10;

// Close to the target, within a 400th of the whole way but at most 10
// pixels, the step lands on it.
float SnapDistance(int32_t start, int32_t target) {
  // A way of 400 pixels snaps within 1 pixel; one of 8000 would give 20 and is held at 10.
  return std::clamp(std::fabs(static_cast<float>(target - start)) * 0.0025f, 0.0f, 10.0f);
}

bool IsWithinSnap(float delta, float current, int32_t target, float snap) {
  const auto end = static_cast<float>(target);
  // The sign of the delta taken before the step tells from which side the target is approached. An
  // axis without any way to go gives false.
  return (delta > 0.0f && current > end - snap) || (delta < 0.0f && current < end + snap);
}

}  // namespace

TSlideableView::TSlideableView() : mFrameStart(ClockNow()) {}

TSlideableView::~TSlideableView() {
  // Finishing also takes the callback off the timer. The hooks reached from here are this class's
  // own, because the derived part is already destroyed.
  FinishSlide();
  FinishResize();
}

uint64_t TSlideableView::ClockNow() const {
  const TTimerDispatcher* timers = TTimerDispatcher::Instance();
  return timers ? timers->Now() : 0;
}

bool TSlideableView::StartAnimation() {
  TTimerDispatcher* timers = TTimerDispatcher::Instance();
  if (!timers) return false;
  const TTimerDispatcher::TCallback step(this, &TSlideableView::AnimationStep);
  // The frame clock starts only with a new registration. Resetting it while the other animation
  // runs would cut the elapsed time of that one's next step.
  if (!timers->HasTimer(step)) {
    timers->AddTimer(step, kAnimationIntervalMs);
    mFrameStart = timers->Now();
  }
  return true;
}

void TSlideableView::StopAnimationUnlessRunning() {
  if (mIsSliding || mIsResizing) return;
  if (TTimerDispatcher* timers = TTimerDispatcher::Instance()) {
    timers->RemoveTimer(TTimerDispatcher::TCallback(this, &TSlideableView::AnimationStep));
  }
}

void TSlideableView::SlideTo(const TPoint& point) {
  // A view that merely passes through the point on its way elsewhere must still be given the new
  // target, so standing there is enough only when no slide runs or the slide already ends there.
  if ((!mIsSliding || point == mSlideTarget) && Position() == point) return;
  const bool animated = StartAnimation();
  mSlideStart = Position();
  mSlideTarget = point;
  mSlideX = static_cast<float>(mSlideStart.mX);
  mSlideY = static_cast<float>(mSlideStart.mY);
  mIsSliding = true;
  OnSlideStarted();
  // Without a dispatcher nothing would ever step: stand at the target.
  if (!animated) FinishSlide();
}

void TSlideableView::ResizeTo(const TSurfaceSize& size) {
  if ((!mIsResizing || size == mResizeTarget) && Size() == size) return;
  const bool animated = StartAnimation();
  mResizeStart = Size();
  mResizeTarget = size;
  mResizeWidth = static_cast<float>(mResizeStart.mWidth);
  mResizeHeight = static_cast<float>(mResizeStart.mHeight);
  mIsResizing = true;
  OnResizeStarted();
  if (!animated) FinishResize();
}

void TSlideableView::SetPositionFromSlide() {
  SetPosition(RoundHalfAway(mSlideX), RoundHalfAway(mSlideY));
}

void TSlideableView::SetSizeFromResize() {
  SetSize(RoundHalfAway(mResizeWidth), RoundHalfAway(mResizeHeight));
}

void TSlideableView::FinishSlide() {
  if (!mIsSliding) return;
  mIsSliding = false;
  // Unregistered before the hooks, so that a slide they start runs on.
  StopAnimationUnlessRunning();
  const TPoint before = Position();
  mSlideX = static_cast<float>(mSlideTarget.mX);
  mSlideY = static_cast<float>(mSlideTarget.mY);
  SetPositionFromSlide();
  OnSlid(before.mX != Position().mX, before.mY != Position().mY);
  OnSlideFinished(true);
}

void TSlideableView::FinishResize() {
  if (!mIsResizing) return;
  mIsResizing = false;
  StopAnimationUnlessRunning();
  mResizeWidth = static_cast<float>(mResizeTarget.mWidth);
  mResizeHeight = static_cast<float>(mResizeTarget.mHeight);
  SetSizeFromResize();
  OnResizeFinished(true);
}

bool TSlideableView::StepTowards(float& x, float& y, const TPoint& start, const TPoint& target,
                                 float elapsed) const {
  // At speed 12 a 10 ms frame gives factor 12, a twelfth of the remaining way; a 40 ms frame gives
  // 3, a third of it. From 120 ms on the factor is held at 1, so a late step reaches the target
  // but never passes it. Elapsed must be above 0.
  const float factor = std::max(1.0f, (10.0f / elapsed) * mScrollSpeed);
  const float part = 1.0f / factor;
  const float dx = static_cast<float>(target.mX) - x;
  const float dy = static_cast<float>(target.mY) - y;
  x += part * dx;
  y += part * dy;
  // A restarted slide may already stand at its target: it arrives at once.
  const bool arrived = (dx == 0.0f && dy == 0.0f) ||
                       IsWithinSnap(dx, x, target.mX, SnapDistance(start.mX, target.mX)) ||
                       IsWithinSnap(dy, y, target.mY, SnapDistance(start.mY, target.mY));
  // One axis within its snap distance ends the movement of both.
  if (arrived) {
    x = static_cast<float>(target.mX);
    y = static_cast<float>(target.mY);
  }
  return arrived;
}

void TSlideableView::AnimationStep() {
  const uint64_t now = ClockNow();
  const auto elapsed = static_cast<float>(now - mFrameStart);
  mFrameStart = now;
  // A second callback at the same clock reading would make StepTowards divide by zero.
  if (!(elapsed > 0.0f)) return;
  // A hook may drop the last other reference to the view, which is still used after it.
  const TPtr<TView> keep(this);
  const TPoint before = Position();
  if (mIsSliding) {
    const bool arrived = StepTowards(mSlideX, mSlideY, mSlideStart, mSlideTarget, elapsed);
    SetPositionFromSlide();
    if (arrived) {
      mIsSliding = false;
      FinishResize();
      StopAnimationUnlessRunning();
      OnSlideFinished(false);
    }
  }
  // Read again here, because the slide's arrival may just have finished the resize.
  if (mIsResizing) {
    TPoint start{mResizeStart.mWidth, mResizeStart.mHeight};
    TPoint target{mResizeTarget.mWidth, mResizeTarget.mHeight};
    const bool arrived = StepTowards(mResizeWidth, mResizeHeight, start, target, elapsed);
    SetSizeFromResize();
    if (arrived) {
      mIsResizing = false;
      if (mIsSliding) {
        // The slide jumps to its target; its OnSlid is this step's.
        mIsSliding = false;
        StopAnimationUnlessRunning();
        mSlideX = static_cast<float>(mSlideTarget.mX);
        mSlideY = static_cast<float>(mSlideTarget.mY);
        SetPositionFromSlide();
        OnSlideFinished(true);
      }
      StopAnimationUnlessRunning();
      OnResizeFinished(false);
    }
  }
  OnSlid(before.mX != Position().mX, before.mY != Position().mY);
}

}  // namespace velmora
