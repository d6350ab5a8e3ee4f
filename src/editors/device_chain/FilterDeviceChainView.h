#pragma once

#include <cstdint>
#include <functional>

#include "editors/device_chain/DeviceDragContents.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/ScrollableContentView.h"
#include "model/devices/FilterDeviceFactory.h"

namespace velmora {

class TFilterDevice;
class TFilterDeviceChainView;
class TFilterDeviceContainer;
class TFilterDeviceListView;
class TFilterDeviceView;
class TScrollerView;

// The bar that marks where a dragged device would land.
class TFilterDeviceDragDestView : public TView {
 public:
  static constexpr int32_t kWidth = 4;
  static constexpr int32_t kHeight = 124;

  TFilterDeviceDragDestView() { SetSize(kWidth, kHeight); }
  void Draw(TSurface& surface) override;
};

// The scrollable strip of one chain: a device view per device in chain
// order, following the chain's inserts, removes and swaps, with a drop
// marker while devices are dragged over it, drops of devices and chain
// files, auto-scroll near the edges during a drag and the chain's menu.
class TFilterDeviceChainContentView : public TScrollableContentView {
 public:
  static constexpr int32_t kAutoScrollEdge = 50;
  static constexpr int32_t kAutoScrollStep = 5;
  static constexpr int32_t kAutoScrollMs = 10;
  static constexpr int32_t kEmptyHintMinWidth = 120;

  struct TDropPosition {
    int32_t mIndex = -1;
    bool mOverNestedChain = false;
    bool operator==(const TDropPosition&) const = default;
  };

  TFilterDeviceChainContentView(TFilterDeviceChainView* chainView, TFilterDeviceContainer* chain);
  ~TFilterDeviceChainContentView() override;

  // ---- settings; each lays out anew at once when it changes anything
  void SetPresetTypeName(const TString& name) { mPresetTypeName = name; }
  const TString& PresetTypeName() const { return mPresetTypeName; }
  void HideFixedFirstDevice();
  // An empty chain says "Drop devices here".
  void EnableLayoutOptionA();
  // As wide as the content instead of at least the visible area.
  void EnableLayoutOptionB();
  void SetDeviceSpacing(int32_t spacing);
  void ClearTopMargin();
  void SetLeftMargin(int32_t margin);
  bool SizesToContent() const { return mSizeToContent; }

  // ---- queries
  TFilterDeviceContainer* Chain() const { return mpChain.Get(); }
  const TList<TPtr<TFilterDeviceView>>& DeviceViews() const { return mDeviceViews; }
  TFilterDeviceView* DeviceViewOf(const TFilterDevice* device) const;
  TFilterDeviceView* PostView() const { return mpPostView.Get(); }
  TFilterDeviceDragDestView* DropMarker() const { return mpDropMarker.Get(); }
  TDropPosition DropPositionState() const { return mDropPosition; }
  // Where a drop at the absolute point would insert.
  TDropPosition DropPositionAt(int32_t x, int32_t y) const;
  bool ShowsEmptyHint() const;
  // Each time the menu opens: the linked browser's favourites.
  const TList<TFilterDeviceFactory::TDeviceInfo>& Favourites() const { return mFavourites; }

  // ---- operations
  // Brings the device's view into sight; without force nothing when it
  // is already wholly visible.
  void ScrollToDeviceView(const TFilterDevice* device, bool force);
  void BeginRenameOf(const TFilterDevice* device);
  void Layout(bool animate);
  // The chain's menu; null device selected opens it as a menu of its own.
  void ShowContextMenu(const TPoint& point);
  // What the menu holds beside the device's own entries, the selection
  // decided (exposed for tests and the device views' menus).
  TMenuEntry::TEntries ContextMenuEntries(bool deviceSelected);
  // The favourites of the linked browser as menu records.
  void RebuildFavourites();

