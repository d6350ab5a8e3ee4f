#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gui/keybindings/KeyBindingRow.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/windows/Window.h"
#include "gui/platform/windows/WindowServices.h"
#include "support/TestText.h"

namespace velmora {

namespace KeyBindingsTest {

// A row of a registration table as the user meets it.
struct TTableRow {
  const char* mTopic;
  const char* mName;
  int32_t mCode;
  int32_t mModifiers;
  bool mRepeats;
};

using velmora::LetterKeyCode;

// The category holds exactly the rows in order, each with the handler the
// table gives for its index, and is found by the view class.
template <typename THandlerOf>
void ExpectTable(const TKeyboardBindings& bindings, const char16_t* name,
                 TKeyBindingScope viewClass, const std::vector<TTableRow>& rows,
                 THandlerOf handlerOf) {
  const TKeyboardCategory* category = bindings.CategoryByName(TString(name));
  ASSERT_NE(category, nullptr);
  EXPECT_EQ(bindings.CategoryForViewType(viewClass), category);
  ASSERT_EQ(category->mKeyBindings.NodeCount(), int32_t(rows.size()));
  for (int32_t i = 0; i < int32_t(rows.size()); ++i) {
    const TTableRow& row = rows[size_t(i)];
    SCOPED_TRACE(row.mName);
    const TKeyBinding& binding = *category->mKeyBindings.At(i);
    EXPECT_EQ(VelmoraTest::Utf8(binding.mTopic.Value()), row.mTopic);
    EXPECT_EQ(VelmoraTest::Utf8(binding.mBinding.Value()), row.mName);
    EXPECT_EQ(binding.mKey.KeyCode(), row.mCode);
    EXPECT_EQ(binding.mKey.Modifiers(), row.mModifiers);
    EXPECT_EQ(binding.mAutoRepeat, row.mRepeats);
    EXPECT_EQ(binding.mHandler, TKeyBindingHandler(handlerOf(i)));
  }
}

// The window's registry made anew as the application's kind, for the
// tables a test registers in it.
inline TKeyboardBindings* NewWindowBindings(TWindow& window) {
  SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
  window.ResetKeyBindings();
  SetWindowKeyBindingsCreator(nullptr);
  return dynamic_cast<TKeyboardBindings*>(window.KeyBindings());
}

}  // namespace KeyBindingsTest

}  // namespace velmora
