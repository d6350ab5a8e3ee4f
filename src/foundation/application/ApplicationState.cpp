#include "foundation/application/ApplicationState.h"

#include <atomic>

namespace velmora {

namespace {

std::atomic<TDocumentNotificationsHeldQuery> gNotificationsHeldQuery{nullptr};

}  // namespace

TApplicationState::~TApplicationState() = default;

bool ApplicationIsInitialized() {
  const TApplicationState* state = TApplicationState::Instance();
  return state && state->IsInitialized();
}

void SetDocumentNotificationsHeldQuery(TDocumentNotificationsHeldQuery query) {
  gNotificationsHeldQuery.store(query);
}

bool ApplicationDocumentHoldsNotifications() {
  const TDocumentNotificationsHeldQuery query = gNotificationsHeldQuery.load();
  return query && query();
}

}  // namespace velmora
