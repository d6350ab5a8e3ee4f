#pragma once

#include <atomic>
#include <cstdint>

#include "audio_io/AudioObject.h"
#include "foundation/memory/List.h"
#include "player/engine/MirrorListChange.h"

namespace velmora {

class TInstrumentPluginGenerator;
class TInstrumentPluginRouting;

// The audio side's copy of one output routing of a plug-in generator. It
// plays into the track the document assigns, or, while the routing picks
// its track itself, into the one the player gave it; the document's
// editors ask it for that track through the provider it installs.
class TPlayerInstrumentPluginRouting : public TAudioObject {
 public:
  // Without a document (tests) it picks its track and has none yet.
  explicit TPlayerInstrumentPluginRouting(TInstrumentPluginRouting* document = nullptr);
  ~TPlayerInstrumentPluginRouting() override;

  // -1 for none.
  int32_t Track() const;
  // The track the player picked for it, which follows the song's track
  // moves; used while the routing picks its track itself.
  int32_t PickedTrack() const { return mPickedTrack.load(std::memory_order_relaxed); }
  void SetPickedTrack(int32_t track) { mPickedTrack.store(track, std::memory_order_relaxed); }

 private:
  void DocumentChanged(TObservable* sender, int kind);
  static int TrackAnswer(const uintptr_t* boundData);

  TPtr<TInstrumentPluginRouting> mpDocument;
  // The document's choice: -1 while the routing picks, or is off.
  std::atomic<int32_t> mAssignedTrack{-1};
  std::atomic<bool> mAutoAssign{true};
  std::atomic<int32_t> mPickedTrack{-1};
};

// The audio side's copy of a plug-in generator: its routings, in the
// document's order. Its provider answers how many routings it has.
class TPlayerInstrumentPluginGenerator : public TAudioObject {
 public:
  explicit TPlayerInstrumentPluginGenerator(TInstrumentPluginGenerator* document = nullptr);
  ~TPlayerInstrumentPluginGenerator() override;

  int32_t RoutingCount() const { return mRoutings.Count(); }
  // Null outside the list.
  TPlayerInstrumentPluginRouting* Routing(int32_t index) const;

 private:
  void RoutingListChanged(TObservable* sender, int kind);
  static int RoutingCountAnswer(const uintptr_t* boundData);

  TPtr<TInstrumentPluginGenerator> mpDocument;
  TList<TPtr<TPlayerInstrumentPluginRouting>> mRoutings;
  TMirrorListRoom mRoutingRoom;
  std::atomic<int32_t> mRoutingCount{0};
};

}  // namespace velmora
