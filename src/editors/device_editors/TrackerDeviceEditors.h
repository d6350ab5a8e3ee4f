#pragma once

#include "editors/device_chain/MetaDeviceView.h"

namespace velmora {

class TFilterDeviceSlider;
class TKeyTrackingDevice;
class TNoteTrackerDevice;
class TSignalFollowerDevice;
class TVelocityDevice;
template <typename T>
class TValueBox;

// What the trackers' input box stands for, read whenever drawn: in a
// track's chain the song's instrument (or "No specific instrument
// selected" for -1), in a sample FX chain the owning instrument's sample
// (or "No specific sample selected"), its name cut to 180 pixels; empty
// for an index beyond the last and anywhere else.
TString NoteTrackerInputText(const TNoteTrackerDevice& device);

// The input text as the trackers' views poll it: a name is cut again only
// when it changed, so an idle pass allocates nothing.
class TNoteTrackerInputText {
 public:
  explicit TNoteTrackerInputText(TNoteTrackerDevice* device) : mpDevice(device) {}
  TString Text() const;

 private:
  TNoteTrackerDevice* mpDevice;
  mutable TString mName;
  mutable TString mFitted;
};

// "*Key Tracker": input, destination and range sliders, and a side panel
// with the scaling, the key range mode and the key range as note names.
// The key boxes are disabled while the mode is "Octave".
class TKeyTrackingDeviceView : public TMetaDeviceView {
 public:
  explicit TKeyTrackingDeviceView(TKeyTrackingDevice* device);
  ~TKeyTrackingDeviceView() override;

  TFilterDeviceSlider& DestMinSlider() const { return *mpDestMinSlider; }
  TFilterDeviceSlider& DestMaxSlider() const { return *mpDestMaxSlider; }
  TValueBox<int>& KeyMinBox() const { return *mpKeyMinBox; }
  TValueBox<int>& KeyMaxBox() const { return *mpKeyMaxBox; }

 private:
  TKeyTrackingDevice& Tracker() const;
  void OnModeChanged(TObservable* sender, TNotificationKind kind);
  void OnRangeConvertersChanged(TObservable* sender, TNotificationKind kind);
  void UpdateKeyBoxes();

  TPtr<TFilterDeviceSlider> mpDestMinSlider;
  TPtr<TFilterDeviceSlider> mpDestMaxSlider;
  TPtr<TValueBox<int>> mpKeyMinBox;
  TPtr<TValueBox<int>> mpKeyMaxBox;
  TNoteTrackerInputText mInputText;
};

// "*Velocity Tracker": the key tracker's layout with a velocity range of
// plain numbers and no mode.
class TVelocityDeviceView : public TMetaDeviceView {
 public:
  explicit TVelocityDeviceView(TVelocityDevice* device);
  ~TVelocityDeviceView() override;

  TFilterDeviceSlider& DestMinSlider() const { return *mpDestMinSlider; }
  TFilterDeviceSlider& DestMaxSlider() const { return *mpDestMaxSlider; }

 private:
  void OnRangeConvertersChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFilterDeviceSlider> mpDestMinSlider;
  TPtr<TFilterDeviceSlider> mpDestMaxSlider;
  TNoteTrackerInputText mInputText;
};

// "*Signal Follower": destination, range and offset sliders, and a side
// panel with the envelope, the filters with their prehear switch, the
// input channels and the lookahead, which only counts (and is only
// enabled) while plug-in delay compensation is on.
class TSignalFollowerDeviceView : public TMetaDeviceView {
 public:
  explicit TSignalFollowerDeviceView(TSignalFollowerDevice* device);
  ~TSignalFollowerDeviceView() override;

  TFilterDeviceSlider& DestMinSlider() const { return *mpDestMinSlider; }
  TFilterDeviceSlider& DestMaxSlider() const { return *mpDestMaxSlider; }
  TFilterDeviceSlider& DestOffsetSlider() const { return *mpDestOffsetSlider; }
  TValueBox<float>& LookAheadBox() const { return *mpLookAheadBox; }

 private:
  void OnRangeConvertersChanged(TObservable* sender, TNotificationKind kind);
  void OnDelayCompensationChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFilterDeviceSlider> mpDestMinSlider;
  TPtr<TFilterDeviceSlider> mpDestMaxSlider;
  TPtr<TFilterDeviceSlider> mpDestOffsetSlider;
  TPtr<TValueBox<float>> mpLookAheadBox;
  // The preferences observed, which may go before the view.
  TWeakPtr<TObservable> mDelayCompensation;
};

}  // namespace velmora
