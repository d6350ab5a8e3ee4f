#pragma once

#include <cstdint>

#include "editors/device_chain/FilterDeviceView.h"

namespace velmora {

class TAudioMeterView;
class TColumnRack;
class TFilterDeviceParameter;
class TFilterDeviceSlider;
class TFilterDeviceValueBox;
class TMetaDevice;
class TMetaDeviceLink;
class TMetaDeviceView;
class TObservable;
class TPopUpMenu;
class TRowRack;

// The chooser of a link's scaling, its entries drawn as the curves' icons.
TPtr<TPopUpMenu> NewLinkScalingChooser(TMetaDeviceLink& link, const TString& toolTip,
                                       int32_t width);

// Builds, for one link of a meta device's view, the destination choosers
// (track or chain, device, parameter), the range and scaling controls and
// the link's meters, and keeps the choosers' entries in step with the song.
// A chooser's entry 0 is "Current ..." or "None"; entry k stands for index
// k - 1. GUI role.
class TMetaDeviceLinkViewCreator : public TGuiObject {
 public:
  TMetaDeviceLinkViewCreator(TMetaDeviceView* view, int32_t linkIndex);
  ~TMetaDeviceLinkViewCreator() override;

  TMetaDeviceLink& Link() const { return *mpLink; }
  int32_t LinkIndex() const { return mLinkIndex; }

  // ---- builders
  // "Dest." and the three choosers with their indicators.
  TPtr<TRowRack> CreateDestinationRow();
  // The destination row, the "Dest. Min" and "Dest. Max" sliders and the
  // scaling chooser.
  TPtr<TColumnRack> CreateRangeColumn();
  // "Dest." (one link) or "Out <n>", the choosers, the range boxes and the
  // scaling chooser.
  TPtr<TRowRack> CreateOutputRow();
  // Both meters side by side.
  TPtr<TRowRack> CreateMeterRow();
  // The link's level before and after mapping.
  TPtr<TAudioMeterView> CreateOutputMeter();
  TPtr<TAudioMeterView> CreateSecondMeter();

  // ---- entries
  void RefreshTargetChooser();
  void RefreshEffectChooser();
  void RefreshParameterChooser();

  // ---- the choosers' values
  int32_t TrackIndex() const;
  // Parameter and effect go to -1 before the track is set.
  void SetTrackIndex(int32_t index);
  int32_t EffectIndex() const;
  void SetEffectIndex(int32_t index);
  // Counts only the parameters a link may drive.
  int32_t ParameterIndex() const;
  void SetParameterIndex(int32_t index);

  // Null until built.
  TPopUpMenu* TrackChooser() const { return mpTrackChooser.Get(); }
  TPopUpMenu* EffectChooser() const { return mpEffectChooser.Get(); }
  TPopUpMenu* ParameterChooser() const { return mpParameterChooser.Get(); }
  TFilterDeviceValueBox* MinValueBox() const { return mpMinBox.Get(); }
  TFilterDeviceValueBox* MaxValueBox() const { return mpMaxBox.Get(); }
  TFilterDeviceSlider* MinSlider() const { return mpMinSlider.Get(); }
  TFilterDeviceSlider* MaxSlider() const { return mpMaxSlider.Get(); }
  TPopUpMenu* ScalingChooser() const { return mpScalingChooser.Get(); }

  // Whether a link may drive the parameter (automatable or enveloped).
  static bool IsEligible(const TFilterDeviceParameter* parameter);

 private:
  // The three choosers; the track chooser is left out of the row outside a
  // usable chain and its width goes to the other two.
  void AddChoosers(TRowRack& row, int32_t choiceWidth, bool spaced);
  TPtr<TPopUpMenu> NewScalingChooser();
  TPtr<TAudioMeterView> NewMeter(bool second);
  TMetaDevice* Device() const;
  // The device sits in a chain.
  bool IsPlaced() const;
  void ObserveDestinations();
  void RepointDevice();
  void RepointParameter();
  void RefreshAll();
  void OnChainsChanged(TObservable* sender, TNotificationKind kind);
  void OnChainDevicesChanged(TObservable* sender, TNotificationKind kind);
  void OnChainNameChanged(TObservable* sender, TNotificationKind kind);
  void OnTrackChanged(TObservable* sender, TNotificationKind kind);
  void OnEffectChanged(TObservable* sender, TNotificationKind kind);
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnDeviceNamesChanged(TObservable* sender, TNotificationKind kind);
  void OnParameterNameChanged(TObservable* sender, TNotificationKind kind);

  TWeakPtr<TMetaDeviceView> mView;
  TPtr<TPopUpMenu> mpTrackChooser;
  TPtr<TPopUpMenu> mpEffectChooser;
  TPtr<TPopUpMenu> mpParameterChooser;
  TPtr<TFilterDeviceValueBox> mpMinBox;
  TPtr<TFilterDeviceValueBox> mpMaxBox;
  TPtr<TFilterDeviceSlider> mpMinSlider;
  TPtr<TFilterDeviceSlider> mpMaxSlider;
  TPtr<TPopUpMenu> mpScalingChooser;
  TPtr<TFilterDevice> mpObservedDevice;
  TPtr<TFilterDeviceParameter> mpObservedParameter;
  TPtr<TMetaDeviceLink> mpLink;
  int32_t mLinkIndex;
  bool mObserving = false;
};

// The base of the meta devices' editors: one link view creator per link,
// whose rows, meters and controls the editors place. Every editor ends its
// construction with the three refreshes, in this order.
class TMetaDeviceView : public TFilterDeviceView {
 public:
  explicit TMetaDeviceView(TMetaDevice* device);
  ~TMetaDeviceView() override;

  TMetaDevice& MetaDevice() const;
  int32_t CreatorCount() const { return mCreators.Count(); }
  TMetaDeviceLinkViewCreator& Creator(int32_t index) const { return *mCreators[index]; }

  void RefreshTargetChoosers();
  void RefreshEffectChoosers();
  void RefreshParameterChoosers();

  // The builders of link 0, or of the link given (below the link count).
  TPtr<TRowRack> CreateDestinationRow();
  TPtr<TColumnRack> CreateLinkColumn(int32_t index);
  TPtr<TRowRack> CreateOutputRow(int32_t index);
  TPtr<TRowRack> CreateMeterRow();
  TPtr<TAudioMeterView> CreateLinkMeter(int32_t index);
  TPtr<TAudioMeterView> CreateSecondMeter();

  // Null before the link's builder ran.
  TFilterDeviceValueBox* MinValueBox(int32_t index) const;
  TFilterDeviceValueBox* MaxValueBox(int32_t index) const;
  TFilterDeviceSlider* LinkMinSlider(int32_t index) const;
  TFilterDeviceSlider* LinkMaxSlider(int32_t index) const;

 private:
  TList<TPtr<TMetaDeviceLinkViewCreator>> mCreators;
};

}  // namespace velmora
