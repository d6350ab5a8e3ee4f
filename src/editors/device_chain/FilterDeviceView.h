#pragma once

#include <cstdint>

#include "gui/views/MenuEntry.h"
#include "gui/views/SlideableView.h"

namespace velmora {

class TBackgroundView;
class TButton;
class TFilterDevice;
class TFilterDeviceView;
class TRowRack;
class TTextField;
class TTextView;
class TWindow;
template <typename T>
class TSwitchButton;

class TFilterDeviceHeaderView;

// The box of the selected preset's name; a click opens the preset menu.
// A cut text keeps its "*".
class TFilterDevicePresetNameView : public TView {
 public:
  explicit TFilterDevicePresetNameView(TFilterDeviceHeaderView* header);

  void SetText(const TString& text);
  const TString& Text() const { return mText; }
  TString Caption() const;
  TString ToolTip() const override;
  void OnResized() override;
  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;

 private:
  bool OpenMenu(int32_t flags);

  TString mText;
  TPtr<TBackgroundView> mpBackground;
  TWeakPtr<TFilterDeviceHeaderView> mHeader;
};

// The strip above a device: its name, the compare buttons A and B, the
// previous and next preset buttons and the preset's name. A double click
// on the name renames the device in place.
class TFilterDeviceHeaderView : public TView {
 public:
  TFilterDeviceHeaderView(TFilterDevice* device, TFilterDeviceView* deviceView);
  ~TFilterDeviceHeaderView() override;

  void RefreshName();
  void RefreshPresetName();
  void BeginRename();
  void EndRename();
  // In the header but on neither the preset buttons nor the preset name.
  bool IsInDragArea(const TPoint& point) const;
  bool IsOverRenameField(const TPoint& point) const;
  // "*" when the settings differ from the preset, "empty" for no name.
  TString PresetText() const;
  // Presets by library, then the preset file and bank commands.
  TMenuEntry::TEntries PresetMenuEntries();
  // Titled with the device view's caption and " Header".
  void ShowPresetMenu();

  TTextView& NameLabel() const { return *mpNameLabel; }
  TButton* CompareButtonA() const { return mpCompareA.Get(); }
  TButton* CompareButtonB() const { return mpCompareB.Get(); }
  TButton* PreviousPresetButton() const { return mpPrevious.Get(); }
  TButton* NextPresetButton() const { return mpNext.Get(); }
  TFilterDevicePresetNameView* PresetNameView() const { return mpPresetName.Get(); }
  TTextField* RenameField() const { return mpRenameField.Get(); }

  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  void OnResized() override;
  TString ToolTip() const override;

 private:
  void OnNamesChanged(TObservable* sender, TNotificationKind kind);
  void OnPresetChanged(TObservable* sender, TNotificationKind kind);
  void OnCompareChanged(TObservable* sender, TNotificationKind kind);
  void OnRenameStateChanged();
  TWindow* OwnerWindow() const;
  void UpdateCompareBitmaps();
  void UpdatePresetButtons();
  void Layout();
  bool HasPresetControls() const;
  int32_t NameWidth() const;

  TPtr<TTextField> mpRenameField;
  TPtr<TTextView> mpNameLabel;
  TPtr<TFilterDevicePresetNameView> mpPresetName;
  TPtr<TRowRack> mpPresetPart;
  TPtr<TRowRack> mpPresetButtons;
  TPtr<TButton> mpCompareA;
  TPtr<TButton> mpCompareB;
  TPtr<TButton> mpPrevious;
  TPtr<TButton> mpNext;
  TWeakPtr<TFilterDeviceView> mDeviceView;
  TPtr<TFilterDevice> mpDevice;
  bool mRenameStarted = false;
};

// The frame every device shows: the header, the frame buttons (delete,
// minimise, move left and right, enable), the body the subclass fills,
// and the narrow minimised form with the name written upwards. 124 high.
// Minimised or not is the device's own saved state, shared by its views.
class TFilterDeviceView : public TSlideableView {
 public:
  static constexpr int32_t kHeight = 124;

  explicit TFilterDeviceView(TFilterDevice* device);
  ~TFilterDeviceView() override;

