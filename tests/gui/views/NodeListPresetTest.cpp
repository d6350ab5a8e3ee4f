/*
 * Checks how the unfolded part of a node tree is written as text, read back and applied to a shown
 * tree, and how a preset carries it through its file. Test trees use a short notation: "+" marks
 * an unfolded node and parentheses hold children; TreeSketch builds a tree from it and SketchOf
 * turns one back for comparison. A stored record is a question mark, the depth, another question
 * mark and the name, with parents before their children. The preset tests also need the document
 * classes registered, which their fixture does once for the suite.
 */
#include "gui/views/NodeListPreset.h"

#include <gtest/gtest.h>

#include <string>

#include "NodeListTestSupport.h"
#include "document/xml/NodeRegistry.h"
#include "gui/views/BaseViewsPrefs.h"

namespace velmora {

namespace {

using VelmoraTest::SketchOf;
using VelmoraTest::Text;
using VelmoraTest::TreeSketch;
using VelmoraTest::Utf8;

std::string TreeText(const TPtr<TNodeListViewNode>& root) {
  TLinearNodeTreeRepresentation tree;
  tree.SetRoot(root.Get());
  return Utf8(tree.ToString());
}

// The sketch is made while the representation still exists, because Root gives out a plain
// pointer.
std::string SketchRead(const std::string& text) {
  TLinearNodeTreeRepresentation tree;
  tree.FromString(Text(text));
  return SketchOf(tree.Root());
}

TEST(NodeListTreeTextTest, WritesTheRootAndTheNodesTheTreeShows) {
  struct TCase {
    const char* mTree;
    const char* mText;
  };
  // In the first case A is at depth 1, its child B at 2, and C returns to 1. An unfolded node
  // without children is written just like a folded one, so the text cannot tell the two apart.
  const TCase cases[] = {
      {"Root+(A+(B),C)", "?0?Root?1?A?2?B?1?C"},
      // Folded nodes hide their children; a folded root writes alone.
      {"Root+(A(B),C+(D))", "?0?Root?1?A?1?C?2?D"},
      {"Root(A+(B))", "?0?Root"},
      {"Root+", "?0?Root"},
      {"Dir/With Blank & <xml>+(x)", "?0?Dir/With Blank & <xml>?1?x"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TreeText(TreeSketch(c.mTree)), c.mText) << c.mTree;
  }
  EXPECT_EQ(TreeText(TPtr<TNodeListViewNode>()), "");
  // A subtree writes from depth 0.
  const TPtr<TNodeListViewNode> pRoot = TreeSketch("R+(S+(T+(U)))");
  // Depth counts from the node handed in: S is at depth 1 below R but is written as 0.
  EXPECT_EQ(TreeText(TPtr<TNodeListViewNode>(pRoot->ChildAt(0))), "?0?S?1?T?2?U");
}

TEST(NodeListTreeTextTest, ReadsBackTheUnfoldedPart) {
  struct TCase {
    const char* mText;
    const char* mTree;
  };
  // Reading marks a node as unfolded exactly when records below it follow, so B and a lone Root
  // come back folded. Equal names under one parent stay separate nodes.
  const TCase cases[] = {
      {"?0?Root?1?A?2?B?1?C", "Root+(A+(B),C)"},
      {"?0?Root?1?A?2?B", "Root+(A+(B))"},
      {"?0?Root", "Root"},
      {"", ""},
      // A later root replaces the first.
      {"?0?R?1?A?0?S?1?B", "S+(B)"},
      {"?0?R?1?x?1?x", "R+(x,x)"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SketchRead(c.mText), c.mTree) << c.mText;
  }
}

TEST(NodeListTreeTextTest, BadInputKeepsWhatWasRead) {
  struct TCase {
    const char* mName;
    const char* mText;
    const char* mTree;
  };
  // Reading stops at the first bad record and drops valid ones after it: in "negative depth" C is
  // lost together with B. A jump is accepted and flattened: X at depth 7 lands under B at depth 3,
  // and C at depth 1 still finds its place. Depth 512 is the last one accepted.
  const TCase cases[] = {
      {"negative depth", "?0?R?1?A?-1?B?1?C", "R+(A)"},
      {"missing depth", "?0?R?1?A??B?1?C", "R+(A)"},
      {"non-numeric depth", "?0?R?1?A?x?B?1?C", "R+(A)"},
      {"depth with a sign", "?0?R?1?A?+1?B", "R+(A)"},
      {"no second mark", "?0?R?1Abc", "R"},
      {"a record too short", "?0?R?1A", "R"},
      {"no leading mark", "0?R?1?A", ""},
      {"text after the records", "?0?R?1?A junk", "R+(A junk)"},
      {"empty name", "?0?R?1??2?B", "R"},
      {"depth before any root", "?1?A?0?R", ""},
      // A jump ends at the deepest last child.
      {"depth jump", "?0?R?1?A?2?B?7?X?1?C", "R+(A+(B+(X)),C)"},
      {"depth jump from the root", "?0?R?3?X", "R+(X)"},
      {"deepest allowed", "?0?R?512?X", "R+(X)"},
      {"too deep", "?0?R?513?X", "R"},
      {"huge depth", "?0?R?99999999999999999999?X", "R"},
      {"a mark in a name", "?0?Ro?ot?1?A", "Ro"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SketchRead(c.mText), c.mTree) << c.mName;
  }
  // A name holding "?" is cut there when read back.
  const TPtr<TNodeListViewNode> pRoot = TreeSketch("R+(A?B+(x),C)");
  // A is followed by "?B?", where a depth is expected, so reading ends there and x and C are lost
  // too.
  EXPECT_EQ(SketchRead(TreeText(pRoot)), "R+(A)");
}

TEST(NodeListTreeTextTest, AStoredChainDeeperThanTheLimitStaysShallow) {
  std::string text = "?0?R";
  for (int depth = 1; depth <= 2000; ++depth) {
    text += "?" + std::to_string(depth) + "?n";
  }
  TLinearNodeTreeRepresentation tree;
  tree.FromString(Text(text));
  int depth = 0;
  // Follows the only chain down to its end. Each record up to the limit adds one level, and the
  // first one beyond it ends the reading.
  for (TNodeListViewNode* pNode = tree.Root(); pNode->LastChild(); pNode = pNode->LastChild()) {
    ++depth;
  }
  EXPECT_EQ(depth, TLinearNodeTreeRepresentation::kMaxDepth);
}

TEST(NodeListViewNodeTest, CollectsTheShownNodesDepthFirst) {
  // mResult equals the number of nodes with children that the walk meets, the root and folded ones
  // included: in the fourth case Root, A, D and E give 4. mShown leaves out the root and
  // everything below a folded node.
  struct TCase {
    const char* mTree;
    int mResult;
    const char* mShown;
  };
  const TCase cases[] = {
      {"Leaf", 0, ""},
      {"Folded(A,B)", 1, ""},
      {"Root+(A+(B),C)", 2, "A B C"},
      {"Root+(A(B,C),D+(E+(F)))", 4, "A D E F"},
      {"Root+(A,B,C)", 1, "A B C"},
  };
  for (const TCase& c : cases) {
    const TPtr<TNodeListViewNode> pRoot = TreeSketch(c.mTree);
    TNodeListViewNode::TNodes shown;
    EXPECT_EQ(pRoot->CollectVisible(shown), c.mResult) << c.mTree;
    std::string names;
    for (const TPtr<TNodeListViewNode>& node : shown) {
      names += (names.empty() ? "" : " ") + Utf8(node->Name());
    }
    EXPECT_EQ(names, c.mShown) << c.mTree;
  }
}

TEST(NodeListViewNodeTest, CopiesTheStoredFoldingByName) {
  // Children are matched by name under their parent, and a match takes over the stored state: C,
  // stored without children, gets folded. A different root name protects only the root's own
  // state; its children are still matched. What lies below an unknown name is skipped with it.
  struct TCase {
    const char* mName;
    const char* mShown;
    const char* mStoredText;
    const char* mResult;
  };
  const TCase cases[] = {
      {"a folded tree unfolds the stored Root and A", "Root(A(B(x),y),C(z))", "?0?Root?1?A?2?B",
       "Root+(A+(B(x),y),C(z))"},
      {"unmentioned nodes keep their folding", "Root+(A+(B),C+(D))", "?0?Root?1?C",
       "Root+(A+(B),C(D))"},
      {"another root name keeps the root's state", "Other(A(B))", "?0?Root?1?A?2?B",
       "Other(A+(B))"},
      {"unknown names are skipped", "Root(A(B))", "?0?Root?1?Q?2?B", "Root+(A(B))"},
      {"a folded stored root", "Root+(A+(B))", "?0?Root", "Root(A+(B))"},
  };
  for (const TCase& c : cases) {
    const TPtr<TNodeListViewNode> pShown = TreeSketch(c.mShown);
    TLinearNodeTreeRepresentation stored;
    stored.FromString(Text(c.mStoredText));
    // The stored text has to yield a root, since this dereferences it.
    pShown->CopyExpansionFrom(*stored.Root());
    EXPECT_EQ(SketchOf(pShown.Get()), c.mResult) << c.mName;
  }
}

// A node that knows its children only once unfolded.
class TLazyListNode : public TNodeListViewNode {
 public:
  using TNodeListViewNode::TNodeListViewNode;
  // The check for existing children makes repeated calls harmless. Each child is lazy as well, so
  // the tree has no end and grows only where it is unfolded.
  void BuildChildren() override {
    if (ChildCount() == 0) {
      AddChild(new TLazyListNode(Name() + TString(u"/a")));
    }
  }
  // True even before any child is built, so the node counts as one that can be unfolded.
  bool HasChildren() const override { return true; }
};

TEST(NodeListViewNodeTest, RestoringUnfoldsLazyNodesBeforeLookingAtTheirChildren) {
  const TPtr<TNodeListViewNode> pShown(new TLazyListNode(Text("r")));
  TLinearNodeTreeRepresentation stored;
  stored.FromString(Text("?0?r?1?r/a?2?r/a/a"));
  pShown->CopyExpansionFrom(*stored.Root());
  // r/a/a is stored without children, so it stays folded and its own child is never built.
  EXPECT_EQ(SketchOf(pShown.Get()), "r+(r/a+(r/a/a))");
}

class NodeListPresetTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterDocumentCoreClasses();
    BaseViewsModuleInit(false);
  }
  // Undoes the set-up in reverse order.
  static void TearDownTestSuite() {
    BaseViewsModuleExit();
    UnregisterDocumentCoreClasses();
  }
};

