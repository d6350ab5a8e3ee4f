/*
 * Tests a tree shown as a list: which nodes get a row, what folding, searching and rebuilding do
 * to the selection, and what is painted. The fixture hands a sketched tree to a view; a test then
 * acts by mouse, key or direct call and compares the rows as one string. Fold state lives in the
 * nodes and the view derives its rows from it, so a node folded directly needs a rebuild before
 * the rows are read. Mouse points are worked out from the current rows and have to be asked for
 * again once rows have moved.
 */
#include "gui/views/NodeListView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gui/views/BasicViewsTestSupport.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/NodeListPreset.h"
#include "gui/views/NodeListTestSupport.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using ControlsTest::TScopedFonts;
using VelmoraTest::FindNodeNamed;
using VelmoraTest::SketchOf;
using VelmoraTest::Text;
using VelmoraTest::TreeSketch;
using VelmoraTest::Utf8;

// The rows as "Lib .Drums* ..Kick": a dot per indent step, the selected
// rows marked.
std::string RowsOf(const TNodeListView& view) {
  // The view gives indents in pixels, so the division turns them into steps: with a step of 7, an
  // indent of 14 gives two dots.
  std::string rows;
  for (int32_t row = 0; row < view.ItemCount(); ++row) {
    if (!rows.empty()) rows += " ";
    rows += std::string(size_t(view.RowIndent(row) / TNodeListView::IndentWidth()), '.');
    rows += Utf8(view.NodeAtRow(row)->Name());
    if (view.IsSelected(row)) rows += "*";
  }
  return rows;
}

// A node list of 200 x 180 at (10, 10) in a 320 x 240 window, drawn with
// the default skin, real icons and fonts.
class NodeListViewTest : public ControlsFixture {
 protected:
  NodeListViewTest() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{320, 240});
    mpFrame->SetSize(320, 240);
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = TSkinColors::Instance()->MainColor(TSkinColors::kBodyBack).Value();
    NewView();
  }
  ~NodeListViewTest() override {
    // This body runs before the members are destroyed, so the fixture lets go of the view, its
    // frame and its window while mpTree still holds the tree.
    mpView = nullptr;
    mpFrame = nullptr;
    mpWindow = nullptr;
    mRig.mRoots.clear();
  }

  // A fresh view in place of the last.
  void NewView() {
    // The constructor calls this with no view yet. Later calls take the old view out first, and
    // settings such as a hidden root row start over with the new one.
    if (mpView) mpFrame->RemoveChild(mpView.Get());
    mpView = new TNodeListView();
    mpView->SetPosition(10, 10);
    mpView->SetSize(200, 180);
    mpFrame->AddChild(mpView);
  }
  void Show(const std::string& sketch) {
    mpTree = TreeSketch(sketch);
    mpView->SetRootNode(mpTree.Get());
  }
  TNodeListViewNode* Node(const std::string& name) const {
    // Show must have run, as the search begins by reading the root's name. With duplicate names
    // this gives the first one, depth first, even if it is inside a folded node and has no row.
    return FindNodeNamed(mpTree.Get(), name);
  }
  void Select(const std::string& name) { mpView->SelectIndex(mpView->RowOfNode(Node(name))); }
  std::string Selected() const {
    const TNodeListViewNode* pNode = mpView->SelectedNode();
    return pNode ? Utf8(pNode->Name()) : std::string();
  }
  int32_t RowY(int32_t row) const { return mpView->RowRect(row).mY + 5; }
  // A point on the fold icon of a row (rows start 2 pixels in), and one
  // on its text.
  int32_t FoldX(int32_t row) const {
    // For a view at x 10 and a row with no indent this is 10 + 2 + 0 + 3 = 15, three pixels into
    // the fold step that begins at 12. One step deeper it is 22.
    return mpView->AbsoluteOrigin().mX + 2 + mpView->RowIndent(row) + 3;
  }
  int32_t TextX(int32_t row) const { return FoldX(row) + TNodeListView::IndentWidth() + 10; }
  bool Key(int32_t code, int32_t modifiers = kKeyModifierNone, int32_t released = 0) {
    return mpView->OnKeyboardEvent(TKeyboardKey(code, modifiers), released, false);
  }
  void Search(const std::string& text) {
    mpView->ShowSearchField();
    mpView->SetSearchText(Text(text));
  }

  TScopedFonts mFonts;
  TPtr<TNodeListView> mpView;
  TPtr<TNodeListViewNode> mpTree;
};

