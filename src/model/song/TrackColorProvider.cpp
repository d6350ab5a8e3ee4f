/*
 * Keeps the colour hook in one atomic pointer, so that installing it and asking for it need no
 * lock.
 */
#include "model/song/TrackColorProvider.h"

#include <atomic>

namespace velmora {

namespace {

std::atomic<TTrackColorProvider> gTrackColorProvider{nullptr};

}  // namespace

TTrackColorProvider TrackColorProvider() { return gTrackColorProvider.load(); }

void SetTrackColorProvider(TTrackColorProvider provider) { gTrackColorProvider.store(provider); }

}  // namespace velmora