  TFilterDevice* Device() const { return mpDevice.Get(); }
  // Builds the frame once; a header width of -1 is the width - 86.
  void InitFrame(int32_t width, int32_t headerWidth = -1);
  void LayoutFrame(int32_t width, int32_t headerWidth);
  void AddBodyView(const TPtr<TView>& view);
  void RemoveBodyView(const TPtr<TView>& view);
  TView* BodyView() const { return mpBody.Get(); }
  void AddSideColumn();
  void AddSideColumnView(const TPtr<TView>& view);
  const TString& Caption() const { return mCaption; }
  void SetCaption(const TString& caption) { mCaption = caption; }
  void UpdateMoveButtons();
  void BeginRename();
  // The device's menu: selects it first, the extra entries before the
  // minimise and maximise pair.
  void ShowContextMenu(const TPoint& point, const TMenuEntry::TEntries& extraEntries);
  TMenuEntry::TEntries ContextMenuEntries(const TMenuEntry::TEntries& extraEntries);
  void ApplyMinimizedState(bool maximized);
  bool IsMaximized() const;

  TFilterDeviceHeaderView* Header() const { return mpHeader.Get(); }
  TBackgroundView& Background() const { return *mpBackground; }
  TRowRack* MaximizedButtons() const { return mpMaximizedButtons.Get(); }
  TRowRack* MinimizedButtons() const { return mpMinimizedButtons.Get(); }
  TRowRack* MinimizedExtras() const { return mpMinimizedExtras.Get(); }
  TButton* DeleteButton() const { return mpDeleteButton.Get(); }
  TButton* MinimizeButton() const { return mpMinimizeButton.Get(); }
  TButton* MaximizeButton() const { return mpMaximizeButton.Get(); }
  TButton* MoveLeftButton() const { return mpMoveLeftButton.Get(); }
  TButton* MoveRightButton() const { return mpMoveRightButton.Get(); }
  TSwitchButton<float>* EnableSwitch() const { return mpEnableSwitch.Get(); }
  // The minimised name as drawn.
  TString MinimizedNameText() const;

  virtual bool HasFrameControls() const { return true; }
  virtual bool HasPresetControls() const { return true; }
  virtual bool ShowsNameInHeader() const { return true; }
  virtual bool SelectsOnClickAt(const TPoint& /*point*/, int32_t /*flags*/) const { return true; }
  virtual void OnFrameInitialized() {}
  virtual bool CanMinimize() const { return true; }
  // The display name after its first ':'.
  virtual TString DeviceDisplayName() const;
  // The custom name, else the short name.
  virtual TString HeaderName() const;

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  TString ToolTip() const override;
  // The selection corners change with the focus.
  void OnFocusChanged(TFocusRootView* /*losing*/, TFocusRootView* /*gaining*/,
                      bool /*focused*/) override {
    Invalidate();
  }

 private:
  void SelectForMenu(const TPoint& point);
  void SetAllMaximized(bool maximized);
  void OnDeviceChanged(TObservable* sender, TNotificationKind kind);
  void OnMaximizedChanged(TObservable* sender, TNotificationKind kind);
  void BuildFrameButtons();
  TPtr<TButton> NewFrameButton(int32_t width, const char16_t* bitmap, const char16_t* toolTip);
  TPtr<TSwitchButton<float>> NewEnableSwitch(int32_t width);
  void ToggleMaximized();
  // Maximises this device and minimises every other from the second on.
  void MaximizeAlone();
  void MoveToEnd(bool left);
  TRect MinimizedNameRect() const;
  int32_t SideWidth() const;

  TPtr<TFilterDeviceHeaderView> mpHeader;
  TPtr<TBackgroundView> mpBackground;
  TPtr<TView> mpSideColumn;
  TPtr<TButton> mpMoveLeftButton;
  TPtr<TButton> mpMoveRightButton;
  TPtr<TRowRack> mpMaximizedButtons;
  TPtr<TView> mpBody;
  TPtr<TRowRack> mpMinimizedButtons;
  TPtr<TRowRack> mpMinimizedExtras;
  TPtr<TButton> mpDeleteButton;
  TPtr<TButton> mpMinimizeButton;
  TPtr<TButton> mpMaximizeButton;
  TPtr<TSwitchButton<float>> mpEnableSwitch;
  TPtr<TSwitchButton<float>> mpMinimizedEnableSwitch;
  int32_t mBodyWidth = -1;
  int32_t mHeaderWidth = -1;
  TString mCaption;
  TPtr<TFilterDevice> mpDevice;
};

}  // namespace velmora
