#pragma once

#include <atomic>
#include <cstdint>

#include "audio_io/AudioObject.h"
#include "foundation/memory/List.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "player/engine/AudioValue.h"
#include "player/engine/MirrorListChange.h"

namespace velmora {

class TAudioPluginDspDevice;
class TAudioPluginInstrumentDspDevice;
class TPlayerSongInstrument;

// The audio side's copy of one output routing of a plug-in generator. It
// plays into the track the document assigns, or, while the routing picks
// its track itself, into the one the player gave it; the document's
// editors ask it for that track through the provider it installs.
class TPlayerInstrumentPluginRouting : public TAudioObject {
 public:
  // Without a document (tests) it is on, picks its track and has none yet.
  explicit TPlayerInstrumentPluginRouting(TInstrumentPluginRouting* document = nullptr);
  ~TPlayerInstrumentPluginRouting() override;

  // The output track; -1 for none.
  int32_t Track() const;
  bool IsEnabled() const { return mEnabled.load(std::memory_order_relaxed); }
  bool AutoAssigns() const { return mAutoAssign.load(std::memory_order_relaxed); }
  TAudioTypes::TChannelMixMode MixMode() const {
    return TAudioTypes::TChannelMixMode(mMixMode.load(std::memory_order_relaxed));
  }
  // The track the player picked for it, which follows the song's track
  // moves; used while the routing picks its track itself.
  int32_t PickedTrack() const { return mPickedTrack.load(std::memory_order_relaxed); }
  void SetPickedTrack(int32_t track) { mPickedTrack.store(track, std::memory_order_relaxed); }
  // The player moves a routing that picks its track (-1 drops it).
  void SetOutput(int32_t track) { SetPickedTrack(track); }
  void ClearOutput() { SetPickedTrack(-1); }
  // Tests set what the document would.
  void SetEnabled(bool on) { mEnabled.store(on, std::memory_order_relaxed); }
  void SetMixMode(TAudioTypes::TChannelMixMode mode) {
    mMixMode.store(mode, std::memory_order_relaxed);
  }
  void SetAssignedTrack(int32_t track);

 private:
  void DocumentChanged(TObservable* sender, TNotificationKind kind);
  static int TrackAnswer(const uintptr_t* boundData);

  TPtr<TInstrumentPluginRouting> mpDocument;
  // The document's choice: -1 while the routing picks, or is off.
  std::atomic<int32_t> mAssignedTrack{-1};
  std::atomic<bool> mAutoAssign{true};
  std::atomic<bool> mEnabled{true};
  std::atomic<int32_t> mMixMode{TAudioTypes::kChannelLeftAndRight};
  std::atomic<int32_t> mPickedTrack{-1};
};

// The audio side's copy of a plug-in generator: the plug-in instrument
// device it owns, its aliases of another instrument's plug-in or of a track
// device, and its routings in the document's order. Its provider answers
// how many routings it has.
class TPlayerInstrumentPluginGenerator : public TAudioObject {
 public:
  // The owner (an instrument of the player song) resolves aliases through
  // its song; without one the generator plays only its own device.
  explicit TPlayerInstrumentPluginGenerator(TInstrumentPluginGenerator* document = nullptr,
                                            TPlayerSongInstrument* owner = nullptr);
  ~TPlayerInstrumentPluginGenerator() override;

  int32_t RoutingCount() const { return mRoutings.Count(); }
  // Null outside the list.
  TPlayerInstrumentPluginRouting* Routing(int32_t index) const;

  // ---- what the track plug-in players ask
  int32_t Channel() const { return int32_t(mChannel.Value()); }
  int32_t Transpose() const { return mTranspose.Value(); }
  float Volume() const { return mVolume.Value(); }
  // An instrument alias or a valid track device alias.
  bool IsAlias() const { return IsAliased() || HasFxAlias(); }
  // Plays another instrument's plug-in.
  bool IsAliased() const { return mAliasInstrumentIndex.Value() != -1; }
  bool HasFxAlias() const { return mAliasFxIndices.Value().IsValid(); }
  // Its own device; null without a plug-in.
  TAudioPluginInstrumentDspDevice* InstrumentDevice() const { return mpDevice.Get(); }
  // The generator at the end of the instrument aliases (itself without
  // one); null when an alias leads nowhere or in a circle.
  const TPlayerInstrumentPluginGenerator* ResolveGenerator() const;
  // The device that plays for the instrument: the aliased track's chain
  // device for a track device alias, else the resolved generator's own.
  TAudioPluginDspDevice* ResolvePluginDevice() const;
  // Of the resolved generator: the smallest output track of its enabled
  // routings that have one, else -1.
  int32_t LowestOutputTrack() const;
  // An enabled routing of the resolved generator outputs to the track.
  bool RoutingsOutputTo(int32_t track) const;

  // ---- the device
  // The device of the document's plug-in, made now (not on the audio
  // thread) and linked in through the Audio role; null unbinds.
  void AssignPluginDevice(TAudioPluginDevice* device, bool now = false);
  // Tests bind a device directly.
  void SetInstrumentDevice(TAudioPluginInstrumentDspDevice* device);
  // The owner goes first: a notification still on its way must not reach
  // it.
  void ForgetOwner() { mpOwner = nullptr; }
  void SetSampleRate(int32_t rate);
  void SetBlockSize(int32_t frames);

 private:
  void OnDeviceIo(TObservable* sender, TNotificationKind kind);
  void RoutingListChanged(TObservable* sender, TNotificationKind kind);
  void PluginDeviceChanged(TObservable* sender, TNotificationKind kind);
  // A routing switched on or off, or to picking its track: the mixer's
  // plan follows (Audio role).
  void RoutingsChanged(TObservable* sender, TNotificationKind kind);
  static int RoutingCountAnswer(const uintptr_t* boundData);

  TPtr<TInstrumentPluginGenerator> mpDocument;
  TPlayerSongInstrument* mpOwner;
  TList<TPtr<TPlayerInstrumentPluginRouting>> mRoutings;
  TMirrorListRoom mRoutingRoom;
  std::atomic<int32_t> mRoutingCount{0};

 public:
  TAudioValue<char> mChannel;
  TAudioValue<int> mTranspose;
  TAudioValue<float> mVolume;
  TAudioValue<bool> mAutoSuspend;
  TAudioValue<int> mAliasInstrumentIndex;
  TAudioValue<TInstrumentPluginFxAlias> mAliasFxIndices;

 private:
  TPtr<TAudioPluginInstrumentDspDevice> mpDevice;
};

}  // namespace velmora