TEST_F(NodeListViewTest, AHiddenRootRowIndentsItsChildrenAtZeroAndLeavesMakeItFlat) {
  // The generated fold icons are 9 pixels wide.
  EXPECT_EQ(TNodeListView::IndentWidth(), 7);
  // IsFlat goes by the root's children, not by the rows: hidden and folded, Lib(A,B) shows no row
  // yet is flat, while a root without children is not. One child with children of its own makes it
  // false, folded or not.
  struct TCase {
    const char* mTree;
    bool mHideRoot;
    const char* mRows;
    bool mFlat;
  };
  const TCase cases[] = {
      {"Lib+(A,B)", false, "Lib .A .B", false},
      {"Lib+(A,B)", true, "A B", true},
      {"Lib+(A+(x),B)", true, "A .x B", false},
      {"Lib+(A(x),B)", true, "A B", false},
      {"Lib(A,B)", true, "", true},
      {"Lib", true, "", false},
  };
  for (const TCase& c : cases) {
    NewView();
    if (c.mHideRoot) mpView->HideRootRow();
    Show(c.mTree);
    // A new root is shown unfolded; fold it again where the sketch does.
    if (std::string(c.mTree).find("Lib(") == 0) {
      // Only the fifth case gets here. The fold is set on the node, not through the view, so the
      // rows have to be rebuilt before they are read.
      mpTree->SetFolded(true);
      mpView->RebuildRows();
    }
    EXPECT_EQ(RowsOf(*mpView), c.mRows) << c.mTree << (c.mHideRoot ? " hidden" : "");
    EXPECT_EQ(mpView->IsFlat(), c.mFlat) << c.mTree << (c.mHideRoot ? " hidden" : "");
    EXPECT_EQ(mpView->ShowsRootRow(), !c.mHideRoot);
  }
}

TEST_F(NodeListViewTest, TheSearchKeepsMatchesTheirAncestorsAndAncestorsOfMatches) {
  // Toms and Bass start folded, so Kick2 and Sub are found only when the search expands. Matching
  // ignores case and accepts part of a name, and * stands for any run of characters: k*2 finds
  // Kick2 but not Kick.
  const char* const kTree = "Lib+(Drums+(Kick,Snare,Toms(Kick2)),Keys+(Piano,Organ),Bass(Sub))";
  struct TCase {
    const char* mSearch;
    bool mExpands;
    bool mHideRoot;
    const char* mRows;
  };
  const TCase cases[] = {
      // The whole tree unfolds: matches inside folded nodes count.
      {"kick", true, false, "Lib .Drums ..Kick ..Toms ...Kick2"},
      {"sub", true, false, "Lib .Bass ..Sub"},
      // A matching unfolded ancestor brings its descendants.
      {"drums", true, false, "Lib .Drums ..Kick ..Snare ..Toms ...Kick2"},
      {"lib", true, false,
       "Lib .Drums ..Kick ..Snare ..Toms ...Kick2 .Keys ..Piano ..Organ .Bass ..Sub"},
      // A hidden root brings nothing.
      {"lib", true, true, ""},
      {"k*2", true, true, "Drums .Toms ..Kick2"},
      {"nothing", true, false, ""},
      // Without expansion nothing inside folded nodes shows or counts.
      {"kick", false, false, "Lib .Drums ..Kick"},
      {"sub", false, false, ""},
      {"o", false, true, "Drums .Toms Keys .Piano .Organ"},
  };
  for (const TCase& c : cases) {
    NewView();
    if (c.mHideRoot) mpView->HideRootRow();
    if (!c.mExpands) mpView->DisableSearchExpansion();
    Show(kTree);
    Search(c.mSearch);
    EXPECT_EQ(RowsOf(*mpView), c.mRows) << c.mSearch << (c.mExpands ? "" : " not expanding");
    // The expansion changes the nodes themselves, not just the rows: Toms ends up unfolded even
    // after searches that do not show it, such as sub or nothing.
    EXPECT_EQ(Node("Toms")->IsFolded(), !c.mExpands) << c.mSearch;
  }
}

