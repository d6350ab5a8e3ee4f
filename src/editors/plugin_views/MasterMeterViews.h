#pragma once

#include <cstdint>

#include "foundation/text/String.h"
#include "gui/views/View.h"

namespace velmora {

class TMasterTrackMixerDevice;

// What both master views share: the device, and a click on either resets
// the peaks and the clip state together.
class TMasterMeterViewBase : public TView {
 public:
  explicit TMasterMeterViewBase(TMasterTrackMixerDevice* device);
  ~TMasterMeterViewBase() override;

  bool WantsMouseCapture(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) override { return true; }
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;

 protected:
  TMasterTrackMixerDevice& Device() const { return *mpDevice; }

 private:
  TPtr<TMasterTrackMixerDevice> mpDevice;
};

// The highest left and right peaks of the master output since the last
// reset, in dB on two lines, left first. GUI role.
class TMasterPeakMeterView : public TMasterMeterViewBase {
 public:
  explicit TMasterPeakMeterView(TMasterTrackMixerDevice* device);
  ~TMasterPeakMeterView() override;

  // "-INF dB" below -90 dB; the master's peaks use 32767 as full scale.
  static TString PeakText(float peak);
  const TString& LeftText() const { return mLeftText; }
  const TString& RightText() const { return mRightText; }

  void Draw(TSurface& surface) override;
  void Refresh() override;

 private:
  TString mLeftText;
  TString mRightText;
};

// A square lamp, lit while the master output clips. GUI role.
class TMasterClipView : public TMasterMeterViewBase {
 public:
  explicit TMasterClipView(TMasterTrackMixerDevice* device);
  ~TMasterClipView() override;

  bool IsLit() const { return mLit; }

  void Draw(TSurface& surface) override;
  void Refresh() override;

 private:
  bool mLit = false;
};

}  // namespace velmora
