/*
 * Holds process-wide function pointers through which lower layers reach the application's
 * document, song setter, frame runner and frame rate, and answers whether the calling instance has
 * started up. A setter stores a pointer and its counterpart loads and calls it, falling back to a
 * neutral result when none is installed. The hooks receive no instance, so an installed function
 * has to find the calling one itself.
 */
#include "foundation/application/ApplicationState.h"

#include <atomic>

namespace velmora {

namespace {

std::atomic<TDocumentNotificationsHeldQuery> gNotificationsHeldQuery{nullptr};
std::atomic<TApplicationDocumentQuery> gDocumentQuery{nullptr};
std::atomic<TApplicationSongSetter> gSongSetter{nullptr};
std::atomic<TApplicationFrameRunner> gFrameRunner{nullptr};
std::atomic<TApplicationFrameRateQuery> gFrameRateQuery{nullptr};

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
  // Loaded once into a local, so the pointer tested is the one called even if another thread
  // stores a new one in between.
  const TDocumentNotificationsHeldQuery query = gNotificationsHeldQuery.load();
  return query && query();
}

void SetApplicationDocumentQuery(TApplicationDocumentQuery query) { gDocumentQuery.store(query); }

TDocumentRoot* ApplicationDocument() {
  const TApplicationDocumentQuery query = gDocumentQuery.load();
  return query ? query() : nullptr;
}

void SetApplicationSongSetter(TApplicationSongSetter setter) { gSongSetter.store(setter); }

void SetApplicationSong(TDocumentRoot* song) {
  if (const TApplicationSongSetter setter = gSongSetter.load()) {
    setter(song);
  }
}

void SetApplicationFrameRunner(TApplicationFrameRunner runner) { gFrameRunner.store(runner); }

bool RunApplicationFrame() {
  const TApplicationFrameRunner runner = gFrameRunner.load();
  // True only says that the runner was called; the runner itself reports nothing back.
  if (!runner) {
    return false;
  }
  runner();
  return true;
}

void SetApplicationFrameRateQuery(TApplicationFrameRateQuery query) {
  gFrameRateQuery.store(query);
}

int ApplicationMaxFrameRate() {
  const TApplicationFrameRateQuery query = gFrameRateQuery.load();
  return query ? query() : 0;
}

}  // namespace velmora