TEST_F(NodeListViewTest, TheSearchKeepsTheSelectedItemAndAnEmptyOrHiddenSearchShowsTheTree) {
  Show("Lib+(Drums+(Kick,Snare),Keys(Kick2))");
  // Snare is row 3 here and row 2 while the search hides Kick, so the selection has to follow the
  // node and not the row number.
  Select("Snare");
  Search("sn");
  EXPECT_EQ(RowsOf(*mpView), "Lib .Drums ..Snare*");
  Search("");
  // Keys was folded in the sketch; the search unfolded it, and clearing the text does not fold it
  // back.
  EXPECT_EQ(RowsOf(*mpView), "Lib .Drums ..Kick ..Snare* .Keys ..Kick2");
  Search("kick");
  // Snare has no row under this search, so its selection is dropped, and it does not return with
  // the row once the field is hidden.
  EXPECT_EQ(RowsOf(*mpView), "Lib .Drums ..Kick .Keys ..Kick2");
  mpView->HideSearchField();
  EXPECT_EQ(RowsOf(*mpView), "Lib .Drums ..Kick ..Snare .Keys ..Kick2");
}

TEST_F(NodeListViewTest, RebuildsKeepTheSelectedNodeNotTheFirstOfItsName) {
  Show("R+(A+(Kick,Snare),B+(Kick))");
  // Chosen by row because Node would return the first Kick: the rows are R, A, Kick, Snare, B,
  // Kick, numbered 0 to 5.
  mpView->SelectIndex(5);
  const TNodeListViewNode* pSecondKick = mpView->SelectedNode();
  ASSERT_EQ(pSecondKick->Parent(), Node("B"));
  Search("kick");
  EXPECT_EQ(RowsOf(*mpView), "R .A ..Kick .B ..Kick*");
  EXPECT_EQ(mpView->SelectedNode(), pSecondKick);
  Search("");
  // CollapseAll takes away the selected node's row and the selection with it, and unfolding again
  // does not restore it. Folding by the icon differs: it moves the selection to the folded node.
  mpView->CollapseAll();
  mpView->ExpandAll();
  EXPECT_EQ(mpView->SelectedNode(), nullptr);
  mpView->SelectIndex(5);
  const int32_t row = mpView->RowOfNode(Node("A"));
  Mouse(FoldX(row), RowY(row), kMouseLeftDown);
  Mouse(FoldX(row), RowY(row), kMouseLeftUp);
  EXPECT_EQ(mpView->SelectedNode(), pSecondKick);
  mpView->RebuildRows();
  EXPECT_EQ(RowsOf(*mpView), "R .A .B ..Kick*");
}

