#include <gtest/gtest.h>

#include <string>

#include "document/nodes/DocumentNode.h"
#include "document/nodes/DocumentRoot.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/TextField.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora {

namespace {

using ViewsXvfbTest::TBodyWindowFixture;

// The document the field edits: one undoable name.
class TNameDocument : public TDocumentRoot {
 public:
  TNameDocument() {
    AddMember(&mName, u"Name", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<TString> mName;
};

// A window of 240 x 60 in the theme with one text field on the document's
// name.
class TextFieldXvfbTest : public TBodyWindowFixture {
 protected:
  static void SetUpTestSuite() {
    RegisterDocumentCoreClasses();
    RegisterSkinColorsUpgrades();
  }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }

  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mSkin.emplace();
    TFontEngine::CreateInstance();
    mpDocument = new TNameDocument();
    mpDocument->mName.SetValue(TString(u"Old name"));
    OpenWindow(TSurfaceSize{240, 60}, mpDocument.Get());
    mpField = new TTextField(mpDocument->mName, kBackgroundValueBox);
    mpField->SetPosition(20, 20);
    mpField->SetSize(200, 18);
    mpFrame->AddChild(mpField);
    ASSERT_TRUE(ShowWindow());
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    Pump();
  }
  void TearDown() override {
    ReleaseMouseCapture(0, 0, 0);
    mpField.Reset();
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    TFontEngine::DestroyInstance();
    mSkin.reset();
  }

  bool EditIs(const std::string& text) {
    return WaitUntil([&] { return Pump() || VelmoraTest::Utf8(mpField->Text()) == text; });
  }

  TPtr<TNameDocument> mpDocument;
  TPtr<TTextField> mpField;
};

TEST_F(TextFieldXvfbTest, TypedKeysEditUndoAndReturnCommitsOneStep) {
  Screenshot("text-field-idle");
  MoveTo(60, 29);
  Pump();
  Button(1, true);
  Pump();
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpField->IsEditing(); }));
  EXPECT_EQ(mpField->AnchorPosition(), 0);  // the first click selects all
  EXPECT_EQ(mpField->CursorPosition(), 8);
  EXPECT_FALSE(mpWindow->WantsImeDisabled());

  Stroke(XK_n);
  Stroke(XK_e);
  Stroke(XK_w);
  ASSERT_TRUE(EditIs("new"));
  Screenshot("text-field-typing");
  Stroke(XK_z, XK_Control_L);
  ASSERT_TRUE(EditIs("ne"));
  EXPECT_EQ(VelmoraTest::Utf8(mpDocument->mName.Value()), "Old name");
  EXPECT_FALSE(mpDocument->CanUndo());

  Stroke(XK_Return);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !mpField->IsEditing(); }));
  EXPECT_EQ(VelmoraTest::Utf8(mpDocument->mName.Value()), "ne");
  Screenshot("text-field-committed");
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpDocument->CanUndo(); }));  // at the release
  mpDocument->Undo();
  EXPECT_EQ(VelmoraTest::Utf8(mpDocument->mName.Value()), "Old name");
  EXPECT_FALSE(mpDocument->CanUndo());  // the whole edit was one step
}

}  // namespace

}  // namespace velmora
