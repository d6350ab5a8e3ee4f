#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/DocumentNode.h"
#include "document/nodes/DocumentSlotTemplate.h"
#include "foundation/math/Numeric.h"
#include "model/instrument/InstrumentTypes.h"
#include "model/instrument/PlaybackStateProvider.h"

namespace velmora {

class TAudioPluginDevice;

// ---- the FX alias: the device at a device index in the chain of a song
// track; {-1, -1} is none. Its text form is "track,device".
struct TInstrumentPluginFxAlias {
  int mTrackIndex = -1;
  int mDeviceIndex = -1;

  bool IsValid() const { return mTrackIndex != -1 && mDeviceIndex != -1; }
  bool operator==(const TInstrumentPluginFxAlias&) const = default;
};

void ValueToText(const TInstrumentPluginFxAlias& value, TString& text);
// A text that is not exactly two ints joined by "," leaves the value as
// it was.
bool TextToValue(const TString& text, TInstrumentPluginFxAlias& value);

// One output of the plug-in and where it plays: its name, the channels it
// takes and the track, picked by the player or assigned.
class TInstrumentPluginRouting : public TDocumentNode {
 public:
  TInstrumentPluginRouting();
  ~TInstrumentPluginRouting() override;

  TObservableBaseType<bool>& Enabled() { return mEnabled; }
  TObservableBaseType<TString>& Name() { return mName; }
  TObservableChannelMixMode& MixMode() { return mMixMode; }
  TObservableBaseType<bool>& AutoAssign() { return mAutoAssign; }
  // -1 for none.
  TObservableBaseType<int>& AssignedTrack() { return mAssignedTrack; }

  // The player's answer for the track the routing plays into now; 0
  // without a player.
  void SetPlaybackStateProvider(const TPlaybackStateProvider<int>& provider) {
    mPlaybackState.Install(provider);
  }
  int PlaybackState() const { return mPlaybackState.Value(); }

 private:
  TObservableBaseType<bool> mEnabled{true};
  TObservableBaseType<TString> mName;
  TObservableChannelMixMode mMixMode{TAudioTypes::kChannelLeftAndRight};
  TObservableBaseType<bool> mAutoAssign{true};
  TObservableBaseType<int> mAssignedTrack{-1};
  TPlaybackStateSlot<int> mPlaybackState;
};

// The one-time events of a plug-in device put into or taken out of a
// generator's slot; each carries the device.
class TInstrumentPluginDeviceEvent : public TObservableOneShotBang {
 public:
  explicit TInstrumentPluginDeviceEvent(TAudioPluginDevice* device);
  ~TInstrumentPluginDeviceEvent() override;
  TAudioPluginDevice* Device() const { return mpDevice.Get(); }

 private:
  TPtr<TAudioPluginDevice> mpDevice;
};
class TInstrumentPluginAssignedObservable : public TInstrumentPluginDeviceEvent {
  using TInstrumentPluginDeviceEvent::TInstrumentPluginDeviceEvent;
};
class TInstrumentPluginRemovedObservable : public TInstrumentPluginDeviceEvent {
  using TInstrumentPluginDeviceEvent::TInstrumentPluginDeviceEvent;
};

// Makes an instrument play a hosted plug-in, its own (a plug-in device in
// its slot) or another's through an alias: another instrument's, or a
// plug-in device in a track's chain. One output routing per plug-in output.
class TInstrumentPluginGenerator : public TDocumentNode {
 public:
  using TIndexRange = TRange<int>;

  TInstrumentPluginGenerator();
  ~TInstrumentPluginGenerator() override;

  TObservableBaseType<char>& Channel() { return mChannel; }
  TObservableBaseType<int>& Transpose() { return mTranspose; }
  TObservableBaseType<float>& Volume() { return mVolume; }
  TObservableBaseType<bool>& AutoSuspend() { return mAutoSuspend; }
  TObservableBaseType<int>& AliasInstrumentIndex() { return mAliasInstrumentIndex; }
  bool HasAliasInstrument() const { return mAliasInstrumentIndex.Value() != -1; }

  // The owning instrument's place in the song; a plug-in of its own hears
  // of it.
  int InstrumentIndex() const { return mInstrumentIndex; }
  void SetInstrumentIndex(int index);

  void LoadingEnds(bool success) override;

  // ---- the plug-in device of the instrument
  TDocumentSlot<TAudioPluginDevice>& PluginDeviceSlot() const { return *mpPluginDevice; }
  TAudioPluginDevice* PluginDevice() const;
  // Undoable, each its own named step.
  void AssignPlugin(TAudioPluginDevice* device);
  void ReleasePlugin();
  // One routing per output of the plug-in played; names the user gave stay.
  void UpdateRoutingsFromPlugin();
  // Names the instrument after the plug-in when the generator made its
  // name (or always when forced).
  void RefreshInstrumentName(bool force);
  // Before and after "mEnabled" or "mAutoAssign" of a routing changes.
  TObservable& RoutingsChangedObservable() { return mRoutingsChanged; }
  // Before and after a device comes into or leaves the slot (also by undo
  // and loading); the sender is a TInstrumentPluginAssignedObservable or a
  // TInstrumentPluginRemovedObservable.
  TObservable& PluginAssignedObservable() { return mPluginAssigned; }
  TObservable& PluginRemovedObservable() { return mPluginRemoved; }