TEST_F(NodeListViewTest, FoldingKeepsTheSameNodeSelected) {
  struct TCase {
    const char* mName;
    const char* mTree;
    const char* mToggled;
    const char* mSelected;
    const char* mRows;
  };
  // The rows are those after one click on the fold icon of mToggled. In the first case C moves
  // from row 6 to 6 - 3 = 3. In the fifth, unfolding A brings in a1, a2 and also x, as a2 is
  // already unfolded, so B moves from row 2 to 5. Folding A over the selected y, two levels down,
  // selects A.
  const TCase cases[] = {
      // Five rows below the node, past its three shown descendants.
      {"below the folded part", "R+(A+(a1,a2,a3),B,C,D)", "A", "C", "R .A .B .C* .D"},
      {"inside the folded part", "R+(A+(a1,a2+(x,y),a3),B)", "A", "y", "R .A* .B"},
      {"on the folded node", "R+(A+(a1),B)", "A", "A", "R .A* .B"},
      {"above the folded node", "R+(A+(a1),B+(b1))", "B", "a1", "R .A ..a1* .B"},
      {"below an unfolded node", "R+(A(a1,a2+(x)),B)", "A", "B", "R .A ..a1 ..a2 ...x .B*"},
      {"on the unfolded node", "R+(A(a1),B)", "A", "A", "R .A* ..a1 .B"},
  };
  for (const TCase& c : cases) {
    Show(c.mTree);
    Select(c.mSelected);
    const int32_t row = mpView->RowOfNode(Node(c.mToggled));
    EXPECT_TRUE(Mouse(FoldX(row), RowY(row), kMouseLeftDown)) << c.mName;
    EXPECT_TRUE(Mouse(FoldX(row), RowY(row), kMouseLeftUp)) << c.mName;
    EXPECT_EQ(RowsOf(*mpView), c.mRows) << c.mName;
  }
}

TEST_F(NodeListViewTest, FoldingNearTheEndKeepsTheRowsInView) {
  mpView->SetSize(200, 5 * TListView::kDefaultRowHeight);
  Show("R+(A,B,C,D+(d1,d2,d3,d4,d5,d6))");
  // R, A to D and d1 to d6 are 11 rows in a view 5 rows high, so asking for 100 is cut to 11 - 5 =
  // 6.
  mpView->SetFirstVisibleRow(100);
  EXPECT_EQ(mpView->FirstVisibleRow(), 6);
  // Row 4 is D itself; with row 6 on top its fold icon would lie above the visible part and could
  // not be pressed.
  mpView->SetFirstVisibleRow(4);
  const int32_t row = mpView->RowOfNode(Node("D"));
  Mouse(FoldX(row), RowY(row), kMouseLeftDown);
  Mouse(FoldX(row), RowY(row), kMouseLeftUp);
  EXPECT_EQ(mpView->ItemCount(), 5);
  // The five rows left all fit, so keeping row 4 on top would show one row and four empty lines.
  EXPECT_EQ(mpView->FirstVisibleRow(), 0);
}

TEST_F(NodeListViewTest, AFoldIconPressTogglesAndItsReleaseSelectsNothing) {
  Show("R+(A+(a1),B)");
  Select("B");
  const int32_t row = mpView->RowOfNode(Node("A"));
  // Either side of the icon is the row's text, not the icon.
  EXPECT_FALSE(mpView->FoldIconAt(FoldX(row) - 3, RowY(row)));
  // The hit range leaves out both ends of the 7-pixel step. A is one step in, with FoldX at 22, so
  // x 20 hits while 19 and 26 miss.
  EXPECT_FALSE(mpView->FoldIconAt(FoldX(row) - 3 + TNodeListView::IndentWidth(), RowY(row)));
  EXPECT_TRUE(mpView->FoldIconAt(FoldX(row) - 2, RowY(row)));
  EXPECT_FALSE(mpView->FoldIconAt(FoldX(2), RowY(2)));  // a1 has no children

  Mouse(FoldX(row), RowY(row), kMouseLeftDown);
  // The fold happens on the press. B stays selected although its row number drops from 3 to 2, and
  // the release, which lands on A, must not select A.
  EXPECT_TRUE(Node("A")->IsFolded());
  EXPECT_EQ(Selected(), "B");
  Mouse(FoldX(row), RowY(row), kMouseLeftUp);
  EXPECT_EQ(Selected(), "B");
  // An auto-repeat click toggles nothing.
  Mouse(FoldX(row), RowY(row), kMouseLeftDown, kMouseFlagRepeated);
  EXPECT_TRUE(Node("A")->IsFolded());
  Mouse(FoldX(row), RowY(row), kMouseLeftUp);
  // A double click on the icon toggles once more; on the text it
  // activates the row, which toggles too.
  Mouse(FoldX(row), RowY(row), kMouseLeftDoubleClick);
  EXPECT_FALSE(Node("A")->IsFolded());
  Mouse(FoldX(row), RowY(row), kMouseLeftUp);
  EXPECT_EQ(Selected(), "B");
  Mouse(TextX(row), RowY(row), kMouseLeftDoubleClick);
  Mouse(TextX(row), RowY(row), kMouseLeftUp);
  // On the text the double click goes through activation, so A is selected as well as folded; on
  // the icon B stayed selected.
  EXPECT_TRUE(Node("A")->IsFolded());
  EXPECT_EQ(Selected(), "A");
  // Return activates the selected row.
  GrabKeyboardFocus(mpView.Get());
  EXPECT_TRUE(mpView->HandleKeyboardEvent(TKeyboardKey(kKeyCodeReturn, 0), 0, false));
  EXPECT_EQ(RowsOf(*mpView), "R .A* ..a1 .B");
  // A press on the text selects as in any list.
  Mouse(TextX(3), RowY(3), kMouseLeftDown);
  Mouse(TextX(3), RowY(3), kMouseLeftUp);
  EXPECT_EQ(Selected(), "B");
}

