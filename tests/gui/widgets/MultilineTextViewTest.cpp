/*
 * Checks the read-only text view on its own and inside a message box. The stand-alone tests
 * compare it with its inner field, covering size, lines, fitting to a width and copying a
 * selection. The message box tests go through Show, which hands a body to the next modal loop and
 * then opens the dialog; each body ends by typing Escape. The clipboard starts each test as
 * "before", so a copy that should not happen is told apart from one that should.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/application/Clipboard.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/MessageDialog.h"
#include "gui/widgets/MultilineTextView.h"
#include "gui/widgets/Widgets.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DialogTest::NamedKey;
using DialogTest::TDialogRig;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// The dialogs' rig (DejaVu Sans for every role, one 1000 x 700 monitor)
// with the widgets started, so that the toolkit makes the widgets' text
// view, and a clipboard.
class MultilineTextViewTest : public testing::Test {
 protected:
  // The rig is a member and so already exists when the widgets start; the destructor stops them
  // while it still does.
  MultilineTextViewTest() {
    StartWidgets();
    // A clipboard that is already there is left alone, and only one made here is destroyed again.
    if (!TClipboard::TextSlot()) {
      TClipboard::CreateInstance();
      mMadeClipboard = true;
    }
    TClipboard::SetTextContent(TClipboard::TextSlot(), Text("before"));
  }
  ~MultilineTextViewTest() override {
    if (mMadeClipboard) TClipboard::DestroyInstance();
    StopWidgets();
  }
  static std::string Clipboard() {
    return Utf8(TClipboard::GetTextContent(TClipboard::TextSlot()));
  }
  // A message box shown with the body as the user's input.
  static TString Show(const char* text, const std::function<void(TMessageDialog&)>& body) {
    // Queued before the dialog opens, because ShowMessageDialog returns only with the answer. The
    // body is captured by reference, which holds since Show outlives that call. A window of
    // another type makes the cast throw.
    WindowTest::RunNextModalLoop(
        [&](TWindow& window) { body(dynamic_cast<TMessageDialog&>(window)); });
    TStringList buttons;
    buttons.Append(Text("Copy"));
    buttons.Append(Text("Close"));
    return ShowMessageDialog(kInfoMessage, Text(text), Text("Caption"), buttons, TString());
  }

  TDialogRig mRig;
  bool mMadeClipboard = false;
};

// SetSize and SetLines must reach the inner field and the list alike, not just the view.
TEST_F(MultilineTextViewTest, IsAReadOnlyFieldOfItsOwnSizeAndLines) {
  TStringList lines;
  lines.Append(Text("First"));
  lines.Append(Text("Second"));
  const TPtr<TMultilineTextView> view(new TMultilineTextView(lines));
  EXPECT_EQ(view->Size(), (TSurfaceSize{120, 108}));
  EXPECT_EQ(view->Field().Size(), view->Size());
  EXPECT_TRUE(view->Field().IsReadOnly());
  EXPECT_EQ(view->Lines().Count(), 2);
  view->SetSize(200, 50);
  EXPECT_EQ(view->Field().Size(), (TSurfaceSize{200, 50}));
  TStringList other;
  other.Append(Text("Only"));
  view->SetLines(other);
  // Stops the test here if the list is empty, since the next line reads its first string.
  ASSERT_EQ(view->Lines().Count(), 1);
  EXPECT_EQ(Utf8(view->Lines().Value(0)), "Only");
}

TEST_F(MultilineTextViewTest, SetTextAndFitSizesTheViewToItsWrappedText) {
  struct TCase {
    const char* mText;
    int32_t mMaximumWidth;
  };
  const TCase cases[] = {
      {"One short line", 400},
      {"Two\nlines", 400},
      {"A sentence long enough that it wraps into several lines at this width", 120},
  };
  for (const TCase& c : cases) {
    const TPtr<TMultilineTextView> view(new TMultilineTextView());
    view->SetTextAndFit(Text(c.mText), c.mMaximumWidth);
    // The field fitted on its own the same way.
    TParagraphStrings strings;
    const TPtr<TMultilineTextField> field(new TMultilineTextField(strings));
    field->SetTextAndFitSize(Text(c.mText), c.mMaximumWidth);
    EXPECT_EQ(view->Size(), field->Size()) << c.mText;
    EXPECT_EQ(view->Field().Size(), view->Size()) << c.mText;
    // Turns the height back into a line count: 4 pixels belong to no line, the rest is whole
    // lines.
    const int32_t lines = (view->Height() - 4) / TMultilineTextField::kLineHeight;
    if (c.mMaximumWidth == 120) {
      EXPECT_GT(lines, 2) << c.mText;
      // The fitted width may pass the limit by up to 26 pixels, so 146 is still accepted for 120.
      EXPECT_LE(view->Width(), 120 + 26) << c.mText;
    } else {
      // At 400 nothing wraps, so the count equals the text's own lines: 1 and 2.
      EXPECT_EQ(lines, Text(c.mText).CountLines()) << c.mText;
      EXPECT_LT(view->Width(), 400) << c.mText;
    }
  }
}

TEST_F(MultilineTextViewTest, CopiesOnlyASelection) {
  const TPtr<TMultilineTextView> view(new TMultilineTextView());
  view->SetTextAndFit(Text("Alpha\nBeta"), 400);
  view->CopySelection();
  EXPECT_EQ(Clipboard(), "before");
  view->SelectAll();
  view->CopySelection();
  EXPECT_EQ(Clipboard(), "Alpha\nBeta");
  // A fresh value is needed, because the clipboard already holds the text that a wrong second copy
  // would write.
  TClipboard::SetTextContent(TClipboard::TextSlot(), Text("later"));
  view->ClearSelection();
  view->CopySelection();
  EXPECT_EQ(Clipboard(), "later");
  view->ClearText();
  EXPECT_FALSE(view->Field().HasText());
}

TEST_F(MultilineTextViewTest, TheMessageBoxCopiesTheSelectionWithControlC) {
  const TString answer = Show("Disk full.\nNothing was saved.", [](TMessageDialog& dialog) {
    ASSERT_NE(dynamic_cast<TMultilineTextView*>(dialog.MessageView()), nullptr);
    // Nothing selected yet: Control+C copies nothing.
    TDialogRig::Type(&dialog, NamedKey(kKeyCodeA + 2, kKeyModifierControl));
    EXPECT_EQ(Clipboard(), "before");
    // Control+A selects the whole message, so that the same Control+C as before now has something
    // to copy.
    TDialogRig::Type(&dialog, NamedKey(kKeyCodeA, kKeyModifierControl));
    TDialogRig::Type(&dialog, NamedKey(kKeyCodeA + 2, kKeyModifierControl));
    EXPECT_TRUE(dialog.IsVisible());  // not the "Copy" button
    // The copy cleared the selection.
    auto* view = dynamic_cast<TMultilineTextView*>(dialog.MessageView());
    EXPECT_FALSE(view->Field().HasSelection());
    TDialogRig::Type(&dialog, NamedKey(kKeyCodeEscape));
  });
  // Read after the dialog has closed: the copied text outlasts it and keeps its line break.
  EXPECT_EQ(Clipboard(), "Disk full.\nNothing was saved.");
  EXPECT_EQ(Utf8(answer), "Close");
}

TEST_F(MultilineTextViewTest, AMessageHigherThanTwoThirdsOfTheWorkAreaIsCutToThem) {
  std::string text;
  for (int line = 0; line < 60; ++line) text += "Line " + std::to_string(line) + "\n";
  Show(text.c_str(), [&](TMessageDialog& dialog) {
    auto* view = dynamic_cast<TMultilineTextView*>(dialog.MessageView());
    ASSERT_NE(view, nullptr);
    const TPtr<TMultilineTextView> fitted(new TMultilineTextView());
    // The uncut reference, fitted to 400 like the message in the box.
    fitted->SetTextAndFit(Text(text), 400);
    EXPECT_GT(fitted->Height(), 700 * 2 / 3);
    // Multiplied before dividing: 1400 / 3 gives 466, while 2 / 3 first would give 0.
    EXPECT_EQ(view->Height(), 700 * 2 / 3);
    EXPECT_EQ(view->Width(), fitted->Width() + 20);
    EXPECT_EQ(view->Field().Size(), view->Size());
    TDialogRig::Type(&dialog, NamedKey(kKeyCodeEscape));
  });
}

}  // namespace

}  // namespace velmora