TEST_F(NodeListPresetTest, KeepsTheTreeTextAndTheSelectionThroughTheFile) {
  // mSelected is kept as plain text: in "folded tree" it names a node that the tree does not have,
  // and still comes back unchanged.
  struct TCase {
    const char* mName;
    const char* mTree;
    const char* mSelected;
    const char* mElements;
  };
  const TCase cases[] = {
      {"unfolded tree", "/library/+(Samples/+(Kicks/),Instruments/)", "/library/Samples/",
       "<TreeInfo>?0?/library/?1?Samples/?2?Kicks/?1?Instruments/</TreeInfo>"
       "<SelectedNodeName>/library/Samples/</SelectedNodeName>"},
      {"folded tree", "/library/(Samples/)", "/library/Instruments/",
       "<TreeInfo>?0?/library/</TreeInfo>"},
      {"escaped text", "a&b+(<c>)", "", "<TreeInfo>?0?a&amp;b?1?&lt;c&gt;</TreeInfo>"},
      {"no tree", "", "", ""},
  };
  for (const TCase& c : cases) {
    const TPtr<TNodeListViewNode> pTree =
        *c.mTree ? TreeSketch(c.mTree) : TPtr<TNodeListViewNode>();
    const TPtr<TNodeListPreset> pSaved(new TNodeListPreset(pTree.Get(), Text(c.mSelected)));
    TMemoryStream stream;
    pSaved->SaveToMemory(stream);
    const std::string xml(reinterpret_cast<const char*>(stream.Data()), stream.Size());
    // Whitespace is removed here and from the expected elements, so that the file's indentation
    // does not matter.
    std::string compact;
    for (char ch : xml) {
      if (ch != '\n' && ch != ' ' && ch != '\t') compact += ch;
    }
    std::string elements = c.mElements;
    std::erase(elements, ' ');
    // The empty elements of "no tree" are found in any text, so that case rests on the loading
    // below.
    EXPECT_NE(compact.find(elements), std::string::npos) << c.mName << "\n" << xml;

    const TPtr<TNodeListPreset> pPreset(new TNodeListPreset());
    pPreset->LoadFromMemory(stream);
    EXPECT_EQ(Utf8(pPreset->SelectedNodeName()), c.mSelected) << c.mName;
    // What the text keeps: the unfolded part.
    TLinearNodeTreeRepresentation expected;
    // Compares against the tree after a trip through the text, not against the sketch:
    // "/library/(Samples/)" comes back as "/library/" alone, because folded children are not
    // stored.
    expected.FromString(Text(TreeText(pTree)));
    EXPECT_EQ(SketchOf(pPreset->Tree()), SketchOf(expected.Root())) << c.mName;
  }
}

TEST_F(NodeListPresetTest, ANewTreeReplacesTheOldOneAndOnlyThePresetsAreRegistered) {
  // The sketched tree is a temporary that is released at the end of the statement, so the preset
  // has to keep hold of what it needs. The same goes for SetTree below.
  const TPtr<TNodeListPreset> pPreset(new TNodeListPreset(TreeSketch("/a/").Get()));
  pPreset->SetTree(TreeSketch("/b/").Get());
  ASSERT_NE(pPreset->Tree(), nullptr);
  EXPECT_EQ(Utf8(pPreset->Tree()->Name()), "/b/");
  pPreset->SetTree(nullptr);
  EXPECT_EQ(pPreset->Tree(), nullptr);
  EXPECT_TRUE(IsDocumentNodeClassRegistered(u"TNodeListPreset"));
  EXPECT_TRUE(IsDocumentNodeClassRegistered(u"TDocumentList<TNodeListPreset>"));
  // The tree is saved as text inside the preset, so its nodes need no registered class of their
  // own.
  EXPECT_FALSE(IsDocumentNodeClassRegistered(u"TNodeListViewNode"));
}

}  // namespace

}  // namespace velmora