TEST_F(NodeListViewTest, LeftAndRightFoldAndAreTakenEvenWhenNothingChanges) {
  struct TCase {
    const char* mName;
    bool mHideRoot;
    const char* mSelected;
    int32_t mKey;
    int32_t mModifiers;
    int mTaken;  // -1: the list's answer, not asked here
    const char* mRows;
  };
  // Left folds an unfolded node; on a leaf or a folded node it folds the parent and selects that.
  // From B this folds the root and leaves R alone. With the root row hidden there is no parent row
  // to go to, so nothing changes, yet the key still counts as taken.
  const TCase cases[] = {
      {"Left folds an unfolded node", false, "A", kKeyCodeLeft, 0, true, "R .A* .B"},
      {"Left on a leaf folds the parent", false, "x", kKeyCodeLeft, 0, true, "R .A* .B"},
      {"Left up to the root", false, "B", kKeyCodeLeft, 0, true, "R*"},
      {"Left on a top-level node without the root row", true, "B", kKeyCodeLeft, 0, true,
       "A .x B*"},
      {"Right unfolds", false, "B", kKeyCodeRight, 0, true, "R .A ..x .B* ..y"},
      {"Right on an unfolded node", false, "A", kKeyCodeRight, 0, true, "R .A* ..x .B"},
      {"modifiers go to the list", false, "A", kKeyCodeLeft, kKeyModifierControl, false,
       "R .A* ..x .B"},
      {"nothing selected", false, "", kKeyCodeRight, 0, -1, "R .A ..x .B"},
  };
  for (const TCase& c : cases) {
    NewView();
    if (c.mHideRoot) mpView->HideRootRow();
    Show("R+(A+(x),B(y))");
    if (*c.mSelected) Select(c.mSelected);
    const bool taken = Key(c.mKey, c.mModifiers);
    if (c.mTaken >= 0) EXPECT_EQ(taken, c.mTaken != 0) << c.mName;
    EXPECT_EQ(RowsOf(*mpView), c.mRows) << c.mName;
    // A release is the list's and changes nothing.
    Key(c.mKey, c.mModifiers, 1);
    EXPECT_EQ(RowsOf(*mpView), c.mRows) << c.mName;
  }
}