  // ---- output routings and the tracks they play into
  int OutputRoutingCount() const { return mpOutputRoutings->NodeCount(); }
  TInstrumentPluginRouting* OutputRoutingAt(int index) const { return mpOutputRoutings->At(index); }
  TDocumentList<TInstrumentPluginRouting>& OutputRoutings() const { return *mpOutputRoutings; }
  TObservable& RoutingAddedObservable() { return mpOutputRoutings->AddedObservable(); }
  TObservable& RoutingRemovedObservable() { return mpOutputRoutings->RemovedObservable(); }
  TObservable& RoutingsSwappedObservable() { return mpOutputRoutings->SwappedObservable(); }
  // "Bus #" and the two-digit one-based number, then " - " and the
  // plug-in's name of the output when it names it.
  TString RoutingDefaultName(int index) const;
  // Assigned tracks inside the range (both ends) move by delta, and so
  // does the FX alias's track.
  void ShiftAssignedTracks(const TIndexRange& tracks, int delta);
  void SwapAssignedTracks(int a, int b);
  // Routings into the deleted track go back to the player's choice; an FX
  // alias into it is released.
  void ClearAssignedTrack(int track);
  // ---- end of output routings

  // The player's answer for the generator: how many output routings it
  // has for it; 0 without a player.
  void SetPlaybackStateProvider(const TPlaybackStateProvider<int>& provider) {
    mPlaybackState.Install(provider);
  }
  int PlaybackState() const { return mPlaybackState.Value(); }

  // The alias chain ends in a generator that hosts a plug-in.
  bool ResolvesToPlugin() const { return ResolveAlias() != nullptr; }

  // ---- aliases: another instrument's plug-in or a track device
  TObservableBaseType<TInstrumentPluginFxAlias>& AliasFxIndices() { return mAliasFxIndices; }
  bool AliasFxIsValid() const { return mAliasFxIndices.Value().IsValid(); }
  bool HasAnyAlias() const { return HasAliasInstrument() || AliasFxIsValid(); }
  // The plug-in device that really plays for the instrument, or null.
  TAudioPluginDevice* ResolveAlias() const;
  // Undoable, each its own named step.
  void AssignAliasInstrument(int index);
  void ReleaseAlias();
  void ReleaseFxAlias();
  // After instruments moved: an alias inside the range (both ends
  // included) moves by delta, and so does the number in the name.
  void ShiftAliasInstrumentIndex(const TIndexRange& range, int delta);
  // After devices of a track chain moved or went.
  void ShiftAliasFxIndex(int track, const TIndexRange& devices, int delta);
  void SwapFxAliasDevices(int track, int a, int b);
  void ReleaseFxAliasOfRemovedDevice(int track, int device);

 private:
  void ObserveRouting(TInstrumentPluginRouting* routing, bool observe);
  void ObserveDevice(bool observe);
  void RoutingAdded(TObservable* sender, TNotificationKind kind);
  void RoutingRemoved(TObservable* sender, TNotificationKind kind);
  void RoutingChanged(TObservable* sender, TNotificationKind kind);
  void PluginDeviceAdded(TObservable* sender, TNotificationKind kind);
  void PluginDeviceRemoved(TObservable* sender, TNotificationKind kind);
  void DeviceBusesChanged(TObservable* sender, TNotificationKind kind);
  void DeviceProgramChanged(TObservable* sender, TNotificationKind kind);

  // The owning instrument's name, when the generator sits in one.
  TObservableBaseType<TString>* InstrumentName() const;
  void SetFallBackInstrumentName();
  void UpdateAliasNumberInName();
  void SetFxAlias(const TInstrumentPluginFxAlias& alias);

  TObservableBaseType<char> mChannel{0};
  TObservableBaseType<int> mTranspose{0};
  TObservableBaseType<float> mVolume{1.0f};
  TPtr<TDocumentList<TInstrumentPluginRouting>> mpOutputRoutings;
  TObservableBaseType<bool> mAutoSuspend{true};
  TObservableBaseType<int> mAliasInstrumentIndex{-1};
  TObservableBaseType<TInstrumentPluginFxAlias> mAliasFxIndices;
  TPtr<TDocumentSlot<TAudioPluginDevice>> mpPluginDevice;
  TPtr<TAudioPluginDevice> mpObservedDevice;
  TObservableBang mRoutingsChanged;
  TObservableBang mPluginAssigned;
  TObservableBang mPluginRemoved;
  TPlaybackStateSlot<int> mPlaybackState;
  int mInstrumentIndex = -3;
};

}  // namespace velmora
