#pragma once

#include "foundation/text/String.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

class TDspDevice;
class TPlayerSong;
class TPlayerSongInstrument;
class TVelmoraInstrument;

// An instrument index (-1 for none) kept on its instrument while the
// song's instruments are inserted, removed or swapped: the index after
// the move.
namespace InstrumentIndex {
int Shifted(int index, const TRange<int>& instruments, int delta);
int Removed(int index, int removed);
int Swapped(int index, int a, int b);
// Assigns when the index moved, so an unmoved one notifies nobody.
inline void Follow(TObservableBaseType<int>& index, int moved) {
  if (index.Value() != moved) {
    index = moved;
  }
}
}  // namespace InstrumentIndex

// The base of the devices that remote-control one instrument: in an
// instrument's own effect chain always that instrument, elsewhere the
// song's instrument at mLinkedInstrument, which stays on its instrument
// while the song's instruments move.
class TInstrumentControlDevice : public TEffectDevice {
 public:
  // The link starts at the current song's selected instrument, or at
  // `unlinked` without a song.
  TInstrumentControlDevice(const TString& name, const TString& shortName, int unlinked);
  ~TInstrumentControlDevice() override;

  // Null when the device sits in no chain or the link names no instrument.
  TVelmoraInstrument* LinkedInstrument() const;

  // A copy from another context controls no instrument.
  void ClearExternalLinks() override;
  // The song's instruments moved (the tree's sample notifications carry
  // instrument indices for track devices).
  void SamplesShifted(const TIndexRange& instruments, int delta) override;
  void SampleRemoved(int instrument) override;
  void SamplesSwapped(int instrumentA, int instrumentB) override;

  // Where the device sits, or what its link names, may have changed: each
  // runs UpdateLink.
  void ParentSet() override;
  void ParentCleared() override;
  void AttachedToDocumentRoot(TDocumentRoot* root) override;
  void DetachedFromDocumentRoot(TDocumentRoot* formerRoot) override;
  void LoadingEnds(bool success) override;
  // Follows LinkedInstrument: the title and what the device observes.
  virtual void UpdateLink() {}

  TObservableBaseType<int> mLinkedInstrument;

 protected:
  // Read, written, undoable and observed.
  static constexpr int kOptionFlags = kMemberWritten | kMemberUndoable;
  // A 0 .. 1 parameter shown on the device alone that applies at once.
  static TFilterDeviceParameter* NewControlParameter(const TString& name, float defaultValue,
                                                     int bipolar);
  // Saves the link; devices register it where their members put it.
  void RegisterLinkedInstrument();
  // Saves one entry of a slot array under the array's name and the slot,
  // as an option.
  void RegisterSlotMember(TObservable& member, const char16_t* arrayName, int slot);
  // Observes the instrument's name (with `plugin` also its plug-in and
  // alias) instead of the one observed before, when it is another; any
  // change of them runs UpdateLink.
  void ObserveInstrument(TVelmoraInstrument* instrument, bool plugin);
  // The instrument's name without the plug-in's architecture, else
  // `unnamed` and the link as two digits.
  TString InstrumentTitle(TVelmoraInstrument& instrument, const TString& unnamed) const;

 private:
  void ObservedChanged(TObservable* sender, TNotificationKind kind);
  void WatchInstrument(TVelmoraInstrument& instrument, bool plugin, bool watch);

  TWeakPtr<TVelmoraInstrument> mObservedInstrument;
  bool mObservesPlugin = false;
};

// The controller names the instrument's MIDI output publishes; none
// without an output that exists.
TStringList PublishedControllerNames(const TVelmoraInstrument* instrument);
// A controller slot's shown name: "Disabled" for -1; the published name of
// the number (or "CC n" where it is empty); "CC n" with the user's name in
// brackets where no published name stands for the number.
TString ControllerSlotName(int number, const TString& userName, const TStringList& published);

// The audio side's view of the same choice: the player instrument whose
// effect chain holds the device, else the player song's instrument at
// `linked`; null for none. Audio role.
TPlayerSongInstrument* ControlledPlayerInstrument(const TDspDevice& device, int32_t linked);
// The engine's player song; null without an engine.
TPlayerSong* PlayerSongOf(const TDspDevice& device);
// The track a device's messages to an instrument go through: its chain's
// track, else (outside a track, on a send track) the master.
int32_t MessageTrackOf(const TDspDevice& device, const TPlayerSong& song);
// The change delay of the chain that holds the device, in 256ths of a
// line (chains keep it in frames); 0 outside a chain or an engine.
int32_t ChainChangeDelayInLines(const TDspDevice& device);

}  // namespace velmora