TEST_F(NodeListViewTest, TheStoredFoldingComesBackAndExpandAllAndCollapseAllReachEveryNode) {
  Show("Lib+(Drums(Kick,Toms(Low)),Keys(Piano))");
  const TPtr<TNodeListPreset> pPreset(new TNodeListPreset());
  TNodeListPreset& preset = *pPreset;
  // The text gives a depth and a name for each unfolded node. Drums and Toms are listed and get
  // unfolded; Keys is not and stays folded.
  preset.mTreeInfo.FromString(Text("?0?Lib?1?Drums?2?Toms?3?Low"));
  mpView->RestoreExpansion(preset.Tree());
  EXPECT_EQ(RowsOf(*mpView), "Lib .Drums ..Kick ..Toms ...Low .Keys");
  mpView->CollapseAll();
  EXPECT_EQ(RowsOf(*mpView), "Lib .Drums .Keys");
  // The rows cannot tell whether Toms was folded too, since the folded Drums hides it, so the
  // whole tree is checked. The root alone stays unfolded.
  EXPECT_EQ(SketchOf(mpTree.Get()), "Lib+(Drums(Kick,Toms(Low)),Keys(Piano))");
  mpView->ExpandAll();
  // ExpandAll marks leaves as unfolded as well, which is why the stored text below also lists
  // Kick, Low and Piano.
  EXPECT_EQ(SketchOf(mpTree.Get()), "Lib+(Drums+(Kick+,Toms+(Low+)),Keys+(Piano+))");
  // What the view shows is what a preset stores.
  preset.SetTree(mpTree.Get());
  EXPECT_EQ(Utf8(preset.mTreeInfo.ToString()), "?0?Lib?1?Drums?2?Kick?2?Toms?3?Low?1?Keys?2?Piano");

  // The same root again changes nothing; another one is shown unfolded.
  mpView->CollapseAll();
  mpView->SetRootNode(mpTree.Get());
  EXPECT_EQ(RowsOf(*mpView), "Lib .Drums .Keys");
  const TPtr<TNodeListViewNode> pOther = TreeSketch("Other(x)");
  mpView->SetRootNode(pOther.Get());
  EXPECT_EQ(RowsOf(*mpView), "Other .x");
  mpView->SetRootNode(nullptr);
  EXPECT_EQ(mpView->ItemCount(), 0);
}

// A folder whose children the owner lists when it is unfolded.
class TListedFolderNode : public TNodeListViewNode {
 public:
  // The listing is borrowed, not copied: the vector must outlive the node, and a change to it
  // shows at the next BuildChildren.
  TListedFolderNode(const TString& name, std::vector<std::string>* listing)
      : TNodeListViewNode(name), mpListing(listing) {}
  bool HasChildren() const override { return true; }
  void BuildChildren() override {
    // Clearing first makes the call repeatable; otherwise each new listing would be added to the
    // old one.
    RemoveAllChildren();
    for (const std::string& name : *mpListing) AddChild(new TNodeListViewNode(Text(name)));
  }
  std::vector<std::string>* mpListing;
};

TEST_F(NodeListViewTest, ATreeChangeListsUnfoldedNodesAnewAndKeepsTheSelectionValid) {
  std::vector<std::string> listing = {"a", "b", "c"};
  const TPtr<TNodeListViewNode> pRoot(new TListedFolderNode(Text("Folder"), &listing));
  mpView->SetRootNode(pRoot.Get());
  mpView->SelectIndex(3);
  EXPECT_EQ(RowsOf(*mpView), "Folder .a .b .c*");
  listing = {"a"};
  // Listing anew replaces the child nodes. The selected c is no longer among them, so the
  // selection becomes empty instead of moving to another row.
  mpView->OnTreeChanged();
  EXPECT_EQ(RowsOf(*mpView), "Folder .a");
  EXPECT_EQ(mpView->SelectedNode(), nullptr);
}

TEST_F(NodeListViewTest, ACutRowShowsItsNodesTextAsTooltip) {
  mpView->SetSize(120, 100);
  Show("Lib+(Drums+(Acoustic Kick,An acoustic kick drum with a long name))");
  Mouse(TextX(2), RowY(2), kMouseMove);
  EXPECT_EQ(Utf8(mpView->ToolTip()), "");
  Mouse(TextX(3), RowY(3), kMouseMove);
  EXPECT_EQ(Utf8(mpView->ToolTip()), "An acoustic kick drum with a long name");
  // The tree has rows 0 to 3, so this point lies past the last one and clears the tooltip that row
  // 3 left.
  Mouse(TextX(0), RowY(6), kMouseMove);
  EXPECT_EQ(Utf8(mpView->ToolTip()), "");
}

