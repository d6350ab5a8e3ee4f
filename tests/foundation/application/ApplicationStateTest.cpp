/*
 * Checks that the start state belongs to the current instance, reads false where none exists, and
 * that the answer about held notifications comes from an installable query and is false without
 * one.
 */
#include <gtest/gtest.h>

#include "foundation/application/ApplicationState.h"

namespace velmora {
namespace {

TEST(ApplicationStateTest, StartStateIsPerInstanceAndFalseUntilSet) {
  const int32_t index = CreateInstanceGlobals();
  {
    TScopedInstanceContext context(index);
    TApplicationState::Create(false);
    EXPECT_FALSE(ApplicationIsInitialized());
    TApplicationState::Instance()->SetInitialized(true);
    EXPECT_TRUE(ApplicationIsInitialized());
    const int32_t other = CreateInstanceGlobals();
    {
      TScopedInstanceContext otherContext(other);
      EXPECT_FALSE(ApplicationIsInitialized());  // no state there at all
    }
    DestroyInstanceGlobals(other);
    // Must run while the context is current, before the instance globals go.
    TApplicationState::Destroy();
  }
  DestroyInstanceGlobals(index);
}

TEST(ApplicationStateTest, DocumentHoldsNotificationsOnlyWhenTheInstalledQueryAnswersSo) {
  EXPECT_FALSE(ApplicationDocumentHoldsNotifications());  // nothing installed
  SetDocumentNotificationsHeldQuery([] { return true; });
  EXPECT_TRUE(ApplicationDocumentHoldsNotifications());
  // Uninstalls the query, which would otherwise stay in force for later tests.
  SetDocumentNotificationsHeldQuery(nullptr);
  EXPECT_FALSE(ApplicationDocumentHoldsNotifications());
}

}  // namespace
}  // namespace velmora
