#pragma once

#include <cstdint>

#include "document/nodes/DocumentListTemplate.h"
#include "document/observables/Serializable.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Button.h"
#include "gui/views/NodeListPreset.h"
#include "gui/views/View.h"

namespace velmora {

class TDirectoryListView;
class TDiskBrowserView;
class TRowRack;
class TTextField;

// The locations beside a browser's tree: home, the user library and the
// bundled content where the browser names them, then the drives. Arrows
// scroll the column when it is too short for all of them. GUI role.
class TDrivesToolbarView : public TView {
 public:
  static constexpr int32_t kButtonLength = 18;
  static constexpr int32_t kArrowHeight = 13;

  explicit TDrivesToolbarView(TDiskBrowserView* browser);
  ~TDrivesToolbarView() override;

  // The column's length that shows every location, at least 44.
  int32_t PreferredLength() const;
  void RebuildButtons();

  const TStringList& Locations() const { return mLocations; }
  int32_t FirstShown() const { return mFirstShown; }
  bool IsScrolling() const { return mScrolling; }
  // Null before the first layout with a size.
  TButtonField* ButtonField() const { return mpButtonField.Get(); }
  TButton& UpButton() const { return *mpUpButton; }
  TButton& DownButton() const { return *mpDownButton; }
  void ScrollUp();
  void ScrollDown();

  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  void OnResized() override { RebuildButtons(); }

 private:
  TStringList CurrentLocations() const;
  void SwitchTo(int32_t index);

  TPtr<TButtonField> mpButtonField;
  TPtr<TButton> mpUpButton;
  TPtr<TButton> mpDownButton;
  TStringList mLocations;
  int32_t mFirstShown = 0;
  bool mScrolling = false;
  TWeakPtr<TDiskBrowserView> mBrowser;
};

// The file list's switches: search field, pre-listening and all files,
// each bound to the browser. GUI role.
class TFileListToolbarView : public TView {
 public:
  static constexpr int32_t kSwitchSize = 18;

  explicit TFileListToolbarView(TDiskBrowserView* browser);
  ~TFileListToolbarView() override;

  int32_t ToolbarWidth() const { return mWidth; }
  TDiskBrowserView* Browser() const { return mBrowser.Get(); }
  TRowRack& Rack() const { return *mpRack; }

  void OnResized() override;

 private:
  TPtr<TRowRack> mpRack;
  int32_t mWidth = 0;
  TWeakPtr<TDiskBrowserView> mBrowser;
};

// One button per folder preset: a left click recalls it, a right click
// stores the tree's state in it. GUI role.
class TFolderPresetsToolbarView : public TButtonField {
 public:
  using TPresetList = TDocumentList<TNodeListPreset>;

  // The stems are followed by the button's number and ".bmp".
  TFolderPresetsToolbarView(TDiskBrowserView* browser, TPresetList* presets,
                            const TString& activeStem, const TString& inactiveStem);
  ~TFolderPresetsToolbarView() override;

  // The list must hold at least as many presets as there are buttons.
  void SetPresets(TPresetList* presets);
  void UpdateButtons();
  const TStringList& BitmapPaths() const { return mBitmapPaths; }

 private:
  TWeakPtr<TDiskBrowserView> mBrowser;
  TWeakPtr<TPresetList> mPresets;
  TStringList mBitmapPaths;
  TString mActiveStem;
  TString mInactiveStem;
};

// The tree's selected folder as editable text: a typed folder roots the
// tree there. GUI role.
class TDirectoryListAddressBarView : public TView {
 public:
  explicit TDirectoryListAddressBarView(TDirectoryListView* tree);
  ~TDirectoryListAddressBarView() override;

  TTextField& Field() const { return *mpTextField; }
  const TString& ShownPath() const { return mShownPath.Value(); }

  void OnResized() override;

 private:
  void OnEditStateChanged();

  TPtr<TTextField> mpTextField;
  TObservableBaseType<TString> mShownPath;
  TWeakPtr<TDirectoryListView> mTree;
};

}  // namespace velmora