// A node drawn dimmed and without bold.
class TDimmedNode : public TNodeListViewNode {
 public:
  using TNodeListViewNode::TNodeListViewNode;
  float TextOpacity() const override { return 0.5f; }
};

TEST_F(NodeListViewTest, RowsDrawFoldIconsAtTheirIndentAndBoldFolders) {
  mpView->SetSize(200, 120);
  Show("Library+(Drums+(Kick,Snare,Toms(Low,High)),Keys(Piano),Bass)");
  mpView->SelectIndex(mpView->RowOfNode(Node("Snare")));
  GrabKeyboardFocus(mpView.Get());
  TMemorySurface* pSurface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(pSurface, nullptr);
  SkinRig::WriteScreenshot(*pSurface, "node-list-unfolded");
  const TColor text = mpView->TextColor();
  // The fold icon's ink lies within its indent step; a leaf has none.
  const auto inkInIcon = [&](int32_t row) {
    int count = 0;
    // Scans the 9 columns of the icon, two more than the step of 7, over 13 lines from the top of
    // the row. For Drums, one step in, that is x 19 to 27.
    for (int32_t x = FoldX(row) - 3; x < FoldX(row) - 3 + 9; ++x) {
      for (int32_t y = RowY(row) - 5; y < RowY(row) + 8; ++y) {
        if (pSurface->Pixel(TPoint{x, y}) == text) ++count;
      }
    }
    return count;
  };
  EXPECT_GT(inkInIcon(1), 0);                                // Drums, unfolded
  EXPECT_GT(inkInIcon(mpView->RowOfNode(Node("Toms"))), 0);  // folded
  EXPECT_EQ(inkInIcon(mpView->RowOfNode(Node("Kick"))), 0);  // a leaf

  mpView->ShowSearchField();
  mpView->SetSearchText(Text("o"));
  pSurface = mRig.Draw(mpWindow.Get());
  SkinRig::WriteScreenshot(*pSurface, "node-list-search");

  // Folders bold or not, the row of a folder draws differently; a dimmed
  // text mixes half way to the back colour.
  mpView->SetSearchText(TString());
  mpView->HideSearchField();
  mpView->CollapseAll();
  pSurface = mRig.Draw(mpWindow.Get());
  SkinRig::WriteScreenshot(*pSurface, "node-list-folded");
  // Captures pSurface by reference, so it reads the surface of the latest Draw. It returns copies
  // of the pixels, which keeps the bold row available for comparison after the next Draw.
  const auto rowPixels = [&](int32_t row) {
    std::vector<TColor> pixels;
    for (int32_t x = 10; x < 210; ++x) {
      for (int32_t y = RowY(row) - 5; y < RowY(row) + 8; ++y) {
        pixels.push_back(pSurface->Pixel(TPoint{x, y}));
      }
    }
    return pixels;
  };
  const std::vector<TColor> bold = rowPixels(1);
  mpView->SetFoldersBold(false);
  EXPECT_FALSE(mpView->ShowsFoldersBold());
  pSurface = mRig.Draw(mpWindow.Get());
  EXPECT_NE(rowPixels(1), bold);

  const TPtr<TNodeListViewNode> pDimmed(new TDimmedNode(Text("Dimmed Dimmed Dimmed")));
  mpView->SetRootNode(pDimmed.Get());
  pSurface = mRig.Draw(mpWindow.Get());
  const TColor back = mpView->BackgroundColor();
  // Blends each channel in whole numbers: 0 over 255 gives (0 * 128 + 255 * 128) >> 8 = 127, not
  // 128. The comparison below is exact, so this rounding has to agree with that of the drawing.
  const TColor half((text.mRed * 128 + back.mRed * 128) >> 8,
                    (text.mGreen * 128 + back.mGreen * 128) >> 8,
                    (text.mBlue * 128 + back.mBlue * 128) >> 8);
  int fullInk = 0;
  int halfInk = 0;
  for (int32_t x = 10; x < 210; ++x) {
    for (int32_t y = 10; y < 23; ++y) {
      const TColor pixel = pSurface->Pixel(TPoint{x, y});
      fullInk += pixel == text;
      halfInk += pixel == half;
    }
  }
  EXPECT_EQ(fullInk, 0);
  EXPECT_GT(halfInk, 0);
}

