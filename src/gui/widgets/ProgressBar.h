#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "gui/views/View.h"

namespace velmora {

// A fraction of work done, 0 to 1, with its percentage ("Done." at 1), or
// while the amount of work is open (-1) a block that moves 128 pixels a
// second on the GUI timers' clock. Set it in the GUI role, or from another
// thread through the observable's notifications. 80 x 18. GUI role.
class TProgressBar : public TView {
 public:
  static constexpr float kBusy = -1.0f;

  TProgressBar();
  ~TProgressBar() override;

  void SetProgress(float progress) { mProgress = progress; }
  float Progress() const { return mProgress.Value(); }
  // The busy block's offset from the bar's inner left edge.
  int32_t BusyOffset() const { return mBusyOffset; }
  // The width of the busy block; 0 when the bar has no room for one.
  int32_t BusyBlockWidth() const;
  // What the bar writes: "Done.", a percentage, or nothing.
  TString Text() const;

  void Refresh() override;
  void Draw(TSurface& surface) override;

  TObservableBaseType<float> mProgress{0.0f};

 private:
  void OnProgressChanged(TObservable* sender, TNotificationKind kind);
  void DrawBusyBlock(TSurface& surface, const TRect& inner);

  uint64_t mBusyStart;
  int32_t mBusyOffset = 0;
};

}  // namespace velmora
