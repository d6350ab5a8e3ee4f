/*
 * Checks the tree of group and entry nodes that TFilterDeviceListView builds from a flat list of
 * device records. Tests fill records through the small helpers, build a root from them, and
 * compare an indented text dump of the visible rows with the expected lines, so order, nesting,
 * folding and dimming are checked together. Where the dump can't show a property, such as a
 * group's path or the identity of a node, the test reaches the node by its index, which relies on
 * the order the dump has pinned. The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/device_chain/FilterDeviceListView.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;
using TDeviceInfo = TFilterDeviceListView::TDeviceInfo;
using TPresetInfo = TFilterDeviceListView::TPresetInfo;
using TRootNode = TFilterDeviceListView::TRootNode;
using TGroupNode = TFilterDeviceListView::TGroupNode;
using TDeviceInfoNode = TFilterDeviceListView::TDeviceInfoNode;

// The text in mPath decides the sub-group in the category groups: "Dynamics: Comp" gives a
// "Dynamics" group holding "Comp". An omitted or empty shortText falls back to the name. The alias
// starts as the plain name, so a test that wants a sub-group under "[Favorites]" must overwrite
// mAlias itself.
TDeviceInfo Record(const std::string& category, const std::string& name, const std::string& longText,
                   const std::string& shortText = "") {
  TDeviceInfo record;
  record.mCategory = Text(category);
  record.mDisplayName = Text(name);
  record.mPath = Text(longText);
  record.mFamily = Text(shortText.empty() ? name : shortText);
  record.mAlias = Text(name);
  return record;
}

TPresetInfo Preset(const std::string& name, const std::string& library) {
  return TPresetInfo{Text(name), Text(library)};
}

// One line per built node, indented by depth: groups in brackets with
// "+" when folded (its rows unseen), dimmed entries marked with "~".
void DumpNode(const TNodeListViewNode* node, int depth, std::vector<std::string>& lines) {
  for (int i = 0; i < node->ChildCount(); ++i) {
    const TNodeListViewNode* pChild = node->ChildAt(i);
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    // The node's type, not its child count, separates an entry from a group, so an empty group
    // would still print in brackets.
    if (dynamic_cast<const TDeviceInfoNode*>(pChild)) {
      line += Utf8(pChild->DisplayText());
      if (pChild->TextOpacity() < 1.0f) {
        line += " ~";
      }
    } else {
      line += "[" + Utf8(pChild->DisplayText()) + "]";
      if (pChild->IsFolded()) {
        line += "+";
      }
    }
    lines.push_back(line);
    // The children of a folded node are left out, so a test has to unfold a group before its rows
    // can appear in the dump.
    if (!pChild->IsFolded()) {
      DumpNode(pChild, depth + 1, lines);
    }
  }
}

// The root itself gets no line; its children start at depth 0. The result holds only copied
// strings, so a root that is a temporary may be dumped within one expression.
std::vector<std::string> Dump(const TNodeListViewNode& root) {
  std::vector<std::string> lines;
  DumpNode(&root, 0, lines);
  return lines;
}

// The root is created for the category "Audio/Effects", and constructing it is not enough: the
// tests read its children only after BuildChildren has run.
TPtr<TRootNode> BuildRoot(const TList<TDeviceInfo>& records, bool showShortNames = false,
                          bool showHidden = false) {
  TPtr<TRootNode> root(new TRootNode(Text("Audio/Effects"), records, {}, showShortNames, showHidden));
  root->BuildChildren();
  return root;
}

TEST(FilterDeviceListTree, NormalizeGroupPathWritesEverySeparatorAsColonBlank) {
  // Parts are trimmed, empty parts are dropped, and the rest are joined with a colon and one
  // blank. " A :B:: C " splits into A, B, an empty part and C, giving "A: B: C". Text without a
  // colon, and empty text, come back unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" A :B:: C ", "A: B: C"},
      {"Plain", "Plain"},
      {"G:Name", "G: Name"},
      {"G : : Name", "G: Name"},
      {"A:::B", "A: B"},
      {"A  :  B", "A: B"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(Utf8(NormalizeGroupPath(Text(input))), expected) << input;
  }
}

// The records are appended out of order, so the expected lines come from sorting rather than
// insertion. Numbers compare by value, which puts "Filter 2" before "Filter 10" and "AU 2" before
// "AU 10", and names starting with "*" or "#" follow the plain ones.
TEST(FilterDeviceListTree, GroupsAndEntriesComeInTheirOrders) {
  TList<TDeviceInfo> records;
  records.Append(Record("Audio/Effects/VST", "Zeta", "Zeta"));
  records.Append(Record("Audio/Effects/vst", "Alpha", "Alpha"));
  records.Append(Record("Audio/Effects/Native", "Send", "#Send"));
  records.Append(Record("Audio/Effects/Native", "LFO", "*LFO"));
  records.Append(Record("Audio/Effects/Native", "Filter 10", "Filter 10"));
  records.Append(Record("Audio/Effects/Native", "Filter 2", "Filter 2"));
  records.Append(Record("Audio/Effects/Native", "Delay", "Delay"));
  records.Append(Record("Audio/Effects/Native", "Probe", "Testing: Probe"));
  records.Append(Record("Audio/Effects/Native", "Comp", "Dynamics: Comp"));
  records.Append(Record("Audio/Effects/Native", "Zipper", "Zoo: Zipper"));
  records.Append(Record("Audio/Effects/AU 10", "Ten", "Ten"));
  records.Append(Record("Audio/Effects/AU 2", "Two", "Two"));
  // No deeper than the category: listed under its first component.
  records.Append(Record("Audio/Effects", "Loose", "Loose"));
  // A favourite is listed twice: once under "[Favorites]" and once in its own category group.
  TDeviceInfo favourite = Record("Audio/Effects/LADSPA", "Echo", "Echo");
  favourite.mIsFavourite = true;
  records.Append(favourite);

  const TPtr<TRootNode> root = BuildRoot(records);
  // Sub-groups of "Native" end with "Testing" also when another name sorts
  // after it; "VST" and "vst" share the group named by the first record.
  const std::vector<std::string> expected = {
      "[Favorites]", "  Echo",
      "[Native]", "  [Dynamics]", "    Comp", "  [Zoo]", "    Zipper", "  [Testing]", "    Probe",
      "  Delay", "  Filter 2", "  Filter 10", "  *LFO", "  #Send",
      "[AU 2]", "  Two",
      "[AU 10]", "  Ten",
      "[Audio]", "  Loose",
      "[LADSPA]", "  Echo",
      "[VST]", "  Alpha", "  Zeta",
  };
  EXPECT_EQ(Dump(*root), expected);
  // Index 1 is "Native" because "[Favorites]" takes index 0. The path keeps the full category,
  // while the row shows only its last component.
  const auto* pGroup = static_cast<const TGroupNode*>(root->ChildAt(1));
  EXPECT_EQ(Utf8(pGroup->Path()), "Audio/Effects/Native");
  EXPECT_FALSE(pGroup->IsFavoritesGroup());
  EXPECT_TRUE(static_cast<const TGroupNode*>(root->ChildAt(0))->IsFavoritesGroup());
}

TEST(FilterDeviceListTree, SubGroupLessIsAStrictOrderOverManyNames) {
  // A sort with an inconsistent order may run off its range; shuffled
  // names beyond "Testing" must still give one order.
  TList<TDeviceInfo> records;
  const std::vector<std::string> names = {"Zoo", "Kovvels", "Alpha", "Testing", "Yak", "Beta", "Xylo",
                                          "Gamma", "Wolf", "Delta", "Vole", "Eta", "Umbra", "Iota",
                                          "Theta", "Kappa", "Lambda", "Mu", "Nu", "Omicron", "Pi",
                                          "Rho", "Sigma", "Tau", "Upsilon", "Phi", "Chi", "Psi",
                                          "Omega", "Ash", "Birch", "Cedar", "Elm", "Fir"};
  for (const std::string& name : names) {
    records.Append(Record("Audio/Effects/Native", name + " device", name + ": " + name + " device"));
  }
  const TPtr<TRootNode> root = BuildRoot(records);
  const TNodeListViewNode* pNative = root->ChildAt(0);
  ASSERT_EQ(pNative->ChildCount(), static_cast<int>(names.size()));
  // With 34 names the loop compares neighbours among indexes 0 to 31. The last two are left out
  // because "Kovvels" and "Testing" are placed at the end regardless of their names, and are
  // checked separately below.
  for (int i = 1; i < pNative->ChildCount() - 2; ++i) {
    EXPECT_LT(pNative->ChildAt(i - 1)->DisplayText().CompareNatural(pNative->ChildAt(i)->DisplayText()), 0);
  }
  EXPECT_EQ(Utf8(pNative->ChildAt(pNative->ChildCount() - 2)->DisplayText()), "Kovvels");
  EXPECT_EQ(Utf8(pNative->LastChild()->DisplayText()), "Testing");
}

// Hiding affects the category row only: the favourite keeps its undimmed row under "[Favorites]"
// in both dumps, while the category rows are missing or dimmed depending on showHidden.
TEST(FilterDeviceListTree, HiddenDevicesAndFavouritesKeepTheirRowsAndOpacity) {
  TList<TDeviceInfo> records;
  TDeviceInfo hiddenFavourite = Record("Audio/Effects/VST", "Reverb", "Reverb");
  hiddenFavourite.mVisibility = TDeviceInfo::kHidden;
  hiddenFavourite.mIsFavourite = true;
  // The alias groups the favourite under "Rooms"; its category row still follows mPath and stays
  // directly in "VST".
  hiddenFavourite.mAlias = Text("Rooms: Reverb");
  records.Append(hiddenFavourite);
  TDeviceInfo hidden = Record("Audio/Effects/VST", "Chorus", "Chorus");
  hidden.mVisibility = TDeviceInfo::kHidden;
  records.Append(hidden);
  TDeviceInfo bridged = Record("Audio/Effects/VST", "Old", "Old", "Old Short");
  bridged.mExtraValue = 1;
  // A favourite preset gets a row of its own although the device isn't a favourite. That row is
  // built from the short text, hence "Old Short > Warm", and lacks the arrow that the category row
  // shows.
  bridged.mFavouritePresets.Append(Preset("Warm", "Lib"));
  records.Append(bridged);

  // Favourite presets first, then sub-groups, then device entries.
  EXPECT_EQ(Dump(*BuildRoot(records)),
            (std::vector<std::string>{"[Favorites]", "  Old Short > Warm", "  [Rooms]", "    Reverb",
                                      "[VST]", "  Old (\u279C)"}));
  EXPECT_EQ(Dump(*BuildRoot(records, false, true)),
            (std::vector<std::string>{"[Favorites]", "  Old Short > Warm", "  [Rooms]", "    Reverb",
                                      "[VST]", "  Chorus ~", "  Old (\u279C)", "  Reverb ~"}));
}

// Presets from "Bundled Content" sit directly under the device, ahead of the library groups.
// Libraries are sorted, but presets inside one keep the order they were appended in, so "Lead"
// stays before "Bass".
TEST(FilterDeviceListTree, DeviceWithPresetsIsAFoldedGroupOfItsLibraries) {
  TList<TDeviceInfo> records;
  TDeviceInfo synth = Record("Audio/Effects/VST", "Synth", "Synth");
  synth.mPresets.Append(Preset("Pad", "Lib B"));
  synth.mPresets.Append(Preset("Lead", "Lib A"));
  synth.mPresets.Append(Preset("Init", "Bundled Content"));
  synth.mPresets.Append(Preset("Bass", "Lib A"));
  synth.mFavouritePresets.Append(Preset("Lead", "Lib A"));
  records.Append(synth);
  TDeviceInfo doofer = Record("Audio/Effects/Native", "Doofer", "Kovvels: Doofer");
  // Only the preset list is copied, not the favourite presets, so "[Favorites]" gains no row for
  // this device.
  doofer.mPresets = synth.mPresets;
  records.Append(doofer);

  const TPtr<TRootNode> root = BuildRoot(records);
  TNodeListViewNode* pSynth = root->ChildAt(2)->ChildAt(0);
  ASSERT_EQ(Utf8(pSynth->DisplayText()), "Synth");
  EXPECT_TRUE(pSynth->IsFolded());
  EXPECT_TRUE(static_cast<TGroupNode*>(pSynth)->IsPresetHolder());
  pSynth->SetFolded(false);
  // Index 1 is "Lib A", since "Init" takes index 0. "Lib B" stays folded to show that unfolding
  // one library leaves the other alone.
  pSynth->ChildAt(1)->SetFolded(false);
  const std::vector<std::string> expected = {
      "[Favorites]", "  Synth > Lead",
      // "Kovvels" lists its first device's presets and starts unfolded.
      "[Native]", "  [Kovvels]", "    Init", "    [Lib A]+", "    [Lib B]+",
      "[VST]", "  [Synth]", "    Init", "    [Lib A]", "      Lead", "      Bass", "    [Lib B]+",
  };
  EXPECT_EQ(Dump(*root), expected);
  const auto* pLead = static_cast<const TDeviceInfoNode*>(pSynth->ChildAt(1)->ChildAt(0));
  EXPECT_TRUE(pLead->IsPreset());
  EXPECT_TRUE(pLead->IsFavoriteEntry());
  EXPECT_FALSE(static_cast<const TDeviceInfoNode*>(pSynth->ChildAt(1)->ChildAt(1))->IsFavoriteEntry());
}

// With short names on, the group prefixes vanish from both places: "Mine: Best Filter" becomes a
// plain "Best Filter", and the category row takes the short text "Filter". With them off, the same
// record yields the "Mine" and "Maker" sub-groups.
TEST(FilterDeviceListTree, ShortNamesUseTheShortAndFavouriteTexts) {
  TList<TDeviceInfo> records;
  TDeviceInfo record = Record("Audio/Effects/VST", "Maker Filter", "Maker: Maker Filter", "Filter");
  record.mIsFavourite = true;
  record.mAlias = Text("Mine: Best Filter");
  records.Append(record);
  EXPECT_EQ(Dump(*BuildRoot(records, true)),
            (std::vector<std::string>{"[Favorites]", "  Best Filter", "[VST]", "  Filter"}));
  EXPECT_EQ(Dump(*BuildRoot(records, false)),
            (std::vector<std::string>{"[Favorites]", "  [Mine]", "    Best Filter", "[VST]", "  [Maker]",
                                      "    Maker Filter"}));
}

TEST(FilterDeviceListTree, RebuildKeepsGroupNodesAndFoldingByName) {
  TList<TDeviceInfo> records;
  records.Append(Record("Audio/Effects/VST", "Alpha", "Tools: Alpha"));
  records.Append(Record("Audio/Effects/AU", "Beta", "Beta"));
  const TPtr<TRootNode> root = BuildRoot(records);
  TNodeListViewNode* pVst = root->ChildAt(1);
  pVst->ChildAt(0)->SetFolded(true);
  root->ChildAt(0)->SetFolded(true);

  // A new category group appears folded, one emptied by the filter goes.
  root->UpdateDevice(Record("Audio/Effects/AU", "Gamma", "Gamma"));
  root->UpdateDevice(Record("Audio/Effects/VST", "Delta", "TOOLS: Delta"));
  root->UpdateDevice(Record("Audio/Effects/LADSPA", "Eps", "Eps"));
  // The filter returns true for records to keep. It removes nodes, not records: all five devices,
  // two initial and three added, are still counted below.
  root->SetDeviceFilter([](const TDeviceInfo& record) { return record.mCategory != u"Audio/Effects/AU"; });
  root->BuildChildren();
  EXPECT_EQ(Dump(*root), (std::vector<std::string>{"[LADSPA]+", "[VST]", "  [Tools]+"}));
  // Comparing pointers proves that the rebuild reused the node instead of making an equal one.
  // "VST" keeps index 1 because "LADSPA" takes the place "AU" had.
  EXPECT_EQ(root->ChildAt(1), pVst);
  EXPECT_EQ(root->Devices().Count(), 5);

  // A key differing in case joins the group; unfolding rebuilds it.
  root->ChildAt(1)->ChildAt(0)->SetFolded(false);
  EXPECT_EQ(Dump(*root), (std::vector<std::string>{"[LADSPA]+", "[VST]", "  [Tools]", "    Alpha", "    Delta"}));
  TList<TPtr<TDeviceInfoNode>> entries;
  TFilterDeviceListView::CollectDeviceNodes(entries, root.Get());
  ASSERT_EQ(entries.Count(), 2);
  EXPECT_EQ(Utf8(entries[1]->DeviceInfo().mDisplayName), "Delta");
  TNodeListViewNode::TNodes nodes;
  TFilterDeviceListView::CollectNodes(nodes, root.Get());
  // The five are "LADSPA", "VST", "Tools", "Alpha" and "Delta". Neither the root nor "Eps", which
  // belongs to the folded "LADSPA" group, is collected.
  EXPECT_EQ(nodes.Count(), 5);
}

}  // namespace

}  // namespace velmora