// Lists that show folder icons of their own hide the fold icons: the
// indent step stays empty, the text keeps its place, and folding is left
// to the keys and to activation.
TEST_F(NodeListViewTest, HiddenFoldIconsLeaveTheIndentStepEmptyAndFoldingToKeys) {
  mpView->SetSize(200, 120);
  Show("Library+(Drums+(Kick,Snare),Keys(Piano),Bass)");
  mpView->HideRootRow();
  const int32_t drums = mpView->RowOfNode(Node("Drums"));
  const int32_t keys = mpView->RowOfNode(Node("Keys"));
  // The pixels of a row's fold step and of the rest of the row.
  const auto stepAndText = [&](int32_t row) {
    // Draws anew on each call, so the result follows the current settings. The first 9 columns go
    // to the step, the rest up to x 207 to the text.
    TMemorySurface* pSurface = mRig.Draw(mpWindow.Get());
    std::vector<TColor> step;
    std::vector<TColor> text;
    const int32_t stepLeft = FoldX(row) - 3;
    for (int32_t x = stepLeft; x < 208; ++x) {
      for (int32_t y = RowY(row) - 5; y < RowY(row) + 8; ++y) {
        (x < stepLeft + 9 ? step : text).push_back(pSurface->Pixel(TPoint{x, y}));
      }
    }
    return std::make_pair(step, text);
  };
  const auto uniform = [](const std::vector<TColor>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(),
                       [&](const TColor& pixel) { return pixel == pixels.front(); });
  };
  const auto shownDrums = stepAndText(drums);
  const auto shownKeys = stepAndText(keys);
  EXPECT_FALSE(uniform(shownDrums.first));
  EXPECT_FALSE(uniform(shownKeys.first));

  mpView->SetShowFoldIcons(false);
  EXPECT_FALSE(mpView->ShowsFoldIcons());
  TMemorySurface* pSurface = mRig.Draw(mpWindow.Get());
  SkinRig::WriteScreenshot(*pSurface, "node-list-no-fold-icons");
  for (const int32_t row : {drums, keys}) {
    const auto hidden = stepAndText(row);
    EXPECT_TRUE(uniform(hidden.first)) << row;
    // Equal pixels right of the step mean that the text did not move into the space of the icon.
    EXPECT_EQ(hidden.second, (row == drums ? shownDrums : shownKeys).second) << row;
    EXPECT_EQ(mpView->RowIndent(row), 0);
  }
  EXPECT_EQ(mpView->RowIndent(mpView->RowOfNode(Node("Kick"))), TNodeListView::IndentWidth());

  // Where the icon was, a press selects and folds nothing.
  EXPECT_FALSE(mpView->FoldIconAt(FoldX(keys), RowY(keys)));
  Mouse(FoldX(keys), RowY(keys), kMouseLeftDown);
  Mouse(FoldX(keys), RowY(keys), kMouseLeftUp);
  EXPECT_EQ(Selected(), "Keys");
  EXPECT_TRUE(Node("Keys")->IsFolded());
  EXPECT_TRUE(Key(kKeyCodeRight));
  EXPECT_EQ(RowsOf(*mpView), "Drums .Kick .Snare Keys* .Piano Bass");
  EXPECT_TRUE(Key(kKeyCodeLeft));
  EXPECT_EQ(RowsOf(*mpView), "Drums .Kick .Snare Keys* Bass");
  // Activation still toggles: a double click where the icon of Drums was folds it and takes the
  // selection over from Keys.
  Mouse(FoldX(drums), RowY(drums), kMouseLeftDoubleClick);
  Mouse(FoldX(drums), RowY(drums), kMouseLeftUp);
  EXPECT_EQ(RowsOf(*mpView), "Drums* Keys Bass");
}

}  // namespace

}  // namespace velmora
