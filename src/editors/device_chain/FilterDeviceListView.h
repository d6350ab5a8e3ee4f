#pragma once

#include <functional>

#include "gui/views/MenuEntry.h"
#include "gui/views/NodeListView.h"
#include "gui/views/NodeListViewNode.h"
#include "model/devices/FilterDeviceFactory.h"

namespace velmora {

class TFilterDeviceChainView;
class TRecolorableBitmap;

// Trims and writes every group separator as ": " (" A :B:: C " gives
// "A: B: C"), so texts edited by hand and by the browser compare equal.
TString NormalizeGroupPath(const TString& text);

// The device browser. Its tree turns the factory's records of one category
// into top-level groups (by path component), sub-groups (by the leading
// "group:" parts of the display texts), preset groups and entries. Group
// nodes move into a rebuilt tree by name, so their folding survives. The
// list follows the factory's changes, stars favourites at the right of
// each row, drags new devices out to chains and organises the records
// (favourites, hidden devices, groups, names) through the factory.
class TFilterDeviceListView : public TNodeListView {
 public:
  using TDeviceInfo = TFilterDeviceFactory::TDeviceInfo;
  using TPresetInfo = TDeviceInfo::TPresetInfo;
  // Kept sorted by category, then display name.
  using TDeviceSet = TList<TDeviceInfo>;
  using TDeviceFilter = std::function<bool(const TDeviceInfo& record)>;

  // "Favorites", then "Native", then natural order.
  static bool GroupLess(const TNodeListViewNode* a, const TNodeListViewNode* b);
  // Natural order with "Kovvels" and then "Testing" last.
  static bool SubGroupLess(const TNodeListViewNode* a, const TNodeListViewNode* b);
  // Plain texts, then those starting with '*', then '#'; natural order.
  static bool EntryLess(const TNodeListViewNode* a, const TNodeListViewNode* b);

  class TDeviceInfoNode : public TNodeListViewNode {
   public:
    TDeviceInfoNode(const TDeviceInfo& record, const TString& label, bool favouriteEntry,
                    const TPresetInfo& preset);

    bool HasChildren() const override { return false; }
    TString DisplayText() const override { return mLabel; }
    TString Name() const override { return mDeviceInfo.mDisplayName; }
    float TextOpacity() const override;

    const TDeviceInfo& DeviceInfo() const { return mDeviceInfo; }
    bool IsFavoriteEntry() const { return mFavoriteEntry; }
    bool IsPreset() const {
      return !mPreset.mPresetName.IsEmpty() || !mPreset.mLibraryName.IsEmpty();
    }
    const TPresetInfo& Preset() const { return mPreset; }

   private:
    TDeviceInfo mDeviceInfo;
    bool mFavoriteEntry;
    TString mLabel;
    TPresetInfo mPreset;
  };

  class TPresetGroupNode : public TNodeListViewNode {
   public:
    TPresetGroupNode(const TDeviceInfo& record, const TString& library, const TList<TPresetInfo>& presets);

    bool HasChildren() const override { return !mPresets.IsEmpty(); }
    void BuildChildren() override;

    void SetDevice(const TDeviceInfo& record) { mDeviceInfo = record; }
    void SetPresets(const TList<TPresetInfo>& presets) { mPresets = presets; }

   private:
    TDeviceInfo mDeviceInfo;
    TList<TPresetInfo> mPresets;
  };

  class TGroupNode : public TNodeListViewNode {
   public:
    TGroupNode(const TString& name, const TString& path, const TDeviceSet& devices, bool showShortNames,
               bool showHiddenDevices, bool favouritesGroup, bool presetHolder);

    bool HasChildren() const override { return !mDevices.IsEmpty(); }
    void BuildChildren() override;
    TString DisplayText() const override { return mTrimmedName; }

    void SetDevices(const TDeviceSet& devices) { mDevices = devices; }
    void SetShowShortNames(bool show) { mShowShortNames = show; }
    void SetShowHiddenDevices(bool show) { mShowHiddenDevices = show; }
    bool IsFavoritesGroup() const { return mFavouritesGroup; }
    bool IsPresetHolder() const { return mPresetHolder; }
    const TString& Path() const { return mPath; }
    const TDeviceSet& Devices() const { return mDevices; }

   private:
    void BuildPresets();
    void BuildGroups();

    TDeviceSet mDevices;
    TString mPath;
    TString mTrimmedName;
    bool mShowShortNames;
    bool mShowHiddenDevices;
    bool mFavouritesGroup;
    bool mPresetHolder;
  };

  class TRootNode : public TNodeListViewNode {
   public:
    TRootNode(const TString& category, const TList<TDeviceInfo>& records, const TDeviceFilter& filter,
              bool showShortNames, bool showHiddenDevices);

    bool HasChildren() const override { return ChildCount() > 0; }
    void BuildChildren() override;

    // These only store; the caller rebuilds.
    void SetShowShortNames(bool show) { mShowShortNames = show; }
    void SetShowHiddenDevices(bool show) { mShowHiddenDevices = show; }
    void SetDeviceFilter(const TDeviceFilter& filter) { mDeviceFilter = filter; }
    // Replaces the record of the same category and name, or adds it.
    void UpdateDevice(const TDeviceInfo& record);

    const TString& Category() const { return mCategory; }
    const TDeviceSet& Devices() const { return mDevices; }

   private:
    TString mCategory;
    TDeviceSet mDevices;
    TDeviceFilter mDeviceFilter;
    bool mShowShortNames;
    bool mShowHiddenDevices;
  };

