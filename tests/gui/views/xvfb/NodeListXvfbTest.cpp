#include <gtest/gtest.h>

#include <string>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/NodeListView.h"
#include "gui/views/NodeListTestSupport.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"

// Last: the X headers define common words as macros.
#include <X11/keysym.h>

namespace velmora {

namespace {

using ViewsXvfbTest::TBodyWindowFixture;
using VelmoraTest::FindNodeNamed;
using VelmoraTest::TreeSketch;
using VelmoraTest::Utf8;

// A node list of 240 x 200 over a small library in a window of 260 x 220,
// drawn with the default skin.
class NodeListXvfbTest : public TBodyWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mSkin.emplace();
    TFontEngine::CreateInstance();
    OpenWindow(TSurfaceSize{260, 220});
    mpTree = TreeSketch("Library+(Drums+(Kick,Snare,Toms(Low,High)),Keys(Piano,Organ),Bass)");
    mpList = new TNodeListView();
    mpList->SetPosition(10, 10);
    mpList->SetSize(240, 200);
    mpList->SetRootNode(mpTree.Get());
    mpFrame->AddChild(mpList);
    ASSERT_TRUE(ShowWindow());
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    Pump();
  }
  void TearDown() override {
    ReleaseMouseCapture(0, 0, 0);
    mpList.Reset();
    mpTree.Reset();
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    TFontEngine::DestroyInstance();
    mSkin.reset();
  }

  TNodeListViewNode* Node(const std::string& name) const {
    return FindNodeNamed(mpTree.Get(), name);
  }
  // Points in the window: on a row's fold icon and on its text.
  TPoint FoldPoint(const std::string& name) const {
    const int32_t row = mpList->RowOfNode(Node(name));
    return TPoint{mpList->Position().mX + 2 + mpList->RowIndent(row) + 3,
                  mpList->Position().mY + row * mpList->RowHeight() + 6};
  }
  TPoint TextPoint(const std::string& name) const {
    const TPoint fold = FoldPoint(name);
    return TPoint{fold.mX + TNodeListView::IndentWidth() + 12, fold.mY};
  }
  bool SelectedIs(const std::string& name) {
    return WaitUntil([&] {
      Pump();
      const TNodeListViewNode* pNode = mpList->SelectedNode();
      return (pNode ? Utf8(pNode->Name()) : std::string()) == name;
    });
  }
  bool FoldedIs(const std::string& name, bool folded) {
    return WaitUntil([&] { return Pump() || Node(name)->IsFolded() == folded; });
  }

  // Decodes the fold icons.
  SkinRig::TImageFilePort mPort;
  TPtr<TNodeListViewNode> mpTree;
  TPtr<TNodeListView> mpList;
};

TEST_F(NodeListXvfbTest, ClicksOnFoldIconsAndTheArrowKeysFoldTheTree) {
  mShotPrefix = "node-list-";
  Screenshot("xvfb-start");
  // A click on Drums' icon folds it and selects nothing.
  Click(FoldPoint("Drums"));
  EXPECT_TRUE(FoldedIs("Drums", true));
  EXPECT_EQ(mpList->SelectedNode(), nullptr);
  EXPECT_EQ(mpList->ItemCount(), 4);
  // A click on Keys' text selects it; Right unfolds it, Left folds it.
  Click(TextPoint("Keys"));
  ASSERT_TRUE(SelectedIs("Keys"));
  Stroke(XK_Right);
  EXPECT_TRUE(FoldedIs("Keys", false));
  EXPECT_EQ(mpList->ItemCount(), 6);
  Stroke(XK_Down);
  EXPECT_TRUE(SelectedIs("Piano"));
  Screenshot("xvfb-keys-unfolded");
  // Left on a leaf folds its parent and selects it; again, up to the root.
  Stroke(XK_Left);
  EXPECT_TRUE(FoldedIs("Keys", true));
  EXPECT_TRUE(SelectedIs("Keys"));
  Stroke(XK_Left);
  EXPECT_TRUE(FoldedIs("Library", true));
  EXPECT_TRUE(SelectedIs("Library"));
  EXPECT_EQ(mpList->ItemCount(), 1);
  Stroke(XK_Right);
  EXPECT_TRUE(FoldedIs("Library", false));
  // The folding below the root stayed as it was.
  EXPECT_EQ(mpList->ItemCount(), 4);
  // A click on a folded icon below the selection unfolds it and keeps
  // Library selected.
  Click(FoldPoint("Drums"));
  EXPECT_TRUE(FoldedIs("Drums", false));
  EXPECT_TRUE(SelectedIs("Library"));
  Screenshot("xvfb-end");
}

}  // namespace

}  // namespace velmora
