#pragma once

#include <array>
#include <cstdint>

#include "editors/device_chain/MetaDeviceView.h"

namespace velmora {

class TAudioMeterView;
class TButton;
class TFilterDeviceSlider;
class TFilterDeviceXYPadView;
class THydraDevice;
class TMetaMixerDevice;
class TTextView;
class TXYPadDevice;
template <typename T>
class TSwitchButton;
template <typename T>
class TSwitchButtonViewPair;
template <typename T>
class TValueBox;

// "*Hydra": the input slider over the column titles, then one output row
// per link in columns of five; the arrows show one column more or less
// (0 to 2, the device's own saved choice).
class THydraDeviceView : public TMetaDeviceView {
 public:
  static constexpr int32_t kMaxPages = 2;

  explicit THydraDeviceView(THydraDevice* device);
  ~THydraDeviceView() override;

  // Rows, width, arrows and frame for the device's page count; a stored
  // count outside 0 .. 2 lays out as the nearest end.
  void UpdateVisiblePages();

  TView& OutputRow(int32_t index) const { return *mOutputRows[size_t(index)]; }
  TButton& LeftArrow() const { return *mpLeftArrow; }
  TButton& RightArrow() const { return *mpRightArrow; }
  TFilterDeviceSlider& InputSlider() const { return *mpInputSlider; }
  TColumnRack& BodyColumn() const { return *mpBodyColumn; }

 private:
  THydraDevice& Hydra() const;
  int32_t Pages() const;
  void OnPagesChanged(TObservable* sender, TNotificationKind kind);
  void OnRangeConvertersChanged(TObservable* sender, TNotificationKind kind);

  std::array<TPtr<TView>, 9> mOutputRows;
  TPtr<TButton> mpRightArrow;
  TPtr<TButton> mpLeftArrow;
  TPtr<TFilterDeviceSlider> mpInputSlider;
  TPtr<TColumnRack> mpBodyColumn;
};

// The three weights as shares of one bar, each share's letter where it
// fits; "No output" while all are 0. Holds its device weakly. GUI role.
class TMetaMixerWeightGraphView : public TView {
 public:
  explicit TMetaMixerWeightGraphView(TMetaMixerDevice* device);
  ~TMetaMixerWeightGraphView() override;

  float WeightA() const { return mWeightA; }
  float WeightB() const { return mWeightB; }
  float WeightC() const { return mWeightC; }

  void Draw(TSurface& surface) override;

 private:
  void OnWeightChanged(TObservable* sender, TNotificationKind kind);

  float mWeightA = 0.0f;
  float mWeightB = 0.0f;
  float mWeightC = 0.0f;
  TWeakPtr<TMetaMixerDevice> mDevice;
};

// "*Meta Mixer": the output row, the three inputs with their weights
// beside the weight graph, and the output meter.
class TMetaMixerDeviceView : public TMetaDeviceView {
 public:
  explicit TMetaMixerDeviceView(TMetaMixerDevice* device);
  ~TMetaMixerDeviceView() override;

 private:
  void OnRangeConvertersChanged(TObservable* sender, TNotificationKind kind);
};

// "*XY Pad": expanded, the setup of one axis's link (chosen by a switch
// that is not saved), the auto-reset controls and the pad at 110 x 110;
// collapsed, the pad alone at 90 x 90.
class TXYPadDeviceView : public TMetaDeviceView {
 public:
  explicit TXYPadDeviceView(TXYPadDevice* device);
  ~TXYPadDeviceView() override;

  void UpdateAxisColumns();
  void UpdateLayout();

  TFilterDeviceXYPadView& Pad() const { return *mpPad; }
  TColumnRack& XRangeColumn() const { return *mpXRangeColumn; }
  TColumnRack& YRangeColumn() const { return *mpYRangeColumn; }
  TSwitchButton<bool>& AxisSwitch() const { return *mpAxisSwitch; }
  TButton& ExpandArrow() const { return *mpExpandArrow; }
  TButton& CollapseArrow() const { return *mpCollapseArrow; }
  TColumnRack& SetupColumn() const { return *mpSetupColumn; }
  TRowRack& PadRow() const { return *mpPadRow; }
  TSwitchButtonViewPair<bool>& AutoResetPair() const { return *mpAutoResetPair; }
  TValueBox<float>& SnapBackXBox() const { return *mpSnapBackXBox; }
  TValueBox<float>& SnapBackYBox() const { return *mpSnapBackYBox; }

 private:
  TXYPadDevice& Pad2D() const;
  void OnRangeConvertersChanged(TObservable* sender, TNotificationKind kind);
  void OnSlidersVisibleChanged(TObservable* sender, TNotificationKind kind);
  void OnAxisChanged(TObservable* sender, TNotificationKind kind);
  void OnAutoResetChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFilterDeviceXYPadView> mpPad;
  TPtr<TColumnRack> mpXRangeColumn;
  TPtr<TColumnRack> mpYRangeColumn;
  TPtr<TSwitchButton<bool>> mpAxisSwitch;
  TPtr<TButton> mpExpandArrow;
  TPtr<TButton> mpCollapseArrow;
  TPtr<TColumnRack> mpSetupColumn;
  TPtr<TRowRack> mpPadRow;
  TPtr<TSwitchButtonViewPair<bool>> mpAutoResetPair;
  TPtr<TValueBox<float>> mpSnapBackXBox;
  TPtr<TValueBox<float>> mpSnapBackYBox;
  TPtr<TAudioMeterView> mpXMeter;
  TPtr<TAudioMeterView> mpYMeter;
};

}  // namespace velmora
