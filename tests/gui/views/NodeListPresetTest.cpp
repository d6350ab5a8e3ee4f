#include "gui/views/NodeListPreset.h"

#include <gtest/gtest.h>

#include "gui/views/BaseViewsPrefs.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

class NodeListPresetTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterDocumentCoreClasses();
    BaseViewsModuleInit(false);
  }
  static void TearDownTestSuite() {
    BaseViewsModuleExit();
    UnregisterDocumentCoreClasses();
  }
};

TEST_F(NodeListPresetTest, KeepsTheTreeAndTheSelectionThroughTheFile) {
  struct TCase {
    const char* mName;
    bool mWithTree;
    bool mFolded;
    const char* mSelected;
  };
  const TCase cases[] = {
      {"unfolded tree", true, false, "/library/Samples/"},
      {"folded tree", true, true, "/library/Instruments/"},
      {"no tree", false, true, ""},
  };
  for (const TCase& c : cases) {
    TNodeListViewNode* pRoot = nullptr;
    if (c.mWithTree) {
      pRoot = new TNodeListViewNode(Text("/library/"));
      pRoot->SetFolded(c.mFolded);
    }
    const TPtr<TNodeListPreset> pSaved(new TNodeListPreset(pRoot, Text(c.mSelected)));
    TMemoryStream stream;
    pSaved->SaveToMemory(stream);

    const TPtr<TNodeListPreset> pPreset(new TNodeListPreset());
    pPreset->LoadFromMemory(stream);
    EXPECT_EQ(Utf8(pPreset->SelectedNodeName()), c.mSelected) << c.mName;
    ASSERT_EQ(pPreset->Tree() != nullptr, c.mWithTree) << c.mName;
    if (c.mWithTree) {
      EXPECT_EQ(Utf8(pPreset->Tree()->Name()), "/library/") << c.mName;
      EXPECT_EQ(pPreset->Tree()->IsFolded(), c.mFolded) << c.mName;
    }
  }
}

TEST_F(NodeListPresetTest, ANewTreeReplacesTheOldOne) {
  const TPtr<TNodeListPreset> pPreset(new TNodeListPreset(new TNodeListViewNode(Text("/a/"))));
  pPreset->SetTree(new TNodeListViewNode(Text("/b/")));
  ASSERT_NE(pPreset->Tree(), nullptr);
  EXPECT_EQ(Utf8(pPreset->Tree()->Name()), "/b/");
  pPreset->SetTree(nullptr);
  EXPECT_EQ(pPreset->Tree(), nullptr);
}

}  // namespace

}  // namespace velmora
