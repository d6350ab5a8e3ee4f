/*
 * Checks with real X pointer and key events that a text field edits its text in place and writes
 * it to the document only on Return, as a single undo step.
 */
#include <gtest/gtest.h>

#include <string>

#include "gui/views/xvfb/TextFieldXvfbTestSupport.h"

namespace velmora {

namespace {

using ViewsXvfbTest::TNameFieldFixture;

class TextFieldXvfbTest : public TNameFieldFixture {};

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

  // The 8 characters of "Old name" are all selected, so the first key replaces them and the edit
  // reads "new".
  Stroke(XK_n);
  Stroke(XK_e);
  Stroke(XK_w);
  ASSERT_TRUE(EditIs("new"));
  Screenshot("text-field-typing");
  // Undo during the edit takes back one typed letter, "new" to "ne", and leaves the document's
  // name and its undo steps alone.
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
