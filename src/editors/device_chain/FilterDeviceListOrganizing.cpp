// The device browser's organising commands: favourites, hidden devices,
// groups and names, each written through the factory one record at a time.

#include <algorithm>

#include "editors/device_chain/FilterDeviceListView.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "gui/views/Dialog.h"
#include "gui/views/MessageDialog.h"

namespace velmora {

namespace {

using TEntryNode = TFilterDeviceListView::TDeviceInfoNode;
using TListGroupNode = TFilterDeviceListView::TGroupNode;
using TRecord = TFilterDeviceFactory::TDeviceInfo;

void ShowOrganizeError(const char16_t* text) {
  ShowMessage(ExpandProductMacros(TString(text)), kErrorMessage);
}

constexpr const char16_t* kFavoriteError =
    u"Failed to change a device favorite flag (probably because of a file I/O error)!";
constexpr const char16_t* kVisibilityError =
    u"Failed to change a device visibility flag (probably because of a file I/O error)!";
constexpr const char16_t* kGroupError =
    u"Failed to group a device (probably because of a file I/O error)!";
constexpr const char16_t* kUngroupError =
    u"Failed to ungroup a device (probably because of a file I/O error)!";
constexpr const char16_t* kRenameError =
    u"Failed to rename a device (probably because of a file I/O error)!";

bool IsNativePath(const TString& path) {
  // The third component decides: "Devices/Audio/Native/Delay" is native, while "Native/Delay" has
  // too few components and is not.
  const TStringList components = path.Split(u'/');
  return components.Count() >= 3 && components[2] == u"Native";
}

bool IsTopLevelGroup(const TNodeListViewNode* node) {
  // The root has no parent, so a node whose parent has none in turn is the root's direct child.
  // The root itself fails the first test.
  return node->Parent() && !node->Parent()->Parent();
}

TString StripMarkerSuffix(const TString& label) {
  // The marker belongs to the displayed row; the favourites commands take it off so that it does
  // not get into the text they hand to the factory.
  TString text(label);
  return text.RemoveLastNoCase(TString(u" (\u279C)"));
}

// The text a command rewrites, with its selector.
TString EntryText(const TEntryNode& entry, int& which) {
  // Text and selector must come from the same choice: an alias written back under kRenamePath
  // would overwrite the device's path.
  which = entry.IsFavoriteEntry() ? TFilterDeviceFactory::kRenameAlias
                                  : TFilterDeviceFactory::kRenamePath;
  return entry.IsFavoriteEntry() ? entry.DeviceInfo().mAlias : entry.DeviceInfo().mPath;
}

// Every part but the one at the index, joined by ": ".
TString WithoutPart(const TString& text, int index) {
  // Removing index 1 from "Fx: Dynamics: Glue" leaves "Fx: Glue". An index outside the parts, such
  // as -1, matches none and removes nothing.
  const TStringList parts = text.Split(u':');
  TString result;
  for (int i = 0; i < parts.Count(); ++i) {
    if (i == index) continue;
    if (!result.IsEmpty()) result += u": ";
    result += parts[i];
  }
  return NormalizeGroupPath(result);
}

// Takes the query as a member pointer, so one null check on the factory serves the rename,
// favourite and visibility questions. Without a factory the answer is no.
bool HasHandler(bool (TFilterDeviceFactory::*has)(const TString&) const, const TString& path) {
  const TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  return factory && (factory->*has)(path);
}

// An entry whose texts may be rewritten: with a rename handler, or its
// favourites text; a native device only there.
bool IsRewritableEntry(const TEntryNode& entry) {
  return entry.IsFavoriteEntry() || (HasHandler(&TFilterDeviceFactory::CanRename,
                                                entry.DeviceInfo().mCategory) &&
                                     !IsNativePath(entry.DeviceInfo().mCategory));
}

// The same for the entries of a group below the top level.
bool IsRewritableGroup(const TListGroupNode& group) {
  // A top-level group is refused because its name is not part of the texts being rewritten:
  // RenameSelection collects ancestor names just from below that level. Groups among the
  // favourites need neither handler nor native test, since their names live in the aliases.
  return !IsTopLevelGroup(&group) &&
         (group.IsFavoritesGroup() ||
          (HasHandler(&TFilterDeviceFactory::CanRename, group.Path()) && !IsNativePath(group.Path())));
}

}  // namespace

// ---- selection

TNodeListViewNode::TNodes TFilterDeviceListView::SelectedNodes() const {
  // Returns counted references, so the nodes a command works on stay valid when the factory's
  // callbacks rebuild the tree in the middle of it. Rows without a node are skipped.
  TNodeListViewNode::TNodes nodes;
  for (const int32_t row : SelectedIndexes()) {
    if (TNodeListViewNode* node = NodeAtRow(row)) nodes.Append(TPtr<TNodeListViewNode>(node));
  }
  return nodes;
}

// Replaces a selected group by the devices inside it. An entry selected together with its group
// therefore turns up twice, and callers for whom that matters remove the duplicates themselves.
TList<TPtr<TFilterDeviceListView::TDeviceInfoNode>> TFilterDeviceListView::SelectedEntries() const {
  TList<TPtr<TDeviceInfoNode>> entries;
  for (const TPtr<TNodeListViewNode>& node : SelectedNodes()) {
    if (dynamic_cast<TDeviceInfoNode*>(node.Get())) {
      entries.Append(TPtr<TDeviceInfoNode>(static_cast<TDeviceInfoNode*>(node.Get())));
    } else if (dynamic_cast<TGroupNode*>(node.Get())) {
      CollectDeviceNodes(entries, node.Get());
    }
  }
  return entries;
}

// A set mNamePrompt takes the place of the dialog and gets the same expanded title. Callers treat
// an empty answer as a cancelled command.
TString TFilterDeviceListView::AskForName(const TString& title, const TString& initial) {
  const TString expanded = ExpandProductMacros(title);
  return mNamePrompt ? mNamePrompt(expanded, initial)
                     : ShowGetStringDialog(DialogParentOfView(this), expanded, initial, false);
}

// The organising commands write their texts through here. The selector says whether the alias, the
// path or the family is replaced; false means there is no factory or the write failed.
bool TFilterDeviceListView::RenameRecord(const TDeviceInfoNode& entry, const TString& text,
                                         int which) {
  TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  return factory && factory->RenameDevice(entry.DeviceInfo(), which, text);
}

// ---- enabling rules

bool TFilterDeviceListView::CanFavoriteSelection() const {
  // One unsuitable node refuses the whole selection, and so does an empty selection.
  // ContextMenuEntries, by contrast, enables its entries as soon as one node qualifies.
  const TNodeListViewNode::TNodes nodes = SelectedNodes();
  if (nodes.IsEmpty()) return false;
  for (const TPtr<TNodeListViewNode>& node : nodes) {
    if (const auto* entry = dynamic_cast<const TDeviceInfoNode*>(node.Get())) {
      if (!HasHandler(&TFilterDeviceFactory::CanChangeFavourite, entry->DeviceInfo().mCategory)) {
        return false;
      }
    } else if (const auto* group = dynamic_cast<const TGroupNode*>(node.Get())) {
      if (IsTopLevelGroup(group) ||
          !(group->IsFavoritesGroup() ||
            HasHandler(&TFilterDeviceFactory::CanChangeFavourite, group->Path()))) {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

bool TFilterDeviceListView::CanGroupSelection() const {
  const TNodeListViewNode::TNodes nodes = SelectedNodes();
  // Grouping finds the place in the alias or path by tree depth. With short names shown,
  // RenameSelection takes device names from mFamily, so depth need not match the parts of the
  // path; the command is therefore refused.
  if (ShowsShortNames() || nodes.IsEmpty()) return false;
  for (const TPtr<TNodeListViewNode>& node : nodes) {
    const auto* entry = dynamic_cast<const TDeviceInfoNode*>(node.Get());
    const auto* group = dynamic_cast<const TGroupNode*>(node.Get());
    // Reads as two cases: an entry fails if it is a preset or not rewritable, and anything else
    // fails unless it is a rewritable group.
    if (entry ? entry->IsPreset() || !IsRewritableEntry(*entry)
              : !group || !IsRewritableGroup(*group)) {
      return false;
    }
  }
  return true;
}

bool TFilterDeviceListView::CanUngroupSelection() const {
  const TNodeListViewNode::TNodes nodes = SelectedNodes();
  // Ungrouping takes one node at a time and, like grouping, relies on depth matching the parts of
  // the text, hence no short names.
  if (ShowsShortNames() || nodes.Count() != 1) return false;
  if (const auto* entry = dynamic_cast<const TDeviceInfoNode*>(nodes[0].Get())) {
    int which = 0;
    // Without a colon the text is a bare name with no group part to take away. The selector is
    // required by EntryText but not used here.
    return IsRewritableEntry(*entry) && EntryText(*entry, which).Contains(TString(u":"));
  }
  const auto* group = dynamic_cast<const TGroupNode*>(nodes[0].Get());
  return group && IsRewritableGroup(*group);
}

// Unlike grouping and ungrouping, renaming is allowed with short names shown, because
// RenameSelection can write the family instead of the path.
bool TFilterDeviceListView::CanRenameSelection() const {
  const TNodeListViewNode::TNodes nodes = SelectedNodes();
  if (nodes.Count() != 1) return false;
  if (const auto* entry = dynamic_cast<const TDeviceInfoNode*>(nodes[0].Get())) {
    return !entry->IsPreset() && IsRewritableEntry(*entry);
  }
  const auto* group = dynamic_cast<const TGroupNode*>(nodes[0].Get());
  return group && IsRewritableGroup(*group);
}

// ---- favourites

void TFilterDeviceListView::ToggleSelectedFavorite() {
  const TNodeListViewNode::TNodes nodes = SelectedNodes();
  TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  // Works on exactly one entry; a group or a larger selection leaves found null and nothing
  // happens.
  const auto* found = nodes.Count() == 1 ? dynamic_cast<TDeviceInfoNode*>(nodes[0].Get()) : nullptr;
  if (!found || !factory) return;
  // The factory rebuilds the tree: keep the entry's data.
  const TPtr<TDeviceInfoNode> entry(const_cast<TDeviceInfoNode*>(found));
  const bool favourite = entry->DeviceInfo().IsFavourite(entry->Preset());
  // The counts are taken before the change, because a new or vanished favourite alters the number
  // of rows and the view has to move by the difference.
  const int32_t count = ItemCount();
  const int32_t selected = SelectedIndex();
  const int32_t firstRow = FirstVisibleRow();
  // The factory gets the row's text without the marker, together with the preset, so a device and
  // its presets are favourites separately.
  if (!factory->SetFavourite(entry->DeviceInfo(), !favourite, StripMarkerSuffix(entry->DisplayText()),
                             entry->Preset())) {
    ShowOrganizeError(kFavoriteError);
    return;
  }
  // Rows have shifted, so the old hover index could light up the star of another device.
  mHoveredStarRow = -1;
  // If 30 rows become 32, a first row of 5 moves to 7 and a selection at 12 to 14, which keeps the
  // same entries in place. A removal gives a negative difference, and the maximum stops the first
  // row at 0.
  const int32_t delta = ItemCount() - count;
  SetFirstVisibleRow(std::max(0, firstRow + delta));
  if (!favourite) {
    SelectIndex(selected + delta);
  } else {
    // The selected row may have been the favourite that has just disappeared, so its index could
    // now point to a different entry.
    ClearSelection();
  }
}

void TFilterDeviceListView::SetSelectionFavorite(bool favourite) {
  TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  if (!factory) return;
  TList<TPtr<TDeviceInfoNode>> entries;
  for (const TPtr<TDeviceInfoNode>& entry : SelectedEntries()) {
    // Compares category, name and preset and not the node pointers, because one device can have a
    // node among the favourites and another in its category. Without this it would be handled
    // twice.
    const bool known = std::any_of(entries.begin(), entries.end(), [&](const TPtr<TDeviceInfoNode>& other) {
      return other->DeviceInfo().mCategory == entry->DeviceInfo().mCategory &&
             other->DeviceInfo().mDisplayName == entry->DeviceInfo().mDisplayName &&
             other->Preset() == entry->Preset();
    });
    if (!known) entries.Append(entry);
  }
  const int32_t count = ItemCount();
  const int32_t firstRow = FirstVisibleRow();
  for (const TPtr<TDeviceInfoNode>& entry : entries) {
    const TRecord& record = entry->DeviceInfo();
    // Entries already in the wanted state are passed over without a write, as are categories whose
    // favourites cannot be changed.
    if (record.IsFavourite(entry->Preset()) == favourite || !factory->CanChangeFavourite(record.mCategory)) {
      continue;
    }
    // The first failure ends the command with a single message. Changes made before it remain, and
    // selection and scroll position are left as they are.
    if (!factory->SetFavourite(record, favourite, StripMarkerSuffix(entry->DisplayText()),
                               entry->Preset())) {
      ShowOrganizeError(kFavoriteError);
      return;
    }
  }
  ClearSelection();
  // One correction covers the whole batch: a first row of 10 with 40 rows before and 43 after
  // becomes 13.
  SetFirstVisibleRow(std::max(0, firstRow + ItemCount() - count));
}

// ---- visibility

void TFilterDeviceListView::ToggleSelectedVisibility() {
  const TNodeListViewNode::TNodes nodes = SelectedNodes();
  TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  const auto* entry = nodes.Count() == 1 ? dynamic_cast<TDeviceInfoNode*>(nodes[0].Get()) : nullptr;
  if (!entry || !factory) return;
  // Works on a copy, since the factory's change notice may update the record in the tree while the
  // call is still running.
  const TRecord record = entry->DeviceInfo();
  // Tests against kShown and not kHidden, so a record in another state than these two becomes
  // shown.
  const TRecord::TVisibility visibility =
      record.mVisibility != TRecord::kShown ? TRecord::kShown : TRecord::kHidden;
  if (!factory->SetVisibility(record, visibility)) ShowOrganizeError(kVisibilityError);
}

void TFilterDeviceListView::SetSelectionVisible(bool visible) {
  TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  if (!factory) return;
  for (const TPtr<TDeviceInfoNode>& entry : SelectedEntries()) {
    const TRecord& record = entry->DeviceInfo();
    // Devices whose visibility cannot be changed are skipped without a message, so a mixed
    // selection still works for the rest.
    if (!factory->CanChangeVisibility(record.mCategory)) continue;
    if (!factory->SetVisibility(record, visible ? TRecord::kShown : TRecord::kHidden)) {
      ShowOrganizeError(kVisibilityError);
      return;
    }
  }
  // Hidden rows disappear unless hidden devices are shown.
  if (!visible && !ShowsHiddenDevices()) ClearSelection();
}

// ---- groups and names

void TFilterDeviceListView::GroupSelection() {
  // The selection is read after the question is answered: the tree may change while the prompt is
  // open, and rows noted earlier could then be wrong.
  const TString name = AskForName(TString(u"Please enter a group name"), TString(u"New Group"));
  if (name.IsEmpty()) return;
  const TNodeListViewNode::TNodes nodes = SelectedNodes();
  // The shallowest selected node sets the level of the new group. Depth is taken from the selected
  // nodes themselves and not from the devices inside selected groups.
  int minDepth = 0x7fffffff;
  int32_t highestRow = 0;
  for (const TPtr<TNodeListViewNode>& node : nodes) minDepth = std::min(minDepth, node->Depth());
  for (const int32_t row : SelectedIndexes()) highestRow = std::max(highestRow, row);
  TList<TPtr<TDeviceInfoNode>> entries;
  for (const TPtr<TDeviceInfoNode>& entry : SelectedEntries()) {
    // Here comparing nodes is enough: it catches an entry that was selected both directly and
    // through its group. A second rename would insert the new group name twice.
    if (!entries.Contains(entry)) entries.Append(entry);
  }
  // Cleared before the first rename, because each rename can move rows under the old indexes.
  ClearSelection();
  bool failed = false;
  for (const TPtr<TDeviceInfoNode>& entry : entries) {
    int which = 0;
    const TStringList parts = EntryText(*entry, which).Split(u':');
    TString text;
    for (int i = 0; i < parts.Count(); ++i) {
      // Depth 2 corresponds to the first part of the text. Grouping "Dynamics: Glue" at depth 3
      // under "Bus" gives index 1 and "Dynamics: Bus: Glue"; selecting the group Dynamics at depth
      // 2 gives index 0 and "Bus: Dynamics: Glue".
      if (i == minDepth - 2) text += name + TString(u": ");
      text += parts[i];
      if (i + 1 < parts.Count()) text += u": ";
    }
    if (!RenameRecord(*entry, NormalizeGroupPath(text), which)) {
      // Leaves the loop but not the method: entries renamed so far are already in the new group,
      // which is still looked up and selected before the message appears.
      failed = true;
      break;
    }
  }
  // Blanks typed around the name would keep the comparison with the row's text below from
  // matching.
  TString trimmed(name);
  trimmed.Trim();
  // Searches upwards from a row low enough to allow for the moves. With the highest selected row
  // 12, 3 entries and 40 rows it starts at 15; with 10 rows it starts at 9. In an empty list it
  // tries row 0, where the cast has to fail.
  for (int32_t row = std::max(0, std::min(entries.Count() + highestRow, ItemCount() - 1)); row >= 0;
       --row) {
    const TNodeListViewNode* node = NodeAtRow(row);
    // The cast comes first, so a row without a node is not asked for its text. The depth test
    // tells the new group from one with the same name on another level.
    if (dynamic_cast<const TGroupNode*>(node) && node->DisplayText() == trimmed &&
        node->Depth() == minDepth) {
      SelectIndex(row);
      ScrollIntoView(row);
      break;
    }
  }
  if (failed) ShowOrganizeError(kGroupError);
}

void TFilterDeviceListView::UngroupSelection() {
  const TNodeListViewNode::TNodes nodes = SelectedNodes();
  if (nodes.Count() != 1) return;
  if (const auto* entry = dynamic_cast<const TDeviceInfoNode*>(nodes[0].Get())) {
    const TPtr<TDeviceInfoNode> keep(const_cast<TDeviceInfoNode*>(entry));
    int which = 0;
    // An entry's own name is one level below its group, so the group's part is at depth minus 3:
    // "Fx: Dynamics: Glue" at depth 4 loses index 1 and becomes "Fx: Glue".
    const TString text = WithoutPart(EntryText(*entry, which), entry->Depth() - 3);
    if (!RenameRecord(*entry, text, which)) ShowOrganizeError(kUngroupError);
    return;
  }
  const auto* group = dynamic_cast<const TGroupNode*>(nodes[0].Get());
  if (!group || group->Devices().IsEmpty()) return;
  // The depth and the entries are collected before the first write, because each rename can
  // rebuild the tree and empty this group.
  const int depth = group->Depth();
  TList<TPtr<TDeviceInfoNode>> entries;
  CollectDeviceNodes(entries, nodes[0].Get());
  for (const TPtr<TDeviceInfoNode>& each : entries) {
    int which = 0;
    // Takes out just this group's part and keeps the subgroups: for Dynamics at depth 3 the index
    // is 1, so "Fx: Dynamics: Bus: Glue" becomes "Fx: Bus: Glue".
    if (!RenameRecord(*each, WithoutPart(EntryText(*each, which), depth - 2), which)) {
      ShowOrganizeError(kUngroupError);
      return;
    }
  }
}

void TFilterDeviceListView::RenameSelection() {
  const TNodeListViewNode::TNodes nodes = SelectedNodes();
  if (nodes.Count() != 1) return;
  const bool shortNames = ShowsShortNames();
  // Held across the prompt, during which the tree may be rebuilt and drop the node.
  const TPtr<TNodeListViewNode> node = nodes[0];
  if (const auto* entry = dynamic_cast<const TDeviceInfoNode*>(node.Get())) {
    const TRecord& record = entry->DeviceInfo();
    const bool favourite = entry->IsFavoriteEntry();
    const TString source = favourite ? record.mAlias : (shortNames ? record.mFamily : record.mPath);
    const TString oldName = TFilterDeviceFactory::DeviceNameFromPath(source);
    // The prefix is the text in front of the name. Removing the last occurrence matters when a
    // group has the same name as its device: in "Glue: Glue" the group has to stay.
    TString prefix = favourite ? record.mAlias : record.mPath;
    prefix.RemoveLastNoCase(oldName);
    TString initial(oldName);
    initial.Trim();
    const TString answer = AskForName(TString(u"Please enter a new name"), initial);
    // An empty or unchanged answer writes nothing.
    if (answer.IsEmpty() || answer == oldName) return;
    const int which = favourite ? TFilterDeviceFactory::kRenameAlias
                                : (shortNames ? TFilterDeviceFactory::kRenameFamily
                                              : TFilterDeviceFactory::kRenamePath);
    // With short names the family is replaced as a whole by the answer; otherwise the answer is
    // put behind the prefix, so the device stays in its group: "Dynamics: Glue" with the answer
    // "Punch" becomes "Dynamics: Punch".
    const TString text = NormalizeGroupPath(!favourite && shortNames ? answer : prefix + answer);
    if (!RenameRecord(*entry, text, which)) ShowOrganizeError(kRenameError);
    return;
  }
  const auto* group = dynamic_cast<const TGroupNode*>(node.Get());
  if (!group) return;
  const TString answer = AskForName(TString(u"Please enter a new name"), group->DisplayText());
  if (answer.IsEmpty()) return;
  TString ancestors;
  // Climbs from the group and puts each parent's name in front, stopping before the top level at
  // depth 1. For Bus inside Dynamics this gives "Dynamics: ", and the old path becomes "Dynamics:
  // Bus".
  for (const TNodeListViewNode* parent = group->Parent(); parent && parent->Depth() > 1;
       parent = parent->Parent()) {
    ancestors = parent->DisplayText() + TString(u": ") + ancestors;
  }
  const TString oldPath = NormalizeGroupPath(ancestors + group->DisplayText());
  const TString newPath = NormalizeGroupPath(ancestors + answer);
  // Compared after normalising, so an answer that differs just in ways NormalizeGroupPath evens
  // out causes no writes.
  if (oldPath == newPath) return;
  TList<TPtr<TDeviceInfoNode>> entries;
  // Collected up front, since the renames below can move the entries out of this group one after
  // another.
  CollectDeviceNodes(entries, node.Get());
  const bool inFavourites = group->IsFavoritesGroup();
  for (const TPtr<TDeviceInfoNode>& each : entries) {
    const TRecord& record = each->DeviceInfo();
    const int which = inFavourites ? TFilterDeviceFactory::kRenameAlias
                                   : (shortNames ? TFilterDeviceFactory::kRenameFamily
                                                 : TFilterDeviceFactory::kRenamePath);
    // Normalised like oldPath, because the replacement looks for that text literally and a
    // difference in spacing would hide it.
    const TString before =
        NormalizeGroupPath(inFavourites ? record.mAlias : (shortNames ? record.mFamily : record.mPath));
    TString after(before);
    // Replaces the whole path of the group and not its name alone, so an equal name deeper down is
    // untouched. Renaming Bus to Buses turns "Dynamics: Bus: Bus" into "Dynamics: Buses: Bus".
    after.ReplaceFirstNoCase(oldPath, newPath);
    // A text that does not contain the old path comes out unchanged and needs no write.
    if (after == before) continue;
    if (!RenameRecord(*each, after, which)) {
      ShowOrganizeError(kRenameError);
      return;
    }
  }
}

// ---- the context menu

TMenuEntry::TEntries TFilterDeviceListView::ContextMenuEntries() {
  bool canHide = false;
  bool canFavour = false;
  bool anyFavourite = false;
  bool anyNotFavourite = false;
  bool anyVisible = false;
  // Collects flags over the selected devices, including those inside groups. The two permissions
  // are joined by "or", so one device that can be changed is enough to enable a command; the
  // commands skip the others.
  const auto examine = [&](const TDeviceInfoNode& entry) {
    const TRecord& record = entry.DeviceInfo();
    canHide = canHide || HasHandler(&TFilterDeviceFactory::CanChangeVisibility, record.mCategory);
    canFavour = canFavour || HasHandler(&TFilterDeviceFactory::CanChangeFavourite, record.mCategory);
    (record.IsFavourite(entry.Preset()) ? anyFavourite : anyNotFavourite) = true;
    anyVisible = anyVisible || record.mVisibility == TRecord::kShown;
  };
  const TNodeListViewNode::TNodes nodes = SelectedNodes();
  bool anyGroup = false;
  for (const TPtr<TNodeListViewNode>& node : nodes) {
    if (const auto* entry = dynamic_cast<const TDeviceInfoNode*>(node.Get())) {
      examine(*entry);
    } else if (const auto* group = dynamic_cast<const TGroupNode*>(node.Get())) {
      anyGroup = true;
      // The path of a top-level group is not asked for its handlers; such a group counts through
      // the devices inside it.
      if (!IsTopLevelGroup(group)) {
        canHide = canHide || group->IsFavoritesGroup() ||
                  HasHandler(&TFilterDeviceFactory::CanChangeVisibility, group->Path());
        canFavour = canFavour || group->IsFavoritesGroup() ||
                    HasHandler(&TFilterDeviceFactory::CanChangeFavourite, group->Path());
      }
      if (!group->Devices().IsEmpty()) {
        TList<TPtr<TDeviceInfoNode>> entries;
        CollectDeviceNodes(entries, node.Get());
        for (const TPtr<TDeviceInfoNode>& each : entries) examine(*each);
      }
    } else {
      // A node that is neither device nor group disables hiding and favourites for the whole
      // selection, whatever was found before it.
      canHide = false;
      canFavour = false;
      break;
    }
  }
  // The actions run after this method has returned, when the list may be gone. With a weak
  // reference they then do nothing.
  const TWeakPtr<TFilterDeviceListView> weak(this);
  const auto on = [weak](void (TFilterDeviceListView::*command)()) {
    return [weak, command] {
      if (TFilterDeviceListView* view = weak.Get()) (view->*command)();
    };
  };
  TMenuEntry::TEntries entries;
  // Remembers that entries have been added which the next group of commands should be set apart
  // from; it is passed on as the section flag.
  bool pending = false;
  const auto add = [&](const char16_t* caption, const TMenuEntry::TAction& action, bool enabled,
                       bool section) {
    TPtr<TMenuEntry> entry = NewMenuEntry(ExpandProductMacros(TString(caption)), action, section);
    entry->SetEnabled(enabled);
    entries.Append(entry);
    return entry;
  };
  if (CanFavoriteSelection()) {
    // A mixed selection offers adding, and removal appears when all examined devices are
    // favourites already.
    const bool remove = anyFavourite && !anyNotFavourite;
    const bool single = nodes.Count() == 1 && !anyGroup;
    // A single entry goes through the toggle, which also moves the selection along with the entry;
    // larger selections use the batch commands, which clear it.
    add(remove ? u"Remove from Favorites" : u"Add to Favorites",
        single ? on(&TFilterDeviceListView::ToggleSelectedFavorite)
               : on(remove ? &TFilterDeviceListView::RemoveSelectionFromFavorites
                           : &TFilterDeviceListView::AddSelectionToFavorites),
        canFavour, false);
    pending = true;
  }
  const bool canGroup = CanGroupSelection();
  const bool canUngroup = CanUngroupSelection();
  if (canGroup) add(u"Add to group", on(&TFilterDeviceListView::GroupSelection), true, pending);
  if (canUngroup) {
    // The section starts at whichever of the two group commands comes first, so Ungroup opens it
    // just when "Add to group" is absent.
    add(u"Ungroup", on(&TFilterDeviceListView::UngroupSelection), true, pending && !canGroup);
  }
  pending = pending || canGroup || canUngroup;
  if (CanRenameSelection()) {
    add(u"Rename...", on(&TFilterDeviceListView::RenameSelection), true, pending);
    // Rename has opened the section, so the hide command that follows joins it.
    pending = false;
  }
  if (nodes.Count() <= 1 && !anyGroup) {
    // With nothing selected no device was examined, so both flags are false and the entry reads
    // "Unhide" but is disabled.
    add(anyVisible ? u"Hide" : u"Unhide", on(&TFilterDeviceListView::ToggleSelectedVisibility),
        canHide, pending);
  } else {
    add(u"Hide Selected", on(&TFilterDeviceListView::HideSelected), canHide, pending);
    // Unhiding a selection makes sense while hidden rows are on display, because otherwise they
    // cannot be selected.
    if (mShowHiddenDevices.Get() && ShowsHiddenDevices()) {
      add(u"Unhide Selected", on(&TFilterDeviceListView::UnhideSelected), canHide, false);
    }
  }
  add(u"Collapse Whole Tree", on(&TFilterDeviceListView::CollapseAll), true, true);
  add(u"Expand Whole Tree", on(&TFilterDeviceListView::ExpandAll), true, false);
  if (TObservableBaseType<bool>* hidden = mShowHiddenDevices.Get()) {
    // The action changes the switch itself and does not call the list. The list hears of it as an
    // observer through OnShowHiddenDevicesChanged and rebuilds its rows there.
    const TWeakPtr<TObservableBaseType<bool>> weakHidden(hidden);
    TPtr<TMenuEntry> entry = add(u"Show Hidden Devices", [weakHidden] {
      if (TObservableBaseType<bool>* value = weakHidden.Get()) value->SetValue(!value->Value());
    }, true, true);
    entry->SetChecked(hidden->Value());
  }
  if (TObservableBaseType<bool>* shortNames = mShowShortNames.Get()) {
    const TWeakPtr<TObservableBaseType<bool>> weakShort(shortNames);
    TPtr<TMenuEntry> entry = add(u"Show Short Names", [weakShort] {
      // Starts a section of its own when there is no switch for hidden devices; otherwise it joins
      // the section that entry opened.
      if (TObservableBaseType<bool>* value = weakShort.Get()) value->SetValue(!value->Value());
    }, true, !mShowHiddenDevices.Get());
    entry->SetChecked(shortNames->Value());
  }
  return entries;
}

}  // namespace velmora