  // ---- view overrides
  bool CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  void OnDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  void OnDragEnter(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragLeave(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragOver(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragDropped(TDragContent* content, int32_t flags) override;
  void OnDragCancelled(TDragContent* content) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void OnTimer() override;
  void Draw(TSurface& surface) override;
  void OnChildResized(TView* child) override;
  TSurfaceSize ConstrainedSize(const TSurfaceSize& requested) const override;

 private:
  void OnDeviceInserted(TObservable* sender, TNotificationKind kind);
  void OnDeviceRemoved(TObservable* sender, TNotificationKind kind);
  void OnDevicesSwapped(TObservable* sender, TNotificationKind kind);
  void InsertDeviceView(TFilterDevice* device, int32_t index);
  void RemoveDeviceView(int32_t index);
  void PlaceView(TFilterDeviceView& view, int32_t x, bool slide);
  bool CanSlide() const;
  bool IsDeviceContent(const TDragContent* content) const;
  TFilterDevice* DeviceOfContent(const TDragContent* content) const;
  bool IsNestedChain() const;
  bool HasFixedDevice() const;
  // The first dropped file that loads into the chain; empty when none.
  TString FirstLoadableFile(const TDragContent* content) const;
  void SetDropPosition(const TDropPosition& position);
  void ResetDropPosition();
  TFilterDeviceView* DeviceViewLeftOf(const TPoint& point) const;
  void InsertFavourite(const TFilterDeviceFactory::TDeviceInfo& record);
  // Redraws when the empty hint came or went.
  void UpdateEmptyHint(bool before);

  TList<TPtr<TFilterDeviceView>> mDeviceViews;
  TPtr<TFilterDeviceView> mpPostView;
  TPtr<TFilterDeviceDragDestView> mpDropMarker;
  TDropPosition mDropPosition;
  int32_t mSlideLimit = -1;
  TWeakPtr<TFilterDeviceChainView> mChainView;
  TPtr<TFilterDeviceContainer> mpChain;
  TList<TFilterDeviceFactory::TDeviceInfo> mFavourites;
  TWeakPtr<TDragContent> mEnteredDrag;
  TString mPresetTypeName{u"Device Chain"};
  int32_t mDeviceSpacing = 8;
  int32_t mTopMargin = 0;
  int32_t mLeftMargin = 4;
  bool mShowFixedDevice = true;
  bool mSizeToContent = false;
  bool mEmptyHint = false;
  bool mDragOver = false;
};

// The keyboard-focusable frame of one chain: a scroller without bars around
// the chain's content view. It carries out the drops its content accepts
// and the "DSP Chain" commands, each through the chain's undoable
// operations. The sample effect and modulation chains' views and the
// Kovvel's inner chain derive from it.
class TFilterDeviceChainView : public TFocusRootView {
 public:
  static constexpr int32_t kWheelStep = 64;

  // The prompt a rename without a header asks through: the title and the
  // suggestion in, the answer ("" when cancelled) out. Tests put in their
  // own; null for the toolkit's string dialog.
  using TNamePrompt = std::function<TString(const TString& title, const TString& suggestion)>;

  explicit TFilterDeviceChainView(TFilterDeviceContainer* chain);
  ~TFilterDeviceChainView() override;

  TFilterDeviceContainer* Chain() const { return mpChain.Get(); }
  TFilterDeviceChainContentView* Content() const { return mpContent.Get(); }
  TScrollerView* Scroller() const { return mpScroller.Get(); }

  // ---- forwarded to the content
  void SetPresetTypeName(const TString& name);
  void HideFixedFirstDevice();
  void EnableLayoutOptionA();
  void EnableLayoutOptionB();
  void SetDeviceSpacing(int32_t spacing);
  void ClearTopMargin();
  void SetLeftMargin(int32_t margin);
  void ScrollToDevice(const TFilterDevice* device, bool force);
  void Relayout();

  // The browser linked to the chain: "Set Focus to List" goes there and
  // the menu's favourites come from its category path.
  void SetOwnerView(TFilterDeviceListView* browser);
  TFilterDeviceListView* DeviceBrowser() const { return mDeviceBrowser.Get(); }
  bool IsNestedChain() const;
  TFilterDevice* SelectedDevice() const;
  void SetNamePrompt(const TNamePrompt& prompt) { mNamePrompt = prompt; }

  // ---- what derived chain views decide
  virtual bool ShowsDevice(const TFilterDevice* /*device*/) const { return true; }
  virtual void DropNewDevice(TFilterDevice* device,
                             const TNewFilterDeviceDragContent::TPresetReference& preset,
                             int32_t index);
  virtual void DropExistingDevice(TFilterDevice* device, int32_t index, int32_t operation);
  virtual void OnContentLaidOut();

  // ---- the "DSP Chain" commands
  void SetFocusToList();
  void SelectPreviousDevice();
  void SelectNextDevice();
  void SelectFirstDevice();
  void SelectLastDevice();
  void MaximizeDevice();
  void MinimizeDevice();
  void MaximizeAll();
  void MinimizeAll();
  void DeleteDeviceChain();
  void CutDeviceChain();
  void CopyDeviceChain();
  void PasteDeviceChain();
  void AppendDeviceChain();
  void CombineDevicesIntoKovvel();
  void LoadDeviceChain();
  void SaveDeviceChain();
  void DeleteDevice();
  void CutDevice();
  void CopyDevice();
  void PasteDevice();
  void RenameDevice();
  void MoveDeviceLeft();
  void MoveDeviceRight();
  void InitDeviceSettings();
  void PasteDeviceSettings();
  void BypassOrActivateDevice();
  void OpenEditor();

  // ---- view overrides
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  void DrawOverlay(TSurface& surface) override;
  void OnResized() override;
  bool WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const override;

 private:
  // The selected device unless it is the chain's fixed one.
  TFilterDevice* SelectedUserDevice() const;
  void ScrollToSelected();
  void SetMaximized(bool maximized, bool all);
  bool WheelScroll(int32_t x, int32_t y, int32_t delta);

  TPtr<TScrollerView> mpScroller;
  TPtr<TFilterDeviceChainContentView> mpContent;
  TWeakPtr<TFilterDeviceListView> mDeviceBrowser;
  TPtr<TFilterDeviceContainer> mpChain;
  TNamePrompt mNamePrompt;
};

}  // namespace velmora
