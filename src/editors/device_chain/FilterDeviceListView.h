#pragma once

#include <functional>

#include "gui/views/NodeListViewNode.h"
#include "model/devices/FilterDeviceFactory.h"

namespace velmora {

// Trims and writes every group separator as ": " (" A :B:: C " gives
// "A: B: C"), so texts edited by hand and by the browser compare equal.
TString NormalizeGroupPath(const TString& text);

// The device browser. Its tree turns the factory's records of one category
// into top-level groups (by path component), sub-groups (by the leading
// "group:" parts of the display texts), preset groups and entries. Group
// nodes move into a rebuilt tree by name, so their folding survives.
class TFilterDeviceListView {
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

  // Every node below the node, depth first; unbuilt children are not there.
  static void CollectNodes(TNodeListViewNode::TNodes& nodes, TNodeListViewNode* node);
  // The same for entries only, the node itself included when it is one.
  static void CollectDeviceNodes(TList<TPtr<TDeviceInfoNode>>& nodes, TNodeListViewNode* node);
};

}  // namespace velmora