  // What an activated entry hands over; both preset texts are empty for a
  // plain device entry.
  struct TDeviceChoice {
    bool mFavoriteEntry = false;
    TDeviceInfo mDeviceInfo;
    TString mPresetName;
    TString mPresetLibrary;
  };
  using TSelectionCallback = std::function<void(const TDeviceChoice& choice)>;
  // The string prompt: title and initial text in, the answer ("" when
  // cancelled) out. Tests put in their own; null for the toolkit's dialog.
  using TNamePrompt = std::function<TString(const TString& title, const TString& initial)>;

  // Either observable may be null: the list then has no such switch. With
  // "More" the search bar holds the button that opens the popup.
  TFilterDeviceListView(const TString& categoryPath, TObservableBaseType<bool>* showShortNames,
                        TObservableBaseType<bool>* showHiddenDevices, bool withMore = false);
  ~TFilterDeviceListView() override;

  void SetTitle(const TString& title) { mTitle = title; }
  const TString& Title() const { return mTitle; }
  void SetSelectionCallback(const TSelectionCallback& callback) { mSelectionCallback = callback; }
  const TSelectionCallback& SelectionCallback() const { return mSelectionCallback; }
  void SetDeviceFilter(const TDeviceFilter& filter);
  const TDeviceFilter& DeviceFilter() const { return mDeviceFilter; }
  TObservableBaseType<bool>* ShowShortNamesValue() const { return mShowShortNames.Get(); }
  TObservableBaseType<bool>* ShowHiddenDevicesValue() const { return mShowHiddenDevices.Get(); }
  // The "More" button: the same category in a popup window over the list.
  void OpenPopup();
  // Where the popup opens, in screen coordinates.
  TRect PopupRect() const;
  void SetTargetWeakRef(TFilterDeviceChainView* chainView);
  TFilterDeviceChainView* TargetChainView() const { return mTargetChainView.Get(); }
  const TString& CategoryPath() const { return mCategoryPath; }
  // The populated nodes below the root.
  int32_t NodeCount() const;
  TRootNode* Root() const { return mpRoot.Get(); }
  int32_t HoveredStarRow() const { return mHoveredStarRow; }
  void SetNamePrompt(const TNamePrompt& prompt) { mNamePrompt = prompt; }
  // The star zone's left edge, absolute.
  int32_t StarZoneLeft() const;

  // ---- the factory's notifications
  void OnDevicesChanged(const TList<TDeviceInfo>& records);
  void OnDeviceChanged(const TDeviceInfo& record);

  // ---- organising
  bool CanFavoriteSelection() const;
  bool CanGroupSelection() const;
  bool CanUngroupSelection() const;
  bool CanRenameSelection() const;
  void ToggleSelectedFavorite();
  void AddSelectionToFavorites() { SetSelectionFavorite(true); }
  void RemoveSelectionFromFavorites() { SetSelectionFavorite(false); }
  void SetSelectionFavorite(bool favourite);
  void ToggleSelectedVisibility();
  void HideSelected() { SetSelectionVisible(false); }
  void UnhideSelected() { SetSelectionVisible(true); }
  void SetSelectionVisible(bool visible);
  void GroupSelection();
  void UngroupSelection();
  void RenameSelection();

  // The menu of the current selection, and the menu itself at the point.
  TMenuEntry::TEntries ContextMenuEntries();
  void ShowContextMenu(const TPoint& point);

  // ---- view overrides
  bool HandleKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;
  bool CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  void OnAddedToParent() override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  bool WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const override;
  void OnRowActivated(int32_t index, int32_t flags) override;
  bool CanDragRows(const TList<int32_t>& indexes) override;
  TPtr<TDragContent> CreateDragContent(const TList<int32_t>& indexes) override;

 protected:
  void DrawRowText(TSurface& surface, const TPoint& point, int32_t width, int32_t row,
                   const TColor& textColor, const TColor& backColor, TFontRole role) override;

 public:
  // Every node below the node, depth first; unbuilt children are not there.
  static void CollectNodes(TNodeListViewNode::TNodes& nodes, TNodeListViewNode* node);
  // The same for entries only, the node itself included when it is one.
  static void CollectDeviceNodes(TList<TPtr<TDeviceInfoNode>>& nodes, TNodeListViewNode* node);

 private:
  static void DevicesChangedCallback(void* context, const TList<TDeviceInfo>& records);
  static void DeviceChangedCallback(void* context, const TDeviceInfo& record);
  void OnShowShortNamesChanged(TObservable* sender, TNotificationKind kind);
  void OnShowHiddenDevicesChanged(TObservable* sender, TNotificationKind kind);
  void Repopulate();
  bool ShowsShortNames() const;
  bool ShowsHiddenDevices() const;
  bool RowShowsStar(int32_t row) const;
  bool IsInStarZone(int32_t x) const;
  TString AskForName(const TString& title, const TString& initial);
  // The entries of the selection, each selected group's populated ones
  // included.
  TList<TPtr<TDeviceInfoNode>> SelectedEntries() const;
  TNodeListViewNode::TNodes SelectedNodes() const;
  bool RenameRecord(const TDeviceInfoNode& entry, const TString& text, int which);

  TPtr<TRecolorableBitmap> mpStar;
  TPtr<TRootNode> mpRoot;
  TString mCategoryPath;
  TSelectionCallback mSelectionCallback;
  TDeviceFilter mDeviceFilter;
  int32_t mHoveredStarRow = -1;
  int32_t mStarPressRow = -1;
  TString mTitle{u"Device Chain List"};
  TWeakPtr<TFilterDeviceChainView> mTargetChainView;
  TWeakPtr<TObservableBaseType<bool>> mShowShortNames;
  TWeakPtr<TObservableBaseType<bool>> mShowHiddenDevices;
  TNamePrompt mNamePrompt;
  bool mWithMore;
};

}  // namespace velmora
