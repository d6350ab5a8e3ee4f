/*
 * Keeps a three-level table of device, channel and instrument zone, and tells observers of each
 * zone added, changed or removed. AddOrChangeRouting walks down the levels, creating what is
 * missing, and the last level decides which event is fired. Separately, PostMidiToInputRouter
 * wraps a message in a command that calls the router in the "MIDI" role.
 */
#include "audio_io/midi/MidiInputRoutingTable.h"

#include "foundation/threads/ThreadCommunicator.h"

namespace velmora {

namespace {

// Returns the first match or a new default entry. The caller must write the key into a new entry,
// or later searches won't find it.
template <typename T, typename TMatch>
T& FindOrAppend(TList<T>& list, TMatch matches, bool& found) {
  for (T& entry : list) {
    if (matches(entry)) {
      found = true;
      return entry;
    }
  }
  found = false;
  list.Append(T());
  return list.Last();
}

template <typename TEvent, typename... TArgs>
void Fire(TObservableBang& permanent, TArgs&&... args) {
  // Nobody listens: no event is made at all.
  if (!permanent.HasObservers()) {
    return;
  }
  // The pointer holds the event while it is fired.
  const TPtr<TEvent> event(new TEvent(std::forward<TArgs>(args)...));
  event->FireAfter(permanent);
}

}  // namespace

TMidiInputRoutingTable::TMidiInputRoutingTable() { UpdateElementName(); }

void TMidiInputRoutingTable::AddOrChangeRouting(const TString& deviceName, int channel, TNoteRange notes,
                                                TInstrumentTrack instrument) {
  bool found = false;
  TDeviceChannelList& device =
      FindOrAppend(mDevices, [&](const TDeviceChannelList& entry) { return entry.mDeviceName == deviceName; }, found);
  device.mDeviceName = deviceName;
  TChannelZoneList& channelEntry =
      FindOrAppend(device.mChannels, [&](const TChannelZoneList& entry) { return entry.mChannel == channel; }, found);
  channelEntry.mChannel = channel;
  // All three searches write the same flag, so afterwards it speaks for the zone alone: a known
  // device and channel with a new instrument still counts as added. The instrument index is the
  // zone's key, so another note range for the same instrument replaces the old one.
  TInstrumentZone& zone = FindOrAppend(
      channelEntry.mZones,
      [&](const TInstrumentZone& entry) { return entry.mInstrumentIndex == instrument.mInstrumentIndex; }, found);
  zone.mInstrumentIndex = instrument.mInstrumentIndex;
  zone.mLowestNote = notes.mLowest;
  zone.mHighestNote = notes.mHighest;
  zone.mTrackIndex = instrument.mTrackIndex;
  if (found) {
    Fire<TMidiInputRoutingChangedObservable>(mChanged, deviceName, channel, zone);
  } else {
    Fire<TMidiInputRoutingAddedObservable>(mAdded, deviceName, channel, zone);
  }
}

void TMidiInputRoutingTable::RemoveAll() {
  // Works from a copy, so observers already see the empty table and may add routings without
  // disturbing this loop.
  const TList<TDeviceChannelList> removed = mDevices;
  mDevices = TList<TDeviceChannelList>();
  for (const TDeviceChannelList& device : removed) {
    for (const TChannelZoneList& channel : device.mChannels) {
      for (const TInstrumentZone& zone : channel.mZones) {
        Fire<TMidiInputRoutingRemovedObservable>(mRemoved, device.mDeviceName, channel.mChannel,
                                                 zone.mInstrumentIndex);
      }
    }
  }
}

void TMidiInputRouterReceiveMidiCommand::Execute() {
  mpRouter->ReceiveMessage(mDeviceName, mPortFlags, mRecord, mFrameOffset, mRunning);
}

// The message is dropped when there is no router or no communicator. The command holds its own
// copy of the record and a TPtr to the router until it runs.
void PostMidiToInputRouter(TMidiInputRouter* router, const TString& deviceName, const TMidiMessageRecord& record,
                           bool running) {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (!router || !communicator) {
    return;
  }
  const TPtr<TCommand> command(new TMidiInputRouterReceiveMidiCommand(router, deviceName, record, running));
  if (command) {
    communicator->PostCommand(kThreadRoleMidi, command.Get());
  }
}

}  // namespace velmora
