#pragma once

#include <vector>

#include "editors/device_chain/FilterDeviceView.h"

namespace velmora {

class TColumnRack;
class TEq10Device;
class TEq5Device;
class TMixerEqDevice;
class TMultiBandEqDevice;
class TMultiBandFilterResponseView;
class TObservable;
class TPopUpMenu;
template <typename T>
class TSwitchButtonField;

// A band of an equaliser in one 18-pixel row: frequency box and its
// indicator, the gain slider without its name, bandwidth box and its
// indicator.
TPtr<TView> NewEqBandRow(TMultiBandEqDevice& device, int band);

// What "EQ 5" and "EQ 10" share: band columns and the response graph, or
// either alone by the device's display mode, the chooser of that mode and
// the channel buttons in the header row. A mode change resizes the view.
class TMultiBandEqDeviceView : public TFilterDeviceView {
 public:
  ~TMultiBandEqDeviceView() override;

  TColumnRack& BandColumn(int index) const { return *mBandColumns[size_t(index)]; }
  TMultiBandFilterResponseView& Graph() const { return *mpGraph; }
  TSwitchButtonField<int>& ChannelButtons() const { return *mpChannelButtons; }
  TPopUpMenu& DisplayModePopUp() const { return *mpDisplayMode; }
  void UpdateLayout();

 protected:
  // Five bands a column; the graph stands after the first column. The
  // channel buttons show beside the sliders alone when told.
  TMultiBandEqDeviceView(TMultiBandEqDevice* device, int32_t firstGraphWidth,
                         bool channelsWithSliders);

 private:
  TMultiBandEqDevice& Eq() const;
  void OnDisplayModeChanged(TObservable* sender, TNotificationKind kind);

  std::vector<TPtr<TColumnRack>> mBandColumns;
  TPtr<TMultiBandFilterResponseView> mpGraph;
  TPtr<TSwitchButtonField<int>> mpChannelButtons;
  TPtr<TPopUpMenu> mpDisplayMode;
  bool mChannelsWithSliders;
};

// "EQ 5": one band column; the channel buttons show only beside the graph.
class TEq5DeviceView : public TMultiBandEqDeviceView {
 public:
  explicit TEq5DeviceView(TEq5Device* device);

  TColumnRack& BandColumn() const { return TMultiBandEqDeviceView::BandColumn(0); }
};

// "EQ 10": two band columns around the graph; the channel buttons show
// with the sliders too.
class TEq10DeviceView : public TMultiBandEqDeviceView {
 public:
  explicit TEq10DeviceView(TEq10Device* device);

  TColumnRack& FirstBandColumn() const { return BandColumn(0); }
  TColumnRack& SecondBandColumn() const { return BandColumn(1); }
};

// "Mixer EQ": its five sliders in device order, the response graph in a
// second column and the channel buttons in the header row.
class TMixerEqDeviceView : public TFilterDeviceView {
 public:
  explicit TMixerEqDeviceView(TMixerEqDevice* device);
};

}  // namespace velmora
