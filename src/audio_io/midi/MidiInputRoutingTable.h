#pragma once

#include "audio_io/midi/MidiInputRouter.h"
#include "audio_io/midi/MidiMessages.h"
#include "document/nodes/DocumentNode.h"
#include "document/observables/Observable.h"
#include "foundation/memory/List.h"
#include "foundation/threads/Command.h"

namespace velmora {

// Which instruments listen to which MIDI input device and channel, with
// their note ranges and tracks. The song rebuilds it from its instruments;
// nothing of it is stored. Changed and observed in the "GUI" role.
class TMidiInputRoutingTable : public TDocumentNode {
 public:
  struct TInstrumentZone {
    int mInstrumentIndex = -1;
    int mLowestNote = -1;
    int mHighestNote = -1;
    int mTrackIndex = -1;
  };
  struct TChannelZoneList {
    int mChannel = -1;
    TList<TInstrumentZone> mZones;
  };
  struct TDeviceChannelList {
    TString mDeviceName;
    TList<TChannelZoneList> mChannels;
  };
  struct TNoteRange {
    int mLowest;
    int mHighest;
  };
  struct TInstrumentTrack {
    int mInstrumentIndex;
    int mTrackIndex;
  };

  TMidiInputRoutingTable();

  // Devices, channels and zones keep the order they first came in; a zone
  // that exists is changed.
  void AddOrChangeRouting(const TString& deviceName, int channel, TNoteRange notes, TInstrumentTrack instrument);
  // Empties the table, then tells of every zone it held.
  void RemoveAll();

  const TList<TDeviceChannelList>& Devices() const { return mDevices; }

  // The permanent events; each change fires a new event of the class that
  // carries its data.
  TObservableBang& AddedObservable() { return mAdded; }
  TObservableBang& ChangedObservable() { return mChanged; }
  TObservableBang& RemovedObservable() { return mRemoved; }

 private:
  TList<TDeviceChannelList> mDevices;
  TObservableBang mAdded;
  TObservableBang mChanged;
  TObservableBang mRemoved;
};

// A routing that came or changed: its zone's values as they are now.
class TMidiInputRoutingAddedObservable : public TObservableOneShotBang {
 public:
  TMidiInputRoutingAddedObservable(const TString& deviceName, int channel,
                                   const TMidiInputRoutingTable::TInstrumentZone& zone)
      : mDeviceName(deviceName), mChannel(channel), mZone(zone) {}
  const TString& DeviceName() const { return mDeviceName; }
  int Channel() const { return mChannel; }
  int InstrumentIndex() const { return mZone.mInstrumentIndex; }
  int TrackIndex() const { return mZone.mTrackIndex; }
  int LowestNote() const { return mZone.mLowestNote; }
  int HighestNote() const { return mZone.mHighestNote; }

 private:
  TString mDeviceName;
  int mChannel;
  TMidiInputRoutingTable::TInstrumentZone mZone;
};

class TMidiInputRoutingChangedObservable : public TMidiInputRoutingAddedObservable {
 public:
  using TMidiInputRoutingAddedObservable::TMidiInputRoutingAddedObservable;
};

class TMidiInputRoutingRemovedObservable : public TObservableOneShotBang {
 public:
  TMidiInputRoutingRemovedObservable(const TString& deviceName, int channel, int instrumentIndex)
      : mDeviceName(deviceName), mChannel(channel), mInstrumentIndex(instrumentIndex) {}
  const TString& DeviceName() const { return mDeviceName; }
  int Channel() const { return mChannel; }
  int InstrumentIndex() const { return mInstrumentIndex; }

 private:
  TString mDeviceName;
  int mChannel;
  int mInstrumentIndex;
};

// Carries a message of the screen keyboard to the router in the role "MIDI".
class TMidiInputRouterReceiveMidiCommand : public TCommand {
 public:
  TMidiInputRouterReceiveMidiCommand(TMidiInputRouter* router, const TString& deviceName,
                                     const TMidiMessageRecord& record, bool running)
      : mpRouter(router), mDeviceName(deviceName), mRecord(record), mRunning(running) {}
  void Execute() override;

 private:
  TPtr<TMidiInputRouter> mpRouter;
  TString mDeviceName;
  int32_t mPortFlags = kMidiPortScreenKeyboard;
  TMidiMessageRecord mRecord;
  int32_t mFrameOffset = 0;
  bool mRunning;
};

// Posts the message to the router, with the screen keyboard's port flags,
// to run wherever the role "MIDI" is served next. Nothing for no router.
void PostMidiToInputRouter(TMidiInputRouter* router, const TString& deviceName, const TMidiMessageRecord& record,
                           bool running);

}  // namespace velmora
