#pragma once

#include <cstdint>

#include "document/observables/Observable.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

class TBackgroundView;
class TDrivesToolbarView;
class TDynamicColumnLayoutView;
class TFolderPresetsToolbarView;
class TPlexaDiskBrowserView;
class TResizeSeparator;
template <typename T>
class TSwitchButton;

// The plug-in window's main row: the editor on the left, the disk browser
// on the right of a draggable separator. The browser's width and whether
// it shows are the plug-in's preferences; the editor keeps the reserved
// width. GUI role.
class TPlexaDiskBrowserSplitterView : public TView {
 public:
  static constexpr int32_t kMinBrowserWidth = 40;
  static constexpr int32_t kMaxBrowserWidth = 520;
  // A browser shown again after it collapsed.
  static constexpr int32_t kReopenedBrowserWidth = 280;
  static constexpr int32_t kSeparatorWidth = 6;

  TPlexaDiskBrowserSplitterView(const TPtr<TView>& left, const TPtr<TView>& right,
                                int32_t reservedWidth);
  ~TPlexaDiskBrowserSplitterView() override;

  // Lowers a stored width that leaves the editor less than its reserve;
  // true when it changed the width.
  bool ClampBrowserWidth();
  // While set, a resize does not clamp (the window is changing its mode).
  int32_t ClampSuspended() const { return mClampSuspended; }
  void SetClampSuspended(int32_t suspended) { mClampSuspended = suspended; }
  void OnSeparatorDragged(int32_t delta);

  TResizeSeparator& Separator() const { return *mpSeparator; }
  TView& LeftView() const { return *mpLeft; }
  TView& RightView() const { return *mpRight; }

  void OnResized() override;

 private:
  void OnObserved(TObservable* sender, TNotificationKind kind);
  void LayOutWhenSized();

  TPtr<TResizeSeparator> mpSeparator;
  TPtr<TView> mpLeft;
  TPtr<TView> mpRight;
  int32_t mClampSuspended = 0;
  int32_t mReservedWidth = 0;
};

// The strip at the window's right edge: the browser's toggle, the folder
// presets of the browser's category and the drive buttons; presets and
// drives only while the browser shows. GUI role.
class TPlexaDiskBrowserTabBar : public TView {
 public:
  static constexpr int32_t kButtonSize = 18;
  static constexpr int32_t kLeastDrivesHeight = 44;

  explicit TPlexaDiskBrowserTabBar(TPlexaDiskBrowserView* browser);
  ~TPlexaDiskBrowserTabBar() override;

  void UpdatePresetColumn();
  // The drive buttons again, and the column's height for them.
  void RefreshDrives();

  TSwitchButton<bool>& Toggle() const { return *mpToggle; }
  TView& PresetColumn() const;
  TFolderPresetsToolbarView& FolderPresets() const { return *mpFolderPresets; }
  TDrivesToolbarView& Drives() const { return *mpDrives; }

  void OnResized() override;

 private:
  void OnObserved(TObservable* sender, TNotificationKind kind);

  TPtr<TDynamicColumnLayoutView> mpMainColumn;
  TPtr<TSwitchButton<bool>> mpToggle;
  TPtr<TDrivesToolbarView> mpDrives;
  TPtr<TFolderPresetsToolbarView> mpFolderPresets;
  TPtr<TDynamicColumnLayoutView> mpPresetColumn;
  TWeakPtr<TPlexaDiskBrowserView> mBrowser;
};

}  // namespace velmora
