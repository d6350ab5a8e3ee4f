#pragma once

#include <gtest/gtest.h>

#include <string>

#include "document/nodes/DocumentNode.h"
#include "document/nodes/DocumentRoot.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/TextField.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora {

namespace ViewsXvfbTest {

// The document a field edits: one undoable name.
class TNameDocument : public TDocumentRoot {
 public:
  TNameDocument() {
    AddMember(&mName, u"Name", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<TString> mName;
};

// A window of 240 x 60 in the theme with one value-box field (20, 20,
// 200 x 18) on the document's name "Old name", focused; keys by XTest.
class TNameFieldFixture : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mpDocument = new TNameDocument();
    mpDocument->mName.SetValue(TString(u"Old name"));
    OpenThemedWindow(TSurfaceSize{240, 60}, mpDocument.Get());
    mpField = new TTextField(mpDocument->mName, kBackgroundValueBox);
    mpField->SetPosition(20, 20);
    mpField->SetSize(200, 18);
    mpFrame->AddChild(mpField);
    ASSERT_TRUE(ShowWindow());
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    Pump();
  }
  void TearDown() override {
    mpField.Reset();
    CloseThemedWindow();
  }

  // The field's text (the edit while editing) becomes the text.
  bool EditIs(const std::string& text) {
    return WaitUntil([&] { return Pump() || VelmoraTest::Utf8(mpField->Text()) == text; });
  }
  std::string Name() const { return VelmoraTest::Utf8(mpDocument->mName.Value()); }

  TPtr<TNameDocument> mpDocument;
  TPtr<TTextField> mpField;
};

}  // namespace ViewsXvfbTest

}  // namespace velmora
