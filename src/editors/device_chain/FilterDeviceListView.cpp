/*
 * Builds the tree of a device list from flat records: the root sorts records into groups, groups
 * split them by the colon-separated parts of their names, and the leaves are devices or presets.
 * Each BuildChildren call removes the node's children and gathers the records by name. It then
 * puts old groups of the same name back with fresh data, so a rebuild keeps their node objects.
 * Records travel downwards as copied sets, together with the switches for short names and hidden
 * devices. The orderings and path helpers at the top decide how names are compared and split.
 */
#include "editors/device_chain/FilterDeviceListView.h"

#include <map>

#include "model/devices/presets/PresetLibraries.h"

namespace velmora {

namespace {

using TDeviceInfo = TFilterDeviceListView::TDeviceInfo;
using TPresetInfo = TFilterDeviceListView::TPresetInfo;

// Keys differing only in case share one group, named as first met.
struct TGroupKeyLess {
  bool operator()(const TString& a, const TString& b) const { return a.CompareNoCase(b) < 0; }
};
// Records are gathered by address and copied once, into a set of the
// right size.
using TGroupMap = std::map<TString, TList<const TFilterDeviceListView::TDeviceInfo*>, TGroupKeyLess>;

// The pointers lead into the mDevices list of the node being built, so that list must not change
// until the copies are made.
TFilterDeviceListView::TDeviceSet CopyRecords(const TList<const TFilterDeviceListView::TDeviceInfo*>& records) {
  TFilterDeviceListView::TDeviceSet copies;
  copies.Reserve(records.Count());
  for (const TFilterDeviceListView::TDeviceInfo* pRecord : records) {
    copies.Append(*pRecord);
  }
  return copies;
}

// GroupLess spells this name out again to put the group first, so both places must change
// together.
const TString& FavoritesGroupName() {
  static const TString name(u"Favorites");
  return name;
}

const TString& BridgedSuffix() {
  static const TString suffix(u" (\u279C)");
  return suffix;
}

// Hidden records need the switch, and a visibility other than shown or hidden is not listed even
// with it.
bool IsListed(const TDeviceInfo& record, bool showHidden) {
  return record.mVisibility == TDeviceInfo::kShown ||
         (record.mVisibility == TDeviceInfo::kHidden && showHidden);
}

// The old group of that name, tried cyclically from the key's index so
// that groups in unchanged order are found at once.
template <typename TGroup>
TGroup* FindOldGroup(const TList<TPtr<TGroup>>& old, int index, const TString& name) {
  // The index may run past the end, since the modulo wraps it, and an empty list skips the loop
  // before any division by zero. With old groups A, B, C and index 2, a search for A tries C and
  // then A.
  const int count = old.Count();
  for (int k = 0; k < count; ++k) {
    TGroup* pGroup = old[(index + k) % count].Get();
    if (pGroup->Name() == name) {
      return pGroup;
    }
  }
  return nullptr;
}

// The node's children of one kind, kept alive while the node is rebuilt.
template <typename TChild>
TList<TPtr<TChild>> ChildrenOfKind(const TNodeListViewNode& node) {
  TList<TPtr<TChild>> children;
  for (int i = 0; i < node.ChildCount(); ++i) {
    if (auto* pChild = dynamic_cast<TChild*>(node.ChildAt(i))) {
      children.Append(TPtr<TChild>(pChild));
    }
  }
  return children;
}

// Moves the old group of that name back under the parent with the new
// records and flags; false when there is none.
bool AppendOldGroup(TNodeListViewNode& parent, const TList<TPtr<TFilterDeviceListView::TGroupNode>>& old,
                    int index, const TString& name, const TFilterDeviceListView::TDeviceSet& devices,
                    bool showShortNames, bool showHiddenDevices) {
  TFilterDeviceListView::TGroupNode* pOld = FindOldGroup(old, index, name);
  if (!pOld) {
    return false;
  }
  pOld->SetDevices(devices);
  pOld->SetShowHiddenDevices(showHiddenDevices);
  pOld->SetShowShortNames(showShortNames);
  // The group joins its parent before it builds, because BuildGroups reads Depth() to know how
  // many name parts to strip.
  parent.AddChild(pOld);
  pOld->BuildChildren();
  return true;
}

// Orders a range of children by their display texts.
template <typename TLess>
void SortChildRange(TPtr<TNode>* children, int count, TLess less) {
  // Introsort is not stable, so children that compare equal may change places. The casts require
  // that the range holds nothing but TNodeListViewNode objects.
  IntroSortRange(children, count, [&](const TPtr<TNode>& a, const TPtr<TNode>& b) {
    return less(static_cast<const TNodeListViewNode*>(a.Get()),
                static_cast<const TNodeListViewNode*>(b.Get()));
  });
}

// Names with rank 0 come first in natural order, followed by "Kovvels" and then "Testing".
int SubGroupRank(const TString& text) {
  if (text == u"Kovvels") {
    return 1;
  }
  return text == u"Testing" ? 2 : 0;
}

int EntryRank(const TString& text) {
  if (text.StartsWithChar(u'*')) {
    return 1;
  }
  return text.StartsWithChar(u'#') ? 2 : 0;
}

}  // namespace

// Brings the spacing around colons into one form, so that "A ::  B" and "A:B" both become "A: B".
// Each pattern is replaced until it no longer occurs, because one pass can leave a new match
// behind: two spaces after a colon need two passes. Every replacement shortens the text, so the
// loops end.
TString NormalizeGroupPath(const TString& text) {
  TString result(text);
  result.Trim();
  for (const char16_t* pattern : {u": ", u" :", u"::"}) {
    const TString from(pattern);
    while (result.Contains(from)) {
      result.ReplaceAllNoCase(from, TString(u":"));
    }
  }
  return result.ReplaceAll(TString(u":"), TString(u": "));
}

// ---- orderings

bool TFilterDeviceListView::GroupLess(const TNodeListViewNode* a, const TNodeListViewNode* b) {
  const TString textA = a->DisplayText();
  const TString textB = b->DisplayText();
  // The loop order is the priority: "Favorites" is settled before "Native" is looked at. Two equal
  // texts give false, as a strict ordering requires.
  for (const char16_t* first : {u"Favorites", u"Native"}) {
    if (textA == first || textB == first) {
      return textA == first && textB != first;
    }
  }
  return textA.CompareNatural(textB) < 0;
}

// "Kovvels" and "Testing" are ranked rather than compared only against
// each other, so the order stays consistent with any other group names.
bool TFilterDeviceListView::SubGroupLess(const TNodeListViewNode* a, const TNodeListViewNode* b) {
  const TString textA = a->DisplayText();
  const TString textB = b->DisplayText();
  const int rankA = SubGroupRank(textA);
  const int rankB = SubGroupRank(textB);
  return rankA != rankB ? rankA < rankB : textA.CompareNatural(textB) < 0;
}

bool TFilterDeviceListView::EntryLess(const TNodeListViewNode* a, const TNodeListViewNode* b) {
  const TString textA = a->DisplayText();
  const TString textB = b->DisplayText();
  const int rankA = EntryRank(textA);
  const int rankB = EntryRank(textB);
  return rankA != rankB ? rankA < rankB : textA.CompareNatural(textB) < 0;
}

// ---- entries

TFilterDeviceListView::TDeviceInfoNode::TDeviceInfoNode(const TDeviceInfo& record, const TString& label,
                                                        bool favouriteEntry, const TPresetInfo& preset)
    : TNodeListViewNode(record.mDisplayName),
      mDeviceInfo(record),
      mFavoriteEntry(favouriteEntry),
      mLabel(label),
      mPreset(preset) {
  mLabel.Trim();
}

// Entries under favourites keep full opacity even when their device is hidden; elsewhere a device
// that is not shown is dimmed.
float TFilterDeviceListView::TDeviceInfoNode::TextOpacity() const {
  return !mFavoriteEntry && mDeviceInfo.mVisibility != TDeviceInfo::kShown ? 0.65f : 1.0f;
}

// ---- preset groups

TFilterDeviceListView::TPresetGroupNode::TPresetGroupNode(const TDeviceInfo& record, const TString& library,
                                                          const TList<TPresetInfo>& presets)
    : TNodeListViewNode(library), mDeviceInfo(record), mPresets(presets) {}

void TFilterDeviceListView::TPresetGroupNode::BuildChildren() {
  RemoveAllChildren();
  for (const TPresetInfo& preset : mPresets) {
    AddChild(new TDeviceInfoNode(mDeviceInfo, preset.mPresetName, mDeviceInfo.IsFavourite(preset), preset));
  }
}

// ---- groups

TFilterDeviceListView::TGroupNode::TGroupNode(const TString& name, const TString& path,
                                              const TDeviceSet& devices, bool showShortNames,
                                              bool showHiddenDevices, bool favouritesGroup,
                                              bool presetHolder)
    : TNodeListViewNode(name),
      mDevices(devices),
      mPath(path),
      mTrimmedName(name),
      mShowShortNames(showShortNames),
      mShowHiddenDevices(showHiddenDevices),
      mFavouritesGroup(favouritesGroup),
      mPresetHolder(presetHolder) {
  mTrimmedName.Trim();
}

void TFilterDeviceListView::TGroupNode::BuildChildren() {
  // A folded group leaves its children as they are, so new records set on it show only after a
  // later build while it is unfolded.
  if (IsFolded()) {
    return;
  }
  if (mPresetHolder) {
    BuildPresets();
  } else {
    BuildGroups();
  }
}

// Shows the presets of one device, taken from the first record of the set. The default preset of
// the default library becomes a direct entry, ahead of the library groups because it is added
// first. The other presets are gathered by library name. A reused library group is rebuilt at
// once, while a new one is only added.
void TFilterDeviceListView::TGroupNode::BuildPresets() {
  const TList<TPtr<TPresetGroupNode>> oldGroups = ChildrenOfKind<TPresetGroupNode>(*this);
  RemoveAllChildren();
  if (mDevices.IsEmpty()) {
    return;
  }
  const TDeviceInfo& record = mDevices.First();
  const TString initName = DefaultPresetName();
  const TString bundledName = DefaultLibraryName();
  std::map<TString, TList<TPresetInfo>> byLibrary;
  for (const TPresetInfo& preset : record.mPresets) {
    if (preset.mPresetName == initName && preset.mLibraryName == bundledName) {
      AddChild(new TDeviceInfoNode(record, preset.mPresetName, record.IsFavourite(preset), preset));
    } else {
      byLibrary[preset.mLibraryName].Append(preset);
    }
  }
  for (const auto& [library, presets] : byLibrary) {
    if (TPresetGroupNode* pOld = FindOldGroup(oldGroups, 0, library)) {
      pOld->SetDevice(record);
      pOld->SetPresets(presets);
      AddChild(pOld);
      pOld->BuildChildren();
    } else {
      AddChild(new TPresetGroupNode(record, library, presets));
    }
  }
}

// Sorts each record into a subgroup or a direct entry, according to how many colon-separated parts
// its name has beyond this group's depth. Subgroups get the full records again and strip one part
// more when they build themselves. Direct entries are held back until the subgroups are in place,
// so that they stand below them.
void TFilterDeviceListView::TGroupNode::BuildGroups() {
  const TList<TPtr<TGroupNode>> oldGroups = ChildrenOfKind<TGroupNode>(*this);
  RemoveAllChildren();

  const int depth = Depth();
  TGroupMap subGroups;
  std::map<TString, bool> holderMarks;
  struct TDirectEntry {
    const TDeviceInfo* mpRecord;
    TString mLabel;
  };
  TList<TDirectEntry> directEntries;
  for (const TDeviceInfo& record : mDevices) {
    if (!mFavouritesGroup && !IsListed(record, mShowHiddenDevices)) {
      continue;
    }
    // Favourites go by their alias, other groups by family or path depending on the short-name
    // switch.
    const TString& source = mFavouritesGroup ? record.mAlias : (mShowShortNames ? record.mFamily : record.mPath);
    TString text = mFavouritesGroup && mShowShortNames ? TFilterDeviceFactory::DeviceNameFromPath(source) : source;
    text.Trim();
    if (record.mExtraValue != 0) {
      text += BridgedSuffix();
    }
    TString prefix;
    // Each round moves one leading part from the text to the prefix. "Synths: Mono: Bass" gives
    // the prefix "Synths" at depth 1 and "Mono" at depth 2. At depth 3 the colons run out, so the
    // prefix is emptied and the record belongs directly to this group.
    for (int level = 0; level < depth; ++level) {
      const int colon = text.FindColon();
      if (colon == -1) {
        prefix = TString();
        break;
      }
      prefix = text.SubString(0, colon);
      text = text.SubString(colon + 1);
      text.Trim();
    }
    // Outside favourites, a device with presets becomes a subgroup named after itself instead of a
    // direct entry. The mark makes that subgroup list presets. If several records share a prefix,
    // the last one decides the mark.
    if (!mFavouritesGroup && !record.mPresets.IsEmpty() && prefix.IsEmpty()) {
      prefix = text;
      holderMarks[prefix] = true;
    } else {
      holderMarks[prefix] = false;
    }
    if (!prefix.IsEmpty()) {
      subGroups[prefix].Append(&record);
      continue;
    }
    TString label = TFilterDeviceFactory::DeviceNameFromPath(source);
    label.Trim();
    if (record.mExtraValue != 0) {
      label += BridgedSuffix();
    }
    if (!mFavouritesGroup) {
      directEntries.Append({&record, label});
      continue;
    }
    // A record can be here only for its presets, so the device itself gets an entry only when it
    // is a favourite.
    if (record.mIsFavourite) {
      directEntries.Append({&record, label});
    }
    // These entries are added at once, before the subgroups, and so stay outside the range of
    // direct entries sorted at the end.
    for (const TPresetInfo& preset : record.mFavouritePresets) {
      AddChild(new TDeviceInfoNode(record, record.mFamily + u" > " + preset.mPresetName, true, preset));
    }
  }

  int index = 0;
  for (const auto& [name, records] : subGroups) {
    const TDeviceSet devices = CopyRecords(records);
    if (!AppendOldGroup(*this, oldGroups, index, name, devices, mShowShortNames, mShowHiddenDevices)) {
      const auto mark = holderMarks.find(name);
      const bool holder = mark != holderMarks.end() && mark->second;
      auto* pGroup = new TGroupNode(name, mPath, devices, mShowShortNames, mShowHiddenDevices,
                                    mFavouritesGroup, holder || name == u"Kovvels");
      AddChild(pGroup);
      pGroup->SetFolded(holder);
    }
    ++index;
  }
  // The map already yields subgroups in an order that ignores case; only "Native" needs the ranked
  // one. The sort covers all children, so it has to run before the direct entries are added.
  if (!subGroups.empty() && mTrimmedName == u"Native") {
    SortChildRange(mChildren.Data(), mChildren.Count(), SubGroupLess);
  }

  const int firstEntry = ChildCount();
  for (const TDirectEntry& entry : directEntries) {
    AddChild(new TDeviceInfoNode(*entry.mpRecord, entry.mLabel, mFavouritesGroup, TPresetInfo()));
  }
  SortChildRange(mChildren.Data() + firstEntry, mChildren.Count() - firstEntry, EntryLess);
}

// ---- root

TFilterDeviceListView::TRootNode::TRootNode(const TString& category, const TList<TDeviceInfo>& records,
                                            const TDeviceFilter& filter, bool showShortNames,
                                            bool showHiddenDevices)
    : TNodeListViewNode(category),
      mCategory(category),
      mDevices(records),
      mDeviceFilter(filter),
      mShowShortNames(showShortNames),
      mShowHiddenDevices(showHiddenDevices) {
  // UpdateDevice finds its insertion point by this order, so the list has to stay sorted.
  mDevices.Sort([](const TDeviceInfo& a, const TDeviceInfo& b) { return a.LessThan(b); });
}

// Replaces every record equal to the given one, or adds it when there is none. Running backwards
// keeps the remaining indexes valid after a removal. The child nodes are not touched here and
// follow with the next BuildChildren.
void TFilterDeviceListView::TRootNode::UpdateDevice(const TDeviceInfo& record) {
  for (int i = mDevices.Count() - 1; i >= 0; --i) {
    if (mDevices[i].Equals(record)) {
      mDevices.RemoveAt(i);
    }
  }
  int index = 0;
  while (index < mDevices.Count() && mDevices[index].LessThan(record)) {
    ++index;
  }
  mDevices.Insert(record, index);
}

void TFilterDeviceListView::TRootNode::BuildChildren() {
  const TList<TPtr<TGroupNode>> oldGroups = ChildrenOfKind<TGroupNode>(*this);
  RemoveAllChildren();

  const TStringList components = mCategory.Split(u'/');
  const int level = components.Count();
  TGroupMap groups;
  for (const TDeviceInfo& record : mDevices) {
    if (mDeviceFilter && !mDeviceFilter(record)) {
      continue;
    }
    if (IsListed(record, mShowHiddenDevices)) {
      const TStringList recordComponents = record.mCategory.Split(u'/');
      // The group is the first category part below the root's own. For the root "Audio/Fx", level
      // is 2, so a record in "Audio/Fx/Native" goes to "Native", while one in "Audio/Fx" itself
      // falls back to "Audio".
      groups[recordComponents.Count() > level ? recordComponents[level] : components[0]].Append(&record);
    }
    // A favourite stays listed while hidden.
    if (record.mIsFavourite || !record.mFavouritePresets.IsEmpty()) {
      groups[FavoritesGroupName()].Append(&record);
    }
  }

  int index = 0;
  for (const auto& [name, records] : groups) {
    const TDeviceSet devices = CopyRecords(records);
    if (!AppendOldGroup(*this, oldGroups, index, name, devices, mShowShortNames, mShowHiddenDevices)) {
      const bool favourites = name == FavoritesGroupName();
      auto* pGroup = new TGroupNode(name, mCategory + u"/" + name, devices, mShowShortNames,
                                    mShowHiddenDevices, favourites, false);
      AddChild(pGroup);
      // With no old groups, as on the first build, all groups are opened. Later only a new
      // favourites group is opened here; reused groups are the same nodes and are not refolded.
      if (oldGroups.IsEmpty() || favourites) {
        pGroup->SetFolded(false);
      }
    }
    ++index;
  }
  SortChildRange(mChildren.Data(), mChildren.Count(), GroupLess);
}

// ---- collecting

void TFilterDeviceListView::CollectNodes(TNodeListViewNode::TNodes& nodes, TNodeListViewNode* node) {
  for (int i = 0; i < node->ChildCount(); ++i) {
    TNodeListViewNode* pChild = node->ChildAt(i);
    nodes.Append(TPtr<TNodeListViewNode>(pChild));
    CollectNodes(nodes, pChild);
  }
}

// Unlike CollectNodes, this also tests the starting node. Only nodes present in the tree are
// found, so entries of a group that has not been built yet are missing.
void TFilterDeviceListView::CollectDeviceNodes(TList<TPtr<TDeviceInfoNode>>& nodes, TNodeListViewNode* node) {
  if (auto* pEntry = dynamic_cast<TDeviceInfoNode*>(node)) {
    nodes.Append(TPtr<TDeviceInfoNode>(pEntry));
  }
  for (int i = 0; i < node->ChildCount(); ++i) {
    CollectDeviceNodes(nodes, node->ChildAt(i));
  }
}

}  // namespace velmora
