/*
 * Creates the shared hook list, adds two hooks that differ only in category, and checks that they
 * come back in the order of adding, that emptying clears them, and that Instance is null after
 * Destroy.
 */
#include "scripting/ScriptingFileImportHooks.h"

#include <gtest/gtest.h>

namespace velmora {

namespace {

TEST(ScriptingFileImportHooksTest, KeepsTheHooksInOrderUntilEmptied) {
  TScriptingFileImportHooks::Create(false);
  TScriptingFileImportHooks& hooks = *TScriptingFileImportHooks::Instance();
  for (const char16_t* category : {u"Song", u"Sample"}) {
    hooks.AddFileImportHook(
        {TString(category), TStringList(), [](const TString&) { return true; }});
  }
  ASSERT_EQ(hooks.FileImportHooks().size(), 2u);
  EXPECT_EQ(hooks.FileImportHooks()[1].mCategory, TString(u"Sample"));
  hooks.RemoveAllFileImportHooks();
  EXPECT_TRUE(hooks.FileImportHooks().empty());
  TScriptingFileImportHooks::Destroy();
  EXPECT_EQ(TScriptingFileImportHooks::Instance(), nullptr);
}

}  // namespace

}  // namespace velmora
