/*
 * Turns the main window's key-binding registry into a tree of nodes and paints each binding's key
 * at the end of its row. ShowAllCategories and ShowCategory set the mode and call RebuildTree,
 * which reads the registry afresh, sets a new root, selects the first row and has the page read
 * the selection. The application's notification about rebuilt bindings leads to the same
 * RebuildTree. The page in turn asks SelectedBinding and SelectedCategory, which derive their
 * answers from the type of the selected node and its parents.
 */
#include "gui/keybindings/pages/KeyboardBindingListView.h"

#include "gui/keybindings/KeyboardBindings.h"
#include "gui/keybindings/pages/KeyboardConfigsView.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/pages/ConfigsPageFactories.h"
#include "gui/views/Control.h"
#include "gui/views/TextField.h"

namespace velmora {

namespace {

constexpr int32_t kBindingRowHeight = 13;
// Between a binding's name and its key.
constexpr int32_t kNameToHintGap = 6;

// Within one topic the first comparison is a tie, so the binding name decides. Natural order puts
// "Track 2" before "Track 10".
bool BindingLess(const TKeyBinding* a, const TKeyBinding* b) {
  const int topics = a->mTopic.Value().CompareNatural(b->mTopic.Value());
  if (topics != 0) return topics < 0;
  return a->mBinding.Value().CompareNatural(b->mBinding.Value()) < 0;
}

// The category's bindings of the topic, in binding order.
TList<TKeyBinding*> BindingsOfTopic(const TKeyboardCategory& category, const TString& topic) {
  TList<TKeyBinding*> bindings;
  for (int i = 0; i < category.mKeyBindings.NodeCount(); ++i) {
    TKeyBinding* binding = category.mKeyBindings.At(i);
    // An empty topic selects the bindings that have none; TCategoryNode relies on this for the
    // rows directly under a category.
    if (binding->mTopic.Value() == topic) bindings.Append(binding);
  }
  bindings.Sort(&BindingLess);
  return bindings;
}

void AppendBindingNodes(TNodeListViewNode& parent, const TList<TKeyBinding*>& bindings) {
  for (TKeyBinding* binding : bindings) {
    parent.AddChild(new TKeyboardBindingListView::TBindingNode(*binding));
  }
}

}  // namespace

// ---- nodes

TKeyboardBindingListView::TRootNode::TRootNode(const TList<TPtr<TKeyboardCategory>>& categories)
    : TNodeListViewNode(TString(u"Keybindings")), mCategories(categories) {}

void TKeyboardBindingListView::TRootNode::BuildChildren() {
  // Clearing first lets the build run again without doubling the rows.
  RemoveAllChildren();
  for (const TPtr<TKeyboardCategory>& category : mCategories) {
    const TPtr<TCategoryNode> node(new TCategoryNode(*category));
    // A category node's constructor leaves it without children, unlike that of a topic node, so it
    // is filled here before it joins the root.
    node->BuildChildren();
    AddChild(node.Get());
  }
}

TKeyboardBindingListView::TCategoryNode::TCategoryNode(TKeyboardCategory& category)
    : TNodeListViewNode(category.mIdentifier.Value()), mpCategory(&category) {}

void TKeyboardBindingListView::TCategoryNode::BuildChildren() {
  // Topics in the order of their first binding, not sorted.
  TStringList topics;
  for (int i = 0; i < mpCategory->mKeyBindings.NodeCount(); ++i) {
    const TString& topic = mpCategory->mKeyBindings.At(i)->mTopic.Value();
    // Only the first appearance of a topic counts: bindings with the topics B, A, B and none give
    // the list B, A.
    if (!topic.IsEmpty() && topics.IndexOf(topic) < 0) topics.Append(topic);
  }
  RemoveAllChildren();
  for (const TString& topic : topics) AddChild(new TTopicNode(*mpCategory, topic));
  // Added after the topics, so the bindings without a topic stand at the end of the category.
  AppendBindingNodes(*this, BindingsOfTopic(*mpCategory, TString()));
}

TKeyboardBindingListView::TTopicNode::TTopicNode(TKeyboardCategory& category, const TString& topic)
    : TNodeListViewNode(topic), mpCategory(&category), mTopic(topic) {
  // Called from the constructor, this runs TTopicNode's own version even if a derived class
  // overrides it. Both members it reads are already set.
  BuildChildren();
}

void TKeyboardBindingListView::TTopicNode::BuildChildren() {
  RemoveAllChildren();
  AppendBindingNodes(*this, BindingsOfTopic(*mpCategory, mTopic));
}

TKeyboardBindingListView::TBindingNode::TBindingNode(TKeyBinding& binding)
    : TNodeListViewNode(binding.mBinding.Value()), mpBinding(&binding) {}

// ---- the list

TKeyboardBindingListView::TKeyboardBindingListView(TKeyboardConfigsView* page) : mPage(page) {
  HideRootRow();
  SetRowHeight(kBindingRowHeight);
  const TKeyBindingsApplicationHooks& hooks = KeyBindingsApplicationHooks();
  // Both the hook and the observable it returns may be null. The list then follows registry
  // changes only when someone calls RebuildTree.
  if (TObservable* rebuilt = hooks.mpKeyBindingBang ? hooks.mpKeyBindingBang() : nullptr) {
    rebuilt->AddObserver(this, &TKeyboardBindingListView::OnKeyBindingsRebuilt);
  }
}

TKeyboardBindingListView::~TKeyboardBindingListView() = default;

void TKeyboardBindingListView::RebuildTree() {
  const TKeyboardBindings* bindings = MainWindowKeyboardBindings();
  if (!bindings || bindings->CategoryCount() == 0) {
    // This path leaves before the selection steps below, so the page is told directly and drops
    // what it took from the old tree.
    SetRootNode(nullptr);
    if (TKeyboardConfigsView* page = mPage.Get()) page->UpdateSelection();
    Invalidate();
    return;
  }
  const TStringList names = SortedKeyBindingCategoryNames(*bindings);
  TPtr<TNodeListViewNode> root;
  if (mShowAll) {
    TList<TPtr<TKeyboardCategory>> categories;
    for (const TString& name : names) {
      // A name without a category is skipped, so TRootNode can dereference each entry it gets.
      if (TKeyboardCategory* category = bindings->CategoryByName(name)) {
        categories.Append(TPtr<TKeyboardCategory>(category));
      }
    }
    root = new TRootNode(categories);
  } else if (mCategoryIndex >= 0 && mCategoryIndex < names.Count()) {
    // The index counts in the same sorted names that the page's menu uses. When it is out of
    // range, or the name has no category, root stays null and the list gets no tree.
    if (TKeyboardCategory* category = bindings->CategoryByName(names[mCategoryIndex])) {
      root = new TCategoryNode(*category);
    }
  }
  SetRootNode(root.Get());
  OnSearchChanged();
  // Row 0 is chosen only after the new root and the search have settled the rows, and only if
  // there is one.
  if (ItemCount() > 0) SelectIndex(0);
  // The old row 0 may stand for a binding of a replaced registry: the page
  // reads the selection anew even when the index stayed.
  OnSelectionChanged();
  Invalidate();
}

void TKeyboardBindingListView::ShowAllCategories() {
  if (mShowAll) return;
  mShowAll = true;
  RebuildTree();
}

void TKeyboardBindingListView::ShowCategory(int32_t index) {
  // mCategoryIndex keeps its value while all categories are shown, so the index alone can't tell
  // that nothing changes. After ShowCategory(2) and ShowAllCategories, a second ShowCategory(2)
  // must rebuild.
  if (!mShowAll && index == mCategoryIndex) return;
  mShowAll = false;
  mCategoryIndex = index;
  RebuildTree();
}

TKeyBinding* TKeyboardBindingListView::SelectedBinding() const {
  const auto* node = dynamic_cast<const TBindingNode*>(SelectedNode());
  return node ? &node->Binding() : nullptr;
}

TKeyboardCategory* TKeyboardBindingListView::SelectedCategory() const {
  const TNodeListViewNode* node = SelectedNode();
  // With nothing selected the cast of the null node also gives null, so this line covers that case
  // before node->Parent() is reached.
  if (!dynamic_cast<const TBindingNode*>(node)) return nullptr;
  // The category is one step up for a binding without a topic and two steps up for one inside a
  // topic. The walk works the same whether the category is the root or a child of TRootNode.
  for (node = node->Parent(); node; node = node->Parent()) {
    if (const auto* category = dynamic_cast<const TCategoryNode*>(node)) {
      return &category->Category();
    }
  }
  return nullptr;
}

void TKeyboardBindingListView::OnSelectionChanged() {
  if (TKeyboardConfigsView* page = mPage.Get()) page->UpdateSelection();
}

void TKeyboardBindingListView::OnRowActivated(int32_t index, int32_t flags) {
  auto* field = dynamic_cast<TTextField*>(mpLearnField.Get());
  // Without a learn field, or on a category or topic row, activation keeps the base list's
  // behaviour.
  if (field && dynamic_cast<const TBindingNode*>(NodeAtRow(index))) {
    field->BeginEditing();
    return;
  }
  TNodeListView::OnRowActivated(index, flags);
}

void TKeyboardBindingListView::OnKeyBindingsRebuilt(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  // Other kinds of notification are ignored, so the tree is read only once the change is complete.
  if (kind == kNotifyAfterChange) RebuildTree();
}

// ---- drawing

TPtr<TControl> TKeyboardBindingListView::KeyHintOfRow(int32_t row) const {
  const auto* node = dynamic_cast<const TBindingNode*>(NodeAtRow(row));
  if (!node || !node->Binding().HasKey()) return TPtr<TControl>();
  // A control made for this call alone, never added to the view tree. DrawRow and DrawRowText both
  // take the hint's width from here, which keeps the key and the shortened name in step.
  const TPtr<TControl> control(new TControl());
  control->SetKey(node->Binding().mKey);
  control->SetKeyBindingHandler(node->Binding().mHandler);
  return control;
}

void TKeyboardBindingListView::DrawRow(TSurface& surface, int32_t y, int32_t index,
                                       const TColor& textColor, const TColor& backColor) {
  // The base draws the row first; the key is then painted over it.
  TNodeListView::DrawRow(surface, y, index, textColor, backColor);
  const TPtr<TControl> hint = KeyHintOfRow(index);
  if (!hint) return;
  // With the origin at 0, rows 300 wide and a hint of 40, the key starts at 300 - 40 - 4 = 256.
  const int32_t x = AbsoluteOrigin().mX + RowsWidth() - hint->KeyHintWidth() - kKeyHintInset;
  hint->DrawKeyHintAt(surface, TPoint{x, y}, textColor, backColor);
}

void TKeyboardBindingListView::DrawRowText(TSurface& surface, const TPoint& point, int32_t width,
                                           int32_t row, const TColor& textColor,
                                           const TColor& backColor, TFontRole role) {
  const TPtr<TControl> hint = KeyHintOfRow(row);
  // The name ends kNameToHintGap before the key: with the key at 256 the limit is 250, so a name
  // starting at 20 gets at most 230. Without a hint the limit works out to the given width, and
  // nothing is cut.
  const int32_t hintLeft = hint ? AbsoluteOrigin().mX + RowsWidth() - hint->KeyHintWidth() -
                                      kKeyHintInset - kNameToHintGap
                                : point.mX + width;
  TNodeListView::DrawRowText(surface, point, std::min(width, hintLeft - point.mX), row, textColor,
                             backColor, role);
}

}  // namespace velmora
