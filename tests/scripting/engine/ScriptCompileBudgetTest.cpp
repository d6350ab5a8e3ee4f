#include <gtest/gtest.h>

#include <thread>

#include "scripting/engine/ScriptCompileBudget.h"

namespace velmora {

// Compiles of one load share its budget, each within its slice; a budget
// made inside another and one of another thread change nothing.
TEST(ScriptCompileBudgetTest, CompilesShareTheOutermostBudgetOfTheirThread) {
  EXPECT_EQ(500u, TScriptCompileBudget::GrantedMilliseconds(500));
  {
    const TScriptCompileBudget load(250, 100);
    EXPECT_EQ(100u, TScriptCompileBudget::GrantedMilliseconds(500));
    EXPECT_EQ(40u, TScriptCompileBudget::GrantedMilliseconds(40));
    TScriptCompileBudget::Spend(100);
    {
      const TScriptCompileBudget nested(1000, 1000);
      TScriptCompileBudget::Spend(100);
      EXPECT_EQ(50u, TScriptCompileBudget::GrantedMilliseconds(500));
    }
    uint32_t elsewhere = 0;
    std::thread other([&elsewhere] { elsewhere = TScriptCompileBudget::GrantedMilliseconds(500); });
    other.join();
    EXPECT_EQ(500u, elsewhere);
    TScriptCompileBudget::Spend(400);
    EXPECT_EQ(0u, TScriptCompileBudget::GrantedMilliseconds(500));
  }
  EXPECT_EQ(500u, TScriptCompileBudget::GrantedMilliseconds(500));
}

}  // namespace velmora
